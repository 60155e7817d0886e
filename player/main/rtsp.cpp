// The stream player the tool starts for "Stream" mode (see player/streamplayer.h):
//     RTSP <stream address> <shared memory name> <shared memory size>
#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/streamaddress.h"
#include "player/streamplayer.h"

namespace {

std::atomic<bool> gStop{false};

void OnStopSignal(int) { gStop.store(true, std::memory_order_relaxed); }

void InstallStopHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    // The player lives no longer than the tool that started it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    InstallStopHandlers();
    // The user name and password come in the environment; nothing this
    // player starts inherits them.
    std::string credentials;
    if (const char* c = std::getenv(qv::kStreamCredentialsEnv)) credentials = c;
    ::unsetenv(qv::kStreamCredentialsEnv);
    qv::player::PlayerArgs args;
    std::string error;
    if (!qv::player::ParsePlayerArgs(argc, argv, args, error, credentials.c_str())) {
        std::fprintf(stderr, "RTSP: %s\nusage: RTSP <stream address> <shared memory name> <shared memory size>\n",
                     error.c_str());
        return qv::player::kExitUsage;
    }
    qv::player::StreamPlayer player(gStop);
    return player.Run(args);
}
