/*
 * Tests the colour-chart patch tools: the display scale chosen from a picture's width, the 6×4
 * grid of 24 patches laid out inside a drag rectangle, and per-patch averages taken in
 * full-picture coordinates with their pixel counts. It also covers the flags for a tinted grey
 * patch and for a patch that falls outside the picture.
 */
#include <gtest/gtest.h>

#include "analysis/patches.h"

using namespace qv::analysis;
using namespace qv::analysis::patches;

namespace {
qv::BgrImage fill(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    qv::BgrImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.pixel(x, y);
            p[0] = b, p[1] = g, p[2] = r;
        }
    return img;
}
}  // namespace

TEST(Patches, DisplayScaleFromTheWidth) {
    struct Case {
        int w, h, dw, dh;
        double scale;
    };
    // Widths up to 1100 keep scale 1, widths up to 1500 use 1.5, and wider ones use 2. Display
    // sizes are truncated, so 1280/1.5 = 853.3 gives 853 and 901/2 gives 450.
    for (Case c : {Case{1920, 1080, 960, 540, 2.0}, Case{1280, 720, 853, 480, 1.5}, Case{1100, 800, 1100, 800, 1.0},
                   Case{1101, 600, 734, 400, 1.5}, Case{1500, 900, 1000, 600, 1.5}, Case{1501, 901, 750, 450, 2.0}}) {
        Display d = displayScale(c.w, c.h);
        EXPECT_EQ(d.width, c.dw) << c.w;
        EXPECT_EQ(d.height, c.dh) << c.w;
        EXPECT_EQ(d.scale, c.scale) << c.w;
    }
}

TEST(Patches, LayoutOfADrag) {
    auto l = layout(100, 100, 400, 300);
    ASSERT_TRUE(l);
    // The 300×200 drag splits into 50-pixel cells, 6 across and 4 down. Each patch is inset 13
    // pixels and spans 24 pixels inclusive, so patch 23 (column 5, row 3) starts at 100 + 250 + 13
    // = 363 and 100 + 150 + 13 = 263.
    EXPECT_EQ((*l)[0], (Rect{113, 113, 136, 136}));
    EXPECT_EQ((*l)[1], (Rect{163, 113, 186, 136}));
    EXPECT_EQ((*l)[23], (Rect{363, 263, 386, 286}));
    // A drag whose end lies left of, or above, its start gives no layout.
    EXPECT_FALSE(layout(400, 100, 100, 300));
    EXPECT_FALSE(layout(100, 300, 400, 100));
}

TEST(Patches, GreyChartGivesEqualAveragesAndNoWarning) {
    qv::BgrImage img = fill(640, 480, 128, 128, 128);
    Measurement m = measure(img, *layout(100, 100, 400, 300), 1.0);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(m.mean.R[i], 128);
        EXPECT_EQ(m.mean.G[i], 128);
        EXPECT_EQ(m.mean.B[i], 128);
        EXPECT_EQ(m.count[i], 24 * 24);
    }
    EXPECT_FALSE(m.greyWarning);
    EXPECT_FALSE(m.emptyPatch);
}

TEST(Patches, TintedGreyPatchWarns) {
    ccm::Patches p;
    for (int i = 0; i < 24; ++i) p.R[i] = p.G[i] = p.B[i] = 120;
    EXPECT_FALSE(greyWarning(p));
    p.B[20] = 126;  // Cb - Cr = 3.0 + 0.486 -> 3: not beyond 3
    EXPECT_FALSE(greyWarning(p));
    p.B[20] = 128;
    // Eight codes of extra blue lift the truncated difference to 4, which is beyond the limit of
    // 3.
    EXPECT_TRUE(greyWarning(p));
    p.B[20] = 120;
    p.R[21] = 112;  // Cr falls: Cb - Cr = 4.0 + 0.08 -> 4
    EXPECT_TRUE(greyWarning(p));
}

TEST(Patches, CoordinatesAreScaledToTheFullPicture) {
    // R encodes the column: a patch averaged at the wrong scale shows it.
    qv::BgrImage img(1920, 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) img.pixel(x, y)[2] = std::uint8_t(x / 8);
    Display d = displayScale(1920, 1080);
    Measurement m = measure(img, *layout(100, 100, 400, 300), d.scale);
    // first patch: display x 113..136 -> full 226..272
    int sum = 0;
    for (int x = 226; x <= 272; ++x) sum += x / 8;
    // Every row of the patch is identical, so one row's truncated mean equals the patch mean.
    EXPECT_EQ(m.mean.R[0], sum / 47);
    EXPECT_EQ(m.count[0], 47 * 47);
}

TEST(Patches, PatchOutsideThePictureIsReportedEmpty) {
    qv::BgrImage img = fill(200, 200, 10, 20, 30);
    Measurement m = measure(img, *layout(100, 100, 400, 300), 1.0);
    // In a 200-pixel picture, patch 23 starts at column 363 and gets no pixels, which sets
    // emptyPatch. Patch 0 still averages normally.
    EXPECT_TRUE(m.emptyPatch);
    EXPECT_EQ(m.count[23], 0);
    EXPECT_EQ(m.mean.R[0], 10);
}
