/*
 * Reads and writes the image-adjustment keys, packs the eight hue areas into registers, and maps
 * area values to and from marker positions in the UV picture. Prediction converts each patch to
 * Y/Cb/Cr, turns and scales its chroma by the two areas blended at its angle, and converts it
 * back. The fit builds two weighted least-squares systems from that same blend, one for hue turns
 * and one for saturation factors. It solves each with a pull towards neutral. Model holds the
 * stored bytes and Areas the working values; areasOf and storeAreas convert between them.
 */
#include "analysis/imageadjust.h"

#include <algorithm>
#include <cmath>

#include "analysis/cfgtext.h"
#include "link/codes.h"

namespace qv::analysis::ia {

namespace {
constexpr double kPi = 3.14159265358979323846;
// A stored saturation of 128 means a factor of 1.0.
constexpr int kSaturationScale = 128;
// Chroma below this (in 8-bit Cb/Cr units) carries no usable hue.
constexpr double kMinChroma = 8.0;
// The pull towards neutral, relative to the mean weight of a patch.
constexpr double kNeutralPull = 0.02;

// Pairs a key name with the Model field it fills and its default text, so load and keys walk the
// same table.
struct ScalarKey {
    const char* name;
    std::int32_t Model::*field;
    const char* def;
};
// The colorize and contrast values share one default text.
constexpr const char* kSharedDefault = "12";
// The table order is the order in which keys writes the scalar keys.
constexpr ScalarKey kScalars[] = {
    {"ia_contrast_mode", &Model::contrastMode, kSharedDefault},
    {"ia_colorize_u", &Model::colorizeU, kSharedDefault},
    {"ia_colorize_v", &Model::colorizeV, kSharedDefault},
    {"ia_offset_u", &Model::offsetU, "50"},
    {"ia_offset_v", &Model::offsetV, "26"},
};
constexpr const char* kHueKey = "ia_hue";
constexpr const char* kSaturationKey = "ia_saturation";
constexpr const char* kPosterThKey = "ia_poster_th";
constexpr const char* kPosterYKey = "ia_poster_y";

// Only as many items as cfgList returns are written, so array entries past a short list keep
// whatever they held before.
template <class T, std::size_t N>
void readList(const std::string& text, std::array<T, N>& out, bool isUnsigned = false) {
    const std::vector<std::int64_t> v = cfgList(text, N, isUnsigned);
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = T(v[i]);
}
template <class T, std::size_t N>
std::string listText(const std::array<T, N>& a) {
    return joinInts(std::vector<std::int64_t>(a.begin(), a.end()));
}

// Maps any angle into [-180, 180). For example, 270 gives fmod(450, 360) = 90, minus 180 = -90.
// For -190, fmod gives -10, which the correction lifts to 350, giving 170.
double wrap180(double d) {
    d = std::fmod(d + 180.0, 360.0);
    if (d < 0) d += 360.0;
    return d - 180.0;
}
// Gives the angle from +Cb towards +Cr in [0, 360); atan2's negative half is shifted up by a full
// turn.
double angleOf(double cb, double cr) {
    const double a = std::atan2(cr, cb) * 180.0 / kPi;
    return a < 0 ? a + 360.0 : a;
}
// The two areas whose centres an angle lies between, and the blend.
struct Blend {
    int k0, k1;
    double t;
};
// pos counts area centres passed, so exactly at 22.5 + 45 k it is k with t = 0. At 90 degrees, pos
// = 1.5, giving areas 1 and 2 with t = 0.5. At 0 degrees, pos = -0.5 and floor -1, and the double
// modulo turns that into areas 7 and 0 with t = 0.5.
Blend blendAt(double degrees) {
    const double pos = (degrees - kAreaDegrees / 2) / kAreaDegrees;
    const double f = std::floor(pos);
    const int k0 = ((int(f) % kAreas) + kAreas) % kAreas;
    return {k0, (k0 + 1) % kAreas, pos - f};
}

struct Ycc {
    double y, cb, cr;
};
// Chroma comes out centred on 0 with no offset. adjusted and scaledChromaTarget invert this with
// the factors 1.402, 0.344, 0.714 and 1.772.
Ycc toYcc(int r, int g, int b) {
    return {0.299 * r + 0.587 * g + 0.114 * b, -0.169 * r - 0.331 * g + 0.5 * b, 0.5 * r - 0.419 * g - 0.081 * b};
}
// Rounds to the nearest integer, then clamps into the 8-bit range.
int channel(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

// Solves the n x n system a x = b in place (Gaussian elimination with
// partial pivoting); the matrix is symmetric positive definite here.
std::vector<double> solve(std::vector<double> a, std::vector<double> b, int n) {
    // For each column, the row with the largest magnitude in that column is swapped into the pivot
    // position, then entries below it are eliminated.
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
        for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[p * n + k]);
        std::swap(b[c], b[p]);
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] / a[c * n + c];
            for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    // Back substitution on the upper-triangular result, from the last row up.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= a[r * n + k] * x[k];
        x[r] = s / a[r * n + r];
    }
    return x;
}

// Least squares over the areas: each row blends two areas with (1 - t, t)
// and asks for `value` with weight w; every area is pulled towards `prior`.
struct AreaSystem {
    // a is the kAreas x kAreas normal matrix in row-major order, and b is its right-hand side.
    std::vector<double> a = std::vector<double>(kAreas * kAreas, 0.0), b = std::vector<double>(kAreas, 0.0);
    double weight = 0;
    int rows = 0;
    // Each row touches only its two areas and adds w squared times the outer product of the blend
    // weights (1 - t, t), so a row with t = 0 feeds a single area.
    void add(const Blend& bl, double value, double w) {
        const double c[2] = {1 - bl.t, bl.t};
        const int k[2] = {bl.k0, bl.k1};
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) a[k[i] * kAreas + k[j]] += w * w * c[i] * c[j];
            b[k[i]] += w * w * c[i] * value;
        }
        weight += w * w;
        ++rows;
    }
    std::vector<double> solveWith(double prior) const {
        // The pull scales with the mean squared weight. Added to the diagonal, it keeps areas that
        // no row touches solvable. With no rows at all, every area solves exactly to prior.
        const double pull = kNeutralPull * (rows ? weight / rows : 1.0);
        std::vector<double> aa = a, bb = b;
        for (int k = 0; k < kAreas; ++k) {
            aa[k * kAreas + k] += pull;
            bb[k] += pull * prior;
        }
        return solve(aa, bb, kAreas);
    }
};
}  // namespace

// Hue and saturation lists are read into int arrays first, so out-of-range texts are clamped into
// the byte fields instead of wrapping.
Model load(const cfg::KeyReader& read) {
    Model m;
    for (const ScalarKey& k : kScalars) m.*(k.field) = cfgInt(read(k.name, k.def));
    std::array<std::int32_t, kAreas> hue{}, sat{};
    // Preset to 128, so a saturation list shorter than eight items leaves the remaining areas at
    // factor 1.0.
    sat.fill(kSaturationScale);
    readList(read(kHueKey, "0,0,0,0,0,0,0,0"), hue);
    readList(read(kSaturationKey, "128,128,128,128,128,128,128,128"), sat);
    for (int k = 0; k < kAreas; ++k) {
        m.hue[k] = hueByte(hue[k]);
        m.saturation[k] = std::uint8_t(std::clamp(sat[k], 0, 255));
    }
    readList(read(kPosterThKey, "160,208,104,180"), m.posterTh);
    readList(read(kPosterYKey, "90,173,214,107"), m.posterY);
    return m;
}

// Writes the same key names that load reads: the scalars in table order, then the four lists.
cfg::KeyTexts keys(const Model& m) {
    cfg::KeyTexts out;
    for (const ScalarKey& k : kScalars) out.push_back({k.name, std::to_string(m.*(k.field))});
    out.push_back({kHueKey, listText(m.hue)});
    out.push_back({kSaturationKey, listText(m.saturation)});
    out.push_back({kPosterThKey, listText(m.posterTh)});
    out.push_back({kPosterYKey, listText(m.posterY)});
    return out;
}

// For example, 1.5 gives trunc(192 + 0.5) = 192, and 1.004 gives trunc(128.51 + 0.5) = 129.
std::uint8_t saturationByte(double factor) {
    const double q = std::trunc(factor * kSaturationScale + 0.5);
    return std::uint8_t(std::clamp(q, 0.0, 255.0));
}

std::int8_t hueByte(int degrees) { return std::int8_t(std::clamp(degrees, -128, 127)); }

// For example, hue -10 masks to 0xF6 and saturation 128 shifts to 0x800000, giving 0x8000F6.
std::uint32_t areaRegister(int hue, int saturation) {
    return (std::uint32_t(saturation & 0xFF) << 16) | (std::uint32_t(hue) & 0xFF);
}

std::vector<RegWrite> registers(const Model& m) {
    std::vector<RegWrite> w;
    // Area k goes to kHueAreas + 4 k, one 32-bit register per area.
    for (int k = 0; k < kAreas; ++k) w.push_back({reg::kHueAreas + 4u * k, areaRegister(m.hue[k], m.saturation[k])});
    return w;
}

Areas areasOf(const Model& m) {
    Areas a;
    for (int k = 0; k < kAreas; ++k) a[k] = {m.hue[k], m.saturation[k] / double(kSaturationScale)};
    return a;
}

void storeAreas(const Areas& a, Model& m) {
    for (int k = 0; k < kAreas; ++k) {
        m.hue[k] = hueByte(a[k].hue);
        m.saturation[k] = saturationByte(a[k].saturation);
    }
}

double areaCentre(int k) { return kAreaDegrees / 2 + kAreaDegrees * k; }

// The marker sits in polar form, so factor 1.0 places it exactly at `radius` and hue turns it
// around the centre.
Point markerPosition(int k, const Area& a, double radius) {
    const double angle = (areaCentre(k) + a.hue) * kPi / 180.0;
    return {std::cos(angle) * radius * a.saturation, std::sin(angle) * radius * a.saturation};
}

// The turn is wrapped relative to the area's centre. For area 0, centred at 22.5, a point at 90
// degrees gives 67.5, which rounds to 68. A radius of 0 gives saturation 1.0.
Area areaAt(int k, Point p, double radius) {
    const double turn = wrap180(angleOf(p.x, p.y) - areaCentre(k));
    const double sat = radius > 0 ? std::hypot(p.x, p.y) / radius : 1.0;
    return {hueByte(int(std::lround(turn))), std::clamp(sat, 0.0, kMaxSaturation)};
}

// The two areas' hue and saturation are blended linearly at the vector's own angle, then the
// vector is rotated and scaled. b keeps the old cb because the new cr still needs it.
void adjust(const Areas& a, double& cb, double& cr) {
    const Blend bl = blendAt(angleOf(cb, cr));
    const double turn = (a[bl.k0].hue * (1 - bl.t) + a[bl.k1].hue * bl.t) * kPi / 180.0;
    const double sat = a[bl.k0].saturation * (1 - bl.t) + a[bl.k1].saturation * bl.t;
    const double c = std::cos(turn) * sat, s = std::sin(turn) * sat, b = cb;
    cb = b * c - cr * s;
    cr = b * s + cr * c;
}

// Y passes through unchanged; only the chroma is turned and scaled before conversion back to RGB.
ccm::Patches adjusted(const ccm::Patches& camera, const Areas& a) {
    ccm::Patches out;
    for (int i = 0; i < ccm::kPatches; ++i) {
        Ycc v = toYcc(camera.R[i], camera.G[i], camera.B[i]);
        adjust(a, v.cb, v.cr);
        out.R[i] = channel(v.y + 1.402 * v.cr);
        out.G[i] = channel(v.y - 0.344 * v.cb - 0.714 * v.cr);
        out.B[i] = channel(v.y + 1.772 * v.cb);
    }
    return out;
}

// Each coloured patch asks its two areas for the wrapped angle difference and the chroma ratio mt
// / mc. Both are weighted by the camera chroma, so strongly coloured patches count more.
Areas fit(const ccm::Patches& camera, const ccm::Patches& target, const FitOptions& o) {
    AreaSystem hue, sat;
    for (int i = 0; i < ccm::kPatches; ++i) {
        const Ycc c = toYcc(camera.R[i], camera.G[i], camera.B[i]);
        const Ycc t = toYcc(target.R[i], target.G[i], target.B[i]);
        const double mc = std::hypot(c.cb, c.cr), mt = std::hypot(t.cb, t.cr);
        // Patches that are nearly grey on either side are skipped, since their angle carries no
        // reliable hue.
        if (mc < kMinChroma || mt < kMinChroma) continue;
        const Blend bl = blendAt(angleOf(c.cb, c.cr));
        hue.add(bl, wrap180(angleOf(t.cb, t.cr) - angleOf(c.cb, c.cr)), mc);
        sat.add(bl, mt / mc, mc);
    }
    // Where patches are few, hue is pulled towards 0 degrees and saturation towards factor 1.0.
    const std::vector<double> h = hue.solveWith(0.0), s = sat.solveWith(1.0);
    Areas a;
    for (int k = 0; k < kAreas; ++k) {
        // For example, h = 3.4 rounds to 3, which falls under the default 5-degree threshold and
        // becomes 0.
        int turn = int(std::lround(std::clamp(h[k], -double(kHueLimit), double(kHueLimit))));
        if (std::abs(turn) < o.hueThreshold) turn = 0;
        // The lower bound 1/128 stores as trunc(1 + 0.5) = 1, so every factor stays positive.
        double factor = std::clamp(s[k], 1.0 / kSaturationScale, kMaxSaturation);
        if (std::fabs(factor - 1.0) < o.saturationThreshold) factor = 1.0;
        // Passing the factor through saturationByte and back returns exactly the value the
        // register will hold.
        a[k] = {turn, saturationByte(factor) / double(kSaturationScale)};
    }
    return a;
}

// Y is kept and only chroma is multiplied. Results are clamped to bytes, so large factors saturate
// the strongest patches.
ccm::Patches scaledChromaTarget(double factor) {
    const ccm::Patches ref = ccm::referencePatches();
    ccm::Patches out;
    for (int i = 0; i < ccm::kPatches; ++i) {
        const Ycc v = toYcc(ref.R[i], ref.G[i], ref.B[i]);
        out.R[i] = channel(v.y + 1.402 * v.cr * factor);
        out.G[i] = channel(v.y - 0.344 * v.cb * factor - 0.714 * v.cr * factor);
        out.B[i] = channel(v.y + 1.772 * v.cb * factor);
    }
    return out;
}

}  // namespace qv::analysis::ia
