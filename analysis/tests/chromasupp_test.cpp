/*
 * Tests the chroma-suppression model: six register words from 0x4D0 with each value clamped to its
 * field, the control points and their drag limits, the slopes fromPoints rebuilds, the curve drawn
 * with integer slopes, and the key round trip. Points come from controlPoints, move through drag
 * and turn back into a model through fromPoints.
 */
#include <gtest/gtest.h>

#include "analysis/chromasupp.h"

using namespace qv::analysis;
using namespace qv::analysis::cs;

TEST(ChromaSupp, RegisterPackingClampsEveryValueToItsField) {
    struct Case {
        const char* what;
        Model m;
        std::array<std::uint32_t, 6> words;
    };
    Model big;
    big.i1 = 300;
    big.i4 = -1;
    big.o0 = 1000;  // 9-bit field
    big.o1 = 256;   // 8-bit field: never bit 24
    big.o4 = 511;
    big.slope0 = 65536;
    big.slope4 = -5;
    big.cbTh = 70000;
    big.crTh = 300;
    // The first word holds i1..i4 a byte each, so 300 clips to 0xFF and -1 to 0; o0 has 9 bits, o1
    // has 8 from bit 16, and the last word holds cbTh low and crTh high, so 70000 clips to 0xFFFF
    // and 300 fits as 0x12C.
    const Case cases[] = {
        {"defaults", Model{}, {0x10101010, 0x00400010, 0x20, 0, 0, 0x00800080}},
        {"beyond the fields", big, {0x001010FF, 0x00FF01FF, 0x1FF, 0xFFFF, 0, 0x012CFFFF}},
    };
    for (const Case& c : cases) {
        const std::vector<RegWrite> r = registers(c.m);
        ASSERT_EQ(r.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(r[i].address, 0x4D0u + 4 * i);
            EXPECT_EQ(r[i].value, c.words[i]) << c.what << " register " << i;
        }
    }
}

TEST(ChromaSupp, SlopesOfZeroWidthSpansAreZeroAndSlopesStayInSixteenBits) {
    // The defaults: every input point at 16, so the first drag meets zero-width spans.
    Points p = drag(controlPoints(Model{}), 1, {10, 200});
    Model m = fromPoints(p, 300, Model{});
    EXPECT_EQ(m.i1, 10);
    EXPECT_EQ(m.o1, 200);
    // Slopes are rise over run shifted left by 8: from (0, 16) to (10, 200) for slope0, then from
    // (10, 200) to (16, 256) for slope1.
    EXPECT_EQ(m.slope0, ((200 - 16) << 8) / 10);
    EXPECT_EQ(m.slope1, ((256 - 200) << 8) / 6);
    EXPECT_EQ(m.slope3, 0);  // i3 = i4 = 16
    // fromPoints stores its threshold argument in both cbTh and crTh.
    EXPECT_EQ(m.cbTh, 300);
    EXPECT_EQ(m.crTh, 300);
    EXPECT_EQ(registers(m)[5].value, 0x012C012Cu);

    // slope4 = (256 << 8) / 1 = 65536 does not wrap to 0.
    Points steep = controlPoints(Model{});
    steep[4] = {254, 256};
    steep[5].y = 0;
    // (256 << 8) / 1 = 65536 clamps to 0xFFFF.
    EXPECT_EQ(fromPoints(steep, 0, Model{}).slope4, 0xFFFF);
    // A point ordering the limits never produce: a negative slope reads 0.
    steep[5].y = 300;
    EXPECT_EQ(fromPoints(steep, 0, Model{}).slope4, 0);
}

TEST(ChromaSupp, DragKeepsTheCurveOrdered) {
    const Points def = controlPoints(Model{});
    EXPECT_EQ(def[5], (Point{255, 32}));
    // P2 to the right is held by P3, P3 by P4 ... from the defaults.
    EXPECT_EQ(drag(def, 2, {100, 0})[2], (Point{16, 256}));
    EXPECT_EQ(drag(def, 4, {300, 999})[4], (Point{254, 256}));
    // Point 1's x stays at least 1 and its y at most 255.
    EXPECT_EQ(drag(def, 1, {0, 999})[1], (Point{1, 255}));  // o1 stays in its field
    EXPECT_EQ(drag(def, 0, {40, -9})[0], (Point{0, 0}));
    // Point 0 stays at x 0 with y in 0..63; point 5 stays at x 255 with y at most 31.
    EXPECT_EQ(drag(def, 0, {0, 500})[0], (Point{0, 63}));
    EXPECT_EQ(drag(def, 5, {9, 99})[5], (Point{255, 31}));
    Points apart = def;
    apart[3].x = 100;
    apart[4].x = 200;
    EXPECT_EQ(drag(apart, 3, {150, 0})[3], (Point{150, 256}));
    // Point 3 stops one short of point 4's x of 200.
    EXPECT_EQ(drag(apart, 3, {250, 0})[3], (Point{199, 256}));
}

TEST(ChromaSupp, CurveShowsTheStepsOfIntegerSlopes) {
    Model m;
    m.i1 = 10, m.i2 = 40, m.i3 = 200, m.i4 = 230;
    m.o0 = 0, m.o1 = 100, m.o4 = 50;
    m.slope0 = 2559, m.slope1 = 1331, m.slope3 = 1757, m.slope4 = 512;
    const auto c = curve(m);
    // 0 + (10 × 2559 >> 8) = 99, one below o1 = 100 because the slope is truncated.
    EXPECT_EQ(c[1], (Point{10, 99}));
    EXPECT_EQ(c[3], (Point{40, 255}));
    EXPECT_EQ(c[6], (Point{230, 256 - (30 * 1757 >> 8)}));
    EXPECT_EQ(c[8], (Point{255, 50 - (26 * 512 >> 8)}));

    const KeyTexts k = keys(m);
    // Thirteen keys; loading them back through a reader over the same list gives identical
    // registers.
    ASSERT_EQ(k.size(), 13u);
    EXPECT_EQ(k[0], (std::pair<std::string, std::string>{"cs_i1", "10"}));
    const Model back = load([&](const std::string& key, const std::string& def) {
        for (const auto& [n, v] : k)
            if (n == key) return v;
        return def;
    });
    EXPECT_EQ(registers(back), registers(m));
    // An empty reader leaves o1 at its default of 64.
    EXPECT_EQ(load(qv::cfg::emptyReader()).o1, 64);
}
