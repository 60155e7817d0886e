/*
 * Converts single colours between sRGB bytes, YUV, HSV, CIE XYZ and L*a*b*, and measures the
 * difference between two L*a*b* colours. RgbToLab runs RgbToXyz and then XyzToLab, and LabToRgb
 * runs the two inverses in reverse order, so the XYZ scale of 0..100 is what both halves must
 * agree on. The helpers in the anonymous namespace supply the sRGB transfer curve, the Lab
 * cube-root curve and the byte truncation used by every function that returns bytes.
 */
#include "imaging/colorspace.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Truncates toward zero, then clamps; NaN gives 0.
std::uint8_t truncByte(double v) {
    // The negated test sends 0, negatives and NaN to 0 together; 0.9 also truncates to 0, and
    // 254.99 gives 254.
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return std::uint8_t(int(v));
}

// Scales the byte to 0..1 (255 gives 1.0) and returns linear light times 100, so white yields 100,
// the scale RgbToXyz and XyzToRgb share.
double srgbToLinear(std::uint8_t value) {
    double c = value * 0.00392156862745098;
    if (c > 0.04045)
        c = std::pow((c + 0.055) / 1.055, 2.4);
    else
        c = c / 12.92;
    return c * 100.0;
}

// Takes linear light in 0..1, not 0..100; XyzToRgb divides by 100 before the call and multiplies
// the result by 255.
double linearToSrgb(double c) {
    if (c > 0.0031308) return 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return 12.92 * c;
}

// Below the threshold a straight line replaces the cube root; t = 1 gives 1, so the white point
// gets L = 116 - 16 = 100.
double labF(double t) { return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; }

double labFInverse(double f) {
    const double f3 = f * f * f;
    return f3 > 0.008856 ? f3 : (f - 16.0 / 116.0) / 7.787;
}

constexpr double kPi = 3.14159265358979323846;
double deg(double rad) { return rad * 180.0 / kPi; }
double rad(double deg) { return deg * kPi / 180.0; }

}  // namespace

void RgbToYuv(float r, float g, float b, float& y, float& u, float& v) {
    y = kLumaR * r + kLumaG * g + kLumaB * b;
    u = -0.169f * r - 0.331f * g + 0.499f * b + 128.0f;
    v = 0.499f * r - 0.418f * g - 0.0813f * b + 128.0f;
}

// y = 100 with u = v = 128 gives r = g = b = 100; every channel is truncated, not rounded.
void YuvToRgb(double y, double u, double v, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
    r = truncByte(y + 1.402 * (v - 128.0));
    g = truncByte(y - 0.344 * (u - 128.0) - 0.714 * (v - 128.0));
    b = truncByte(y + 1.772 * (u - 128.0));
}

void RgbToHsv(int r, int g, int b, float& h, float& s, float& v) {
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    // Worked case: r = 255, g = 0, b = 128 takes the third branch, h = 60 * -128 / 255 + 360 =
    // 329.9; s is 255 because the minimum is 0.
    const float range = float(mx - mn);
    // The order of the tests decides ties: r before g before b.
    if (mx == mn)
        h = 0.0f;
    else if (r == mx && g >= b)
        h = 60.0f * float(g - b) / range;
    else if (r == mx)
        h = 60.0f * float(g - b) / range + 360.0f;
    else if (g == mx)
        h = 60.0f * float(b - r) / range + 120.0f;
    else
        h = 60.0f * float(r - g) / range + 240.0f;
    s = mx == 0 ? 0.0f : (1.0f - float(mn) / float(mx)) * 255.0f;
    v = float(mx);
}

// White 255, 255, 255 gives x = 95.05, y = 100, z = 108.9, close to the white point XyzToLab
// divides by.
void RgbToXyz(std::uint8_t r, std::uint8_t g, std::uint8_t b, double& x, double& y, double& z) {
    const double lr = srgbToLinear(r), lg = srgbToLinear(g), lb = srgbToLinear(b);
    x = 0.4124 * lr + 0.3576 * lg + 0.1805 * lb;
    y = 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
    z = 0.0193 * lr + 0.1192 * lg + 0.9505 * lb;
}

void XyzToRgb(double x, double y, double z, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
    const double X = x * 0.01, Y = y * 0.01, Z = z * 0.01;
    const double lr = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
    const double lg = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
    const double lb = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
    r = truncByte(linearToSrgb(lr) * 255.0);
    g = truncByte(linearToSrgb(lg) * 255.0);
    b = truncByte(linearToSrgb(lb) * 255.0);
}

void XyzToLab(double x, double y, double z, double& L, double& a, double& b) {
    const double fx = labF(x / 95.047), fy = labF(y / 100.0), fz = labF(z / 108.883);
    L = 116.0 * fy - 16.0;
    a = 500.0 * (fx - fy);
    b = 200.0 * (fy - fz);
}

void LabToXyz(double L, double a, double b, double& x, double& y, double& z) {
    // The 0.002 and 0.005 factors are 1/500 and 1/200, undoing the a and b scaling in XyzToLab.
    const double fy = (L + 16.0) / 116.0;
    const double fx = fy + 0.002 * a;
    const double fz = fy - 0.005 * b;
    x = 95.047 * labFInverse(fx);
    y = 100.0 * labFInverse(fy);
    z = 108.883 * labFInverse(fz);
}

void RgbToLab(std::uint8_t r, std::uint8_t g, std::uint8_t b, double& L, double& a, double& bb) {
    double x, y, z;
    RgbToXyz(r, g, b, x, y, z);
    XyzToLab(x, y, z, L, a, bb);
}

void LabToRgb(double L, double a, double b, std::uint8_t& r, std::uint8_t& g, std::uint8_t& bb) {
    double x, y, z;
    LabToXyz(L, a, b, x, y, z);
    XyzToRgb(x, y, z, r, g, bb);
}

double DeltaE76(const Lab& c1, const Lab& c2) {
    const double dL = c1.L - c2.L, da = c1.a - c2.a, db = c1.b - c2.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

double DeltaE2000(const Lab& c1, const Lab& c2) {
    const double C1 = std::hypot(c1.a, c1.b), C2 = std::hypot(c2.a, c2.b);
    const double Cbar = (C1 + C2) / 2.0;
    const double Cbar7 = std::pow(Cbar, 7.0);
    // G raises a* for pairs with low chroma: at Cbar = 25 the root is sqrt(0.5) and G is about
    // 0.146; as Cbar grows, G tends to 0.
    const double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + std::pow(25.0, 7.0))));
    const double a1p = (1.0 + G) * c1.a, a2p = (1.0 + G) * c2.a;
    const double C1p = std::hypot(a1p, c1.b), C2p = std::hypot(a2p, c2.b);
    auto hue = [](double b, double ap) {
        if (b == 0.0 && ap == 0.0) return 0.0;
        double h = deg(std::atan2(b, ap));
        return h < 0.0 ? h + 360.0 : h;
    };
    const double h1p = hue(c1.b, a1p), h2p = hue(c2.b, a2p);

    const double dLp = c2.L - c1.L;
    const double dCp = C2p - C1p;
    double dhp = 0.0;
    // If either chroma is zero, the hue difference stays 0; otherwise it is wrapped into
    // -180..180, so h1' = 350 and h2' = 10 give -340 and then 20.
    if (C1p * C2p != 0.0) {
        dhp = h2p - h1p;
        if (dhp > 180.0)
            dhp -= 360.0;
        else if (dhp < -180.0)
            dhp += 360.0;
    }
    const double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(rad(dhp / 2.0));

    const double Lbarp = (c1.L + c2.L) / 2.0;
    const double Cbarp = (C1p + C2p) / 2.0;
    double hbarp = h1p + h2p;
    // The mean hue goes the short way round: 350 and 10 differ by more than 180 and sum to 360, so
    // the last branch gives 0. With a zero chroma the sum is kept without halving.
    if (C1p * C2p != 0.0) {
        if (std::fabs(h1p - h2p) <= 180.0)
            hbarp /= 2.0;
        else if (h1p + h2p < 360.0)
            hbarp = (h1p + h2p + 360.0) / 2.0;
        else
            hbarp = (h1p + h2p - 360.0) / 2.0;
    }
    const double T = 1.0 - 0.17 * std::cos(rad(hbarp - 30.0)) + 0.24 * std::cos(rad(2.0 * hbarp)) +
                     0.32 * std::cos(rad(3.0 * hbarp + 6.0)) - 0.20 * std::cos(rad(4.0 * hbarp - 63.0));
    const double dTheta = 30.0 * std::exp(-std::pow((hbarp - 275.0) / 25.0, 2.0));
    const double Cbarp7 = std::pow(Cbarp, 7.0);
    const double RC = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + std::pow(25.0, 7.0)));
    const double L50 = (Lbarp - 50.0) * (Lbarp - 50.0);
    const double SL = 1.0 + 0.015 * L50 / std::sqrt(20.0 + L50);
    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    const double RT = -std::sin(rad(2.0 * dTheta)) * RC;
    const double tL = dLp / SL, tC = dCp / SC, tH = dHp / SH;
    return std::sqrt(tL * tL + tC * tC + tH * tH + RT * tC * tH);
}

}  // namespace qv
