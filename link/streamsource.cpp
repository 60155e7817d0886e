/*
 * Runs the stream player as a child process and exchanges frames with it through the shared
 * section. Start checks its inputs, creates the section, ends a leftover player, clears the header
 * and calls Spawn. AwaitStarted then polls the started byte while calling the pump. WaitFrame
 * polls the ready byte from the reader thread and copies each frame under mu_, and Stop ends the
 * child and releases the section. mu_ guards section_, pid_ and error_, and whichever path reaps
 * the child also sets pid_ to 0.
 */
#include "link/streamsource.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "link/streamaddress.h"

// The process environment, which Spawn filters and passes to the player.
extern char** environ;

namespace qv {

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// True once the child has ended (and is reaped).
bool Reaped(pid_t pid) {
    int status = 0;
    pid_t r;
    do {
        // WNOHANG returns 0 while the child still runs. The loop retries when a signal interrupts
        // the call.
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // ECHILD means no child of that id remains to be waited for, which also counts as ended.
    return r == pid || (r < 0 && errno == ECHILD);
}

// Sends SIGTERM and polls every 5 ms, 200 polls for the 1000 ms grace time. It then sends SIGKILL
// and blocks in waitpid for the child.
void EndChild(pid_t pid) {
    ::kill(pid, SIGTERM);
    constexpr int kStepMs = 5;
    for (int waited = 0; waited < kStreamStopGraceMs; waited += kStepMs) {
        if (Reaped(pid)) return;
        SleepMs(kStepMs);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The two paths name the same file.
bool SameFile(const std::string& a, const std::string& b) {
    // Device and inode are compared, so two paths to one file match, such as /proc/<pid>/exe and
    // the player path. A failed stat on either side counts as different.
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // S_ISREG rules out directories, which can carry the execute bit too.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

void EndStalePlayer(int sectionFd, const std::string& playerPath) {
    const pid_t holder = StreamSectionHolder(sectionFd);
    // No holder, a failed query, or this process itself: there is nothing to end.
    if (holder <= 0 || holder == ::getpid()) return;
    // Only a process whose executable is the same file as playerPath is signalled. If
    // /proc/<pid>/exe cannot be read, nothing is sent.
    if (!SameFile("/proc/" + std::to_string(holder) + "/exe", playerPath)) return;
    ::kill(holder, SIGTERM);
    constexpr int kStepMs = 10;
    for (int waited = 0; waited < kStreamStopGraceMs; waited += kStepMs) {
        // The lock drops when the player exits, so a changed holder ends the wait early. After 100
        // polls of 10 ms the player is killed without waiting further.
        if (StreamSectionHolder(sectionFd) != holder) return;
        SleepMs(kStepMs);
    }
    ::kill(holder, SIGKILL);
}

StreamSource::Started StreamSource::Start(const std::string& playerPath, const std::string& url,
                         const std::string& mapName, std::uint32_t frameBytes, const Pump& pump) {
    Stop();  // the player this tool started last
    {
        std::lock_guard lk(mu_);
        error_.clear();
        if (!IsExecutableFile(playerPath)) {
            error_ = "no stream player at " + playerPath;
            return Started::No;
        }
        if (frameBytes == 0) {
            error_ = "no frame size";
            return Started::No;
        }
        // frameBytes is widened before adding the 16 header bytes, so the sum cannot wrap. For
        // example, 6220800 gives a 6220816-byte section.
        const std::uint64_t mapSize = std::uint64_t(frameBytes) + kStreamHeaderBytes;
        if (!section_.Create(mapName, mapSize, error_)) return Started::No;
        mapName_ = mapName;
        EndStalePlayer(section_.fd(), playerPath);
        // The header is cleared again after a leftover player has been ended, since that player
        // may have set flags after Create's clearing.
        std::memset(section_.view(), 0, kStreamHeaderBytes);
        // Spawn runs with mu_ held. If it fails, it has already closed and unlinked the section.
        if (!Spawn(playerPath, url, mapName, mapSize)) return Started::No;
    }
    // The wait runs outside the lock because std::mutex is not recursive, and the pump may call
    // Stop or FrameSize, which take mu_ themselves.
    const Started started = AwaitStarted(frameBytes, pump);
    if (started != Started::Yes) {
        // Stop ends the child and removes the section for No and BadFrameSize alike.
        Stop();
        return started;
    }
    active_.store(true, std::memory_order_release);
    return Started::Yes;
}

bool StreamSource::Spawn(const std::string& playerPath, const std::string& url,
                         const std::string& mapName, std::uint64_t mapSize) {
    // The section size is passed as decimal text, the player's third argument.
    const std::string sizeText = std::to_string(mapSize);
    // The user name and password go through the environment, never the command line.
    const StreamAddress split = SplitStreamAddress(url);
    // argv points into playerPath, split.address, mapName and sizeText, all of which stay alive
    // until posix_spawn returns.
    std::vector<char*> argv = {const_cast<char*>(playerPath.c_str()), const_cast<char*>(split.address.c_str()),
                               const_cast<char*>(mapName.c_str()), const_cast<char*>(sizeText.c_str()),
                               nullptr};
    const std::string credentialsEntry = std::string(kStreamCredentialsEnv) + "=" + split.credentials;
    std::vector<char*> envp;
    // Any inherited entry for the credentials variable is dropped by comparing its name plus '='.
    // The child therefore sees only the entry added below, and none when the URL has no
    // credentials.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, credentialsEntry.c_str(), std::strlen(kStreamCredentialsEnv) + 1) != 0)
            envp.push_back(*e);
    if (!split.credentials.empty()) envp.push_back(const_cast<char*>(credentialsEntry.c_str()));
    envp.push_back(nullptr);
    // The player starts with default signal handling and an empty mask whatever
    // this thread blocks, and without the tool's descriptors (sockets).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so these are reset explicitly. Otherwise a tool
    // ignoring SIGTERM would leave a player that SIGTERM cannot end.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Every descriptor from 3 up is closed in the child, including fd_. The player therefore opens
    // the section by name.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // posix_spawn returns its error code rather than setting errno, so rc goes to strerror.
    const int rc = ::posix_spawn(&pid_, playerPath.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // pid_ is reset so no path waits for a child that never started. The section is released
        // here because Start returns No without calling Stop.
        pid_ = 0;
        error_ = std::string("cannot start the stream player: ") + std::strerror(rc);
        section_.Close();
        SharedSection::Unlink(mapName_);
        return false;
    }
    return true;
}

StreamSource::Started StreamSource::AwaitStarted(std::uint32_t frameBytes, const Pump& pump) {
    // Frames above 6220800 bytes get 4 attempts, others get 2. That makes limitMs 500 + 4 x 1500 =
    // 6500 or 500 + 2 x 1500 = 3500.
    const int attempts = frameBytes <= kStreamLargeFrameBytes ? kStreamAttempts : kStreamAttemptsLarge;
    const int limitMs = kStreamSettleMs + attempts * kStreamAttemptMs;
    // Each pass counts as one millisecond even though the pump's run time is added on top, so the
    // real wait can be longer than limitMs.
    for (int waited = 0; waited <= limitMs; ++waited) {
        if (pump) pump();
        {
            std::lock_guard lk(mu_);
            if (!section_.mapped()) {  // stopped from inside the pump
                error_ = "the stream was stopped";
                return Started::No;
            }
            // The player sets started only after writing width and height. The acquire load lets
            // the size read below see those writes.
            if (StreamStarted(section_.view())) {
                std::int32_t w = 0, h = 0;
                ReadStreamSize(section_.view(), w, h);
                if (StreamFrameFits(w, h, section_.dataBytes())) return Started::Yes;
                error_ = "the stream's frame size " + std::to_string(w) + " x " + std::to_string(h) +
                         " does not fit the shared memory";
                return Started::BadFrameSize;
            }
            // A player that exits before starting ends the wait at once instead of at the time
            // limit.
            if (PlayerEndedLocked()) return Started::No;
        }
        SleepMs(1);
    }
    std::lock_guard lk(mu_);
    error_ = "the stream player did not start in time";
    return Started::No;
}

pid_t StreamSource::PlayerPid() const {
    std::lock_guard lk(mu_);
    return pid_;
}

std::string StreamSource::error() const {
    std::lock_guard lk(mu_);
    return error_;
}

bool StreamSource::PlayerEndedLocked() {
    // pid_ 0 means there is no child, or it was already reaped; either way it counts as ended.
    if (pid_ == 0) return true;
    if (!Reaped(pid_)) return false;
    pid_ = 0;
    error_ = "the stream player ended";
    return true;
}

StreamSource::Wait StreamSource::WaitFrame(void* buf, std::uint32_t len) {
    for (int polls = 0; polls < kStreamFramePolls; ++polls) {
        {
            std::lock_guard lk(mu_);
            // This is checked under mu_ before the view is touched, so a Stop since the last poll
            // shows up here and no copy reads an unmapped section.
            if (!active_.load(std::memory_order_relaxed) || !section_.mapped()) return Wait::Stopped;
            std::uint8_t* base = section_.view();
            if (StreamFrameReady(base)) {
                std::int32_t w = 0, h = 0;
                ReadStreamSize(base, w, h);
                // The header is checked again for each frame. The frame must fit the section and
                // be exactly len bytes, e.g. 64 x 32 x 3 = 6144 for a 6144-byte buffer.
                if (!StreamFrameFits(w, h, section_.dataBytes()) ||
                    std::uint64_t(w) * std::uint64_t(h) * kStreamBytesPerPixel != len) {
                    error_ = "the stream's frame size is out of range";
                    return Wait::Failed;
                }
                std::memcpy(buf, section_.data(), len);
                // Clearing ready after the copy hands the frame area back to the player, which
                // writes only while ready is clear.
                SetStreamFlag(base, kStreamReadyOffset, false);
                return Wait::Frame;
            }
            // A frame written just before the player ended was taken above.
            if (PlayerEndedLocked()) return Wait::Failed;
        }
        // The sleep runs without the lock so Stop can run between polls. 1000 polls of 10 ms give
        // about 10 s before failing.
        SleepMs(kStreamFramePollMs);
    }
    std::lock_guard lk(mu_);
    error_ = "no frame from the stream player in time";
    return Wait::Failed;
}

bool StreamSource::FrameSize(int& width, int& height) const {
    std::lock_guard lk(mu_);
    if (!section_.mapped()) return false;
    std::int32_t w = 0, h = 0;
    ReadStreamSize(section_.view(), w, h);
    // When the header does not fit the section, width and height are left untouched.
    if (!StreamFrameFits(w, h, section_.dataBytes())) return false;
    width = w;
    height = h;
    return true;
}

void StreamSource::Stop() {
    pid_t pid = 0;
    {
        std::lock_guard lk(mu_);
        // Clearing active_ and unmapping under the lock makes a WaitFrame that takes the lock
        // later return Stopped instead of copying.
        active_.store(false, std::memory_order_release);
        pid = pid_;
        pid_ = 0;
        if (section_.mapped()) {
            section_.Close();
            // The section is removed only while still mapped, so a second Stop does nothing here.
            SharedSection::Unlink(mapName_);
        }
    }
    // EndChild can take over a second, so it runs outside the lock. pid was taken and zeroed under
    // the lock, so only one caller waits for this child.
    if (pid > 0) EndChild(pid);
}

}  // namespace qv
