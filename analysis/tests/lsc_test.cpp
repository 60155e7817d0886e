/*
 * Tests lens shading calibration. lscAnalyse takes a BGR picture and finds a centre per Bayer
 * colour. It then measures gains along 8 directions of 32 segments, 256 entries per colour, writes
 * the result into the LscModel it is given, and returns corrected samples and pictures. Other
 * tests reach single steps: lscRemosaic with lscCalibrate, lscFillEmptySegments, and lscCorrect,
 * where gain 256 is unity. They also check the outputs: a 2148-byte parameter block, per-driver
 * register lists and keys. A failed analysis leaves the gain tables unchanged.
 */
#include "analysis/lsc.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace qv::analysis;
using qv::BgrImage;

namespace {

// A flat field of levels (r, g, b) at the optical centre (ox, oy), falling off
// radially as 1 - k (d / dmax)^2.
BgrImage vignetted(int W, int H, double ox, double oy, double k, int r, int g, int b) {
    BgrImage img(W, H);
    // dmax2 is the squared half-diagonal. So with k 0.45 and the optic centred, a corner keeps 1 −
    // 0.45 = 55 percent of its level.
    const double dmax2 = double(W) * W / 4 + double(H) * H / 4;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double f = 1.0 - k * ((x - ox) * (x - ox) + (y - oy) * (y - oy)) / dmax2;
            std::uint8_t* p = img.pixel(x, y);
            // BgrImage keeps blue, green and red in bytes 0, 1 and 2 of a pixel.
            p[0] = std::uint8_t(std::lround(b * f));
            p[1] = std::uint8_t(std::lround(g * f));
            p[2] = std::uint8_t(std::lround(r * f));
        }
    return img;
}

// Turns the ordered key list into a map for lookup; a repeated key keeps its last value.
std::map<std::string, std::string> keyMap(const KeyTexts& k) {
    std::map<std::string, std::string> m;
    for (const auto& [key, value] : k) m[key] = value;
    return m;
}

}  // namespace

// One flat-field case: the picture size, the optical centre, and the Bayer start pixel and
// smoothing option passed into LscOptions.
struct FlatCase {
    int W, H;
    double ox, oy;
    int startPixel;
    int smooth;
};
class LscFlatField : public ::testing::TestWithParam<FlatCase> {};

TEST_P(LscFlatField, CorrectedFlatFieldIsFlatInsideTheImageCircle) {
    const FlatCase c = GetParam();
    const int levels[3] = {170, 210, 150};
    BgrImage img = vignetted(c.W, c.H, c.ox, c.oy, 0.45, levels[0], levels[1], levels[2]);
    LscOptions o;
    o.startPixel = c.startPixel;
    o.smooth = c.smooth;
    LscModel model = lscDefaultModel();
    LscAnalysis a = lscAnalyse(img, o, model);
    ASSERT_TRUE(a.ok) << a.error;
    // Every colour's centre found near the optical centre.
    for (int col = 0; col < 4; ++col) {
        // Each centre must land within W/32 + 2 pixels across and H/32 + 2 down of the optical
        // centre; at 640 wide that allows 22 pixels across.
        EXPECT_NEAR(a.calibration.pixelCentre[col][0], c.ox, c.W / 32 + 2) << col;
        EXPECT_NEAR(a.calibration.pixelCentre[col][1], c.oy, c.H / 32 + 2) << col;
    }
    const double radius = std::min(c.W, c.H) / 2.0;
    double worst = 0;
    for (int y = 0; y < c.H; ++y)
        for (int x = 0; x < c.W; ++x) {
            const double dx = x - c.W / 2.0 + 0.5, dy = y - c.H / 2.0 + 0.5;
            if (dx * dx + dy * dy > radius * radius) continue;
            const int col = lscColourAt(c.startPixel, x, y);
            // Colour 0 is red, 3 is blue, and 1 and 2 are the greens. Corrected samples are scaled
            // by 4096, so a green of 210 should read 860160.
            const double level = (col == 0 ? levels[0] : col == 3 ? levels[2] : levels[1]) * 4096.0;
            // correctedSamples is row-major, one entry per mosaic position. Only positions inside
            // the inscribed circle count, and each must be within 2 percent of its level.
            const double v = a.correctedSamples[std::size_t(y) * c.W + x];
            worst = std::max(worst, std::abs(v / level - 1.0));
        }
    EXPECT_LT(worst, 0.02);
    // The uncorrected field was far from flat there.
    const std::uint8_t* corner = img.pixel(int(c.W / 2 - radius * 0.7), int(c.H / 2 - radius * 0.7));
    // At 0.7 of the radius along the diagonal, the uncorrected green must be under 90 percent of
    // its level, so passing the 2 percent check means real correction took place. For 640 by 480,
    // f = 1 − 0.45 × 2 × 168² / 160000 = 0.84.
    EXPECT_LT(corner[1], levels[1] * 0.9);
}
INSTANTIATE_TEST_SUITE_P(Cases, LscFlatField,
                         ::testing::Values(FlatCase{640, 480, 320, 240, 0, 1}, FlatCase{640, 480, 340, 225, 1, 1},
                                           FlatCase{400, 300, 190, 160, 3, 0}));

TEST(Lsc, EmptySegmentsAreFilled) {
    LscTable t{};
    // Direction 0: empty segments 0..2 and 4..9 inside, 11..31 beyond the edge.
    t[3] = 300;
    t[10] = 280;
    // Direction 1: nothing at all -> takes direction 2's first entry.
    // Direction 2: measured from segment 0 to 5.
    for (int s = 0; s < 6; ++s) t[64 + s] = std::uint16_t(256 + s);
    t[64 + 2] = 0;  // one empty segment inside
    // Direction 3: measured everywhere, rising by 4 a segment from 300.
    for (int s = 0; s < 32; ++s) t[96 + s] = std::uint16_t(300 + 4 * s);
    // Directions 4..6 measured everywhere, flat; direction 7 beyond segment 20 empty too.
    for (int i = 128; i < 224; ++i) t[i] = 400;
    for (int s = 0; s <= 20; ++s) t[224 + s] = 400;
    // want starts as a copy, so every measured entry must come through unchanged.
    LscTable want = t;
    // Empty segments inside take the next measured value outward: segments 0..2 take 300 from
    // segment 3, and segments 4..9 take 280 from segment 10.
    for (int i = 0; i < 3; ++i) want[i] = 300;
    for (int i = 4; i < 10; ++i) want[i] = 280;
    // Beyond its edge direction 0 follows direction 7 while that has samples
    // (flat), then, with no neighbour left, the line 300 -> 280.
    for (int i = 11; i <= 20; ++i) want[i] = 280;
    // The line falls 20 over 7 segments and never below 1; segment 21 gets 280 − 20 × 11 / 7 =
    // 249.
    for (int i = 21; i < 32; ++i) want[i] = std::uint16_t(std::max(280 - 20 * (i - 10) / 7, 1));
    for (int i = 32; i < 64; ++i) want[i] = 256;
    want[64 + 2] = 259;
    // Direction 2 follows direction 3's rise from segment 5: 261 x (300 + 4 s) / 320.
    for (int s = 6; s < 32; ++s) want[64 + s] = std::uint16_t(261 * (300 + 4 * s) / 320);
    // Direction 7 follows direction 6 (flat) and direction 0 (empty there).
    for (int s = 21; s < 32; ++s) want[224 + s] = 400;
    lscFillEmptySegments(t);
    EXPECT_EQ(t, want);
    LscTable none{};
    // A table with no measured entry has nothing to spread from, so it stays all zero.
    lscFillEmptySegments(none);
    EXPECT_EQ(none, LscTable{});
}

TEST(Lsc, CalibratedTablesHaveNoZeroGains) {
    // Axis directions run out of picture long before 32 segments: their runs
    // of empty segments must not leave zeros behind.
    BgrImage img = vignetted(320, 240, 160, 120, 0.4, 200, 200, 200);
    LscModel model = lscDefaultModel();
    // With a 320 by 240 picture, more than 20 of the 1024 segment counts are zero, yet every table
    // entry must still be positive.
    LscAnalysis a = lscAnalyse(img, LscOptions{}, model);
    ASSERT_TRUE(a.ok);
    int empty = 0;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i) {
            EXPECT_GT(a.calibration.table[c][i], 0) << c << "/" << i;
            empty += a.calibration.count[c][i] == 0;
        }
    EXPECT_GT(empty, 20);
}

TEST(Lsc, StartPixelMapsColoursToPositions) {
    // The red channel's optical centre sits apart from the others.
    BgrImage img(480, 360);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 480; ++x) {
            auto fall = [&](double ox, double oy) {
                return 1.0 - 0.4 * ((x - ox) * (x - ox) + (y - oy) * (y - oy)) / (240.0 * 240 + 180.0 * 180);
            };
            std::uint8_t* p = img.pixel(x, y);
            // Red falls off from (180,150), while green and blue fall off from (280,200).
            p[2] = std::uint8_t(200 * fall(180, 150));
            p[1] = std::uint8_t(200 * fall(280, 200));
            p[0] = std::uint8_t(200 * fall(280, 200));
        }
    for (int s : {0, 1, 3}) {
        // A fresh default model for each start pixel, so each pass checks only what its own
        // analysis wrote.
        LscOptions o;
        o.startPixel = s;
        LscModel model = lscDefaultModel();
        LscAnalysis a = lscAnalyse(img, o, model);
        ASSERT_TRUE(a.ok);
        // These cases fit position = colour XOR start pixel: red lands at position s, and the
        // model's slopes at p come from the calibration's colour p ^ s.
        const int redPos = lscPositionOfColour(s, 0);
        EXPECT_EQ(model.centre[redPos], a.calibration.centre[0]) << s;
        EXPECT_EQ(model.rdsparam[redPos], a.calibration.table[0]);
        EXPECT_NEAR(a.calibration.pixelCentre[0][0], 180, 16);
        EXPECT_NEAR(a.calibration.pixelCentre[3][0], 280, 16);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(model.mxtn[p], a.calibration.mxtn[p ^ s]);
        // For these start pixels, the R edit box takes the pixel centre of colour s.
        EXPECT_EQ(a.editR, a.calibration.pixelCentre[s == 0 ? 0 : s == 1 ? 1 : 3]);
    }
    EXPECT_EQ(lscPositionOfColour(1, 0), 1);  // start pixel Gr: R lands in the gr keys
    EXPECT_EQ(lscPositionOfColour(3, 0), 3);  // start pixel B reverses the four positions
    EXPECT_EQ(lscPositionOfColour(3, 1), 2);
}

TEST(Lsc, SegmentShiftFromTheGrCentre) {
    BgrImage img(1920, 64);
    std::fill(img.data.begin(), img.data.end(), 120);
    LscOptions o;
    o.manual = true;
    o.centerType = 1;
    o.editR = {960, 32};
    o.editG = {960, 32};
    o.editB = {960, 32};
    auto m = lscRemosaic(img, 0);
    // The largest squared distance from the middle of 1920 by 64 is 960² + 32² = 922624. Shift 15
    // keeps it inside 32 segments, since 922624 >> 15 = 28. Centres are held on a 1024 scale, so x
    // 960 appears as 512.
    LscCalibration cal = lscCalibrate(m.data(), 1920, 64, o);
    ASSERT_TRUE(cal.ok);
    EXPECT_EQ(cal.shift, 15);  // log2(960^2) = 19.81 -> 20 - 5
    EXPECT_EQ(cal.band, 22);
    EXPECT_EQ(cal.centre[1][0], 512);
    EXPECT_EQ(cal.level[2], cal.level[1]);  // manual centres: Gb takes Gr's level
    o.segRadius = 13;
    // A nonzero segRadius replaces the automatic shift.
    EXPECT_EQ(lscCalibrate(m.data(), 1920, 64, o).shift, 13);
    // Bands by width.
    for (auto [w, band] : {std::pair{640, 12}, std::pair{1000, 12}, std::pair{1280, 22}, std::pair{2592, 80}}) {
        BgrImage im(w, 32);
        std::fill(im.data.begin(), im.data.end(), 90);
        LscOptions oo = o;
        oo.editR = oo.editG = oo.editB = {w / 2, 16};
        auto mm = lscRemosaic(im, 0);
        EXPECT_EQ(lscCalibrate(mm.data(), w, 32, oo).band, band) << w;
    }
}

TEST(Lsc, WeightFlattensTheRiseBeyondN0) {
    BgrImage img = vignetted(320, 240, 160, 120, 0.5, 200, 200, 200);
    auto m = lscRemosaic(img, 0);
    LscOptions full, half;
    half.weights[0] = 50;  // EditC1: direction 0
    LscCalibration a = lscCalibrate(m.data(), 320, 240, full);
    LscCalibration b = lscCalibrate(m.data(), 320, 240, half);
    ASSERT_TRUE(a.ok && b.ok);
    // The Gr centre is taken back from the 1024 scale to pixels. mcorner is its squared distance
    // to the nearest corner, and n0 is two thirds of that distance's segment index.
    const long long gx = (long long)a.centre[1][0] * 320 >> 10, gy = (long long)a.centre[1][1] * 240 >> 10;
    const long long mcorner = std::min({gx * gx + gy * gy, (319 - gx) * (319 - gx) + gy * gy,
                                        gx * gx + (239 - gy) * (239 - gy), (319 - gx) * (319 - gx) + (239 - gy) * (239 - gy)});
    const int n0 = int(((mcorner >> a.shift) * 2) / 3);
    ASSERT_GT(n0, 0);
    ASSERT_LT(n0, 31);
    for (int c = 0; c < 4; ++c) {
        // Past n0, direction 0 is pulled halfway towards its value at segment n0 − 1; for example,
        // with a pivot of 300, an entry of 340 becomes (340 − 300) × 50 / 100 + 300 = 320.
        const int pivot = a.table[c][n0 - 1];
        EXPECT_EQ(b.table[c][n0 - 1], pivot);
        for (int s = n0; s < 32; ++s) EXPECT_EQ(b.table[c][s], (a.table[c][s] - pivot) * 50 / 100 + pivot) << s;
        // The right side barely moves: only the in-place angular smoothing
        // carries the change around, a tenth at each direction.
        for (int s = 0; s < 32; ++s) EXPECT_NEAR(b.table[c][4 * 32 + s], a.table[c][4 * 32 + s], 1);
    }
    // Weights are held to 50..100.
    EXPECT_EQ(lscClampWeight(20), 50);
    EXPECT_EQ(lscClampWeight(130), 100);
}

TEST(Lsc, CentreFarFromEveryCornerLeavesTheDirectionsUnflattened) {
    // n0 = ((nearest corner distance^2 >> shift) x 2) / 3 from the Gr centre;
    // at 32 or more there is no segment left to flatten and the weights do
    // nothing, below it the weights flatten the rise.
    struct Case {
        int W, H, cx, cy, segRadius;
        bool flattened;
    };
    const Case cases[] = {
        {1920, 64, 960, 32, 13, false},  // n0 75
        {1920, 64, 960, 32, 14, false},  // n0 37
        {1920, 64, 960, 32, 0, true},    // automatic shift 15: n0 18
        {320, 240, 160, 120, 0, true},
    };
    for (const Case& c : cases) {
        BgrImage img = vignetted(c.W, c.H, c.cx, c.cy, 0.5, 200, 200, 200);
        LscOptions full;
        full.manual = true;
        full.centerType = 3;
        full.editR = full.editG = full.editB = {c.cx, c.cy};
        full.segRadius = c.segRadius;
        LscOptions half = full;
        half.weights.fill(50);
        const auto m = lscRemosaic(img, 0);
        // Same picture, centres and shift for both runs; only the weights differ. segRadius 0
        // leaves the shift automatic.
        const LscCalibration a = lscCalibrate(m.data(), c.W, c.H, full);
        const LscCalibration b = lscCalibrate(m.data(), c.W, c.H, half);
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_EQ(a.table == b.table, !c.flattened) << c.W << " shift " << a.shift;
    }
}

TEST(Lsc, FailuresKeepTheModel) {
    LscModel model = lscDefaultModel();
    model.rdsparam[0][5] = 999;
    const LscModel before = model;
    // An empty picture fails with its message before anything is written to the model.
    LscAnalysis a = lscAnalyse(BgrImage{}, LscOptions{}, model);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "Please load an image first!");
    EXPECT_EQ(model, before);

    BgrImage img = vignetted(64, 48, 32, 24, 0.3, 100, 100, 100);
    LscOptions o;
    o.manual = true;
    o.centerType = 0;
    o.editR = {0, 20};
    o.editG = {30, 20};
    o.editB = {30, 20};
    o.segRadius = 9;
    // With manual centres, an R edit box at x 0 fails the centre check, and the gain tables stay
    // as they were.
    a = lscAnalyse(img, o, model);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "Center coordinate value are error!");
    EXPECT_EQ(model.rdsparam, before.rdsparam);
    EXPECT_EQ(model.segrds, 9);  // the shift becomes what the edit held
    // "Auto" ignores the edit boxes even in "Manual".
    o.centerType = 4;
    EXPECT_TRUE(lscAnalyse(img, o, model).ok);
}

TEST(Lsc, IspDivider) {
    // A zero denominator gives 255, or 4095 when the last argument is true; a negative one gives
    // 0.
    EXPECT_EQ(lscIspDivide(1000, 0, false), 255);
    EXPECT_EQ(lscIspDivide(1000, 0, true), 4095);
    EXPECT_EQ(lscIspDivide(1000, -5, false), 0);
    EXPECT_EQ(lscIspDivide(100, 200, false), 0);  // denominator above 32, not below the numerator
    EXPECT_EQ(lscIspDivide(100, 7, false), 14);   // small denominators unshifted
    // Only the low 16 bits of the numerator take part: 70000 becomes 4464, and 4464 / 7 = 637.
    EXPECT_EQ(lscIspDivide(70000, 7, false), (70000 & 0xFFFF) / 7);
    // 100 * 65536 / (200 * 455): the real ratio is 72.0
    EXPECT_EQ(lscIspDivide(100LL * 65536, 200LL * 455, false), 72);
    // 300 << 10 is 307200, and 307200 / 1920 = 160; the result must be within one of that.
    EXPECT_NEAR(lscIspDivide(300LL << 10, 1920, true), 160, 1);
}

TEST(Lsc, NeutralTablesLeaveSamplesAlone) {
    LscModel m = lscDefaultModel();  // all gains 256, no elliptic term
    std::vector<std::uint32_t> in(64 * 48), out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::uint32_t((i * 977) % 0xFFFFF);
    // Inputs stay below 0xFFFFF, and unity gains of 256 must copy them unchanged.
    lscCorrect(in.data(), out.data(), 64, 48, m, true);
    EXPECT_EQ(out, in);
    m.rdsparam[0].fill(512);  // position r doubles, clamped at 20 bits
    // out[0] and out[2*64+2] lie on an even row and an even column, the r position, so they
    // double. out[1] is at another position and keeps its value.
    lscCorrect(in.data(), out.data(), 64, 48, m, true);
    EXPECT_EQ(out[0], std::min<std::uint32_t>(in[0] * 2, 0xFFFFF));
    EXPECT_EQ(out[1], in[1]);
    EXPECT_EQ(out[2 * 64 + 2], std::min<std::uint32_t>(in[2 * 64 + 2] * 2, 0xFFFFF));
    // With the last argument false, the output equals the input even though the r gains are
    // doubled.
    lscCorrect(in.data(), out.data(), 64, 48, m, false);
    EXPECT_EQ(out, in);
    // The elliptic term is 1.0 at the picture's centre.
    m = lscDefaultModel();
    m.adjust = 16;
    // With adjust 16, the gain is unity at the picture centre (32,24) and larger at the corner.
    EXPECT_EQ(lscGainAt(m, 64, 48, 32, 24), 256);
    EXPECT_GT(lscGainAt(m, 64, 48, 0, 0), 256);
}

TEST(Lsc, DemosaicOfAUniformColourKeepsIt) {
    BgrImage img(20, 14);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* p = img.pixel(x, y);
            p[0] = 40;
            p[1] = 120;
            p[2] = 200;
        }
    for (int s = 0; s < 4; ++s) {
        auto m = lscRemosaic(img, s);
        // The first mosaic sample is red for start pixel 0, blue for 3 and green for 1 and 2.
        // Demosaicing a single uniform colour must give back the picture byte for byte.
        EXPECT_EQ(m[0], s == 0 ? 200 : s == 3 ? 40 : 120);
        BgrImage back = lscDemosaic(m.data(), 20, 14, s);
        EXPECT_EQ(back.data, img.data) << s;
    }
}

TEST(Lsc, ParamBlockLayout) {
    LscModel m = lscDefaultModel();
    m.segrds = 14;
    m.centre[1] = {-2, 700};
    m.mxtn[3][7] = 0x1234;
    m.rdsparam[0][0] = 0x0102;
    m.rdsparam[3][255] = 0xBEEF;
    auto b = lscParamBlock(m);
    // The checks fix the layout. segrds takes 4 little-endian bytes at 0. The four centres follow
    // as 32-bit x,y pairs from byte 4, with gr x at 12. Then come 4 × 8 16-bit slopes from 36, and
    // 4 × 256 16-bit gains from 100 to 2147.
    ASSERT_EQ(b.size(), 2148u);
    EXPECT_EQ(b[0], 14);
    EXPECT_EQ(b[1] | b[2] | b[3], 0);
    EXPECT_EQ(b[4], 512 & 0xFF);
    EXPECT_EQ(b[5], 512 >> 8);
    EXPECT_EQ(b[12], 0xFE);  // gr x = -2, two's complement
    EXPECT_EQ(b[15], 0xFF);
    EXPECT_EQ(b[16] | (b[17] << 8), 700);
    EXPECT_EQ(b[36], 192);  // mxtn r[0]
    EXPECT_EQ(b[36 + 3 * 16 + 14], 0x34);
    EXPECT_EQ(b[36 + 3 * 16 + 15], 0x12);
    EXPECT_EQ(b[100], 0x02);
    EXPECT_EQ(b[101], 0x01);
    EXPECT_EQ(b[2146], 0xEF);
    EXPECT_EQ(b[2147], 0xBE);

    // The camera reads back what was sent; a short block changes nothing.
    LscModel back = lscDefaultModel();
    back.adjust = 7;
    // adjust is not in the block, so parsing leaves it at 7. A block one byte short returns false
    // and changes nothing.
    ASSERT_TRUE(lscParseParamBlock(b.data(), b.size(), back));
    EXPECT_EQ(back.segrds, 14);
    EXPECT_EQ(back.centre, m.centre);
    EXPECT_EQ(back.mxtn, m.mxtn);
    EXPECT_EQ(back.rdsparam, m.rdsparam);
    EXPECT_EQ(back.adjust, 7);
    LscModel untouched = lscDefaultModel();
    EXPECT_FALSE(lscParseParamBlock(b.data(), b.size() - 1, untouched));
    EXPECT_EQ(untouched, lscDefaultModel());
}

TEST(Lsc, RegisterListsForOldDrivers) {
    LscModel m = lscDefaultModel();
    m.segrds = 15;
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 256; ++i) m.rdsparam[p][i] = std::uint16_t(p * 1000 + i);
    m.mxtn[0] = {1, 2, 3, 4, 5, 6, 0x7FF, 8};
    // f[0] is register 8 holding 0x12345678 with bit 0x100 added. f[1] is 0xAABBCCDD with its top
    // byte replaced by segrds 15. Centres scale from 1024 to the picture, so 512 × 1920 >> 10 =
    // 960, with y in the high half.
    auto lists = lscRegisterLists(m, 1920, 1080, 0x12345678, 0xAABBCCDD);
    ASSERT_EQ(lists.size(), 4u);
    const auto& f = lists[0];
    // The list for r holds register 8 and 0x1D0, then four centre words and sixteen slope words at
    // 0x1F0..0x22C, two slopes per word, with 0x7FF coming out as 0x3FF. It ends with 128 table
    // words from 0x1000, two gains each; directions run inner, so a direction's next pair of
    // segments comes eight words later.
    ASSERT_EQ(f.size(), 2u + 4 + 16 + 128);
    EXPECT_EQ(f[0], (RegWrite{8, 0x12345778}));
    EXPECT_EQ(f[1], (RegWrite{0x1D0, 0x0FBBCCDD}));
    EXPECT_EQ(f[2], (RegWrite{0x1C0, (540u << 16) | 960u}));  // r centre 512, 512
    EXPECT_EQ(f[3], (RegWrite{0x1C4, ((150u * 1080 >> 10) << 16) | (679u * 1920 >> 10)}));
    EXPECT_EQ(f[6], (RegWrite{0x1F0, (2u << 16) | 1u}));
    EXPECT_EQ(f[9], (RegWrite{0x1FC, (8u << 16) | 0x3FFu}));
    EXPECT_EQ(f[10].address, 0x200u);
    EXPECT_EQ(f[21].address, 0x22Cu);
    // Table registers: segment pairs outer, directions inner.
    EXPECT_EQ(f[22], (RegWrite{0x1000, (1u << 16) | 0u}));       // dir 0, segments 0 and 1
    EXPECT_EQ(f[23], (RegWrite{0x1004, (33u << 16) | 32u}));     // dir 1
    EXPECT_EQ(f[30], (RegWrite{0x1020, (3u << 16) | 2u}));       // dir 0, segments 2 and 3
    EXPECT_EQ(f.back().address, 0x11FCu);
    ASSERT_EQ(lists[1].size(), 128u);
    // Lists 1..3 hold only the other colours' 128 table words, continuing from 0x1200 to 0x17FC,
    // with each gain kept to 12 bits.
    EXPECT_EQ(lists[1][0], (RegWrite{0x1200, ((1001u & 0xFFF) << 16) | (1000u & 0xFFF)}));
    EXPECT_EQ(lists[3].back().address, 0x17FCu);
    EXPECT_EQ(lists[3].back().value, (((3000u + 255) & 0xFFF) << 16) | ((3000u + 254) & 0xFFF));
}

TEST(Lsc, ApplyPlanPerChipAndDriver) {
    LscModel m = lscDefaultModel();
    // On QV5310, driver 122 gets the four register lists, while 123 gets the parameter block and
    // the enable bit. QV5320 uses the block at both 100 and 130, with no lists.
    auto old = lscApplyPlan(qv::Chip::QV5310, 122, m, 640, 480, 8, 0);
    EXPECT_FALSE(old.useParamBlock);
    EXPECT_EQ(old.lists.size(), 4u);
    auto now = lscApplyPlan(qv::Chip::QV5310, 123, m, 640, 480, 8, 0);
    EXPECT_TRUE(now.useParamBlock);
    EXPECT_TRUE(now.setEnableBit);
    EXPECT_EQ(now.paramCode, 0x4004693Cu);
    EXPECT_EQ(now.paramBlock, lscParamBlock(m));
    for (int v : {100, 130}) {
        auto q = lscApplyPlan(qv::Chip::QV5320, v, m, 640, 480, 8, 0);
        EXPECT_TRUE(q.useParamBlock);
        EXPECT_EQ(q.paramCode, 0x40046806u);
        EXPECT_TRUE(q.lists.empty());
    }
}

TEST(Lsc, ChipCodesOfTheCalibration) {
    EXPECT_TRUE(lscChipCodes(qv::Chip::QV5310).touchesAutoContrast);
    EXPECT_FALSE(lscChipCodes(qv::Chip::QV5320).touchesAutoContrast);
    EXPECT_EQ(lscChipCodes(qv::Chip::QV5320).getSensorMode, 0x80046D08u);
}

TEST(Lsc, KeysRoundTripInTheirWritingOrder) {
    // A file without the keys gives the defaults, including the tab-laid table text.
    LscModel d = lscLoadKeys([](const std::string&, const std::string& def) { return def; });
    EXPECT_EQ(d, lscDefaultModel());
    EXPECT_EQ(d.segrds, 15);
    EXPECT_EQ(d.centre, (decltype(d.centre){{{512, 512}, {679, 150}, {681, 150}, {544, 150}}}));
    EXPECT_EQ(d.mxtn[0], (LscSlopes{192, 340, 340, 192, 192, 340, 340, 192}));
    EXPECT_EQ(d.mxtn[3], (LscSlopes{53, 1233, 1087, 60, 351, 186, 211, 309}));
    for (const auto& table : d.rdsparam) EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](int g) { return g == 256; }));
    EXPECT_EQ(d.vepm, (decltype(d.vepm){1024, 0, 1024, 0, 0}));
    EXPECT_EQ(d.adjust, 0);
    EXPECT_EQ(d.enable, 0);
    LscModel m = lscDefaultModel();
    m.enable = 1;
    m.segrds = 14;
    m.centre[2] = {600, 140};
    m.rdsparam[1][0] = 300;
    m.vepm = {1000, -3, 990, 4, 12};
    KeyTexts k = lscSaveKeys(m);
    std::vector<std::string> order;
    for (const auto& [key, value] : k) order.push_back(key);
    // Keys come out in this fixed order. Centres are written as "x, y" with a space, and gain
    // tables end with a comma; vepm does not. Reading them back must give the same model.
    EXPECT_EQ(order, (std::vector<std::string>{"enable", "lsc_ctr_r", "lsc_ctr_gr", "lsc_ctr_gb", "lsc_ctr_b", "lsc_segrds",
                                               "lsc_mxtn_r", "lsc_mxtn_gr", "lsc_mxtn_gb", "lsc_mxtn_b", "lsc_rdsparam_r",
                                               "lsc_rdsparam_gr", "lsc_rdsparam_gb", "lsc_rdsparam_b", "lsc_adjust",
                                               "lsc_vepm"}));
    auto km = keyMap(k);
    EXPECT_EQ(km["lsc_ctr_gb"], "600, 140");
    EXPECT_EQ(km["lsc_mxtn_gr"], "42,1539,781,83,488,134,264,248");
    EXPECT_EQ(km["lsc_rdsparam_gr"].substr(0, 8), "300,256,");
    EXPECT_EQ(km["lsc_rdsparam_gr"].back(), ',');
    EXPECT_EQ(km["lsc_vepm"], "1000,-3,990,4,12");
    LscModel back = lscLoadKeys([&](const std::string& key, const std::string& def) {
        auto it = km.find(key);
        return it == km.end() ? def : it->second;
    });
    EXPECT_EQ(back, m);
}

TEST(Lsc, PicturesTooSmallToMeasureAreRefused) {
    LscModel model = lscDefaultModel();
    BgrImage img(31, 200);
    std::fill(img.data.begin(), img.data.end(), 100);
    // A picture 31 wide is refused with kLscTooSmall and the model is left alone; 32 by 32 is
    // accepted.
    LscAnalysis a = lscAnalyse(img, LscOptions{}, model);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, kLscTooSmall);
    EXPECT_EQ(model, lscDefaultModel());
    BgrImage ok(32, 32);
    std::fill(ok.data.begin(), ok.data.end(), 100);
    EXPECT_TRUE(lscAnalyse(ok, LscOptions{}, model).ok);
}

TEST(Lsc, CentreEditBoxes) {
    LscModel m = lscDefaultModel();  // r 512,512; gr 679,150; b 544,150
    m.centre[3] = {1024, 1024};
    // Centres map to pixels as c × size / 1024, so 512 becomes 320 of 640. A value of 1024 would
    // give 640 and is pulled back to 639.
    auto e = lscCentreEdits(m, 640, 480);
    EXPECT_EQ(e.r, (std::array<int, 2>{320, 240}));
    EXPECT_EQ(e.g, (std::array<int, 2>{679 * 640 / 1024, 150 * 480 / 1024}));
    EXPECT_EQ(e.b, (std::array<int, 2>{639, 479}));  // kept inside the picture
    // Edit values are held to 1..size − 1.
    EXPECT_EQ(lscClampCentreEdit(0, 640), 1);
    EXPECT_EQ(lscClampCentreEdit(-5, 640), 1);
    EXPECT_EQ(lscClampCentreEdit(640, 640), 639);
    EXPECT_EQ(lscClampCentreEdit(200, 640), 200);
}

// The analysis is tuned for speed; what it computes must not move by a bit.
// The fingerprint of a whole analysis of a noisy, off-centre flat field
// (tables, slopes, centres, levels, sample counts, the corrected samples and
// both pictures) was taken before the tuning.
TEST(Lsc, WholeAnalysisKeepsItsFingerprint) {
    // A 1000 by 600 flat field centred off the middle at (540,280). Each channel gets noise from a
    // linear congruential generator: seed >> 29 is 0..7, so the noise runs −4..3.
    BgrImage img(1000, 600);
    std::uint32_t seed = 7;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const double dx = x - 540.0, dy = y - 280.0;
            const double fall = 1.0 - 0.5 * (dx * dx + dy * dy) / (520.0 * 520.0 + 320.0 * 320.0);
            const int level[3] = {170, 200, 150};
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                img.pixel(x, y)[c] = std::uint8_t(std::clamp(int(level[c] * fall) + int(seed >> 29) - 4, 0, 255));
            }
        }
    // A 64-bit FNV-1a hash over every byte of the results, for start pixels 0 and 3. Each step is
    // a one-to-one map of h, so a change in any single byte changes the final value.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const std::uint8_t*>(p)[i]) * 1099511628211ull;
    };
    for (int startPixel : {0, 3}) {
        LscOptions o;
        o.startPixel = startPixel;
        LscModel model = lscDefaultModel();
        const LscAnalysis a = lscAnalyse(img, o, model);
        ASSERT_TRUE(a.ok);
        const LscCalibration& c = a.calibration;
        mix(&c.shift, sizeof c.shift);
        mix(c.pixelCentre.data(), sizeof c.pixelCentre);
        mix(c.centre.data(), sizeof c.centre);
        mix(c.level.data(), sizeof c.level);
        mix(c.mxtn.data(), sizeof c.mxtn);
        mix(c.table.data(), sizeof c.table);
        mix(c.count.data(), sizeof c.count);
        mix(a.correctedSamples.data(), a.correctedSamples.size() * 4);
        mix(a.source.data.data(), a.source.data.size());
        mix(a.corrected.data.data(), a.corrected.data.size());
    }
    constexpr std::uint64_t kFingerprint = 9816669208909120432ull;
    EXPECT_EQ(h, kFingerprint) << h;
}
