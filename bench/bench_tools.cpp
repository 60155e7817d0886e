// The measurement windows on a 1920 x 1080 picture with a full-frame ROI:
// the main thread's time per refresh (taking the ROI, showing the prepared
// figures, and the paints that follow) against the worker's compute.
// Run on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_tools
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QSlider>
#include <ctime>
#include <memory>

#include "tools/imgcal_avginfoform.h"
#include "tools/imgcal_histogramform.h"
#include "tools/imgcal_levelmeterform.h"
#include "tools/imgcal_vectorscopeform.h"
#include "tools/tests/toolstest.h"

namespace {

using namespace qv::tools;

// A chart-like full-HD frame: smooth ramps with some texture, so curves,
// histograms and the scope's dots are all busy.
struct Source : TMeasureSource {
    QImage image{1920, 1080, QImage::Format_BGR888};
    QImage crops[2];
    Source() {
        for (int y = 0; y < image.height(); ++y) {
            uchar* p = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x, p += 3) {
                const int t = (x * 31 + y * 17) % 23;
                p[0] = uchar((x / 8 + t) & 0xff);
                p[1] = uchar((y / 5 + x / 11 + t) & 0xff);
                p[2] = uchar(((x + y) / 12 + 2 * t) & 0xff);
            }
        }
        crops[0] = image;
        crops[1] = image.copy();
    }
    const QImage& sourceImage() const override { return image; }
    qv::analysis::Roi roiRect() const override { return qv::analysis::Roi::fromSize(0, 0, 1920, 1080); }
    bool roiDrawing() const override { return false; }
    const QImage& roiImage(int i) const override { return crops[i & 1]; }
    int roiIndex() const override { return 0; }
    QWidget* centreOver() const override { return nullptr; }
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One refresh as the timer runs it, then the events and paints it causes;
// the manual time is the main thread's share.
template <class Window>
void runRefreshes(benchmark::State& state, Window& w) {
    w.show();
    QCoreApplication::processEvents();
    w.waitForRefresh();
    QCoreApplication::processEvents();
    w.cost = {};
    double workerMs = 0, mainCpuMs = 0;
    for (auto _ : state) {
        const auto before = w.cost;
        // As the tool runs: the figures shown when the worker's end arrives
        // as an event, then the paints. Waiting for events costs no processor
        // time, so the thread's time is the refresh's.
        const double cpu = threadCpuMs();
        w.TimerRefreshTimer();
        while (w.computing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        mainCpuMs += threadCpuMs() - cpu;
        const qint64 mainNs = (w.cost.refreshNs - before.refreshNs) + (w.cost.paintNs - before.paintNs);
        workerMs += double(w.cost.computeNs - before.computeNs) / 1e6;
        state.SetIterationTime(double(mainNs) / 1e9);
    }
    const double n = double(state.iterations());
    // The main thread's processor time: what the refreshes cost it whatever
    // else the machine runs (waiting for the worker costs none).
    state.counters["main_cpu_ms"] = mainCpuMs / n;
    state.counters["refresh_ms"] = double(w.cost.refreshNs) / 1e6 / n;
    state.counters["take_ms"] = double(w.cost.takeNs) / 1e6 / n;
    state.counters["paint_ms"] = double(w.cost.paintNs) / 1e6 / n;
    state.counters["worker_ms"] = workerMs / n;
    w.hide();
}

Source& source() {
    qv::tools::test::app();
    static Source s;
    return s;
}

// The level meter and the histogram: a chart window with no settings.
template <class Window>
void BM_Chart(benchmark::State& state) {
    Source& src = source();
    Window w;
    w.Init(&src);
    runRefreshes(state, w);
}
BENCHMARK(BM_Chart<TFormImgCal_LevelMeter>)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Chart<TFormImgCal_Histogram>)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_VectorScope(benchmark::State& state) {
    Source& src = source();
    TFormImgCal_VectorScope w;
    w.Init(&src);
    w.TrackBar1->setValue(int(state.range(0)));
    runRefreshes(state, w);
}
BENCHMARK(BM_VectorScope)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AvgInfo(benchmark::State& state) {
    Source& src = source();
    TFormImgCal_AvgInfo w;
    w.Init(&src, int(state.range(0)));
    runRefreshes(state, w);
}
BENCHMARK(BM_AvgInfo)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
