// A writer process killed with SIGKILL at random moments during large saves
// must always leave the file either as it was or as the new one, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "cfg/ini.h"
#include "cfg/tests/killdoc.h"
#include "cfg/tests/testfiles.h"

extern char** environ;

namespace {

using namespace qv::cfg;
using namespace qv::cfg::test;

constexpr int kRuns = 200;           // kills at least
constexpr int kWantedMidSave = 50;   // of which inside a save at least
constexpr int kMaxRuns = 1000;

using Clock = std::chrono::steady_clock;

// The writer, with its standard output on a pipe: one byte as each save begins.
struct Writer {
    pid_t pid = -1;
    int out = -1;

    explicit Writer(const std::string& file) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        ::posix_spawn_file_actions_addclose(&actions, fds[0]);
        const char* argv[] = {QV_CFG_KILLWRITER, file.c_str(), nullptr};
        if (::posix_spawn(&pid, QV_CFG_KILLWRITER, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
    }
    ~Writer() {
        if (out >= 0) ::close(out);
    }
    // Waits until the next save begins.
    bool saveBegins() {
        char c;
        return ::read(out, &c, 1) == 1;
    }
    // SIGKILL; true when the writer died of it (and not on its own before).
    bool kill() {
        ::kill(pid, SIGKILL);
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
    }
};

// How long one save takes on this machine now, from a few saves in a row.
Clock::duration measureSave(const std::string& file) {
    constexpr int kSaves = 5;
    Writer w(file);
    w.saveBegins();
    const auto start = Clock::now();
    for (int i = 0; i < kSaves; ++i) w.saveBegins();
    const auto period = (Clock::now() - start) / kSaves;
    w.kill();
    return period;
}

// Removes the temporary files a killed save left behind; returns how many.
int sweepLeftovers(const std::string& dir, const std::string& keep) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path() == keep) continue;
        std::filesystem::remove(e.path());
        ++n;
    }
    return n;
}

}  // namespace

TEST(CrashSafeSave, KilledWriterLeavesTheOldOrTheNewFileWhole) {
    TempDir dir;  // on disk: most of a save is its wait for fsync
    const std::string file = dir.file("big.cfg");
    writeBytes(file, killDocText(0));
    // Kills spread over one save from its start land inside it or, near the
    // end, in the next one's preparation. How long a save takes depends on the
    // machine, its load and the build (a sanitizer build prepares far slower),
    // so the window narrows after a kill that came too late and widens after
    // one that hit, and the runs go on until enough kills hit a save.
    const auto period = std::chrono::duration_cast<std::chrono::microseconds>(measureSave(file));
    std::mt19937 rng(20);
    double window = double(std::max<long>(period.count(), 1));
    int broken = 0, killedMidSave = 0, lastGen = 0, runs = 0;
    for (; runs < kMaxRuns && (runs < kRuns || killedMidSave < kWantedMidSave); ++runs) {
        Writer w(file);
        ASSERT_GT(w.pid, 0);
        ASSERT_TRUE(w.saveBegins());
        std::uniform_int_distribution<long> delay(0, long(window));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        ASSERT_TRUE(w.kill()) << "the writer stopped on its own";

        const std::string bytes = readBytes(file);
        IniFile ini;
        ini.parse(bytes);
        const int gen = ini.getInt("meta", "gen", -1);
        if (gen < lastGen || bytes != killDocText(gen)) {
            ADD_FAILURE() << "run " << runs << ": " << bytes.size() << " bytes, generation " << gen
                          << " is neither generation " << lastGen << " nor a later one, whole";
            ++broken;
        }
        lastGen = std::max(lastGen, gen);
        const bool hit = sweepLeftovers(dir.path(), file) > 0;
        killedMidSave += hit;
        window = hit ? std::min(window * 1.05, 2.0 * double(period.count()) + 1.0) : std::max(window * 0.9, 1.0);
    }
    std::printf("%d kills, %d inside a save, %d saves completed, %d broken files (one save: %ld us)\n", runs,
                killedMidSave, lastGen, broken, long(period.count()));
    EXPECT_EQ(broken, 0);
    // The test only proves something when many kills hit a save in progress.
    EXPECT_GE(killedMidSave, kWantedMidSave);
    EXPECT_GT(lastGen, 10);
}
