/*
 * Loads, stores and converts the per-gain-level tuning sets of the auto adjust page. load() fills
 * an AdjSet through KeyReaders, taking each key's default from the chip-specific tables below, and
 * then limits the results. adjKeys, mrnrKeys and tmnrKeys turn the same fields back into key texts
 * in the order they are read. adjTable and mrnrBlock pack a set into word layouts, and the
 * register helpers derive NR, DPC and sharpen words from one noise value through the shared
 * threshold multipliers. The remaining functions map values to controls, the noise chart and the
 * table window.
 */
#include "analysis/autoadjust.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/cfgtext.h"
#include "cfg/numbers.h"

namespace qv::analysis::adj {

namespace {

// ---- keys ---------------------------------------------------------------------

enum ChipMask { kBoth = 3, k5310 = 1, k5320 = 2 };
// QV5320 tests the k5320 bit of the mask and every other chip tests the k5310 bit, so kBoth
// entries apply to either chip.
bool has(int mask, Chip chip) { return mask & (chip == Chip::QV5320 ? k5320 : k5310); }

// One per-level key: its name, the AdjSet field it fills, its default list and the chips it
// applies to. A name may appear twice with disjoint masks, so each chip reads it once with its own
// default.
struct LevelKey {
    const char* name;
    Levels AdjSet::*field;
    const char* def;
    int chips;
};

// The ADJ lists after gain_th and the black level, in file order.
constexpr LevelKey kAdjKeys[] = {
    {"gamma_idx", &AdjSet::gammaIdx, "4,4,4,4,4,4,4,4,4", kBoth},
    {"nl_dpc", &AdjSet::nlDpc, "0,0,0,0,0,0,0,0,0", k5320},
    {"nl_raw", &AdjSet::nlRaw, "5482,19065,31429,42576,52504,61214,68706,74979,80034", k5310},
    {"nl_raw", &AdjSet::nlRaw, "0,0,0,0,0,0,0,0,0", k5320},
    {"nl_ctk", &AdjSet::nlCtk, "5482,19065,31429,42576,52504,61214,68706,74979,80034", k5310},
    {"nl_ctk", &AdjSet::nlCtk, "0,0,0,0,0,0,0,0,0", k5320},
    {"nl_ci", &AdjSet::nlCi, "0,0,0,0,0,0,0,0,0", kBoth},
    {"dpc_th1", &AdjSet::dpcTh1, "96, 64, 48, 32, 24, 20, 16, 16, 16", k5310},
    {"dpc_th2", &AdjSet::dpcTh2, "4,4,4,3,3,3,2,2,2", k5310},
    {"dpc_mode", &AdjSet::dpcMode, "0, 0, 0, 0, 0, 0, 0, 0, 0", k5310},
    {"dpc_dpcn", &AdjSet::dpcDpcn, "128, 128, 128, 128, 128, 128, 128, 128, 128", k5310},
    {"nl_hbl", &AdjSet::nlHbl, "0,400,450,450,550,750,750,750,750", k5310},
    {"nl_hbc", &AdjSet::nlHbc, "0,400,450,450,550,750,750,750,750", k5310},
    {"sp_lvl", &AdjSet::spLvl, "16,12,10,8,8,8,8,6,6", k5310},
    {"sp_lvl", &AdjSet::spLvl, "26,22,24,20,20,20,20,16,12", k5320},
    {"saturation_lvl", &AdjSet::saturationLvl, "140,136,132,128,128,128,128,128,128", k5310},
    {"saturation_lvl", &AdjSet::saturationLvl, "128,128,128,128,128,128,128,128,128", k5320},
    {"sp_nr_lvl", &AdjSet::spNrLvl, "0,0,0,0,0,0,0,0,0", k5320},
    {"sp_clip_lvl", &AdjSet::spClipLvl, "0,0,0,0,0,0,0,0,0", k5320},
    {"ce_lvl", &AdjSet::ceLvl, "0,0,0,0,0,0,0,0,0", k5320},
    {"tmnr_lvl", &AdjSet::tmnrLvl, ",0,0,32,48,48,48,48,48", k5320},
};
constexpr const char* kGainThDefault = "96,128,256,512,1024,2048,4096,8192,16384";
// loadBlack uses only the first, second and fourth of these four values.
constexpr const char* kObDefault = "-204,-205,-206,-207";

// load reads these only for chips other than QV5320, and the chips field of these entries is never
// consulted.
constexpr LevelKey kTmnrKeys[] = {
    {"Y_Var", &AdjSet::yVar, "-1,-1,-1,32,48,48,48,48,48", k5310},
    {"C_Var", &AdjSet::cVar, "12,12,12,32,48,48,48,48,48", k5310},
    {"edge_th", &AdjSet::edgeTh, "40,40,40,40,40,40,40,40,40", k5310},
};

// A global MRNR key. `at` returns a pointer inside MrnrGlobal and `count` values follow it, so
// arrays and the single-value fields (count 1) go through the same list parse and format.
struct GlobalKey {
    const char* name;
    int count;
    std::int32_t* (*at)(MrnrGlobal&);
    const char* def;
};
// The order here is the order of the first words of mrnrBlock and of the first keys written by
// mrnrKeys.
constexpr GlobalKey kMrnrKeys[] = {
    {"G1_Y_Freq", 4, [](MrnrGlobal& g) { return g.g1YFreq.data(); }, "30, 22, 19, 16"},
    {"G1_Y_Tone", 4, [](MrnrGlobal& g) { return g.g1YTone.data(); }, "13, 19, 19, 13"},
    {"G1_C", 4, [](MrnrGlobal& g) { return g.g1C.data(); }, "26, 26, 26, 26"},
    {"G2_Y", 1, [](MrnrGlobal& g) { return &g.g2Y; }, "14"},
    {"G2_C", 1, [](MrnrGlobal& g) { return &g.g2C; }, "14"},
    {"Y_Nr_Str", 4, [](MrnrGlobal& g) { return g.yNrStr.data(); }, "11,11,11,11"},
    {"C_Nr_Str", 4, [](MrnrGlobal& g) { return g.cNrStr.data(); }, "13,13,13,13"},
};

// Post NR defaults per level. Level 0 and the start of level 8 are the
// camera's; the levels between grow geometrically from level 0 to level 8
// (each point by the same factor per level), level 8's other points follow
// the shape of level 0 (see README).
constexpr const char* kYDefaults[kLevels] = {
    "133,184,266,326,338,285,230,230,84,111,154,185,196,168,133,133,55,66,84,94,95,83,71,71,42,48,52,49,56,48,46,46",
    "174,233,327,390,405,341,275,275,104,137,191,229,243,208,165,165,68,82,104,116,118,103,88,88,52,59,64,61,69,59,57,57",
    "228,294,401,468,485,409,330,330,129,170,236,283,300,257,204,204,84,101,129,144,146,127,109,109,64,74,80,75,86,74,70,70",
    "298,372,493,560,581,490,395,395,159,210,292,351,371,318,252,252,104,125,159,178,180,157,135,135,80,91,99,93,106,91,87,87",
    "390,470,605,670,695,586,473,473,197,260,361,434,460,394,312,312,129,155,197,220,223,195,167,167,98,113,122,115,131,113,108,108",
    "510,594,743,803,833,702,567,567,244,322,447,537,569,488,386,386,160,192,244,273,276,241,206,206,122,139,151,142,163,139,134,134",
    "667,751,912,962,997,841,678,678,302,399,553,665,704,603,478,478,198,237,302,338,341,298,255,255,151,172,187,176,201,172,165,165",
    "872,949,1120,1152,1194,1007,812,812,373,494,684,823,871,747,591,591,245,293,373,418,423,369,316,316,187,213,231,218,249,213,204,204",
    "1141,1200,1375,1379,1430,1206,973,973,462,611,847,1018,1078,924,732,732,303,363,462,517,523,457,391,391,231,264,286,270,308,264,253,253",
};
constexpr const char* kCbDefaults[kLevels] = {"160,145,118,81",  "204,185,152,103", "260,237,195,131",
                                              "331,303,250,167", "421,387,321,213", "537,495,412,272",
                                              "684,633,530,346", "871,810,680,441", "1110,1035,874,562"};
constexpr const char* kCrDefaults[kLevels] = {"172,155,124,93",  "219,198,160,118", "279,254,206,151",
                                              "356,325,265,192", "454,416,341,245", "579,533,439,312",
                                              "738,682,565,398", "941,873,727,507", "1199,1118,936,646"};

template <std::size_t N>
void parseInto(const std::string& text, std::array<std::int32_t, N>& out) {
    cfg::ParseListS32(text, out.data(), int(N));
}
template <std::size_t N>
std::string listText(const std::array<std::int32_t, N>& v) {
    return cfg::FormatList(v.data(), int(N));
}
template <std::size_t N>
void limit(std::array<std::int32_t, N>& v, std::int32_t lo, std::int32_t hi) {
    for (auto& x : v) x = std::clamp(x, lo, hi);
}

// levelKey("Y_NoiseLevel", 3) gives "Y_NoiseLevel_3".
std::string levelKey(const char* stem, int level) { return std::string(stem) + "_" + std::to_string(level); }

// Nine copies of the first, second and fourth value of CO/ob.
void loadBlack(AdjSet& s, const Readers& r) {
    // ob starts at zero before the CO value is parsed into it.
    std::array<std::int32_t, 4> ob{};
    parseInto(r.co("ob", kObDefault), ob);
    // With the default ob, blc_r defaults to nine -204s, blc_g to nine -205s and blc_b to nine
    // -207s. The third ob value is not used.
    const std::string r9 = cfg::FormatList(std::vector<int>(kLevels, ob[0]));
    const std::string g9 = cfg::FormatList(std::vector<int>(kLevels, ob[1]));
    const std::string b9 = cfg::FormatList(std::vector<int>(kLevels, ob[3]));
    // ADJ keys that are present override these derived defaults.
    parseInto(r.adj("blc_r", r9), s.blcR);
    parseInto(r.adj("blc_g", g9), s.blcG);
    parseInto(r.adj("blc_b", b9), s.blcB);
}

// `read` is the MRNR section reader. The globals are parsed first, then the Y, Cb and Cr arrays of
// each level, each with that level's own default string.
void loadMrnr(AdjSet& s, const KeyReader& read) {
    for (const GlobalKey& k : kMrnrKeys) cfg::ParseListS32(read(k.name, k.def), k.at(s.mrnr), k.count);
    for (int l = 0; l < kLevels; ++l) {
        parseInto(read(levelKey("Y_NoiseLevel", l), kYDefaults[l]), s.y[l]);
        parseInto(read(levelKey("Cb_NoiseLevel", l), kCbDefaults[l]), s.cb[l]);
        parseInto(read(levelKey("Cr_NoiseLevel", l), kCrDefaults[l]), s.cr[l]);
        // A level of 0 would switch the filter off for that tone: 1 is the least.
        limit(s.y[l], 1, kNoiseLevelMax);
        limit(s.cb[l], 1, kNoiseLevelMax);
        limit(s.cr[l], 1, kNoiseLevelMax);
    }
}

// kNoiseValueMax is 0x7FFFFFFF / 797, so n × 797, the largest multiplier in kMultipliers, stays
// within a signed 32-bit value. gammaIdx, spLvl and the other fields not named here are left as
// read.
void limitLoaded(AdjSet& s) {
    for (Levels* n : {&s.nlRaw, &s.nlCtk, &s.nlCi, &s.nlHbl, &s.nlHbc, &s.nlDpc}) limit(*n, 0, kNoiseValueMax);
    limit(s.dpcTh1, 0, 255);
    // dpc_th2 has three bits in its register.
    limit(s.dpcTh2, 0, 7);
}

// Every per-level field, for copyUp.
constexpr Levels AdjSet::*kLevelFields[] = {
    &AdjSet::gainTh,  &AdjSet::blcR,    &AdjSet::blcG,   &AdjSet::blcB,   &AdjSet::gammaIdx, &AdjSet::nlRaw,
    &AdjSet::nlCtk,   &AdjSet::nlCi,    &AdjSet::spLvl,  &AdjSet::saturationLvl, &AdjSet::dpcTh1,
    &AdjSet::dpcTh2,  &AdjSet::dpcMode, &AdjSet::dpcDpcn, &AdjSet::nlHbl, &AdjSet::nlHbc,   &AdjSet::nlDpc,
    &AdjSet::ceLvl,   &AdjSet::spNrLvl, &AdjSet::spClipLvl, &AdjSet::tmnrLvl, &AdjSet::yVar, &AdjSet::cVar,
    &AdjSet::edgeTh,
};

// Threshold factors in units of 1/65536, close to 301 × sqrt(k + 1) for k = 0..6. noiseThresholds
// uses the first four and hbTable uses all seven.
constexpr std::uint32_t kMultipliers[7] = {301, 426, 522, 602, 673, 738, 797};

// Negative n counts as 0, and the product is taken in 64 bits before the shift by 16. Example: n =
// 1000, k = 3 gives 602000 >> 16 = 9.
std::uint32_t threshold(std::int32_t n, int k) {
    return std::uint32_t((std::int64_t(std::max(0, n)) * kMultipliers[k]) >> 16);
}

}  // namespace

// ---- gain levels ------------------------------------------------------------------

GainLevels defaultGainLevels() {
    // Each threshold is trunc(gain × 64). 1.5x gives 96 and 256x gives 16384, the same list as
    // kGainThDefault.
    GainLevels g;
    for (int i = 0; i < kLevels; ++i) g.threshold[i] = std::int32_t(g.gain[i] * kGainUnit);
    return g;
}

// Example: sensorMax 1024 (16x) with an ISP limit of 256 (2x) gives 1024 × 256 >> 7 = 2048 (32x).
// With no limit the result is the larger of sensorMax and aeMaxGain.
std::int64_t maximumGain(std::int32_t sensorMax, std::int32_t ispGainLimit, std::int32_t aeMaxGain) {
    if (ispGainLimit != 0) return (std::int64_t(sensorMax) * ispGainLimit) >> 7;
    return std::max<std::int64_t>(sensorMax, aeMaxGain);
}

std::optional<GainLevels> gainLevels(std::int64_t maxGain) {
    if (maxGain <= 0) return std::nullopt;
    GainLevels g = defaultGainLevels();
    // Gains past the int32 range are capped so they fit the threshold array.
    const std::int32_t m = std::int32_t(std::min<std::int64_t>(maxGain, 0x7FFFFFFF));
    int p = kTopLevel;
    for (int i = 0; i < kLevels; ++i)
        if (g.threshold[i] >= m) {
            p = i;
            break;
        }
    for (int i = p; i < kLevels; ++i) g.threshold[i] = m;
    g.gain[p] = float(m) / kGainUnit;
    g.top = p;
    return g;
}

std::string gainLabel(float gain) {
    char buf[32];
    // int(gain × 10) % 10 looks only at the first decimal. 46.875 gives 468 and prints "46.9X", 40
    // gives "40X", and 2.05 gives 20 and prints "2X".
    if (int(gain * 10) % 10 != 0)
        std::snprintf(buf, sizeof buf, "%.1fX", double(gain));
    else
        std::snprintf(buf, sizeof buf, "%dX", int(gain));
    return buf;
}

std::vector<std::string> gainLabels(const GainLevels& levels) {
    std::vector<std::string> out;
    // Levels 0..top inclusive, so a top of 6 gives seven labels.
    for (int i = 0; i <= levels.top; ++i) out.push_back(gainLabel(levels.gain[i]));
    return out;
}

// top is first held to 0..kTopLevel, then index to 0..top. Index -1 gives 0, and index 9 with top
// 6 gives 6.
int clampLevel(int index, int top) { return std::clamp(index, 0, std::clamp(top, 0, kTopLevel)); }

// Example: sensorGain 128 (2x) and ispGain 192 (1.5x) give 3.0. An ispGain of 0 counts as 1x.
double totalGain(std::int32_t sensorGain, std::int32_t ispGain) {
    const double isp = ispGain != 0 ? double(ispGain) / kIspGainUnit : 1.0;
    return double(sensorGain) / kGainUnit * isp;
}

// ---- the sets -------------------------------------------------------------------

void load(AdjSet& s, Chip chip, const Readers& r) {
    // dpc_dpcn and saturation_lvl start at 128 before any key is read. dpc_dpcn is only read
    // through a k5310 entry, so on QV5320 it stays 128. Fields that no key of the chip covers keep
    // what they held.
    s.dpcDpcn.fill(128);
    s.saturationLvl.fill(128);
    parseInto(r.adj("gain_th", kGainThDefault), s.gainTh);
    // The blc_* defaults come from CO/ob, so the black levels are read before the ADJ lists.
    loadBlack(s, r);
    for (const LevelKey& k : kAdjKeys)
        if (has(k.chips, chip)) parseInto(r.adj(k.name, k.def), s.*(k.field));
    loadMrnr(s, r.mrnr);
    // The TMNR section is read only for chips other than QV5320.
    if (chip != Chip::QV5320)
        for (const LevelKey& k : kTmnrKeys) parseInto(r.tmnr(k.name, k.def), s.*(k.field));
    // Limits run last, so every value is bounded whether it came from a file or from a default.
    limitLoaded(s);
}

// gain_th and the black levels come first, then kAdjKeys filtered by chip. This matches the order
// in which load reads them.
KeyTexts adjKeys(const AdjSet& s, Chip chip) {
    KeyTexts out{{"gain_th", listText(s.gainTh)},
                 {"blc_r", listText(s.blcR)},
                 {"blc_g", listText(s.blcG)},
                 {"blc_b", listText(s.blcB)}};
    for (const LevelKey& k : kAdjKeys)
        if (has(k.chips, chip)) out.push_back({k.name, listText(s.*(k.field))});
    return out;
}

// A copy is taken because the kMrnrKeys accessors need a non-const MrnrGlobal. Keys are written as
// the globals, then all nine Y levels, then all Cb, then all Cr.
KeyTexts mrnrKeys(const AdjSet& s) {
    KeyTexts out;
    MrnrGlobal g = s.mrnr;
    for (const GlobalKey& k : kMrnrKeys) out.push_back({k.name, cfg::FormatList(k.at(g), k.count)});
    for (int l = 0; l < kLevels; ++l) out.push_back({levelKey("Y_NoiseLevel", l), listText(s.y[l])});
    for (int l = 0; l < kLevels; ++l) out.push_back({levelKey("Cb_NoiseLevel", l), listText(s.cb[l])});
    for (int l = 0; l < kLevels; ++l) out.push_back({levelKey("Cr_NoiseLevel", l), listText(s.cr[l])});
    return out;
}

// Not filtered by chip; the caller decides whether the TMNR section is written.
KeyTexts tmnrKeys(const AdjSet& s) {
    KeyTexts out;
    for (const LevelKey& k : kTmnrKeys) out.push_back({k.name, listText(s.*(k.field))});
    return out;
}

// Example: top 6 copies level 6 into levels 7 and 8, for every kLevelFields field and for the post
// NR arrays. Top 8 or above copies nothing. The MRNR globals are not per level and are left
// unchanged.
void copyUp(AdjSet& s, int top) {
    top = std::clamp(top, 0, kTopLevel);
    for (int l = top + 1; l < kLevels; ++l) {
        for (Levels AdjSet::*f : kLevelFields) (s.*f)[l] = (s.*f)[top];
        s.y[l] = s.y[top];
        s.cb[l] = s.cb[top];
        s.cr[l] = s.cr[top];
    }
}

// ---- payloads -------------------------------------------------------------------

std::vector<std::uint32_t> adjTable(const AdjSet& s, Chip chip) {
    // The chip's layout gives a word offset for each field. Words not covered by any field stay 0,
    // and a negative offset marks a field the layout lacks, which put skips.
    const AdjTableLayout& t = autoAdjustCodes(chip).table;
    std::vector<std::uint32_t> w(std::size_t(t.words), 0);
    auto put = [&](int at, const Levels& v) {
        if (at < 0) return;
        for (int i = 0; i < kLevels; ++i) w[std::size_t(at + i)] = std::uint32_t(v[i]);
    };
    put(t.gainTh, s.gainTh);
    // Black levels are interleaved per level: level i's R, G and B sit at blc + 3i, +1 and +2, so
    // the block spans 27 words.
    for (int i = 0; i < kLevels; ++i) {
        w[std::size_t(t.blc + 3 * i)] = std::uint32_t(s.blcR[i]);
        w[std::size_t(t.blc + 3 * i + 1)] = std::uint32_t(s.blcG[i]);
        w[std::size_t(t.blc + 3 * i + 2)] = std::uint32_t(s.blcB[i]);
    }
    // yVar, cVar and edgeTh are not part of this table.
    const std::pair<int, const Levels*> fields[] = {
        {t.nlRaw, &s.nlRaw},     {t.nlCtk, &s.nlCtk},     {t.nlCi, &s.nlCi},       {t.gammaIdx, &s.gammaIdx},
        {t.spLvl, &s.spLvl},     {t.saturationLvl, &s.saturationLvl}, {t.dpcTh1, &s.dpcTh1},
        {t.dpcTh2, &s.dpcTh2},   {t.dpcMode, &s.dpcMode}, {t.dpcDpcn, &s.dpcDpcn}, {t.nlHbl, &s.nlHbl},
        {t.nlHbc, &s.nlHbc},     {t.nlDpc, &s.nlDpc},     {t.ceLvl, &s.ceLvl},     {t.spNrLvl, &s.spNrLvl},
        {t.spClipLvl, &s.spClipLvl}, {t.tmnrLvl, &s.tmnrLvl},
    };
    for (const auto& [at, v] : fields) put(at, *v);
    return w;
}

// The words are the MRNR globals (22), then level `level`'s 32 Y points, 4 Cb and 4 Cr, 62 in all.
// level is held to 0..kTopLevel.
std::vector<std::uint32_t> mrnrBlock(const AdjSet& s, int level) {
    level = std::clamp(level, 0, kTopLevel);
    std::vector<std::uint32_t> w;
    w.reserve(kMrnrWords);
    auto add = [&w](const std::int32_t* v, int n) {
        for (int i = 0; i < n; ++i) w.push_back(std::uint32_t(v[i]));
    };
    MrnrGlobal g = s.mrnr;
    for (const GlobalKey& k : kMrnrKeys) add(k.at(g), k.count);
    add(s.y[level].data(), kNoisePoints);
    add(s.cb[level].data(), kChromaPoints);
    add(s.cr[level].data(), kChromaPoints);
    return w;
}

// A yVar of -1 means learning and is sent as 8. cVar fills both remaining slots.
std::array<std::int32_t, 3> tmnrVar(std::int32_t yVar, std::int32_t cVar) {
    constexpr std::int32_t kLearningStart = 8;
    return {yVar == -1 ? kLearningStart : yVar, cVar, cVar};
}

// ---- register values --------------------------------------------------------------

std::array<std::uint32_t, 4> noiseThresholds(std::int32_t n) {
    // Example: n = 100000 gives 459, 650, 796 and 918.
    return {threshold(n, 0), threshold(n, 1), threshold(n, 2), threshold(n, 3)};
}

// The four thresholds go to consecutive words from reg::kRawNr, then reg::kNrOrder goes to +16.
std::vector<RegWrite> rawNrRegisters(std::int32_t n) {
    const auto t = noiseThresholds(n);
    return {{reg::kRawNr, t[0]}, {reg::kRawNr + 4, t[1]}, {reg::kRawNr + 8, t[2]}, {reg::kRawNr + 12, t[3]},
            {reg::kRawNr + 16, reg::kNrOrder}};
}

// Like Raw NR, except that the fifth word keeps old150's upper 16 bits and ORs reg::kNrOrder into
// the cleared lower half.
std::vector<RegWrite> ctkRegisters(std::int32_t n, std::uint32_t old150) {
    const auto t = noiseThresholds(n);
    return {{reg::kCtkNr, t[0]},
            {reg::kCtkNr + 4, t[1]},
            {reg::kCtkNr + 8, t[2]},
            {reg::kCtkNr + 12, t[3]},
            {reg::kCtkNr + 16, (old150 & ~0xFFFFu) | reg::kNrOrder}};
}

std::vector<RegWrite> ciNrRegisters(std::int32_t n) {
    const auto t = noiseThresholds(n);
    std::uint32_t packed = 0;
    // Each threshold is capped at 255 and stored in byte k, with T1 in the lowest byte. Thresholds
    // 459, 650, 796 and 918 all cap to 255, giving 0xFFFFFFFF.
    for (int k = 0; k < 4; ++k) packed |= std::min<std::uint32_t>(t[k], 255) << (8 * k);
    return {{reg::kCiNr, packed}, {reg::kCiNr + 4, reg::kNrOrder}};
}

// Sixty-four 4-bit entries, with entry c at bits 4 × (c % 8) of register c / 8. For c ≥ 1 the
// entry is 8 - k, where k - 1 counts the thresholds below 4c, so the weight falls as 4c passes
// each of the seven thresholds. Once all seven are passed the loop stops, and the zero-initialised
// rest stays 0.
std::array<std::uint32_t, 8> hbTable(std::int32_t n) {
    std::array<std::uint32_t, 8> regs{};
    regs[0] = 8;  // entry 0
    int k = 1;
    // Example: n = 2178 gives thresholds 10, 14, 17, 20, 22, 24 and 26, so entries 0..6 are 8, 7,
    // 7, 6, 5, 4, 2 and every later entry is 0.
    for (int c = 1; c < 64 && k <= 7; ++c) {
        while (k <= 7 && threshold(n, k - 1) < std::uint32_t(4 * c)) ++k;
        if (k > 7) break;  // every entry from here on is 0
        regs[std::size_t(c / 8)] |= std::uint32_t(8 - k) << (4 * (c % 8));
    }
    return regs;
}

// Register i of the table goes to address first + 4i.
std::vector<RegWrite> hbRegisters(std::uint32_t first, std::int32_t n) {
    const auto t = hbTable(n);
    std::vector<RegWrite> out;
    for (std::uint32_t i = 0; i < t.size(); ++i) out.push_back({first + 4 * i, t[i]});
    return out;
}

// The mask 0x8FFFF000 keeps bit 31 and bits 12..27 of the old value. th1 contributes its low 12
// bits, and th2 is held to 0..7 before it goes to bits 28..30.
std::uint32_t dpcStrengthRegister(std::uint32_t old, std::int32_t th1, std::int32_t th2) {
    return (old & 0x8FFFF000u) | (std::uint32_t(th1) & 0xFFF) | ((std::uint32_t(std::clamp(th2, 0, 7))) << 28);
}

// Only the low byte is replaced, and level is held to 0..255.
std::uint32_t sharpenRegister(std::uint32_t old, std::int32_t level) {
    return (old & ~0xFFu) | std::uint32_t(std::clamp(level, 0, 255));
}

// ---- controls ---------------------------------------------------------------------

std::int32_t shownNoise(std::int32_t stored, int shift) {
    // Rounds half up for non-negative values: stored 1000 with shift 9 is 1.95 + 0.5, which gives
    // 2. Storing 2 back gives 1024, so a round trip can change the stored value.
    return std::int32_t(std::trunc(double(stored) / double(1 << shift) + 0.5));
}
// The shift is done on the unsigned bit pattern, so a negative shown value never goes through a
// signed left shift.
std::int32_t storedNoise(std::int32_t shown, int shift) { return std::int32_t(std::uint32_t(shown) << shift); }
// Applying it twice gives the value back.
std::int32_t flip255(std::int32_t v) { return 255 - v; }

namespace {
// The stored values of the last three positions, shared by both position scales.
constexpr std::int32_t kWideVars[3] = {32, 48, 64};
constexpr int kVarOffset = 6, kVarWideFirst = 15;
constexpr int kTmnrWideFirst = 21;
// Position of a value on a scale whose last three positions from `wideFirst`
// store 32, 48, 64 and the others p + offset.
int positionOf(std::int32_t v, int wideFirst, int offset) {
    // An exact wide value maps to its own position. Any other value maps to v - offset, held below
    // wideFirst. On the Var scale, 40 gives 34 and so position 14 (which stores 20), and 3 gives
    // position 0.
    for (int i = 0; i < 3; ++i)
        if (v == kWideVars[i]) return wideFirst + i;
    return std::clamp(v - offset, 0, wideFirst - 1);
}
std::int32_t valueOf(int p, int wideFirst, int offset) {
    // Positions past the last wide one store 64.
    return p >= wideFirst ? kWideVars[std::min(p - wideFirst, 2)] : p + offset;
}
}  // namespace

// Negative positions mean learning (-1). Positions 0..14 store 6..20, and 15..17 store 32, 48 and
// 64.
std::int32_t varValue(int position) { return position < 0 ? -1 : valueOf(position, kVarWideFirst, kVarOffset); }
int varPosition(std::int32_t value) { return value == -1 ? -1 : positionOf(value, kVarWideFirst, kVarOffset); }
// Negative positions store 0, and tmnrPosition(-1) gives clamp(-1, 0, 20) = 0.
std::int32_t tmnrValue(int position) { return valueOf(std::max(0, position), kTmnrWideFirst, 0); }
int tmnrPosition(std::int32_t value) { return positionOf(value, kTmnrWideFirst, 0); }

// ---- noise level chart ----------------------------------------------------------------

void dragTone(NoiseY& y, int k, double pointerY) {
    // Tones outside 0..kTones-1 are ignored.
    if (k < 0 || k >= kTones) return;
    const double r = std::trunc(pointerY + 0.5);
    const std::int32_t v = std::int32_t(std::clamp(r, 1.0, double(kNoiseLevelMax)));
    // Band b of tone k is index b × kTones + k. Example: pointerY 101.6 rounds to 102, and bands
    // 0..3 get 102, 76, 51 and 25. At v = 2 the lower bands fall to 1.
    constexpr double kShare[kBands] = {1.0, 0.75, 0.5, 0.25};
    for (int b = 0; b < kBands; ++b) y[std::size_t(b * kTones + k)] = std::max(1, std::int32_t(kShare[b] * v));
}

// scalePosition 128 leaves the scale unchanged. Example: w = 100, scalePosition 192 and shift -10
// give trunc(150 - 10) = 140, which is then held to 1..kNoiseLevelMax.
NoiseY shiftScale(const NoiseY& working, int shift, int scalePosition) {
    NoiseY out{};
    const double s = scalePosition / 128.0;
    for (int i = 0; i < kNoisePoints; ++i) {
        const double v = std::trunc(working[i] * s + shift);
        out[i] = std::int32_t(std::clamp(v, 1.0, double(kNoiseLevelMax)));
    }
    return out;
}

// Layer 1 is band 0, the first kTones entries of the band-major array.
std::int32_t layer1Max(const NoiseY& y) { return *std::max_element(y.begin(), y.begin() + kTones); }

// 512 is the least base, so charts with small values keep a fixed axis.
std::int32_t axisBase(std::initializer_list<std::int32_t> values) {
    constexpr std::int32_t kLeast = 512;
    return std::max(kLeast, std::max(values));
}

// ---- table window -------------------------------------------------------------------

const std::vector<TableRowInfo>& tableRows() {
    // Built once on first use and returned by reference after that.
    static const std::vector<TableRowInfo> rows = [] {
        auto range = [](int lo, int hi) { return std::to_string(lo) + "~" + std::to_string(hi); };
        const int n = kNoiseLevelMax;
        return std::vector<TableRowInfo>{
            {1, 1, n, "Post NR Y", range(1, n)},     {2, 1, n, "Post NR Cb", range(1, n)},
            {3, 1, n, "Post NR Cr", range(1, n)},    {4, 0, 255, "Raw NR", range(0, 255)},
            {5, 0, 255, "CI NR", range(0, 255)},     {6, 0, 255, "DPC Strength", range(0, 255)},
            {7, 0, 255, "Sharpen", range(0, 255)},   {8, 0, 255, "Saturation", range(0, 255)},
            {9, 0, 50, "Contrast", range(0, 50)},    {10, 0, 64, "Y Var Th.", "0~20,32,48,64"},
        };
    }();
    return rows;
}

// Accepts an optional leading '-' followed only by digits, so "", "-", "+5", " 5" and "12a" all
// give nothing. Example on the Raw NR row (0..255): "300" gives 255 and "-5" gives 0.
std::optional<std::int32_t> commitCell(const std::string& text, const TableRowInfo& row) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    if (i == text.size()) return std::nullopt;
    long long v = 0;
    constexpr long long kBeyond = 1LL << 40;  // any digits past this clamp the same
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
        // Capping at 2^40 keeps long digit strings from overflowing before the row clamp.
        v = std::min(kBeyond, v * 10 + (text[j] - '0'));
    }
    return std::int32_t(std::clamp<long long>(negative ? -v : v, row.min, row.max));
}

// Examples: 40 becomes 32, 50 becomes 48, 25 becomes 20 and 100 becomes 64. Values 0..20, 32, 48
// and 64 are kept.
std::int32_t snapTmnr(std::int32_t v) {
    if (v <= 0) return 0;
    if (v > 48 && v < 64) return 48;
    if (v > 32 && v < 48) return 32;
    if (v > 20 && v < 32) return 20;
    return std::min(v, 64);
}

}  // namespace qv::analysis::adj
