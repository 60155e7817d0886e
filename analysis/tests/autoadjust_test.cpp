/*
 * Checks the automatic-adjustment helpers against fixed numbers. Covered are gain levels and their
 * labels, the word layout of the per-level table on both chips, and loading key texts with
 * defaults and limits. Also covered are round trips through the key writers, register packing,
 * control-position mappings, the noise chart edits and the table window's cell rules. Readers are
 * built from maps, so each test supplies only the keys it needs and load fills the rest from
 * defaults.
 */
#include <gtest/gtest.h>

#include <map>

#include "analysis/autoadjust.h"

using namespace qv;
using namespace qv::analysis;
using namespace qv::analysis::adj;

namespace {

// A reader over a map of key texts (missing keys give their default).
KeyReader mapReader(const std::map<std::string, std::string>& m) {
    // The lambda captures the map by value, so the reader stays valid after a temporary map is
    // gone, as in the load call of LoadAppliesDefaultsAndLimits.
    return [m](const std::string& key, const std::string& def) {
        auto it = m.find(key);
        return it == m.end() ? def : it->second;
    };
}
// One reader per source, in the order load takes them: the adjustment keys, the MRNR keys, the
// TMNR keys and a fourth that supplies ob. Each one gives only defaults.
Readers empty() { return {cfg::emptyReader(), cfg::emptyReader(), cfg::emptyReader(), cfg::emptyReader()}; }

KeyReader fromTexts(const KeyTexts& t) {
    // Turns what a key writer produced back into a reader, so a set can be written out and loaded
    // again.
    std::map<std::string, std::string> m(t.begin(), t.end());
    return mapReader(m);
}

// A set whose every per-level value names its field and level: field f,
// level l holds 1000 f + l.
AdjSet numberedSet() {
    AdjSet s;
    Levels* fields[] = {&s.gainTh, &s.blcR,  &s.blcG,    &s.blcB,   &s.gammaIdx, &s.nlRaw,  &s.nlCtk,
                        &s.nlCi,   &s.spLvl, &s.saturationLvl, &s.dpcTh1, &s.dpcTh2, &s.dpcMode, &s.dpcDpcn,
                        &s.nlHbl,  &s.nlHbc, &s.nlDpc,   &s.ceLvl,  &s.spNrLvl,  &s.spClipLvl, &s.tmnrLvl};
    // Fields are numbered from 1 in list order, so nlRaw (sixth) holds 6000..6008 and tmnrLvl
    // (21st) holds 21000..21008. A word in the wrong place therefore shows which field and level
    // landed there.
    int f = 1;
    for (Levels* v : fields) {
        for (int l = 0; l < kLevels; ++l) (*v)[l] = 1000 * f + l;
        ++f;
    }
    return s;
}

}  // namespace

TEST(AutoAdjust, GainLevelsFollowTheMaximumGain) {
    struct Case {
        std::int64_t maxGain;
        int top;
        Levels threshold;
        std::vector<std::string> labels;
    };
    // Gains are in 1/64 steps: 2560 / 64 = 40 gives the label 40X and 96 gives 1.5X. Levels above
    // the top repeat its threshold.
    const Case cases[] = {
        // 40x: level 5 (32x) lies below it, level 6 becomes the top.
        {2560, 6, {96, 128, 256, 512, 1024, 2048, 2560, 2560, 2560}, {"1.5X", "2X", "4X", "8X", "16X", "32X", "40X"}},
        // Exactly a level's gain: that level is the top.
        {1024, 4, {96, 128, 256, 512, 1024, 1024, 1024, 1024, 1024}, {"1.5X", "2X", "4X", "8X", "16X"}},
        // Below the first level: one level with the sensor's own gain.
        {88, 0, {88, 88, 88, 88, 88, 88, 88, 88, 88}, {"1.4X"}},
        // Beyond 256x: every level, the top one at the maximum.
        {64 * 512, 8, {96, 128, 256, 512, 1024, 2048, 4096, 8192, 32768},
         {"1.5X", "2X", "4X", "8X", "16X", "32X", "64X", "128X", "512X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxGain);
        const auto g = gainLevels(c.maxGain);
        // ASSERT rather than EXPECT, because the next lines dereference g.
        ASSERT_TRUE(g);
        EXPECT_EQ(g->top, c.top);
        EXPECT_EQ(g->threshold, c.threshold);
        EXPECT_EQ(gainLabels(*g), c.labels);
    }
    // A maximum of 0 (a failed reading) makes no levels at all.
    EXPECT_FALSE(gainLevels(0));
    EXPECT_FALSE(gainLevels(-64));
}

TEST(AutoAdjust, MaximumGainTakesTheIspLimitOrTheLoopsMaximum) {
    // With a second argument of 0 the result is the larger of the first and third. In the third
    // case the first argument is scaled by 256 / 128 instead.
    EXPECT_EQ(maximumGain(1024, 0, 512), 1024);
    EXPECT_EQ(maximumGain(1024, 0, 2048), 2048);
    EXPECT_EQ(maximumGain(1024, 256, 4096), 2048);  // x2 in 1/128 steps
    EXPECT_EQ(maximumGain(0, 0, 0), 0);
}

// The first argument is in 1/64 steps and the second in 1/128 steps, with 0 standing for x1, so 64
// and 192 give 1 x 1.5.
TEST(AutoAdjust, TotalGainKeepsTheIspGainsFraction) {
    EXPECT_DOUBLE_EQ(totalGain(128, 0), 2.0);    // no ISP gain: x1
    EXPECT_DOUBLE_EQ(totalGain(64, 192), 1.5);   // 1.5x reads 1.5x, not 1x
    EXPECT_DOUBLE_EQ(totalGain(64, 64), 0.5);    // below 1x is not 0
}

TEST(AutoAdjust, LevelIndexIsClampedBothWays) {
    EXPECT_EQ(clampLevel(-1, 8), 0);  // no item selected
    EXPECT_EQ(clampLevel(12, 8), 8);
    EXPECT_EQ(clampLevel(7, 6), 6);
    EXPECT_EQ(clampLevel(3, 6), 3);
}

TEST(AutoAdjust, TableLayoutsWordByWord) {
    // First word of each field as the driver reads it; -1: the chip has none.
    struct Field {
        Levels AdjSet::*member;
        int at5310, at5320;
    };
    const Field fields[] = {
        {&AdjSet::gainTh, 0, 0},         {&AdjSet::nlRaw, 36, 45},       {&AdjSet::nlCtk, 45, 54},
        {&AdjSet::nlCi, 54, 63},         {&AdjSet::dpcTh1, 63, -1},      {&AdjSet::dpcTh2, 72, -1},
        {&AdjSet::dpcMode, 81, -1},      {&AdjSet::dpcDpcn, 90, -1},     {&AdjSet::nlHbl, 99, -1},
        {&AdjSet::nlHbc, 108, -1},       {&AdjSet::spLvl, 117, 99},      {&AdjSet::saturationLvl, 126, 90},
        {&AdjSet::gammaIdx, 141, 72},    {&AdjSet::nlDpc, -1, 36},       {&AdjSet::ceLvl, -1, 81},
        {&AdjSet::spNrLvl, -1, 108},     {&AdjSet::spClipLvl, -1, 117},  {&AdjSet::tmnrLvl, -1, 126},
    };
    const AdjSet s = numberedSet();
    for (Chip chip : {Chip::QV5310, Chip::QV5320}) {
        SCOPED_TRACE(chip == Chip::QV5320 ? "QV5320" : "QV5310");
        const std::vector<std::uint32_t> w = adjTable(s, chip);
        const bool is20 = chip == Chip::QV5320;
        // Nine words per field. The QV5320 table ends with tmnrLvl at 126..134, 135 words; the
        // QV5310 table ends with gammaIdx at 141..149, 150 words.
        ASSERT_EQ(w.size(), is20 ? 135u : 150u);
        // seen marks every word that some field accounts for, so the loop below catches any word
        // no field wrote.
        std::vector<bool> seen(w.size(), false);
        for (const Field& f : fields) {
            const int at = is20 ? f.at5320 : f.at5310;
            if (at < 0) continue;
            for (int l = 0; l < kLevels; ++l) {
                EXPECT_EQ(w[std::size_t(at + l)], std::uint32_t((s.*f.member)[l])) << "word " << at + l;
                seen[std::size_t(at + l)] = true;
            }
        }
        for (int l = 0; l < kLevels; ++l) {
            // Black levels are interleaved R, G, B per level from word 9, so they fill words 9..35
            // on both chips.
            EXPECT_EQ(w[std::size_t(9 + 3 * l)], std::uint32_t(s.blcR[l]));
            EXPECT_EQ(w[std::size_t(10 + 3 * l)], std::uint32_t(s.blcG[l]));
            EXPECT_EQ(w[std::size_t(11 + 3 * l)], std::uint32_t(s.blcB[l]));
            seen[std::size_t(9 + 3 * l)] = seen[std::size_t(10 + 3 * l)] = seen[std::size_t(11 + 3 * l)] = true;
        }
        // What no field covers is the QV5310's reserved words 135..140, all 0.
        for (std::size_t i = 0; i < w.size(); ++i)
            if (!seen[i]) {
                EXPECT_FALSE(is20) << "word " << i << " not covered";
                EXPECT_TRUE(i >= 135 && i <= 140) << i;
                EXPECT_EQ(w[i], 0u);
            }
    }
}

TEST(AutoAdjust, MrnrBlockCarriesTheGlobalsThenTheLevelsNoise) {
    AdjSet s;
    load(s, Chip::QV5310, empty());
    for (int i = 0; i < kNoisePoints; ++i) s.y[3][i] = 500 + i;
    s.cb[3] = {11, 12, 13, 14};
    s.cr[3] = {21, 22, 23, 24};
    const std::vector<std::uint32_t> w = mrnrBlock(s, 3);
    // 22 global words, then the 32 Y noise points of the chosen level, then four Cb and four Cr
    // values.
    ASSERT_EQ(w.size(), 62u);
    const std::vector<std::uint32_t> globals{30, 22, 19, 16, 13, 19, 19, 13, 26, 26, 26, 26, 14, 14,
                                             11, 11, 11, 11, 13, 13, 13, 13};
    // The globals are the defaults that load gives with empty readers.
    EXPECT_EQ(std::vector<std::uint32_t>(w.begin(), w.begin() + 22), globals);
    for (int i = 0; i < kNoisePoints; ++i) EXPECT_EQ(w[std::size_t(22 + i)], std::uint32_t(500 + i));
    EXPECT_EQ(std::vector<std::uint32_t>(w.begin() + 54, w.end()),
              (std::vector<std::uint32_t>{11, 12, 13, 14, 21, 22, 23, 24}));
}

TEST(AutoAdjust, LoadAppliesDefaultsAndLimits) {
    AdjSet s;
    s.tmnrLvl.fill(77);
    load(s, Chip::QV5320, empty());
    // The literal default ",0,0,32,48,48,48,48,48" has eight items: level 8 keeps its value.
    EXPECT_EQ(s.tmnrLvl, (Levels{0, 0, 32, 48, 48, 48, 48, 48, 77}));
    // With no ob key, the black levels come from the default list; R is -204 at all nine levels.
    EXPECT_EQ(s.blcR, (Levels{-204, -204, -204, -204, -204, -204, -204, -204, -204}));
    EXPECT_EQ(s.blcB[4], -207);  // the fourth value of CO/ob
    EXPECT_EQ(s.y[8][0], 1141);
    EXPECT_EQ(s.cr[8], (NoiseC{1199, 1118, 936, 646}));

    AdjSet t;
    load(t, Chip::QV5310,
         {mapReader({{"dpc_th1", "300,-5"}, {"dpc_th2", "9,-1,3"}, {"nl_raw", "-3,3000000000,5"}}),
          mapReader({{"Y_NoiseLevel_2", "0,5,0"}, {"Cb_NoiseLevel_0", "0,0,0,0"}}), cfg::emptyReader(),
          mapReader({{"ob", "-10,-20,-30,-40"}})});
    // dpc_th1 is held to 0..255, so 300 becomes 255 and -5 becomes 0.
    EXPECT_EQ(t.dpcTh1[0], 255);
    EXPECT_EQ(t.dpcTh1[1], 0);
    // dpc_th2 has three bits, so 9 becomes 7.
    EXPECT_EQ(t.dpcTh2[0], 7);
    EXPECT_EQ(t.dpcTh2[1], 0);
    EXPECT_EQ(t.nlRaw[0], 0);
    // 3000000000 is beyond the int32 range and still reads as the largest noise value.
    EXPECT_EQ(t.nlRaw[1], kNoiseValueMax);
    EXPECT_EQ(t.y[2][0], 1);  // a noise level of 0 reads as 1
    EXPECT_EQ(t.y[2][1], 5);
    EXPECT_EQ(t.cb[0], (NoiseC{1, 1, 1, 1}));
    // The second value of ob lands in blcG.
    EXPECT_EQ(t.blcG[8], -20);
    // A key that no reader holds keeps its default, even when other readers are filled.
    EXPECT_EQ(t.yVar, (Levels{-1, -1, -1, 32, 48, 48, 48, 48, 48}));
    EXPECT_EQ(t.dpcDpcn, (Levels{128, 128, 128, 128, 128, 128, 128, 128, 128}));
}

TEST(AutoAdjust, LevelDefaultsGrowFromLevelZeroToLevelEight) {
    AdjSet s;
    load(s, Chip::QV5310, empty());
    for (int l = 1; l < kLevels; ++l) {
        for (int i = 0; i < kNoisePoints; ++i) EXPECT_GT(s.y[l][i], s.y[l - 1][i]) << l << " " << i;
        for (int i = 0; i < kChromaPoints; ++i) {
            EXPECT_GT(s.cb[l][i], s.cb[l - 1][i]);
            EXPECT_GT(s.cr[l][i], s.cr[l - 1][i]);
        }
    }
}

TEST(AutoAdjust, KeysRoundTripForBothChips) {
    for (Chip chip : {Chip::QV5310, Chip::QV5320}) {
        AdjSet s;
        load(s, chip, empty());
        // Makes one change in each group (adjustment levels, Y and Cr noise, an MRNR global, a
        // TMNR value), so that every writer's keys are exercised.
        s.nlRaw[3] = 12345;
        s.y[5][7] = 999;
        s.cr[1][2] = 42;
        s.mrnr.g2C = 9;
        s.yVar[2] = 20;
        s.spLvl[8] = 3;
        AdjSet back;
        load(back, chip, {fromTexts(adjKeys(s, chip)), fromTexts(mrnrKeys(s)), fromTexts(tmnrKeys(s)),
                          cfg::emptyReader()});
        EXPECT_EQ(adjTable(back, chip), adjTable(s, chip));
        for (int l = 0; l < kLevels; ++l) EXPECT_EQ(mrnrBlock(back, l), mrnrBlock(s, l));
        if (chip == Chip::QV5310) {
            EXPECT_EQ(back.yVar, s.yVar);
        }
    }
    AdjSet s;
    load(s, Chip::QV5320, empty());
    // The QV5320 table has no dpcTh1 or nlHbl words, and its key list leaves those keys out as
    // well.
    for (const auto& [key, text] : adjKeys(s, Chip::QV5320)) {
        EXPECT_NE(key, "dpc_th1");
        EXPECT_NE(key, "nl_hbl");
    }
}

TEST(AutoAdjust, FinishCopiesTheTopLevelUpwards) {
    AdjSet s = numberedSet();
    s.y[5][0] = 555;
    s.cb[5][3] = 77;
    s.yVar = {-1, 6, 7, 8, 9, 10, 11, 12, 13};
    copyUp(s, 5);
    // Level 4 lies below the top, so it keeps its own value, 6000 + 4.
    EXPECT_EQ(s.nlRaw[4], 6004);
    for (int l = 6; l < kLevels; ++l) {
        EXPECT_EQ(s.nlRaw[l], s.nlRaw[5]);
        EXPECT_EQ(s.gainTh[l], s.gainTh[5]);
        EXPECT_EQ(s.tmnrLvl[l], s.tmnrLvl[5]);
        // yVar[5] is 10 in the list set above, so the copy reaches yVar as well.
        EXPECT_EQ(s.yVar[l], 10);
        EXPECT_EQ(s.y[l][0], 555);
        EXPECT_EQ(s.cb[l][3], 77);
    }
}

TEST(AutoAdjust, NoiseThresholdsAndRegisters) {
    // 5482 x 301 >> 16 = 25 ...
    EXPECT_EQ(noiseThresholds(5482), (std::array<std::uint32_t, 4>{25, 35, 43, 50}));
    // The fourth threshold uses the factor 602 where the first uses 301.
    EXPECT_EQ(noiseThresholds(kNoiseValueMax)[3], std::uint32_t((std::int64_t(kNoiseValueMax) * 602) >> 16));
    EXPECT_EQ(noiseThresholds(-5), (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
    const auto raw = rawNrRegisters(255 << 9);
    ASSERT_EQ(raw.size(), 5u);
    // The first of the five writes, at 0x12C, carries the first threshold of 255 << 9.
    EXPECT_EQ(raw[0], (RegWrite{0x12C, (std::uint32_t(255 << 9) * 301) >> 16}));
    EXPECT_EQ(raw[4], (RegWrite{0x13C, 0x4321}));
    // ctkRegisters keeps the upper half of its second argument and puts 0x4321 in the lower half.
    EXPECT_EQ(ctkRegisters(0, 0xABCD1234)[4], (RegWrite{0x150, 0xABCD4321}));
    // CI NR bytes are limited to 255 each.
    const auto ci = ciNrRegisters(100000);
    EXPECT_EQ(ci[0], (RegWrite{0x430, 0xFFFFFFFF}));
    EXPECT_EQ(ci[1], (RegWrite{0x434, 0x4321}));
    // The thresholds 25, 35, 43 and 50 of 5482 go into the bytes of the first word, lowest byte
    // first.
    EXPECT_EQ(ciNrRegisters(5482)[0].value, 25u | 35u << 8 | 43u << 16 | 50u << 24);
}

TEST(AutoAdjust, HybridBilateralTableWalksTheThresholds) {
    // n = 0: every threshold is 0, so entry 1 already passes all seven.
    EXPECT_EQ(hbTable(0), (std::array<std::uint32_t, 8>{8, 0, 0, 0, 0, 0, 0, 0}));
    // n = 400: t = 1, 2, 3, 3, 4, 4, 4; entry 1 (4 x 1 = 4): t1..t4 < 4, t5 = 4 -> 8 - 5 = 3;
    // entry 2 (8): all below -> 0.
    EXPECT_EQ(hbTable(400), (std::array<std::uint32_t, 8>{8 | 3 << 4, 0, 0, 0, 0, 0, 0, 0}));
    // n = 750: t = 3, 4, 5, 6, 7, 8, 9; entry 1 (4): k = 2 -> 6; entry 2 (8): k = 6 -> 2;
    // entry 3 (12): none -> 0.
    EXPECT_EQ(hbTable(750), (std::array<std::uint32_t, 8>{8 | 6 << 4 | 2 << 8, 0, 0, 0, 0, 0, 0, 0}));
    // A level whose first threshold passes 4 x 63 weighs every entry 7.
    EXPECT_EQ(hbTable(100000), (std::array<std::uint32_t, 8>{0x77777778, 0x77777777, 0x77777777, 0x77777777,
                                                               0x77777777, 0x77777777, 0x77777777, 0x77777777}));
    // Eight writes four bytes apart: 0x1B20 + 7 x 4 = 0x1B3C.
    const auto regs = hbRegisters(0x1B20, 750);
    ASSERT_EQ(regs.size(), 8u);
    EXPECT_EQ(regs[7].address, 0x1B3Cu);
}

TEST(AutoAdjust, RegisterFieldsNeverSpill) {
    // th1 fills bits 0..11 and th2 bits 28..30, and the other bits of the first argument stay. So
    // 0xFFFFFFFF with th2 = 3 keeps bit 31 and gives 0xB in the top nibble.
    EXPECT_EQ(dpcStrengthRegister(0xFFFFFFFF, 0x123, 3), 0xBFFFF123u);
    EXPECT_EQ(dpcStrengthRegister(0, 96, 9), 96u | 7u << 28);  // th2 has three bits
    // 0x1FFF exceeds twelve bits and comes out as 0xFFF, so nothing reaches bit 12.
    EXPECT_EQ(dpcStrengthRegister(0, 0x1FFF, 0), 0xFFFu);
    // Only the low byte changes, and 300 is limited to 255.
    EXPECT_EQ(sharpenRegister(0x1234, 300), 0x12FFu);
    EXPECT_EQ(sharpenRegister(0x12FF, 16), 0x1210u);
}

TEST(AutoAdjust, ControlPositionsShowWhatTheyStore) {
    struct Case {
        int position;
        std::int32_t value;
    };
    // QV5310 Y / C Var: -1 learning, p + 6, then 32, 48, 64.
    for (const Case& c : {Case{-1, -1}, Case{0, 6}, Case{6, 12}, Case{14, 20}, Case{15, 32}, Case{16, 48},
                          Case{17, 64}}) {
        EXPECT_EQ(varValue(c.position), c.value);
        EXPECT_EQ(varPosition(c.value), c.position);
    }
    // The default C Var 12 shows at 6 and stores 12 again (not 18).
    EXPECT_EQ(varValue(varPosition(12)), 12);
    EXPECT_EQ(varPosition(3), 0);  // below the scale
    // QV5320 positions: 0..20 themselves, then 32, 48, 64; -1 shows as 0.
    for (const Case& c : {Case{0, 0}, Case{20, 20}, Case{21, 32}, Case{22, 48}, Case{23, 64}}) {
        EXPECT_EQ(tmnrValue(c.position), c.value);
        EXPECT_EQ(tmnrPosition(c.value), c.position);
    }
    EXPECT_EQ(tmnrPosition(-1), 0);
    // Noise display and back.
    EXPECT_EQ(shownNoise(5482, 9), 11);
    EXPECT_EQ(shownNoise(80034, 9), 156);
    EXPECT_EQ(storedNoise(11, 9), 5632);
    EXPECT_EQ(shownNoise(400, 5), 13);
    // 255 - 96 = 159.
    EXPECT_EQ(flip255(96), 159);
    EXPECT_EQ(tmnrVar(-1, 12), (std::array<std::int32_t, 3>{8, 12, 12}));
    EXPECT_EQ(tmnrVar(32, 48), (std::array<std::int32_t, 3>{32, 48, 48}));
}

TEST(NoiseChart, DragSetsAllFourLayersAtLeastOne) {
    NoiseY y{};
    y.fill(100);
    // The dragged value rounds to 400 for layer 0. The other layers take three quarters, a half
    // and a quarter of it.
    dragTone(y, 2, 400.4);
    EXPECT_EQ(y[2], 400);
    EXPECT_EQ(y[8 + 2], 300);
    EXPECT_EQ(y[16 + 2], 200);
    EXPECT_EQ(y[24 + 2], 100);
    EXPECT_EQ(y[3], 100);  // other tones untouched
    dragTone(y, 2, 401.5);
    // 401.5 rounds up to 402, and layer 1 gets trunc(402 x 3 / 4) = trunc(301.5) = 301.
    EXPECT_EQ(y[2], 402);
    EXPECT_EQ(y[8 + 2], 301);
    dragTone(y, 7, -30);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(y[std::size_t(b * 8 + 7)], 1);
    dragTone(y, 0, 2.2);
    EXPECT_EQ(y[0], 2);
    EXPECT_EQ(y[8], 1);  // trunc(1.5)
    EXPECT_EQ(y[24], 1);
}

TEST(NoiseChart, ShiftAndScaleActOnTheWorkingCopy) {
    NoiseY w{};
    w.fill(300);
    w[5] = 10;
    // Scale is in 1/128 steps and applies before the shift. So 300 x 64 / 128 - 10 = 140, while 10
    // x 0.5 - 10 = -5 is raised to 1.
    NoiseY out = shiftScale(w, -10, 64);  // x0.5, -10
    EXPECT_EQ(out[0], 140);
    EXPECT_EQ(out[5], 1);
    // Applying again starts from the working copy, not from the last result.
    out = shiftScale(w, 0, 128);
    EXPECT_EQ(out, w);
    out = shiftScale(w, 100, 1024);
    // 300 x 1024 / 128 + 100 = 2500.
    EXPECT_EQ(out[0], 2500);
}

TEST(NoiseChart, AxisBaseIsAnIntegerThatNeverCreeps) {
    EXPECT_EQ(axisBase({100, 200}), 512);
    EXPECT_DOUBLE_EQ(axisTop(axisBase({100})), 563.2);
    // Redrawing with the previous base keeps it: 935 stays 935.
    std::int32_t base = axisBase({935});
    // Feeding the last base back in alongside a smaller value must neither raise nor lower it.
    for (int i = 0; i < 5; ++i) base = axisBase({base, 600});
    EXPECT_EQ(base, 935);
    NoiseY y{};
    y[3] = 700;
    // Index 9 is in the second group of eight, which layer1Max ignores; only indexes 0..7 count.
    y[9] = 2000;  // layer 2 does not count
    EXPECT_EQ(layer1Max(y), 700);
}

TEST(TableWindow, RowsCarryThePagesRangesAndCommitsClamp) {
    const auto& rows = tableRows();
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].row, int(i) + 1);
    EXPECT_EQ(rows[1].name, "Post NR Cb");
    // Level 8's defaults fit their rows: a commit keeps them.
    EXPECT_EQ(commitCell("1199", rows[2]), 1199);
    EXPECT_EQ(commitCell("1379", rows[0]), 1379);
    // commitCell clamps to the row's range. Sharpen tops out at 255, Raw NR starts at 0, and row 8
    // caps at 50 even for a number beyond int32.
    EXPECT_EQ(commitCell("300", rows[6]), 255);  // Sharpen
    EXPECT_EQ(commitCell("-5", rows[3]), 0);     // Raw NR
    EXPECT_EQ(commitCell("99999999999", rows[8]), 50);
    // Text that is not a whole number gives no value, rather than 0.
    EXPECT_FALSE(commitCell("-", rows[3]));
    EXPECT_FALSE(commitCell("", rows[3]));
    EXPECT_FALSE(commitCell("1-2", rows[3]));
    EXPECT_EQ(rows[3].name + ": " + rows[3].range, "Raw NR: 0~255");
}

TEST(TableWindow, YVarCellsSnapDownToAnAllowedValue) {
    struct Case {
        std::int32_t in, out;
    };
    // Values above 20 snap down to the nearest of 20, 32, 48 and 64 below them, and values below 0
    // become 0.
    for (const Case& c : {Case{40, 32}, Case{63, 48}, Case{21, 20}, Case{32, 32}, Case{64, 64}, Case{7, 7},
                          Case{-1, 0}, Case{0, 0}}) {
        EXPECT_EQ(snapTmnr(c.in), c.out) << c.in;
    }
    // 40 snaps to 32, which is TMNR position 21.
    EXPECT_EQ(tmnrPosition(snapTmnr(40)), 21);
}
