/*
 * Computes the gamma page's tone curves and their 32-point ISP tables. The formulas give 256
 * integer samples. buildTable scores every segment at every exponent by squared chord error, picks
 * the cheapest of eleven fixed exponent patterns and takes the table points from the samples;
 * registers packs a table into register writes. The Manual table, its float curve and the control
 * points are kept in step: a parameter change rebuilds them from the formulas and snaps the
 * points, and a drag refits the curve around a point and rebuilds the table. load reads the
 * parameters, clamps them, reads the points and builds all tables, then lets the stored table keys
 * replace the current format's table only when its index words make 32 points; keys and load
 * refresh the kept block that reset restores.
 */
#include "analysis/gamma.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/cfgtext.h"
#include "analysis/keytable.h"

namespace qv::analysis::gamma {

namespace {

// Returns a·f·((1 + e)(c / (b + 1))^d − e), limited to 0..a and truncated; note the divisor is b +
// 1.
double P(double a, double b, double c, double d, double e, double f) {
    double v = a * f * ((1.0 + e) * std::pow(c / (b + 1.0), d) - e);
    return std::trunc(std::min(a, std::max(0.0, v)));
}

// Shared shape of BT.709 and sRGB: a linear toe below the breakpoint, the
// power law above it.
int powerCurve(double x, int breakInt, double breakpoint, double exponent, double offset) {
    // k is the curve's value at the breakpoint, and the toe is the line from (0, 0) with slope k /
    // breakpoint. For BT.709 k = 19, so slope ≈ 0.2578 and x = 40 gives 10.
    double k = P(255, 4096, breakInt, exponent, offset, 1);
    double slope = k / breakpoint;
    // Samples lie at x = 16 i, so the toe covers i = 0..4 for BT.709 (64 < 73) and only i = 0 for
    // sRGB.
    if (std::trunc(x) < breakInt) return int(std::trunc(x * slope));
    return int(P(255, 4096, std::trunc(x), exponent, offset, 1));
}

// Segment-exponent patterns: number of segments given exponent 0, 1, 2, 3.
constexpr int kPatterns[11][4] = {
    {12, 2, 0, 2}, {12, 0, 3, 1}, {10, 3, 2, 1}, {8, 6, 1, 1}, {6, 9, 0, 1}, {10, 1, 5, 0},
    {8, 4, 4, 0},  {6, 7, 3, 0},  {4, 10, 2, 0}, {2, 13, 1, 0}, {0, 16, 0, 0},
};

int clampi(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

}  // namespace

int bt709(double x) { return powerCurve(x, 73, 73.71, 0.45454547, 0.099); }

int srgb(double x) { return powerCurve(x, 12, 12.285, 0.41666666, 0.055); }

// d = 10 / gamma, so gamma 22 gives exponent 1/2.2. With black 0, w is 0 and the linear part below
// w is never used; otherwise that part runs from 0 up to E, the power law's value at w.
int manual(double x, int gamma, int black, int contrast) {
    const double d = 1.0 / (gamma * 0.1);
    const double h = black * 0.01;
    const double c = contrast * 0.01;
    const double w = 4.0 * std::pow(h / (1.0 + h), 1.0 / d);
    const double E = 255.0 * (std::pow(w, d) * (1.0 + h) - h);
    double F;
    if (x / 4095.0 < w)
        F = E * x / (4096.0 * w);
    else
        F = 255.0 * (std::pow(x / 4095.0, d) * (1.0 + h) - h);
    // Subtracts one full sine period over outputs 0..256 with amplitude (c − 1)·15 + 1, so
    // contrast 100 still has amplitude 1: F = 64 gives R = 63. The result is rounded half up, then
    // limited to 0..255.
    const double R = F - std::sin(6.2831853 * F * 0.00390625) * ((c - 1.0) * 15.0 + 1.0);
    return clampi(int(std::trunc(R + 0.5)), 0, 255);
}

// Inputs run 0..4080; any format other than 0 or 1 uses the Manual formula.
Samples samples(int format, int gamma, int black, int contrast) {
    Samples y{};
    for (int i = 0; i < kSamples; ++i) {
        double x = 16.0 * i;
        switch (format) {
            case kBt709: y[i] = bt709(x); break;
            case kSrgb: y[i] = srgb(x); break;
            default: y[i] = manual(x, gamma, black, contrast); break;
        }
    }
    return y;
}

Table buildTable(const Samples& ys) {
    // y[256] is the right end of segment 15 in the error sums only; the table points never read
    // it.
    std::array<double, kSamples + 1> y{};
    for (int i = 0; i < kSamples; ++i) y[i] = ys[i];
    y[kSamples] = 1024;

    double err[4][kSegments] = {};
    // err[e][s] is the squared deviation of segment s's 16 samples from the chords between 2^e + 1
    // evenly spaced knots. For e = 1, L = 8 and the knots sit at samples 16s, 16s + 8 and 16s +
    // 16.
    for (int s = 0; s < kSegments; ++s) {
        for (int e = 0; e < 4; ++e) {
            const int n = 1 << e;
            const int L = 16 / n;
            double sum = 0;
            for (int q = 0; q < n; ++q) {
                const double a = y[16 * s + q * L];
                const double b = y[16 * s + (q + 1) * L];
                for (int m = 0; m < L; ++m) {
                    double d = y[16 * s + q * L + m] - (a + (b - a) * m / L);
                    sum += d * d;
                }
            }
            err[e][s] = sum;
        }
    }

    std::array<int, kSegments> bestExp{};
    double bestTotal = 0;
    bool haveBest = false;
    // Each pattern gives 16 segments and 32 points (for {12, 2, 0, 2}: 12 + 4 + 0 + 16). Working
    // from exponent 3 down, a selection step gives the current exponent to the unassigned segment
    // with the largest error at that exponent. The lowest total wins, and ties keep the earlier
    // pattern.
    for (const auto& pattern : kPatterns) {
        std::array<int, kSegments> order{};
        for (int i = 0; i < kSegments; ++i) order[i] = i;
        std::array<int, kSegments> exp{};
        double total = 0;
        int pos = 0;
        for (int e = 3; e >= 0; --e) {
            for (int c = 0; c < pattern[e]; ++c) {
                int pick = pos;
                for (int i = pos + 1; i < kSegments; ++i)
                    if (err[e][order[i]] > err[e][order[pick]]) pick = i;
                std::swap(order[pos], order[pick]);
                exp[order[pos]] = e;
                total += err[e][order[pos]];
                ++pos;
            }
        }
        if (!haveBest || total < bestTotal) {
            haveBest = true;
            bestTotal = total;
            bestExp = exp;
        }
    }

    Table t;
    int start = 0;
    int i = 0;
    // A segment's points sit at sample positions 16s + (16/n)k, i.e. x = 16·pos. Example: segment
    // 2 with e = 1 and 3 points before it gets word 0x103 and points at x = 640 and 768. For
    // segment 15, pos 256 has no sample, so ys[255] is used.
    for (int s = 0; s < kSegments; ++s) {
        t.exponent[s] = std::uint16_t(bestExp[s]);
        t.indexWord[s] = std::uint16_t((bestExp[s] << 8) | (start & 0x1F));
        const int n = 1 << bestExp[s];
        for (int k = 1; k <= n && i < kPoints; ++k, ++i) {
            const int pos = 16 * s + (16 / n) * k;
            t.x[i] = std::uint16_t(16 * pos);
            t.value[i] = std::uint16_t(pos >= kSamples ? ys[kSamples - 1] : ys[pos]);
        }
        start += n;
    }
    // The last point sits at 4096 and takes the last sample.
    t.value[kPoints - 1] = std::uint16_t(ys[kSamples - 1]);
    return t;
}

// The exponent is bits 8..11, and any bit from 12 up makes the word invalid; the start field in
// the low byte is not checked. 0x318 counts as 8 points.
bool indexWordsValid(const std::array<std::uint16_t, kSegments>& words) {
    int total = 0;
    for (auto w : words) {
        int e = (w >> 8) & 0xF;
        if (e > 3 || (w >> 12) != 0) return false;
        total += 1 << e;
    }
    return total == kPoints;
}

void positionsFromIndexWords(Table& t) {
    int i = 0;
    for (int s = 0; s < kSegments; ++s) {
        const int e = (t.indexWord[s] >> 8) & 0xF;
        t.exponent[s] = std::uint16_t(e);
        const int n = 1 << e;
        // Same positions as buildTable's 16·pos; values are not touched.
        for (int k = 1; k <= n && i < kPoints; ++k, ++i) t.x[i] = std::uint16_t(256 * s + (256 / n) * k);
    }
}

Curve curveFromTable(const Table& t) {
    Curve c{};
    // b and a are the previous point's x and value, starting at (0, 0), and entry 0 stays 0.
    // Entries at multiples of 16 strictly between two points are interpolated: after (0, 0), a
    // point (256, 40) gives entry 8 (input 128) the value 20.
    double b = 0, a = 0;
    for (int j = 0; j < kPoints; ++j) {
        const double xj = t.x[j];
        const double vj = t.value[j];
        if (xj <= b) continue;  // a table never repeats an x; guard against bad input
        for (int u = int(b) + 16; u < int(xj); u += 16) c[u / 16] = float(a + (vj - a) / (xj - b) * (u - b));
        if (int(xj) / 16 <= kSamples) c[int(xj) / 16] = float(vj);
        b = xj;
        a = vj;
    }
    return c;
}

Samples samplesFromCurve(const Curve& c) {
    Samples y{};
    // The inverse of buildAllTables' curve[j] = y[j − 1], so integer samples survive the round
    // trip unchanged.
    for (int i = 0; i < kSamples; ++i) y[i] = int(std::trunc(c[i + 1]));
    return y;
}

std::vector<RegWrite> registers(const Table& t) {
    std::vector<RegWrite> r;
    r.reserve(21);
    // Four registers at 996..1008 hold four 5-bit start fields each, one byte per segment with
    // segment 4k in the low byte. Then 1012 holds the 2-bit exponents (segment 0 in bits 0..1),
    // then 16 registers each hold two values (the even point in the low half): 21 writes.
    for (int k = 0; k < 4; ++k) {
        std::uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= std::uint32_t(t.indexWord[4 * k + b] & 0x1F) << (8 * b);
        r.push_back({std::uint32_t(996 + 4 * k), v});
    }
    std::uint32_t e = 0;
    for (int s = 0; s < kSegments; ++s) e |= std::uint32_t(t.exponent[s] & 3) << (2 * s);
    r.push_back({1012, e});
    for (int k = 0; k < 16; ++k)
        r.push_back({std::uint32_t(6144 + 4 * k), std::uint32_t(t.value[2 * k]) | (std::uint32_t(t.value[2 * k + 1]) << 16)});
    return r;
}

void clampParameters(Context& c) {
    c.type = clampi(c.type, 0, 2);
    c.gamma = clampi(c.gamma, kGammaMin, kGammaMax);
    c.black = clampi(c.black, kBlackMin, kBlackMax);
    c.contrast = clampi(c.contrast, kContrastMin, kContrastMax);
}

void buildAllTables(Context& c) {
    // f runs over the Format values, so tables[f] matches kBt709, kSrgb, kManual.
    for (int f = 0; f < 3; ++f) {
        Samples y = samples(f, c.gamma, c.black, c.contrast);
        c.tables[f] = buildTable(y);
        if (f == kManual) {
            c.curve[0] = 0;
            for (int j = 1; j <= kSamples; ++j) c.curve[j] = float(y[j - 1]);
        }
    }
}

void snapControls(Context& c) {
    Controls snapped;
    for (auto& [key, p] : c.controls) {
        Control q = p;
        // x rounds to the nearest multiple of 16: 1000 → k = 63 → x = 1008, y = trunc(curve[63]).
        // Keys stay as they were even though x moves.
        int k = int(std::trunc(q.x / 16.0 + 0.5));
        k = clampi(k, 0, kSamples);
        q.x = 16 * k;
        q.y = int(std::trunc(c.curve[k]));
        snapped.emplace(key, q);
    }
    c.controls = std::move(snapped);
}

void rebuildManual(Context& c) {
    Samples y = samples(kManual, c.gamma, c.black, c.contrast);
    c.tables[kManual] = buildTable(y);
    c.curve[0] = 0;
    for (int j = 1; j <= kSamples; ++j) c.curve[j] = float(y[j - 1]);
    // With only the two end points, no snap is done.
    if (c.controls.size() > 2) snapControls(c);
    c.loaded = false;
}

void reset(Context& c) {
    Table& t = c.tables[kManual];
    t.value = c.keptValues;
    t.indexWord = c.keptIndex;
    // With invalid index words, x and exponents keep their current values; the curve is still
    // rebuilt and the points snapped.
    if (indexWordsValid(t.indexWord)) positionsFromIndexWords(t);
    c.curve = curveFromTable(t);
    snapControls(c);
}

// ---- control points ----

int findNear(const Controls& controls, int px, int py, int exceptKey) {
    return controlpoints::findNear(controls, px, py, kSpace, exceptKey);
}

Bounds bounds(const Controls& controls, int key) { return controlpoints::bounds(controls, key, kSpace); }

void fitFromControls(Context& c, int key) {
    // loaded is set even when the fit yields nothing and curve and table stay unchanged.
    c.loaded = true;
    const auto f = controlpoints::threePoints(c.controls, key, kSpace);
    if (!f) return;
    // Only entries whose input lies in (s, p] are replaced, limited to 0..255; afterwards, entries
    // up to zeroUpTo are zeroed when it is not negative. The table is rebuilt from the whole
    // curve.
    for (int j = 1; j <= kSamples; ++j) {
        const double u = 16.0 * j;
        if (f->s < u && u <= f->p) c.curve[j] = float(std::min(255.0, std::max(0.0, f->value(u))));
    }
    if (f->zeroUpTo >= 0)
        for (int j = 1; j <= kSamples && 16 * j <= f->zeroUpTo; ++j) c.curve[j] = 0;
    c.tables[kManual] = buildTable(samplesFromCurve(c.curve));
}

void fitAllControls(Context& c) {
    std::vector<int> keys;
    for (const auto& kv : c.controls) keys.push_back(kv.first);
    // Fits run in ascending key order, so where two fitted ranges overlap the later point's fit
    // wins.
    for (int k : keys) fitFromControls(c, k);
}

int dragStep(Context& c, int key, int px, int py) {
    key = controlpoints::move(c.controls, key, px, py, kSpace, kColourHovered);
    // A negative key from move means there is nothing to fit.
    if (key >= 0) fitFromControls(c, key);
    return key;
}

int releaseDrag(Context& c, int key, int px, int py) {
    // Only re-keys the point; the curve and table are left as the last drag step made them.
    return controlpoints::release(c.controls, key, px, py, kSpace, kColourNormal);
}

// ---- configuration ----

namespace {
const char* kDefaultIndex = "0x300,0x108,0x10a,0xc,0xd,0xe,0xf,0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x318";
const char* kDefaultValue =
    "27,38,45,52,57,62,67,71,86,98,109,119,136,151,164,176, \t\t\t\t\t\t  "
    "187,197,207,216,224,233,240,248,249,250,251,251,252,253,254,255";
constexpr const char* kControlNumKey = "VirtualControlNum";

// The point count and the points are one field: the points' row reads both,
// and neither is written while there are no points.
std::optional<std::string> controlNumText(const Context& c) {
    // nullopt means the key is not written.
    if (c.controls.empty()) return std::nullopt;
    return std::to_string(c.controls.size());
}
void readControls(Context& c, const std::string& text, const KeyReader& file) {
    // The count comes from its own key, not from text. A count of 0 or less gives just the end
    // points (0, 0) and (4096, 255).
    long long count = cfgInt(file(kControlNumKey, "0"));
    c.controls.clear();
    if (count <= 0) {
        c.controls.emplace(0, Control{0, 0, kColourNormal});
        c.controls.emplace(kMaxX, Control{kMaxX, 255, kColourNormal});
        return;
    }
    // The count is capped at 4097 points. Short lists are padded with zeros, and emplace keeps the
    // first point at any x, so padded pairs at x = 0 collapse into one.
    count = std::min<long long>(count, kMaxX + 1);
    auto v = cfgList(text, std::size_t(2 * count));
    v.resize(std::size_t(2 * count), 0);
    for (long long i = 0; i < count; ++i) {
        int x = clampi(int(v[2 * i]), 0, kMaxX);
        int y = clampi(int(v[2 * i + 1]), 0, 255);
        c.controls.emplace(x, Control{x, y, kColourNormal});
    }
}
std::optional<std::string> controlsText(const Context& c) {
    if (c.controls.empty()) return std::nullopt;
    std::string pts;
    // Each pair is followed by a comma, including the last.
    for (const auto& [key, p] : c.controls) pts += std::to_string(p.x) + "," + std::to_string(p.y) + ",";
    return pts;
}

// The index words and values of the current format's table ("index" in hex).
Table& currentTable(Context& c) { return c.tables[clampi(c.type, 0, 2)]; }
// type is clamped again here so an unchecked type cannot index outside tables.
const Table& currentTable(const Context& c) { return c.tables[clampi(c.type, 0, 2)]; }
void readIndex(Context& c, const std::string& text, const KeyReader&) {
    const auto idx = cfgList(text, kSegments, true);
    // Only the words present replace the current ones; each is cut to 16 bits.
    for (std::size_t i = 0; i < idx.size(); ++i) currentTable(c).indexWord[i] = std::uint16_t(idx[i] & 0xFFFF);
}
std::optional<std::string> indexText(const Context& c) {
    std::string idx;
    char buf[16];
    for (int s = 0; s < kSegments; ++s) {
        std::snprintf(buf, sizeof buf, s ? ",0x%x" : "0x%x", unsigned(currentTable(c).indexWord[s]));
        idx += buf;
    }
    return idx;
}
void readValues(Context& c, const std::string& text, const KeyReader&) {
    const auto val = cfgList(text, kPoints, true);
    for (std::size_t i = 0; i < val.size(); ++i) currentTable(c).value[i] = std::uint16_t(val[i] & 0xFFFF);
}
std::optional<std::string> valuesText(const Context& c) {
    std::string val;
    char buf[16];
    for (int i = 0; i < kPoints; ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%d" : "%d", int(currentTable(c).value[i]));
        val += buf;
    }
    return val;
}

// Read in three steps (the parameters are limited before the points are
// read; the tables are built from them before the table keys replace the
// current one), written in one.
const KeyRow<Context> kKeys[] = {
    {"VirtualType", "2", intField<&Context::type>, intText<&Context::type>},
    {"VirtualGamma", "22", intField<&Context::gamma>, intText<&Context::gamma>},
    {"VirtualBlack", "0", intField<&Context::black>, intText<&Context::black>},
    {"VirtualContrast", "100", intField<&Context::contrast>, intText<&Context::contrast>},
    {kControlNumKey, "0", nullptr, controlNumText},
    {"VirtualControls", "0,0,0,0,0,0,0,0", readControls, controlsText},
    {"index", kDefaultIndex, readIndex, indexText},
    {"value", kDefaultValue, readValues, valuesText},
};
// These offsets follow kKeys' row order; reordering the rows changes which step reads each key.
const std::span<const KeyRow<Context>> kParameterKeys = std::span(kKeys).subspan(0, 4);
const std::span<const KeyRow<Context>> kControlKeys = std::span(kKeys).subspan(4, 2);
const std::span<const KeyRow<Context>> kTableKeys = std::span(kKeys).subspan(6);
}  // namespace

Context load(const KeyReader& read) {
    Context c;
    readKeys(kParameterKeys, read, c);
    clampParameters(c);
    readKeys(kControlKeys, read, c);

    // The tables must exist before the table keys load, so that built can stand in for an unusable
    // stored table.
    buildAllTables(c);
    c.loaded = true;
    const Table built = currentTable(c);
    readKeys(kTableKeys, read, c);
    Table& t = currentTable(c);
    if (indexWordsValid(t.indexWord))
        positionsFromIndexWords(t);
    else
        t = built;  // a list that does not make 32 points cannot be sent

    // The curve and kept block always come from the Manual table, whatever the current type.
    c.curve = curveFromTable(c.tables[kManual]);
    c.keptValues = c.tables[kManual].value;
    c.keptIndex = c.tables[kManual].indexWord;
    return c;
}

KeyTexts keys(Context& c) {
    KeyTexts k = keyTexts<Context>(kKeys, c);
    // Refreshed after the texts are made, matching what is written.
    c.keptValues = c.tables[kManual].value;
    c.keptIndex = c.tables[kManual].indexWord;
    return k;
}

}  // namespace qv::analysis::gamma
