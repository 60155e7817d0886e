// Speed of the calibration cores the pages call on every slider release.
#include <benchmark/benchmark.h>

#include "analysis/drc.h"
#include "analysis/gamma.h"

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
        benchmark::DoNotOptimize(drc::applyOps(c, drc::kQV5310));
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

BENCHMARK_MAIN();
