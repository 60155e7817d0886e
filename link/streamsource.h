#pragma once
// The tool's side of the stream source: the stream player runs as a child
// process, decodes a network stream and leaves frames in shared memory
// (link/streamshm.h); this class starts it, takes its frames and stops it.
//
// Starting: the section is created (or reused) under the caller's name, a
// player an earlier tool left holding it is ended, and the player is started
// with an argument list, never through a shell:
//     <player> <stream address> <section name> <section size>
// The tool then waits for the started byte: at most 0.5 s to settle plus 2
// attempts of 1.5 s (4 for frames above one 1920 x 1080 frame), calling the
// caller's pump every millisecond so a window stays responsive. A player that
// ends meanwhile fails the start at once.
//
// Threads: Start and Stop run on the main thread; WaitFrame runs on the
// frame-reading thread. The lock covers the mapping and the child's id, so
// Stop can never unmap a frame while it is being copied, and the child is
// reaped exactly once (by WaitFrame when it noticed the player ended, else by
// Stop).
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "link/streamshm.h"

namespace qv {

// Where the tool looks for its stream player, relative to the tool's directory.
inline constexpr const char* kStreamPlayerRelPath = "RTSP/RTSP";

// Waits of the start, in milliseconds.
inline constexpr int kStreamSettleMs = 500;
inline constexpr int kStreamAttemptMs = 1500;
inline constexpr int kStreamAttempts = 2;
inline constexpr int kStreamAttemptsLarge = 4;
inline constexpr std::uint32_t kStreamLargeFrameBytes = 6220800;  // 1920 x 1080 x 3
// The frame wait: this many polls, 10 ms apart.
inline constexpr int kStreamFramePolls = 1000;
inline constexpr int kStreamFramePollMs = 10;
// How long a player has to end after SIGTERM before it is killed.
inline constexpr int kStreamStopGraceMs = 1000;

class StreamSource {
public:
    using Pump = std::function<void()>;
    enum class Wait {
        Frame,    // a frame was copied
        Failed,   // no frame in time, the player ended, or the header is out of range
        Stopped,  // the tool stopped the stream (no message wanted)
    };

    StreamSource() = default;
    ~StreamSource() { Stop(); }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    enum class Started {
        Yes,
        No,            // no player, it could not start, it ended or it never started
        BadFrameSize,  // it started with a frame size that does not fit frameBytes
    };
    // Starts the player and waits until it has started. Anything but Yes
    // leaves error() set, the section released and no child behind.
    Started Start(const std::string& playerPath, const std::string& url, const std::string& mapName,
               std::uint32_t frameBytes, const Pump& pump = {});
    // Waits for the frame-ready byte and copies len bytes of frame.
    Wait WaitFrame(void* buf, std::uint32_t len);
    // The stream's frame size from the header, if it fits the section.
    bool FrameSize(int& width, int& height) const;
    // Ends the player (SIGTERM, then SIGKILL after a grace time), reaps it,
    // unmaps and removes the section.
    void Stop();

    bool Active() const { return active_.load(std::memory_order_acquire); }
    pid_t PlayerPid() const;
    std::string error() const;

private:
    bool Spawn(const std::string& playerPath, const std::string& url, const std::string& mapName,
               std::uint64_t mapSize);
    Started AwaitStarted(std::uint32_t frameBytes, const Pump& pump);
    bool PlayerEndedLocked();
    void Fail(const std::string& why);

    mutable std::mutex mu_;
    SharedSection section_;
    std::string mapName_;
    pid_t pid_ = 0;
    std::string error_;
    std::atomic<bool> active_{false};
};

// The file is a regular file this process may execute.
bool IsExecutableFile(const std::string& path);
// Ends a stream player an earlier tool left holding the section (only a
// process running playerPath). Returns once the section is free or after the
// grace time and a kill.
void EndStalePlayer(int sectionFd, const std::string& playerPath);

}  // namespace qv
