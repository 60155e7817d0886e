/*
 * Checks the number helpers. Single values are read like strtol or strtoul with base 0 and clamped
 * to 32 bits. Lists of them are parsed into fixed-width arrays and formatted back as comma lists.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cfg/numbers.h"

using namespace qv::cfg;

TEST(StrToInt32, ReadsLikeStrtolBase0) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    // Parsing stops at the first character that cannot continue the number, so "08" gives 0 (octal
    // has no 8) and "12abc" gives 12. Out-of-range values clamp to INT32_MIN or INT32_MAX.
    const Case cases[] = {
        {"42", 42},           {"  -17", -17},       {"+8", 8},
        {"0x1F", 31},         {"0X1f", 31},         {"010", 8},
        {"08", 0},            {"0x", 0},            {"0xg", 0},
        {"12abc", 12},        {"abc", 0},           {"", 0},
        {"-", 0},             {"\t 7", 7},          {"2147483647", 2147483647},
        {"2147483648", 2147483647},                 {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},           {"99999999999999999999999", 2147483647},
        {"0xFFFFFFFF", 2147483647},                 {"-0x10", -16},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToInt32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(StrToUInt32, ReadsLikeStrtoulBase0On32Bits) {
    EXPECT_EQ(StrToUInt32("0xFFFFFFFF"), 0xFFFFFFFFu);
    // Values that are too large clamp to the top, but a leading minus wraps as strtoul does: -2
    // becomes 0xFFFFFFFE.
    EXPECT_EQ(StrToUInt32("4294967296"), 0xFFFFFFFFu);
    EXPECT_EQ(StrToUInt32("-1"), 0xFFFFFFFFu);
    EXPECT_EQ(StrToUInt32("-2"), 0xFFFFFFFEu);
    EXPECT_EQ(StrToUInt32("017"), 15u);
    EXPECT_EQ(StrToUInt32("x"), 0u);
}

TEST(ParseList, SeparatorRunsCountAsOne) {
    std::int32_t a[10];
    std::fill(std::begin(a), std::end(a), -99);
    // Runs of commas, spaces and tabs separate single items, so "1, 2,,3\t4" gives four values and
    // leaves a[4] at its old -99.
    EXPECT_EQ(ParseListS32("1, 2,,3\t4", a, 10), 4);
    EXPECT_EQ(std::vector<std::int32_t>(a, a + 5), (std::vector<std::int32_t>{1, 2, 3, 4, -99}));
    // Leading and trailing separators make no empty items.
    EXPECT_EQ(ParseListS32(" ,\t5,", a, 10), 1);
    EXPECT_EQ(a[0], 5);
    EXPECT_EQ(ParseListS32("", a, 10), 0);
    EXPECT_EQ(ParseListS32(" ,, \t", a, 10), 0);
    // With room for no items, nothing is read.
    EXPECT_EQ(ParseListS32("1,2", a, 0), 0);
}

TEST(ParseList, EightBitListsKeepTheLowBits) {
    std::uint8_t a[6] = {};
    // Eight-bit items keep the low byte of the value read: 300 becomes 44 (300 - 256) and -1
    // becomes 255. Text that is no number becomes 0 and still counts as an item.
    EXPECT_EQ(ParseListU8("0x1F,010,300,-1,abc,256", a, 6), 6);
    EXPECT_EQ(std::vector<int>(a, a + 6), (std::vector<int>{31, 8, 44, 255, 0, 0}));
    std::uint8_t b[4] = {};
    EXPECT_EQ(ParseListU8U("0x1F 010 300 -1", b, 4), 4);
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{31, 8, 44, 255}));
}

TEST(ParseList, SixteenAndThirtyTwoBitLists) {
    std::int16_t s16[3];
    EXPECT_EQ(ParseListS16("-1,40000,0x8000", s16, 3), 3);
    EXPECT_EQ(s16[0], -1);
    // Sixteen-bit items wrap too: 40000 is stored as 40000 - 65536 = -25536.
    EXPECT_EQ(s16[1], std::int16_t(40000 - 65536));
    EXPECT_EQ(s16[2], -32768);
    std::uint16_t u16[2];
    EXPECT_EQ(ParseListU16("-1,0x12345", u16, 2), 2);
    EXPECT_EQ(u16[0], 0xFFFF);
    EXPECT_EQ(u16[1], 0x2345);
    std::uint32_t u32[2];
    EXPECT_EQ(ParseListU32("0xDEADBEEF,-1", u32, 2), 2);
    EXPECT_EQ(u32[0], 0xDEADBEEFu);
    EXPECT_EQ(u32[1], 0xFFFFFFFFu);
    std::int32_t s32[1];
    EXPECT_EQ(ParseListS32("0xDEADBEEF", s32, 1), 1);
    EXPECT_EQ(s32[0], 2147483647);  // signed items clamp
}

TEST(ParseList, StopsAtCountAndLeavesTheRestAlone) {
    std::uint16_t a[10];
    std::fill(std::begin(a), std::end(a), 7777);
    EXPECT_EQ(ParseListU16("1,2,3,4,5,6,7,8,9,10,11,12", a, 8), 8);
    EXPECT_EQ(std::vector<int>(a, a + 10), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 7777, 7777}));
    // A shorter list overwrites only its own items, so a[2] keeps the 3 from the previous parse.
    EXPECT_EQ(ParseListU16("5,6", a, 10), 2);
    EXPECT_EQ(a[2], 3);
}

TEST(FormatList, WritesPlainCommaLists) {
    const std::int32_t v[] = {1, -2, 300};
    EXPECT_EQ(FormatList(v, 3), "1,-2,300");
    EXPECT_EQ(FormatList(std::vector<int>{}), "");
    const std::uint8_t b[] = {0, 255};
    EXPECT_EQ(FormatList(b, 2), "0,255");
    const std::uint32_t h[] = {0x1f, 0xDEADBEEF};
    EXPECT_EQ(FormatListHex(h, 2), "0x1f,0xdeadbeef");
    // What is written reads back.
    std::int32_t back[3];
    EXPECT_EQ(ParseListS32(FormatList(v, 3), back, 3), 3);
    EXPECT_EQ(std::vector<int>(back, back + 3), (std::vector<int>{1, -2, 300}));
}
