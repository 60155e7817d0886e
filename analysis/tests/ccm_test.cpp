/*
 * Tests the colour-correction helpers: fixed-point encoding of coefficients into register words
 * and the apply payload, text display and parsing of typed values, the small Matrix type, the CC
 * and CV fits from measured chart patches, the error-map saturation factor and the keys of both
 * chips. Fits are checked against camera charts made from the reference through a known matrix, so
 * the expected fit is that matrix or its inverse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "analysis/ccm.h"

using namespace qv::analysis;
using namespace qv::analysis::ccm;

namespace {
// Renders the reference chart through a camera matrix K: camera = K x target.
Patches render(const double K[9], const Patches& t) {
    // Each output channel is one row of K applied to the patch, clamped to 0..255 and rounded, so
    // rendering loses precision only through that rounding.
    Patches c;
    for (int i = 0; i < kPatches; ++i) {
        const double v[3] = {double(t.R[i]), double(t.G[i]), double(t.B[i])};
        int* out[3] = {&c.R[i], &c.G[i], &c.B[i]};
        for (int r = 0; r < 3; ++r) {
            double x = K[3 * r] * v[0] + K[3 * r + 1] * v[1] + K[3 * r + 2] * v[2];
            *out[r] = int(std::lround(std::max(0.0, std::min(255.0, x))));
        }
    }
    return c;
}
}  // namespace

TEST(Ccm, EncodingAndRegisterWords) {
    // Coefficients are scaled by 256 and rounded half away from zero, so 0.5/256 becomes 1 rather
    // than 0.
    EXPECT_EQ(encode(1.0), 256);
    EXPECT_EQ(encode(-1.0), -256);
    EXPECT_EQ(encode(-44 / 256.0), -44);
    EXPECT_EQ(encode(0.5 / 256), 1);    // half away from zero
    EXPECT_EQ(encode(-0.5 / 256), -1);
    // The register form keeps the low 12 bits, so -256 is 0xF00.
    EXPECT_EQ(registerForm(-256), 0xF00u);
    auto cv = matrixRegisters(kCV, cvDefault());
    // The nine coefficients go two to a word from 0x44C, the first of a pair in bits 0-11 and the
    // second in bits 16-27: the first word is 76 | 150 << 16, and the fifth holds only -20 as
    // 0xFEC.
    const std::uint32_t expect[5] = {0x0096004C, 0x0FD4001E, 0x00800FAC, 0x0F940080, 0x00000FEC};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(cv[k], (RegWrite{0x44Cu + 4 * k, expect[k]}));
    auto cc = matrixRegisters(kCC, identity());
    EXPECT_EQ(cc[0], (RegWrite{0x438, 0x100}));
    EXPECT_EQ(cc[4], (RegWrite{0x448, 0x100}));
    // "Apply" payload: 54 bytes, q values not masked
    std::array<Coeffs, 3> m{identity(), identity(), identity()};
    m[1][0] = -1.0;
    // The payload is three matrices of nine signed 16-bit little-endian values; m[1][0] is the
    // tenth value, at bytes 18 and 19.
    auto p = matricesPayload(m);
    ASSERT_EQ(p.size(), 54u);
    EXPECT_EQ(p[18], 0x00);
    EXPECT_EQ(p[19], 0xFF);  // -256 = 0xFF00 little-endian
    EXPECT_EQ(p[0], 0x00);
    EXPECT_EQ(p[1], 0x01);
}

TEST(Ccm, DisplayAndTypedCoefficients) {
    const double x = -44 / 256.0;
    EXPECT_EQ(coefficientText(x, kFloating), "-0.172");
    EXPECT_EQ(coefficientText(x, kDec), "-44");
    EXPECT_EQ(coefficientText(x, kHex), "FD4");
    // Floating entries are held to -8.0..7.996; decimal ones to the 12-bit signed range before
    // dividing by 256, so 3000 reads as 2047; hex ones read as 12-bit two's complement, so FFF is
    // -1 and 100 is 256. Text that is not wholly a number gives no value.
    EXPECT_DOUBLE_EQ(*typedCoefficient("9", kFloating), 7.996);
    EXPECT_DOUBLE_EQ(*typedCoefficient("-9", kFloating), -8.0);
    EXPECT_DOUBLE_EQ(*typedCoefficient("3000", kDec), 2047 / 256.0);
    EXPECT_DOUBLE_EQ(*typedCoefficient("FFF", kHex), -1 / 256.0);
    EXPECT_DOUBLE_EQ(*typedCoefficient("100", kHex), 1.0);
    EXPECT_FALSE(typedCoefficient("abc", kFloating));
    EXPECT_FALSE(typedCoefficient("12x", kDec));
}

TEST(Ccm, MatrixOperations) {
    Matrix a(3, 3);
    const double v[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
    for (int i = 0; i < 9; ++i) a(i / 3, i % 3) = v[i];
    // 2(3·4 − 1·1) − 1(1·4 − 1·0) = 22 − 4 = 18.
    EXPECT_DOUBLE_EQ(a.Determinant(), 18.0);
    Matrix id = Matrix::Multiply(a, a.Inverse());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(id(r, c), r == c ? 1.0 : 0.0, 1e-12);
    // An empty matrix reports a determinant of 0.
    EXPECT_EQ(Matrix(0, 0).Determinant(), 0.0);
    Matrix b(2, 2);
    b(0, 0) = 3, b(0, 1) = 1, b(1, 0) = 2, b(1, 1) = 4;
    EXPECT_DOUBLE_EQ(b.Determinant(), 10.0);
    Matrix c = Matrix::Multiply(Matrix(2, 3), Matrix(3, 4));
    EXPECT_EQ(c.rows(), 2);
    EXPECT_EQ(c.cols(), 4);
    b.Clear();
    EXPECT_EQ(b(1, 1), 0.0);
}

TEST(Ccm, CcFitOfTheTargetItselfIsTheIdentity) {
    Patches t = referencePatches();
    FitResult r = fitCC(t, t);
    ASSERT_TRUE(r.ok) << r.message;
    const Coeffs id = identity();
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.m[k], id[k], 1e-9) << k;
    FitResult plain = fitCC(t, t, false);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(plain.m[k], id[k], 1e-9) << k;
}

TEST(Ccm, CcFitRecoversTheInverseOfTheCameraMatrix) {
    // The camera sees the chart through K = M^-1: camera patches s, chart
    // t = M s. Patches are whole numbers, so s is taken in steps of 4 and M
    // in quarters, which keeps every t whole and the rendering exact.
    const double M[9] = {1.25, -0.25, 0.0, -0.25, 1.5, -0.25, 0.0, -0.5, 1.5};
    Patches ref = referencePatches(), cam, t;
    for (int i = 0; i < kPatches; ++i) {
        // Exact data means the fit must land within 1e-9 and on the same encoded register value as
        // M.
        cam.R[i] = 4 * (ref.R[i] / 4);
        cam.G[i] = 4 * (ref.G[i] / 4);
        cam.B[i] = 4 * (ref.B[i] / 4);
        const double s[3] = {double(cam.R[i]), double(cam.G[i]), double(cam.B[i])};
        int* out[3] = {&t.R[i], &t.G[i], &t.B[i]};
        for (int r = 0; r < 3; ++r) *out[r] = int(M[3 * r] * s[0] + M[3 * r + 1] * s[1] + M[3 * r + 2] * s[2]);
    }
    FitResult r = fitCC(cam, t);
    ASSERT_TRUE(r.ok) << r.message;
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(r.m[i], M[i], 1e-9) << i;
        EXPECT_EQ(encode(r.m[i]), encode(M[i])) << i;
    }

    // A camera that rounds its colours still lands within about one step.
    const double K[9] = {0.80, 0.15, 0.05, 0.10, 0.80, 0.10, 0.05, 0.15, 0.80};
    FitResult q = fitCC(render(K, ref), ref);
    ASSERT_TRUE(q.ok) << q.message;
    Matrix k(3, 3);
    for (int i = 0; i < 9; ++i) k(i / 3, i % 3) = K[i];
    Matrix inv = k.Inverse();
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(q.m[i], inv(i / 3, i % 3), 2.0 / 256) << i;
    // Rows of K sum to 1, so rows of its inverse do too; each fitted row must match that within
    // 1e-9, far tighter than the 2/256 allowed per coefficient.
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(q.m[3 * row] + q.m[3 * row + 1] + q.m[3 * row + 2], 1.0, 1e-9);
}

TEST(Ccm, FitsRefuseUnmeasuredPatchesAndRangeCheck) {
    Patches zero;
    // An all-zero camera chart counts as unmeasured: both fits fail, and CC gives a message.
    FitResult r = fitCC(zero, referencePatches());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
    EXPECT_FALSE(fitCV(zero, referencePatches()).ok);
    Coeffs big = identity();
    big[4] = 7.5;
    // 7.5 is out of range, while -8.0 is the lowest value still in range.
    EXPECT_FALSE(inRange(big));
    big[4] = -8.0;
    EXPECT_TRUE(inRange(big));
    EXPECT_STREQ(kOutOfRange, "Correction matrix : Out of range !");
}

TEST(Ccm, CvFitOfAMatchingCameraKeepsTheChroma) {
    Patches t = referencePatches();
    FitResult r = fitCV(t, t);
    ASSERT_TRUE(r.ok) << r.message;
    // With camera equal to chart the first luma coefficient comes out exactly at 0.298828125,
    // hence a tolerance of 0.
    EXPECT_NEAR(r.m[0], 0.298828125, 0);
    // p near (1, 0, 0, 1): the chroma rows stay the standard ones
    const double cb[3] = {-0.16796875, -0.33203125, 0.5}, cr[3] = {0.5, -0.418945313, -0.081054688};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r.m[3 + k], cb[k], 0.03) << k;
        EXPECT_NEAR(r.m[6 + k], cr[k], 0.03) << k;
    }
}

TEST(Ccm, CvFitRaisesTheChromaOfADullCamera) {
    // a camera with half the chroma of the chart around its grey axis
    Patches t = referencePatches(), cam;
    for (int i = 0; i < kPatches; ++i) {
        // The camera keeps each patch's BT.601 luma y and half its distance from y, so its grey
        // axis matches the chart while its chroma is halved.
        const double y = 0.299 * t.R[i] + 0.587 * t.G[i] + 0.114 * t.B[i];
        cam.R[i] = int(std::lround(y + (t.R[i] - y) * 0.5));
        cam.G[i] = int(std::lround(y + (t.G[i] - y) * 0.5));
        cam.B[i] = int(std::lround(y + (t.B[i] - y) * 0.5));
    }
    FitResult r = fitCV(cam, t);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_GT(r.m[5], 0.75);  // Cb gain from B, about twice 0.5
    EXPECT_GT(r.m[6], 0.75);  // Cr gain from R
    // The error maps give camera and target a*b* per patch under the default CV matrix and under
    // the fitted one; the fit must cut the summed a*b* distance below 60% of the default's.
    ErrorMapData before = errorMapData(kCV, cvDefault(), cam, t);
    ErrorMapData after = errorMapData(kCV, r.m, cam, t);
    double eb = 0, ea = 0;
    for (int i = 0; i < kPatches; ++i) {
        eb += std::hypot(before.camera.a[i] - before.target.a[i], before.camera.b[i] - before.target.b[i]);
        ea += std::hypot(after.camera.a[i] - after.target.a[i], after.camera.b[i] - after.target.b[i]);
    }
    EXPECT_LT(ea, eb * 0.6);
    // fix saturation scales the chroma towards the target's
    ErrorMapData fixed = errorMapData(kCV, cvDefault(), cam, t, true, 1.0);
    // With fix saturation on at fraction 1.0, half chroma calls for a factor above 1.5.
    EXPECT_GT(fixed.saturationFactor, 1.5);
}

TEST(Ccm, FixSaturationFactorUsesTheSinglePrecisionFraction) {
    const double K[9] = {0.8, 0.1, 0.1, 0.1, 0.8, 0.1, 0.1, 0.1, 0.8};
    const Patches t = referencePatches(), cam = render(K, t);
    const ErrorMapData plain = errorMapData(kCV, cvDefault(), cam, t);
    double st = 0, sc = 0;
    // st and sc sum the chroma radius sqrt(a² + b²) of target and camera patches under the default
    // CV matrix.
    for (int i = 0; i < kPatches; ++i) {
        st += std::sqrt(plain.target.a[i] * plain.target.a[i] + plain.target.b[i] * plain.target.b[i]);
        sc += std::sqrt(plain.camera.a[i] * plain.camera.a[i] + plain.camera.b[i] * plain.camera.b[i]);
    }
    struct Case {
        double percent;
        float fraction;
    };
    for (Case c : {Case{80, 0.8f}, Case{100, 1.0f}, Case{33.3, 0.333f}, Case{125, 1.25f}}) {
        EXPECT_EQ(fixSaturationFraction(c.percent), c.fraction) << c.percent;
        const ErrorMapData d = errorMapData(kCV, cvDefault(), cam, t, true, fixSaturationFraction(c.percent));
        // The factor is st / sc times the float fraction widened to double; 80% is
        // 0.800000011920929 in float, so the product differs from the one using the double 0.8.
        EXPECT_EQ(d.saturationFactor, st / sc * double(c.fraction)) << c.percent;  // bit for bit
    }
    EXPECT_EQ(double(fixSaturationFraction(80)), 0.800000011920929);
    EXPECT_NE(errorMapData(kCV, cvDefault(), cam, t, true, fixSaturationFraction(80)).saturationFactor, st / sc * 0.8);
    // CC leaves the chroma alone
    EXPECT_EQ(errorMapData(kCC, identity(), cam, t, true, 0.8f).saturationFactor, 1.0);
}

TEST(Ccm, KeysOfBothChips) {
    // none returns the default every time, so load yields the built-in values.
    auto none = [](const std::string&, const std::string&, const std::string& d) { return d; };
    Model m = load(none, qv::Chip::QV5310);
    EXPECT_DOUBLE_EQ(m.matrices[kCC][0][0], 255 / 256.0);  // the file default is 0.996
    EXPECT_DOUBLE_EQ(m.matrices[kCV][2][3], -44 / 256.0);
    auto k = keys(m, qv::Chip::QV5310);
    // QV5310 writes six keys; cv_0 lists the nine CV coefficients in register units, and the CC
    // identity is written as 255 on the diagonal because its default is 255/256.
    ASSERT_EQ(k.size(), 6u);
    EXPECT_EQ(k[0].section, "CV");
    EXPECT_EQ(k[0].key, "cv_0");
    EXPECT_EQ(k[0].value, "76,150,30,-44,-84,128,128,-108,-20");
    EXPECT_EQ(k[3].value, "255,0,0,0,255,0,0,0,255");
    Model n = load(none, qv::Chip::QV5320);
    n.method = kCC;
    n.rbRatio = {130, 128, 90};
    auto k2 = keys(n, qv::Chip::QV5320);
    // QV5320 writes eight, adding the enable key, which reads 1 with method kCC, and the AWB
    // rbRatio list.
    ASSERT_EQ(k2.size(), 8u);
    EXPECT_EQ(k2[6].key, "enable");
    EXPECT_EQ(k2[6].value, "1");
    EXPECT_EQ(k2[7].section, "AWB");
    EXPECT_EQ(k2[7].value, "130,128,90");
    Patches p = referencePatches();
    // 129.59 rounds to 130; once the blue of patch 18 is zero no ratio is given.
    EXPECT_EQ(*rbRatioFromWhite(p), 130u);  // 128 x 245 / 242 = 129.59
    p.B[18] = 0;
    EXPECT_FALSE(rbRatioFromWhite(p));
}
