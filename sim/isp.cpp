#include "sim/isp.h"

#include <algorithm>
#include <cmath>

#include "sim/protocol.h"

namespace qv::sim {

namespace {
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Five registers of two 12-bit coefficients x 256; the tenth is unused.
Mat3 unpackPairs(const std::uint32_t regs[5]) {
    float v[10];
    for (int i = 0; i < 5; ++i) {
        v[2 * i] = s12(regs[i]) / 256.0f;
        v[2 * i + 1] = s12(regs[i] >> 16) / 256.0f;
    }
    Mat3 m;
    std::copy(v, v + 9, m.begin());
    return m;
}
}  // namespace

// --- black level ------------------------------------------------------------

bool BlackLevelStage::writeRegister(std::uint32_t address, std::uint32_t value) {
    if (address != kRegRGr && address != kRegGbB) return false;
    regs[address == kRegRGr ? 0 : 1] = value;
    fromRegisters();
    return true;
}

void BlackLevelStage::fromRegisters() {
    ob[0] = s12(regs[0]);
    ob[1] = s12(regs[0] >> 16);
    ob[2] = s12(regs[1]);
    ob[3] = s12(regs[1] >> 16);
    set = true;
}

// --- lens shading -----------------------------------------------------------

namespace {
// The parameter block: segment shift (1 byte, 3 reserved), the optical centre
// of each Bayer position (r, gr, gb, b; x and y normalised to 1024 of the
// frame), eight diagonal slopes per position (8.8) and per position a gain
// table of 8 directions x 32 radial segments (8.8, direction-major).
constexpr std::size_t kCentreOffset = 4, kSlopeOffset = 36, kTableOffset = 100;
constexpr int kDirections = 8, kSegments = 32;

struct ShadingPosition {
    float cx = 0, cy = 0;     // pixels
    float slope[8] = {};      // 8.8 as read
    float table[kDirections * kSegments] = {};  // the gains, decoded once
    double segmentScale = 1;  // 2^-shift: d2 * segmentScale is d2 >> shift, exactly

    void setTable(const std::uint8_t* p) {  // 8 x 32 little-endian 16-bit gains
        for (int i = 0; i < kDirections * kSegments; ++i) table[i] = le16(p + 2 * i) / 256.0f;
    }
    float tableAt(int dir, int seg) const { return table[dir * kSegments + seg]; }

    // Gain along one direction at squared distance d2: linear between the
    // segments of d2 >> shift, continued from the last two beyond the table.
    float radial(int dir, double d2) const {
        const double s = d2 * segmentScale;
        // Far beyond the table (a small shift, a centre far outside the
        // frame) the segment stays the last one: s may not fit in an int.
        const int seg = int(std::min(s, double(kSegments - 2)));
        const float t = float(s - seg);
        const float a = tableAt(dir, seg), b = tableAt(dir, seg + 1);
        return std::clamp(a + (b - a) * t, 0.0f, 64.0f);
    }

    // The eight directions run 0 left, 1 top-left corner, 2 up, 3 top-right
    // corner, 4 right, 5 bottom-right, 6 down, 7 bottom-left, the corners as
    // seen from this centre. A pixel lies in one octant between an axis and a
    // corner diagonal; its gain follows the angle across the octant (the
    // ratio of its tangent to the diagonal's, 0 on the axis, 1 on the
    // diagonal) along a cubic through the gains of four consecutive
    // directions: the octant's two bounds and the one beyond each.
    float at(float x, float y) const {
        const float dx = x - cx, dy = y - cy;
        const double d2 = double(dx) * dx + double(dy) * dy;
        const float ax = std::fabs(dx), ay = std::fabs(dy);
        struct Octant {
            int before, from, to, after;  // directions: the bounds `from` (u = 0) and `to` (u = 1)
            int slope;                    // the diagonal's slope (8.8) in the octant's terms
            bool alongX;                  // u measured as |dx| / (|dy| x slope), else |dy| / (|dx| x slope)
        };
        auto pick = [&](bool nearVertical, Octant vertical, Octant horizontal) { return nearVertical ? vertical : horizontal; };
        Octant o;
        if (dx >= 0 && dy >= 0) o = pick(ax < slope[5] / 256.0f * ay, {7, 6, 5, 4, 5, true}, {3, 4, 5, 6, 4, false});
        else if (dx >= 0) o = pick(ax < slope[2] / 256.0f * ay, {1, 2, 3, 4, 2, true}, {5, 4, 3, 2, 3, false});
        else if (dy <= 0) o = pick(ax < slope[1] / 256.0f * ay, {3, 2, 1, 0, 1, true}, {7, 0, 1, 2, 0, false});
        else o = pick(ax < slope[6] / 256.0f * ay, {5, 6, 7, 0, 6, true}, {1, 0, 7, 6, 7, false});
        const float m = slope[o.slope] / 256.0f;
        const float num = o.alongX ? ax : ay, den = (o.alongX ? ay : ax) * m;
        const float u = den > 0 ? std::clamp(num / den, 0.0f, 1.0f) : 1.0f;
        // Catmull-Rom weights of the four directions at u.
        const float u2 = u * u, u3 = u2 * u;
        const float wb = (-u + 2 * u2 - u3) / 2, wf = (2 - 5 * u2 + 3 * u3) / 2, wt = (u + 4 * u2 - 3 * u3) / 2,
                    wa = (u3 - u2) / 2;
        return wb * radial(o.before, d2) + wf * radial(o.from, d2) + wt * radial(o.to, d2) + wa * radial(o.after, d2);
    }
};
}  // namespace

bool LensShadingStage::setBlock(const std::uint8_t* p, std::size_t n) {
    if (n < kBlockSize) return false;
    block.assign(p, p + kBlockSize);
    fromRegs = false;
    pending = true;
    return true;
}

bool LensShadingStage::writeTableRegister(std::uint32_t address, std::uint32_t value) {
    auto in = [address](std::uint32_t first, int count) {
        return address >= first && address < first + 4u * std::uint32_t(count) && (address & 3) == 0;
    };
    if (in(reg::kLscCentres, kCentreRegs)) centreRegs[(address - reg::kLscCentres) / 4] = value;
    else if (address == reg::kLscShift) shiftReg = value;
    else if (in(reg::kLscSlopes, kSlopeRegs)) slopeRegs[(address - reg::kLscSlopes) / 4] = value;
    else if (in(reg::kLscTables, kTableRegs)) tableRegs[(address - reg::kLscTables) / 4] = value;
    else return false;
    fromRegs = true;
    pending = true;
    return true;
}

void LensShadingStage::refresh() {
    if (!pending) return;
    pending = false;
    fromBlock();
}

std::vector<std::uint8_t> LensShadingStage::registerBlock() const {
    std::vector<std::uint8_t> b(kBlockSize, 0);
    auto put16 = [&b](std::size_t at, std::uint32_t v) {
        b[at] = std::uint8_t(v);
        b[at + 1] = std::uint8_t(v >> 8);
    };
    constexpr std::uint32_t kCentreBits = 0x1FFF, kSlopeBits = 0x3FF, kGainBits = 0xFFF;
    b[0] = std::uint8_t(shiftReg >> 24);
    for (int p = 0; p < kCentreRegs; ++p) {
        // Normalised to 1024 of this frame, rounded: within half a pixel of the register.
        const auto norm = [](std::uint32_t px, int size) { return std::int32_t((px * 1024 + std::uint32_t(size) / 2) / std::uint32_t(size)); };
        putLe32(b.data() + kCentreOffset + 8 * p, std::uint32_t(norm(centreRegs[std::size_t(p)] & kCentreBits, width)));
        putLe32(b.data() + kCentreOffset + 8 * p + 4, std::uint32_t(norm((centreRegs[std::size_t(p)] >> 16) & kCentreBits, height)));
    }
    for (int i = 0; i < kSlopeRegs; ++i) {
        put16(kSlopeOffset + 4 * std::size_t(i), slopeRegs[std::size_t(i)] & kSlopeBits);
        put16(kSlopeOffset + 4 * std::size_t(i) + 2, (slopeRegs[std::size_t(i)] >> 16) & kSlopeBits);
    }
    constexpr int kRegsPerTable = kTableRegs / 4;
    for (int i = 0; i < kTableRegs; ++i) {
        const int p = i / kRegsPerTable, k = i % kRegsPerTable;
        const int seg = 2 * (k / kDirections), dir = k % kDirections;
        const std::size_t at = kTableOffset + 2 * std::size_t(p * kDirections * kSegments + dir * kSegments + seg);
        put16(at, tableRegs[std::size_t(i)] & kGainBits);
        put16(at + 2, (tableRegs[std::size_t(i)] >> 16) & kGainBits);
    }
    return b;
}

bool LensShadingStage::writeRegister(std::uint32_t address, std::uint32_t value) {
    if (writeTableRegister(address, value)) return true;
    if (address != kRegEnable) return false;
    const bool on = (value & kEnableBit) != 0;
    if (on != enabled) {
        enabled = on;
        pending = true;
    }
    return true;
}

void LensShadingStage::setFrameSize(int w, int h) {
    width = w;
    height = h;
    pending = true;  // the gains are sampled at pixel positions
}

void LensShadingStage::fromBlock() {
    set = false;
    for (auto& g : gain) g.clear();
    if (!enabled || width <= 1 || height <= 1) return;
    const std::vector<std::uint8_t> regs = fromRegs ? registerBlock() : std::vector<std::uint8_t>();
    const std::vector<std::uint8_t>& block = fromRegs ? regs : this->block;
    if (block.size() < kBlockSize) return;
    // Each colour takes the gains of its own Bayer position (r, gr, b).
    constexpr int kPos[3] = {0, 1, 3};
    constexpr int N = kGrid;
    for (int c = 0; c < 3; ++c) {
        const int p = kPos[c];
        ShadingPosition pos;
        pos.segmentScale = std::ldexp(1.0, -std::min(int(block[0]), 40));
        pos.cx = float(std::int32_t(getLe32(block.data() + kCentreOffset + 8 * p))) * width / 1024.0f;
        pos.cy = float(std::int32_t(getLe32(block.data() + kCentreOffset + 8 * p + 4))) * height / 1024.0f;
        for (int k = 0; k < kDirections; ++k)
            pos.slope[k] = le16(block.data() + kSlopeOffset + 2 * (p * kDirections + k));
        pos.setTable(block.data() + kTableOffset + 2 * p * kDirections * kSegments);
        gain[c].resize(N * N);
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i)
                gain[c][j * N + i] = pos.at(float(i) * (width - 1) / (N - 1), float(j) * (height - 1) / (N - 1));
    }
    set = true;
}

float LensShadingStage::at(int c, float u, float v) const {
    if (!set) return 1.0f;
    const auto& g = gain[c];
    float x = std::clamp(u, 0.0f, 1.0f) * (kGrid - 1), y = std::clamp(v, 0.0f, 1.0f) * (kGrid - 1);
    int x0 = std::min(int(x), kGrid - 2), y0 = std::min(int(y), kGrid - 2);
    float fx = x - x0, fy = y - y0;
    auto G = [&](int i, int j) { return g[j * kGrid + i]; };
    return (G(x0, y0) * (1 - fx) + G(x0 + 1, y0) * fx) * (1 - fy) +
           (G(x0, y0 + 1) * (1 - fx) + G(x0 + 1, y0 + 1) * fx) * fy;
}

void LensShadingStage::row(int c, float v, int w, float* out) const {
    if (!set) {
        std::fill(out, out + w, 1.0f);
        return;
    }
    const auto& g = gain[c];
    const float y = std::clamp(v, 0.0f, 1.0f) * (kGrid - 1);
    const int y0 = std::min(int(y), kGrid - 2);
    const float fy = y - y0;
    float line[kGrid];
    for (int i = 0; i < kGrid; ++i) line[i] = g[y0 * kGrid + i] * (1 - fy) + g[(y0 + 1) * kGrid + i] * fy;
    for (int x = 0; x < w; ++x) {
        const float u = std::min((x + 0.5f) / w, 1.0f) * (kGrid - 1);
        const int x0 = std::min(int(u), kGrid - 2);
        const float fx = u - x0;
        out[x] = line[x0] * (1 - fx) + line[x0 + 1] * fx;
    }
}

// --- colour and conversion matrices -----------------------------------------

bool MatrixStage::writeRegister(std::uint32_t first, std::uint32_t address, std::uint32_t value) {
    if (address < first || address >= first + 4 * reg::kMatrixRegs || (address & 3)) return false;
    regs[(address - first) / 4] = value;
    fromRegisters();
    return true;
}

void MatrixStage::fromRegisters() {
    regMatrix = unpackPairs(regs);
    source = Source::Registers;
}

bool MatrixStage::setPerLight(const std::uint8_t* p, std::size_t n) {
    if (n < 3 * 9 * 2) return false;
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 9; ++i) perLight[m][i] = float(std::int16_t(le16(p + 2 * (m * 9 + i)))) / 256.0f;
    source = Source::PerLight;
    return true;
}

Mat3 MatrixStage::matrix(float redGain) const {
    if (source == Source::Default) return fallback;
    if (source == Source::Registers) return regMatrix;
    // The light is judged by the red gain white balance needs: the sensor's
    // white under D65, CWF and A mark the three matrices; between two of them
    // the coefficients are blended linearly, beyond the ends the end one holds.
    auto whiteRg = [](Illuminant k) {
        Rgb w = mul(sensorMatrix(), Light::named(k).rgb());
        return w[0] / w[1];
    };
    static const float rg[3] = {whiteRg(Illuminant::D65), whiteRg(Illuminant::CWF), whiteRg(Illuminant::A)};
    const float r = redGain > 0 ? 1.0f / redGain : rg[0];
    int a = 0, b = 1;
    float t = 0;
    if (r >= rg[2]) {
        a = 1;
        b = 2;
        t = 1;
    } else if (r > rg[0]) {
        a = r < rg[1] ? 0 : 1;
        b = a + 1;
        t = (r - rg[a]) / (rg[b] - rg[a]);
    }
    Mat3 m;
    for (int i = 0; i < 9; ++i) m[i] = perLight[a][i] * (1 - t) + perLight[b][i] * t;
    return m;
}

// --- colour interpolation and contrast enhancement ------------------------------

bool ColourInterpolationStage::setBlock(const std::uint8_t* p, std::size_t n) {
    if (n < kBlockSize) return false;
    edgeTh = le16(p);
    freqTh = le16(p + 2);
    blend = std::min<int>(le16(p + 4), kBlendUnit);
    set = true;
    return true;
}

bool ContrastStage::setBlock(const std::uint8_t* p, std::size_t n) {
    if (n < kBlockSize) return false;
    auto v = [p](int i) { return std::int32_t(getLe32(p + 4 * i)); };
    for (int k = 0; k < 2; ++k) {
        across[k] = std::clamp(v(k), 1, kMaxBlocks);
        down[k] = std::clamp(v(2 + k), 1, kMaxBlocks);
    }
    blend = float(std::clamp(v(4), 0, 255)) / kBlendUnit;
    threshold = float(std::max(v(5), 0));
    gain = float(std::max(v(6), 0)) / kStrengthUnit;
    set = true;
    return true;
}

// --- dynamic range compression --------------------------------------------------

namespace {
// Where a table's register lands: its index words and its values.
bool tableRegister(std::uint32_t address, std::uint32_t value, std::uint32_t indexBase, std::uint32_t valueBase,
                   std::uint32_t index[4], std::uint32_t values[], bool& valuesSet) {
    if (address & 3) return false;
    if (address >= indexBase && address < indexBase + 16) {
        index[(address - indexBase) / 4] = value;
        return true;
    }
    if (address >= valueBase && address < valueBase + 4 * reg::kDrcTablePoints) {
        values[(address - valueBase) / 4] = value;
        valuesSet = true;
        return true;
    }
    return false;
}

// A curve with an entry for every code, straight between the table's points
// (each at the right end of its piece of its segment) and flat beyond the
// last; left of the first point it runs from (0, y0), or flat when y0 < 0.
std::vector<float> tableCurve(const std::uint32_t index[4], const std::uint32_t values[], const int* starts,
                              const int* lengths, int segments, float scale, float y0) {
    std::vector<std::pair<int, float>> pts;
    for (int s = 0; s < segments; ++s) {
        const int byte = int(index[s / 4] >> (8 * (s % 4))) & 0xFF, e = byte >> 5, first = byte & 0x1F;
        for (int k = 1; k <= (1 << e) && first + k - 1 < int(reg::kDrcTablePoints); ++k)
            pts.push_back({starts[s] + k * (lengths[s] >> e), float(std::int32_t(values[first + k - 1])) * scale});
    }
    std::vector<float> c(DrcStage::kMax + 1);
    if (pts.empty()) return std::vector<float>(c.size(), 0.0f);
    int bx = 0;
    float by = y0 < 0 ? pts.front().second : y0;
    for (auto [x, y] : pts) {
        x = std::clamp(x, bx, DrcStage::kMax);
        for (int u = bx; u <= x; ++u) c[u] = x == bx ? y : by + (y - by) * float(u - bx) / float(x - bx);
        bx = x;
        by = y;
    }
    for (int u = bx; u <= DrcStage::kMax; ++u) c[u] = by;
    return c;
}

constexpr int kFStarts[5] = {0, 256, 512, 1024, 2048}, kFLengths[5] = {256, 256, 512, 1024, 2048};
constexpr int kASegments = 16, kASegment = 256;
}  // namespace

bool DrcStage::writeRegister(std::uint32_t address, std::uint32_t value) {
    if (address == reg::kDrcStrength) {
        strength = int(value & kStrengthMask);
        return true;
    }
    if (!tableRegister(address, value, reg::kDrcFIndex, reg::kDrcFValues, fIndex, fValues, fSet) &&
        !tableRegister(address, value, reg::kDrcAIndex, reg::kDrcAValues, aIndex, aValues, aSet))
        return false;
    fromRegisters();
    return true;
}

void DrcStage::fromRegisters() {
    int aStarts[kASegments], aLengths[kASegments];
    for (int s = 0; s < kASegments; ++s) {
        aStarts[s] = s * kASegment;
        aLengths[s] = kASegment;
    }
    f = tableCurve(fIndex, fValues, kFStarts, kFLengths, 5, 1.0f, 0.0f);
    a = tableCurve(aIndex, aValues, aStarts, aLengths, kASegments, 1.0f / kMax, -1.0f);
}

float DrcStage::gain(float x, float local) const {
    if (!on() || x <= 0) return 1.0f;
    x = std::min(x, 1.0f);
    const float brightest = std::max(a[kMax], 1.0f / kMax);
    const float ratio = std::max(0.0f, a[std::clamp(int(local * kMax + 0.5f), 0, kMax)] / brightest);
    const float s = std::min(1.0f, float(strength) / kFullStrength);
    const float g = 1.0f + s * (ratio - 1.0f);
    // The lift saturates towards full scale: a pixel it lifts never clips.
    // The divisor is 1 - x + x g, above 0 but for full scale at no gain, where
    // the lift is 0.
    const float divisor = 1.0f + x * (g - 1.0f);
    const float lifted = divisor > 0 ? x * g / divisor : 0.0f;
    const float toned = f[std::clamp(int(lifted * kMax + 0.5f), 0, kMax)] / kMax;
    return (lifted + s * (toned - lifted)) / x;
}

// --- gamma ------------------------------------------------------------------

GammaStage::GammaStage() : lut(4097) {
    for (int i = 0; i <= 4096; ++i) lut[i] = 255.0f * linearToSrgb(i / 4096.0f);
}

bool GammaStage::writeRegister(std::uint32_t address, std::uint32_t value) {
    if (address & 3) return false;
    if (address >= kRegStart && address <= kRegExponents) {
        index[(address - kRegStart) / 4] = value;
        if (address == kRegExponents) indexSet = true;
    } else if (address >= kRegValues && address <= kRegValuesLast) {
        values[(address - kRegValues) / 4] = value;
        valuesSet = true;
    } else {
        return false;
    }
    if (indexSet && valuesSet) fromRegisters();
    return true;
}

void GammaStage::fromRegisters() {
    // 16 segments of 256 input codes; segment s holds 2^e points, e from
    // register 0x3F4, its first point at the start index of 0x3E4..0x3F0.
    std::vector<std::pair<int, int>> pts;
    for (int seg = 0; seg < 16; ++seg) {
        const int e = int(index[4] >> (2 * seg)) & 3, n = 1 << e;
        const int start = int(index[seg / 4] >> (8 * (seg % 4))) & 31;
        for (int k = 1; k <= n; ++k) {
            const int idx = start + k - 1;
            if (idx >= 32) break;
            const int v = int(values[idx / 2] >> (16 * (idx % 2))) & 0xFFFF;
            pts.push_back({256 * seg + (256 / n) * k, std::min(v, 255)});
        }
    }
    setPoints(pts);
}

void GammaStage::setPoints(const std::vector<std::pair<int, int>>& pts) {
    // Piecewise linear through (0, 0) and the points, in increasing x.
    std::vector<std::pair<int, int>> p = {{0, 0}};
    for (auto q : pts)
        if (q.first > p.back().first) p.push_back(q);
    if (p.back().first < 4096) p.push_back({4096, p.back().second});
    for (std::size_t k = 0; k + 1 < p.size(); ++k)
        for (int x = p[k].first; x <= p[k + 1].first; ++x) {
            float t = float(x - p[k].first) / float(p[k + 1].first - p[k].first);
            lut[x] = p[k].second + (p[k + 1].second - p[k].second) * t;
        }
    set = true;
}

float GammaStage::slope(float lin01) const {
    int i = std::clamp(int(lin01 * 4096.0f), 0, 4096 - 16);
    return (lut[i + 16] - lut[i]) / 16.0f * 4096.0f;
}

float GammaStage::logSlopeAt(float out) const {
    constexpr float kFlattest = 0.2f, kSteepest = 1.5f;
    const int i = int(std::lower_bound(lut.begin(), lut.end(), out) - lut.begin());
    const int at = std::clamp(i, 16, 4096 - 16);
    const float x = float(at) / 4096.0f;
    if (lut[std::size_t(at)] <= 0) return 1.0f;
    return std::clamp(x * slope(x) / lut[std::size_t(at)], kFlattest, kSteepest);
}

// --- noise reduction ----------------------------------------------------------

namespace {
// The first noise threshold of a noise level (301 = sqrt(1) x 301, the first
// of the multipliers the thresholds of higher orders scale by sqrt(k)).
constexpr int kThresholdMultiplier = 301;
}  // namespace

bool NoiseReductionStage::writeRegister(std::uint32_t address, std::uint32_t value) {
    if (address < kFirstReg || address > kLastReg || (address & 3)) return false;
    regs[(address - kFirstReg) / 4] = value;
    return true;
}

bool NoiseReductionStage::setTable(const std::uint8_t* p, std::size_t n, Chip chip) {
    const AdjTableLayout& t = autoAdjustCodes(chip).table;
    auto fits = [n](int at) { return at >= 0 && n >= std::size_t(at + kLevels) * 4; };
    if (!fits(t.gainTh) || !fits(t.nlRaw)) return false;
    auto word = [p](int at, int i) { return std::int32_t(getLe32(p + 4 * (at + i))); };
    const bool sp = fits(t.spLvl), sat = fits(t.saturationLvl);
    for (int i = 0; i < kLevels; ++i) {
        gainTh[i] = word(t.gainTh, i);
        nlRaw[i] = word(t.nlRaw, i);
        spLvl[i] = sp ? word(t.spLvl, i) : 0;
        satLvl[i] = sat ? word(t.saturationLvl, i) : 128;
    }
    rawIsThreshold = chip == Chip::QV5320;
    sharpenUnit = chip == Chip::QV5320 ? 64.0f : 32.0f;
    tableSet = true;
    return true;
}

int NoiseReductionStage::activeLevel(int sensorGain) const {
    if (!autoAdjust || !tableSet) return -1;
    return levelOf(sensorGain);
}

int NoiseReductionStage::levelOf(int gain) const {
    const int* th = tableSet ? gainTh : kPowerOnGainTh;
    int level = 0;
    for (int i = 0; i < kLevels; ++i)
        if (gain >= th[i]) level = i;
    return level;
}

float NoiseReductionStage::threshold(int sensorGain) const {
    const int level = activeLevel(sensorGain);
    if (level < 0) return float(regs[0] & 0xFFFF);
    const std::int64_t n = std::max(0, nlRaw[level]);
    return float(rawIsThreshold ? n : (n * kThresholdMultiplier) >> 16);
}

float NoiseReductionStage::saturation(int sensorGain) const {
    const int level = activeLevel(sensorGain);
    return level < 0 ? 1.0f : float(std::clamp(satLvl[level], 0, 255)) / 128.0f;
}

float NoiseReductionStage::sharpenAmount(int sensorGain) const {
    const int level = activeLevel(sensorGain);
    return level < 0 ? 0.0f : float(std::clamp(spLvl[level], 0, 255)) / sharpenUnit;
}

// --- post noise reduction -------------------------------------------------------

float PostNrStage::Block::threshold(float tone) const {
    // Tone k sits at 15 + 32 k; below the first and above the last the end level holds.
    constexpr float kFirstTone = 15, kToneStep = 32;
    const float t = std::clamp((tone - kFirstTone) / kToneStep, 0.0f, float(kTones - 1));
    const int k = std::min(int(t), kTones - 2);
    // The levels are any 32-bit values the block held: their step is taken in 64 bits.
    const float step = float(std::int64_t(y[std::size_t(k) + 1]) - y[std::size_t(k)]);
    const float level = float(y[std::size_t(k)]) + step * (t - float(k));
    return kSigmas * std::max(level, 0.0f) / kNoiseUnit;
}

float PostNrStage::Block::weight() const { return float(std::clamp(strength, 0, kStrengthUnit)) / kStrengthUnit; }

bool PostNrStage::setBlock(const std::uint8_t* p, std::size_t n, int level) {
    if (n < std::size_t(kMrnrWords) * 4 || level < 0 || level >= kLevels) return false;
    Block b;
    b.set = true;
    for (int k = 0; k < kTones; ++k) b.y[std::size_t(k)] = std::int32_t(getLe32(p + 4 * (kMrnrY + k)));
    b.strength = std::int32_t(getLe32(p + 4 * kMrnrYNrStr));
    last = b;
    levels[std::size_t(level)] = b;
    return true;
}

const PostNrStage::Block* PostNrStage::inForce(bool autoAdjust, int level) const {
    const Block& b = autoAdjust ? levels[std::size_t(std::clamp(level, 0, kLevels - 1))] : last;
    return b.set && b.strength > 0 ? &b : nullptr;
}

// --- hue and saturation by area ----------------------------------------------

bool HueSaturationStage::writeRegister(std::uint32_t address, std::uint32_t value) {
    if (address < kFirstReg || address >= kFirstReg + 4 * kAreas || (address & 3)) return false;
    if (!set) {
        // The areas not written yet stay neutral.
        for (auto& r : regs) r = kNeutral;
        set = true;
    }
    regs[(address - kFirstReg) / 4] = value;
    return true;
}

bool HueSaturationStage::setAreaBytes(const std::uint8_t* p, std::size_t n, int shift) {
    if (n < std::size_t(kAreas)) return false;
    if (!set) {
        for (auto& r : regs) r = kNeutral;
        set = true;
    }
    for (int k = 0; k < kAreas; ++k) regs[k] = (regs[k] & ~(0xFFu << shift)) | (std::uint32_t(p[k]) << shift);
    return true;
}

void HueSaturationStage::areaBytes(std::uint8_t* out, std::size_t n, int shift) const {
    for (int k = 0; k < kAreas && std::size_t(k) < n; ++k)
        out[k] = std::uint8_t((set ? regs[k] : kNeutral) >> shift);
}

void HueSaturationStage::apply(float& cb, float& cr) const {
    if (!set) return;
    constexpr float kPi = 3.14159265f, kArea = 45.0f;
    float deg = std::atan2(cr, cb) * 180.0f / kPi;
    if (deg < 0) deg += 360.0f;
    // Area centres at 22.5 + 45 k: blend the two around this angle.
    const float pos = (deg - kArea / 2) / kArea;
    const int a = int(std::floor(pos));
    const float t = pos - float(a);
    const int k0 = (a % kAreas + kAreas) % kAreas, k1 = (k0 + 1) % kAreas;
    const float turn = (hue(k0) * (1 - t) + hue(k1) * t) * kPi / 180.0f;
    const float sat = (saturation(k0) * (1 - t) + saturation(k1) * t) / 128.0f;
    const float c = std::cos(turn) * sat, s = std::sin(turn) * sat;
    const float b = cb;
    cb = b * c - cr * s;
    cr = b * s + cr * c;
}

// --- chroma suppression --------------------------------------------------------

bool ChromaSuppressionStage::writeRegister(std::uint32_t address, std::uint32_t value) {
    if (address == kRegEnable) {
        enabled = (value & kEnableBit) != 0;
        return true;
    }
    if (address < kFirstReg || address > kLastReg || (address & 3)) return false;
    regs[(address - kFirstReg) / 4] = value;
    return true;
}

int ChromaSuppressionStage::gain(int y) const {
    const int i1 = int(regs[0] & 0xFF), i2 = int((regs[0] >> 8) & 0xFF), i3 = int((regs[0] >> 16) & 0xFF),
              i4 = int(regs[0] >> 24);
    const int o0 = int(regs[1] & 0x1FF), o1 = int((regs[1] >> 16) & 0xFF), o4 = int(regs[2] & 0x1FF);
    const int s0 = int(regs[3] & 0xFFFF), s1 = int(regs[3] >> 16), s3 = int(regs[4] & 0xFFFF), s4 = int(regs[4] >> 16);
    int g;
    if (y < i1) g = o0 + ((s0 * y) >> 8);
    else if (y < i2) g = std::min(256, o1 + ((s1 * (y - i1)) >> 8));
    else if (y <= i3) g = 256;
    else if (y < i4) g = 256 - ((s3 * (y - i3)) >> 8);
    else g = o4 - ((s4 * (y - i4)) >> 8);
    return std::clamp(g, 0, 511);
}

int ChromaSuppressionStage::threshold() const { return int(std::max(regs[5] & 0xFFFF, regs[5] >> 16)); }

// --- sharpening ------------------------------------------------------------------

namespace {
// Where the block keeps things.
constexpr std::size_t kShEnable = 0, kShLpf = 6, kShNonlinearOn = 12, kShEdgeWeightOn = 13, kShGauss = 14,
                      kShGaussShift = 64, kShGain = 174, kShShift = 186, kShTh = 192, kShBright = 198,
                      kShDark = 204, kShPeaking = 210, kShGlobals = 216, kShNonlinear = 220, kShEdgeWeight = 238;
constexpr std::size_t kShCoeff[SharpenStage::kFilters] = {66, 116, 134, 144, 154, 164};
// Each filter's kernel on the 5 x 5 neighbourhood: first row and column, rows, columns.
struct KernelPlace {
    int row, col, rows, cols;
};
constexpr KernelPlace kShPlace[SharpenStage::kFilters] = {{0, 0, 5, 5}, {1, 1, 3, 3}, {0, 2, 5, 1},
                                                          {0, 2, 5, 1}, {2, 0, 1, 5}, {2, 0, 1, 5}};
constexpr float kPeakingUnit = 16.0f;

// A curve record: four points and five slopes (128 = 1); segment i starts at
// point i - 1 (the origin for the first) and rises by its slope.
void sampleCurve(const std::uint8_t* p, float out[256]) {
    int x0[5] = {0}, y0[5] = {0};
    for (int i = 0; i < 4; ++i) {
        x0[i + 1] = p[i];
        y0[i + 1] = p[4 + i];
    }
    for (int x = 0; x < 256; ++x) {
        int seg = 0;
        while (seg < 4 && x >= x0[seg + 1]) ++seg;
        const int slope = le16(p + 8 + 2 * seg);
        out[x] = std::min(255.0f, float(y0[seg]) + float(x - x0[seg]) * float(slope) / 128.0f);
    }
}
}  // namespace

bool SharpenStage::setBlock(const std::uint8_t* p, std::size_t n) {
    if (n < kBlockSize) return false;
    for (int f = 0; f < kFilters; ++f) {
        Filter& F = filters[f];
        F = Filter{};
        F.on = p[kShEnable + f] != 0;
        F.lpf = p[kShLpf + f] != 0;
        const KernelPlace& k = kShPlace[f];
        for (int r = 0; r < k.rows; ++r)
            for (int c = 0; c < k.cols; ++c)
                F.k[(k.row + r) * kSide + k.col + c] = float(std::int16_t(le16(p + kShCoeff[f] + 2 * (r * k.cols + c))));
        const float gain = float(std::int16_t(le16(p + kShGain + 2 * f)));
        F.scale = std::ldexp(gain, -std::min(int(p[kShShift + f]), 31)) * p[kShPeaking + f] / kPeakingUnit;
        F.th = p[kShTh + f];
        F.bright = p[kShBright + f];
        F.dark = p[kShDark + f];
    }
    const float gShift = std::ldexp(1.0f, -std::min(int(p[kShGaussShift]), 31));
    for (int i = 0; i < kSide * kSide; ++i) gauss[i] = float(std::int16_t(le16(p + kShGauss + 2 * i))) * gShift;
    bright = p[kShGlobals];
    dark = p[kShGlobals + 1];
    peaking = p[kShGlobals + 2] / kPeakingUnit;
    nonlinearOn = p[kShNonlinearOn] != 0;
    edgeWeightOn = p[kShEdgeWeightOn] != 0;
    sampleCurve(p + kShNonlinear, nonlinear);
    sampleCurve(p + kShEdgeWeight, edgeWeight);
    set = true;
    return true;
}

bool SharpenStage::usesLpf() const {
    for (const Filter& f : filters)
        if (f.on && f.lpf) return true;
    return false;
}

float SharpenStage::detail(const float* luma, const float* lpf, int stride) const {
    float sum = 0, edge = 0;
    for (const Filter& f : filters) {
        if (!f.on) continue;
        const float* src = f.lpf ? lpf : luma;
        float r = 0;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) r += f.k[j * kSide + i] * src[(j - kRadius) * stride + i - kRadius];
        edge += std::fabs(r);
        // Coring takes TH off the response's size, then scale and clips.
        const float cored = std::fabs(r) <= f.th ? 0.0f : r - std::copysign(f.th, r);
        sum += std::clamp(cored * f.scale, -f.dark, f.bright);
    }
    // The curves are looked up at sizes capped to their 256 entries before the
    // sizes become indices: a contrast gain of any size can lift the luma far
    // beyond the range of an int.
    auto at = [](const float* curve, float size) { return curve[int(std::min(255.0f, size))]; };
    if (nonlinearOn) sum = std::copysign(at(nonlinear, std::fabs(sum)), sum);
    if (edgeWeightOn) sum *= at(edgeWeight, edge) / 255.0f;
    return std::clamp(sum * peaking, -dark, bright);
}

// --- all stages ---------------------------------------------------------------

bool WhiteBalanceStage::writeRegister(std::uint32_t address, std::uint32_t value) {
    if (address < kFirstReg || address > kLastReg || (address - kFirstReg) % 4) return false;
    regs[(address - kFirstReg) / 4] = value;
    zoneSet = true;
    return true;
}

bool WhiteBalanceStage::white(float r, float g, float b) const {
    if (g <= 0) return false;
    auto lo = [this](int i) { return std::int16_t(regs[i] & 0xFFFF) / 128.0f; };
    auto hi = [this](int i) { return std::int16_t(regs[i] >> 16) / 128.0f; };
    auto within = [&](float v, int i) { return v >= lo(i) && v <= hi(i); };
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    const float rg = r / g, bg = b / g, prod = rg * bg;
    const float minY = float(regs[0] & 0xFFFF), maxY = float(regs[0] >> 16);
    const float minP = float(regs[5] & 0x7FFFFF) / 128.0f, maxP = float(regs[6] & 0x7FFFFF) / 128.0f;
    return y >= minY && y <= maxY && within(rg + bg, 1) && within(rg - bg, 2) && within(rg, 3) && within(bg, 4) &&
           prod >= minP && prod <= maxP;
}

bool IspStages::writeRegister(std::uint32_t address, std::uint32_t value) {
    bool kept = false;
    for (bool k : {wb.writeRegister(address, value), blc.writeRegister(address, value), lsc.writeRegister(address, value),
                   nr.writeRegister(address, value), drc.writeRegister(address, value),
                   ccm.writeRegister(address, value),
                   ycc.writeRegister(address, value), gamma.writeRegister(address, value),
                   hueSat.writeRegister(address, value), chromaSupp.writeRegister(address, value)})
        kept = kept || k;
    return kept;
}

}  // namespace qv::sim
