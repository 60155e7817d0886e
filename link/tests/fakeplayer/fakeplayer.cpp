// A stand-in stream player for the stream source tests. It takes the real
// player's arguments (address, section name, section size) and reads its
// behaviour from the address, "fake:key=value,...":
//   start=0        never set the started byte
//   w=N,h=N        the frame size it writes into the header (default 8 x 4)
//   frames=N       frames to write, each once the tool took the last one
//                  (every byte of frame k is k + 1); then:
//   then=exit      end with status 0
//   then=hang      wait for SIGTERM (the default)
//   then=bad       write one more frame with a width that does not fit
//   term=ignore    ignore SIGTERM
// With QV_FAKE_PLAYER_ARGS set it first writes its arguments there, one per line,
// then "credentials=" and what the environment handed it.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "link/streamshm.h"

namespace {

std::atomic<bool> gStop{false};
void OnTerm(int) { gStop = true; }

std::map<std::string, std::string> ParseScript(const std::string& url) {
    std::map<std::string, std::string> kv;
    if (url.rfind("fake:", 0) != 0) return kv;
    std::string rest = url.substr(5);
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t comma = rest.find(',', pos);
        if (comma == std::string::npos) comma = rest.size();
        const std::string item = rest.substr(pos, comma - pos);
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos) kv[item.substr(0, eq)] = item.substr(eq + 1);
        pos = comma + 1;
    }
    return kv;
}

int Get(const std::map<std::string, std::string>& kv, const char* key, int def) {
    auto it = kv.find(key);
    return it == kv.end() ? def : std::atoi(it->second.c_str());
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool WaitTaken(std::uint8_t* base) {
    for (int i = 0; i < 5000 && !gStop; ++i) {
        if (!qv::StreamFrameReady(base)) return true;
        SleepMs(1);
    }
    return false;
}

void WriteFrame(qv::SharedSection& s, int w, int h, int k) {
    qv::WriteStreamSize(s.view(), w, h);
    const std::uint64_t n = std::uint64_t(w > 0 ? w : 0) * std::uint64_t(h > 0 ? h : 0) * 3;
    std::memset(s.data(), k + 1, std::size_t(n < s.dataBytes() ? n : s.dataBytes()));
    qv::SetStreamFlag(s.view(), qv::kStreamReadyOffset, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv("QV_FAKE_PLAYER_ARGS")) {
        if (FILE* f = std::fopen(path, "w")) {
            for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
            const char* credentials = std::getenv("QV_STREAM_CREDENTIALS");
            std::fprintf(f, "credentials=%s\n", credentials ? credentials : "");
            std::fclose(f);
        }
    }
    if (argc != 4) return 2;
    const auto kv = ParseScript(argv[1]);
    auto term = kv.find("term");
    std::signal(SIGTERM, term != kv.end() && term->second == "ignore" ? SIG_IGN : OnTerm);
    qv::SharedSection s;
    std::string error;
    if (!s.Open(argv[2], std::strtoull(argv[3], nullptr, 10), error) || !qv::LockStreamSection(s.fd())) return 1;
    const int w = Get(kv, "w", 8), h = Get(kv, "h", 4), frames = Get(kv, "frames", 0);
    if (Get(kv, "start", 1)) {
        qv::WriteStreamSize(s.view(), w, h);
        qv::SetStreamFlag(s.view(), qv::kStreamStartedOffset, true);
    }
    for (int k = 0; k < frames && WaitTaken(s.view()); ++k) WriteFrame(s, w, h, k);
    auto then = kv.find("then");
    const std::string after = then == kv.end() ? "hang" : then->second;
    if (after == "exit") {
        WaitTaken(s.view());
        return 0;
    }
    if (after == "bad" && WaitTaken(s.view())) WriteFrame(s, 1 << 30, h, frames);
    while (!gStop) SleepMs(5);
    return 0;
}
