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

// The same with the post noise reduction on: a full-strength block at the
// level of the settled gain.
static void BM_FrameYuv1080PostNr(benchmark::State& st) {
    Camera c(fullHd());
    c.control("scene chart");
    std::vector<std::uint8_t> f;
    for (int i = 0; i < 10; ++i) c.produceFrame(f);
    std::vector<std::uint8_t> block(std::size_t(qv::kMrnrWords) * 4, 0);
    putLe32(block.data() + 4 * qv::kMrnrYNrStr, 16);
    for (int k = 0; k < 8; ++k) putLe32(block.data() + 4 * (qv::kMrnrY + k), 300);
    c.setValue(autoAdjust(c.codes()).setMrnr, block);
    c.produceFrame(f);
    for (auto _ : st) benchmark::DoNotOptimize(c.produceFrame(f));
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameYuv1080PostNr)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_FrameRaw1080(benchmark::State& st) {
    Camera c(fullHd());
    c.setReg(kRegOutputPath, qv::reg::kOutputRaw);
    std::vector<std::uint8_t> f;
    for (int i = 0; i < 10; ++i) c.produceFrame(f);
    for (auto _ : st) benchmark::DoNotOptimize(c.produceFrame(f));
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameRaw1080)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {
// One iteration: `change(i)` and the first frame after it.
template <class Change>
void changeToFrame(benchmark::State& st, Change change) {
    Camera c(fullHd());
    c.setValue(kAeSetEnable, {0, 0, 0, 0});
    std::vector<std::uint8_t> f;
    c.produceFrame(f);
    int i = 0;
    for (auto _ : st) {
        change(c, ++i);
        benchmark::DoNotOptimize(c.produceFrame(f));
    }
}
}  // namespace

// A committed setting: the scene and the light on the sensor are kept, the
// sensor and ISP pass runs again. One iteration is the request and the first
// frame after it, which shows the change: the figure to hold under one frame
// time (16.7 ms at 60 frames per second).
static void BM_ChangeToFrame1080(benchmark::State& st) {
    changeToFrame(st, [](Camera& c, int i) { c.setValue(c.codes().brightness, {std::uint8_t(100 + i % 2), 0, 0, 0}); });
}
BENCHMARK(BM_ChangeToFrame1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// A change of the lab's light: the light pass runs as well (the scene is kept).
static void BM_LightChangeToFrame1080(benchmark::State& st) {
    changeToFrame(st, [](Camera& c, int i) { c.control(i % 2 ? "level 0.9" : "level 1"); });
}
BENCHMARK(BM_LightChangeToFrame1080)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {
// Mean Y of the middle rows of a UYVY frame.
double middleLuma(const std::vector<std::uint8_t>& f, int w, int h) {
    double sum = 0;
    int n = 0;
    for (int y = h / 2 - 8; y < h / 2 + 8; ++y)
        for (int x = 1; x < w * 2; x += 2, ++n) sum += f[(std::size_t(y) * w * 2) + x];
    return sum / n;
}
}  // namespace

// The same over loopback, as the tool sees it: the command connection writes
// the brightness, the image connection's next frame must show it (checked).
static void BM_ChangeToFrameOverLoopback1080(benchmark::State& st) {
    Server s(fullHd());
    if (!s.start(0)) {
        st.SkipWithError("cannot start");
        return;
    }
    qv::sim::test::Client img(s.port()), cmd(s.port());
    cmd.write32(kAeSetEnable, 0);
    int b = 100;
    cmd.write32(s.codes().brightness, std::uint32_t(b));
    std::vector<std::uint8_t> f;
    img.grab(s.codes(), f);
    double last = middleLuma(f, 1920, 1080);
    for (auto _ : st) {
        b = b == 100 ? 140 : 100;
        if (!cmd.write32(s.codes().brightness, std::uint32_t(b)) || !img.grab(s.codes(), f)) {
            st.SkipWithError("request failed");
            break;
        }
        const double y = middleLuma(f, 1920, 1080);
        if (b == 140 ? y < last + 20 : y > last - 20) {
            st.SkipWithError("the first frame after the request does not show it");
            break;
        }
        last = y;
    }
}
BENCHMARK(BM_ChangeToFrameOverLoopback1080)->Unit(benchmark::kMillisecond)->UseRealTime();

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
