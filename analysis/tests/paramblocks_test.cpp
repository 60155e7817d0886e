/*
 * Checks that parameter sets pack into their fixed byte blocks: colour interpolation as three
 * little-endian 16-bit fields, and contrast enhancement as seven little-endian 32-bit fields in a
 * fixed order.
 */
#include <gtest/gtest.h>

#include "analysis/paramblocks.h"

using namespace qv::analysis;

TEST(ParamBlocks, ColourInterpolationFieldsAreLittleEndianSixteenBits) {
    struct Case {
        ci::Params p;
        ci::Block bytes;
    };
    const Case cases[] = {
        {{64, 0, 8}, {64, 0, 0, 0, 8, 0}},
        {{8191, 1023, 16}, {0xFF, 0x1F, 0xFF, 0x03, 16, 0}},
        {{0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        // Only the low 16 bits of a value travel.
        {{0x12345, 0xFFFF, 0x10001}, {0x45, 0x23, 0xFF, 0xFF, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ci::pack(c.p), c.bytes);
        const ci::Params back = ci::unpack(c.bytes);
        // Unpacking gives back only the low 16 bits, so 0x12345 returns as 0x2345 and 0x10001
        // returns as 1.
        EXPECT_EQ(back, (ci::Params{c.p.edgeDth & 0xFFFF, c.p.freqTh & 0xFFFF, c.p.freqBlend & 0xFFFF}));
    }
}

TEST(ParamBlocks, ContrastEnhancementOrderAndNegativeValues) {
    const ce::Block def = ce::pack({});
    const std::int32_t expected[] = {16, 5, 9, 3, 239, 3, 20};
    for (int i = 0; i < 7; ++i) {
        // The top byte is widened to unsigned before the shift by 24, so a byte of 0x80 or more
        // cannot overflow int.
        const std::int32_t v = std::int32_t(def[4 * i] | (def[4 * i + 1] << 8) | (def[4 * i + 2] << 16) |
                                            (std::uint32_t(def[4 * i + 3]) << 24));
        EXPECT_EQ(v, expected[i]) << i;
    }
    ce::Params p;
    p.bghno0 = -1;  // a file value outside the bar's range travels as read
    p.strength = 0x01020304;
    const ce::Block b = ce::pack(p);
    // -1 packs as four 0xFF bytes, the two's-complement pattern.
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[3], 0xFF);
    // Bytes 24..27 hold the seventh field, strength, lowest byte first.
    EXPECT_EQ((std::array<std::uint8_t, 4>{b[24], b[25], b[26], b[27]}), (std::array<std::uint8_t, 4>{4, 3, 2, 1}));
}
