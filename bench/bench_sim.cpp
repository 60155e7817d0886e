// The simulator must never be the bottleneck of a tool benchmark: 1920 x 1080
// frames at 60 per second or more on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/camera.h"
#include "sim/model.h"
#include "sim/server.h"
#include "sim/tests/client.h"

using namespace qv::sim;

namespace {
Options fullHd() {
    Options o;
    o.width = 1920;
    o.height = 1080;
    return o;
}
}  // namespace

// One served frame of a settled scene: noise and packing only.
static void BM_FrameYuv1080(benchmark::State& st) {
    Camera c(fullHd());
    c.control(st.range(0) ? "scene chart" : "scene pattern");
    std::vector<std::uint8_t> f;
    for (int i = 0; i < 10; ++i) c.produceFrame(f);  // let the exposure settle
    for (auto _ : st) benchmark::DoNotOptimize(c.produceFrame(f));
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(f.size()));
}
BENCHMARK(BM_FrameYuv1080)->Arg(1)->Arg(0)->ArgName("chart")->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_FrameRaw1080(benchmark::State& st) {
    Camera c(fullHd());
    c.setReg(kRegOutputPath, qv::reg::kOutputRaw);
    std::vector<std::uint8_t> f;
    for (int i = 0; i < 10; ++i) c.produceFrame(f);
    for (auto _ : st) benchmark::DoNotOptimize(c.produceFrame(f));
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameRaw1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// A committed setting: the whole picture is rendered again once.
static void BM_RenderAfterChange1080(benchmark::State& st) {
    Camera c(fullHd());
    c.setValue(kAeSetEnable, {0, 0, 0, 0});
    std::vector<std::uint8_t> f;
    c.produceFrame(f);
    int b = 100;
    for (auto _ : st) {
        b = b == 100 ? 101 : 100;
        c.setValue(c.codes().brightness, {std::uint8_t(b), 0, 0, 0});
        benchmark::DoNotOptimize(c.produceFrame(f));
    }
}
BENCHMARK(BM_RenderAfterChange1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// End to end over loopback: size request and grab, as the tool fetches frames.
static void BM_ServeOverLoopback1080(benchmark::State& st) {
    Server s(fullHd());
    s.control(st.range(0) ? "scene chart" : "scene pattern");
    if (!s.start(0)) {
        st.SkipWithError("cannot start");
        return;
    }
    qv::sim::test::Client img(s.port());
    std::vector<std::uint8_t> f;
    for (int i = 0; i < 10; ++i) img.grab(s.codes(), f);
    for (auto _ : st)
        if (!img.grab(s.codes(), f)) st.SkipWithError("grab failed");
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServeOverLoopback1080)->Arg(1)->Arg(0)->ArgName("chart")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
