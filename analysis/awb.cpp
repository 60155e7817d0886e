/*
 * Fits an auto-white-balance zone to sampled colour points, converts it between float words and Q7
 * fixed-point thresholds, and reads and writes its configuration keys. setSample stores B/G and
 * R/G samples in the current mode's ModeState; analyse turns them into the twelve zone words, six
 * scene gain pairs and three rbRatio values, writing them to both the active fields of Model (th,
 * rGain, bGain, rbRatio) and the mode's stored copies (virtualThs, gainRatio). switchMode copies a
 * mode's stored state back into the active fields, and load does the reverse after reading keys.
 * Most values are scaled by 128 through round128; an all-zero sample (bg == 0) counts as an empty
 * slot everywhere.
 */
#include "analysis/awb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/cfgtext.h"
#include "analysis/keytable.h"

namespace qv::analysis::awb {

namespace {

// Colour temperatures of the 15 manual-mode slots, returned by slotTemperature; they are not
// sorted, so analyse searches them by value rather than by index.
constexpr int kManualTemps[15] = {3950, 3194, 2680, 2309, 2028, 7156, 5007, 3850,
                                  3128, 2633, 36957, 11486, 6800, 4830, 3744};
// Auto-mode slot temperatures, ascending, one per auto slot.
constexpr int kAutoTemps[13] = {2300, 2500, 2800, 3100, 4150, 5200, 5600, 6500, 7500, 8500, 9000, 10000, 19920};
// One row per auto-mode slot, returned as is by lightBoxLevels.
constexpr int kLevels[13][4] = {{303, 184, 0, 0}, {308, 118, 72, 0}, {0, 344, 36, 0},   {96, 213, 115, 9},
                                {0, 152, 175, 0}, {18, 34, 300, 19}, {0, 0, 302, 36},   {0, 0, 260, 89},
                                {0, 0, 222, 126}, {0, 0, 196, 158},  {0, 43, 144, 192}, {0, 0, 164, 191},
                                {0, 0, 154, 600}};
// Temperature range per scene, in the order of kSceneComment; analyse does not ask for scene 0's
// range.
constexpr int kScenes_[6][2] = {{0, 99999}, {2300, 3300}, {4700, 5700}, {5500, 6500}, {6000, 7000}, {7500, 8500}};

// Two-decimal text used for the displayed zone words.
std::string fmt2(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", double(v));
    return buf;
}

// Widening a band narrower than 0.3: the upper end moves to the middle plus
// 0.15 first, then the lower end is set from that new upper end.
void widen(float& hi, float& lo) {
    // Applies to any band with hi - lo under 0.3, including a reversed one. Because lo is computed
    // from the new hi, hi = 1.0, lo = 0.9 becomes hi = 1.1, lo = 0.85.
    if (hi - lo < 0.3f) {
        hi = (hi + lo) * 0.5f + 0.15f;
        lo = (hi + lo) * 0.5f - 0.15f;
    }
}

// The largest B/G of the slots taking part other than skip; fallback when
// there is none.
float largestOtherBG(const ModeState& ms, int count, int skip, float fallback) {
    // Empty slots (bg == 0) are skipped like the excluded slot.
    float best = fallback;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const Sample& s = ms.samplePoint[i];
        if (i == skip || s.bg == 0) continue;
        const float bg = s.bg / 128.0f;
        if (!any || bg > best) best = bg;
        any = true;
    }
    return best;
}

}  // namespace

const char* const kSceneComment = "AUTO, INCANDESCENT_LIGHT, SUN_LIGHT, CLOUDY, COOL_LIGHT, SUN_SHADE";

std::int32_t round128(float v) {
    if (std::isnan(v)) return 0;
    float s = v > 0 ? v * 128.0f + 0.5f : v * 128.0f - 0.5f;
    s = std::trunc(s);
    if (s > 32767.0f) return 32767;
    if (s < -32768.0f) return -32768;
    return std::int32_t(s);
}

// Fails only when g is 0. For r = 100, g = 200, b = 50: bg = 0.25 gives 32 and rg = 0.5 gives 64.
// A result with bg rounding to 0 is stored but later read as an empty slot.
std::optional<Sample> sampleFromRgb(float r, float g, float b) {
    if (g == 0) return std::nullopt;
    const float bg = b / g;
    const float rg = r / g;
    return Sample{round128(bg), round128(rg)};
}

// Out-of-range slots give 0.
int slotTemperature(int mode, int slot) {
    if (mode == kAuto) return slot >= 0 && slot < 13 ? kAutoTemps[slot] : 0;
    return slot >= 0 && slot < 15 ? kManualTemps[slot] : 0;
}

std::array<int, 4> lightBoxLevels(int slot) {
    if (slot < 0 || slot >= 13) return {10, 10, 10, 10};
    return {kLevels[slot][0], kLevels[slot][1], kLevels[slot][2], kLevels[slot][3]};
}

std::pair<int, int> sceneRange(int scene) {
    scene = std::max(0, std::min(5, scene));
    return {kScenes_[scene][0], kScenes_[scene][1]};
}

// The three slots whose R/G over B/G give rbRatio in analyse.
std::array<std::int32_t, 3> referenceSlots(int mode) {
    return mode == kAuto ? std::array<std::int32_t, 3>{7, 4, 2} : std::array<std::int32_t, 3>{12, 7, 2};
}

// Words 0 and 1 take th1 and th0 unscaled; the others take neighbouring thresholds in swapped
// pairs divided by 128. Only words 0..11 and ref are set here.
Zone zoneFromThresholds(const Thresholds& th, int mode) {
    Zone z;
    z.w[0] = float(th[1]);
    z.w[1] = float(th[0]);
    z.w[2] = th[7] / 128.0f;
    z.w[3] = th[6] / 128.0f;
    z.w[4] = th[9] / 128.0f;
    z.w[5] = th[8] / 128.0f;
    z.w[6] = th[5] / 128.0f;
    z.w[7] = th[4] / 128.0f;
    z.w[8] = th[3] / 128.0f;
    z.w[9] = th[2] / 128.0f;
    z.w[10] = th[11] / 128.0f;
    z.w[11] = th[10] / 128.0f;
    z.ref = referenceSlots(mode);
    return z;
}

// Inverse of zoneFromThresholds up to Q7 rounding; th[12] is left untouched.
void thresholdsFromZone(const Zone& z, Thresholds& th) {
    th[0] = std::int32_t(std::trunc(z.w[1]));
    th[1] = std::int32_t(std::trunc(z.w[0]));
    th[2] = round128(z.w[9]);
    th[3] = round128(z.w[8]);
    th[4] = round128(z.w[7]);
    th[5] = round128(z.w[6]);
    th[6] = round128(z.w[3]);
    th[7] = round128(z.w[2]);
    th[8] = round128(z.w[5]);
    th[9] = round128(z.w[4]);
    th[10] = round128(z.w[11]);
    th[11] = round128(z.w[10]);
}

// Rejects an out-of-range slot or a zero green; only the current mode's sample and RGB are
// written.
bool setSample(Model& m, int slot, float r, float g, float b) {
    if (slot < 0 || slot >= sampleCount(m.mode)) return false;
    auto s = sampleFromRgb(r, g, b);
    if (!s) return false;
    m.modes[m.mode].samplePoint[slot] = *s;
    m.modes[m.mode].sampleRgb[slot] = Rgb{r, g, b};
    return true;
}

// Any mode other than kAuto is treated as manual. Returns with only error set when no slot holds a
// sample; otherwise it overwrites zone words, m.th, virtualThs, scene gains and the gain ratios.
AnalysisResult analyse(Model& m) {
    AnalysisResult res;
    const int mode = m.mode == kAuto ? kAuto : kManual;
    const int count = sampleCount(mode);
    ModeState& ms = m.modes[mode];
    Zone& z = ms.zone;
    z.ref = referenceSlots(mode);

    // 1. extremes over the slots holding a sample
    constexpr float kNoMax = -99, kNoMin = 99;
    // The start values of -99 and 99 mark "no sample seen yet".
    float maxBG = kNoMax, prevMaxBG = kNoMax, minBG = kNoMin, maxRG = kNoMax, minRG = kNoMin, maxP = kNoMax,
          minP = kNoMin;
    int maxSlot = -1, used = 0;
    for (int i = 0; i < count; ++i) {
        const Sample& s = ms.samplePoint[i];
        if (s.bg == 0) continue;
        const float bg = s.bg / 128.0f;
        const float rg = s.rg / 128.0f;
        const float P = bg * rg;
        ++used;
        if (bg > maxBG) {
            prevMaxBG = maxBG;
            maxBG = bg;
            maxSlot = i;
        }
        if (bg < minBG) minBG = bg;
        if (rg > maxRG) maxRG = rg;
        if (rg < minRG) minRG = rg;
        if (P > maxP) maxP = P;
        if (P < minP) minP = P;
    }
    if (used == 0) {
        res.error = "No samples to analyse";
        return res;
    }
    // prevMaxBG is the running maximum before the last rise, so it depends on
    // the slots' order, and files made so far hold thresholds from it. It
    // keeps its start value when the largest B/G comes first (or all are
    // equal, or there is one sample): the band would then reach down to -99,
    // so the largest B/G of the other slots stands in (maxBG when alone).
    if (prevMaxBG == kNoMax) prevMaxBG = largestOtherBG(ms, count, maxSlot, maxBG);
    res.samplesUsed = used;
    res.maxBG = maxBG;
    res.prevMaxBG = prevMaxBG;

    // 2. thresholds
    const float MaxY = 245, MinY = 15;
    const float MaxR2G = maxRG + 0.15f;
    const float MinR2G = mode == kManual ? minRG - 0.05f : minRG - 0.1f;
    // Two thirds of the way from prevMaxBG to maxBG: with 0.9 and 1.2 this gives 1.1.
    const float MaxB2G = prevMaxBG + (maxBG - prevMaxBG) * 2.0f * (1.0f / 3.0f);
    const float MinB2G = minBG - 0.05f;
    const float MaxP = maxP + 0.05f;
    const float MinP = minP - 0.05f;

    // 3. (R-B)/G band
    float MaxRmB2G = ((MaxR2G - MinB2G) + (maxRG - minBG)) * 0.5f;
    float MinRmB2G = ((MinR2G - MaxB2G) + (minRG - prevMaxBG)) * 0.5f - 0.05f;
    widen(MaxRmB2G, MinRmB2G);

    // 4. work table
    for (int i = 0; i < count; ++i) {
        m.work[i].temperature = slotTemperature(mode, i);
        const Sample& s = ms.samplePoint[i];
        if (s.bg != 0) {
            m.work[i].bg = s.bg / 128.0f;
            m.work[i].rg = s.rg / 128.0f;
        }
    }

    // 5. scene gains
    const auto& W = m.work;
    auto T = [&](int i) { return W[i].temperature; };
    auto diff = [&](int i) { return W[i].rg - W[i].bg; };
    // Scene 0 uses the step-3 band without its extra margin. Other scenes start from the hottest
    // and coolest slots (manual 10 and 4, auto 12 and 0) and pick a, the coolest slot at or above
    // the range's low end, and a2, the next cooler one; b, the hottest at or below the high end,
    // and b2, the next hotter one. Each end averages the two slots' R/G minus B/G.
    for (int s = 0; s < kScenes; ++s) {
        float dLo, dHi;
        if (s == 0) {
            dLo = ((MaxR2G - MinB2G) + (maxRG - minBG)) * 0.5f;
            dHi = ((MinR2G - MaxB2G) + (minRG - prevMaxBG)) * 0.5f;
        } else {
            const auto [lo, hi] = sceneRange(s);
            const int high0 = mode == kManual ? 10 : 12;
            const int low0 = mode == kManual ? 4 : 0;
            int a = high0, b = low0;
            for (int i = 0; i < count; ++i)
                if (T(i) >= lo && T(i) < T(a)) a = i;
            for (int i = 0; i < count; ++i)
                if (T(i) <= hi && T(i) > T(b)) b = i;
            int a2 = low0, b2 = high0;
            for (int i = 0; i < count; ++i)
                if (T(i) < T(a) && T(i) > T(a2)) a2 = i;
            for (int i = 0; i < count; ++i)
                if (T(i) > T(b) && T(i) < T(b2)) b2 = i;
            dLo = (diff(a) + diff(a2)) * 0.5f;
            dHi = (diff(b) + diff(b2)) * 0.5f;
        }
        widen(dLo, dHi);
        const float d = (dLo + dHi) * 0.5f;
        const float p = (MaxP + MinP) * 0.5f;
        // bS is the positive root of bS*bS + d*bS - p = 0, so rS - bS = d and rS * bS = p. With d
        // = 0.2 and p = 0.48: bS = 0.6, rS = 0.8, giving gains 1.25 and about 1.667. A NaN or zero
        // root leaves the old word in place.
        const float bS = (std::sqrt(d * d + 4 * p) - d) * 0.5f;
        const float rS = d + bS;
        if (rS != 0 && std::isfinite(rS)) z.w[12 + s] = 1.0f / rS;
        if (bS != 0 && std::isfinite(bS)) z.w[18 + s] = 1.0f / bS;
    }

    // 6.
    const float MaxRaB2G = MaxR2G + MaxB2G;
    const float MinRaB2G = MinR2G + MinB2G;

    // 7. zone words take the computed values; the texts only show them
    const float words[12] = {MaxY, MinY, MaxR2G, MinR2G, MaxB2G, MinB2G, MaxRmB2G, MinRmB2G, MaxRaB2G, MinRaB2G, MaxP, MinP};
    for (int i = 0; i < 12; ++i) z.w[i] = words[i];
    res.texts[0] = std::to_string(int(MaxY));
    res.texts[1] = std::to_string(int(MinY));
    for (int i = 2; i < 12; ++i) res.texts[i] = fmt2(words[i]);
    // virtualThs takes thresholds 0..11 only; index 12 keeps its stored value.
    thresholdsFromZone(z, m.th);
    for (int i = 0; i < 12; ++i) ms.virtualThs[i] = m.th[i];

    // 8. rbRatio from the reference slots
    for (int v = 0; v < 3; ++v) {
        const int k = z.ref[v];
        if (k < 0 || k >= kSlots) continue;
        const Sample& s = ms.samplePoint[k];
        if (s.bg != 0) {
            m.rbRatio[v] = round128(float(s.rg) / float(s.bg));
            ms.gainRatio[12 + v] = m.rbRatio[v];
        }
    }

    // 9. scene gains in fixed point
    for (int s = 0; s < kScenes; ++s) {
        m.rGain[s] = round128(z.w[12 + s]);
        m.bGain[s] = round128(z.w[18 + s]);
        ms.gainRatio[s] = m.rGain[s];
        ms.gainRatio[6 + s] = m.bGain[s];
    }
    return res;
}

// The thresholds come from the stored zone through Q7 rounding, not from virtualThs, and th[12] is
// left unchanged.
void switchMode(Model& m, int mode) {
    m.mode = mode == kAuto ? kAuto : kManual;
    const ModeState& ms = m.modes[m.mode];
    thresholdsFromZone(ms.zone, m.th);
    for (int s = 0; s < kScenes; ++s) {
        m.rGain[s] = ms.gainRatio[s];
        m.bGain[s] = ms.gainRatio[6 + s];
    }
    for (int v = 0; v < 3; ++v) m.rbRatio[v] = ms.gainRatio[12 + v];
}

// Y words are shown truncated to integers, the rest with two decimals.
std::array<std::string, 12> zoneTexts(const Zone& z) {
    std::array<std::string, 12> t;
    t[0] = std::to_string(int(std::trunc(z.w[0])));
    t[1] = std::to_string(int(std::trunc(z.w[1])));
    for (int i = 2; i < 12; ++i) t[i] = fmt2(z.w[i]);
    return t;
}

// Words are parsed in order and applied at once. The index of the first text that fails is
// returned, and earlier words stay applied. Y words must be whole numbers in the int32 range and
// the others finite floats, with nothing after the number; -1 means all were taken.
int readEdits(Model& m, const std::array<std::string, 12>& texts) {
    ModeState& ms = m.modes[m.mode];
    // the word each threshold comes from: th0 word 1, th1 word 0, th2 word 9, ...
    static constexpr int kThOfWord[12] = {1, 0, 7, 6, 9, 8, 5, 4, 3, 2, 11, 10};
    for (int w = 0; w < 12; ++w) {
        const std::string& text = texts[w];
        char* end = nullptr;
        const char* b = text.c_str();
        float v;
        if (w < 2) {
            const long long n = std::strtoll(b, &end, 10);
            if (end == b || *end != '\0' || n < -2147483648LL || n > 2147483647LL) return w;
            v = float(n);
        } else {
            v = std::strtof(b, &end);
            if (end == b || *end != '\0' || !std::isfinite(v)) return w;
        }
        ms.zone.w[w] = v;
        const int th = kThOfWord[w];
        m.th[th] = w < 2 ? std::int32_t(std::trunc(v)) : round128(v);
        ms.virtualThs[th] = m.th[th];
    }
    return -1;
}

// The first write packs th0 low and th1 high under mask M, which is 8 bits when live, 16 bits for
// the QV5310 chip and 12 bits otherwise. The next four take threshold pairs at 16 bits, the lower
// index in the low half, then th10 and th11 at 23 bits and a constant 255. Negative values wrap:
// -79 becomes 0xFFB1 in a 16-bit half.
std::vector<RegWrite> zoneRegisters(const Thresholds& th, Chip chip, bool live) {
    const std::uint32_t M = live ? 0xFF : chip == Chip::QV5310 ? 0xFFFF : 0xFFF;
    auto pair16 = [&](int lo, int hi) {
        return ((std::uint32_t(th[hi]) & 0xFFFF) << 16) | (std::uint32_t(th[lo]) & 0xFFFF);
    };
    return {
        {748, ((std::uint32_t(th[1]) & M) << 16) | (std::uint32_t(th[0]) & M)},
        {752, pair16(2, 3)},
        {756, pair16(4, 5)},
        {760, pair16(6, 7)},
        {764, pair16(8, 9)},
        {768, std::uint32_t(th[10]) & 0x7FFFFF},
        {772, std::uint32_t(th[11]) & 0x7FFFFF},
        {776, 255},
    };
}

int lineZoneWord(int line) { return 2 + std::max(0, std::min(9, line)); }

std::vector<std::pair<double, double>> linePoints(int line, double t) {
    switch (line) {
        case 0:
        case 1: return {{-1, t}, {2.5, t}};
        case 2:
        case 3: return {{t, -1}, {t, 2.5}};
        case 4:
        case 5: return {{1.75, t + 1.75}, {-0.5, t - 0.5}};
        case 6: return {{t - 2.75, 2.75}, {t - 0.5, 0.5}};
        case 7: return {{t + 0.75, -0.75}, {t - 1.75, 1.75}};
        case 8:
        case 9: {
            std::vector<std::pair<double, double>> p;
            for (int i = 1; i <= 14; ++i) p.emplace_back(i * 0.1, t / (i * 0.1));
            return p;
        }
        default: return {};
    }
}

float dragValue(int line, float bg, float rg, const Zone& z, bool* unlimited) {
    float raw, lo, hi;
    const auto& w = z.w;
    switch (line) {
        case 0: raw = rg, lo = w[3], hi = 2.5f; break;
        case 1: raw = rg, lo = -1, hi = w[2]; break;
        case 2: raw = bg, lo = w[5], hi = 2.5f; break;
        case 3: raw = bg, lo = -1, hi = w[4]; break;
        case 4: raw = rg - bg, lo = w[7], hi = 3; break;
        case 5: raw = rg - bg, lo = -1.5f, hi = w[6]; break;
        case 6: raw = rg + bg, lo = w[9], hi = 4; break;
        case 7: raw = rg + bg, lo = 0, hi = w[8]; break;
        case 8: raw = rg * bg, lo = w[11], hi = 3; break;
        default: raw = rg * bg, lo = 0.05f, hi = w[10]; break;
    }
    const float t = std::min(hi, std::max(lo, raw));
    if (unlimited) *unlimited = t == raw;
    return t;
}

// ---- configuration ----

namespace {
// The three lists below hold both modes' values, mode 0 first, with a comma
// after every item.
void addItem(std::string& s, std::int32_t v) {
    s += std::to_string(v);
    s += ',';
}
// n zeros joined by commas: 60 for both modes' bg/rg pairs, 30 for both modes' gain ratios.
std::string zeros(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += i ? ",0" : "0";
    return s;
}
const std::string kNoPoints = zeros(60), kNoGainRatios = zeros(30);

// The text 1 selects kAuto; anything else selects kManual.
void readMode(Model& m, const std::string& t, const KeyReader&) { m.mode = cfgInt(t) == 1 ? kAuto : kManual; }
std::optional<std::string> modeText(const Model& m) { return std::to_string(m.mode); }
// Item i goes to mode i / 30 and slot (i % 30) / 2, bg when even and rg when odd; for example,
// item 33 is mode 1, slot 1, rg.
void readPoints(Model& m, const std::string& t, const KeyReader&) {
    const auto v = cfgList(t, 60);
    for (std::size_t i = 0; i < v.size(); ++i) {
        Sample& s = m.modes[i / 30].samplePoint[(i % 30) / 2];
        (i % 2 ? s.rg : s.bg) = std::int32_t(v[i]);
    }
}
// Written in the same order readPoints reads.
std::optional<std::string> pointsText(const Model& m) {
    std::string s;
    for (const ModeState& ms : m.modes)
        for (const Sample& p : ms.samplePoint) {
            addItem(s, p.bg);
            addItem(s, p.rg);
        }
    return s;
}
// Thirteen values per mode; for example, item 14 is mode 1, index 1.
void readThs(Model& m, const std::string& t, const KeyReader&) {
    const auto v = cfgList(t, 26);
    for (std::size_t i = 0; i < v.size(); ++i) m.modes[i / 13].virtualThs[i % 13] = std::int32_t(v[i]);
}
std::optional<std::string> thsText(const Model& m) {
    std::string s;
    for (const ModeState& ms : m.modes)
        for (auto v : ms.virtualThs) addItem(s, v);
    return s;
}
// Fifteen values per mode, in the gainRatio layout.
void readGainRatios(Model& m, const std::string& t, const KeyReader&) {
    const auto v = cfgList(t, 30);
    for (std::size_t i = 0; i < v.size(); ++i) m.modes[i / 15].gainRatio[i % 15] = std::int32_t(v[i]);
}
std::optional<std::string> gainRatiosText(const Model& m) {
    std::string s;
    for (const ModeState& ms : m.modes)
        for (auto v : ms.gainRatio) addItem(s, v);
    return s;
}
template <int I>
void readTh(Model& m, const std::string& t, const KeyReader&) { m.th[I] = cfgInt(t); }
template <int I>
std::optional<std::string> thText(const Model& m) { return std::to_string(m.th[I]); }
std::optional<std::string> sceneComment(const Model&) { return kSceneComment; }

// The key "VirutalGainRatio" is spelled so in the files the camera reads.
const KeyRow<Model> kKeys[] = {
    {"VirtualMode", "0", readMode, modeText},
    {"VirtualPoints", kNoPoints.c_str(), readPoints, pointsText},
    {"VirtualThs", "10,245,120,220,-79,139,51,178,26,146,18,77,255,10,245,120,220,-79,139,51,178,26,146,18,77,255",
     readThs, thsText},
    {"VirutalGainRatio", kNoGainRatios.c_str(), readGainRatios, gainRatiosText},
    {"awb_th0", "10", readTh<0>, thText<0>},
    {"awb_th1", "245", readTh<1>, thText<1>},
    {"awb_th2", "120", readTh<2>, thText<2>},
    {"awb_th3", "220", readTh<3>, thText<3>},
    {"awb_th4", "-79", readTh<4>, thText<4>},
    {"awb_th5", "139", readTh<5>, thText<5>},
    {"awb_th6", "51", readTh<6>, thText<6>},
    {"awb_th7", "178", readTh<7>, thText<7>},
    {"awb_th8", "26", readTh<8>, thText<8>},
    {"awb_th9", "146", readTh<9>, thText<9>},
    {"awb_th10", "18", readTh<10>, thText<10>},
    {"awb_th11", "77", readTh<11>, thText<11>},
    {"awb_th12", "255", readTh<12>, thText<12>},
    {"rb_ratio", "128, 128, 128", listField<&Model::rbRatio>, listText<&Model::rbRatio>},
    {"#scene mode:", nullptr, nullptr, sceneComment},
    {"R_gain", "119,109,169,164,166,179", listField<&Model::rGain>, listText<&Model::rGain>},
    {"B_gain", "262,285,185,190,188,174", listField<&Model::bGain>, listText<&Model::bGain>},
};
// Thirteen thresholds match the keys awb_th0..awb_th12 and the 13 per-mode values in VirtualThs.
static_assert(kThresholds == 13);
}  // namespace

// The active keys (awb_th*, R_gain, B_gain, rb_ratio) overwrite the current mode's Virtual list
// values; the other mode keeps the list values. Zone words 0..11 of both modes are then rebuilt
// from virtualThs.
Model load(const KeyReader& read) {
    Model m;
    readKeys<Model>(kKeys, read, m);
    // The current mode takes the active thresholds and gains.
    ModeState& ms = m.modes[m.mode];
    ms.virtualThs = m.th;
    for (int s = 0; s < kScenes; ++s) {
        ms.gainRatio[s] = m.rGain[s];
        ms.gainRatio[6 + s] = m.bGain[s];
    }
    for (int v = 0; v < 3; ++v) ms.gainRatio[12 + v] = m.rbRatio[v];
    // The float zones follow the thresholds (the page's Refresh).
    for (int k = 0; k < 2; ++k) m.modes[k].zone = zoneFromThresholds(m.modes[k].virtualThs, k);
    return m;
}

// Key texts in kKeys order, from the same table load reads.
KeyTexts keys(const Model& m) { return keyTexts<Model>(kKeys, m); }

}  // namespace qv::analysis::awb
