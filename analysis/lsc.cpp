/*
 * Lens-shading correction: it loads and saves the model's keys, calibrates radial gain tables from
 * a flat-field picture, emulates the ISP's per-pixel correction, demosaics for display and packs
 * the model for the camera. Calibration works on a one-byte mosaic built from the BGR picture. For
 * each colour it finds a bright centre, a segment shift, corner slopes and per-direction gain
 * tables from ring-and-band samples, then fills, smooths and flattens those tables. lscAnalyse
 * chains the remosaic, the calibration, a copy into the model by position (position p holds colour
 * p ^ startPixel), the correction and two demosaics, with the source demosaic on a second thread.
 * The model then leaves either as a parameter block or as register write lists, chosen by chip and
 * driver version.
 */
#include "analysis/lsc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "analysis/cfgtext.h"
#include "analysis/keytable.h"

namespace qv::analysis {

namespace {


// Each entry of the text is "256", the 8.8 gain 1.0, and there are 256 entries for one table; the
// last value has no separator after it.
std::string defaultTableText() {
    // The default text: rows of 32 values separated by ", " and two tabs.
    std::string s;
    for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < 32; ++i) {
            s += "256";
            if (row * 32 + i < 255) s += ", ";
        }
        if (row < 7) s += "\t\t";
    }
    return s;
}

// Joins the slopes with bare commas, the form of the mxtn defaults, e.g.
// "192,340,340,192,192,340,340,192".
std::string formatMxtn(const LscSlopes& m) {
    std::string s = std::to_string(m[0]);
    for (int i = 1; i < 8; ++i) s += "," + std::to_string(m[std::size_t(i)]);
    return s;
}

}  // namespace

// Flattening weights are percentages held to 50..100: 30 becomes 50 and 120 becomes 100;
// smoothAndFlatten applies them per direction.
int lscClampWeight(int percent) { return std::clamp(percent, 50, 100); }

// Keeps a typed centre inside 1 .. limit - 1, so findCentres never sees its error case of 0 or
// below: 0 or -5 gives 1, and with limit 1920 a value of 2000 gives 1919.
int lscClampCentreEdit(int value, int limit) {
    if (value <= 0) return 1;
    if (value >= limit) return limit - 1;
    return value;
}

// Converts the model's 10-bit centres (1024 = full side) to pixel edits for positions 0, 1 and 3
// (r, gr and b in the key order below). For example, 512 with W = 1920 gives 960, and 1024 would
// give W but is held to W - 1. The 64-bit product keeps large centres from overflowing.
LscCentreEdits lscCentreEdits(const LscModel& m, int W, int H) {
    auto px = [&](int p) {
        const int x = std::min(int((long long)m.centre[std::size_t(p)][0] * W / 1024), W - 1);
        const int y = std::min(int((long long)m.centre[std::size_t(p)][1] * H / 1024), H - 1);
        return std::array<int, 2>{x, y};
    };
    return LscCentreEdits{px(0), px(1), px(3)};
}

namespace {

// Position P's items of a list key: as many as the text holds, at most the
// array's size (the rest keep their values).
template <auto Member, int P>
void positionList(LscModel& m, const std::string& text, const KeyReader&) {
    auto& a = (m.*Member)[std::size_t(P)];
    using T = std::remove_reference_t<decltype(a[0])>;
    // The element type comes from the array, so one template serves the centre pairs and the
    // 16-bit slope and table entries; the cast truncates whatever cfgList yields.
    const auto v = cfgList(text, a.size());
    for (std::size_t i = 0; i < v.size(); ++i) a[i] = static_cast<T>(v[i]);
}
template <int P>
std::optional<std::string> centreText(const LscModel& m) {
    // Writes "x, y" with a comma and a space, the same form as centre defaults such as "512, 512".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d, %d", m.centre[std::size_t(P)][0], m.centre[std::size_t(P)][1]);
    return std::string(buf);
}
template <int P>
std::optional<std::string> mxtnText(const LscModel& m) {
    return formatMxtn(m.mxtn[std::size_t(P)]);
}
// Every value followed by a comma, the last one too.
template <int P>
std::optional<std::string> tableText(const LscModel& m) {
    std::string s;
    s.reserve(1300);
    for (std::uint16_t v : m.rdsparam[std::size_t(P)]) {
        s += std::to_string(v);
        s += ',';
    }
    return s;
}

// The keys of section "LS" in the page's writing order; load reads the same rows.
std::span<const KeyRow<LscModel>> lscKeys() {
    // Static and defined before rows, so the default table text exists first and the c_str()
    // pointer held by the four rdsparam rows stays valid for as long as rows does.
    static const std::string tableDefault = defaultTableText();
    // The centre, slope and table keys are indexed by position 0..3 in the order r, gr, gb, b;
    // lscParamBlock and lscRegisterLists walk the same position index.
    static const KeyRow<LscModel> rows[] = {
        {"enable", "0", intField<&LscModel::enable>, intText<&LscModel::enable>},
        {"lsc_ctr_r", "512, 512", positionList<&LscModel::centre, 0>, centreText<0>},
        {"lsc_ctr_gr", "679, 150", positionList<&LscModel::centre, 1>, centreText<1>},
        {"lsc_ctr_gb", "681, 150", positionList<&LscModel::centre, 2>, centreText<2>},
        {"lsc_ctr_b", "544, 150", positionList<&LscModel::centre, 3>, centreText<3>},
        {"lsc_segrds", "15", intField<&LscModel::segrds>, intText<&LscModel::segrds>},
        {"lsc_mxtn_r", "192,340,340,192,192,340,340,192", positionList<&LscModel::mxtn, 0>, mxtnText<0>},
        {"lsc_mxtn_gr", "42,1539,781,83,488,134,264,248", positionList<&LscModel::mxtn, 1>, mxtnText<1>},
        {"lsc_mxtn_gb", "42,1544,776,84,491,133,265,247", positionList<&LscModel::mxtn, 2>, mxtnText<2>},
        {"lsc_mxtn_b", "53,1233,1087,60,351,186,211,309", positionList<&LscModel::mxtn, 3>, mxtnText<3>},
        {"lsc_rdsparam_r", tableDefault.c_str(), positionList<&LscModel::rdsparam, 0>, tableText<0>},
        {"lsc_rdsparam_gr", tableDefault.c_str(), positionList<&LscModel::rdsparam, 1>, tableText<1>},
        {"lsc_rdsparam_gb", tableDefault.c_str(), positionList<&LscModel::rdsparam, 2>, tableText<2>},
        {"lsc_rdsparam_b", tableDefault.c_str(), positionList<&LscModel::rdsparam, 3>, tableText<3>},
        {"lsc_adjust", "0", intField<&LscModel::adjust>, intText<&LscModel::adjust>},
        {"lsc_vepm", "1024,0,1024,0,0", listField<&LscModel::vepm>, listText<&LscModel::vepm>},
    };
    return rows;
}

}  // namespace

LscModel lscDefaultModel() {
    // The keys' default texts are the one statement of the defaults.
    static const LscModel defaults = [] {
        // Built once, on the first call. readKeys gets a reader that returns each key's default
        // text, so the defaults pass through the same parsers as loaded values, and LscModel{}
        // covers only what no key sets.
        LscModel m{};
        readKeys(lscKeys(), [](const std::string&, const std::string& def) { return def; }, m);
        return m;
    }();
    return defaults;
}

LscModel lscLoadKeys(const KeyReader& read) {
    // Starting from the defaults means that a list key with fewer items than its array, which
    // positionList writes only in part, keeps default values in the rest.
    LscModel m = lscDefaultModel();
    readKeys(lscKeys(), read, m);
    return m;
}

KeyTexts lscSaveKeys(const LscModel& m) { return keyTexts(lscKeys(), m); }

// Gives one byte per pixel in the colour pattern of the start pixel: colour 0 takes the red byte
// p[2], colour 3 the blue byte p[0], and colours 1 and 2 the green byte. Negative sides give an
// empty mosaic.
std::vector<std::uint8_t> lscRemosaic(const BgrImage& image, int startPixel) {
    std::vector<std::uint8_t> m(std::size_t(std::max(image.width, 0)) * std::size_t(std::max(image.height, 0)));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = image.row(y);
        std::uint8_t* d = m.data() + std::size_t(y) * std::size_t(image.width);
        for (int x = 0; x < image.width; ++x, p += 3) {
            const int c = lscColourAt(startPixel, x, y);
            d[x] = c == 0 ? p[2] : c == 3 ? p[0] : p[1];
        }
    }
    return m;
}

// ---- calibration ------------------------------------------------------------

namespace {

// Sums of one colour's samples over windows, through a summed-area table of
// that colour's sub-lattice (the pixels with x parity px and y parity py).
class ColourWindows {
public:
    // cols_ and rows_ count the lattice pixels; W = 5 with px = 1 has columns 1 and 3, and (5 - 1
    // + 1) / 2 = 2. The table has an extra zero row and column, so at(i, j) holds the sum over the
    // first i lattice columns of the first j lattice rows.
    ColourWindows(const std::uint8_t* m, int W, int H, int px, int py) : W_(W), H_(H), px_(px), py_(py) {
        cols_ = px < W ? (W - px + 1) / 2 : 0;
        rows_ = py < H ? (H - py + 1) / 2 : 0;
        sat_.assign(std::size_t(cols_ + 1) * std::size_t(rows_ + 1), 0);
        for (int j = 0; j < rows_; ++j) {
            std::uint64_t run = 0;
            const std::uint8_t* row = m + std::size_t(2 * j + py) * std::size_t(W);
            for (int i = 0; i < cols_; ++i) {
                run += row[2 * i + px];
                // Each cell is the cell above plus this lattice row's running sum up to column i,
                // so one pass builds the table.
                at(i + 1, j + 1) = at(i + 1, j) + run;
            }
        }
    }
    // Sum and sample count over columns x0..x1 and rows y0..y1 (inclusive,
    // clamped to the picture).
    std::uint64_t sum(int x0, int x1, int y0, int y1, std::uint64_t* count = nullptr) const {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, W_ - 1);
        y1 = std::min(y1, H_ - 1);
        // Converts the pixel range to lattice indices: i0 rounds (x0 - px) / 2 up and i1 rounds
        // (x1 - px) / 2 down. With px = 1, x0 = 2 and x1 = 6, the lattice pixels 3 and 5 give i0 =
        // 1 and i1 = 2; an x1 below px leaves none.
        int i0 = (x0 - px_ + 1) / 2, i1 = x1 >= px_ ? (x1 - px_) / 2 : -1;
        int j0 = (y0 - py_ + 1) / 2, j1 = y1 >= py_ ? (y1 - py_) / 2 : -1;
        i0 = std::max(i0, 0);
        j0 = std::max(j0, 0);
        // A window that lies off the picture or between lattice pixels gives a sum and a count of
        // 0.
        if (i1 < i0 || j1 < j0) {
            if (count) *count = 0;
            return 0;
        }
        if (count) *count = std::uint64_t(i1 - i0 + 1) * std::uint64_t(j1 - j0 + 1);
        // Inclusion-exclusion over the padded table; unsigned wrap in the intermediate terms
        // cancels, because the result is a true non-negative sum.
        return get(i1 + 1, j1 + 1) - get(i0, j1 + 1) - get(i1 + 1, j0) + get(i0, j0);
    }

private:
    std::uint64_t& at(int i, int j) { return sat_[std::size_t(j) * std::size_t(cols_ + 1) + std::size_t(i)]; }
    std::uint64_t get(int i, int j) const { return sat_[std::size_t(j) * std::size_t(cols_ + 1) + std::size_t(i)]; }
    int W_, H_, px_, py_, cols_ = 0, rows_ = 0;
    std::vector<std::uint64_t> sat_;
};

// A colour's brightest window: its centre in pixels and the mean sample value inside it, or 0 when
// every coarse window sums to 0.
struct CentreFound {
    int x = 0, y = 0;
    double average = 0;
};

// Windows are 2*hw by 2*hh pixels, with hw = W / 32 and hh = H / 32 (60 by 33 for 1920 x 1080).
// The coarse pass tries the 10 x 10 points l * (W / 16), k * (H / 16) for l and k in 3..12; for
// full HD that is x 360..1440 and y 201..804. Ties keep the first point found.
CentreFound searchCentre(const ColourWindows& win, int W, int H) {
    const int hw = W / 32, hh = H / 32;
    auto windowSum = [&](int cx, int cy, std::uint64_t* count = nullptr) {
        return win.sum(cx - hw, cx + hw - 1, cy - hh, cy + hh - 1, count);
    };
    std::uint64_t best = 0;
    int bx = 0, by = 0;
    bool any = false;
    for (int k = 3; k < 13; ++k) {
        const int r = k * (H / 16);
        for (int l = 3; l < 13; ++l) {
            const int c = l * (W / 16);
            const std::uint64_t s = windowSum(c, r);
            if (!any || s > best) {
                best = s;
                bx = c;
                by = r;
                any = true;
            }
        }
    }
    CentreFound f;
    // When every coarse window is black, the centre falls back to the picture's middle with an
    // average of 0, which findCentres then stores as that colour's level.
    if (best == 0) {
        f.x = W / 2;
        f.y = H / 2;
        return f;
    }
    const int cx0 = bx, cy0 = by;
    // The fine pass tries every position within hw of the coarse winner on both axes, skipping
    // positions off the picture; only a strictly larger sum moves the centre.
    for (int y = cy0 - hw; y <= cy0 + hw; ++y)
        for (int x = cx0 - hw; x <= cx0 + hw; ++x) {
            if (x < 0 || y < 0 || x >= W || y >= H) continue;
            const std::uint64_t s = windowSum(x, y);
            if (s > best) {
                best = s;
                bx = x;
                by = y;
            }
        }
    std::uint64_t n = 0;
    // The sum is divided by the window's sample count, not its area, since only one pixel in four
    // is of this colour and windows at the edge are clipped.
    windowSum(bx, by, &n);
    f.x = bx;
    f.y = by;
    f.average = n ? double(best) / double(n) : 0.0;
    return f;
}

// Half-width in pixels of the rings and of the axis and diagonal bands that sampleBands uses: 1000
// wide gives 12, 1920 gives 22 and 4000 gives 80.
int bandFor(int W) {
    if (W <= 1000) return 12;
    if (W <= 2000) return 22;
    return 80;
}

// Smooths one direction's entries 0..31 along the radius in place, so each tap to the left reads a
// value already smoothed. In five-tap mode, entries 1 and 30 take 1-2-1 / 4, entry 31 averages
// with the new 30, then 2..29 take 1-2-4-2-1 / 10 and read the new 30 and 31 near the end; entry 0
// is kept. In three-tap mode, 1-2-1 / 4 runs over 1..30, e.g. 100, 120, 110 gives 112, and entries
// 0 and 31 are kept.
void smoothRadial(std::uint16_t* t, bool five) {
    int v[32];
    for (int s = 0; s < 32; ++s) v[s] = t[s];
    if (five) {
        v[1] = (v[0] + 2 * v[1] + v[2]) >> 2;
        v[30] = (v[29] + 2 * v[30] + v[31]) >> 2;
        v[31] = (v[30] + v[31]) >> 1;
        for (int s = 2; s <= 29; ++s) v[s] = (v[s - 2] + 2 * v[s - 1] + 4 * v[s] + 2 * v[s + 1] + v[s + 2]) / 10;
    } else {
        for (int s = 1; s <= 30; ++s) v[s] = (v[s - 1] + 2 * v[s] + v[s + 1]) >> 2;
    }
    for (int s = 0; s < 32; ++s) t[s] = std::uint16_t(v[s]);
}

}  // namespace

void lscFillEmptySegments(LscTable& t) {
    // Segments beyond the picture's edge in a direction get no samples. The
    // next entry in table order would be the centre gain of the next
    // direction, which leaves the edge of the picture under-corrected. Shading
    // is close to radial, so such a direction continues as its neighbouring
    // directions do where they reach further (the corner diagonals reach the
    // farthest): its last measured gain times their rise from that segment.
    // Without such a neighbour it continues the line through its own two
    // outermost measured gains. Either way bounded by 1 .. the table's
    // largest measured gain.
    const LscTable measured = t;
    // The ceiling for extrapolated gains is taken before any filling, from measured entries only;
    // a table with none gives 0, which is why the clamp below uses max(top, 1).
    int top = 0;
    for (std::uint16_t v : t) top = std::max(top, int(v));
    // Reads come from the untouched copy, so one direction's extrapolated gains never feed the
    // extrapolation of its neighbours.
    auto at = [&measured](int d, int s) { return (long long)measured[std::size_t(d * kLscSegments + s)]; };
    for (int d = 0; d < kLscDirections; ++d) {
        std::uint16_t* v = t.data() + d * kLscSegments;
        int last = -1;
        for (int s = 0; s < kLscSegments; ++s)
            if (v[s] != 0) last = s;
        // A direction with no measured segment is left to the backward pass below, which gives it
        // the next non-zero entry, the first entry of the following direction.
        if (last < 0) continue;
        // prev is the measured segment before last, skipping any gap, and is used by the
        // straight-line fallback.
        int prev = last - 1;
        while (prev >= 0 && v[prev] == 0) --prev;
        // The two angular neighbours wrap around, so direction 0 sits beside the last direction
        // and direction 1.
        const int neighbours[2] = {(d + kLscDirections - 1) % kLscDirections, (d + 1) % kLscDirections};
        for (int s = last + 1; s < kLscSegments; ++s) {
            long long rise = 0, base = 0;
            for (int n : neighbours)
                if (at(n, s) != 0 && at(n, last) != 0) {
                    rise += at(n, s);
                    base += at(n, last);
                }
            long long e = v[last];
            // Worked example: v[last] = 400, the neighbours' gains at last are 300 and 320 and at
            // s are 360 and 380. That gives base 620, rise 740 and e = 400 * 740 / 620 = 477. A
            // neighbour counts only where both of its gains are measured. Without such neighbours,
            // v[prev] = 380 at prev = 19, last = 20 and s = 22 gives 400 + 20 * 2 / 1 = 440; with
            // neither, e stays v[last].
            if (base > 0) e = e * rise / base;
            else if (prev >= 0) e += (int(v[last]) - int(v[prev])) * (s - last) / (last - prev);
            // Clamped into 1 .. top: 477 with top 450 becomes 450, and a falling line that reaches
            // 0 becomes 1.
            v[s] = std::uint16_t(std::clamp(e, 1LL, (long long)std::max(top, 1)));
        }
    }
    // Every other empty entry takes the next non-zero entry after it. Walking
    // from the end fills a whole run of empty segments, not only its last one:
    // zero gains would blacken the corrected picture.
    for (int i = kLscTableSize - 2; i >= 0; --i)
        if (t[std::size_t(i)] == 0) t[std::size_t(i)] = t[std::size_t(i) + 1];
}

namespace {

// Upper bound of the segment shift; segmentShift clamps both the computed and the forced shift to
// it.
constexpr int kMaxShift = 30;
constexpr int kShiftBias = 5;         // shift = round(log2(largest horizontal distance^2)) - 5
constexpr int kSlopeOne = 256;        // slopes are 8.8
constexpr int kGainOne = 256;         // gains are 8.8
// The angular weights 1, 8 and 1 add up to kAngularSum, so a flat run of gains passes unchanged.
constexpr int kNeighbourWeight = 1, kOwnWeight = 8, kAngularSum = 10;  // angular smoothing

// Steps 1-2: each colour's centre (searched, or typed in the manual setting)
// and its flat level. False with the error set for a typed centre of 0 or below.
bool findCentres(const std::uint8_t* M, int W, int H, const LscOptions& o, LscCalibration& cal) {
    // The low two bits of startPixel pick the colour layout; typed centres are used only in the
    // manual setting with a centre type other than 4.
    const int s = o.startPixel & 3;
    const bool useEdits = o.manual && o.centerType != 4;
    // Typed edits indexed by position; both green positions share editG.
    const std::array<int, 2> edits[4] = {o.editR, o.editG, o.editG, o.editB};
    for (int c = 0; c < 4; ++c) {
        const int p = lscPositionOfColour(s, c);
        // Position p's bits give the colour's lattice: bit 0 is the x parity and bit 1 the y
        // parity.
        ColourWindows win(M, W, H, p & 1, p >> 1);
        // The search runs even with typed centres, because its window average is the colour's flat
        // level either way.
        CentreFound f = searchCentre(win, W, H);
        int cx = f.x, cy = f.y;
        if (useEdits) {
            // Typed centres are held to W - 1 and H - 1 but not raised, so a value of 0 or below
            // is still reported as an error.
            cx = std::min(edits[p][0], W - 1);
            cy = std::min(edits[p][1], H - 1);
            if (cx <= 0 || cy <= 0) {
                cal.error = kLscCentreError;
                return false;
            }
        }
        cal.level[std::size_t(c)] = int(f.average + 0.5);
        cal.pixelCentre[std::size_t(c)] = {cx, cy};
        // Also stored as a 10-bit fraction of the side, rounded: 960 of 1920 gives 512.
        cal.centre[std::size_t(c)] = {std::int32_t(double(cx) / double(W) * 1024.0 + 0.5),
                                      std::int32_t(double(cy) / double(H) * 1024.0 + 0.5)};
    }
    // With typed centres, colour 2 takes colour 1's level, so both greens aim at one flat level.
    if (useEdits) cal.level[2] = cal.level[1];
    return true;
}

// Step 3: the segment shift from the Gr centre (or the one forced).
int segmentShift(const LscCalibration& cal, int W, int forced) {
    // D is the larger squared horizontal distance from colour 1's centre to the left or right
    // side. With W = 1920 and the centre at x = 960, D = 921600 and log2 = 19.8, which rounds to
    // 20; minus 5 gives 15, the key's default. A forced value above 0 replaces the computed one,
    // and either is held to 0..30.
    const long long cx1 = cal.pixelCentre[1][0];
    const long long D = std::max(cx1 * cx1, (W - cx1) * (W - cx1));
    const int shift = forced > 0 ? forced : int(std::log2(double(std::max(D, 1LL))) + 0.5) - kShiftBias;
    return std::clamp(shift, 0, kMaxShift);
}

// Step 4: the slopes of the corner diagonals from each centre.
void cornerSlopes(int W, int H, LscCalibration& cal) {
    // Quotient of the magnitudes, truncated to 16 bits; a zero divisor (a centre on the picture's
    // edge) gives 0xFFFF.
    auto div16 = [](long long a, long long b) -> std::uint16_t {
        a = a < 0 ? -a : a;
        b = b < 0 ? -b : b;
        return b == 0 ? 0xFFFF : std::uint16_t(a / b);
    };
    for (int c = 0; c < 4; ++c) {
        const long long cx = cal.pixelCentre[std::size_t(c)][0], cy = cal.pixelCentre[std::size_t(c)][1];
        auto& m = cal.mxtn[std::size_t(c)];
        // Each corner diagonal's slope in 8.8, both ways round: m[0], m[1] top-left as dy/dx and
        // dx/dy; m[2], m[3] top-right as dx/dy and dy/dx; m[4], m[5] bottom-right as dy/dx and
        // dx/dy; m[6], m[7] bottom-left as dx/dy and dy/dx. For centre (960, 540), m[0] = 256 *
        // 540 / 960 = 144 and m[1] = 455.
        m[0] = div16(kSlopeOne * cy, cx);
        m[1] = div16(kSlopeOne * cx, cy);
        m[2] = div16(kSlopeOne * (W - cx), cy);
        m[3] = div16(kSlopeOne * cy, W - cx);
        m[4] = div16(kSlopeOne * (H - cy), W - cx);
        m[5] = div16(kSlopeOne * (W - cx), H - cy);
        m[6] = div16(kSlopeOne * cx, H - cy);
        m[7] = div16(kSlopeOne * (H - cy), cx);
    }
}

// Sums and counts of the samples per colour, direction and segment.
struct BandSums {
    // Indexed by colour * kLscTableSize + direction * kLscSegments + segment, the same layout as
    // each colour's gain table.
    std::vector<std::uint64_t> sums = std::vector<std::uint64_t>(4 * kLscTableSize, 0);
    std::vector<std::uint32_t> counts = std::vector<std::uint32_t>(4 * kLscTableSize, 0);
};

// Steps 5-6: every pixel on a segment's ring, within the band of an axis or
// a corner diagonal, is added to that direction's segment.
BandSums sampleBands(const std::uint8_t* M, int W, int H, int startPixel, int shift, int b, const LscCalibration& cal) {
    BandSums out;
    struct Geo {
        int cx, cy;
        double kTL, kTR, kBL, kBR;
    } geo[4];
    // kTL, kTR, kBL and kBR are each corner diagonal's dy/dx from the colour's centre, kept as
    // doubles for the band test.
    for (int c = 0; c < 4; ++c) {
        Geo& g = geo[c];
        g.cx = cal.pixelCentre[std::size_t(c)][0];
        g.cy = cal.pixelCentre[std::size_t(c)][1];
        g.kTL = double(g.cy) / double(g.cx);
        g.kTR = double(g.cy) / double(W - g.cx);
        g.kBL = double(H - g.cy) / double(g.cx);
        g.kBR = double(H - g.cy) / double(W - g.cx);
    }
    // Squared distances at or beyond this limit lie past the last segment and are not sampled.
    const long long segLimit = (long long)kLscSegments << shift;
    // A pixel is on its segment's ring when rho - b <= trunc(sqrt(d2)) <=
    // rho + b (rho = trunc(sqrt(seg << shift))): as squared distances,
    // ringLo[seg] <= d2 < ringHi[seg], so the loop takes no square root.
    std::array<long long, kLscSegments> ringLo{}, ringHi{};
    for (int seg = 0; seg < kLscSegments; ++seg) {
        // Worked example: with shift 15, segment 4 has seg << shift = 131072 and rho = 362. With b
        // = 22 the ring spans 340..384 pixels, so ringLo = 115600 and ringHi = 148225. Segment 0
        // has rho 0, so its ring is the disc of radius b.
        const long long rho = (long long)std::sqrt(double((long long)seg << shift));
        const long long lo = rho - b, hi = rho + b + 1;
        ringLo[std::size_t(seg)] = lo > 0 ? lo * lo : 0;
        ringHi[std::size_t(seg)] = hi * hi;
    }
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* row = M + std::size_t(y) * std::size_t(W);
        for (int x = 0; x < W; ++x) {
            const int c = lscColourAt(startPixel, x, y);
            const Geo& g = geo[c];
            const long long dx = x - g.cx, dy = y - g.cy;
            const long long d2 = dx * dx + dy * dy;
            if (d2 >= segLimit) continue;
            // A pixel is counted only when its distance also lies on that segment's ring, so each
            // segment samples a thin annulus rather than its whole span of squared distances.
            const int seg = int(d2 >> shift);
            if (d2 < ringLo[std::size_t(seg)] || d2 >= ringHi[std::size_t(seg)]) continue;
            const double ax = double(dx < 0 ? -dx : dx), ay = double(dy < 0 ? -dy : dy);
            const unsigned v = row[x];
            auto add = [&](int dir) {
                const std::size_t i = std::size_t(c) * kLscTableSize + std::size_t(dir) * kLscSegments + std::size_t(seg);
                out.sums[i] += v;
                out.counts[i]++;
            };
            // Tests the band around a diagonal of slope k: |dy| must lie within b of |dx| * k,
            // with the lower bound inclusive.
            auto within = [&](double k) { return ax * k - b <= ay && ay < ax * k + b; };
            // Directions are 0 left, 1 top-left, 2 up, 3 top-right, 4 right, 5 bottom-right, 6
            // down and 7 bottom-left, with image y growing downwards. At most one diagonal takes a
            // pixel: the first that matches in this order.
            if (x >= g.cx && y >= g.cy && within(g.kBR)) add(5);
            else if (x >= g.cx && y <= g.cy && within(g.kTR)) add(3);
            else if (x <= g.cx && y <= g.cy && within(g.kTL)) add(1);
            else if (x <= g.cx && y >= g.cy && within(g.kBL)) add(7);
            // The axis bands are tested apart from the diagonals, so a pixel near the centre can
            // count for a diagonal and an axis. A pixel in the row band at the centre's column
            // counts for both 0 and 4, while one in the column band on the centre's row counts for
            // neither 2 nor 6.
            if (g.cx - b < x && x < g.cx + b) {
                if (y < g.cy) add(2);
                else if (y > g.cy) add(6);
            }
            if (g.cy - b < y && y < g.cy + b) {
                if (x <= g.cx) add(0);
                if (x >= g.cx) add(4);
            }
        }
    }
    return out;
}

// Steps 7-8: gains from the level at the centre over each segment's mean,
// empty segments filled, then radial smoothing.
void gainsFromSamples(const BandSums& bands, bool fiveTaps, LscCalibration& cal) {
    for (int c = 0; c < 4; ++c) {
        LscTable& t = cal.table[std::size_t(c)];
        for (int i = 0; i < kLscTableSize; ++i) {
            const std::size_t k = std::size_t(c) * kLscTableSize + std::size_t(i);
            cal.count[std::size_t(c)][std::size_t(i)] = bands.counts[k];
            // Unsampled segments are marked 0 so that lscFillEmptySegments finds them before the
            // radial smoothing mixes them in.
            if (bands.counts[k] == 0) {
                t[std::size_t(i)] = 0;
                continue;
            }
            const std::uint64_t mean = bands.sums[k] / bands.counts[k];
            // The 8.8 gain is the colour's flat level over the segment mean: level 200 with mean
            // 160 gives 200 * 256 / 160 = 320 (1.25), and a mean of 0 gives 1.
            t[std::size_t(i)] =
                mean < 1 ? 1 : std::uint16_t(std::uint64_t(cal.level[std::size_t(c)]) * kGainOne / mean);
        }
        lscFillEmptySegments(t);
        for (int dir = 0; dir < kLscDirections; ++dir) smoothRadial(t.data() + dir * kLscSegments, fiveTaps);
    }
}

// The first segment flattened by the corner weights: two thirds of the way
// to the image corner (the last pixel, (W - 1, H - 1) and so on) nearest the
// Gr centre.
int flatteningStart(const LscCalibration& cal, int W, int H, int shift) {
    // The colour-1 centre is taken back to pixels from its 10-bit form, and m is the smallest
    // squared distance to the four corner pixels. For centre (960, 540) in 1920 x 1080, m = 959^2
    // + 539^2 = 1210202; with shift 15 that is segment 36, so n0 = 24.
    const long long gx = (long long)cal.centre[1][0] * W >> 10, gy = (long long)cal.centre[1][1] * H >> 10;
    long long m = -1;
    for (long long cxr : {0LL, (long long)W - 1})
        for (long long cyr : {0LL, (long long)H - 1}) {
            const long long d = (gx - cxr) * (gx - cxr) + (gy - cyr) * (gy - cyr);
            if (m < 0 || d < m) m = d;
        }
    return int(((m >> shift) * 2) / 3);
}

// Step 9: angular smoothing (in place, so a direction already done feeds the
// next), then the weighted flattening beyond n0.
void smoothAndFlatten(int n0, const std::array<int, 8>& weights, LscTable& t) {
    // Flattening also happens inside this loop, so what direction k + 1 reads from k is already
    // flattened, and the last direction reads direction 0 in its final form.
    for (int k = 0; k < kLscDirections; ++k) {
        const int km = (k + kLscDirections - 1) % kLscDirections, kp = (k + 1) % kLscDirections;
        for (int sgm = 0; sgm < kLscSegments; ++sgm) {
            const int sum = kNeighbourWeight * int(t[std::size_t(km * kLscSegments + sgm)]) +
                            kOwnWeight * int(t[std::size_t(k * kLscSegments + sgm)]) +
                            kNeighbourWeight * int(t[std::size_t(kp * kLscSegments + sgm)]);
            // The 1-8-1 mix over 10 means neighbours 300 and 340 around an own value of 320 give
            // (300 + 2560 + 340) / 10 = 320.
            t[std::size_t(k * kLscSegments + sgm)] = std::uint16_t(sum / kAngularSum);
        }
        // Nothing to flatten: no segment before n0 to pivot on, or n0 at or
        // beyond the direction's last segment (a centre far from every corner).
        if (n0 < 1 || n0 >= kLscSegments) continue;
        // The pivot is the last unflattened segment, and each later segment keeps weight% of its
        // distance from it: pivot 400 with gain 500 and weight 60 gives 460, while weight 100
        // leaves the gain as it is.
        const int pivot = t[std::size_t(k * kLscSegments + n0 - 1)];
        for (int sgm = n0; sgm < kLscSegments; ++sgm) {
            const int v = (int(t[std::size_t(k * kLscSegments + sgm)]) - pivot) *
                              lscClampWeight(weights[std::size_t(k)]) / 100 +
                          pivot;
            // The result is held to 16 bits; a gain below the pivot moves up towards it.
            t[std::size_t(k * kLscSegments + sgm)] = std::uint16_t(std::clamp(v, 0, 0xFFFF));
        }
    }
}

}  // namespace

// Takes a W x H mosaic of one byte per pixel in row-major order, as lscRemosaic makes. The steps
// must run in order, because each one reads what the step before stored in cal. cal.ok stays false
// on any early return, and cal.error says why.
LscCalibration lscCalibrate(const std::uint8_t* M, int W, int H, const LscOptions& o) {
    LscCalibration cal;
    if (!M || W <= 0 || H <= 0) {
        cal.error = kLscNoImage;
        return cal;
    }
    if (W < kLscMinSide || H < kLscMinSide) {
        cal.error = kLscTooSmall;
        return cal;
    }
    if (!findCentres(M, W, H, o, cal)) return cal;
    cal.shift = segmentShift(cal, W, o.segRadius);
    cornerSlopes(W, H, cal);
    cal.band = bandFor(W);
    gainsFromSamples(sampleBands(M, W, H, o.startPixel & 3, cal.shift, cal.band, cal), o.smooth != 0, cal);
    const int n0 = flatteningStart(cal, W, H, cal.shift);
    for (auto& t : cal.table) smoothAndFlatten(n0, o.weights, t);
    cal.ok = true;
    return cal;
}

// ---- the ISP's correction ---------------------------------------------------

std::int32_t lscIspDivide(std::int64_t num, std::int64_t den, bool bits20) {
    // Emulates an 8-bit divider. A zero divisor saturates to 4095 in 20-bit mode or 255 otherwise,
    // and a negative divisor gives 0. Divisors above 32 are shifted down together with the
    // numerator until they fit in 8 bits; in that case a numerator not above the divisor gives 0.
    if (den == 0) return bits20 ? 4095 : 255;
    if (den < 0) return 0;
    if (den > 32) {
        if (den >= num) return 0;
        int stepCount;
        // The first shift is stepCount + 1 bits, chosen by the divisor's size, and the loop
        // finishes the reduction. Worked example: num 6553600 and den 43200 fall in step 7, so
        // both shift by 8 to den 168 and num 25600, and 25600 / 168 = 152 against an exact 151.7.
        if (den > 0xFFFFFF) stepCount = 12;
        else if (den > 0x3FFFFF) stepCount = 11;
        else if (den > 0xFFFFF) stepCount = 10;
        else if (den > 0x3FFFF) stepCount = 9;
        else if (den > 0xFFFF) stepCount = 8;
        else if (den > 0x3FFF) stepCount = 7;
        else if (den > 4095) stepCount = 6;
        else if (den >= 1024) stepCount = 5;
        else if (den >= 256) stepCount = 4;
        else if (den >= 64) stepCount = 3;
        else if (den > 15) stepCount = 2;
        else if (den >= 4) stepCount = 1;
        else stepCount = 0;
        num >>= stepCount + 1;
        den >>= stepCount + 1;
        while (den > 255) {
            num >>= 1;
            den >>= 1;
        }
    }
    // Only the divisor's low byte and the numerator's low 16 or 20 bits take part in the division.
    const std::int64_t d = den & 0xFF;
    if (d == 0) return bits20 ? 4095 : 255;
    return std::int32_t((num & (bits20 ? 0xFFFFF : 0xFFFF)) / d);
}

namespace {

// One colour position's centre in pixels, with its slopes and gain table, worked out once per
// picture.
struct PosGeo {
    long long cx, cy;
    const LscSlopes* m;
    const LscTable* t;
};

// Where a squared distance falls among the radial segments: the gain along
// a direction k is then radial(T, k) (worked out once per pixel for the four
// directions it blends).
struct RadialPoint {
    // seg is the segment the squared distance falls in, f is the offset into that segment, and
    // step is the segment's size in squared pixels.
    long long d2, step, seg, f;
    int shift;
    RadialPoint(long long squared, int s)
        : d2(squared), step(1LL << s), seg(squared >> s), f(squared & ((1LL << s) - 1)), shift(s) {}
    long long gain(const LscTable& T, int k) const {
        const std::uint16_t* t = T.data() + k * kLscSegments;
        if (d2 == 0) return t[0];
        // Interpolates linearly between entries seg and seg + 1 by f / step: with shift 15 and d2
        // = 70000, seg is 2 and f is 4464, giving (t[3] * 4464 + t[2] * 28304) >> 15.
        if (seg < 31) return (t[seg + 1] * f + t[seg] * (step - f)) >> shift;
        // From segment 31 on, the line through entries 30 and 31 is continued as t[31] + (t[31] -
        // t[30]) * f / step; for a seg above 31 only the offset within that segment counts.
        return ((long long)t[31] * (f + step) + (long long)t[30] * (-f)) >> shift;
    }
};

// The blended radial gain (8.8) of a pixel at (dx, dy) from its centre.
inline long long blendedGain(const PosGeo& g, long long dx, long long dy, int shift) {
    // A centre far outside any picture (a stray parameter block) must not
    // overflow the squares below; no picture is 2^24 pixels across.
    constexpr long long kMaxOffset = 1LL << 24;
    dx = std::clamp(dx, -kMaxOffset, kMaxOffset);
    dy = std::clamp(dy, -kMaxOffset, kMaxOffset);
    const LscSlopes& m = *g.m;
    const long long d2 = dx * dx + dy * dy;
    int pm1, p0, p1, p2;
    long long num, den;
    const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // The quadrant and a corner slope pick the octant. p0 is the axis direction and p1 the
    // diagonal bounding it, while pm1 and p2 are the directions beyond each, so four adjacent
    // directions feed the blend. num / den gives u in 8.8, which is 0 on the axis and 256 on the
    // diagonal.
    if (dx >= 0 && dy >= 0) {
        if (dx < ((long long)m[5] * dy) >> 8) { pm1 = 7; p0 = 6; p1 = 5; p2 = 4; num = adx * 65536; den = ady * m[5]; }
        else { pm1 = 3; p0 = 4; p1 = 5; p2 = 6; num = ady * 65536; den = adx * m[4]; }
    } else if (dx >= 0) {  // dy < 0
        if (dx < ((long long)m[2] * -dy) >> 8) { pm1 = 1; p0 = 2; p1 = 3; p2 = 4; num = adx * 65536; den = ady * m[2]; }
        else { pm1 = 5; p0 = 4; p1 = 3; p2 = 2; num = ady * 65536; den = adx * m[3]; }
    } else if (dy <= 0) {  // dx < 0
        if (-dx < ((long long)m[1] * -dy) >> 8) { pm1 = 3; p0 = 2; p1 = 1; p2 = 0; num = adx * 65536; den = ady * m[1]; }
        else { pm1 = 7; p0 = 0; p1 = 1; p2 = 2; num = ady * 65536; den = adx * m[0]; }
    } else {  // dx < 0, dy > 0
        if (-dx < ((long long)m[6] * dy) >> 8) { pm1 = 5; p0 = 6; p1 = 7; p2 = 0; num = adx * 65536; den = ady * m[6]; }
        else { pm1 = 1; p0 = 0; p1 = 7; p2 = 6; num = ady * 65536; den = adx * m[7]; }
    }
    const long long u = lscIspDivide(num, den, false);
    const LscTable& T = *g.t;
    const RadialPoint r(d2, shift);
    const long long gm1 = r.gain(T, pm1), g0 = r.gain(T, p0), g1 = r.gain(T, p1), g2 = r.gain(T, p2);
    // These are cubic weights through the four gains, in 8.8, summing to 256 because wp0 is
    // derived from the others. u = 0 gives all the weight to g0 and u = 256 all to g1; u = 128
    // gives J = -64, w = -16 and weights -16, 144, 144, -16.
    const long long J = ((u - 256) * u) >> 8;
    const long long w = (J * u) >> 9;
    const long long wm1 = (J >> 1) - w;
    const long long wp1 = u + (J >> 1) - 3 * w;
    const long long wp0 = 256 - wm1 - wp1 - w;
    return (wm1 * gm1 + wp0 * g0 + wp1 * g1 + w * g2) >> 8;
}

// The elliptic vignetting term of the preview (256 = 1.0) at (x, y).
inline long long ellipticTerm(const LscModel& model, int W, int H, int x, int y) {
    // With adjust 0 the term is 1.0. Otherwise the offset from the picture's middle is normalised
    // by the ISP divider to about 1024 per full side and shifted by vepm[1] and vepm[3]. Each axis
    // then gives 1024 plus its squared offset times adjust * vepm[0] or vepm[2] / 16, >> 10. At
    // the middle with the defaults 1024,0,1024,0,0, A = B = 1024 and the result is (1024 + 0) >> 2
    // = 256.
    if (model.adjust == 0) return 256;
    const long long ax = x - W / 2, ay = y - H / 2;
    long long xn = lscIspDivide((ax < 0 ? -ax : ax) << 10, W, true);
    long long yn = lscIspDivide((ay < 0 ? -ay : ay) << 10, H, true);
    if (ax < 0) xn = -xn;
    if (ay < 0) yn = -yn;
    const long long kx = ((long long)model.adjust * model.vepm[0]) >> 4;
    const long long ky = ((long long)model.adjust * model.vepm[2]) >> 4;
    const long long ex = xn - model.vepm[1], ey = yn - model.vepm[3];
    const long long A = std::clamp(((ex * ex * kx) >> 10) + 1024, -0xFFFFFLL, 0xFFFFFLL);
    const long long B = std::clamp(((ey * ey * ky) >> 10) + 1024, -0xFFFFFLL, 0xFFFFFLL);
    // The product is brought back to 8.8 and held to 1..4095, so the term never zeroes a pixel.
    return std::clamp((((A * B) >> 10) + model.vepm[4]) >> 2, 1LL, 4095LL);
}

// Converts the centre from its 10-bit fraction to pixels with >> 10, so 512 of 1920 gives 960. The
// pointers refer into model, which must outlive the PosGeo.
PosGeo posGeo(const LscModel& model, int W, int H, int p) {
    return PosGeo{(long long)model.centre[std::size_t(p)][0] * W >> 10, (long long)model.centre[std::size_t(p)][1] * H >> 10,
                  &model.mxtn[std::size_t(p)], &model.rdsparam[std::size_t(p)]};
}

}  // namespace

// One pixel's total gain in 8.8: the blended radial gain of its colour position times the elliptic
// term, >> 8. These are the same parts as lscCorrect, which applies them to the sample one after
// the other.
std::int64_t lscGainAt(const LscModel& model, int W, int H, int x, int y) {
    const PosGeo g = posGeo(model, W, H, lscPositionAt(x, y));
    // segrds from a loaded model can be any int, so it is held to 0..30 before it is used as a
    // shift.
    const int shift = std::clamp(model.segrds, 0, 30);
    return (blendedGain(g, x - g.cx, y - g.cy, shift) * ellipticTerm(model, W, H, x, y)) >> 8;
}

// Samples are 20-bit (0..0xFFFFF), W x H in row-major order; with enable false they are copied
// unchanged.
void lscCorrect(const std::uint32_t* in, std::uint32_t* out, int W, int H, const LscModel& model, bool enable) {
    const std::size_t n = std::size_t(std::max(W, 0)) * std::size_t(std::max(H, 0));
    if (!enable) {
        std::copy(in, in + n, out);
        return;
    }
    // The geometry of the four positions is worked out once here rather than per pixel.
    const PosGeo geo[4] = {posGeo(model, W, H, 0), posGeo(model, W, H, 1), posGeo(model, W, H, 2),
                           posGeo(model, W, H, 3)};
    const int shift = std::clamp(model.segrds, 0, 30);
    const bool elliptic = model.adjust != 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const PosGeo& g = geo[lscPositionAt(x, y)];
            const long long G = blendedGain(g, x - g.cx, y - g.cy, shift);
            const long long V = elliptic ? ellipticTerm(model, W, H, x, y) : 256;
            const std::size_t i = std::size_t(y) * std::size_t(W) + std::size_t(x);
            // The elliptic term is applied first, then the radial gain, each with a >> 8: sample
            // 409600 (100 << 12) with V 256 and G 320 gives 512000. Results above 0xFFFFF
            // saturate.
            const long long v = ((((long long)in[i] * V) >> 8) * G) >> 8;
            out[i] = std::uint32_t(std::clamp(v, 0LL, 0xFFFFFLL));
        }
}

// ---- display demosaic -------------------------------------------------------

BgrImage lscDemosaic(const std::uint8_t* M, int W, int H, int startPixel) {
    // Builds a BGR picture from a one-byte mosaic; non-positive sides give an empty picture.
    BgrImage img(std::max(W, 0), std::max(H, 0));
    if (W <= 0 || H <= 0) return img;
    // Reads outside the picture are mirrored (index -1 reads 1, index n reads
    // n - 2; a side shorter than 3 clamps). The mosaic and the green plane
    // are laid out once with a border of two such pixels, so the loops below
    // read without a test.
    constexpr int kB = 2;
    const int PW = W + 2 * kB, PH = H + 2 * kB;
    // Mirroring about the edge pixel keeps each index's parity, so the border continues the colour
    // pattern; for n = 5, -2 maps to 2 and 6 maps to 2.
    auto mirror = [](int i, int n) { return n < 3 ? std::clamp(i, 0, n - 1) : std::clamp(i < 0 ? -i : i >= n ? 2 * n - 2 - i : i, 0, n - 1); };
    std::vector<int> srcX(std::size_t(PW), 0), srcY(std::size_t(PH), 0);
    for (int i = 0; i < PW; ++i) srcX[std::size_t(i)] = mirror(i - kB, W);
    for (int i = 0; i < PH; ++i) srcY[std::size_t(i)] = mirror(i - kB, H);
    // Bytes: every value here, green included (a byte or the mean of two), fits.
    std::vector<std::uint8_t> P(std::size_t(PW) * std::size_t(PH)), G(P.size());
    for (int py = 0; py < PH; ++py) {
        const std::uint8_t* from = M + std::size_t(srcY[std::size_t(py)]) * std::size_t(W);
        std::uint8_t* to = P.data() + std::size_t(py) * PW;
        std::memcpy(to + kB, from, std::size_t(W));
        // The middle of the row is copied in one go; only the two border pixels on each side go
        // through srcX.
        for (int px : {0, 1, PW - 2, PW - 1}) to[px] = from[srcX[std::size_t(px)]];
    }
    const int s = startPixel & 3;
    // Green everywhere: kept at green sites, elsewhere the mean of the pair of
    // neighbours along the smoother of the row and the column.
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* p = P.data() + std::size_t(y + kB) * PW + kB;
        std::uint8_t* g = G.data() + std::size_t(y + kB) * PW + kB;
        for (int x = 0; x < W; ++x) {
            const int c = lscColourAt(s, x, y);
            const std::uint8_t* q = p + x;
            if (c == 1 || c == 2) {
                g[x] = *q;
                continue;
            }
            const int p0 = *q;
            // Each score adds the gap across the site and the site's distance to the like-coloured
            // pixels two away. The lower score picks the direction, and ties go to the row.
            const int rowScore = std::abs(q[-1] - q[1]) + std::abs(p0 - q[-2]) + std::abs(p0 - q[2]);
            const int colScore = std::abs(q[-PW] - q[PW]) + std::abs(p0 - q[-2 * PW]) + std::abs(p0 - q[2 * PW]);
            g[x] = std::uint8_t(colScore < rowScore ? (q[-PW] + q[PW]) >> 1 : (q[-1] + q[1]) >> 1);
        }
    }
    // The green plane's border is filled after its interior, because it copies computed green
    // values through the same mirror maps.
    for (int py = 0; py < PH; ++py)
        for (int px = 0; px < PW; ++px) {
            const bool inside = py >= kB && py < H + kB && px >= kB && px < W + kB;
            if (!inside)
                G[std::size_t(py) * PW + std::size_t(px)] =
                    G[std::size_t(srcY[std::size_t(py)] + kB) * PW + std::size_t(srcX[std::size_t(px)] + kB)];
        }
    // Red and blue: the site's own value, or green plus the mean colour
    // difference (value - green) of the nearest sites of that colour.
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* p = P.data() + std::size_t(y + kB) * PW + kB;
        const std::uint8_t* gr = G.data() + std::size_t(y + kB) * PW + kB;
        std::uint8_t* out = img.row(y);
        for (int x = 0; x < W; ++x, out += 3) {
            const std::uint8_t* q = p + x;
            const std::uint8_t* gq = gr + x;
            auto diff = [q, gq](int o) { return int(q[o]) - int(gq[o]); };
            const int c = lscColourAt(s, x, y);
            const int g = *gq;
            int r, b;
            if (c == 0 || c == 3) {
                // At a red or blue site, the four diagonal neighbours are the other of the two
                // colours, so it takes green plus their mean difference from green.
                const int other = g + ((diff(-PW - 1) + diff(-PW + 1) + diff(PW - 1) + diff(PW + 1)) >> 2);
                r = c == 0 ? *q : other;
                b = c == 0 ? other : *q;
            } else {
                // At a green site, one colour lies on its row and the other on its column; whether
                // the right-hand neighbour is red decides which is which.
                const int h = g + ((diff(-1) + diff(1)) >> 1);
                const int v = g + ((diff(-PW) + diff(PW)) >> 1);
                const bool redOnRow = lscColourAt(s, x + 1, y) == 0;
                r = redOnRow ? h : v;
                b = redOnRow ? v : h;
            }
            // Written in B, G, R order, each clamped to a byte, since green plus a difference can
            // fall outside 0..255.
            out[0] = std::uint8_t(std::clamp(b, 0, 255));
            out[1] = std::uint8_t(std::clamp(g, 0, 255));
            out[2] = std::uint8_t(std::clamp(r, 0, 255));
        }
    }
    return img;
}

// ---- the whole analysis -----------------------------------------------------

namespace {
// The share of a full-HD analysis done after each stage (percent).
constexpr int kProgressMosaic = 5, kProgressCalibrated = 35, kProgressCorrected = 70, kProgressSource = 95,
              kProgressDone = 100;
}  // namespace

// Runs the whole calibration on a BGR flat field and, on success, writes the result into model.
// progress, if set, receives the stage percentages as each stage finishes.
LscAnalysis lscAnalyse(const BgrImage& image, const LscOptions& o, LscModel& model,
                       const std::function<void(int percent)>& progress) {
    auto done = [&progress](int percent) {
        if (progress) progress(percent);
    };
    LscAnalysis a;
    a.width = image.width;
    a.height = image.height;
    // Rejects a buffer shorter than W x H x 3 bytes, then a picture over kLscMaxPixels, then sides
    // under kLscMinSide; model is untouched in all of these cases.
    if (image.width <= 0 || image.height <= 0 ||
        image.data.size() < std::size_t(image.width) * std::size_t(image.height) * 3) {
        a.error = kLscNoImage;
        return a;
    }
    if (long(image.width) * long(image.height) > kLscMaxPixels) {
        a.error = kLscTooLarge;
        return a;
    }
    if (image.width < kLscMinSide || image.height < kLscMinSide) {
        a.error = kLscTooSmall;
        return a;
    }
    const int W = image.width, H = image.height;
    const int s = o.startPixel & 3;
    const std::vector<std::uint8_t> mosaic = lscRemosaic(image, s);
    done(kProgressMosaic);
    a.calibration = lscCalibrate(mosaic.data(), W, H, o);
    done(kProgressCalibrated);
    if (!a.calibration.ok) {
        a.error = a.calibration.error;
        // On a calibration failure, only the forced segment radius, if one is set, reaches the
        // model.
        if (o.segRadius > 0) model.segrds = o.segRadius;
        return a;
    }
    const LscCalibration& cal = a.calibration;
    model.segrds = cal.shift;
    for (int p = 0; p < 4; ++p) {
        // The calibration is indexed by colour and the model by position, and position p holds
        // colour p ^ s; with s = 1, position 0 takes colour 1.
        const int c = p ^ s;
        model.centre[std::size_t(p)] = cal.centre[std::size_t(c)];
        model.mxtn[std::size_t(p)] = cal.mxtn[std::size_t(c)];
        model.rdsparam[std::size_t(p)] = cal.table[std::size_t(c)];
    }
    // Pixel centres for the R, G and B edit fields, taken from colours 0, 1 and 3.
    a.editR = cal.pixelCentre[std::size_t(0 ^ s)];
    a.editG = cal.pixelCentre[std::size_t(1 ^ s)];
    a.editB = cal.pixelCentre[std::size_t(3 ^ s)];

    // The display of the flat field does not depend on the correction: it is
    // made on a second thread meanwhile.
    std::thread display([&a, &mosaic, W, H, s] { a.source = lscDemosaic(mosaic.data(), W, H, s); });
    std::vector<std::uint32_t> samples(mosaic.size());
    // Bytes become 20-bit samples by << 12, so 255 becomes 1044480, inside the range lscCorrect
    // clamps to; the corrected samples are shifted back by >> 12 for display.
    for (std::size_t i = 0; i < mosaic.size(); ++i) samples[i] = std::uint32_t(mosaic[i]) << 12;
    a.correctedSamples.resize(samples.size());
    lscCorrect(samples.data(), a.correctedSamples.data(), W, H, model, true);
    done(kProgressCorrected);
    std::vector<std::uint8_t> corrected(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) corrected[i] = std::uint8_t(a.correctedSamples[i] >> 12);
    a.corrected = lscDemosaic(corrected.data(), W, H, s);
    // Joined before a is returned, since the thread writes a.source by reference while the main
    // thread writes other members of a.
    display.join();
    done(kProgressSource);
    a.ok = true;
    done(kProgressDone);
    return a;
}

// ---- what goes to the camera -------------------------------------------------

std::vector<std::uint8_t> lscParamBlock(const LscModel& m) {
    // Packs the model little-endian into a zeroed block: byte 0 holds segrds and three padding
    // bytes follow. Then come each position's centre x and y as 32 bits, each position's slopes as
    // 16 bits, and each position's gain table as 16 bits. Any bytes after the tables stay 0.
    std::vector<std::uint8_t> b(kLscParamBlockSize, 0);
    std::size_t at = 0;
    auto put16 = [&](std::uint32_t v) {
        b[at++] = std::uint8_t(v);
        b[at++] = std::uint8_t(v >> 8);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // Only the low byte of segrds is stored; calibration keeps it within 0..30.
    b[at++] = std::uint8_t(m.segrds);
    at += 3;
    for (int p = 0; p < 4; ++p) {
        put32(std::uint32_t(m.centre[std::size_t(p)][0]));
        put32(std::uint32_t(m.centre[std::size_t(p)][1]));
    }
    for (int p = 0; p < 4; ++p)
        for (std::uint16_t v : m.mxtn[std::size_t(p)]) put16(v);
    for (int p = 0; p < 4; ++p)
        for (std::uint16_t v : m.rdsparam[std::size_t(p)]) put16(v);
    return b;
}

bool lscParseParamBlock(const std::uint8_t* data, std::size_t size, LscModel& model) {
    // Reads the layout lscParamBlock writes. Null or short input returns false and leaves model
    // untouched; otherwise enable, adjust and vepm keep their values and the rest is replaced.
    if (data == nullptr || size < kLscParamBlockSize) return false;
    std::size_t at = 0;
    auto get16 = [&]() {
        // Low byte first, as put16 writes it.
        const std::uint16_t v = std::uint16_t(data[at] | (data[at + 1] << 8));
        at += 2;
        return v;
    };
    auto get32 = [&]() {
        const std::uint32_t lo = get16();
        return std::uint32_t(lo | (std::uint32_t(get16()) << 16));
    };
    LscModel m = model;
    m.segrds = data[at];
    at += 4;
    for (auto& c : m.centre) {
        c[0] = std::int32_t(get32());
        c[1] = std::int32_t(get32());
    }
    for (auto& slopes : m.mxtn)
        for (auto& v : slopes) v = get16();
    for (auto& table : m.rdsparam)
        for (auto& v : table) v = get16();
    model = m;
    return true;
}

// Picks this chip's command codes for the page; one chip model also gets the auto-contrast and
// driver-version flags.
LscChipCodes lscChipCodes(Chip chip) {
    const ChipCodes& c = chipCodes(chip);
    const bool qv5310 = chip == Chip::QV5310;
    return LscChipCodes{.setParam = c.lscParam,
                        .getSensorMode = c.getSensorMode,
                        .setSensorMode = c.setSensorMode,
                        .getDrcStrength = c.getDrcStrength,
                        .setDrcStrength = c.setDrcStrength,
                        .getAdjustEnable = c.getAdjustEnable,
                        .setAdjustEnable = c.setAdjustEnable,
                        .getFunc48 = c.getFunc48,
                        .setFunc48 = c.setFunc48,
                        .touchesAutoContrast = qv5310,
                        .versionDependent = qv5310};
}

// Builds four lists, one per position's gain table. List 0 also carries the control word with the
// enable bit, the shift register (segrds in the top byte, with reg1d0's low 24 bits kept), the
// centres and the slopes.
std::vector<std::vector<RegWrite>> lscRegisterLists(const LscModel& m, int W, int H, std::uint32_t reg8,
                                                    std::uint32_t reg1d0) {
    std::vector<std::vector<RegWrite>> lists(4);
    auto& first = lists[0];
    first.push_back({reg::kControl, reg8 | kLscEnableBit});
    first.push_back({reg::kLscShift, (std::uint32_t(m.segrds) << 24) | (reg1d0 & 0xFFFFFF)});
    for (int p = 0; p < 4; ++p) {
        // Centres go out in pixels, 13 bits each, packed as y << 16 | x; a centre of 512 with W =
        // 1920 gives 960.
        const std::uint32_t x = std::uint32_t((long long)m.centre[std::size_t(p)][0] * W >> 10) & 0x1FFF;
        const std::uint32_t y = std::uint32_t((long long)m.centre[std::size_t(p)][1] * H >> 10) & 0x1FFF;
        first.push_back({std::uint32_t(reg::kLscCentres + 4 * p), (y << 16) | x});
    }
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 4; ++i) {
            const auto& mx = m.mxtn[std::size_t(p)];
            // Slopes go two per register, 10 bits each, with the even index in the low half; each
            // position uses four registers 0x10 apart.
            first.push_back({std::uint32_t(reg::kLscSlopes + 0x10 * p + 4 * i),
                             (std::uint32_t(mx[std::size_t(2 * i)]) & 0x3FF) |
                                 ((std::uint32_t(mx[std::size_t(2 * i + 1)]) & 0x3FF) << 16)});
        }
    for (int p = 0; p < 4; ++p) {
        const LscTable& T = m.rdsparam[std::size_t(p)];
        std::uint32_t addr = reg::kLscTables + reg::kLscTableStride * std::uint32_t(p);
        // Each table word holds segments sgm and sgm + 1 of one direction, 12 bits each. The order
        // is segment pair first, then every direction, so the first words are segments 0 and 1 of
        // each direction in turn.
        for (int sgm = 0; sgm < kLscSegments; sgm += 2)
            for (int dir = 0; dir < kLscDirections; ++dir) {
                const std::uint32_t lo = T[std::size_t(dir * 32 + sgm)] & 0xFFF;
                const std::uint32_t hi = T[std::size_t(dir * 32 + sgm + 1)] & 0xFFF;
                lists[std::size_t(p)].push_back({addr, (hi << 16) | lo});
                addr += 4;
            }
    }
    return lists;
}

LscApplyPlan lscApplyPlan(Chip chip, int driverVersion, const LscModel& model, int W, int H, std::uint32_t reg8,
                          std::uint32_t reg1d0) {
    // For the version-dependent chip with a driver below 123, the model goes out as register lists
    // without the enable bit. Otherwise it goes out as the parameter block under the chip's
    // setParam code, with the enable bit set.
    LscApplyPlan plan;
    const LscChipCodes codes = lscChipCodes(chip);
    if (codes.versionDependent && driverVersion < 123) {
        plan.setEnableBit = false;
        plan.useParamBlock = false;
        plan.lists = lscRegisterLists(model, W, H, reg8, reg1d0);
        return plan;
    }
    plan.setEnableBit = true;
    plan.useParamBlock = true;
    plan.paramCode = codes.setParam;
    plan.paramBlock = lscParamBlock(model);
    return plan;
}

}  // namespace qv::analysis
