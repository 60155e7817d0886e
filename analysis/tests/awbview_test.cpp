// The statistics view's arithmetic: display sizes, the preselected region,
// and region means (including regions dragged the other way round).
#include <gtest/gtest.h>

#include <vector>

#include "analysis/awbview.h"

using namespace qv::analysis;
using namespace qv::analysis::awbview;

// Up to 1100 wide the scale is 1, up to 1500 it is 1.5, and beyond that it is 2; sizes are cut
// down, e.g. 1280 / 1.5 = 853.3 gives 853.
TEST(AwbView, DisplaySizeByWidth) {
    struct Case {
        int w, h, dw, dh;
        double scale;
    };
    const Case cases[] = {
        {1100, 600, 1100, 600, 1.0}, {640, 480, 640, 480, 1.0},  {1101, 601, 734, 400, 1.5},
        {1280, 720, 853, 480, 1.5},  {1500, 999, 1000, 666, 1.5}, {1501, 801, 750, 400, 2.0},
        {1920, 1080, 960, 540, 2.0},
    };
    for (const Case& c : cases) {
        const Display d = displaySize(c.w, c.h);
        EXPECT_EQ(d.width, c.dw) << c.w;
        EXPECT_EQ(d.height, c.dh) << c.w;
        EXPECT_EQ(d.scale, c.scale) << c.w;
    }
    // Display coordinates are scaled back and cut down: 853 * 1.5 = 1279.5 gives 1279, and 3 * 1.5
    // = 4.5 gives 4.
    EXPECT_EQ(toSource(853, 1.5), 1279);
    EXPECT_EQ(toSource(3, 1.5), 4);
}

// The percentage is limited to 0..100 and the box is centred: 25 % of 1000 x 600 is 250 x 150,
// giving 375..625 and 225..375.
TEST(AwbView, PreselectIsCentred) {
    struct Case {
        int percent, w, h;
        Roi r;
    };
    const Case cases[] = {
        {25, 1000, 600, {375, 225, 625, 375}},
        {100, 1000, 600, {0, 0, 1000, 600}},
        {0, 1000, 600, {500, 300, 500, 300}},
        {150, 1000, 600, {0, 0, 1000, 600}},  // limited to 100
        {-5, 1000, 600, {500, 300, 500, 300}},
        {25, 853, 480, {319, 180, 533, 300}},
    };
    for (const Case& c : cases) {
        const Roi r = preselect(c.percent, c.w, c.h);
        EXPECT_EQ(r.left, c.r.left) << c.percent;
        EXPECT_EQ(r.top, c.r.top) << c.percent;
        EXPECT_EQ(r.right, c.r.right) << c.percent;
        EXPECT_EQ(r.bottom, c.r.bottom) << c.percent;
    }
}

// R is x * 10 and G is y * 10, so each region mean follows from its column and row ranges.
TEST(AwbView, RegionMeanScalesAndOrdersTheCorners) {
    // 6 x 4 picture: R = x * 10, G = y * 10, B = 100.
    const int W = 6, H = 4;
    std::vector<std::uint8_t> img(W * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = &img[(y * W + x) * 3];
            p[0] = std::uint8_t(x * 10);
            p[1] = std::uint8_t(y * 10);
            p[2] = 100;
        }
    struct Case {
        Roi region;
        double scale;
        float r, g;
        std::size_t pixels;
    };
    // Display 0..1 at scale 2 becomes source 0..2, nine pixels with mean R (0 + 10 + 20) / 3 = 10;
    // the region 4..40 is cut to columns 4..5 and rows 2..3.
    const Case cases[] = {
        {{1, 1, 2, 2}, 1.0, 15, 15, 4},    // corners inclusive
        {{2, 2, 1, 1}, 1.0, 15, 15, 4},    // dragged up and left: the same region
        {{0, 0, 1, 1}, 2.0, 10, 10, 9},    // display 0..1 is source 0..2
        {{4, 2, 40, 40}, 1.0, 45, 25, 4},  // limited to the picture
        {{3, 3, 3, 3}, 1.0, 30, 30, 1},
        {{9, 9, 12, 12}, 1.0, 0, 0, 0},    // nothing on the picture
    };
    for (const Case& c : cases) {
        // Rows are W * 3 bytes, three bytes per pixel, with no padding.
        const Mean m = regionMean(img.data(), W * 3, W, H, c.region, c.scale);
        EXPECT_EQ(m.pixels, c.pixels) << c.region.left << "," << c.region.top;
        EXPECT_FLOAT_EQ(m.r, c.r) << c.region.left;
        EXPECT_FLOAT_EQ(m.g, c.g) << c.region.left;
        if (m.pixels) {
            EXPECT_FLOAT_EQ(m.b, 100);
        }
    }
}
