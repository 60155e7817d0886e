/*
 * Checks the packed YUV 4:2:2 converters against the integer formulas re-typed here one pixel at a
 * time: fixed pairs with clamping, the two byte orders, rejected arguments and the odd-width walk.
 * The EachTarget tests run once per instruction set AvailableTargets reports, forcing it in SetUp
 * and restoring the automatic choice in TearDown. They compare every (Y, U, V) triple, many frame
 * sizes and every destination offset. The plain converter is itself checked against the formulas,
 * so the chain of comparisons ends there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/formatconversion.h"

namespace fc = qv::formatconversion;

namespace {

using Converter = bool (*)(const std::uint8_t*, std::uint8_t*, int, int, bool);

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The formulas exactly as written, one pixel at a time.
Rgb limitedFormula(int y, int u, int v) {
    // Y below 16 counts as 16, so Y = 3 and Y = 0 give the same pixel.
    int yp = y - 16;
    if (yp < 0) yp = 0;
    // With D = E = 0, Y = 235 gives c = 298 * 219 = 65262 and (65262 + 128) >> 8 = 255; Y = 16
    // gives c = 0 and 128 >> 8 = 0.
    const int c = 298 * yp, d = u - 128, e = v - 128;
    return {clamp255((c + 409 * e + 128) >> 8), clamp255((c - 100 * d - 208 * e + 128) >> 8),
            clamp255((c + 516 * d + 128) >> 8)};
}

Rgb fullFormula(int y, int u, int v) {
    // With D = E = 0 the +128 vanishes in the shift: (256 Y + 128) >> 8 = Y, so grey passes
    // through unchanged.
    const int c = 256 * y, d = u - 128, e = v - 128;
    return {clamp255((c + 359 * e + 128) >> 8), clamp255((c - 88 * d - 183 * e + 128) >> 8),
            clamp255((c + 453 * d + 128) >> 8)};
}

// One pixel pair converted on its own.
std::array<Rgb, 2> convertPair(Converter f, int u, int y0, int v, int y1) {
    const std::uint8_t src[4] = {std::uint8_t(u), std::uint8_t(y0), std::uint8_t(v), std::uint8_t(y1)};
    std::uint8_t dst[6] = {};
    // A 2 x 1 frame holds exactly one pair; with bgr true, dst is B, G, R, hence the reversed
    // indices below.
    EXPECT_TRUE(f(src, dst, 2, 1, true));
    return {Rgb{dst[2], dst[1], dst[0]}, Rgb{dst[5], dst[4], dst[3]}};
}

class EachTarget : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(fc::ForceTarget(GetParam())); }
    void TearDown() override { fc::ForceTarget(""); }
};

// Evaluated when the suite is instantiated, so the parameters are the targets of the running CPU.
std::vector<std::string> targetsUnderTest() { return fc::AvailableTargets(); }

}  // namespace

TEST(FrameConversion, LimitsSaturationAndPairs) {
    struct Case {
        const char* what;
        Converter f;
        int u, y0, v, y1;
        Rgb first, second;
    };
    // Limited red: Y = 128 gives c = 298 * 112 = 33376, and E = 127 adds 409 * 127 = 51943, so
    // (33376 + 51943 + 128) >> 8 = 333, clamped to 255.
    const Case cases[] = {
        {"limited black", qv::UyvyToBgrLimited, 128, 16, 128, 16, {0, 0, 0}, {0, 0, 0}},
        {"limited white", qv::UyvyToBgrLimited, 128, 235, 128, 235, {255, 255, 255}, {255, 255, 255}},
        {"limited Y below 16 is 16", qv::UyvyToBgrLimited, 100, 3, 150, 0, limitedFormula(16, 100, 150),
         limitedFormula(16, 100, 150)},
        {"full black", qv::UyvyToBgrFull, 128, 0, 128, 0, {0, 0, 0}, {0, 0, 0}},
        {"full white", qv::UyvyToBgrFull, 128, 255, 128, 255, {255, 255, 255}, {255, 255, 255}},
        {"limited strong red saturates", qv::UyvyToBgrLimited, 128, 128, 255, 128, limitedFormula(128, 128, 255),
         limitedFormula(128, 128, 255)},
        {"full strong red saturates", qv::UyvyToBgrFull, 128, 128, 255, 128, fullFormula(128, 128, 255),
         fullFormula(128, 128, 255)},
        {"second pixel differs only by its Y", qv::UyvyToBgrFull, 60, 90, 200, 180, fullFormula(90, 60, 200),
         fullFormula(180, 60, 200)},
    };
    for (const auto& c : cases) {
        auto got = convertPair(c.f, c.u, c.y0, c.v, c.y1);
        EXPECT_EQ(got[0], c.first) << c.what;
        EXPECT_EQ(got[1], c.second) << c.what;
    }
    EXPECT_EQ(convertPair(qv::UyvyToBgrLimited, 128, 128, 255, 128)[0].r, 255);
    EXPECT_EQ(convertPair(qv::UyvyToBgrFull, 128, 128, 255, 128)[0].r, 255);
    // U = V = 0 makes D = E = -128: (33376 + 12800 + 26624 + 128) >> 8 = 284, clamped to 255.
    EXPECT_EQ(convertPair(qv::UyvyToBgrLimited, 0, 128, 0, 128)[0].g, 255) << "G saturates high too";
    // U = V = 255 with Y = 20 gives (1192 - 12700 - 26416 + 128) >> 8, which is negative and
    // clamped to 0.
    EXPECT_EQ(convertPair(qv::UyvyToBgrLimited, 255, 20, 255, 20)[0].g, 0) << "and low";
}

TEST(FrameConversion, RgbOrderAndBadArguments) {
    const std::uint8_t src[4] = {40, 100, 220, 140};
    std::uint8_t bgr[6], rgb[6];
    ASSERT_TRUE(qv::UyvyToBgrLimited(src, bgr, 2, 1, true));
    ASSERT_TRUE(qv::UyvyToBgrLimited(src, rgb, 2, 1, false));
    // Channel c of one order is channel 2 - c of the other.
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(bgr[3 * p + c], rgb[3 * p + 2 - c]);
    std::uint8_t dst[6];
    EXPECT_FALSE(qv::UyvyToBgrFull(nullptr, dst, 2, 1, true));
    EXPECT_FALSE(qv::UyvyToBgrFull(src, nullptr, 2, 1, true));
    EXPECT_FALSE(qv::UyvyToBgrFull(src, dst, 0, 1, true));
    EXPECT_FALSE(qv::UyvyToBgrLimited(src, dst, 2, -1, true));
}

// Odd widths keep the two-bytes-per-pixel walk across rows; the last pixel of
// an odd-sized frame does not read past the end.
TEST(FrameConversion, OddWidthWalksOnAcrossRows) {
    std::vector<std::uint8_t> src(3 * 3 * 2);
    // The filler 30 + 13 i never wraps (the last byte is 251), so all 18 bytes are distinct.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint8_t(30 + 13 * i);
    std::vector<std::uint8_t> dst(3 * 3 * 3);
    ASSERT_TRUE(qv::UyvyToBgrFull(src.data(), dst.data(), 3, 3, false));
    auto px = [&](int n) { return Rgb{dst[3 * n], dst[3 * n + 1], dst[3 * n + 2]}; };
    // Row 1 starts at byte 6: column 0 is even, so it takes U = src[6], V = src[8].
    EXPECT_EQ(px(3), fullFormula(src[7], src[6], src[8]));
    // Pixel n starts at byte 2 n; pixel 4 is odd, at byte 8, so it shares src[6] and src[8] with
    // pixel 3 and takes its Y from src[9].
    EXPECT_EQ(px(4), fullFormula(src[9], src[6], src[8]));
    // The very last pixel (byte 16, even column) has no V byte after it.
    EXPECT_EQ(px(8), fullFormula(src[17], src[16], 128));
}

TEST_P(EachTarget, EveryYuvTripleMatchesTheFormulas) {
    // One frame per U: 256 rows (Y) of 256 pairs (V); the pair's second
    // pixel has Y = 255 - Y so both pixels of a pair see every Y.
    const int width = 512, height = 256;
    // A row of 512 pixels is 256 pairs, one per V, and there are 256 rows, one per Y, so each U
    // frame covers all 65536 (Y, V) combinations for both pixels of a pair.
    std::vector<std::uint8_t> src(std::size_t(width) * height * 2), dst(std::size_t(width) * height * 3),
        expected(dst.size());
    for (int mode = 0; mode < 2; ++mode) {
        const Converter f = mode == 0 ? qv::UyvyToBgrLimited : qv::UyvyToBgrFull;
        const auto formula = mode == 0 ? limitedFormula : fullFormula;
        for (int u = 0; u < 256; ++u) {
            std::size_t o = 0;
            for (int y = 0; y < 256; ++y) {
                for (int v = 0; v < 256; ++v) {
                    std::uint8_t* s = &src[(std::size_t(y) * 256 + v) * 4];
                    s[0] = std::uint8_t(u);
                    s[1] = std::uint8_t(y);
                    s[2] = std::uint8_t(v);
                    s[3] = std::uint8_t(255 - y);
                    // Expected pixels are written in the same order as the source pairs, six bytes
                    // per pair, so o ends at dst.size().
                    for (int yy : {y, 255 - y}) {
                        const Rgb c = formula(yy, u, v);
                        expected[o++] = std::uint8_t(c.b);
                        expected[o++] = std::uint8_t(c.g);
                        expected[o++] = std::uint8_t(c.r);
                    }
                }
            }
            ASSERT_TRUE(f(src.data(), dst.data(), width, height, true));
            ASSERT_EQ(std::memcmp(dst.data(), expected.data(), dst.size()), 0)
                << (mode == 0 ? "limited" : "full") << " range, U = " << u;
        }
    }
}

TEST_P(EachTarget, AnyFrameSizeMatchesThePlainConverter) {
    std::mt19937 rng(7);
    for (int width = 2; width <= 130; width += 2) {
        for (int height : {1, 3}) {
            std::vector<std::uint8_t> src(std::size_t(width) * height * 2);
            for (auto& b : src) b = std::uint8_t(rng());
            // Canaries after the end catch a store past the frame.
            std::vector<std::uint8_t> fast(std::size_t(width) * height * 3 + 64, 0xA5), plain(fast);
            for (bool bgr : {true, false}) {
                ASSERT_TRUE(qv::UyvyToBgrLimited(src.data(), fast.data(), width, height, bgr));
                ASSERT_TRUE(fc::ScalarUyvyToBgrLimited(src.data(), plain.data(), width, height, bgr));
                ASSERT_EQ(fast, plain) << "limited " << width << "x" << height << " bgr " << bgr;
                ASSERT_TRUE(qv::UyvyToBgrFull(src.data(), fast.data(), width, height, bgr));
                ASSERT_TRUE(fc::ScalarUyvyToBgrFull(src.data(), plain.data(), width, height, bgr));
                ASSERT_EQ(fast, plain) << "full " << width << "x" << height << " bgr " << bgr;
            }
        }
    }
}

TEST_P(EachTarget, AnyDestinationAlignment) {
    std::mt19937 rng(3);
    const int width = 200, height = 2;
    std::vector<std::uint8_t> src(std::size_t(width) * height * 2);
    for (auto& b : src) b = std::uint8_t(rng());
    std::vector<std::uint8_t> plain(std::size_t(width) * height * 3);
    ASSERT_TRUE(fc::ScalarUyvyToBgrFull(src.data(), plain.data(), width, height, true));
    std::vector<std::uint8_t> buffer(plain.size() + 128);
    // Every start offset from 0 to 63 is tried for dst; the bytes just before and just after the
    // frame must keep 0x5A.
    for (std::size_t offset = 0; offset < 64; ++offset) {
        std::fill(buffer.begin(), buffer.end(), 0x5A);
        ASSERT_TRUE(qv::UyvyToBgrFull(src.data(), buffer.data() + offset, width, height, true));
        ASSERT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin() + std::ptrdiff_t(offset))) << offset;
        ASSERT_EQ(buffer[offset + plain.size()], 0x5A) << offset;
        if (offset > 0) {
            ASSERT_EQ(buffer[offset - 1], 0x5A) << offset;
        }
    }
}

// The target name becomes the test name suffix, for example AnyDestinationAlignment/AVX2.
INSTANTIATE_TEST_SUITE_P(Targets, EachTarget, ::testing::ValuesIn(targetsUnderTest()),
                         [](const auto& info) { return info.param; });

TEST(FrameConversion, ScalarConverterMatchesTheFormulas) {
    // The plain converter is checked directly against the formulas, since the per-target tests
    // compare to it.
    std::mt19937 rng(11);
    std::vector<std::uint8_t> src(64 * 4 * 2), dst(64 * 4 * 3);
    for (auto& b : src) b = std::uint8_t(rng());
    ASSERT_TRUE(fc::ScalarUyvyToBgrLimited(src.data(), dst.data(), 64, 4, true));
    for (int p = 0; p < 64 * 4; ++p) {
        // Byte offset of the pair's U: pixel 5 gives 5 / 2 * 4 = 8, so U = src[8], V = src[10] and
        // Y = src[11].
        const int pair = p / 2 * 4;
        const Rgb c = limitedFormula(src[2 * p + 1], src[pair], src[pair + 2]);
        ASSERT_EQ((Rgb{dst[3 * p + 2], dst[3 * p + 1], dst[3 * p]}), c) << p;
    }
}

TEST(FrameConversion, ReportsItsTargets) {
    const auto targets = fc::AvailableTargets();
    ASSERT_FALSE(targets.empty());
    // The automatic choice is the first entry; the parameterised tests restore it in TearDown.
    EXPECT_EQ(fc::CurrentTarget(), targets.front());
    EXPECT_FALSE(fc::ForceTarget("no such target"));
}
