#include <gtest/gtest.h>

#include <cmath>

#include "analysis/colorerror.h"

using namespace qv::analysis;
using namespace qv::analysis::colorerror;

TEST(ColorError, Ciede2000PublishedPairs) {
    // The 34 test pairs published with the CIEDE2000 implementation notes of
    // Sharma, Wu and Dalal (2005).
    struct Pair {
        double L1, a1, b1, L2, a2, b2, dE;
    };
    const Pair pairs[] = {
        {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
        {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
        {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
        {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
        {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
        {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
        {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
        {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
        {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
        {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
        {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
        {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
        {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
        {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
        {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
        {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
        {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
        {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
        {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
        {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
    };
    int n = 0;
    for (const Pair& p : pairs) {
        ++n;
        De2000 d = ciede2000(p.L1, p.a1, p.b1, p.L2, p.a2, p.b2);
        // A tolerance of 5e-5 is half the last published digit; swapping the two colours must give
        // the same dE.
        EXPECT_NEAR(d.dE, p.dE, 5e-5) << "pair " << n;
        EXPECT_NEAR(ciede2000(p.L2, p.a2, p.b2, p.L1, p.a1, p.b1).dE, p.dE, 5e-5) << "pair " << n << " swapped";
        if (p.L1 == p.L2) {
            EXPECT_NEAR(d.dC, d.dE, 1e-12) << "pair " << n;  // no lightness term to drop
        }
        // The chroma-only difference never exceeds the full one.
        EXPECT_LE(d.dC, d.dE + 1e-12);
    }
}

namespace {
ccm::LabSet chart(double scaleChroma) {
    ccm::LabSet s;
    for (int i = 0; i < 24; ++i) {
        // L rises from 30 to 76 while a and b cycle through five and seven levels scaled by
        // scaleChroma, so chart(0.5) has half the chroma of chart(1) at equal lightness.
        s.L[i] = 30 + 2 * i;
        s.a[i] = (i % 5 - 2) * 12.0 * scaleChroma;
        s.b[i] = (i % 7 - 3) * 9.0 * scaleChroma;
    }
    s.a[0] = 20 * scaleChroma;  // at least one coloured patch
    return s;
}
}  // namespace

TEST(ColorError, EqualColoursGiveNoError) {
    Figures f = compute(chart(1), chart(1), 0, true, "D65_");
    // The saturation is the camera's chroma as a percentage of the target's.
    EXPECT_EQ(f.meanChroma, "Mean camera saturation = 100.00%");
    EXPECT_EQ(f.deltaEab, "\u0394E00: mean = 0.00 ; max = 0.00");
    EXPECT_EQ(f.deltaCab, "\u0394C00: mean uncorr. = 0.00 ; max = 0.00");
    EXPECT_EQ(f.deltaCabCorr, "\u0394C00: mean corr. = 0.00 ; max = 0.00");
    // With the flag set and 0 the reference reads 10 and 15.
    EXPECT_EQ(f.accuracyRef, "Ref. \u0394C00: Mean <= 10, Max <= 15");
    EXPECT_EQ(f.title, "L a*b* D65_color error");
    EXPECT_EQ(f.dEab.max, 0.0);
}

TEST(ColorError, HalfChromaIsCorrectedAway) {
    // A camera at half chroma reads 50%; scaling its chroma by that ratio removes the chroma error
    // entirely, while the uncorrected mean stays above 1.
    Figures f = compute(chart(1), chart(0.5), 2, false, "A_");
    EXPECT_NEAR(f.meanSaturation, 50.0, 1e-9);
    EXPECT_NEAR(f.dCabCorr.max, 0.0, 1e-9);
    EXPECT_GT(f.dCab.mean, 1.0);
    // Without the flag the labels use ΔE*ab and no reference appears; with it, 2 gives limits of
    // 15 and 20.
    EXPECT_EQ(f.accuracyRef, "");
    EXPECT_EQ(f.deltaEab.substr(0, 7), "\u0394E*ab:");
    Figures g = compute(chart(1), chart(0.5), 2, true, "A_");
    EXPECT_NEAR(g.dC00Corr.max, 0.0, 1e-9);
    EXPECT_EQ(g.accuracyRef, "Ref. \u0394C00: Mean <= 15, Max <= 20");
}

TEST(ColorError, AxisLimitsStartAtZero) {
    ccm::LabSet s;
    for (int i = 0; i < 24; ++i) {
        s.L[i] = 50;
        s.a[i] = 10 + 50.0 * i / 23;  // 10..60, the largest exactly 60
        s.b[i] = 5;
    }
    Figures f = compute(s, s, 0, true, "D65_");
    // Axes start at 0 and end at 1.1 times the largest value: a* peaks at 60, giving 66, and b* at
    // 5, giving 5.5.
    EXPECT_DOUBLE_EQ(f.aMin, 0.0);
    EXPECT_NEAR(f.aMax, 66.0, 1e-12);
    EXPECT_NEAR(f.bMax, 5.5, 1e-12);
}

TEST(ColorError, NeutralCameraDoesNotDivideByZero) {
    ccm::LabSet grey;
    // An all-zero camera gives 0% saturation, and the corrected figures must stay finite rather
    // than divide by zero.
    Figures f = compute(chart(1), grey, 1, true, "CWF_");
    EXPECT_EQ(f.meanSaturation, 0.0);
    EXPECT_TRUE(std::isfinite(f.dC00Corr.mean));
}

TEST(ColorError, AbPlaneBackground) {
    // pixel returns blue, green, red bytes, so [1] is green and [2] is red.
    qv::BgrImage img = paintAbPlane(301, 301, 100, -70, 80, -70);
    ASSERT_EQ(img.width, 301);
    // centre-left is greenish (negative a*), top-right reddish/yellow
    const std::uint8_t* left = img.pixel(0, 150);
    EXPECT_GT(left[1], left[2]);
    const std::uint8_t* right = img.pixel(300, 150);
    EXPECT_GT(right[2], right[1]);
}
