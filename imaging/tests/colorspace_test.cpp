/*
 * Pins the colour helpers to fixed values: RGB to HSV with its tie-breaking, YUV both ways with
 * truncation and clamping, Lab to and from RGB and XYZ with round trips, and the CIEDE2000 and
 * CIE76 differences.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/colorspace.h"

using qv::Lab;

TEST(Colorspace, HsvCases) {
    struct Case {
        int r, g, b;
        float h, s, v;
    };
    // h is in degrees and s, v are on the 0..255 scale of the inputs; zero chroma (black, grey)
    // gives h = 0 and s = 0. A negative hue is wrapped by adding 360: 60 * (0 - 128) / 255 =
    // -30.12, giving 329.88.
    const Case cases[] = {
        {255, 0, 0, 0, 255, 255},
        {0, 255, 0, 120, 255, 255},
        {0, 0, 255, 240, 255, 255},
        {255, 0, 128, 60.0f * -128.0f / 255.0f + 360.0f, 255, 255},
        {0, 0, 0, 0, 0, 0},
        {100, 100, 100, 0, 0, 100},
        {200, 200, 50, 60, (1.0f - 50.0f / 200.0f) * 255.0f, 200},  // r ties g: decided for r
        {10, 200, 200, 180, (1.0f - 10.0f / 200.0f) * 255.0f, 200},  // g ties b: decided for g
    };
    for (const auto& c : cases) {
        float h, s, v;
        qv::RgbToHsv(c.r, c.g, c.b, h, s, v);
        EXPECT_FLOAT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_FLOAT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
        EXPECT_FLOAT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
    }
    // The wrapped case again, against a plain number, so an error shared by the table's expression
    // and the code would still show.
    float h, s, v;
    qv::RgbToHsv(255, 0, 128, h, s, v);
    EXPECT_NEAR(h, 329.9f, 0.05f);
}

TEST(Colorspace, YuvBothWays) {
    float y, u, v;
    qv::RgbToYuv(255, 255, 255, y, u, v);
    // U's weights sum to -0.001, so white lands at 128 - 0.255 = 127.745; V's weights sum to
    // -0.0003.
    EXPECT_NEAR(y, 255.0f, 1e-3f);
    EXPECT_NEAR(u, 127.745f, 1e-3f);  // the weights do not quite sum to zero
    EXPECT_NEAR(v, 128.0f - 0.0003f * 255.0f, 1e-3f);
    qv::RgbToYuv(0, 0, 0, y, u, v);
    // Black yields the offsets exactly, so these compare with no tolerance.
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(u, 128.0f);

    std::uint8_t r, g, b;
    qv::YuvToRgb(254.9, 128, 128, r, g, b);  // truncates, never rounds
    EXPECT_EQ(r, 254);
    EXPECT_EQ(g, 254);
    EXPECT_EQ(b, 254);
    qv::YuvToRgb(10, 255, 0, r, g, b);  // negative results give 0, large ones 255
    EXPECT_EQ(r, 0);
    // The figures follow from D = U - 128 = 127 and E = V - 128 = -128: G takes 0.344 D and 0.714
    // E off Y, and B adds 1.772 D.
    EXPECT_EQ(g, 57);   // 10 - 43.688 + 91.392 = 57.704
    EXPECT_EQ(b, 235);  // 10 + 225.044
    qv::YuvToRgb(250, 255, 255, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 255);
}

TEST(Colorspace, LabOfWhiteAndBack) {
    double L, a, b;
    qv::RgbToLab(255, 255, 255, L, a, b);
    // The rounded matrix puts white a hair off the axis (b is about -0.0104).
    EXPECT_NEAR(L, 100.0, 0.01);
    // The 0.02 band leaves room for that offset of about 0.01.
    EXPECT_NEAR(a, 0.0, 0.02);
    EXPECT_NEAR(b, 0.0, 0.02);
    qv::RgbToLab(0, 0, 0, L, a, b);
    EXPECT_NEAR(L, 0.0, 1e-9);

    std::uint8_t r, g, bb;
    qv::LabToRgb(100, 0, 0, r, g, bb);
    // At most one step of truncation is allowed below 255.
    EXPECT_GE(r, 254);
    EXPECT_GE(g, 254);
    EXPECT_GE(bb, 254);
    qv::LabToRgb(0, 0, 0, r, g, bb);
    // A sum of three unsigned values is 0 only when each of them is 0.
    EXPECT_EQ(r + g + bb, 0);

    // Every grey and a few colours survive the round trip within truncation.
    for (int c : {0, 1, 17, 64, 128, 200, 254}) {
        // Each c gives the colour (c, c / 2, 255 - c); for example, 17 gives (17, 8, 238).
        qv::RgbToLab(std::uint8_t(c), std::uint8_t(c / 2), std::uint8_t(255 - c), L, a, b);
        qv::LabToRgb(L, a, b, r, g, bb);
        EXPECT_NEAR(r, c, 1);
        EXPECT_NEAR(g, c / 2, 1);
        EXPECT_NEAR(bb, 255 - c, 1);
    }
    double x, y, z, x2, y2, z2;
    // The XYZ and Lab steps alone stay in double precision, so this round trip holds to 1e-9 with
    // no truncation.
    qv::RgbToXyz(30, 160, 90, x, y, z);
    qv::XyzToLab(x, y, z, L, a, b);
    qv::LabToXyz(L, a, b, x2, y2, z2);
    EXPECT_NEAR(x2, x, 1e-9);
    EXPECT_NEAR(y2, y, 1e-9);
    EXPECT_NEAR(z2, z, 1e-9);
}

// The 34 test pairs published with the CIEDE2000 implementation notes of
// Sharma, Wu and Dalal (2005).
TEST(Colorspace, DeltaE2000PublishedPairs) {
    struct Pair {
        Lab c1, c2;
        double dE;
    };
    const Pair pairs[] = {
        {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
        {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
        {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
        {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
        {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
        {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
        {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
        {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
        {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
        {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
        {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
        {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
        {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
        {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
        {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
        {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
        {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
        {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
        {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
        {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
        {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    int n = 0;
    for (const auto& p : pairs) {
        ++n;
        // Both argument orders are checked so that the difference must come out symmetric; 5e-5 is
        // half of the last decimal given.
        EXPECT_NEAR(qv::DeltaE2000(p.c1, p.c2), p.dE, 5e-5) << "pair " << n;
        EXPECT_NEAR(qv::DeltaE2000(p.c2, p.c1), p.dE, 5e-5) << "pair " << n << " swapped";
    }
}

TEST(Colorspace, DeltaE76) {
    // CIE76 is the plain Euclidean distance: sqrt(0 + 9 + 16) = 5.
    EXPECT_DOUBLE_EQ(qv::DeltaE76({50, 3, 4}, {50, 0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(qv::DeltaE76({10, 0, 0}, {10, 0, 0}), 0.0);
}
