/*
 * Tests the dynamic range compression helpers: the background window layout and its register
 * words, the F, PG and A curves and their compression into 32-point tables, slider conversions,
 * the ordered register operations for apply, the keys of both chips, and manual F mode with its
 * control points. A Context from load goes through recompute, which rebuilds the curves and
 * tables, before applyOps or keys read it; in manual mode dragF and releaseF move control points
 * and rebuild the F table.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "analysis/drc.h"

using namespace qv::analysis;
using namespace qv::analysis::drc;

namespace {
KeyReader reader(std::map<std::string, std::string> keys) {
    return [keys](const std::string& k, const std::string& d) {
        auto it = keys.find(k);
        return it == keys.end() ? d : it->second;
    };
}
int points(const Table& t, int segments) {
    int p = 0;
    // Bits 8-11 of each index word hold a segment exponent e, and the segment holds 2^e table
    // points; the sum is the table's point count.
    for (int j = 0; j < segments; ++j) p += 1 << ((t.index[j] >> 8) & 0xF);
    return p;
}
}  // namespace

TEST(Drc, BackgroundWindow1280x720) {
    BgWindow w = backgroundWindow(1280, 720, 6, 6);
    EXPECT_EQ(w.bgw2, 8);
    EXPECT_EQ(w.bgh2, 7);
    EXPECT_EQ(w.bgho, 205);
    EXPECT_EQ(w.bgvo, 119);
    EXPECT_EQ(w.bghskip, 1);
    EXPECT_EQ(w.bgvskip, 3);
    EXPECT_EQ(w.bghno, 6);
    EXPECT_EQ(w.bgvno, 6);
    EXPECT_EQ(w.error, "");
    // reg928 packs bgvo 119 (0x77) high and bgho 205 (0xCD) low; reg932 has bgvskip 3 and bghskip
    // 1 in its top bytes, then bgh2 7 and bgw2 8 as nibbles, then the two block counts of 6.
    EXPECT_EQ(reg928(w), 0x007700CDu);
    EXPECT_EQ(reg932(w), 0x03017866u);
}

TEST(Drc, TwoByTwoBlocksStopAtTheErrorInsteadOfDividingByZero) {
    struct Size {
        int w, h;
    };
    for (Size s : {Size{1280, 720}, Size{1920, 1080}, Size{640, 480}, Size{2592, 1944}, Size{3840, 2160}}) {
        BgWindow w = backgroundWindow(s.w, s.h, 2, 2);
        // With 2x2 blocks every size reports an error starting with this text, yet the block
        // exponent stays in 3..9 and the offsets positive.
        EXPECT_EQ(w.error.rfind("HDR raw internal error", 0), 0u) << s.w << "x" << s.h;
        EXPECT_GE(w.bgw2, 3);
        EXPECT_LE(w.bgw2, 9);
        EXPECT_GT(w.bgho, 0);
        EXPECT_GT(w.bgvo, 0);
    }
}

TEST(Drc, FDeltaOneIsTheIdentity) {
    Curves c;
    CurveParams p;
    p.fDelta = 1.0;
    for (int width : {12, 16}) {
        p.width = width;
        computeCurves(p, c);
        const int n = 1 << width;
        // F has n + 1 entries, with index n included.
        for (int i = 0; i <= n; ++i) ASSERT_EQ(c.F[i], i) << i;
    }
}

TEST(Drc, SegmentCountsAndEveryTableHas32Points) {
    // Segments number width - 7 at these widths; A always uses 16 uniform segments.
    EXPECT_EQ(segmentCount(12), 5);
    EXPECT_EQ(segmentCount(16), 9);
    EXPECT_EQ(segmentCount(20), 13);
    Curves c;
    for (int width : {12, 16, 20}) {
        for (double fDelta : {1.0, 0.001, 0.05}) {
            CurveParams p;
            p.width = width;
            p.fDelta = fDelta;
            p.fContrast = fDelta == 0.05 ? 1.5 : 1.0;
            p.preGamma = 1.8;
            p.pgBlack = 3;
            computeCurves(p, c);
            Table f = compressLog(c.F, width);
            Table pg = compressLog(c.PG, width);
            Table a = compressA(c.A, width);
            EXPECT_EQ(points(f, segmentCount(width)), 32) << width << " " << fDelta;
            EXPECT_EQ(points(pg, segmentCount(width)), 32);
            EXPECT_EQ(points(a, 16), 32);
            const int max = (1 << width) - 1;
            EXPECT_LE(f.value[31], max);
            EXPECT_LE(a.value[31], max);
            // index words count the points before each segment
            int start = 0;
            for (int j = 0; j < segmentCount(width); ++j) {
                // The low byte of each index word counts the points in all earlier segments: 0,
                // then 2^e0, and so on.
                EXPECT_EQ(f.index[j] & 0xFF, start);
                start += 1 << (f.index[j] >> 8);
            }
        }
    }
}

TEST(Drc, IdentityTableFollowsTheCurve) {
    Curves c;
    CurveParams p;
    computeCurves(p, c);
    Table f = compressLog(c.F, 12);
    auto xs = logTablePositions(f, 12);
    ASSERT_EQ(xs.size(), 32u);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(f.value[i], xs[i]);
    // The first 31 values equal their positions; the last is 4095, one below n.
    EXPECT_EQ(f.value[31], 4095);  // the last point is one less
    std::vector<std::int32_t> back;
    curveFromLogTable(f, 12, back);
    // curveFromLogTable turns the identity table back into the identity up to the 31st position.
    for (int i = 0; i <= xs[30]; ++i) ASSERT_EQ(back[i], i);
}

TEST(Drc, ASearchResultIsBroughtToExactly32Points) {
    // exponents of the 16 uniform segments as the search left them
    using E = std::array<int, 16>;
    struct Case {
        E searched, expected;
    };
    const Case cases[] = {
        // 31 points, segment 15 at 0: raising it by one gives 32
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // 26 points, segment 15 at 0: the attempts give 26, 27, 29 and 33
        // lowered to 29; the last segment whose raise fits is raised, over
        // and over: 15 to 1 and 2, then 14 to 1 and 2
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 2}},
        // 31 points ending on an odd total with segment 15 at 1: its steps
        // are even, so the last segment at 0 is raised
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // 30 points, segment 15 already at 3
        {{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 3}},
        // 30 points, segment 15 at 1: raised to 2 gives 32
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        // Whatever the search left, the adjusted exponents must total 32 points.
        const E got = aExponentsTo32(c.searched);
        int total = 0;
        for (int e : got) total += 1 << e;
        EXPECT_EQ(total, 32);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Drc, SliderConversions) {
    struct Case {
        int p;
        double f;
    };
    for (Case c : {Case{9, 0.0009}, Case{10, 0.001}, Case{18, 0.009}, Case{19, 0.01}, Case{27, 0.09}, Case{28, 0.1}}) {
        // Nine slider steps make a decade: 10 is 0.001, 19 is 0.01, 28 is 0.1.
        EXPECT_NEAR(fDeltaFromSlider(c.p), c.f, 1e-12) << c.p;
    }
    for (int p = 1; p <= 37; ++p) EXPECT_EQ(sliderFromFDelta(fDeltaFromSlider(p)), p) << p;
    for (int p = 1; p <= 20; ++p) EXPECT_EQ(sliderFromADelta(aDeltaFromSlider(p)), p) << p;
    for (int p = 0; p <= 10; ++p) EXPECT_EQ(sliderFromAMin(aMinFromSlider(p)), p) << p;
    // The contrast slider counts tenths, so 1.5 is 15.
    EXPECT_EQ(sliderFromFContrast(1.5), 15);
}

TEST(Drc, WidthFromRegisters) {
    // The two register fields pick a width of 12, 16 or 20.
    EXPECT_EQ(widthFromRegisters(0, 2), 12);
    EXPECT_EQ(widthFromRegisters(1, 0), 16);
    EXPECT_EQ(widthFromRegisters(1, 2), 20);
}

TEST(Drc, RegisterOperationsInOrder) {
    Context c = load(reader({}), qv::Chip::QV5310, 12);
    Curves curves;
    c.bghno = 6;
    c.bgvno = 6;
    auto r = recompute(c, 12, curves);
    EXPECT_FALSE(r.error);
    auto ops = applyOps(c, qv::Chip::QV5310);
    // QV5310 gives nine operations: three lists, a write of reg928, two modifies whose values
    // together make reg932, a write of 511 at 940, an operation at 976 masked to 0x3FF, and a list
    // at 980 and 984.
    ASSERT_EQ(ops.size(), 9u);
    EXPECT_EQ(ops[0].kind, RegOp::kList);
    // The first list holds four index words from 944 and then 32 values from 6400; the second ends
    // its values at 6528 + 4 × 31.
    ASSERT_EQ(ops[0].list.size(), 36u);
    EXPECT_EQ(ops[0].list[0].address, 944u);
    EXPECT_EQ(ops[0].list[4].address, 6400u);
    EXPECT_EQ(ops[1].list[0].address, 960u);
    EXPECT_EQ(ops[1].list[35].address, 6528u + 124);
    EXPECT_EQ(ops[2].list[0].address, 1696u);
    EXPECT_EQ(ops[3].address, 928u);
    EXPECT_EQ(ops[3].value, 0x007700CDu);
    EXPECT_EQ(ops[4].kind, RegOp::kModify);
    EXPECT_EQ(ops[4].value | ops[5].value, 0x03017866u);
    EXPECT_EQ(ops[6].address, 940u);
    EXPECT_EQ(ops[6].value, 511u);
    EXPECT_EQ(ops[7].address, 976u);
    EXPECT_EQ(ops[7].mask, 0x3FFu);
    EXPECT_EQ(ops[8].list[0], (RegWrite{980, (1831u << 16) | 2364u}));
    EXPECT_EQ(ops[8].list[1], (RegWrite{984, 1548u}));
    // index bytes: (start & 0x1F) | (e << 5)
    std::uint32_t b0 = ops[0].list[0].value & 0xFF;
    // Each index byte keeps the start in bits 0-4 and the exponent in bits 5-7.
    EXPECT_EQ(b0, (c.f.index[0] & 0x1Fu) | (((c.f.index[0] >> 8) & 7u) << 5));

    Context d = load(reader({}), qv::Chip::QV5320, 12);
    EXPECT_EQ(d.intensityVarTh, 255);
    auto ops2 = applyOps(d, qv::Chip::QV5320);
    // QV5320 ends by writing 48 at 936, the same value as its wdr_max_gain_ratio key.
    EXPECT_EQ(ops2.back().address, 936u);
    EXPECT_EQ(ops2.back().value, 48u);
}

TEST(Drc, BadParametersAreReported) {
    Context c;
    Curves curves;
    c.fDelta = 0;
    // An fDelta of 0 or a negative aDelta make recompute report an error.
    EXPECT_TRUE(recompute(c, 12, curves).error);
    c.fDelta = 0.01;
    c.aDelta = -1;
    EXPECT_TRUE(recompute(c, 12, curves).error);
}

TEST(Drc, KeysOfBothChips) {
    // The value is read from wdr_qcoeff1 and written back under wdr_qcoef1; only QV5310 writes
    // that key, and only QV5320 writes wdr_max_gain_ratio and wdr_intensity_varth.
    Context c = load(reader({{"wdr_qcoeff1", "100"}, {"Virtual_F", "0.002"}}), qv::Chip::QV5310, 12);
    EXPECT_EQ(c.qCoeff[0], 100);
    KeyTexts k = keys(c, qv::Chip::QV5310);
    std::map<std::string, std::string> m(k.begin(), k.end());
    EXPECT_EQ(m.at("wdr_qcoef1"), "100");
    EXPECT_EQ(m.at("Virtual_F"), "0.002");
    EXPECT_EQ(m.count("wdr_max_gain_ratio"), 0u);
    EXPECT_EQ(m.at("wdr_F_index"), "0,769,265,267,13,14,15,16,17,18,19,20,21,22,23,792");
    EXPECT_EQ(m.at("wdr_A_value").substr(0, 12), "256,288,320,");
    KeyTexts k2 = keys(load(reader({}), qv::Chip::QV5320, 12), qv::Chip::QV5320);
    std::map<std::string, std::string> m2(k2.begin(), k2.end());
    EXPECT_EQ(m2.at("wdr_max_gain_ratio"), "48");
    EXPECT_EQ(m2.count("wdr_qcoef1"), 0u);
    EXPECT_EQ(m2.at("wdr_intensity_varth"), "255");
}

TEST(Drc, ManualFModeKeepsItsTableAndResetsBadControls) {
    // Controls ending at x 100 get their last x moved to 4096, n at width 12, while loading, so
    // ensureFControls then returns false.
    Context c = load(reader({{"Virtual_F_Manual", "1"}, {"Virtual_ControlNum", "2"}, {"Virtual_Controls", "0,0,100,50"}}),
                     qv::Chip::QV5310, 12);
    EXPECT_TRUE(c.fManual);
    EXPECT_EQ(c.controls.size(), 2u);
    EXPECT_EQ(c.controls.rbegin()->second.x, 4096);
    EXPECT_FALSE(ensureFControls(c, 12));
    const Table loaded = c.f;
    Curves curves;
    ASSERT_FALSE(recompute(c, 12, curves).error);
    // recompute keeps a manual table as loaded and derives the curve from it, so the curve at each
    // table position equals the table value.
    EXPECT_EQ(c.f, loaded);  // the F table is kept, the curve follows it
    auto xs = logTablePositions(c.f, 12);
    EXPECT_EQ(curves.F[xs[5]], c.f.value[5]);
}

TEST(Drc, ManualFControlPointsAreResetOnLoadEntryAndApplyForEveryWidth) {
    // How manual F mode is reached; each must leave (0, 0) and (n, n) in the
    // keys when the points are missing or end elsewhere.
    enum Route { kLoadMissing, kLoadShort, kEnter, kApply };
    for (int width : {12, 16, 20}) {
        // Each route must leave exactly the points (0, 0) and (n, n) with n = 1 << width.
        const int n = 1 << width;
        const std::string ends = "0,0," + std::to_string(n) + "," + std::to_string(n);
        for (Route route : {kLoadMissing, kLoadShort, kEnter, kApply}) {
            Context c;
            if (route == kLoadMissing) c = load(reader({{"Virtual_F_Manual", "1"}}), qv::Chip::QV5310, width);
            if (route == kLoadShort)
                c = load(reader({{"Virtual_F_Manual", "1"}, {"Virtual_ControlNum", "2"}, {"Virtual_Controls", "0,0,4095,9"}}),
                         qv::Chip::QV5320, width);
            if (route == kEnter) {
                c = load(reader({}), qv::Chip::QV5310, width);
                setFManual(c, true, width);
            }
            if (route == kApply) {
                c = load(reader({{"Virtual_F_Manual", "1"}}), qv::Chip::QV5310, width);
                c.controls.clear();
                Curves curves;
                ASSERT_FALSE(recompute(c, width, curves).error);
            }
            std::map<std::string, std::string> k;
            for (const auto& [key, value] : keys(c, qv::Chip::QV5310)) k[key] = value;
            EXPECT_EQ(k.at("Virtual_F_Manual"), "1") << width << " " << route;
            EXPECT_EQ(k.at("Virtual_ControlNum"), "2") << width << " " << route;
            EXPECT_EQ(k.at("Virtual_Controls"), ends) << width << " " << route;
        }
        // Points that already end at n are kept; leaving manual mode keeps them too.
        Context kept = load(reader({{"Virtual_F_Manual", "1"}, {"Virtual_ControlNum", "3"},
                                    {"Virtual_Controls", "0,0,77,99," + std::to_string(n) + ",5"}}),
                            qv::Chip::QV5310, width);
        EXPECT_EQ(kept.controls.size(), 3u) << width;
        setFManual(kept, false, width);
        EXPECT_EQ(kept.controls.size(), 3u) << width;
    }
}

TEST(Drc, ManualFControlPointsShapeTheTable) {
    Context c = load(reader({{"Virtual_F_Manual", "1"}}), qv::Chip::QV5310, 12);
    // A middle control point is added before dragging it.
    c.controls.emplace(2048, CurveControl{2048, 2048});
    Curves curves;
    recompute(c, 12, curves);
    // lift the middle point: the curve passes through it, the ends stay
    int key = dragF(c, 2048, 1000, 2600, 12, curves);
    EXPECT_EQ(key, 2048);
    EXPECT_EQ(c.controls.at(2048).x, 1000);
    // The curve passes through the dropped point while F[0] stays 0 and the right end keeps x = n.
    EXPECT_EQ(curves.F[1000], 2600);
    EXPECT_EQ(curves.F[0], 0);
    EXPECT_EQ(c.controls.at(4096).x, 4096);
    int points = 0;
    for (int j = 0; j < 5; ++j) points += 1 << (c.f.index[j] >> 8);
    EXPECT_EQ(points, 32);
    auto xs = logTablePositions(c.f, 12);
    // All but the last table value are the curve sampled at the table positions.
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) EXPECT_EQ(c.f.value[i], curves.F[xs[i]]);
    // the right end keeps x = n; points near each other merge
    dragF(c, 4096, 100, 3000, 12, curves);
    // Dragging the right end changes only its y.
    EXPECT_EQ(c.controls.at(4096).x, 4096);
    EXPECT_EQ(c.controls.at(4096).y, 3000);
    key = dragF(c, 2048, 1010, 2620, 12, curves);  // within 50 x 48 of itself only
    EXPECT_EQ(key, 2048);
    // Releasing returns the key the point now has, its x of 1010.
    EXPECT_EQ(releaseF(c, key, 1010, 2620, 12), 1010);
    // At width 20 the x nearness distance is 50 × 256.
    EXPECT_EQ(fSpace(20).nearX, 50 * 256);
}
