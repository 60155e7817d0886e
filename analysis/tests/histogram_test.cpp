/*
 * Tests measureHistogram. It counts R, G, B and a luma channel Y over a region into 256 bins each,
 * and fills a three-row grid with each channel's highest count and the level where that count
 * occurs. hist is indexed R, G, B, Y, while the grid columns after the label run Y, R, G, B.
 */
#include "analysis/histogram.h"

#include <gtest/gtest.h>

#include "measure_helpers.h"

using namespace qv::analysis;
using namespace qv::analysis::test;

TEST(Histogram, UniformGreyFillsOneBinPerChannel) {
    auto img = grey(30, 20, 128);  // 128 is exact in single-precision luma
    HistogramResult r;
    // fromSize takes origin and size, so 20 by 10 covers 200 pixels, and all of them land in bin
    // 128.
    ASSERT_EQ(measureHistogram(img, Roi::fromSize(3, 4, 20, 10), r), MeasureStatus::Ok);
    EXPECT_EQ(r.grid.cells[0], (std::vector<std::string>{"", "Y", "R", "G", "B"}));
    EXPECT_EQ(r.grid.cells[1], (std::vector<std::string>{"Max Num.", "200", "200", "200", "200"}));
    EXPECT_EQ(r.grid.cells[2], (std::vector<std::string>{"Level", "128", "128", "128", "128"}));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(r.hist[c][128], 200u);
}

TEST(Histogram, HalfBlackHalfWhiteLowestLevelWinsTie) {
    auto img = makeImage(8, 4, [](int x, int) { int v = x < 4 ? 0 : 255; return Px{v, v, v}; });
    HistogramResult r;
    // Braced Roi values are corners, so 0,0 to 8,4 covers all 32 pixels and each half counts 16.
    ASSERT_EQ(measureHistogram(img, Roi{0, 0, 8, 4}, r), MeasureStatus::Ok);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(r.hist[c][0], 16u);
        EXPECT_EQ(r.hist[c][255], 16u);
        // Bins 0 and 255 tie at 16, and the reported peak is the lower level.
        EXPECT_EQ(r.peakLevel[c], 0);
        EXPECT_EQ(r.peakCount[c], 16u);
    }
    EXPECT_EQ(r.grid.cells[2], (std::vector<std::string>{"Level", "0", "0", "0", "0"}));
}

TEST(Histogram, ChannelsCountSeparatelyAndLumaTruncates) {
    // R ramp across columns, G constant, B per row; Y of each pixel by the
    // same single-precision formula, truncated.
    auto img = makeImage(16, 8, [](int x, int y) { return Px{x * 16, 64, y * 32}; });
    HistogramResult r;
    ASSERT_EQ(measureHistogram(img, Roi{0, 0, 16, 8}, r), MeasureStatus::Ok);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(r.hist[0][x * 16], 8u);
    EXPECT_EQ(r.hist[1][64], 128u);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(r.hist[2][y * 32], 16u);
    std::array<std::uint32_t, 256> ly{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ly[std::size_t(int(0.299f * float(x * 16) + 0.587f * 64.0f + 0.114f * float(y * 32)))]++;
    EXPECT_EQ(r.hist[3], ly);
    // Grid column 3 is G: all 128 pixels sit at level 64.
    EXPECT_EQ(r.grid.at(1, 3), "128");  // G column
    EXPECT_EQ(r.grid.at(2, 3), "64");
}

TEST(Histogram, SingleFloatLumaPutsSomeGreysOneBinLow) {
    // A known property of the 32-bit weights, kept as the window shows it.
    EXPECT_EQ(lumaBin(128, 128, 128), 128);
    EXPECT_EQ(lumaBin(255, 255, 255), 255);
    int low = 0;
    for (int v = 0; v < 256; ++v) {
        // Every grey lands in its own bin or the one below it, never above. The loop also counts
        // how many land low, and at least one must.
        int b = lumaBin(v, v, v);
        EXPECT_TRUE(b == v || b == v - 1) << v;
        low += b != v;
    }
    EXPECT_GT(low, 0);
}
