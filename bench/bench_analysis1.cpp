// Speed of the calibration cores the pages call on every slider release.
#include <benchmark/benchmark.h>

#include <cmath>

#include "analysis/awb.h"
#include "analysis/ccm.h"
#include "analysis/colorerror.h"
#include "analysis/drc.h"
#include "analysis/gamma.h"
#include "analysis/patches.h"

using namespace qv::analysis;

static void BM_DrcRecompute(benchmark::State& state) {
    const int width = int(state.range(0));
    drc::Context c;
    c.fDelta = 0.002;
    c.fContrast = 1.5;
    c.aDelta = 0.3;
    c.aMin = 0.2;
    c.preGamma = 180;
    c.pgBlack = 2;
    c.pgContrast = 120;
    c.bghno = 6;
    c.bgvno = 6;
    drc::Curves curves;
    curves.resize(width);
    for (auto _ : state) {
        curves.cache = {};  // every curve and table from scratch (a width change)
        auto r = drc::recompute(c, width, curves);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(c.f);
    }
}
BENCHMARK(BM_DrcRecompute)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

// A "Standard" slider release: one parameter moves, the other curves stay.
static void BM_DrcSliderRelease(benchmark::State& state) {
    const int which = int(state.range(0));  // 0 F-Delta, 1 A-Delta, 2 Strength
    drc::Context c;
    c.fDelta = 0.002;
    c.fContrast = 1.5;
    c.preGamma = 180;
    c.bghno = 6;
    c.bgvno = 6;
    drc::Curves curves;
    drc::recompute(c, 20, curves);
    int p = 10;
    for (auto _ : state) {
        p = p == 10 ? 11 : 10;
        if (which == 0) c.fDelta = drc::fDeltaFromSlider(p);
        if (which == 1) c.aDelta = drc::aDeltaFromSlider(p);
        if (which == 2) c.strength = p;
        auto r = drc::recompute(c, 20, curves);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(drc::applyOps(c, qv::Chip::QV5310));
    }
}
BENCHMARK(BM_DrcSliderRelease)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

static void BM_DrcCurves20(benchmark::State& state) {
    drc::CurveParams p;
    p.width = 20;
    p.fDelta = 0.002;
    p.fContrast = 1.5;
    p.preGamma = 1.8;
    drc::Curves curves;
    for (auto _ : state) {
        curves.cache = {};
        drc::computeCurves(p, curves);
        benchmark::DoNotOptimize(curves.F.data());
    }
}
BENCHMARK(BM_DrcCurves20)->Unit(benchmark::kMillisecond);

static void BM_DrcTables20(benchmark::State& state) {
    drc::CurveParams p;
    p.width = 20;
    p.fDelta = 0.002;
    p.preGamma = 1.8;
    drc::Curves curves;
    drc::computeCurves(p, curves);
    for (auto _ : state) {
        if (state.range(0) == 0) benchmark::DoNotOptimize(drc::compressLog(curves.F, 20));
        else benchmark::DoNotOptimize(drc::compressA(curves.A, 20));
    }
}
BENCHMARK(BM_DrcTables20)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_GammaManualTable(benchmark::State& state) {
    for (auto _ : state) {
        auto t = gamma::buildTable(gamma::samples(gamma::kManual, 22, 3, 150));
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_GammaManualTable)->Unit(benchmark::kMicrosecond);

// A chart picture of 1920 x 1080 whose patches have 0.7 of the chart's chroma.
static qv::BgrImage chartPicture() {
    const ccm::Patches ref = ccm::referencePatches();
    qv::BgrImage img(1920, 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            std::uint8_t* p = img.pixel(x, y);
            p[0] = p[1] = p[2] = 30;
            if (x >= 300 && x < 1500 && y >= 200 && y < 900) {
                const int i = ((y - 200) * 4 / 700) * 6 + (x - 300) * 6 / 1200;
                const double Y = 0.299 * ref.R[i] + 0.587 * ref.G[i] + 0.114 * ref.B[i];
                p[2] = std::uint8_t(std::lround(Y + (ref.R[i] - Y) * 0.7));
                p[1] = std::uint8_t(std::lround(Y + (ref.G[i] - Y) * 0.7));
                p[0] = std::uint8_t(std::lround(Y + (ref.B[i] - Y) * 0.7));
            }
        }
    return img;
}

// What the colour page does after the drag is released: the patch averages
// over the full picture, the fit and the error map figures.
static void BM_ChartFit(benchmark::State& state) {
    const auto method = state.range(0) == 0 ? ccm::kCC : ccm::kCV;
    const qv::BgrImage img = chartPicture();
    const auto d = patches::displayScale(img.width, img.height);
    const auto rects = *patches::layout(150, 100, 750, 450);
    const ccm::Patches target = ccm::referencePatches();
    for (auto _ : state) {
        auto m = patches::measure(img, rects, d.scale);
        auto fit = method == ccm::kCC ? ccm::fitCC(m.mean, target) : ccm::fitCV(m.mean, target);
        auto data = ccm::errorMapData(method, fit.m, m.mean, target);
        auto f = colorerror::compute(data.target, data.camera, 0, true, "D65_");
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_ChartFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_AwbAnalysis(benchmark::State& state) {
    awb::Model m;
    for (int i = 0; i < 15; ++i) awb::setSample(m, i, 100.0f + i, 100.0f, 140.0f - 3 * i);
    for (auto _ : state) {
        awb::Model c = m;
        benchmark::DoNotOptimize(awb::analyse(c));
    }
}
BENCHMARK(BM_AwbAnalysis)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
