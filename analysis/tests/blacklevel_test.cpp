/*
 * Tests the black-level helpers: packing four offsets into two register words, mapping offsets to
 * slider positions and back, reading and writing the ob and enable keys, and the control word set
 * up when the page starts. readerOf wraps a map as a KeyReader that returns the given default for
 * any absent key, so load can be fed any subset of keys.
 */
#include "analysis/blacklevel.h"

#include <gtest/gtest.h>

#include <map>

using namespace qv::analysis;
using qv::Chip;

namespace {
KeyReader readerOf(std::map<std::string, std::string> keys) {
    return [keys](const std::string& k, const std::string& def) {
        auto it = keys.find(k);
        return it == keys.end() ? def : it->second;
    };
}
}  // namespace

TEST(BlackLevel, RegistersCarryTwelveBitTwosComplementPairs) {
    struct Case {
        ob::Offsets ob;
        std::uint32_t r108, r10c;
    };
    // Each offset keeps its low 12 bits, the first of a pair in bits 0-11 and the second in bits
    // 16-27; for {-4, -8, -12, -16}, 0x108 holds -4 as 0xFFC low and -8 as 0xFF8 high, and 0x10C
    // holds -12 and -16 the same way.
    for (const Case& c : {Case{{0, 0, 0, 0}, 0, 0}, Case{{-4, -4, -4, -4}, 0x0FFC0FFC, 0x0FFC0FFC},
                          Case{{-320, -320, -320, -320}, 0x0EC00EC0, 0x0EC00EC0},
                          Case{{-4, -8, -12, -16}, 0x0FF80FFC, 0x0FF00FF4},
                          // out of the page's range the fields still stay in their 12 bits
                          Case{{2047, -2048, 4095, -1}, 0x080007FF, 0x0FFF0FFF}}) {
        EXPECT_EQ(ob::registers(c.ob), (std::vector<RegWrite>{{0x108, c.r108}, {0x10C, c.r10c}})) << c.ob[0];
    }
}

TEST(BlackLevel, PositionsTruncateTowardZeroAndStayInTheBar) {
    struct Case {
        int offset, position;
    };
    // A position is the offset divided by -4, truncated, then held to 0..80: -205 gives 51, -3
    // gives 0, -400 would give 100 and stops at 80, and 8 would give -2 and stops at 0.
    for (Case c : {Case{0, 0}, Case{-4, 1}, Case{-205, 51}, Case{-3, 0}, Case{-320, 80}, Case{-400, 80},
                   Case{8, 0}}) {
        EXPECT_EQ(ob::positionOf(c.offset), c.position) << c.offset;
    }
    EXPECT_EQ(ob::offsetAt(51), -204);
}

TEST(BlackLevel, KeysReadSixteenBitItemsAndWriteTheListWithBlanks) {
    ob::Model m = ob::load(readerOf({}));
    EXPECT_EQ(m, ob::Model{});
    m = ob::load(readerOf({{"ob", "-205, 65532,-8"}, {"enable", "7"}}));
    EXPECT_EQ(m.ob, (ob::Offsets{-205, -4, -8, 0}));  // 65532 is -4 in 16 bits; a missing item stays 0
    EXPECT_EQ(m.enable, 1);
    EXPECT_EQ(ob::keys(m), (KeyTexts{{"ob", "-205, -4, -8, 0"}, {"enable", "1"}}));
}

TEST(BlackLevel, InitKeepsBit1AndWritesThePageMask) {
    // On both chips the kept value has bit 1 set whatever it read, while the written word differs
    // per chip.
    const auto a = ob::initControl(Chip::QV5310, 0xFFFFFFFD);
    EXPECT_EQ(a.kept, 0xFFFFFFFFu);
    EXPECT_EQ(a.written, 0xC000787Fu);
    const auto b = ob::initControl(Chip::QV5320, 0x00200000);
    EXPECT_EQ(b.kept, 0x00200002u);
    EXPECT_EQ(b.written, 0x00000002u);
}
