// The camera link over loopback against the simulator: whole 1920x1080 YUV
// frames through GrabFrame (two round trips each) and the round trip of one
// 4-byte CmdWrite, the shape of every page's setting.
#include <benchmark/benchmark.h>

#include <vector>

#include "link/deviceqv5310.h"
#include "link/socketinf.h"
#include "sim/server.h"

namespace {

struct Rig {
    qv::sim::Server server;
    qv::LinkSession session;
    qv::TMyIspDevQV5310 dev;
    bool ok = false;

    explicit Rig(int w, int h) : server(options(w, h)) {
        if (!server.start(0)) return;
        if (!session.connect("127.0.0.1", server.port())) return;
        dev.attach(session);
        ok = dev.Open("") && dev.SetOutputFormat(2);
    }
    ~Rig() {
        session.disconnect();
        server.stop();
    }
    static qv::sim::Options options(int w, int h) {
        qv::sim::Options o;
        o.chip = qv::kQV5310Codes.chipId;
        o.width = w;
        o.height = h;
        return o;
    }
};

void BM_GrabFrame1080p(benchmark::State& state) {
    Rig rig(1920, 1080);
    if (!rig.ok) {
        state.SkipWithError("simulator not reachable");
        return;
    }
    std::vector<std::uint8_t> frame(1920 * 1080 * 2);
    for (auto _ : state) {
        if (rig.dev.GrabFrame(frame.data(), std::uint32_t(frame.size())) != frame.size()) {
            state.SkipWithError("GrabFrame failed");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * std::int64_t(frame.size()));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GrabFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CmdWrite4Bytes(benchmark::State& state) {
    Rig rig(64, 32);
    if (!rig.ok) {
        state.SkipWithError("simulator not reachable");
        return;
    }
    std::uint32_t value = 50;
    for (auto _ : state) {
        if (!qv::CmdWrite(rig.dev.commandConnection, qv::kQV5310Codes.brightness, 0, &value, 4)) {
            state.SkipWithError("CmdWrite failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CmdWrite4Bytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The simulator's own share of a grab: rendering one 1920x1080 frame. The
// difference to BM_GrabFrame1080p is what the link costs.
void BM_SimRenderFrame1080p(benchmark::State& state) {
    qv::sim::Camera camera(Rig::options(1920, 1080));
    std::vector<std::uint8_t> buf;
    for (auto _ : state) benchmark::DoNotOptimize(camera.produceFrame(buf));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimRenderFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
