/*
 * Tests the automatic white balance model: load builds a Model through a key-reading callback,
 * setSample fills grey-point slots, and analyse derives the zone words, thresholds, gains and
 * rbRatio from those slots. The tests then check the register words that zoneRegisters packs from
 * the thresholds for two chips, the threshold-line geometry and drag limits, the round trip
 * through keys and load, and readEdits. setSample and analyse both change the Model in place, so
 * each test loads a fresh one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "analysis/awb.h"

using namespace qv::analysis;
using namespace qv::analysis::awb;

namespace {
// Any key missing from the map returns the caller's default, so an empty map makes load use every
// default.
KeyReader reader(std::map<std::string, std::string> keys) {
    return [keys](const std::string& k, const std::string& d) {
        auto it = keys.find(k);
        return it == keys.end() ? d : it->second;
    };
}

// Fifteen grey-patch samples along a plausible daylight-to-tungsten locus.
Model fifteenSamples() {
    // G is always 100, so the R and B arguments are the ratios times 100; with rising slot
    // temperature, B/G climbs from 0.3 and R/G falls from 1.4 until t reaches 1.
    Model m = load(reader({}));
    for (int i = 0; i < 15; ++i) {
        // The temperature is divided by 10000 and capped at 1, so the ratios stop changing above
        // that temperature.
        const float t = slotTemperature(kManual, i) / 10000.0f;
        const float bg = 0.3f + std::min(1.0f, t) * 0.8f;
        const float rg = 1.4f - std::min(1.0f, t) * 0.7f;
        EXPECT_TRUE(setSample(m, i, rg * 100, 100, bg * 100));
    }
    return m;
}
}  // namespace

// round128 scales by 128, rounds halves away from zero and saturates to 16 bits: 0.94 * 128 =
// 120.32 gives 120, 1 / 256 gives 0.5 and so 1, and 300 * 128 = 38400 gives 32767.
TEST(Awb, Round128RoundsHalfAwayFromZeroAndSaturates) {
    struct Case {
        float v;
        int q;
    };
    for (Case c : {Case{1.0f, 128}, Case{-0.5f, -64}, Case{1 / 256.0f, 1}, Case{-1 / 256.0f, -1}, Case{0.0f, 0},
                   Case{0.94f, 120}, Case{300.0f, 32767}, Case{-300.0f, -32768}})
        EXPECT_EQ(round128(c.v), c.q) << c.v;
}

TEST(Awb, EmptyConfigurationGivesTheDefaults) {
    Model m = load(reader({}));
    EXPECT_EQ(m.mode, kManual);
    for (const auto& s : m.modes[0].samplePoint) EXPECT_EQ(s, Sample{});
    // Words 2 to 11 are compared as two-decimal texts; words 0 and 1 are exact and are checked
    // after the loop.
    const char* texts[12] = {"245", "10", "1.39", "0.40", "1.14", "0.20", "1.09", "-0.62", "1.72", "0.94", "0.60", "0.14"};
    char buf[32];
    for (int i = 2; i < 12; ++i) {
        std::snprintf(buf, sizeof buf, "%.2f", double(m.modes[0].zone.w[i]));
        EXPECT_STREQ(buf, texts[i]) << i;
    }
    EXPECT_EQ(m.modes[0].zone.w[0], 245.f);
    EXPECT_EQ(m.modes[0].zone.w[1], 10.f);
    EXPECT_EQ(m.rGain, (std::array<std::int32_t, 6>{119, 109, 169, 164, 166, 179}));
    EXPECT_EQ(m.bGain, (std::array<std::int32_t, 6>{262, 285, 185, 190, 188, 174}));
    EXPECT_EQ(m.rbRatio, (std::array<std::int32_t, 3>{128, 128, 128}));
}

// Fifteen samples fill every Manual slot, so nothing falls back to a default.
TEST(Awb, AnalysisWithAllFifteenSamples) {
    Model m = fifteenSamples();
    AnalysisResult r = analyse(m);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.samplesUsed, 15);
    // Texts 0 and 1 show the upper and lower luminance limits, which land in th[1] and th[0] in
    // the reverse order.
    EXPECT_EQ(r.texts[0], "245");
    EXPECT_EQ(r.texts[1], "15");
    EXPECT_EQ(m.th[0], 15);
    EXPECT_EQ(m.th[1], 245);
    const Zone& z = m.modes[0].zone;
    EXPECT_EQ(z.w[8], z.w[2] + z.w[4]);  // MaxRaB2G = MaxR2G + MaxB2G
    EXPECT_EQ(z.w[9], z.w[3] + z.w[5]);
    // the zone words hold the computed values, not their two-decimal texts,
    // and the thresholds follow the words
    float maxRG = -99;
    for (const Sample& s : m.modes[0].samplePoint) maxRG = std::max(maxRG, s.rg / 128.0f);
    // MaxR2G is the largest stored R/G (rg / 128) plus 0.15, kept at full float precision, so it
    // differs from its own two-decimal text.
    EXPECT_EQ(z.w[2], maxRG + 0.15f);
    EXPECT_NE(z.w[2], std::strtof(r.texts[2].c_str(), nullptr));
    // th[7] comes from MaxR2G and th[3] from MaxRaB2G, both through round128; virtualThs holds a
    // copy of th[0..11].
    EXPECT_EQ(m.th[7], round128(z.w[2]));
    EXPECT_EQ(m.th[3], round128(z.w[8]));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.modes[0].virtualThs[i], m.th[i]);
    EXPECT_EQ(m.th[12], 255);
    // rbRatio of the reference slots 12, 7, 2
    const Sample s12 = m.modes[0].samplePoint[12];
    // rbRatio[0] is the R/B of reference slot 12 in steps of 1/128, and gainRatio[12] holds the
    // same value.
    EXPECT_EQ(m.rbRatio[0], round128(float(s12.rg) / float(s12.bg)));
    EXPECT_EQ(m.modes[0].gainRatio[12], m.rbRatio[0]);
    for (int s = 0; s < 6; ++s) {
        EXPECT_GT(m.rGain[s], 0);
        EXPECT_GT(m.bGain[s], 0);
        // gainRatio holds the six R gains in 0..5 and the six B gains in 6..11.
        EXPECT_EQ(m.modes[0].gainRatio[s], m.rGain[s]);
        EXPECT_EQ(m.modes[0].gainRatio[6 + s], m.bGain[s]);
    }
    // the scene gains describe a grey point: (R/G - B/G) lies in the band
    for (int s = 0; s < 6; ++s) {
        // Words 12..17 and 18..23 are the scene gains; the product of their reciprocals must be
        // the midpoint of words 10 and 11.
        const float rS = 1.0f / z.w[12 + s], bS = 1.0f / z.w[18 + s];
        EXPECT_NEAR(rS * bS, (z.w[10] + z.w[11]) * 0.5f, 1e-4f);
    }
}

// Each case gives the B/G values in slot order and the prevMaxBG that analyse must report.
TEST(Awb, BlueBandReferenceFollowsTheScanOrderAndMendsItsStartValue) {
    // B/G samples in slot order; prevMaxBG is the running maximum before the
    // last rise, or the largest other B/G when the largest comes first.
    struct Case {
        std::vector<float> bg;
        float prevMaxBG;
    };
    const Case cases[] = {
        {{1.00f, 1.30f, 1.20f}, 1.00f},  // the rule: not the second largest 1.20
        {{1.30f, 1.00f, 1.20f}, 1.20f},  // largest first: the largest of the others
        {{1.00f, 1.00f, 1.00f}, 1.00f},  // all equal
        {{1.10f}, 1.10f},                // one sample
        {{0.80f, 1.00f, 1.30f, 0.90f}, 1.00f},
    };
    for (const Case& c : cases) {
        Model m = load(reader({}));
        for (std::size_t i = 0; i < c.bg.size(); ++i) ASSERT_TRUE(setSample(m, int(i), 100, 100, c.bg[i] * 100));
        AnalysisResult r = analyse(m);
        ASSERT_EQ(r.error, "");
        // Samples are stored in 1/128 steps, so the expected maximum goes through round128 and
        // back.
        const float maxBG = round128(*std::max_element(c.bg.begin(), c.bg.end())) / 128.0f;  // stored fixed point
        const float prev = round128(c.prevMaxBG) / 128.0f;
        EXPECT_EQ(r.maxBG, maxBG) << c.bg.size();
        EXPECT_EQ(r.prevMaxBG, prev) << c.bg[0];
        const Zone& z = m.modes[0].zone;
        // MaxB2G lies two thirds of the way from prev to max: for the first case, 1 + (166 / 128 -
        // 1) * 2 / 3 = 1.1979.
        EXPECT_EQ(z.w[4], prev + (maxBG - prev) * 2.0f * (1.0f / 3.0f)) << c.bg[0];  // MaxB2G
        EXPECT_GT(z.w[4], z.w[5]) << c.bg[0];                                        // above MinB2G
        // 512 is 4 in steps of 1/128, so the (R-B)/G threshold stays within plus or minus 4.
        EXPECT_LT(std::abs(m.th[5]), 512) << c.bg[0];  // (R-B)/G band within +-4: no wrap
    }
}

// Without samples analyse reports an error and leaves thresholds and gains exactly as loaded.
TEST(Awb, AnalysisWithoutSamplesChangesNothing) {
    Model m = load(reader({}));
    Model before = m;
    AnalysisResult r = analyse(m);
    EXPECT_NE(r.error, "");
    EXPECT_EQ(m.th, before.th);
    EXPECT_EQ(m.rGain, before.rGain);
}

// A single sample gives every band zero width; analyse must still leave the (R-B)/G band more than
// 0.2 wide.
TEST(Awb, NarrowBandsAreWidened) {
    Model m = load(reader({}));
    setSample(m, 0, 100, 100, 100);  // one sample: every band collapses
    analyse(m);
    const Zone& z = m.modes[0].zone;
    EXPECT_GT(z.w[6] - z.w[7], 0.2f);  // (R-B)/G band opened up
}

// Eight words at addresses 748 to 776, four apart; each packs one threshold in the high half and
// one in the low half, or a single threshold for the last three.
TEST(Awb, RegistersOfBothChipsAndTheLiveWrite) {
    Thresholds th{-1, 245, 120, 220, -79, 139, 51, 178, 26, 146, 18, 77, 255};
    auto a = zoneRegisters(th, qv::Chip::QV5310, false);
    ASSERT_EQ(a.size(), 8u);
    // The low half holds th[0] = -1: 0xFFFF for QV5310, 0x0FFF for QV5320 and 0x00FF for the live
    // write.
    EXPECT_EQ(a[0], (RegWrite{748, 0x00F5FFFF}));
    EXPECT_EQ(zoneRegisters(th, qv::Chip::QV5320, false)[0], (RegWrite{748, 0x00F50FFF}));
    EXPECT_EQ(zoneRegisters(th, qv::Chip::QV5310, true)[0], (RegWrite{748, 0x00F500FF}));
    EXPECT_EQ(a[1], (RegWrite{752, (220u << 16) | 120u}));
    // th[4] = -79 is packed as the 16-bit two's complement 0xFFB1.
    EXPECT_EQ(a[2], (RegWrite{756, (139u << 16) | 0xFFB1u}));
    EXPECT_EQ(a[5], (RegWrite{768, 18}));
    EXPECT_EQ(a[6], (RegWrite{772, 77}));
    EXPECT_EQ(a[7], (RegWrite{776, 255}));
}

TEST(Awb, ThresholdLineGeometryAndDragLimits) {
    // Threshold 4 gives two points on the line second - first = value, thresholds 6 and 7 lie on
    // first + second = value, and 9 gives 14 points on first * second = value.
    auto p = linePoints(4, 0.2);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_DOUBLE_EQ(p[0].second - p[0].first, 0.2);
    EXPECT_DOUBLE_EQ(p[1].second - p[1].first, 0.2);
    auto q = linePoints(6, 2.0);
    EXPECT_DOUBLE_EQ(q[0].first + q[0].second, 2.0);
    auto r = linePoints(7, 1.0);
    EXPECT_DOUBLE_EQ(r[1].first + r[1].second, 1.0);
    auto h = linePoints(9, 0.5);
    ASSERT_EQ(h.size(), 14u);
    EXPECT_NEAR(h[4].first * h[4].second, 0.5, 1e-12);

    Model m = load(reader({}));
    bool unlimited = true;
    // Dragging threshold 1 to -3 stops at -1 and clears the flag; a drag that needs no limit sets
    // it.
    EXPECT_EQ(dragValue(1, 0.5f, -3.0f, m.modes[0].zone, &unlimited), -1.0f);
    EXPECT_FALSE(unlimited);
    EXPECT_FLOAT_EQ(dragValue(0, 0.5f, 1.5f, m.modes[0].zone, &unlimited), 1.5f);
    EXPECT_TRUE(unlimited);
    // R/G max cannot go below R/G min
    EXPECT_FLOAT_EQ(dragValue(0, 0.5f, 0.1f, m.modes[0].zone), m.modes[0].zone.w[3]);
}

// keys produces 21 named texts, and loading them back must reproduce the samples of both modes,
// the thresholds and the gains.
TEST(Awb, KeysRoundTrip) {
    Model m = fifteenSamples();
    analyse(m);
    KeyTexts k = keys(m);
    ASSERT_EQ(k.size(), 21u);
    EXPECT_EQ(k[0].first, "VirtualMode");
    EXPECT_EQ(k[1].first, "VirtualPoints");
    EXPECT_EQ(k[1].second.back(), ',');
    EXPECT_EQ(k[2].second.back(), ',');
    EXPECT_EQ(k[3].first, "VirutalGainRatio");
    EXPECT_EQ(k[17].first, "rb_ratio");
    EXPECT_EQ(k[18], (std::pair<std::string, std::string>{"#scene mode:", kSceneComment}));
    std::map<std::string, std::string> map(k.begin(), k.end());
    Model back = load(reader(map));
    for (int mode = 0; mode < 2; ++mode) EXPECT_EQ(back.modes[mode].samplePoint, m.modes[mode].samplePoint);
    EXPECT_EQ(back.th, m.th);
    EXPECT_EQ(back.rGain, m.rGain);
    EXPECT_EQ(back.modes[0].gainRatio, m.modes[0].gainRatio);
    // The lists of both modes end in a comma; the scene gains do not.
    const KeyTexts d = keys(load(reader({})));
    // The defaults hold 13 thresholds per mode, each group ending in a comma.
    EXPECT_EQ(d[2].second, "10,245,120,220,-79,139,51,178,26,146,18,77,255,10,245,120,220,-79,139,51,178,26,146,18,77,255,");
    EXPECT_EQ(d[19], (std::pair<std::string, std::string>{"R_gain", "119,109,169,164,166,179"}));
}

// VirtualMode 1 selects Auto, which has 13 slots and reference slots 7, 4 and 2 instead of
// Manual's 12, 7 and 2.
TEST(Awb, AutoModeUsesItsOwnSlots) {
    Model m = load(reader({{"VirtualMode", "1"}}));
    EXPECT_EQ(m.mode, kAuto);
    // Slot 13 is past the last Auto slot, so setSample refuses it.
    EXPECT_FALSE(setSample(m, 13, 1, 1, 1));  // 13 slots in Auto mode
    for (int i = 0; i < 13; ++i) {
        const float t = slotTemperature(kAuto, i) / 20000.0f;
        setSample(m, i, (1.3f - t) * 100, 100, (0.4f + t) * 100);
    }
    analyse(m);
    EXPECT_EQ(m.modes[1].zone.ref, (std::array<std::int32_t, 3>{7, 4, 2}));
    const Sample s7 = m.modes[1].samplePoint[7];
    EXPECT_EQ(m.rbRatio[0], round128(float(s7.rg) / float(s7.bg)));
    EXPECT_EQ(lightBoxLevels(12), (std::array<int, 4>{0, 0, 154, 600}));
}

// readEdits parses twelve boxes in the order of the zone texts and applies each to its threshold;
// it returns -1 when all parse, or else the index of the first bad box.
TEST(Awb, ReadEditsStopsAtTheFirstBadBox) {
    Model m = load(reader({}));
    // the Clear texts
    std::array<std::string, 12> t = {"245", "30", "1.3", "0.45", "1.25", "0.45", "0.7", "-0.4", "2.55", "0.9", "0.65", "0.35"};
    // Box 1 (30) sets th[0] and box 0 (245) sets th[1], while box 9 feeds th[2], box 8 th[3] and
    // box 7 th[4].
    EXPECT_EQ(readEdits(m, t), -1);
    EXPECT_EQ(m.th[0], 30);
    EXPECT_EQ(m.th[1], 245);
    EXPECT_EQ(m.th[2], round128(0.9f));
    EXPECT_EQ(m.th[3], round128(2.55f));
    EXPECT_EQ(m.th[4], round128(-0.4f));
    EXPECT_EQ(m.th[11], round128(0.65f));
    EXPECT_EQ(m.modes[0].virtualThs[3], m.th[3]);
    const std::array<std::string, 12> shown = {"245",   "30",   "1.30", "0.45", "1.25", "0.45",
                                               "0.70",  "-0.40", "2.55", "0.90", "0.65", "0.35"};
    EXPECT_EQ(zoneTexts(m.modes[0].zone), shown);
    t[4] = "1.2x";
    t[2] = "1.5";
    // Box 2, read before the bad box 4, is applied; box 4's threshold th[9] keeps the 1.25 from
    // the first call.
    EXPECT_EQ(readEdits(m, t), 4);
    EXPECT_EQ(m.th[7], round128(1.5f));          // read before the bad box
    EXPECT_EQ(m.th[9], round128(1.25f));         // the bad box's threshold is unchanged
}
