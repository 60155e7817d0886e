// "Stream" mode at 1920 x 1080: pictures through the stream player into the
// tool's picture, and what the player adds to each picture's way.
//
// The stream is a clip of the simulator's live picture (chart, with noise),
// encoded as the simulator streams it (MPEG-TS, H.264) and stamped with a
// rate high enough that its pace never holds the player back, so the figures
// are the player's and the tool's own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/streamsource.h"
#include "player/streamplayer.h"
#include "sim/camera.h"
#include "sim/streamencoder.h"

using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr std::uint32_t kFrameBytes = kW * kH * 3;
constexpr int kClipFrames = 150;
constexpr int kClipFps = 1000;

// The clip, written once per run.
const std::string& Clip() {
    static const std::string path = [] {
        const std::string p = "/tmp/qv_bench_stream_" + std::to_string(::getpid()) + ".ts";
        sim::Options o;
        o.width = kW;
        o.height = kH;
        sim::Camera camera(o);
        std::FILE* f = std::fopen(p.c_str(), "wb");
        sim::StreamEncoder enc;
        std::string error;
        enc.Open(kW, kH, kClipFps, [f](const std::uint8_t* d, std::size_t n) { return std::fwrite(d, 1, n, f) == n; },
                 error);
        std::vector<std::uint8_t> yuv;
        int w = 0, h = 0;
        for (int i = 0; i < kClipFrames && camera.produceYuvFrame(yuv, w, h); ++i) enc.EncodeUyvy(yuv.data(), w, h);
        enc.Finish();
        std::fclose(f);
        std::atexit([] { std::remove(Clip().c_str()); });
        return p;
    }();
    return path;
}

std::string MapName() { return "qv_bench_stream_" + std::to_string(::getpid()); }

}  // namespace

// The frame-reading thread's wait and copy, then the main thread's row copy
// into the picture, per frame; the player runs as the tool runs it. Counters:
// fps through to the picture, and the main thread's milliseconds per frame.
static void BM_StreamToPicture1080(benchmark::State& st) {
    const std::string clip = Clip();
    StreamSource source;
    std::vector<std::uint8_t> slot(kFrameBytes), picture(kFrameBytes);
    double mainMs = 0;
    std::int64_t frames = 0;
    for (auto _ : st) {
        if (!source.Active()) {
            st.PauseTiming();
            if (source.Start(QV_STREAM_PLAYER, clip, MapName(), kFrameBytes) != StreamSource::Started::Yes) {
                st.SkipWithError(source.error().c_str());
                break;
            }
            st.ResumeTiming();
        }
        if (source.WaitFrame(slot.data(), kFrameBytes) != StreamSource::Wait::Frame) {
            source.Stop();  // the clip ended: start it again
            continue;
        }
        const auto t0 = Clock::now();
        for (int y = 0; y < kH; ++y) std::memcpy(&picture[std::size_t(y) * kW * 3], &slot[std::size_t(y) * kW * 3], kW * 3);
        mainMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(picture.data());
        ++frames;
    }
    source.Stop();
    st.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    st.counters["main_ms_per_frame"] = frames ? mainMs / double(frames) : 0;
}
BENCHMARK(BM_StreamToPicture1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

// The player in this process on the same clip, its pictures taken at once:
// the mean time from a packet read to its picture in shared memory.
static void BM_PlayerLatency1080(benchmark::State& st) {
    const std::string clip = Clip();
    double latencyUs = 0, written = 0;
    for (auto _ : st) {
        SharedSection section;
        std::string error;
        const std::string name = MapName() + "_latency";
        if (!section.Create(name, kFrameBytes + kStreamHeaderBytes, error)) {
            st.SkipWithError(error.c_str());
            break;
        }
        std::atomic<bool> stop{false}, done{false};
        player::StreamPlayer player(stop);
        std::thread run([&] {
            player.Run({clip, name, kFrameBytes + kStreamHeaderBytes});
            done = true;
        });
        while (!done) {  // the tool's side, without its 10 ms poll
            if (StreamFrameReady(section.view())) SetStreamFlag(section.view(), kStreamReadyOffset, false);
            std::this_thread::yield();
        }
        run.join();
        latencyUs += player.meanLatencyUs() * double(player.framesWritten());
        written += double(player.framesWritten());
        SharedSection::Unlink(name);
    }
    st.counters["player_ms_per_frame"] = written ? latencyUs / written / 1000.0 : 0;
    st.counters["frames"] = written;
}
BENCHMARK(BM_PlayerLatency1080)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
