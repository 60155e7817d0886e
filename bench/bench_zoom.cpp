// The picture area above 1:1: enlarging the part of a 1920 x 1080 frame that a
// 1600 x 1000 scroll box shows, at each zoom step above 1, against Qt's
// smooth scaling of the whole frame (what the picture area did before); and
// below 1:1, the area reduction of the whole frame against the same.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>

#include "app/pictureview.h"

namespace {

QImage frame1080() {
    QImage img(1920, 1080, QImage::Format_BGR888);
    for (int y = 0; y < img.height(); ++y) {
        std::uint8_t* p = img.scanLine(y);
        for (int x = 0; x < img.width() * 3; ++x) p[x] = std::uint8_t((x * 7 + y * 13) & 0xff);
    }
    return img;
}

const float kZoomsAbove1[] = {1.25f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f};

void BM_EnlargeVisiblePart(benchmark::State& state) {
    const QImage src = frame1080();
    const float zoom = kZoomsAbove1[state.range(0)];
    const int w = int(1920 * zoom), h = int(1080 * zoom);
    const QRect visible(w / 3, h / 3, 1600, 1000);
    for (auto _ : state) benchmark::DoNotOptimize(qv::app::AreaEnlarge(src, w, h, visible));
    state.SetLabel("zoom " + std::to_string(zoom).substr(0, 4));
}
BENCHMARK(BM_EnlargeVisiblePart)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_SmoothScaleWholeFrame(benchmark::State& state) {
    const QImage src = frame1080();
    const float zoom = kZoomsAbove1[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(src.scaled(int(1920 * zoom), int(1080 * zoom), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation));
    state.SetLabel("zoom " + std::to_string(zoom).substr(0, 4));
}
BENCHMARK(BM_SmoothScaleWholeFrame)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

// Below 1:1 by factors that are not whole: the area reduction against Qt's
// smooth scaling of the whole frame.
const float kZoomsReduce[] = {0.15f, 0.75f, 0.8f};

void BM_AreaReduce(benchmark::State& state) {
    const QImage src = frame1080();
    const float zoom = kZoomsReduce[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(qv::app::AreaReduce(src, int(1920 * zoom), int(1080 * zoom)));
    state.SetLabel("zoom " + std::to_string(zoom).substr(0, 4));
}
BENCHMARK(BM_AreaReduce)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SmoothScaleReduce(benchmark::State& state) {
    const QImage src = frame1080();
    const float zoom = kZoomsReduce[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            src.scaled(int(1920 * zoom), int(1080 * zoom), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    state.SetLabel("zoom " + std::to_string(zoom).substr(0, 4));
}
BENCHMARK(BM_SmoothScaleReduce)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
