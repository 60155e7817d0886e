/*
 * Tests measureAvgInfo in its four modes, which the headings show as average colour (0), spatial
 * noise (1), vignetting (2) and temporal noise (3), by reading the "result" and "rect" text tables
 * and the numeric fields of AvgInfoResult. Mode 3 also needs a previous frame, and without one it
 * answers Outside. lumaNoiseLevel is checked against a plain per-pixel reference walk, and
 * vignettingLayout against fixed patch positions. One test switches the global simd::forceScalar
 * setting and must switch it back so that later tests run on the default path.
 */
#include "analysis/avginfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/simdrows.h"
#include "imaging/colorspace.h"
#include "measure_helpers.h"

using namespace qv::analysis;
using namespace qv::analysis::test;

namespace {

// The noise level exactly as described, pixel by pixel with clamped indices.
std::uint32_t referenceNoiseLevel(const std::vector<std::uint8_t>& L, int w, int h, int T) {
    // Coordinates are clamped before the read, so near the border the 5 x 5 window repeats edge
    // pixels: at x = 0, A(-2, dy) and A(-1, dy) both read column 0.
    auto a = [&](int x, int y) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return int(L[std::size_t(y) * std::size_t(w) + std::size_t(x)]);
    };
    std::uint32_t total = 0, flat = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto A = [&](int dx, int dy) { return a(x + dx, y + dy); };
            // g1 is the sum of the ten window pixels with dx + dy < 0 minus the ten with dx + dy >
            // 0, so the anti-diagonal itself is left out.
            int g1 = (A(-2, -2) + A(-1, -2) + A(0, -2) + A(1, -2) + A(-2, -1) + A(-1, -1) + A(0, -1) + A(-2, 0) +
                      A(-1, 0) + A(-2, 1)) -
                     (A(2, -1) + A(1, 0) + A(2, 0) + A(0, 1) + A(1, 1) + A(2, 1) + A(-1, 2) + A(0, 2) + A(1, 2) +
                      A(2, 2));
            // g2 likewise subtracts the ten pixels with dx < dy from the ten with dx > dy, leaving
            // out the main diagonal.
            int g2 = (A(-1, -2) + A(0, -2) + A(1, -2) + A(2, -2) + A(0, -1) + A(1, -1) + A(2, -1) + A(1, 0) +
                      A(2, 0) + A(2, 1)) -
                     (A(-2, -1) + A(-2, 0) + A(-1, 0) + A(-2, 1) + A(-1, 1) + A(0, 1) + A(-2, 2) + A(-1, 2) +
                      A(0, 2) + A(1, 2));
            // Only pixels whose combined diagonal gradient stays below T count as flat; the others
            // add to neither the total nor the flat count.
            if (std::abs(g1) + std::abs(g2) >= T) continue;
            ++flat;
            // The weights are 4 at the centre, 2 at the four direct neighbours and 1 at the other
            // twenty, which sum to 32.
            auto wt = [](int dx, int dy) {
                if (dx == 0 && dy == 0) return 4;
                if ((dx == 0 && std::abs(dy) == 1) || (dy == 0 && std::abs(dx) == 1)) return 2;
                return 1;
            };
            int s = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) s += A(dx, dy) * wt(dx, dy);
            // Because the weights sum to 32, s >> 5 is the weighted mean rounded down (luma is
            // never negative); d is the weighted absolute deviation from it.
            int m = s >> 5, d = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) d += std::abs(A(dx, dy) - m) * wt(dx, dy);
            // Half of the weighted deviation goes into the total, so a window of a single level
            // adds nothing.
            total += std::uint32_t(d >> 1);
            // Once the total passes 0xFFFFFF it is pinned there and the walk stops at once,
            // dividing by the flat pixels seen so far, the current one included.
            if (total > 0xFFFFFF) {
                total = 0xFFFFFF;
                return (total * 16 / std::max<std::uint32_t>(flat, 1)) & 0xFFFF;
            }
        }
    // The result is 16 times the mean contribution per flat pixel, kept to 16 bits; with no flat
    // pixel the total is 0 and max(flat, 1) keeps the division defined.
    return (total * 16 / std::max<std::uint32_t>(flat, 1)) & 0xFFFF;
}

// Returns the second cell of the first row whose first cell matches; a label that is not found
// gives a text that cannot match any expected value and names that label in the failure.
std::string rowText(const TextGrid& g, const std::string& label) {
    for (const auto& r : g.cells)
        if (r[0] == label) return r[1];
    return "<missing " + label + ">";
}

}  // namespace

// With every pixel at 77 there is nothing to deviate from, so each standard deviation and the
// noise level must be exactly zero.
TEST(AvgInfo, UniformGreySpatialNoiseIsZero) {
    auto img = grey(60, 60, 77);
    AvgInfoResult r;
    // The third and fourth arguments of Roi::fromSize are width and height, as the Too Small texts
    // below show.
    ASSERT_EQ(measureAvgInfo(1, img, Roi::fromSize(5, 5, 50, 50), r), MeasureStatus::Ok);
    EXPECT_EQ(r.result.cells[0][0], "Spatial Noise Info");
    // Standard deviations are shown with three decimals, so zero reads "0.000".
    for (const char* l : {"StdDev. Y", "StdDev. R", "StdDev. G", "StdDev. B"}) EXPECT_EQ(rowText(r.result, l), "0.000");
    EXPECT_EQ(rowText(r.result, "NoiseLevel. Y"), "0");
    EXPECT_EQ(r.noiseLevel, 0u);
    for (float d : r.deviation) EXPECT_EQ(d, 0.0f);
}

TEST(AvgInfo, SpatialNoiseSampleDeviation) {
    // Two columns of levels 10 and 20 alternate: sample deviation of n values
    // half 10 half 20 is 5 * sqrt(n / (n - 1)).
    auto img = makeImage(8, 8, [](int x, int) { int v = x % 2 ? 20 : 10; return Px{v, v, v}; });
    AvgInfoResult r;
    ASSERT_EQ(measureAvgInfo(1, img, Roi{0, 0, 8, 8}, r), MeasureStatus::Ok);
    // For n = 64 this is 5 * sqrt(64 / 63) = 5.0395..., which the table shows as "5.040".
    EXPECT_NEAR(r.deviation[0], 5.0 * std::sqrt(64.0 / 63.0), 1e-5);
    EXPECT_EQ(rowText(r.result, "StdDev. R"), "5.040");
    // Every channel of every pixel is 10 or 20 in equal numbers, so the mean is 15.
    EXPECT_FLOAT_EQ(r.mean[0], 15.0f);
}

// Random ramps of several sizes are measured both ways; the 4 x 4 and 5 x 50 cases are narrower
// than or close to the 5 x 5 window, so clamping matters in most of their pixels.
TEST(AvgInfo, NoiseLevelMatchesTheDescribedWalk) {
    std::mt19937 rng(7);
    struct Case {
        int w, h, spread;
    };
    // Each case is width, height and the half-range of the added noise.
    for (Case c : {Case{4, 4, 3}, Case{17, 9, 4}, Case{33, 21, 2}, Case{64, 40, 8}, Case{5, 50, 1}}) {
        std::vector<std::uint8_t> L(std::size_t(c.w * c.h));
        std::uniform_int_distribution<int> noise(-c.spread, c.spread);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) L[std::size_t(y * c.w + x)] = std::uint8_t(100 + x + noise(rng));
        std::vector<std::int16_t> scratch;
        // The same threshold of 25 goes to both; scratch is an empty buffer of 16-bit values
        // handed to the measured function.
        EXPECT_EQ(lumaNoiseLevel(L.data(), c.w, c.h, 25, scratch), referenceNoiseLevel(L, c.w, c.h, 25))
            << c.w << "x" << c.h;
    }
}

// An interior pixel in either phase has weighted sum 16 * 255, so m = 127 and d >> 1 = 2040; the
// cap is therefore reached after roughly 8200 such pixels, about twelve rows of 700.
TEST(AvgInfo, NoiseLevelTotalSaturatesAndStops) {
    // A fine checkerboard is flat to the diagonal gradients but deviates by
    // 255 everywhere: the total passes 0xFFFFFF part-way through a row.
    const int w = 700, h = 300;
    std::vector<std::uint8_t> L(std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) L[std::size_t(y * w + x)] = ((x + y) & 1) ? 255 : 0;
    std::vector<std::int16_t> scratch;
    // The reference must give a non-zero level even after stopping early, which shows the capped
    // branch still divides rather than returning zero.
    std::uint32_t ref = referenceNoiseLevel(L, w, h, 25);
    EXPECT_EQ(lumaNoiseLevel(L.data(), w, h, 25, scratch), ref);
    EXPECT_NE(ref, 0u);
}

// Comparing a frame with itself gives a zero difference, so no SNR can be formed and every channel
// says None.
TEST(AvgInfo, TemporalNoiseOfEqualFramesHasNoRms) {
    auto a = makeImage(40, 30, [](int x, int y) { return Px{x, y, 50}; });
    AvgInfoResult r;
    // The previous frame goes in as the fifth argument, here the same image.
    ASSERT_EQ(measureAvgInfo(3, a, Roi::fromSize(0, 0, 40, 30), r, &a), MeasureStatus::Ok);
    EXPECT_EQ(r.result.cells[0][0], "Temporal Noise");
    for (const char* l : {"SNR. Y", "SNR. R", "SNR. G", "SNR. B"})
        EXPECT_EQ(rowText(r.result, l), "None ( RMS of pixel values is 0 )");
    // Mode 3 shows one "Total pixels" row only.
    EXPECT_EQ(r.rect.rows(), 6);
}

// Red rises by one level and green and blue fall by one between the frames; the expected SNR of 20
// * log10(sqrt(2) * mean) means a one-level difference is read as noise of 1 / sqrt(2).
TEST(AvgInfo, TemporalNoiseOfFramesOneLevelApart) {
    auto cur = makeImage(30, 30, [](int x, int) { return Px{100 + x, 60, 200}; });
    auto prev = makeImage(30, 30, [](int x, int) { return Px{99 + x, 61, 201}; });
    AvgInfoResult r;
    ASSERT_EQ(measureAvgInfo(3, cur, Roi::fromSize(0, 0, 30, 30), r, &prev), MeasureStatus::Ok);
    // Red runs from 100 to 129 across the 30 columns, so its mean is 114.5.
    const double meanR = 100 + 14.5, meanG = 60, meanB = 200;
    EXPECT_NEAR(r.snr[0], 20 * std::log10(std::sqrt(2.0) * meanR), 1e-4);
    EXPECT_NEAR(r.snr[1], 20 * std::log10(std::sqrt(2.0) * meanG), 1e-4);
    EXPECT_NEAR(r.snr[2], 20 * std::log10(std::sqrt(2.0) * meanB), 1e-4);
    EXPECT_EQ(rowText(r.result, "SNR. G"), format("%.3f", 20 * std::log10(std::sqrt(2.0) * 60)));
    // Crops read from their corner give the same figures as frames read at the ROI.
    auto bigCur = makeImage(50, 50, [](int x, int y) { return x >= 10 && y >= 5 && x < 40 && y < 35 ? Px{100 + x - 10, 60, 200} : Px{0, 0, 0}; });
    auto bigPrev = makeImage(50, 50, [](int x, int y) { return x >= 10 && y >= 5 && x < 40 && y < 35 ? Px{99 + x - 10, 61, 201} : Px{9, 9, 9}; });
    AvgInfoResult r2;
    ASSERT_EQ(measureAvgInfo(3, bigCur, Roi::fromSize(10, 5, 30, 30), r2, &bigPrev), MeasureStatus::Ok);
    EXPECT_EQ(r2.result.cells, r.result.cells);
    EXPECT_EQ(rowText(r2.rect, "Left"), "10");
    // With the sixth argument true, the 30 x 30 crops are read from their own corner while the ROI
    // still says (10, 5), and the figures must match the full-frame run.
    EXPECT_EQ(measureAvgInfo(3, cur, Roi::fromSize(10, 5, 30, 30), r, &prev, true), MeasureStatus::Ok);
    EXPECT_EQ(r.result.cells, r2.result.cells);
    // Mode 3 without a previous frame is refused as Outside.
    EXPECT_EQ(measureAvgInfo(3, cur, Roi::fromSize(0, 0, 30, 30), r, nullptr), MeasureStatus::Outside);
}

// One size case: the mode, the ROI width and height, and whether that mode must accept them.
struct ModeSize {
    int mode, w, h;
    bool accepted;
};
class AvgInfoSizes : public ::testing::TestWithParam<ModeSize> {};
TEST_P(AvgInfoSizes, MinimumRoiPerMode) {
    const auto c = GetParam();
    auto img = grey(120, 120, 33);
    AvgInfoResult r;
    // The image is passed as its own previous frame so that mode 3 is judged on size alone and not
    // on the missing frame.
    auto s = measureAvgInfo(c.mode, img, Roi::fromSize(1, 2, c.w, c.h), r, &img);
    if (c.accepted) {
        EXPECT_EQ(s, MeasureStatus::Ok);
        EXPECT_GT(r.result.rows(), 0);
        EXPECT_FALSE(r.rect.redFont);
        return;
    }
    // A refused size leaves the result table empty and puts a two-row red error in the rect table
    // that quotes the width and height.
    EXPECT_EQ(s, MeasureStatus::TooSmall);
    EXPECT_EQ(r.result.rows(), 0);
    ASSERT_EQ(r.rect.rows(), 2);
    EXPECT_TRUE(r.rect.redFont);
    EXPECT_EQ(r.rect.at(0, 0), "Image Rect");
    EXPECT_EQ(r.rect.at(1, 0), "Error (Too Small)");
    EXPECT_EQ(r.rect.at(1, 1), "Width(" + std::to_string(c.w) + "), Height(" + std::to_string(c.h) + ")");
}
// Modes 0 and 1 accept 19 x 100 and 4 x 4 but refuse 3 x 50 and 50 x 3; modes 2 and 3 refuse a
// width of 19 and accept 20 x 20.
INSTANTIATE_TEST_SUITE_P(Cases, AvgInfoSizes,
                         ::testing::Values(ModeSize{0, 19, 100, true}, ModeSize{1, 19, 100, true},
                                           ModeSize{2, 19, 100, false}, ModeSize{3, 19, 100, false},
                                           ModeSize{2, 20, 20, true}, ModeSize{3, 20, 20, true},
                                           ModeSize{0, 4, 4, true}, ModeSize{0, 3, 50, false},
                                           ModeSize{1, 50, 3, false}));

// Left half (200, 100, 50), right half (100, 100, 150): the means are R 150, G 100, B 100, and the
// ratios come from these means, e.g. R*B/G = 150 * 100 / 100 = 150, whereas averaging per pixel
// would give (100 + 150) / 2 = 125.
TEST(AvgInfo, AverageModeMeansAndRatios) {
    auto img = makeImage(10, 10, [](int x, int) { return x < 5 ? Px{200, 100, 50} : Px{100, 100, 150}; });
    AvgInfoResult r;
    ASSERT_EQ(measureAvgInfo(0, img, Roi{0, 0, 10, 10}, r), MeasureStatus::Ok);
    EXPECT_EQ(r.result.cells[0][0], "Average Color Info");
    EXPECT_EQ(rowText(r.result, "Avg. R"), "150.000");
    EXPECT_EQ(rowText(r.result, "Avg. G"), "100.000");
    EXPECT_EQ(rowText(r.result, "Avg. B"), "100.000");
    EXPECT_EQ(rowText(r.result, "(R+B)/G"), "2.500");
    EXPECT_EQ(rowText(r.result, "(R-B)/G"), "0.500");
    EXPECT_EQ(rowText(r.result, "R/G"), "1.500");
    EXPECT_EQ(rowText(r.result, "B/G"), "1.000");
    EXPECT_EQ(rowText(r.result, "R*B/G"), "150.000");
    // H of (200,100,50) = 60 * 50 / 150 = 20; of (100,100,150) = 60 * 0 / 50 + 240 = 240.
    EXPECT_NEAR(r.mean[6], 130.0f, 1e-4);
    // V = max: 200 and 150.
    EXPECT_NEAR(r.mean[8], 175.0f, 1e-4);
    // S = (1 - min/max) * 255: 191.25 and 85.
    EXPECT_NEAR(r.mean[7], (191.25f + 85.0f) / 2, 1e-3);
    // Cb, Cr of grey 128 by the readout's coefficients (they do not quite sum to 0).
    AvgInfoResult g;
    // For grey 128, Cb = 128 - 0.001 * 128 = 127.872, which is shown as "127.872", and Cr =
    // 127.9616.
    ASSERT_EQ(measureAvgInfo(0, grey(8, 8, 128), Roi{0, 0, 8, 8}, g), MeasureStatus::Ok);
    EXPECT_NEAR(g.mean[4], 128.0 - 0.001 * 128, 1e-3);
    EXPECT_NEAR(g.mean[5], 128.0 - 0.0003 * 128, 1e-3);
    EXPECT_EQ(rowText(g.result, "Avg. Cb"), "127.872");
    // Mode 0 ends its rect table with two "Total pixels" rows, one more than mode 3.
    ASSERT_EQ(r.rect.rows(), 7);
    EXPECT_EQ(r.rect.cells[5], (std::vector<std::string>{"Total pixels", "100"}));
    EXPECT_EQ(r.rect.cells[6], (std::vector<std::string>{"Total pixels", "100"}));
}

// With mean G of 0 the five ratio rows are dropped, leaving the heading and nine averages ending
// in Avg. V.
TEST(AvgInfo, AverageModeOmitsRatiosBelowOneGreen) {
    auto img = makeImage(10, 10, [](int, int) { return Px{40, 0, 30}; });
    AvgInfoResult r;
    ASSERT_EQ(measureAvgInfo(0, img, Roi{0, 0, 10, 10}, r), MeasureStatus::Ok);
    EXPECT_EQ(r.result.rows(), 10);
    EXPECT_EQ(r.result.cells.back()[0], "Avg. V");
}

// 20 x 20 is the smallest ROI mode 2 takes, so each patch is a single pixel: the centre, then
// top-left, top-right, bottom-left and bottom-right.
TEST(AvgInfo, VignettingSmallestRoiUsesOnePixelPatches) {
    // Centre pixel (9, 9) of a 20 x 20 ROI is bright, corners darker.
    auto img = makeImage(20, 20, [](int x, int y) {
        if (x == 9 && y == 9) return Px{200, 160, 120};
        if (x == 19 && y == 19) return Px{100, 40, 60};
        return Px{100, 80, 60};
    });
    AvgInfoResult r;
    ASSERT_EQ(measureAvgInfo(2, img, Roi{0, 0, 20, 20}, r), MeasureStatus::Ok);
    const int expect[5][2] = {{9, 9}, {0, 0}, {19, 0}, {0, 19}, {19, 19}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(r.patches[k].width, 1);
        EXPECT_EQ(r.patches[k].height, 1);
        EXPECT_EQ(r.patches[k].x, expect[k][0]);
        EXPECT_EQ(r.patches[k].y, expect[k][1]);
    }
    // worstG is the corner G farthest from the centre G, here 40 at bottom-right.
    EXPECT_FLOAT_EQ(r.worstG, 40.0f);  // bottom-right G is farthest from the centre's 160
    const float cy = lumaF(200, 160, 120);
    EXPECT_FLOAT_EQ(r.worstY, r.patches[4].mean[3]);
    EXPECT_EQ(rowText(r.result, "Relative illumination"),
              format("I.ref = %.3f ( %.3f / %.3f )", double(cy / r.worstY), double(cy), double(r.worstY)));
    // 200 / 40 = 5 divided by 200 / 160 = 1.25 gives 4.000; the blue row is 120 / 40 = 3 over 120
    // / 160 = 0.75, also 4.000.
    EXPECT_EQ(rowText(r.result, "ratio(R/G)"), "4.000 ( ( 200.000 / 40.000 )/( 200.000 / 160.000 )");
    EXPECT_EQ(rowText(r.result, "ratio(B/G"), "4.000 ( ( 120.000 / 40.000 )/( 120.000 / 160.000 )");
    // The centre patch carries Y, R, G and B texts at two decimals, whereas a corner patch carries
    // only two texts.
    EXPECT_EQ(r.patches[0].texts, (std::vector<std::string>{"Y=" + format("%.2f", double(cy)), "R=200.00", "G=160.00", "B=120.00"}));
    EXPECT_EQ(r.patches[4].texts.size(), 2u);
    EXPECT_EQ(r.result.cells[0][0], "Vignetting and color uniformity");
}

// A 40 x 40 ROI gives 2 x 2 corner patches; the black top-left patch makes a corner mean of zero,
// so these rows say None instead of dividing by zero.
TEST(AvgInfo, VignettingBlackCornersSayNone) {
    auto img = makeImage(40, 40, [](int x, int y) { return (x < 2 && y < 2) ? Px{0, 0, 0} : Px{90, 90, 90}; });
    AvgInfoResult r;
    ASSERT_EQ(measureAvgInfo(2, img, Roi{0, 0, 40, 40}, r), MeasureStatus::Ok);
    EXPECT_EQ(r.patches[1].width, 2);
    EXPECT_EQ(rowText(r.result, "Relative illumination"), "None ( Average of corner is 0 )");
    EXPECT_EQ(rowText(r.result, "ratio(R/G)"), "None ( Average of corner G is 0 )");
    EXPECT_EQ(rowText(r.result, "ratio(B/G"), "None ( Average of corner G is 0 )");
}

// Each patch is a third of the picture, rounded down: 200 / 3 = 66 wide and 150 / 3 = 50 high.
TEST(AvgInfo, VignettingPictureLayout) {
    auto l = vignettingLayout(200, 150);
    EXPECT_EQ(l[0].x, 67);  // centre
    EXPECT_EQ(l[0].y, 51);
    EXPECT_EQ(l[2].x, 134);  // top-right
    EXPECT_EQ(l[3].y, 100);  // bottom-left
    EXPECT_EQ(l[4].x, 134);
    EXPECT_EQ(l[4].y, 102);
    for (const auto& r : l) {
        EXPECT_EQ(r.width, 66);
        EXPECT_EQ(r.height, 50);
    }
}

// Each pixel is converted through the colour helpers and the results are averaged; the readout's
// Y, Cb, Cr, H, S and V means sit at mean[3] to mean[8].
TEST(AvgInfo, AverageModeAgreesWithTheColourHelpers) {
    // Mode 0 computes Y, Cb, Cr, H, S, V eight pixels at a time; each must be
    // the mean of the readout's own conversions, pixel by pixel.
    auto img = makeImage(29, 11, [](int x, int y) { return Px{(x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * y * 13 + 7) % 256}; });
    // The first pass uses the default vector path and the second forces the scalar one, and both
    // must agree with the same per-pixel sums.
    for (bool portable : {false, true}) {
        qv::analysis::simd::forceScalar(portable);
        AvgInfoResult r;
        ASSERT_EQ(measureAvgInfo(0, img, Roi{1, 1, 29, 11}, r), MeasureStatus::Ok);
        double s[6] = {};
        int n = 0;
        for (int y = 1; y < 11; ++y)
            for (int x = 1; x < 29; ++x, ++n) {
                const std::uint8_t* p = img.pixel(x, y);
                float yy, u, v, h, sat, val;
                qv::RgbToYuv(p[2], p[1], p[0], yy, u, v);
                qv::RgbToHsv(p[2], p[1], p[0], h, sat, val);
                const float f[6] = {yy, u, v, h, sat, val};
                for (int k = 0; k < 6; ++k) s[k] += f[k];
            }
        // The ROI {1, 1, 29, 11} covers x 1..28 and y 1..10, the 280 pixels summed above.
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.mean[3 + k], s[k] / n, 1e-4) << k;
    }
    // forceScalar is global state, so it is reset here; otherwise later tests would run on the
    // scalar path.
    qv::analysis::simd::forceScalar(false);
}
