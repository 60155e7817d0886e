// Speed of the measurement windows' figures over a full-HD ROI (each must
// stay well inside a one-second refresh on the GUI thread) and of the
// lens-shading analysis of a full-HD flat field.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "analysis/avginfo.h"
#include "analysis/histogram.h"
#include "analysis/simdrows.h"
#include "analysis/levelmeter.h"
#include "analysis/lsc.h"
#include "analysis/vectorscope.h"

namespace {

using namespace qv::analysis;

// A noisy, vignetted colour picture: realistic mix of flat and busy pixels.
const qv::BgrImage& frame(int seed = 1) {
    // Two cached pictures, chosen by the seed's lowest bit: seed 1 and seed 2 fill separate slots,
    // but a later seed of the same parity gets the picture already built for the earlier one.
    static qv::BgrImage img[2];
    qv::BgrImage& f = img[seed & 1];
    // Built only on the first call for a slot, so the timed loops just return the cached picture.
    if (f.empty()) {
        f = qv::BgrImage(1920, 1080);
        std::mt19937 rng{unsigned(seed)};
        std::normal_distribution<float> noise(0.0f, 2.5f);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                // Both offsets are divided by 960, so the fall-off is circular in pixels; at the
                // corner (0,0) dx=-1 and dy=-0.5625 give 1.316, so fall is about 0.54.
                float dx = (x - 960) / 960.0f, dy = (y - 540) / 960.0f;
                float fall = 1.0f - 0.35f * (dx * dx + dy * dy);
                float base[3] = {90.0f + 40 * std::sin(x * 0.01f), 140.0f, 70.0f + (y % 200) * 0.3f};
                std::uint8_t* p = f.pixel(x, y);
                for (int c = 0; c < 3; ++c)
                    p[c] = std::uint8_t(std::clamp(base[c] * fall + noise(rng), 0.0f, 255.0f));
            }
    }
    return f;
}

const Roi kFull{0, 0, 1920, 1080};

void BM_LevelMeter(benchmark::State& st) {
    LevelMeterResult r;
    for (auto _ : st) benchmark::DoNotOptimize(measureLevelMeter(frame(), kFull, r));
}
BENCHMARK(BM_LevelMeter)->Unit(benchmark::kMillisecond);

void BM_Histogram(benchmark::State& st) {
    HistogramResult r;
    for (auto _ : st) benchmark::DoNotOptimize(measureHistogram(frame(), kFull, r));
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);

void BM_VectorScope(benchmark::State& st) {
    VectorScopeResult r;
    for (auto _ : st) benchmark::DoNotOptimize(measureVectorScope(frame(), kFull, 1, r));
}
BENCHMARK(BM_VectorScope)->Unit(benchmark::kMillisecond);

void BM_AvgInfo(benchmark::State& st) {
    const int mode = int(st.range(0));
    AvgInfoResult r;
    // The mode comes from the registered arguments 0 to 3, and a second, differently seeded
    // picture is passed by pointer alongside frame(1).
    for (auto _ : st) benchmark::DoNotOptimize(measureAvgInfo(mode, frame(1), kFull, r, &frame(2)));
}
BENCHMARK(BM_AvgInfo)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_SplitRows(benchmark::State& st) {
    qv::analysis::simd::RowPlanes planes;
    planes.reserve(1920);
    for (auto _ : st)
        for (int y = 0; y < 1080; ++y) {
            planes.load(frame().row(y));
            benchmark::DoNotOptimize(planes.r.data());
        }
}
BENCHMARK(BM_SplitRows)->Unit(benchmark::kMillisecond);


void BM_NoiseLevel(benchmark::State& st) {
    std::vector<std::uint8_t> l(1920 * 1080);
    // Channel 1 of each interleaved three-byte pixel is copied into a plane once, outside the
    // timed loop, so only lumaNoiseLevel is measured.
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = frame().data[i * 3 + 1];
    std::vector<std::int16_t> scratch;
    for (auto _ : st) benchmark::DoNotOptimize(lumaNoiseLevel(l.data(), 1920, 1080, 25, scratch));
}
BENCHMARK(BM_NoiseLevel)->Unit(benchmark::kMillisecond);

// A full-HD flat field vignetted by a radial fall-off, lightly noisy.
const qv::BgrImage& flatField() {
    static qv::BgrImage f;
    if (f.empty()) {
        f = qv::BgrImage(1920, 1080);
        std::mt19937 rng{5u};
        std::normal_distribution<float> noise(0.0f, 1.5f);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                // The centre sits at (980,530) and the distance is normalised by the squared
                // half-diagonal 1213200; at the corner (0,0), 1241300/1213200 is about 1.023, so
                // fall is about 0.54 and green lands near 113.
                float dx = float(x - 980), dy = float(y - 530);
                float fall = 1.0f - 0.45f * (dx * dx + dy * dy) / (960.0f * 960.0f + 540.0f * 540.0f);
                std::uint8_t* p = f.pixel(x, y);
                const float level[3] = {150.0f, 210.0f, 170.0f};
                for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(level[c] * fall + noise(rng), 0.0f, 255.0f));
            }
    }
    return f;
}

// The page's whole "Analysis": re-mosaic, calibration, display demosaic and
// the simulated correction with its demosaic.
void BM_LscAnalyse(benchmark::State& st) {
    for (auto _ : st) {
        // Each iteration starts from the same default model, so earlier iterations cannot change
        // later results through it.
        LscModel model = lscDefaultModel();
        LscAnalysis a = lscAnalyse(flatField(), LscOptions{}, model);
        benchmark::DoNotOptimize(a.ok);
    }
}
BENCHMARK(BM_LscAnalyse)->Unit(benchmark::kMillisecond);

void BM_LscCalibrateOnly(benchmark::State& st) {
    // The re-mosaic runs once before the loop, so only lscCalibrate is timed.
    const auto mosaic = lscRemosaic(flatField(), 0);
    for (auto _ : st) benchmark::DoNotOptimize(lscCalibrate(mosaic.data(), 1920, 1080, LscOptions{}).ok);
}
BENCHMARK(BM_LscCalibrateOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
