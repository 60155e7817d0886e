/*
 * Tests measureLevelMeter. For R, G, B and Y over a region it reports max, min, mean, median and
 * standard deviation as two-decimal text, and it keeps a mean profile per column. The file also
 * checks the too-small and outside refusals shared with measureHistogram, and how fitThumbnail
 * places a region inside a box.
 */
#include "analysis/levelmeter.h"

#include <gtest/gtest.h>

#include "analysis/histogram.h"
#include "measure_helpers.h"

using namespace qv::analysis;
using namespace qv::analysis::test;

TEST(LevelMeter, UniformGreyGivesLevelEverywhereAndZeroDeviation) {
    auto img = grey(40, 30, 128);
    LevelMeterResult r;
    // The corners 5,5 to 25,20 give 20 columns, hence 20 profile entries.
    ASSERT_EQ(measureLevelMeter(img, Roi{5, 5, 25, 20}, r), MeasureStatus::Ok);
    ASSERT_EQ(r.grid.rows(), 5);
    ASSERT_EQ(r.grid.columns(), 6);
    EXPECT_EQ(r.grid.cells[0], (std::vector<std::string>{"", "Max.", "Min.", "Avg.", "Median", "StdDev."}));
    const char* labels[4] = {"R:", "G:", "B:", "Y:"};
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(r.grid.at(row, 0), labels[row - 1]);
        for (int col = 1; col <= 4; ++col) EXPECT_EQ(r.grid.at(row, col), "128.00") << row << "," << col;
        EXPECT_EQ(r.grid.at(row, 5), "0.00");
    }
    EXPECT_FALSE(r.grid.redFont);
    EXPECT_EQ(r.profile[0].size(), 20u);
}

TEST(LevelMeter, HalfBlackHalfWhite) {
    auto img = makeImage(10, 6, [](int x, int) { int v = x < 5 ? 0 : 255; return Px{v, v, v}; });
    LevelMeterResult r;
    ASSERT_EQ(measureLevelMeter(img, Roi{0, 0, 10, 6}, r), MeasureStatus::Ok);
    // Thirty zeros and thirty 255s give 127.50, the population deviation that divides by the
    // count.
    EXPECT_EQ(r.grid.cells[1], (std::vector<std::string>{"R:", "255.00", "0.00", "127.50", "255.00", "127.50"}));
    EXPECT_FLOAT_EQ(r.stats[0].median, 255.0f);  // upper middle of an even count
}

TEST(LevelMeter, ProfilesAreColumnMeans) {
    // Column x has R = x, rows alternate G between 10 and 30, B = 2 * y.
    auto img = makeImage(8, 4, [](int x, int y) { return Px{x * 10, y % 2 ? 30 : 10, 2 * y}; });
    LevelMeterResult r;
    // x from 2 to 8 gives six columns. B = 2y over rows 0..3 averages 3, and G alternating 10 and
    // 30 averages 20.
    ASSERT_EQ(measureLevelMeter(img, Roi{2, 0, 8, 4}, r), MeasureStatus::Ok);
    ASSERT_EQ(r.profile[0].size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(r.profile[0][i], float((i + 2) * 10));
        EXPECT_FLOAT_EQ(r.profile[1][i], 20.0f);
        EXPECT_FLOAT_EQ(r.profile[2][i], 3.0f);
        EXPECT_FLOAT_EQ(r.profile[3][i], (lumaF(float((i + 2) * 10), 10, 0) + lumaF(float((i + 2) * 10), 30, 2) +
                                          lumaF(float((i + 2) * 10), 10, 4) + lumaF(float((i + 2) * 10), 30, 6)) /
                                             4.0f);
    }
    // R over columns 2..7 takes the values 20..70, giving max 70, min 20 and mean 45. The median
    // is 50, the upper of the two middle values 40 and 50.
    EXPECT_EQ(r.grid.at(1, 1), "70.00");
    EXPECT_EQ(r.grid.at(1, 2), "20.00");
    EXPECT_EQ(r.grid.at(1, 3), "45.00");
    EXPECT_EQ(r.grid.at(1, 4), "50.00");
}

struct SizeCase {
    int w, h;
    bool accepted;
};
class LevelMeterSizes : public ::testing::TestWithParam<SizeCase> {};
TEST_P(LevelMeterSizes, TooSmallStateOfBothWindows) {
    const auto c = GetParam();
    auto img = grey(200, 200, 7);
    // fromSize takes width and height, and the cases show a side below 4, zero or negative being
    // refused. Both windows then show a red two-by-two grid that names the requested size.
    const Roi roi = Roi::fromSize(1, 1, c.w, c.h);
    LevelMeterResult lm;
    HistogramResult hi;
    auto s1 = measureLevelMeter(img, roi, lm);
    auto s2 = measureHistogram(img, roi, hi);
    if (c.accepted) {
        EXPECT_EQ(s1, MeasureStatus::Ok);
        EXPECT_EQ(s2, MeasureStatus::Ok);
        return;
    }
    EXPECT_EQ(s1, MeasureStatus::TooSmall);
    EXPECT_EQ(s2, MeasureStatus::TooSmall);
    for (const TextGrid* g : {&lm.grid, &hi.grid}) {
        ASSERT_EQ(g->rows(), 2);
        ASSERT_EQ(g->columns(), 2);
        EXPECT_TRUE(g->redFont);
        EXPECT_EQ(g->at(0, 1), "");
        EXPECT_EQ(g->at(1, 0), "Error (Too Small)");
        EXPECT_EQ(g->at(1, 1), "Width(" + std::to_string(c.w) + "), Height(" + std::to_string(c.h) + ")");
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, LevelMeterSizes,
                         ::testing::Values(SizeCase{4, 4, true}, SizeCase{3, 100, false}, SizeCase{100, 3, false},
                                           SizeCase{0, 0, false}, SizeCase{-5, 10, false}));

TEST(LevelMeter, RoiOutsideThePictureIsRefused) {
    auto img = grey(10, 10, 1);
    LevelMeterResult r;
    // Each of these returns Outside: a right edge of 15 on a picture 10 wide, a negative left
    // edge, and an empty picture.
    EXPECT_EQ(measureLevelMeter(img, Roi{5, 5, 15, 9}, r), MeasureStatus::Outside);
    EXPECT_EQ(measureLevelMeter(img, Roi{-1, 0, 5, 5}, r), MeasureStatus::Outside);
    BgrImage empty;
    EXPECT_EQ(measureLevelMeter(empty, Roi{0, 0, 5, 5}, r), MeasureStatus::Outside);
}

TEST(Thumbnail, FitKeepsAspectAndCentres) {
    // The arguments are region width and height, then box width and height. A wide region fills
    // the width of 122, its height scales to 122 × 50 / 100 = 61, and it is centred at (150 − 61)
    // / 2 = 44.
    auto t = fitThumbnail(100, 50, 122, 150);  // wide ROI: full width
    EXPECT_EQ(t.width, 122);
    EXPECT_EQ(t.height, 61);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 44);
    t = fitThumbnail(50, 400, 122, 150);  // tall ROI: full height
    EXPECT_EQ(t.height, 150);
    // The full height of 150 scales the width to 150 × 50 / 400 = 18.75, truncated to 18.
    EXPECT_EQ(t.width, 18);
    EXPECT_EQ(t.x, 51);
    t = fitThumbnail(100, 120, 122, 150);  // tall, but the width would overflow
    EXPECT_EQ(t.width, 122);
    // At full height the width would be 125, more than 122, so width governs instead and the
    // height becomes 122 × 120 / 100 = 146.4, truncated to 146.
    EXPECT_EQ(t.height, 146);
}
