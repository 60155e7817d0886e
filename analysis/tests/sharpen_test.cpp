#include <gtest/gtest.h>

#include <random>

#include "analysis/sharpen.h"

using namespace qv::analysis::sharpen;

namespace {
// Every field set to a value of its own, so a field in the wrong place shows.
Params distinctParams() {
    Params p;
    for (int f = 0; f < kFilters; ++f) {
        Filter& F = p.filters[f];
        F.enable = std::uint8_t(1 + f);
        F.useLpf = std::uint8_t(0x10 + f);
        for (int k = 0; k < kTaps[f]; ++k) F.coeff[k] = std::int16_t(-(f * 100 + k + 1));
        F.gain = std::int16_t(0x0A00 + f);
        F.shift = std::uint8_t(0x20 + f);
        F.th = std::uint8_t(0x30 + f);
        F.brightClip = std::uint8_t(0x40 + f);
        F.darkClip = std::uint8_t(0x50 + f);
        F.peakingGain = std::uint8_t(0x60 + f);
    }
    p.nonlinearEnable = 0x71;
    p.edgeWeightEnable = 0x72;
    for (int k = 0; k < kMaxTaps; ++k) p.gauss[k] = std::int16_t(0x0100 + k);
    p.gaussShift = 0x73;
    p.reserved65 = 0x74;
    p.brightHaloClip = 0x75;
    p.darkHaloClip = 0x76;
    p.peakingGain = 0x77;
    p.reserved219 = 0x78;
    p.nonlinear = {{10, 20, 30, 40}, {11, 21, 31, 41}, {0x101, 0x102, 0x103, 0x104, 0x105}};
    p.edgeWeight = {{50, 60, 70, 80}, {51, 61, 71, 81}, {0x201, 0x202, 0x203, 0x204, 0x205}};
    return p;
}
}  // namespace

TEST(SharpenBlock, EveryFieldSitsAtItsOffset) {
    const Block b = pack(distinctParams());
    Block expected{};
    auto put16 = [&](std::size_t at, int v) {
        expected[at] = std::uint8_t(v);
        expected[at + 1] = std::uint8_t(unsigned(v) >> 8);
    };
    const std::size_t coeffAt[kFilters] = {66, 116, 134, 144, 154, 164};
    for (int f = 0; f < kFilters; ++f) {
        expected[0 + f] = std::uint8_t(1 + f);
        expected[6 + f] = std::uint8_t(0x10 + f);
        for (int k = 0; k < kTaps[f]; ++k) put16(coeffAt[f] + 2 * k, -(f * 100 + k + 1));
        put16(174 + 2 * f, 0x0A00 + f);
        expected[186 + f] = std::uint8_t(0x20 + f);
        expected[192 + f] = std::uint8_t(0x30 + f);
        expected[198 + f] = std::uint8_t(0x40 + f);
        expected[204 + f] = std::uint8_t(0x50 + f);
        expected[210 + f] = std::uint8_t(0x60 + f);
    }
    expected[12] = 0x71;
    expected[13] = 0x72;
    for (int k = 0; k < kMaxTaps; ++k) put16(14 + 2 * k, 0x0100 + k);
    expected[64] = 0x73;
    expected[65] = 0x74;
    expected[216] = 0x75;
    expected[217] = 0x76;
    expected[218] = 0x77;
    expected[219] = 0x78;
    const std::uint8_t curves[2][8] = {{10, 20, 30, 40, 11, 21, 31, 41}, {50, 60, 70, 80, 51, 61, 71, 81}};
    for (int c = 0; c < 2; ++c) {
        const std::size_t at = c == 0 ? 220 : 238;
        for (int i = 0; i < 8; ++i) expected[at + i] = curves[c][i];
        for (int i = 0; i < 5; ++i) put16(at + 8 + 2 * i, (c == 0 ? 0x101 : 0x201) + i);
    }
    for (std::size_t i = 0; i < kBlockBytes; ++i) EXPECT_EQ(b[i], expected[i]) << "byte " << i;
    EXPECT_EQ(unpack(b), distinctParams());
}

TEST(SharpenBlock, AnyBlockReadComesBackByteForByte) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        Block b;
        for (auto& v : b) v = std::uint8_t(rng());
        EXPECT_EQ(pack(unpack(b)), b) << "round " << round;
    }
    // The defaults of a block never read: the three global values, the rest zero.
    const Block d = pack(Params{});
    for (std::size_t i = 0; i < kBlockBytes; ++i) EXPECT_EQ(d[i], i == 216 || i == 217 ? 128 : i == 218 ? 16 : 0) << i;
}

TEST(SharpenCurve, EndPointFollowsTheLastSlopeWithinTheCurve) {
    struct Case {
        std::uint8_t x3, y3;
        std::uint16_t slope4;
        Point end;
    };
    const Case cases[] = {
        {255, 200, 0, {255, 200}},   // point 4 on the end: the end is point 4
        {200, 100, 128, {255, 155}}, // unit slope over the 55 codes left
        {200, 100, 64, {255, 127}},  // half: 27.5 truncated
        {128, 200, 512, {255, 255}}, // steeper than the range holds: limited
        {0, 0, 65535, {255, 255}},
    };
    for (const Case& c : cases) {
        Curve k;
        k.x = {1, 2, 3, c.x3};
        k.y = {1, 2, 3, c.y3};
        k.slope[4] = c.slope4;
        EXPECT_EQ(endPoint(k), c.end) << int(c.x3) << " " << int(c.slope4);
    }
}

TEST(SharpenCurve, MovedPointStaysBetweenItsNeighboursAndTheSlopesFollow) {
    Curve c;
    c.x = {64, 128, 192, 224};
    c.y = {32, 96, 160, 200};
    c.slope = {64, 128, 128, 160, 128};
    // Dragged past its right neighbour and above it: stops one code left, at its height.
    Curve m = movePoint(c, 1, 250, 250);
    EXPECT_EQ(m.x[1], 191);
    EXPECT_EQ(m.y[1], 160);
    EXPECT_EQ(m.slope[1], std::lround((160 - 32) * 128.0 / (191 - 64)));
    EXPECT_EQ(m.slope[2], 0);  // flat up to point 3 one code away
    EXPECT_EQ(m.slope[0], c.slope[0]);
    // The first point cannot reach the origin's x.
    EXPECT_EQ(movePoint(c, 0, -5, 10).x[0], 1);
    // The last point taken to the end leaves no segment after it.
    m = movePoint(c, 3, 300, 240);
    EXPECT_EQ(m.x[3], 255);
    EXPECT_EQ(m.slope[4], 0);
    EXPECT_EQ(endPoint(m), (Point{255, 240}));
    EXPECT_EQ(pack(unpack(pack(Params{.nonlinear = m, .edgeWeight = {}}))), pack(Params{.nonlinear = m, .edgeWeight = {}}));
    // Out of range index: unchanged.
    EXPECT_EQ(movePoint(c, 4, 0, 0), c);
}
