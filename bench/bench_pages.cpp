// The dynamic range page's chart while a "Standard" slider is dragged: each
// step recomputes the curves the chart shows and replaces its series (the
// 20-bit tables wait for the release). A step must stay under 16 ms, one
// frame of a 60 Hz display, or the drag stutters. Measured for each data
// width, without and with the chart painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChartView>
#include <QScrollBar>

#include "pages/qv5310/qv5310_drc.h"
#include "pages/radiogroup.h"

namespace {

// Alternates the "Global Gamma" slider between two neighbouring positions,
// so that every step changes the F curve.
void dragSteps(benchmark::State& state, bool paint) {
    qv::pages::TfrmQV5310Drc page;
    page.PageOpen(QString());  // no file and no camera: the defaults, nothing sent
    page.findChild<qv::pages::RadioGroup*>("RadioGroupDataFormat")->setItemIndex(int(state.range(0)));
    auto* chart = page.findChild<QChartView*>("Chart1");
    if (paint) {
        page.show();
        QApplication::processEvents();
    }
    auto* bar = page.findChild<QScrollBar*>("ScrollBarFDelta");
    const int from = bar->value(), to = from < bar->maximum() ? from + 1 : from - 1;
    bool there = false;
    for (auto _ : state) {
        there = !there;
        bar->setValue(there ? to : from);
        if (paint) chart->viewport()->repaint();
    }
    state.counters["bits"] = double(12 + 4 * state.range(0));
}

void BM_DrcChartStep(benchmark::State& state) { dragSteps(state, false); }
void BM_DrcChartStepPainted(benchmark::State& state) { dragSteps(state, true); }

}  // namespace

BENCHMARK(BM_DrcChartStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrcChartStepPainted)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
