/*
 * Computes per-patch colour differences between reference and camera L*a*b* sets, reduces them to
 * means and maxima, formats the page's label texts, and paints the a*b* background. compute calls
 * ciede2000 twice per patch: once with the camera colour as given and once with its a* and b*
 * scaled so the camera's total chroma matches the reference's; that same scale gives the corrected
 * dC*ab.
 */
#include "analysis/colorerror.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imaging/colorspace.h"

namespace qv::analysis::colorerror {

namespace {
// This pi serves every degree/radian conversion and hue wrap, so results differ slightly from
// full-precision pi.
constexpr double kPi = 3.14159265;
double rad(double deg) { return deg * kPi / 180.0; }
double deg(double rad) { return rad * 180.0 / kPi; }

// Formats two doubles into a 128-byte buffer; snprintf cuts longer text short.
std::string fmt(const char* f, double a, double b) {
    char buf[128];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}
}  // namespace

De2000 ciede2000(double L1, double a1, double b1, double L2, double a2, double b2) {
    const double C1 = std::sqrt(a1 * a1 + b1 * b1), C2 = std::sqrt(a2 * a2 + b2 * b2);
    const double Cbar = (C1 + C2) / 2.0;
    const double Cbar7 = std::pow(Cbar, 7.0);
    // G stretches a* most for greyish pairs: Cbar 0 gives G = 0.5, and G tends to 0 as Cbar grows.
    const double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + 6103515625.0)));  // 25^7
    const double a1p = (1.0 + G) * a1, a2p = (1.0 + G) * a2;
    const double C1p = std::sqrt(a1p * a1p + b1 * b1), C2p = std::sqrt(a2p * a2p + b2 * b2);
    auto hue = [](double b, double ap) {
        // An achromatic colour gets hue 0 instead of atan2(0, 0).
        if (b == 0.0 && ap == 0.0) return 0.0;
        double h = std::atan2(b, ap);
        return h < 0.0 ? h + 2 * kPi : h;
    };
    const double h1 = hue(b1, a1p), h2 = hue(b2, a2p);
    const double dL = L2 - L1;
    const double dC = C2p - C1p;
    double dh = 0.0;
    // When either primed chroma is 0, dh stays 0 and the mean hue is the plain sum of the hues.
    const bool chromatic = C1p * C2p != 0.0;
    if (chromatic) {
        dh = h2 - h1;
        // Wraps into -pi..pi: h1 350 deg, h2 10 deg gives -340 deg, taken as +20 deg.
        if (dh > kPi) dh -= 2 * kPi;
        else if (dh < -kPi) dh += 2 * kPi;
    }
    const double dH = 2.0 * std::sqrt(C1p * C2p) * std::sin(dh / 2.0);
    const double Lbar = (L1 + L2) / 2.0;
    const double Cbarp = (C1p + C2p) / 2.0;
    double hbar;
    if (!chromatic) {
        hbar = h1 + h2;
    } else {
        hbar = (h1 + h2) / 2.0;
        // Mean across 0 deg: 350 deg and 10 deg average 180 deg, the gap exceeds 180 deg, so 0
        // deg.
        if (std::fabs(h1 - h2) > kPi) hbar -= kPi;
        if (hbar < 0) hbar += 2 * kPi;
    }
    const double hb = deg(hbar);
    const double T = 1.0 - 0.17 * std::cos(rad(hb - 30.0)) + 0.24 * std::cos(rad(2.0 * hb)) +
                     0.32 * std::cos(rad(3.0 * hb + 6.0)) - 0.20 * std::cos(rad(4.0 * hb - 63.0));
    const double dTheta = 30.0 * std::exp(-std::pow((hb - 275.0) / 25.0, 2.0));
    const double Cbarp7 = std::pow(Cbarp, 7.0);
    const double RC = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + 6103515625.0));
    const double L50 = (Lbar - 50.0) * (Lbar - 50.0);
    const double SL = 1.0 + 0.015 * L50 / std::sqrt(20.0 + L50);
    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    const double RT = -std::sin(rad(2.0 * dTheta)) * RC;
    const double tL = dL / SL, tC = dC / SC, tH = dH / SH;
    De2000 r;
    r.dE = std::sqrt(tL * tL + tC * tC + tH * tH + RT * tC * tH);
    // The rotation term can make the sum negative, so dC is clamped at 0 before the root.
    r.dC = std::sqrt(std::max(0.0, tC * tC + tH * tH + RT * tC * tH));
    return r;
}

Figures compute(const ccm::LabSet& t, const ccm::LabSet& c, int illuminant, bool useCiede2000,
                const std::string& titlePrefix) {
    Figures f;
    constexpr int n = ccm::kPatches;
    double aMin = 0, aMax = 0, bMin = 0, bMax = 0;
    for (int i = 0; i < n; ++i) {
        // The limits start at 0, so each axis range always contains 0; truncation toward zero
        // turns -23.7 into -23.
        for (double a : {t.a[i], c.a[i]}) aMin = std::min(aMin, a), aMax = std::max(aMax, a);
        for (double b : {t.b[i], c.b[i]}) bMin = std::min(bMin, b), bMax = std::max(bMax, b);
        aMin = std::trunc(aMin), aMax = std::trunc(aMax), bMin = std::trunc(bMin), bMax = std::trunc(bMax);
    }
    // A 10% margin: -23 becomes -25.3.
    f.aMin = aMin * 1.1, f.aMax = aMax * 1.1, f.bMin = bMin * 1.1, f.bMax = bMax * 1.1;

    std::array<double, n> dCab{}, dEab{}, dCabCorr{}, dE00{}, dC00{}, dC00Corr{};
    double sumT = 0, sumC = 0;
    for (int i = 0; i < n; ++i) {
        const double da = t.a[i] - c.a[i], db = t.b[i] - c.b[i], dl = t.L[i] - c.L[i];
        dCab[i] = std::sqrt(da * da + db * db);
        dEab[i] = std::sqrt(dl * dl + da * da + db * db);
        sumT += std::sqrt(t.a[i] * t.a[i] + t.b[i] * t.b[i]);
        sumC += std::sqrt(c.a[i] * c.a[i] + c.b[i] * c.b[i]);
    }
    // Camera chroma summing to 80 against 100 gives 80%, and scale 1.25 multiplies each camera a*
    // and b*.
    f.meanSaturation = sumT > 0 ? 100.0 * sumC / sumT : 0.0;
    const double scale = f.meanSaturation > 0 ? 100.0 / f.meanSaturation : 1.0;
    for (int i = 0; i < n; ++i) {
        const double ac = c.a[i] * scale, bc = c.b[i] * scale;
        dCabCorr[i] = std::sqrt((t.a[i] - ac) * (t.a[i] - ac) + (t.b[i] - bc) * (t.b[i] - bc));
        const De2000 d = ciede2000(t.L[i], t.a[i], t.b[i], c.L[i], c.a[i], c.b[i]);
        dE00[i] = d.dE;
        dC00[i] = d.dC;
        dC00Corr[i] = ciede2000(t.L[i], t.a[i], t.b[i], c.L[i], ac, bc).dC;
    }
    auto stat = [](const std::array<double, n>& v) {
        Stat s;
        double sum = 0;
        // max starts from the first entry, so all-negative input is never reported as 0; the mean
        // divides by all 24.
        s.max = v[0];
        for (double x : v) {
            sum += x;
            if (x > s.max) s.max = x;
        }
        s.mean = sum / n;
        return s;
    };
    f.dEab = stat(dEab), f.dCab = stat(dCab), f.dCabCorr = stat(dCabCorr);
    f.dE00 = stat(dE00), f.dC00 = stat(dC00), f.dC00Corr = stat(dC00Corr);

    char buf[96];
    std::snprintf(buf, sizeof buf, "Mean camera saturation = %.2f%%", f.meanSaturation);
    f.meanChroma = buf;
    if (useCiede2000) {
        f.deltaCabCorr = fmt("\u0394C00: mean corr. = %.2f ; max = %.2f", f.dC00Corr.mean, f.dC00Corr.max);
        f.deltaCab = fmt("\u0394C00: mean uncorr. = %.2f ; max = %.2f", f.dC00.mean, f.dC00.max);
        f.deltaEab = fmt("\u0394E00: mean = %.2f ; max = %.2f", f.dE00.mean, f.dE00.max);
        // Illuminants 0 and 1 (D65, CWF in ccm.h) get the tighter reference; the dE*ab branch
        // leaves accuracyRef empty.
        f.accuracyRef = illuminant == 0 || illuminant == 1 ? "Ref. \u0394C00: Mean <= 10, Max <= 15"
                                                           : "Ref. \u0394C00: Mean <= 15, Max <= 20";
    } else {
        f.deltaCabCorr = fmt("\u0394C*ab: mean corr. = %.2f ; max = %.2f", f.dCabCorr.mean, f.dCabCorr.max);
        f.deltaCab = fmt("\u0394C*ab: mean uncorr. = %.2f ; max = %.2f", f.dCab.mean, f.dCab.max);
        f.deltaEab = fmt("\u0394E*ab: mean = %.2f ; max = %.2f", f.dEab.mean, f.dEab.max);
    }
    // Prefix "D65_" gives "L a*b* D65_color error".
    f.title = "L a*b* " + titlePrefix + "color error";
    return f;
}

BgrImage paintAbPlane(int w, int h, double bMax, double bMin, double aMax, double aMin) {
    BgrImage img(w, h);
    // Fewer than two columns or rows would divide by zero in the steps below, so the image is
    // returned unpainted.
    if (w < 2 || h < 2) return img;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const double a = aMin + double(j) / (w - 1) * (aMax - aMin);
            // Row 0 is the top, so b* runs from bMax there down to bMin on the last row.
            const double b = bMin + double(h - 1 - i) / (h - 1) * (bMax - bMin);
            std::uint8_t r, g, bb;
            qv::LabToRgb(85, a, b, r, g, bb);
            std::uint8_t* p = img.pixel(j, i);
            // The image stores blue, green, red in that order.
            p[0] = bb, p[1] = g, p[2] = r;
        }
    return img;
}

}  // namespace qv::analysis::colorerror
