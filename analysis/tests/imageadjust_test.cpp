// The image adjustment core: stored saturations (2.0 stays full), the area
// registers, the keys, the UV markers, and the fit of the areas to a chart.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "analysis/imageadjust.h"

namespace qv::analysis::ia {
namespace {

TEST(ImageAdjust, SaturationFactorsStoreRoundedAndLimitedToTheirByte) {
    struct Case {
        double factor;
        int stored;
    };
    // A factor of 1.0 stores as 128, so the stored byte is factor times 128, rounded and limited
    // to 0..255. For example, 1.09375 gives 140, 0.004 gives 0.512 and so 1, 1.99 gives 254.72 and
    // so 255, and 2.0 gives 256, held at 255.
    for (Case c : {Case{1.0, 128}, Case{1.09375, 140}, Case{0.5, 64}, Case{0.0, 0}, Case{1.99, 255},
                   Case{2.0, 255}, Case{3.5, 255}, Case{-0.4, 0}, Case{0.004, 1}})
        EXPECT_EQ(saturationByte(c.factor), c.stored) << c.factor;
}

TEST(ImageAdjust, EachAreaGoesToItsRegisterAsSaturationAndSignedHue) {
    // The low 16 bits carry the hue as a signed byte (-5 becomes 0xFB), and the bits from 16
    // upward carry the saturation (140 becomes 0x8C).
    EXPECT_EQ(areaRegister(-5, 140), 0x008C00FBu);
    Model m;
    m.hue[7] = -45;
    m.saturation[7] = 255;
    // There is one write per area, four bytes apart from 0x488. A default area writes saturation
    // 128 with hue 0, and area 7 writes 0xFF00D3 at 0x4A4, since -45 is 0xD3.
    const auto w = registers(m);
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[0], (RegWrite{0x488, 0x800000}));
    EXPECT_EQ(w[7], (RegWrite{0x4A4, 0xFF00D3}));
}

TEST(ImageAdjust, KeysReadTheirDefaultsAndRoundTrip) {
    std::map<std::string, std::string> file;
    auto reader = [&file](const std::string& k, const std::string& d) {
        auto it = file.find(k);
        return it == file.end() ? d : it->second;
    };
    EXPECT_EQ(load(reader), Model{});
    // Hue 300 is too big for a signed byte and is held at 127. The saturation list accepts hex and
    // spaces; having only two entries, it leaves areas 2..7 at 128.
    file = {{"ia_hue", "-5,300,0,0,0,0,0,45"}, {"ia_saturation", "140, 0x40"}, {"ia_offset_v", "7"},
            {"ia_poster_y", "1,2,3,4"}};
    const Model m = load(reader);
    EXPECT_EQ(m.hue[0], -5);
    EXPECT_EQ(m.hue[1], 127) << "limited to its signed byte";
    EXPECT_EQ(m.saturation[1], 64);
    EXPECT_EQ(m.saturation[2], 128) << "a short list keeps the defaults";
    EXPECT_EQ(m.offsetV, 7);
    file.clear();
    // Saving and reloading must give back the same Model. Lists are written in full with no
    // spaces, and the contrast mode, never set, writes its default 12.
    for (const auto& [k, v] : keys(m)) file[k] = v;
    EXPECT_EQ(file["ia_hue"], "-5,127,0,0,0,0,0,45");
    EXPECT_EQ(file["ia_saturation"], "140,64,128,128,128,128,128,128");
    EXPECT_EQ(file["ia_contrast_mode"], "12");
    EXPECT_EQ(load(reader), m);
}

TEST(ImageAdjust, AMarkerDraggedGivesTheAreaItsAngleAndDistance) {
    // For every area and each of three hue and saturation pairs, areaAt at radius 80 must undo
    // markerPosition: the hue exactly and the saturation within 1e-9.
    for (int k = 0; k < kAreas; ++k)
        for (Area a : {Area{0, 1.0}, Area{-30, 0.5}, Area{44, 1.75}}) {
            const Point p = markerPosition(k, a, 80);
            const Area back = areaAt(k, p, 80);
            EXPECT_EQ(back.hue, a.hue) << k;
            EXPECT_NEAR(back.saturation, a.saturation, 1e-9) << k;
        }
    // Area 0 with hue 0 and saturation 1.0 lies at 22.5 degrees, at the full radius.
    EXPECT_NEAR(markerPosition(0, {0, 1.0}, 100).x, 100 * std::cos(22.5 * M_PI / 180), 1e-9);
    // A point far outside the circle gives saturation kMaxSaturation.
    EXPECT_EQ(areaAt(2, {0, 500}, 80).saturation, kMaxSaturation) << "no further than storable";
}

// Sums the absolute R, G and B differences over the first 18 patches.
double chromaError(const ccm::Patches& a, const ccm::Patches& b) {
    double e = 0;
    for (int i = 0; i < 18; ++i) e += std::abs(a.R[i] - b.R[i]) + std::abs(a.G[i] - b.G[i]) + std::abs(a.B[i] - b.B[i]);
    return e;
}

TEST(ImageAdjust, TheFitUndoesAnAreaTurnAndADullingOfTheChart) {
    // Every area is dulled to 0.8, and areas 3 and 4 are also turned by -12. Fitting the resulting
    // camera patches back to the target must turn those two areas positively and cut the error
    // below 35 percent. It must also keep every saturation positive and every hue within
    // kHueLimit.
    Areas off{};
    for (Area& a : off) a.saturation = 0.8;
    off[3] = {-12, 0.8};
    off[4] = {-12, 0.8};
    const ccm::Patches target = ccm::referencePatches();
    const ccm::Patches camera = adjusted(target, off);
    const Areas a = fit(camera, target, {});
    for (int k : {3, 4}) EXPECT_GT(a[k].hue, 0) << "turned back: " << k;
    EXPECT_LT(chromaError(adjusted(camera, a), target), 0.35 * chromaError(camera, target));
    for (const Area& x : a) {
        EXPECT_GT(x.saturation, 0);
        EXPECT_LE(std::abs(x.hue), kHueLimit);
    }
}

TEST(ImageAdjust, AHueShiftBeyondFortyFiveDegreesIsStoredAsFortyFive) {
    Areas off{};
    for (Area& a : off) a.hue = -60;
    // With every area turned by -60, at least four fitted hues must come out exactly at kHueLimit.
    const Areas a = fit(adjusted(ccm::referencePatches(), off), ccm::referencePatches(), {});
    int limited = 0;
    for (const Area& x : a) limited += x.hue == kHueLimit;
    EXPECT_GE(limited, 4);
}

TEST(ImageAdjust, SmallChangesBelowTheThresholdsAreLeftNeutral) {
    Areas off{};
    off[3] = {-3, 0.95};
    const ccm::Patches target = ccm::referencePatches();
    // The thresholds {5, 0.1} are larger than a 3-degree turn and a 0.05 saturation drop, so every
    // area stays neutral.
    const Areas a = fit(adjusted(target, off), target, {5, 0.1});
    for (const Area& x : a) EXPECT_EQ(x, (Area{0, 1.0}));
}

}  // namespace
}  // namespace qv::analysis::ia
