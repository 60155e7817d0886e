/*
 * Builds the DRC block's three curves from a parameter set: a pre-gamma (PG), a local gain (A) and
 * a global tone curve (F), which may be blended with a contrast curve S. Each curve is compressed
 * into a 16-entry index and 32-entry value table, a grid of background blocks is fitted to the
 * image size, and the result is turned into register operations. recompute is the usual entry. It
 * runs checkParams, then computeCurves, which redraws only the curves that Curves::cache marks as
 * changed, then the cached table compressions, then backgroundWindow, writing the results back
 * into the Context. In manual F mode the Context's F table is the source: dragF edits curves.F
 * from control points and recompresses it, and recompute redraws F from that table instead of from
 * fDelta. load and keys walk one row table, so a Context is read from and written to text keys in
 * the same order.
 */
#include "analysis/drc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "analysis/cfgtext.h"
#include "analysis/vecmath.h"

namespace qv::analysis::drc {

namespace {

// When lo exceeds hi the result is lo, because the max is taken last.
int clampi(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

// log10 through the natural logarithm: the library's log10 is many times
// slower than log, and a 20-bit curve takes a million of them.
constexpr double kInvLn10 = 0.43429448190325182765;
inline double log10f64(double x) { return std::log(x) * kInvLn10; }

// One stretch of codes [start, start + len) on the logarithmic x axis of a compressed table.
struct Segment {
    int start;
    int len;
};

// The first segment is 256 codes from 0; each later one starts where the previous ends and is as
// long as all before it. At width 12 the 5 starts are 0, 256, 512, 1024 and 2048, ending at 4096 =
// n. Nine segments end at 65536 and 13 at 2^20, so the segments tile [0, n) for each supported
// width.
std::vector<Segment> logSegments(int width) {
    std::vector<Segment> s;
    const int count = segmentCount(width);
    s.push_back({0, 256});
    for (int j = 1; j < count; ++j) s.push_back({256 << (j - 1), 256 << (j - 1)});
    return s;
}

// Gives the smallest r with 2^r >= v: exact log2 for the power-of-two piece lengths used here, and
// 0 for v of 1 or less.
int log2i(int v) {
    int r = 0;
    while ((1 << r) < v) ++r;
    return r;
}

// Sum of |curve - piecewise-linear interpolation| over one segment split into
// pieces of L codes; the right end of the top piece reads curve[max].
std::int64_t pieceError(const std::vector<std::int32_t>& curve, int n, int start, int len, int L) {
    // Dividing m * dy by L as a shift needs L to be a power of two, which every segment length
    // shifted right by an exponent is.
    const int shift = log2i(L);
    const std::int64_t max = n - 1;
    std::int64_t err = 0;
    for (int p0 = start; p0 < start + len; p0 += L) {
        const int p1 = p0 + L;
        const std::int64_t y0 = curve[p0];
        const std::int64_t y1 = p1 == n ? curve[n - 1] : curve[p1];
        const std::int64_t dy = y1 - y0;
        for (int m = 0; m < L; ++m) {
            std::int64_t v = y0 + ((m * dy) >> shift);
            // Interpolated values are held to the codes 0..n-1, the range a table reproduces.
            v = std::max<std::int64_t>(0, std::min(max, v));
            err += std::llabs(curve[p0 + m] - v);
        }
    }
    return err;
}

std::string floatText(double v) {
    char buf[40];
    for (int prec = 6; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

// Writes the values comma-separated with no spaces; a count of 0 gives an empty string.
std::string listText(const std::int32_t* v, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i) s += ',';
        s += std::to_string(v[i]);
    }
    return s;
}

}  // namespace

int widthFromRegisters(std::uint32_t reg8, std::uint32_t reg12) {
    // Bit 0 of reg8 clear selects 12-bit data; when it is set, bit 1 of reg12 chooses 20 over 16
    // bits.
    if (!(reg8 & 1)) return 12;
    return (reg12 & 2) ? 20 : 16;
}

// Matches logSegments: 5, 9 or 13 doubling segments cover 2^12, 2^16 or 2^20 codes. Other widths
// fall to the lower bucket, so 14 gives 5.
int segmentCount(int width) { return width >= 20 ? 13 : width >= 16 ? 9 : 5; }

CurveParams paramsOf(const Context& c, int width) {
    CurveParams p;
    p.width = width;
    p.fDelta = c.fDelta;
    p.fContrast = c.fContrast;
    p.aDelta = c.aDelta;
    p.aMin = c.aMin;
    // The Context keeps pre-gamma as an integer percentage (read clamped to 100..240), so 100
    // becomes an exponent of 1.0.
    p.preGamma = c.preGamma / 100.0;
    p.pgBlack = c.pgBlack;
    p.pgContrast = c.pgContrast;
    p.fManual = c.fManual;
    return p;
}

void Curves::resize(int w) {
    width = w;
    // Leaves room for codes 0..n plus one more, because S is evaluated up to n + 1 and
    // curveFromLogTable fills index n + 1.
    const std::size_t size = (std::size_t(1) << w) + 2;
    for (auto* v : {&F, &A, &PG, &S}) v->assign(size, 0);
    cache = Cache{};
}

std::optional<std::string> checkParams(const CurveParams& p) {
    // Each test is a negated comparison, so a NaN fails it. The first failing rule's message is
    // returned, and nullopt when all pass. Keeping aDelta below 10 also keeps aCurve's divisor
    // log10(1/a) + 1 above 0.
    if (p.width != 12 && p.width != 16 && p.width != 20) return "data width must be 12, 16 or 20 bits";
    if (!(p.fDelta > 0) || !std::isfinite(p.fDelta)) return "F-Delta must be above 0";
    if (!(p.aDelta > 0) || !(p.aDelta < 10)) return "A-Delta must be above 0 and below 10";
    if (!(p.preGamma > 0) || !std::isfinite(p.preGamma)) return "pre-gamma must be above 0";
    if (!(p.fContrast >= 0.2) || !std::isfinite(p.fContrast)) return "F contrast must be at least 0.2";
    if (!std::isfinite(p.aMin)) return "A-Min must be a number";
    return std::nullopt;
}

namespace {

// The transcendental functions run over blocks of codes through the vector
// math kernels; a 20-bit curve takes a million of each.
constexpr int kBlock = 4096;
constexpr float kMinT = 1e-6f;          // t = i / n never below this
constexpr double kTwoPi = 6.2831853;    // the pre-gamma's S-bend, as the ISP tools write it
constexpr double kContrastSlope = 42.8, kContrastOffset = 19.6;  // F contrast curve shape

// Divides in float and floors the result at kMinT, so code 0 never reaches log(0). For n = 2^20,
// each i up to n is still exact in a float.
double tOf(int i, int n) { return double(std::max(float(i) / float(n), kMinT)); }

// Forgets the curves (and tables) whose parameters changed since the last call.
void invalidateChanged(const CurveParams& p, Curves::Cache& k) {
    const auto& l = k.last;
    if (l.preGamma != p.preGamma || l.pgBlack != p.pgBlack || l.pgContrast != p.pgContrast) k.pg = k.pgTable = false;
    if (l.aDelta != p.aDelta || l.aMin != p.aMin) k.a = k.aTable = false;
    if (l.fContrast != p.fContrast) k.s = false;
    // F is also marked stale on every call while fManual is set, changed or not. An fContrast
    // change drops both S and F, since F is blended with S.
    if (l.fDelta != p.fDelta || l.fContrast != p.fContrast || l.fManual != p.fManual || p.fManual)
        k.f = k.fTable = false;
    // The current parameters become the baseline for the next call's comparisons.
    k.last = p;
}

// PG: the pre-gamma with black level and S-shaped contrast.
void pgCurve(const CurveParams& p, std::vector<std::int32_t>& PG) {
    // Fills codes 0..n. Below the knee w, measured on t = i / n, the curve is a straight line from
    // 0 that reaches E at t = w. Above the knee, (t^(1/g) * (bl + 1) - bl) * max takes over, and
    // it also equals E at t = w. With pgBlack 0, bl and w are 0 and only this second branch is
    // used.
    const int n = 1 << p.width;
    const int max = n - 1;
    const double dn = n;
    const double g = p.preGamma;
    const double ig = 1.0 / g;
    const double bl = p.pgBlack * 0.01;
    const double c = p.pgContrast * 0.01;
    const double w = 4.0 * std::pow(bl / (bl + 1.0), g);
    const double E = (std::pow(w, ig) * (bl + 1.0) - bl) * max;
    // The S-bend subtracts amp * sin(2 pi v / n), which darkens the lower half of the range and
    // lifts the upper half. At pgContrast 100 amp is 1. At width 12, trunc(4095 / 20) = 204, so
    // pgContrast 200 gives amp 205.
    const double amp = (c - 1.0) * std::trunc(max / 20.0) + 1.0;
    double t[kBlock], x[kBlock], y[kBlock];
    // Blocks cover i = 0..n inclusive, so when n is a multiple of kBlock the last block is a
    // single code: at width 12 they are 0..4095 and 4096 alone.
    for (int base = 0; base <= n; base += kBlock) {
        const int cnt = std::min(kBlock, n + 1 - base);
        for (int q = 0; q < cnt; ++q) t[q] = tOf(base + q, n);
        if (ig != 1.0) {  // t^(1/g) as exp(log(t) / g)
            vecmath::Log(t, x, std::size_t(cnt));
            for (int q = 0; q < cnt; ++q) x[q] *= ig;
            vecmath::Exp(x, x, std::size_t(cnt));
        } else {
            std::copy(t, t + cnt, x);
        }
        for (int q = 0; q < cnt; ++q) {
            const int i = base + q;
            x[q] = t[q] < w ? (i / (w * dn)) * E : (x[q] * (bl + 1.0) - bl) * max;  // v
            y[q] = kTwoPi * x[q] / dn;
        }
        vecmath::Sin(y, y, std::size_t(cnt));
        for (int q = 0; q < cnt; ++q) {
            const double r = x[q] - y[q] * amp;
            PG[base + q] = clampi(int(r + 0.5), 0, max);  // int() truncates toward zero
        }
    }
}

// A: the local gain curve.
void aCurve(const CurveParams& p, std::vector<std::int32_t>& A) {
    const int n = 1 << p.width;
    const double dn = n;
    const double a = p.aDelta;
    const double half = (1.0 - p.aMin) / 2.0;
    // The tanh argument is 4 * (log10(t / a) + 1) / la - 1, which is 3 at t = 1 and -1 at t = a /
    // 10. The result ((1 - half) - tanh * half) * n falls from near n in the darks toward aMin *
    // n. With aMin 0.1, half is 0.45, and tanh(3) = 0.995 gives about 0.102 * n at t = 1.
    const double la = log10f64(1.0 / a) + 1.0;
    double x[kBlock];
    for (int base = 0; base <= n; base += kBlock) {
        const int cnt = std::min(kBlock, n + 1 - base);
        for (int q = 0; q < cnt; ++q) x[q] = tOf(base + q, n) / a;
        vecmath::Log(x, x, std::size_t(cnt));
        for (int q = 0; q < cnt; ++q) x[q] = 4.0 * (x[q] * kInvLn10 + 1.0) / la - 1.0;
        vecmath::Tanh(x, x, std::size_t(cnt));
        for (int q = 0; q < cnt; ++q) A[base + q] = std::int32_t(((1.0 - half) - x[q] * half) * dn);
    }
}

// S: the contrast curve the F curve is blended with when its contrast is above 1.
void sCurve(const CurveParams& p, std::vector<std::int32_t>& S) {
    const int n = 1 << p.width;
    const double dn = n;
    const double h = dn / 2.0;
    const double f = p.fContrast - 0.1;
    const double kk = f * kContrastSlope - kContrastOffset;
    // sCurve is used only when fContrast is above 1, so f exceeds 0.9 and kk = 42.8 f - 19.6 is
    // above 18.9. This scale makes x exactly 1 at i = h, so S[h] = n / 2. The second half mirrors
    // the first, giving an S-shape symmetric about (n/2, n/2) that falls toward 0 at code 0 and
    // rises toward n at code n.
    const double s = h / (h + kk);
    double x[kBlock];
    // Runs one code further than the other curves, because fCurve can index S at up to n + 1.
    for (int base = 0; base <= n + 1; base += kBlock) {
        const int cnt = std::min(kBlock, n + 2 - base);
        for (int q = 0; q < cnt; ++q) {
            const int i = base + q;
            x[q] = i < h ? h / (s * (i + kk)) : h / ((dn - i + kk) * s);
        }
        vecmath::Log(x, x, std::size_t(cnt));  // x^(2f) as exp(2f log x)
        for (int q = 0; q < cnt; ++q) x[q] *= 2 * f;
        vecmath::Exp(x, x, std::size_t(cnt));
        for (int q = 0; q < cnt; ++q) {
            const int i = base + q;
            S[i] = i < h ? std::int32_t(dn / (x[q] + 1.0)) : std::int32_t(dn - dn / (x[q] + 1.0));
        }
    }
}

// F: the global tone curve, blended with S when contrast is set.
void fCurve(const CurveParams& p, bool contrast, const std::vector<std::int32_t>& S, std::vector<std::int32_t>& F) {
    const int n = 1 << p.width;
    const double dn = n;
    const double b = p.fDelta;
    // Any fDelta from 1 up to but not including 2 truncates to 1 and takes the identity F = i.
    // Otherwise F = (log10(b + t) - log10 b) / (log10(b + 1) - log10 b) * n, which rises from
    // about 0 at t = 0 to n at t = 1 and lifts the darks more the smaller b is.
    const bool identity = std::trunc(b) == 1.0;
    const double lb = log10f64(b);
    const double den = log10f64(b + 1.0) - lb;
    double x[kBlock];
    for (int base = 0; base <= n; base += kBlock) {
        const int cnt = std::min(kBlock, n + 1 - base);
        if (!identity) {
            for (int q = 0; q < cnt; ++q) x[q] = b + tOf(base + q, n);
            vecmath::Log(x, x, std::size_t(cnt));
        }
        for (int q = 0; q < cnt; ++q) {
            const int i = base + q;
            std::int32_t v = identity ? i : std::int32_t((x[q] * kInvLn10 - lb) / den * dn);
            if (contrast) {
                const int idx = clampi(v, 0, n + 1);
                // S is applied to F's own value and weighted one third against two thirds of v,
                // with integer division. Where F = n/2, S[n/2] = n/2, so v stays n/2.
                v = (S[idx] + 2 * v) / 3;
            }
            F[i] = std::min(v, n);
        }
    }
}

}  // namespace

void computeCurves(const CurveParams& p, Curves& out) {
    // Vectors are resized when the width changes or they are not sized for it, so no curve writes
    // past their end.
    if (out.width != p.width || out.F.size() != (std::size_t(1) << p.width) + 2) out.resize(p.width);
    auto& k = out.cache;
    invalidateChanged(p, k);
    // PG and A depend on no other curve, so they are redrawn first and marked current.
    if (!k.pg) pgCurve(p, out.PG);
    if (!k.a) aCurve(p, out.A);
    k.pg = k.a = true;
    // In manual mode F holds the curve from control points or from the stored table, so it and S
    // are left untouched.
    if (p.fManual || k.f) return;
    const bool contrast = p.fContrast > 1.0;
    // S is computed only when F will blend with it, and before fCurve reads it; below contrast 1 a
    // stale S stays unread.
    if (contrast && !k.s) {
        sCurve(p, out.S);
        k.s = true;
    }
    fCurve(p, contrast, out.S, out.F);
    k.f = true;
}

Table compressLog(const std::vector<std::int32_t>& curve, int width) {
    const int n = 1 << width;
    const auto segs = logSegments(width);
    const int count = int(segs.size());
    std::vector<std::array<std::int64_t, 5>> err(count);
    // err[j][e] is the error of drawing segment j with 2^e equal pieces, that is 1 to 16 table
    // points.
    for (int j = 0; j < count; ++j)
        for (int e = 0; e <= 4; ++e) err[j][e] = pieceError(curve, n, segs[j].start, segs[j].len, segs[j].len >> e);

    // Quotas per exponent 0..4; each adds up to exactly 32 points over the
    // segments. A segment takes the exponent of least error among those with
    // quota left, so every table gets its 32 points.
    std::array<int, 5> quota = count == 5 ? std::array<int, 5>{0, 2, 1, 1, 1}
                               : count == 9 ? std::array<int, 5>{6, 1, 0, 1, 1}
                                            : std::array<int, 5>{10, 1, 1, 0, 1};
    // Each round scans the unassigned segments and finds each one's least-error exponent among
    // those with quota left. It then fixes the segment whose best error is smallest; ties go to
    // the lower segment and the lower exponent. The quota points always add up to 32 - total, so
    // any exponent with quota left fits.
    std::vector<int> exp(count, -1);
    int total = 0;
    for (int round = 0; round < count && total < 32; ++round) {
        int pickSeg = -1, pickE = 0;
        std::int64_t pickErr = 0;
        for (int j = 0; j < count; ++j) {
            if (exp[j] >= 0) continue;
            int ce = -1;
            std::int64_t cerr = 0;
            for (int e = 0; e <= 4; ++e) {
                if (quota[e] <= 0 || total + (1 << e) > 32) continue;
                if (ce < 0 || err[j][e] < cerr) {
                    ce = e;
                    cerr = err[j][e];
                }
            }
            if (ce < 0) continue;
            if (pickSeg < 0 || cerr < pickErr) {
                pickSeg = j;
                pickE = ce;
                pickErr = cerr;
            }
        }
        if (pickSeg < 0) break;
        exp[pickSeg] = pickE;
        --quota[pickE];
        total += 1 << pickE;
    }

    // Each index word is (exponent << 8) | the segment's first value slot, and the values are the
    // curve at each piece's right end. At width 12 with exponents 1, 1, 2, 3, 4 the words are 256,
    // 258, 516, 776 and 1040, and the last point reads curve[4096].
    Table t;
    int i = 0;
    for (int j = 0; j < count; ++j) {
        const int e = std::max(0, exp[j]);
        t.index[j] = std::uint16_t((e << 8) | i);
        for (int k = 1; k <= (1 << e) && i < 32; ++k, ++i) {
            std::int32_t v = curve[segs[j].start + k * (segs[j].len >> e)];
            // The last value, read at code n, is lowered by one, so a curve ending at n stores n -
            // 1.
            if (i == 31) v -= 1;
            t.value[i] = v;
        }
    }
    return t;
}

namespace {

// Depth-first branch-and-bound that gives each of the 16 A segments an exponent 0..3. It keeps the
// least-error assignment whose point count stays below 32, and aExponentsTo32 then brings that
// count to exactly 32. e = 0 is tried first, so the first complete path is all zeros (16 points)
// and sets the first bound.
struct ASearch {
    const std::array<std::array<std::int64_t, 4>, 16>* err;
    std::array<std::int64_t, 17> minRest{};  // least error of segments j..15
    std::array<int, 16> cur{}, best{};
    // Starting at the largest value lets the first complete path in; after that only a strictly
    // smaller error replaces the best, so ties keep the earlier path.
    std::int64_t bestErr = std::numeric_limits<std::int64_t>::max();

    void run(int j, int points, std::int64_t error) {
        if (j == 16) {
            if (error < bestErr) {
                bestErr = error;
                best = cur;
            }
            return;
        }
        for (int e = 0; e < 4; ++e) {
            const int np = points + (1 << e);
            const std::int64_t ne = error + (*err)[j][e];
            if (np >= 32 || ne >= bestErr) continue;
            // Each later segment adds at least one point and its least error:
            // a branch that cannot finish below both bounds is dropped early.
            if (np + (15 - j) >= 32 || ne + minRest[j + 1] >= bestErr) continue;
            cur[j] = e;
            run(j + 1, np, ne);
        }
    }
};

}  // namespace

namespace {
// Counts the table points an exponent set uses: 2^e per segment.
int pointTotal(const std::array<int, 16>& e) {
    int t = 0;
    for (int v : e) t += 1 << v;
    return t;
}
}  // namespace

std::array<int, 16> aExponentsTo32(const std::array<int, 16>& searched) {
    // Segment 15 raised by 0..3 (never beyond exponent 3), then the last
    // segments above 0 lowered while the total exceeds 32.
    for (int attempt = 0; attempt <= 3; ++attempt) {
        // For example, take searched exponents totalling 29 with segment 15 at 0. Attempt 1 gives
        // 30 points and attempt 2 gives 32, which is returned. The search keeps totals below 32,
        // so lowering only runs after segment 15 has been raised.
        std::array<int, 16> e = searched;
        if (e[15] + attempt > 3) break;
        e[15] += attempt;
        while (pointTotal(e) > 32) {
            int j = 15;
            while (j >= 0 && e[j] == 0) --j;
            if (j < 0) break;
            --e[j];
        }
        if (pointTotal(e) == 32) return e;
    }
    // The attempts land on 32 only for a shortfall of 1, 3 or 7 (segment 15
    // at 0), 2 or 6 (at 1) or 4 (at 2); an odd total with segment 15 above 0
    // stays odd. Otherwise raise the last segment whose next exponent still
    // fits, again and again: below 32 points some segment is at 0 and adds
    // one, so this always ends at 32.
    std::array<int, 16> e = searched;
    for (int t = pointTotal(e); t < 32; t = pointTotal(e)) {
        int j = 15;
        while (j >= 0 && !(e[j] < 3 && t + (1 << e[j]) <= 32)) --j;
        if (j < 0) break;
        ++e[j];
    }
    return e;
}

Table compressA(const std::vector<std::int32_t>& curve, int width) {
    const int n = 1 << width;
    const int max = n - 1;
    // A uses 16 equal segments of n / 16 codes instead of the logarithmic ones, each drawn with 1
    // to 8 pieces.
    const int L0 = n / 16;
    std::array<std::array<std::int64_t, 4>, 16> err{};
    for (int j = 0; j < 16; ++j)
        for (int e = 0; e < 4; ++e) err[j][e] = pieceError(curve, n, L0 * j, L0, L0 >> e);

    ASearch s;
    s.err = &err;
    // Suffix sums of each segment's least error, built up from minRest[16] = 0, give ASearch its
    // bound for the remaining segments.
    for (int j = 15; j >= 0; --j) s.minRest[j] = s.minRest[j + 1] + *std::min_element(err[j].begin(), err[j].end());
    s.run(0, 0, 0);

    const std::array<int, 16> exp = aExponentsTo32(s.best);

    Table tb;
    int i = 0;
    for (int j = 0; j < 16; ++j) {
        const int e = exp[j];
        // Uses the same index and value layout as compressLog; the top segment's last point reads
        // curve[n], which aCurve fills.
        tb.index[j] = std::uint16_t((e << 8) | i);
        for (int k = 1; k <= (1 << e) && i < 32; ++k, ++i) {
            std::int32_t v = curve[L0 * j + k * (L0 >> e)];
            if (i == 31) v -= 1;
            // Values are held to max, since A's formula approaches n in the darks.
            tb.value[i] = std::min(v, max);
        }
    }
    return tb;
}

bool ensureFControls(Context& c, int width) {
    const int n = 1 << width;
    // controls is ordered by x, so rbegin is the rightmost point, and a set already ending at x =
    // n is kept. An empty set, or one ending elsewhere (as after a width change), is replaced by
    // the line from (0, 0) to (n, n). Returns whether the set was replaced.
    if (!c.controls.empty() && c.controls.rbegin()->second.x == n) return false;
    c.controls.clear();
    c.controls.emplace(0, CurveControl{0, 0});
    c.controls.emplace(n, CurveControl{n, n});
    return true;
}

void setFManual(Context& c, bool on, int width) {
    c.fManual = on;
    // Turning manual mode off leaves the control points as they are.
    if (on) ensureFControls(c, width);
}

controlpoints::Space fSpace(int width) {
    const int n = 1 << width;
    // All four entries scale with n: at width 12 they are 4096, 4096, 50 and 48, and at width 16
    // they are 65536, 65536, 800 and 768.
    return {n, n, 50 * n / 4096, 3 * n / 256};
}

int dragF(Context& c, int key, int px, int py, int width, Curves& curves) {
    const int n = 1 << width;
    const auto space = fSpace(width);
    key = controlpoints::move(c.controls, key, px, py, space, 0x008000);
    // A negative key leaves the curves and tables untouched.
    if (key < 0) return key;
    // When the vectors are not sized for this width, F is redrawn from the stored table, so the
    // edit starts from the table's curve.
    if (curves.width != width || curves.F.size() != std::size_t(n) + 2) {
        curves.resize(width);
        curveFromLogTable(c.f, width, curves.F);
    }
    curves.cache.f = curves.cache.fTable = false;  // F no longer follows fDelta
    // Only codes from just past f->s up to f->p are redrawn from f->value, truncated and held to
    // 0..n. Codes 0..zeroUpTo are then forced to 0, and the whole F is recompressed into the
    // Context's table.
    if (const auto f = controlpoints::threePoints(c.controls, key, space)) {
        const int lo = std::max(0, int(std::floor(f->s)) + 1);
        const int hi = std::min(n, int(f->p));
        for (int u = lo; u <= hi; ++u)
            curves.F[u] = std::int32_t(std::max(0.0, std::min(double(n), std::trunc(f->value(u)))));
        for (int u = 0; u <= std::min(n, f->zeroUpTo); ++u) curves.F[u] = 0;
        c.f = compressLog(curves.F, width);
    }
    return key;
}

int releaseF(Context& c, int key, int px, int py, int width) {
    // Uses the same space as dragF, so both see the points in the same coordinates.
    return controlpoints::release(c.controls, key, px, py, fSpace(width), 0x0000FF);
}

// Recovers each stored value's x position from the exponent field (bits 8..11) of the index words,
// walking the log segments as compressLog does. Positions are counted from slot 0 onward rather
// than from each word's slot bits. An exponent above 4 ends the walk, and at most 32 positions are
// produced.
std::vector<int> logTablePositions(const Table& t, int width) {
    std::vector<int> xs;
    const auto segs = logSegments(width);
    for (std::size_t j = 0; j < segs.size() && xs.size() < 32; ++j) {
        const int e = (t.index[j] >> 8) & 0xF;
        if (e > 4) break;
        for (int k = 1; k <= (1 << e) && xs.size() < 32; ++k) xs.push_back(segs[j].start + k * (segs[j].len >> e));
    }
    return xs;
}

// Draws straight lines from (0, 0) through each (position, value) pair with integer division. It
// skips positions that do not move right or lie beyond n, and holds the last value through n + 1.
// For a first point (256, 512), code 128 gets 512 * 128 / 256 = 256.
void curveFromLogTable(const Table& t, int width, std::vector<std::int32_t>& curve) {
    const int n = 1 << width;
    curve.assign(std::size_t(n) + 2, 0);
    const auto xs = logTablePositions(t, width);
    std::int64_t b = 0, a = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const std::int64_t x = xs[i];
        const std::int64_t v = t.value[i];
        if (x <= b || x > n) continue;
        for (std::int64_t u = b + 1; u <= x; ++u) curve[u] = std::int32_t(a + (v - a) * (u - b) / (x - b));
        b = x;
        a = v;
    }
    for (std::int64_t u = b + 1; u <= n + 1; ++u) curve[u] = std::int32_t(a);
}

namespace {

constexpr int kMinBlocks = 2, kMaxBlocks = 8;  // blocks across or down
constexpr int kMaxBlockExp = 9;                // blocks of at most 512 pixels
constexpr int kMinBlockWExp = 3, kMinBlockHExp = 2;
constexpr int kMaxFitPasses = 256;             // the fit ends long before
// Caps exponents so that 1LL << e stays well inside 64 bits.
constexpr int kMaxExp = 30;

// The exponent of the power of two nearest to q, searched upwards from 0
// until the distance stops shrinking.
int nearestExponent(long long q) {
    // For q = 600 the search passes 512 (distance 88) and stops because 1024 is 424 away, giving
    // 9. On a tie such as 768 the lower exponent wins, and q = 0 gives 0.
    int e = 0;
    long long dist = std::llabs(1 - q);
    while (e < kMaxExp) {
        const long long next = std::llabs((1LL << (e + 1)) - q);
        if (next >= dist) break;
        dist = next;
        ++e;
    }
    return e;
}

// Step and skip of the blocks for the current sizes and counts.
void placeBlocks(BgWindow& r, int imageW, int imageH) {
    // The step is ceil((imageW - w) / (bghno - 1)), the least spacing at which bghno blocks of
    // width w starting at 0 reach the right edge; the skip is how far the last block overshoots.
    // For 1920 wide with 8 blocks of 256, the step is 1670 / 7 = 238 and the skip is 256 + 7 * 238
    // - 1920 = 2.
    const long long w = 1LL << r.bgw2, h = 1LL << r.bgh2;
    r.bgho = int((imageW + r.bghno - w - 2) / (r.bghno - 1));
    r.bgvo = int((imageH + r.bgvno - h - 2) / (r.bgvno - 1));
    r.bghskip = int(w + (r.bghno - 1) * (long long)r.bgho - imageW);
    r.bgvskip = int(h + (r.bgvno - 1) * (long long)r.bgvo - imageH);
}

// Grows the blocks until they cover their step, then drops blocks across or
// down until the steps and skips fit; sets the error when none can go.
void fitBlocks(BgWindow& r, int imageW, int imageH) {
    // Each pass re-places the blocks, then changes one thing. A block narrower or shorter than its
    // step leaves gaps, so its exponent grows. A horizontal step below half a block, or a skip of
    // a quarter block or more, drops one block across. When the vertical checks also pass the fit
    // returns; otherwise one block down is dropped. For the 1920-wide example, step 238 is not
    // below 128 and skip 2 is below 64, so that horizontal check passes.
    auto half = [](int e) { return e >= 1 ? double(1LL << (e - 1)) : 0.5; };
    for (int pass = 0; pass < kMaxFitPasses; ++pass) {
        placeBlocks(r, imageW, imageH);
        const long long w = 1LL << r.bgw2, h = 1LL << r.bgh2;
        if (w < r.bgho && r.bgw2 < kMaxExp) {
            ++r.bgw2;
        } else if (h < r.bgvo && r.bgh2 < kMaxExp) {
            ++r.bgh2;
        } else if (r.bgho < half(r.bgw2) || r.bghskip >= w / 4) {
            // One block across would divide by zero in the next pass.
            if (r.bghno <= kMinBlocks) {
                r.error = "HDR raw internal error 1";
                return;
            }
            --r.bghno;
        } else if (r.bgvo >= half(r.bgh2) && r.bgvskip < h / 4) {
            return;
        } else {
            if (r.bgvno <= kMinBlocks) {
                r.error = "HDR raw internal error 2";
                return;
            }
            --r.bgvno;
        }
    }
}

// The limits of the registers, and the block counts that follow from them.
void limitBlocks(BgWindow& r, int imageW, int imageH) {
    // Exponents are held to 3..9 across and 2..9 down, steps to at least half a block (plus 4
    // across), and skips to the smaller of a quarter block minus 1 and half a block minus 4.
    // Counts are then recomputed; for 1920 wide, (1920 + 2 - 256) / 238 + 1 = 8. This also runs
    // after fitBlocks sets an error.
    r.bgw2 = r.bgw2 < kMinBlockWExp ? kMinBlockWExp : std::min(r.bgw2, kMaxBlockExp);
    r.bgh2 = r.bgh2 < kMinBlockHExp ? kMinBlockHExp : std::min(r.bgh2, kMaxBlockExp);
    r.bgho = std::max(r.bgho, (1 << (r.bgw2 - 1)) + 4);
    r.bgvo = std::max(r.bgvo, 1 << (r.bgh2 - 1));
    const int hsMax = std::min((1 << (r.bgw2 - 2)) - 1, (1 << (r.bgw2 - 1)) - 4);
    const int vsMax = std::min((1 << (r.bgh2 - 2)) - 1, (1 << (r.bgh2 - 1)) - 4);
    r.bghskip = std::max(0, std::min(r.bghskip, hsMax));
    r.bgvskip = std::max(0, std::min(r.bgvskip, vsMax));
    r.bghno = (imageW + r.bghskip - (1 << r.bgw2)) / r.bgho + 1;
    r.bgvno = (imageH + r.bgvskip - (1 << r.bgh2)) / r.bgvo + 1;
}

}  // namespace

BgWindow backgroundWindow(int imageW, int imageH, int blocksAcross, int blocksDown) {
    BgWindow r;
    // Requested counts are held to 2..8 and image sizes to at least 1. The first block size is the
    // power of two nearest the image size per block, so 1920 / 8 = 240 gives exponent 8.
    r.bghno = clampi(blocksAcross, kMinBlocks, kMaxBlocks);
    r.bgvno = clampi(blocksDown, kMinBlocks, kMaxBlocks);
    imageW = std::max(imageW, 1);
    imageH = std::max(imageH, 1);
    r.bgw2 = nearestExponent(imageW / r.bghno);
    r.bgh2 = nearestExponent(imageH / r.bgvno);
    fitBlocks(r, imageW, imageH);
    limitBlocks(r, imageW, imageH);
    return r;
}

std::uint32_t reg928(const BgWindow& w) {
    // Puts the vertical step in bits 16..26 and the horizontal step in bits 0..10; higher bits of
    // either are dropped.
    return ((std::uint32_t(w.bgvo) << 16) & 0x7FFFFFF) | (std::uint32_t(w.bgho) & 0x7FF);
}

std::uint32_t reg932(const BgWindow& w) {
    // Packs, from bit 0, the block counts across and down, then the width and height exponents (4
    // bits each), then the horizontal and vertical skips (8 bits each).
    return (std::uint32_t(w.bghno) & 0xF) | ((std::uint32_t(w.bgvno) & 0xF) << 4) | ((std::uint32_t(w.bgw2) & 0xF) << 8) |
           ((std::uint32_t(w.bgh2) & 0xF) << 12) | ((std::uint32_t(w.bghskip) & 0xFF) << 16) |
           ((std::uint32_t(w.bgvskip) & 0xFF) << 24);
}

double fDeltaFromSlider(int p) {
    // Covers four decades of nine steps: 0..9 give 0..0.0009, 10..18 give 0.001..0.009, 19..27
    // give 0.01..0.09, and 28 upward give 0.1 and up in steps of 0.1, so 37 is 1.0. Position 0
    // gives 0, which checkParams rejects.
    if (p <= 9) return p * 0.0001;
    if (p <= 18) return (p - 9) * 0.001;
    if (p <= 27) return (p - 18) * 0.01;
    return (p - 27) * 0.1;
}

int sliderFromFDelta(double f) {
    // Inverts fDeltaFromSlider decade by decade: 0.005 maps to 1000 * 0.005 + 9 = 14, and 1.0 maps
    // to 10 + 27 = 37.
    if (f < 0.001) return int(std::trunc((f + 0.00005) * 10000));
    if (f < 0.01) return int(std::trunc(1000 * f + 9));
    if (f < 0.1) return int(std::trunc(100 * f + 18));
    return int(std::trunc(10 * f + 27));
}

double aDeltaFromSlider(int p) { return p * 0.05; }
// A-Delta moves in steps of 0.05 and rounds to the nearest position, so 0.3 gives 6. A-Min and F
// contrast move in steps of 0.1 and truncate, so contrast 1.0 is position 10.
int sliderFromADelta(double a) { return int(std::trunc(20 * a + 0.5)); }
double aMinFromSlider(int p) { return p * 0.1; }
int sliderFromAMin(double a) { return int(std::trunc(10 * a)); }
int sliderFromFContrast(double c) { return int(std::trunc(10 * c)); }

// A parameter error returns before the Context or curves change. In manual mode the F table comes
// from the Context and F is redrawn from it. Otherwise F is compressed afresh or taken from the
// cache. PG and A are recompressed only when their table flags were cleared.
RecomputeResult recompute(Context& c, int width, Curves& curves) {
    RecomputeResult r;
    CurveParams p = paramsOf(c, width);
    if (auto e = checkParams(p)) {
        r.error = *e;
        return r;
    }
    computeCurves(p, curves);
    auto& k = curves.cache;
    if (c.fManual) {
        ensureFControls(c, width);
        curveFromLogTable(c.f, width, curves.F);
    } else {
        if (!k.fTable) k.fT = compressLog(curves.F, width);
        k.fTable = true;
        c.f = k.fT;
    }
    if (!k.pgTable) k.pgT = compressLog(curves.PG, width);
    if (!k.aTable) k.aT = compressA(curves.A, width);
    k.pgTable = k.aTable = true;
    c.pg = k.pgT;
    c.a = k.aT;
    // The fitted window, including the adjusted block counts, is written back, so the next call
    // starts from it. A fitting error is reported, but the values are stored anyway.
    BgWindow w = backgroundWindow(c.imgW, c.imgH, c.bghno, c.bgvno);
    c.bgw2 = w.bgw2;
    c.bgh2 = w.bgh2;
    c.bgho = w.bgho;
    c.bgvo = w.bgvo;
    c.bghskip = w.bghskip;
    c.bgvskip = w.bgvskip;
    c.bghno = w.bghno;
    c.bgvno = w.bgvno;
    if (!w.error.empty()) r.error = w.error;
    return r;
}

// Builds four index words, each holding four entries a byte apiece: bits 0..4 hold the first value
// slot and bits 5..7 the low three exponent bits. Entry 1040 (exponent 4, slot 16) becomes 16 |
// 128 = 144. The 32 values follow at 4-byte steps, for 36 writes.
std::vector<RegWrite> tableList(const Table& t, std::uint32_t indexBase, std::uint32_t valueBase) {
    std::vector<RegWrite> l;
    l.reserve(36);
    for (int k = 0; k < 4; ++k) {
        std::uint32_t v = 0;
        for (int b = 0; b < 4; ++b) {
            const std::uint16_t w = t.index[4 * k + b];
            const std::uint32_t byte = (w & 0x1F) | ((((w >> 8) & 7)) << 5);
            v |= byte << (8 * b);
        }
        l.push_back({indexBase + 4 * k, v});
    }
    for (int i = 0; i < 32; ++i) l.push_back({valueBase + 4 * i, std::uint32_t(t.value[i])});
    return l;
}

// Emits, in order, the F, A and PG tables, the background window (928 whole, 932 as two masked
// halves), the intensity threshold and strength, then the chip-specific registers. Modify ops
// carry their value already masked.
std::vector<RegOp> applyOps(const Context& c, Chip chip) {
    std::vector<RegOp> ops;
    auto list = [&](std::vector<RegWrite> l) {
        RegOp o;
        o.kind = RegOp::kList;
        o.list = std::move(l);
        ops.push_back(std::move(o));
    };
    auto write = [&](std::uint32_t a, std::uint32_t v) { ops.push_back({RegOp::kWrite, a, v, 0xFFFFFFFF, {}}); };
    auto modify = [&](std::uint32_t a, std::uint32_t v, std::uint32_t m) { ops.push_back({RegOp::kModify, a, v & m, m, {}}); };
    list(tableList(c.f, 944, 6400));
    list(tableList(c.a, 960, 6528));
    list(tableList(c.pg, 1696, 7296));
    BgWindow w{c.bgw2, c.bgh2, c.bgho, c.bgvo, c.bghskip, c.bgvskip, c.bghno, c.bgvno, {}};
    write(928, reg928(w));
    modify(932, reg932(w), 0x0000FFFF);
    modify(932, reg932(w), 0xFFFF0000);
    write(940, std::uint32_t(c.intensityVarTh) & 0xFFFF);
    modify(976, std::uint32_t(c.strength), 0x3FF);
    if (chip == Chip::QV5310) {
        // Register 980 holds qCoeff[0] in its low half and qCoeff[1] in its high half; 984 holds
        // qCoeff[2].
        list({{980, (std::uint32_t(c.qCoeff[1]) << 16) | (std::uint32_t(c.qCoeff[0]) & 0xFFFF)},
              {984, std::uint32_t(c.qCoeff[2]) & 0xFFFF}});
    } else {
        write(936, std::uint32_t(c.maxGainRatio) & 0x3FF);
    }
    return ops;
}

namespace {

// These are the defaults for every table's index and value keys.
const char* const kDefaultIndex = "0,769,265,267,13,14,15,16,17,18,19,20,21,22,23,792";
const char* const kDefaultValue =
    "256,288,320,352,384,416,448,480,512,640,768,896,1024,\t\t\t\t\t\t\t1280,1536,1792,2048,2304,2560,2816,3072,"
    "3328,3584,3840,\t\t\t\t\t\t\t3872,3904,3936,3968,4000,4032,4064,4095";
const char* const kControlNumKey = "Virtual_ControlNum";
// Bounds the point count read from a file, so a large count cannot make readControls build a huge
// list.
constexpr long long kMaxControls = 4096;

// ---- how one key's text becomes a field and back ----
using ReadFn = void (*)(Context&, const KeyReader&, const char* key, const char* def);
using WriteFn = std::string (*)(const Context&);

// Readers and writers are instantiated per field through a pointer to member, so each row names
// its field once per direction.
template <auto M>
void readReal(Context& c, const KeyReader& r, const char* k, const char* d) { c.*M = cfgDouble(r(k, d)); }
template <auto M>
std::string writeReal(const Context& c) { return floatText(c.*M); }
template <auto M>
void readInt(Context& c, const KeyReader& r, const char* k, const char* d) { c.*M = cfgInt(r(k, d)); }
// Out-of-range values are clamped, not rejected.
template <auto M, int Lo, int Hi>
void readLimited(Context& c, const KeyReader& r, const char* k, const char* d) { c.*M = clampi(cfgInt(r(k, d)), Lo, Hi); }
// Keeps only the low 8 bits of the value read.
template <auto M>
void readByte(Context& c, const KeyReader& r, const char* k, const char* d) { c.*M = cfgInt(r(k, d)) & 0xFF; }
template <auto M>
std::string writeInt(const Context& c) { return std::to_string(c.*M); }
// Any nonzero value reads as true.
template <auto M>
void readFlag(Context& c, const KeyReader& r, const char* k, const char* d) { c.*M = cfgInt(r(k, d)) != 0; }
template <auto M>
std::string writeFlag(const Context& c) { return c.*M ? "1" : "0"; }
template <int I>
void readQ(Context& c, const KeyReader& r, const char* k, const char* d) { c.qCoeff[I] = cfgInt(r(k, d)); }
template <int I>
std::string writeQ(const Context& c) { return std::to_string(c.qCoeff[I]); }

// readIndex and readValues store only as many entries as cfgList returns, so the rest of the table
// keeps the Context's values.
template <auto T>
void readIndex(Context& c, const KeyReader& r, const char* k, const char* d) {
    const auto idx = cfgList(r(k, d), 16, true);
    for (std::size_t i = 0; i < idx.size(); ++i) (c.*T).index[i] = std::uint16_t(idx[i] & 0xFFFF);
}
template <auto T>
std::string writeIndex(const Context& c) {
    std::int32_t v[16];
    for (int j = 0; j < 16; ++j) v[j] = (c.*T).index[std::size_t(j)];
    return listText(v, 16);
}
template <auto T>
void readValues(Context& c, const KeyReader& r, const char* k, const char* d) {
    const auto val = cfgList(r(k, d), 32);
    for (std::size_t i = 0; i < val.size(); ++i) (c.*T).value[i] = std::int32_t(val[i]);
}
template <auto T>
std::string writeValues(const Context& c) { return listText((c.*T).value.data(), 32); }

// The point count and the points are one field: the points' key reads both.
void readNothing(Context&, const KeyReader&, const char*, const char*) {}
// Writes the number of points, which readControls uses to know how many pairs to take.
std::string writeControlNum(const Context& c) { return std::to_string(c.controls.size()); }
void readControls(Context& c, const KeyReader& r, const char* k, const char* d) {
    // A count of zero or less leaves the control set as it was. The list is padded with zeros to
    // count pairs, each pair is (x, y) keyed by x, and a repeated x keeps the first pair because
    // emplace does not replace.
    long long count = cfgInt(r(kControlNumKey, "0"));
    if (count <= 0) return;
    count = std::min(count, kMaxControls);
    auto v = cfgList(r(k, d), std::size_t(2 * count));
    v.resize(std::size_t(2 * count), 0);
    for (long long i = 0; i < count; ++i) {
        const int x = int(v[std::size_t(2 * i)]);
        c.controls.emplace(x, CurveControl{x, int(v[std::size_t(2 * i + 1)])});
    }
}
// Writes pairs x first, in x order. An empty set is written as 0, and load ignores it because the
// count is then 0.
std::string writeControls(const Context& c) {
    std::string pts;
    for (const auto& [key, p] : c.controls) {
        if (!pts.empty()) pts += ',';
        pts += std::to_string(p.x) + "," + std::to_string(p.y);
    }
    return pts.empty() ? "0" : pts;
}

enum Chips { kBoth, kOnlyQV5310, kOnlyQV5320 };

// One key of a DRC context: read by load, written by keys, in this order.
struct KeyRow {
    // The name keys writes; load reads it too unless loadKey is set.
    const char* key;
    const char* def;
    ReadFn read;
    WriteFn write;
    Chips chips = kBoth;
    const char* defQV5320 = nullptr;  // when the QV5320's default differs
    const char* loadKey = nullptr;    // when files are read under another name
};

// QV5310 files are written with "wdr_qcoefN" and read with "wdr_qcoeffN":
// both names stay as they are so files already written keep working.
const KeyRow kKeys[] = {
    {"Virtual_F", "1", readReal<&Context::fDelta>, writeReal<&Context::fDelta>},
    {"Virtual_F_Contrast", "1.0", readReal<&Context::fContrast>, writeReal<&Context::fContrast>},
    {"Virtual_A", "0.3", readReal<&Context::aDelta>, writeReal<&Context::aDelta>},
    {"Virtual_A_Min", "0.1", readReal<&Context::aMin>, writeReal<&Context::aMin>},
    {"Virtual_PreGamma", "100", readLimited<&Context::preGamma, 100, 240>, writeInt<&Context::preGamma>},
    {"Virtual_PG_Black", "0", readLimited<&Context::pgBlack, 0, 15>, writeInt<&Context::pgBlack>},
    {"Virtual_PG_Contrast", "100", readLimited<&Context::pgContrast, 100, 200>, writeInt<&Context::pgContrast>},
    {"Virtual_F_Manual", "0", readFlag<&Context::fManual>, writeFlag<&Context::fManual>},
    {kControlNumKey, "0", readNothing, writeControlNum},
    {"Virtual_Controls", "0", readControls, writeControls},
    {"wdr_bghno", "8", readByte<&Context::bghno>, writeInt<&Context::bghno>},
    {"wdr_bgvno", "8", readByte<&Context::bgvno>, writeInt<&Context::bgvno>},
    {"wdr_bgw2", "0", readByte<&Context::bgw2>, writeInt<&Context::bgw2>},
    {"wdr_bgh2", "0", readByte<&Context::bgh2>, writeInt<&Context::bgh2>},
    {"wdr_bgho", "0", readInt<&Context::bgho>, writeInt<&Context::bgho>},
    {"wdr_bgvo", "0", readInt<&Context::bgvo>, writeInt<&Context::bgvo>},
    {"wdr_bghskip", "0", readInt<&Context::bghskip>, writeInt<&Context::bghskip>},
    {"wdr_bgvskip", "0", readInt<&Context::bgvskip>, writeInt<&Context::bgvskip>},
    {"wdr_qcoef1", "2364", readQ<0>, writeQ<0>, kOnlyQV5310, nullptr, "wdr_qcoeff1"},
    {"wdr_qcoef2", "1831", readQ<1>, writeQ<1>, kOnlyQV5310, nullptr, "wdr_qcoeff2"},
    {"wdr_qcoef3", "1548", readQ<2>, writeQ<2>, kOnlyQV5310, nullptr, "wdr_qcoeff3"},
    {"wdr_intensity_blend", "5", readInt<&Context::intensityBlend>, writeInt<&Context::intensityBlend>},
    {"wdr_intensity_localmax", "0", readInt<&Context::intensityLocalMax>, writeInt<&Context::intensityLocalMax>},
    {"wdr_intensity_varth", "511", readInt<&Context::intensityVarTh>, writeInt<&Context::intensityVarTh>, kBoth, "255"},
    {"wdr_max_gain_ratio", "48", readInt<&Context::maxGainRatio>, writeInt<&Context::maxGainRatio>, kOnlyQV5320},
    {"wdr_strength", "128", readInt<&Context::strength>, writeInt<&Context::strength>},
    {"wdr_F_index", kDefaultIndex, readIndex<&Context::f>, writeIndex<&Context::f>},
    {"wdr_A_index", kDefaultIndex, readIndex<&Context::a>, writeIndex<&Context::a>},
    {"wdr_PG_index", kDefaultIndex, readIndex<&Context::pg>, writeIndex<&Context::pg>},
    {"wdr_F_value", kDefaultValue, readValues<&Context::f>, writeValues<&Context::f>},
    {"wdr_A_value", kDefaultValue, readValues<&Context::a>, writeValues<&Context::a>},
    {"wdr_PG_value", kDefaultValue, readValues<&Context::pg>, writeValues<&Context::pg>},
    {"enable", "0", readFlag<&Context::enable>, writeFlag<&Context::enable>},
};

bool forChip(const KeyRow& row, Chip chip) {
    // Rows for both chips always apply. A QV5310-only row applies only to the QV5310, and a
    // QV5320-only row to any other chip.
    return row.chips == kBoth || (row.chips == kOnlyQV5310) == (chip == Chip::QV5310);
}

}  // namespace

// Reads rows in table order into a default Context. A QV5320 default replaces the shared one when
// given, and loadKey replaces the name read. A manual F then gets its end points if its controls
// do not end at n.
Context load(const KeyReader& read, Chip chip, int width) {
    Context c;
    for (const KeyRow& row : kKeys) {
        if (!forChip(row, chip)) continue;
        const char* def = chip == Chip::QV5320 && row.defQV5320 ? row.defQV5320 : row.def;
        row.read(c, read, row.loadKey ? row.loadKey : row.key, def);
    }
    if (c.fManual) ensureFControls(c, width);
    return c;
}

// Gives the texts in table order under each row's write name, never its loadKey, leaving out rows
// not for this chip.
KeyTexts keys(const Context& c, Chip chip) {
    KeyTexts k;
    for (const KeyRow& row : kKeys)
        if (forChip(row, chip)) k.emplace_back(row.key, row.write(c));
    return k;
}

}  // namespace qv::analysis::drc
