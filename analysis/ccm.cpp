/*
 * Fits a 3x3 colour matrix from camera-measured chart patches to target patches, either CC (RGB to
 * RGB) or CV (RGB to Y, Cb, Cr), and encodes its coefficients as signed numbers with 8 fraction
 * bits for registers, a payload and configuration keys. The fits solve normal equations with the
 * Matrix class, or, for CV without Y correction, search four chroma parameters with a five-vertex
 * simplex; finish then flags coefficients outside -8..7. errorMapData turns target and corrected
 * camera patches into L*a*b* for the error map.
 */
#include "analysis/ccm.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/keytable.h"
#include "cfg/numbers.h"
#include "imaging/colorspace.h"
#include "link/colourchart.h"

namespace qv::analysis::ccm {

const char* const kOutOfRange = "Correction matrix : Out of range !";

namespace {

// Fit arithmetic constants.
constexpr double kToYcc[3][3] = {{0.299, 0.587, 0.114}, {-0.169, -0.331, 0.5}, {0.5, -0.419, -0.081}};
// kToRgb inverts kToYcc with chroma centred on zero (no 128 offset): a grey v has Y = v and Cb =
// Cr = 0, and toRgb returns v, v, v.
constexpr double kToRgb[3][3] = {{1, 0, 1.402}, {1, -0.344, -0.714}, {1, 1.772, 0}};
constexpr double kToXyz[3][3] = {
    {0.412453, 0.35758, 0.180423}, {0.212671, 0.71516, 0.072169}, {0.019334, 0.119193, 0.950227}};
constexpr double kXn = 0.9504559270516716, kYn = 1.0, kZn = 1.0890577507598784;
// The Y row sums to 1 and the Cb and Cr rows to 0 (Cr within 1e-9), so under the CV matrix a grey
// keeps its level and gets no chroma.
constexpr double kCbRow[3] = {-0.16796875, -0.33203125, 0.5};
constexpr double kCrRow[3] = {0.5, -0.418945313, -0.081054688};
constexpr double kYRow[3] = {0.298828125, 0.587890625, 0.11328125};

double clampd(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

struct Vec3 {
    double v[3];
};

Vec3 toYcc(double r, double g, double b) {
    Vec3 o;
    for (int i = 0; i < 3; ++i) o.v[i] = kToYcc[i][0] * r + kToYcc[i][1] * g + kToYcc[i][2] * b;
    o.v[0] = clampd(o.v[0], 0, 255);
    o.v[1] = clampd(o.v[1], -128, 127);
    o.v[2] = clampd(o.v[2], -128, 127);
    return o;
}

Vec3 toRgb(double y, double cb, double cr) {
    Vec3 o;
    for (int i = 0; i < 3; ++i) o.v[i] = clampd(kToRgb[i][0] * y + kToRgb[i][1] * cb + kToRgb[i][2] * cr, 0, 255);
    return o;
}

// The fit's own sRGB to L*a*b* (its own matrix and white, f with 903.3).
Vec3 fitLab(const Vec3& rgb) {
    double lin[3];
    for (int i = 0; i < 3; ++i) {
        const double x = rgb.v[i] * (1.0 / 255.0);
        lin[i] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    }
    double xyz[3];
    for (int i = 0; i < 3; ++i) xyz[i] = kToXyz[i][0] * lin[0] + kToXyz[i][1] * lin[1] + kToXyz[i][2] * lin[2];
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16.0) / 116.0; };
    const double fx = f(xyz[0] / kXn), fy = f(xyz[1] / kYn), fz = f(xyz[2] / kZn);
    return {{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)}};
}

std::string fmt(const char* f, double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

}  // namespace

// Rounds x x 256 half away from zero and saturates to int16: 1.5 gives 384, -0.3 gives
// trunc(-77.3) = -77, and 200 gives 32767.
std::int16_t encode(double x) {
    double q = x > 0 ? std::trunc(x * 256 + 0.5) : std::trunc(x * 256 - 0.5);
    // Only a NaN is unequal to itself; without this, clampd would turn it into 32767, since
    // std::min(32767, NaN) returns 32767.
    if (!(q == q)) return 0;
    return std::int16_t(clampd(q, -32768, 32767));
}

// Negatives become 12-bit two's complement (-256, that is -1.0, becomes 0xF00); other values pass
// unchanged.
std::uint32_t registerForm(std::int16_t q) { return q < 0 ? std::uint32_t(q) & 0xFFF : std::uint32_t(q); }

std::array<std::uint32_t, 5> registerWords(const Coeffs& c) {
    std::array<std::uint32_t, 5> w{};
    // Coefficients 0 and 1, 2 and 3, 4 and 5, 6 and 7 share a word with the even one in the low
    // half; coefficient 8 fills the fifth word alone.
    for (int k = 0; k < 4; ++k) w[k] = registerForm(encode(c[2 * k])) | (registerForm(encode(c[2 * k + 1])) << 16);
    w[4] = registerForm(encode(c[8]));
    return w;
}

std::vector<RegWrite> matrixRegisters(Method method, const Coeffs& c) {
    const std::uint32_t base = method == kCC ? reg::kColourMatrix : reg::kYuvMatrix;
    auto w = registerWords(c);
    std::vector<RegWrite> l;
    for (int k = 0; k < 5; ++k) l.push_back({base + 4 * std::uint32_t(k), w[k]});
    return l;
}

// Three matrices of nine coefficients, two bytes each with the low byte first, make 54 bytes;
// unlike registerWords, negatives keep all 16 bits.
std::vector<std::uint8_t> matricesPayload(const std::array<Coeffs, 3>& m) {
    std::vector<std::uint8_t> p;
    p.reserve(54);
    for (const Coeffs& c : m)
        for (double x : c) {
            const std::uint16_t q = std::uint16_t(encode(x));
            p.push_back(std::uint8_t(q & 0xFF));
            p.push_back(std::uint8_t(q >> 8));
        }
    return p;
}

Coeffs identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

Coeffs cvDefault() {
    return {76 / 256.0, 150 / 256.0, 30 / 256.0, -44 / 256.0, -84 / 256.0, 128 / 256.0, 128 / 256.0, -108 / 256.0, -20 / 256.0};
}

// Decimal shows the encoded integer, hex its low 12 bits (-1.0 shows F00), and any other format
// the real value to three decimals.
std::string coefficientText(double x, Format f) {
    const std::int16_t q = encode(x);
    switch (f) {
        case kDec: return std::to_string(q);
        case kHex: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%X", unsigned(q) & 0xFFF);
            return buf;
        }
        default: return fmt("%.3f", x);
    }
}

// Decimal text keeps its low 16 bits as a signed number limited to -2048..2047 (70000 keeps 4464
// and becomes 2047 / 256, about 7.996); hex reads 12-bit two's complement (F00 gives -1.0); a real
// is limited to -8..7.996. Empty text, trailing characters or a non-finite real give nullopt.
std::optional<double> typedCoefficient(const std::string& text, Format f) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    switch (f) {
        case kDec: {
            long long v = std::strtoll(s, &end, 10);
            if (end == s || *end != '\0') return std::nullopt;
            std::int16_t q = std::int16_t(std::uint16_t(v & 0xFFFF));
            int lim = std::max(-2048, std::min(2047, int(q)));
            return lim / 256.0;
        }
        case kHex: {
            unsigned long long v = std::strtoull(s, &end, 16);
            if (end == s || *end != '\0') return std::nullopt;
            int q = int(v & 0xFFF);
            if (q >= 2048) q -= 4096;
            return q / 256.0;
        }
        default: {
            double v = std::strtod(s, &end);
            if (end == s || *end != '\0' || !std::isfinite(v)) return std::nullopt;
            return clampd(v, -8.0, 7.996);
        }
    }
}

// ---- Matrix ----

void Matrix::Clear() { std::fill(d_.begin(), d_.end(), 0.0); }

// Cofactor expansion along row 0 with a recursive minor for each column; sizes 1 and 2 are
// computed directly.
double Matrix::Determinant() const {
    const int n = rows_;
    if (n == 0) return 0;
    if (n == 1) return d_[0];
    if (n == 2) return d_[0] * d_[3] - d_[1] * d_[2];
    double det = 0;
    for (int c = 0; c < n; ++c) {
        Matrix minor(n - 1, n - 1);
        for (int r = 1; r < n; ++r)
            for (int k = 0, mk = 0; k < n; ++k)
                if (k != c) minor(r - 1, mk++) = (*this)(r, k);
        det += ((c % 2) ? -1.0 : 1.0) * (*this)(0, c) * minor.Determinant();
    }
    return det;
}

// Adjugate over determinant: entry (i, j) is cofactor (j, i) / det. A zero determinant gives
// infinities or NaN, so both fits test it before calling this.
Matrix Matrix::Inverse() const {
    const int n = rows_;
    Matrix inv(n, n);
    const double det = Determinant();
    if (n == 1) {
        inv(0, 0) = 1.0 / d_[0];
        return inv;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // cofactor (j, i): minor without row j and column i
            Matrix minor(n - 1, n - 1);
            for (int r = 0, mr = 0; r < n; ++r) {
                if (r == j) continue;
                for (int c = 0, mc = 0; c < n; ++c)
                    if (c != i) minor(mr, mc++) = (*this)(r, c);
                ++mr;
            }
            const double cof = (((i + j) % 2) ? -1.0 : 1.0) * minor.Determinant();
            inv(i, j) = cof / det;
        }
    return inv;
}

Matrix Matrix::Transpose() const {
    Matrix t(cols_, rows_);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) t(c, r) = (*this)(r, c);
    return t;
}

Matrix Matrix::Multiply(const Matrix& a, const Matrix& b) {
    Matrix m(a.rows_, b.cols_);
    for (int r = 0; r < a.rows_; ++r)
        for (int c = 0; c < b.cols_; ++c) {
            double s = 0;
            for (int k = 0; k < a.cols_; ++k) s += a(r, k) * b(k, c);
            m(r, c) = s;
        }
    return m;
}

// ---- fits ----

Patches referencePatches() {
    Patches p;
    for (int i = 0; i < kPatches; ++i) {
        p.R[i] = kColourChart[i][0];
        p.G[i] = kColourChart[i][1];
        p.B[i] = kColourChart[i][2];
    }
    return p;
}

bool inRange(const Coeffs& c) {
    for (double x : c)
        if (!(x <= 7.0 && x >= -8.0)) return false;
    return true;
}

namespace {
void finish(FitResult& r) {
    if (!inRange(r.m)) {
        r.ok = false;
        r.message = kOutOfRange;
    } else {
        r.ok = true;
    }
}
}  // namespace

FitResult fitCC(const Patches& camera, const Patches& target, bool preserveWhite) {
    FitResult res;
    // S holds one patch per column; A = S S^T is the Gram matrix of the camera colours, and B =
    // A^-1 gives each target channel's least-squares fit.
    Matrix S(3, kPatches);
    for (int i = 0; i < kPatches; ++i) {
        S(0, i) = camera.R[i];
        S(1, i) = camera.G[i];
        S(2, i) = camera.B[i];
    }
    Matrix A = Matrix::Multiply(S, S.Transpose());
    const double det = A.Determinant();
    // A zero determinant means the camera colours lie in one plane (all patches grey, for
    // example), so the fit has no unique solution.
    if (det == 0 || !std::isfinite(det)) {
        res.message = "The camera patches do not span the colour space; measure the chart first.";
        return res;
    }
    Matrix B = A.Inverse();
    const std::array<int, kPatches>* t[3] = {&target.R, &target.G, &target.B};
    // With white preserved each output row must sum to 1, so equal R, G, B give the same grey. Row
    // e's plain solution is u = B h with h = S t_e; adding lambda r with r = B 1 and lambda = (1 -
    // r.h) / sum(r) makes the row sum 1, because B is symmetric.
    if (preserveWhite) {
        Matrix C = Matrix::Multiply(B, S);
        double r[3], sumB = 0;
        for (int i = 0; i < 3; ++i) {
            r[i] = B(i, 0) + B(i, 1) + B(i, 2);
            sumB += r[i];
        }
        for (int e = 0; e < 3; ++e) {
            double u[3] = {0, 0, 0}, h[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < kPatches; ++i) {
                    u[k] += C(k, i) * (*t[e])[i];
                    h[k] += S(k, i) * (*t[e])[i];
                }
            const double lambda = (1.0 - (r[0] * h[0] + r[1] * h[1] + r[2] * h[2])) / sumB;
            for (int k = 0; k < 3; ++k) res.m[3 * e + k] = u[k] + lambda * r[k];
        }
    } else {
        // P = S T^T, so row e of (B P)^T is B S t_e, the ordinary least-squares coefficients for
        // target channel e.
        Matrix P(3, 3);
        for (int i = 0; i < kPatches; ++i)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) P(a, b) += S(a, i) * (*t[b])[i];
        Matrix M = Matrix::Multiply(B, P).Transpose();
        for (int k = 0; k < 9; ++k) res.m[k] = M(k / 3, k % 3);
    }
    finish(res);
    return res;
}

namespace {

// The search's error: each camera chroma pair is mixed by p, clamped, taken back to RGB and to
// Lab, and its squared distance to the target's Lab is summed.
struct CvObjective {
    Vec3 targetLab[kPatches];
    Vec3 cameraYcc[kPatches];

    double operator()(const std::array<double, 4>& p) const {
        double e = 0;
        for (int i = 0; i < kPatches; ++i) {
            const Vec3& y = cameraYcc[i];
            const double cb = clampd(p[0] * y.v[1] + p[1] * y.v[2], -128, 127);
            const double cr = clampd(p[2] * y.v[1] + p[3] * y.v[2], -128, 127);
            const Vec3 lab = fitLab(toRgb(y.v[0], cb, cr));
            const Vec3& t = targetLab[i];
            for (int k = 0; k < 3; ++k) e += (t.v[k] - lab.v[k]) * (t.v[k] - lab.v[k]);
        }
        return e;
    }
};

// Y row fixed, Cb and Cr output rows mixed from the fixed chroma rows; p = {1, 0, 0, 1} gives
// exactly kYRow, kCbRow, kCrRow.
Coeffs cvFromChroma(const std::array<double, 4>& p) {
    Coeffs m{};
    for (int k = 0; k < 3; ++k) {
        m[k] = kYRow[k];
        m[3 + k] = p[0] * kCbRow[k] + p[1] * kCrRow[k];
        m[6 + k] = p[2] * kCbRow[k] + p[3] * kCrRow[k];
    }
    return m;
}

}  // namespace

FitResult fitCV(const Patches& camera, const Patches& target, bool correctWithY) {
    FitResult res;
    // M = (T S^T)(S S^T)^-1 maps camera YCbCr to target YCbCr by least squares; R = M Q composes
    // it with the RGB to YCbCr rows, so R takes camera RGB.
    if (correctWithY) {
        Matrix SS(3, 3), TS(3, 3);
        for (int i = 0; i < kPatches; ++i) {
            const Vec3 s = toYcc(camera.R[i], camera.G[i], camera.B[i]);
            const Vec3 t = toYcc(target.R[i], target.G[i], target.B[i]);
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    SS(a, b) += s.v[a] * s.v[b];
                    TS(a, b) += t.v[a] * s.v[b];
                }
        }
        const double det = SS.Determinant();
        if (det == 0 || !std::isfinite(det)) {
            res.message = "The camera patches do not span the colour space; measure the chart first.";
            return res;
        }
        Matrix M = Matrix::Multiply(TS, SS.Inverse());
        Matrix Q(3, 3);
        for (int k = 0; k < 3; ++k) {
            Q(0, k) = kToYcc[0][k];
            Q(1, k) = kCbRow[k];
            Q(2, k) = kCrRow[k];
        }
        Matrix R = Matrix::Multiply(M, Q);
        for (int k = 0; k < 9; ++k) res.m[k] = R(k / 3, k % 3);
        finish(res);
        return res;
    }

    const int w = kWhitePatch;
    if (camera.R[w] <= 0 || camera.B[w] <= 0) {
        res.message = "The white patch has no red or no blue; measure the chart first.";
        return res;
    }
    // Gains that make the white patch neutral: R 200, G 220, B 180 give gR 1.1 and gB about 1.22,
    // leaving only chroma to fit.
    const double gR = double(camera.G[w]) / camera.R[w];
    const double gB = double(camera.G[w]) / camera.B[w];
    CvObjective E;
    for (int i = 0; i < kPatches; ++i) {
        const Vec3 ty = toYcc(target.R[i], target.G[i], target.B[i]);
        E.targetLab[i] = fitLab(toRgb(ty.v[0], ty.v[1], ty.v[2]));
        E.cameraYcc[i] = toYcc(gR * camera.R[i], camera.G[i], gB * camera.B[i]);
    }

    using P = std::array<double, 4>;
    // Start: the identity chroma mix and four vertices with one parameter each raised by 1.
    std::array<P, 5> v = {P{1, 0, 0, 1}, P{2, 0, 0, 1}, P{1, 1, 0, 1}, P{1, 0, 1, 1}, P{1, 0, 0, 2}};
    std::array<double, 5> ev;
    for (int i = 0; i < 5; ++i) ev[i] = E(v[i]);
    bool done = false;
    P result{};
    int round = 0;
    for (; round < 2000 && !done; ++round) {
        int wi = 0, bi = 0, si = 0;
        double maxE = 0, minE = 1e10, M = 0, a = 0;
        for (int i = 0; i < 5; ++i) {
            if (ev[i] > maxE) maxE = ev[i], wi = i;
            if (ev[i] < minE) minE = ev[i], bi = i;
        }
        for (int i = 0; i < 5; ++i) {
            M = std::max(M, ev[i]);
            if (a < ev[i] && ev[i] < M) a = ev[i], si = i;
        }
        const double Ew = ev[wi], Es = ev[si], Eb = ev[bi];
        const double T = (Ew / 2 + Eb) * 2.0 / 3.0;
        P c{}, r{}, k{}, e{};
        for (int i = 0; i < 5; ++i)
            if (i != wi)
                for (int d = 0; d < 4; ++d) c[d] += v[i][d] / 4.0;
        for (int d = 0; d < 4; ++d) {
            // With c the centroid of the other four vertices, r reflects the worst through c, k
            // lies at c + 0.4 (c - worst), e at c + 2 (c - worst); in one dimension worst 0 and c
            // 1 give r 2, k 1.4, e 3.
            r[d] = 2 * c[d] - v[wi][d];
            k[d] = v[wi][d] + 0.7 * (r[d] - v[wi][d]);
            e[d] = v[wi][d] + 1.5 * (r[d] - v[wi][d]);
        }
        const double Er = E(r), Ee = E(e);
        P nw = r;
        double En = Er;
        // A reflection no better than the worst is replaced by k; one below T whose expansion is
        // no worse takes e; otherwise r stays.
        if (Er >= Ew) {
            nw = k;
            En = E(k);
        } else if (Er < T && Er >= Ee) {
            nw = e;
            En = Ee;
        }
        v[wi] = nw;
        ev[wi] = En;
        // If the new vertex is still worse than vertex si, every vertex but the best moves halfway
        // toward it and is evaluated again.
        if (En > Es) {
            const P best = v[bi];
            for (int i = 0; i < 5; ++i) {
                if (i == bi) continue;
                for (int d = 0; d < 4; ++d) v[i][d] = (v[i][d] + best[d]) / 2.0;
                ev[i] = E(v[i]);
            }
        }
        double spread = 0;
        for (int i = 0; i < 5; ++i) spread += (ev[i] - Eb) * (ev[i] - Eb);
        // The search stops once the squared spread of the errors around the round's best error Eb
        // is at most 1e-20, taking the vertex just placed.
        if (spread <= 1e-20) {
            result = nw;
            done = true;
        }
    }
    res.rounds = round;
    res.converged = done;
    if (!done) {
        // Not settled within 2000 rounds: take the best vertex reached rather
        // than an all-zero matrix that would turn the picture grey.
        int bi = 0;
        for (int i = 1; i < 5; ++i)
            if (ev[i] < ev[bi]) bi = i;
        result = v[bi];
    }
    res.m = cvFromChroma(result);
    finish(res);
    return res;
}

// The white patch's red to blue ratio x 128, rounded half away from zero: R 200 and B 160 give
// 160; a zero blue gives nullopt.
std::optional<std::uint32_t> rbRatioFromWhite(const Patches& camera) {
    const int w = kWhitePatch;
    if (camera.B[w] == 0) return std::nullopt;
    const double v = 128.0 * camera.R[w] / camera.B[w];
    return std::uint32_t(v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

// ---- error map data ----

namespace {
// For CV, Cb and Cr are scaled by k and offset by 128 before the YUV conversion; for CC each
// channel is rounded half up and clamped to 0..255.
void cameraLabs(Method method, const Coeffs& m, const Patches& camera, double k, LabSet& out) {
    for (int i = 0; i < kPatches; ++i) {
        const double R = camera.R[i], G = camera.G[i], B = camera.B[i];
        std::uint8_t r, g, b;
        if (method == kCV) {
            const double y = m[0] * R + m[1] * G + m[2] * B;
            const double cb = k * (m[3] * R + m[4] * G + m[5] * B) + 128;
            const double cr = k * (m[6] * R + m[7] * G + m[8] * B) + 128;
            qv::YuvToRgb(y, cb, cr, r, g, b);
        } else {
            auto ch = [&](int row) {
                const double v = std::trunc(m[3 * row] * R + m[3 * row + 1] * G + m[3 * row + 2] * B + 0.5);
                return std::uint8_t(clampd(v, 0, 255));
            };
            r = ch(0), g = ch(1), b = ch(2);
        }
        qv::RgbToLab(r, g, b, out.L[i], out.a[i], out.b[i]);
    }
}
}  // namespace

ErrorMapData errorMapData(Method method, const Coeffs& m, const Patches& camera, const Patches& target,
                          bool fixSaturation, float fraction) {
    ErrorMapData d;
    for (int i = 0; i < kPatches; ++i)
        qv::RgbToLab(std::uint8_t(target.R[i]), std::uint8_t(target.G[i]), std::uint8_t(target.B[i]), d.target.L[i],
                     d.target.a[i], d.target.b[i]);
    cameraLabs(method, m, camera, 1.0, d.camera);
    // The CV saturation fix scales chroma by fraction times summed target chroma over summed
    // camera chroma, sqrt(a^2 + b^2) per patch: sums 400 and 500 with fraction 0.9 give 0.72. With
    // no camera chroma the first Labs stay.
    if (fixSaturation && method == kCV) {
        double st = 0, sc = 0;
        for (int i = 0; i < kPatches; ++i) {
            st += std::sqrt(d.target.a[i] * d.target.a[i] + d.target.b[i] * d.target.b[i]);
            sc += std::sqrt(d.camera.a[i] * d.camera.a[i] + d.camera.b[i] * d.camera.b[i]);
        }
        if (sc > 0) {
            d.saturationFactor = st / sc * double(fraction);
            cameraLabs(method, m, camera, d.saturationFactor, d.camera);
        }
    }
    return d;
}

float fixSaturationFraction(double percent) { return float(percent / 100.0); }

const char* titlePrefix(int illuminant) { return illuminant == kCWF ? "CWF_" : illuminant == kA ? "A_" : "D65_"; }

// ---- keys ----

namespace {
// Defaults are encoded integers: the cc diagonal's 255 reads as 255 / 256, about 0.996, not 1.0.
const char* kCvDefault = "76,150,30,-44,-84,128,128,-108,-20";
const char* kCcDefault = "255,0,0,0,255,0,0,0,255";

// A matrix key: the nine coefficients as q values (a missing item keeps its
// coefficient).
template <Method M, int Light>
void readMatrix(Model& m, const std::string& text, const cfg::KeyReader&) {
    // All nine go through encode and back, so even items absent from the text come out as
    // multiples of 1/256.
    Coeffs& c = m.matrices[M][Light];
    std::array<std::int16_t, 9> q{};
    for (int i = 0; i < 9; ++i) q[i] = encode(c[i]);
    cfg::ParseListS16(text, q.data(), 9);
    for (int i = 0; i < 9; ++i) c[i] = q[i] / 256.0;
}
template <Method M, int Light>
std::optional<std::string> matrixText(const Model& m) {
    const Coeffs& c = m.matrices[M][Light];
    std::string s;
    for (int i = 0; i < 9; ++i) s += (i ? "," : "") + std::to_string(encode(c[i]));
    return s;
}
// The QV5320 writes which matrix is in use; the page's choice, not read back.
std::optional<std::string> enableText(const Model& m) { return m.method == kCC ? "1" : "0"; }
// The same key as the white balance page's.
void readRbRatio(Model& m, const std::string& text, const cfg::KeyReader&) {
    cfg::ParseListU32(text, m.rbRatio.data(), 3);
}

// Key suffix _0 is D65, _1 CWF, _2 A; cv keys go to section CV, cc keys to CC.
const KeyRow<Model> kMatrixKeys[] = {
    {"cv_0", kCvDefault, readMatrix<kCV, kD65>, matrixText<kCV, kD65>, "CV"},
    {"cv_1", kCvDefault, readMatrix<kCV, kCWF>, matrixText<kCV, kCWF>, "CV"},
    {"cv_2", kCvDefault, readMatrix<kCV, kA>, matrixText<kCV, kA>, "CV"},
    {"cc_0", kCcDefault, readMatrix<kCC, kD65>, matrixText<kCC, kD65>, "CC"},
    {"cc_1", kCcDefault, readMatrix<kCC, kCWF>, matrixText<kCC, kCWF>, "CC"},
    {"cc_2", kCcDefault, readMatrix<kCC, kA>, matrixText<kCC, kA>, "CC"},
};
// enable has no default and no reader, so it is written but never loaded; rb_ratio belongs to
// section AWB.
const KeyRow<Model> kQV5320Keys[] = {
    {"enable", nullptr, nullptr, enableText, "CC"},
    {"rb_ratio", "128, 128, 128", readRbRatio, listText<&Model::rbRatio>, "AWB"},
};
}  // namespace

Model load(const SectionReader& read, Chip chip) {
    Model m;
    readSectionKeys<Model>(kMatrixKeys, read, m);
    if (chip == Chip::QV5320) readSectionKeys<Model>(kQV5320Keys, read, m);
    return m;
}

std::vector<SectionKey> keys(const Model& m, Chip chip) {
    std::vector<SectionKey> k;
    appendSectionKeys<SectionKey, Model>(kMatrixKeys, m, k);
    if (chip == Chip::QV5320) appendSectionKeys<SectionKey, Model>(kQV5320Keys, m, k);
    return k;
}

}  // namespace qv::analysis::ccm
