/*
 * Checks the vector scope against hand-worked values: where single colours land on the plane at
 * several zooms, how the zoom sets the plane size and tick step, the graticule labels and
 * background colours, and the rejection of a too-small region. It also checks that every dot from
 * the row kernels, with and without the forced scalar path, equals scopeDot for the same pixel.
 */
#include "analysis/vectorscope.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/simdrows.h"

#include "measure_helpers.h"

using namespace qv::analysis;
using namespace qv::analysis::test;

TEST(VectorScope, NeutralGreyLandsOnTheCentre) {
    auto img = grey(30, 20, 90);
    VectorScopeResult r;
    // At zoom 1 the plane is 400 square, so U = V = 0 lands on (200, 200). The 16×12 region yields
    // 192 dots, and because they share one pixel, countScopeDots merges them into a single entry.
    ASSERT_EQ(measureVectorScope(img, Roi::fromSize(2, 3, 16, 12), 1, r), MeasureStatus::Ok);
    ASSERT_EQ(r.dotCount(), 192u);
    for (std::size_t k = 0; k < r.dotCount(); ++k) {
        EXPECT_EQ(r.dot(k).x, 200);
        EXPECT_EQ(r.dot(k).y, 200);
    }
    EXPECT_EQ(r.caption, "Vector Scope - Total 192 points");
    auto counts = countScopeDots(r);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].count, 192u);
    EXPECT_TRUE(r.errorText.empty());
}

TEST(VectorScope, SaturatedRedSitsOnTheTopEdge) {
    ScopePlane p = scopePlane(1);
    ScopeDot d = scopeDot(p, 255, 0, 0);
    // u = -0.14713, v = 0.615 = Vmax: the top edge, left of the centre.
    EXPECT_EQ(d.x, int(200.0f - 0.14713f * (200.0f / 0.436f)));
    EXPECT_EQ(d.x, 132);
    // V equals Vmax, so y = 200 - 0.615 × sy lands on 0, or on -1 after float rounding.
    EXPECT_LE(d.y, 0);
    EXPECT_GE(d.y, -1);
    EXPECT_EQ(d.grey, 76);  // trunc(0.299 * 255)
    // The background under the dot shows red.
    BgrImage bg = scopeBackground();
    // In row 0, background column 132 holds V = 0.615 and U ≈ -0.148, and chromaColour(0.5,
    // -0.148, 0.615) gives roughly r 255, g 51, b 51.
    const std::uint8_t* px = bg.pixel(d.x, 0);
    EXPECT_GT(px[2], 200);
    EXPECT_LT(px[1], 60);
}

TEST(VectorScope, PrimariesAtTheirOwnChromaOnEveryZoom) {
    for (int zoom : {1, 2, 8}) {
        ScopePlane p = scopePlane(zoom);
        ScopeDot blue = scopeDot(p, 0, 0, 255);  // u = +0.436: right edge
        // At U = +0.436 the dot sits at centreX + Umax × sx, which is the plane's right edge.
        // White's Y weights sum to 1.0, giving grey 255.
        EXPECT_NEAR(blue.x, p.planeW, 1);
        ScopeDot white = scopeDot(p, 255, 255, 255);
        EXPECT_NEAR(white.x, p.centreX, 1);
        EXPECT_NEAR(white.y, p.centreY, 1);
        EXPECT_EQ(white.grey, 255);
    }
}

TEST(VectorScope, ZoomDoublesThePlaneAndHalvesTheStep) {
    ScopePlane p = scopePlane(2);
    EXPECT_EQ(p.planeW, 800);
    EXPECT_EQ(p.planeH, 800);
    EXPECT_EQ(p.centreX, 400);
    EXPECT_FLOAT_EQ(p.step, 0.05f);
    // The zoom is clamped into 1..8 before the plane is built.
    EXPECT_EQ(scopePlane(0).zoom, 1);
    EXPECT_EQ(scopePlane(9).zoom, 8);
    EXPECT_EQ(scopeZoomLabel(2), "Zoom : 2x");
}

TEST(VectorScope, GraticuleLabels) {
    auto ticks = scopeGraticule(scopePlane(1));
    auto has = [&](const std::string& label, bool vertical) {
        return std::any_of(ticks.begin(), ticks.end(),
                           [&](const ScopeTick& t) { return t.label == label && t.vertical == vertical; });
    };
    // At zoom 1 the step is 0.1. U ticks stop at 0.40 because 0.50 exceeds Umax 0.436, while V
    // ticks reach 0.60, just below Vmax 0.615.
    EXPECT_TRUE(has("0.00", true));
    EXPECT_TRUE(has("0.40", true));
    EXPECT_TRUE(has("-0.40", true));
    EXPECT_FALSE(has("0.50", true));
    EXPECT_TRUE(has("0.60", false));
    EXPECT_TRUE(has("-0.60", false));
    EXPECT_FALSE(has("0.00", false));  // no V label at the centre
    // The first U tick sits on the centre, labelled below-left of it.
    EXPECT_EQ(ticks[0].x, 200);
    // The label text starts 10 pixels left of the tick and 10 pixels below it.
    EXPECT_EQ(ticks[0].textX, 190);
    EXPECT_EQ(ticks[0].textY, 210);
}

TEST(VectorScope, BackgroundCentreIsMidGrey) {
    BgrImage bg = scopeBackground();
    ASSERT_EQ(bg.width, 400);
    const std::uint8_t* c = bg.pixel(200, 200);
    // The centre maps to Y = 0.5 with U = V = 0, which is 127.5 per channel truncated to 127. The
    // tolerance absorbs the float error in U and V there.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], 127, 1);
    Rgb8 mid = chromaColour(0.5f, 0.0f, 0.0f);
    EXPECT_EQ(mid.r, 127);
}

TEST(VectorScope, TooSmallRoiGivesErrorText) {
    auto img = grey(100, 100, 1);
    VectorScopeResult r;
    r.caption = "Vector Scope - Total 99 points";
    // The rejection returns before the caption is rewritten. A 4×4 region is the smallest that
    // passes.
    EXPECT_EQ(measureVectorScope(img, Roi::fromSize(0, 0, 3, 50), 1, r), MeasureStatus::TooSmall);
    EXPECT_EQ(r.errorText, "  Error: Width(3) or Height(50) is too small!");
    EXPECT_EQ(r.caption, "Vector Scope - Total 99 points");  // kept
    EXPECT_EQ(measureVectorScope(img, Roi::fromSize(0, 0, 4, 4), 1, r), MeasureStatus::Ok);
}

TEST(VectorScope, RowDotsMatchThePerPixelFormula) {
    // Every byte value in every channel, over a width that is not a multiple of 8.
    auto img = makeImage(37, 21, [](int x, int y) { return Px{(x * 7 + y * 13) % 256, (x * 29 + y * 3) % 256, (x * y * 11 + 5) % 256}; });
    for (int zoom : {1, 3})
      for (bool portable : {false, true}) {
        // Each zoom runs once as is and once with forceScalar(true), which is reset afterwards.
        // The 36-pixel rows exercise four blocks of eight plus a 4-pixel tail.
        qv::analysis::simd::forceScalar(portable);
        VectorScopeResult r;
        // Roi{1, 2, 37, 21} covers columns 1..36 and rows 2..20, giving 36 × 19 dots in row-major
        // order.
        ASSERT_EQ(measureVectorScope(img, Roi{1, 2, 37, 21}, zoom, r), MeasureStatus::Ok);
        ASSERT_EQ(r.dotCount(), 36u * 19u);
        std::size_t k = 0;
        for (int y = 2; y < 21; ++y)
            for (int x = 1; x < 37; ++x, ++k) {
                const std::uint8_t* p = img.pixel(x, y);
                // The image is BGR, so p[2] is the red channel.
                ScopeDot want = scopeDot(r.plane, p[2], p[1], p[0]);
                ASSERT_EQ(r.dot(k).x, want.x) << x << "," << y;
                ASSERT_EQ(r.dot(k).y, want.y);
                ASSERT_EQ(r.dot(k).grey, want.grey);
            }
        qv::analysis::simd::forceScalar(false);
    }
}
