// Frame converters at 1920x1080: the dispatched fast path (and each
// instruction set it was built for), the plain per-pixel formulas, and for
// comparison libyuv and OpenCV where they are installed (neither is bit-exact
// to our formulas; they are measured here only) and a memcpy of the output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/formatconversion.h"

#ifdef QV_HAVE_LIBYUV
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#endif
#ifdef QV_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Frames {
    std::vector<std::uint8_t> src, dst;
    Frames() : src(std::size_t(kWidth) * kHeight * 2), dst(std::size_t(kWidth) * kHeight * 3) {
        std::mt19937 rng(1);
        for (auto& b : src) b = std::uint8_t(rng());
    }
};

Frames& frames() {
    static Frames f;
    return f;
}

void finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 5);
}

void BM_Fast(benchmark::State& state, bool full, std::string target) {
    auto& f = frames();
    if (!qv::formatconversion::ForceTarget(target)) {
        state.SkipWithError("target not available");
        return;
    }
    state.SetLabel(qv::formatconversion::CurrentTarget());
    for (auto _ : state) {
        if (full)
            qv::UyvyToBgrFull(f.src.data(), f.dst.data(), kWidth, kHeight, true);
        else
            qv::UyvyToBgrLimited(f.src.data(), f.dst.data(), kWidth, kHeight, true);
        benchmark::ClobberMemory();
    }
    qv::formatconversion::ForceTarget("");
    finish(state);
}

void BM_Scalar(benchmark::State& state, bool full) {
    auto& f = frames();
    for (auto _ : state) {
        if (full)
            qv::formatconversion::ScalarUyvyToBgrFull(f.src.data(), f.dst.data(), kWidth, kHeight, true);
        else
            qv::formatconversion::ScalarUyvyToBgrLimited(f.src.data(), f.dst.data(), kWidth, kHeight, true);
        benchmark::ClobberMemory();
    }
    finish(state);
}

void BM_MemcpyOutput(benchmark::State& state) {
    auto& f = frames();
    static std::vector<std::uint8_t> copy(f.dst.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), f.dst.data(), f.dst.size());
        benchmark::ClobberMemory();
    }
    finish(state);
}

#ifdef QV_HAVE_LIBYUV
// UYVY to ARGB (B, G, R, A bytes) then to RGB24 (B, G, R bytes), one row at
// a time through a small buffer that stays in the cache.
void BM_Libyuv(benchmark::State& state) {
    auto& f = frames();
    std::vector<std::uint8_t> argb(std::size_t(kWidth) * 4);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            libyuv::UYVYToARGB(f.src.data() + std::size_t(y) * kWidth * 2, kWidth * 2, argb.data(), kWidth * 4,
                               kWidth, 1);
            libyuv::ARGBToRGB24(argb.data(), kWidth * 4, f.dst.data() + std::size_t(y) * kWidth * 3, kWidth * 3,
                                kWidth, 1);
        }
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_Libyuv)->Unit(benchmark::kMillisecond);
#endif

#ifdef QV_HAVE_OPENCV
void BM_OpenCV(benchmark::State& state) {
    auto& f = frames();
    cv::setNumThreads(1);
    cv::Mat src(kHeight, kWidth, CV_8UC2, f.src.data());
    cv::Mat dst(kHeight, kWidth, CV_8UC3, f.dst.data());
    for (auto _ : state) {
        cv::cvtColor(src, dst, cv::COLOR_YUV2BGR_UYVY);
        benchmark::ClobberMemory();
    }
    finish(state);
}
BENCHMARK(BM_OpenCV)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK(BM_MemcpyOutput)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scalar, limited, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scalar, full, true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The automatic choice first, then every instruction set on its own.
    benchmark::RegisterBenchmark("BM_Fast/limited/auto", BM_Fast, false, std::string())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Fast/full/auto", BM_Fast, true, std::string())->Unit(benchmark::kMillisecond);
    for (const auto& t : qv::formatconversion::AvailableTargets()) {
        benchmark::RegisterBenchmark(("BM_Fast/limited/" + t).c_str(), BM_Fast, false, t)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
