#pragma once
// Gain-indexed tuning ("auto adjust"): the camera keeps one set of noise
// reduction, defect correction, sharpening and saturation values for each of
// nine gain levels and applies the set of the level the sensor gain reaches.
// This core holds the sets (AdjSet), reads and writes their keys, packs the
// payloads the driver takes, computes the register values of the direct
// writes, and does the arithmetic of the noise level chart and of the table
// window. The word layouts are the shared ones of link/codes.h.
//
// Numeric choices worth knowing:
//  - gains are in 1/64 steps (64 = 1x), ISP gains in 1/128 steps;
//  - a noise value n is limited on loading so that n x 797 (the largest
//    threshold multiplier) stays a 32-bit number: the thresholds never wrap;
//  - post NR noise levels are at least 1 (0 in a file is read as 1).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/reglist.h"
#include "link/codes.h"

namespace qv::analysis::adj {

inline constexpr int kLevels = kAdjLevels;
inline constexpr int kTopLevel = kLevels - 1;
using Levels = std::array<std::int32_t, kLevels>;

// ---- gain levels ------------------------------------------------------------

inline constexpr int kGainUnit = 64;      // sensor gain steps per 1x
inline constexpr int kIspGainUnit = 128;  // ISP gain steps per 1x
inline constexpr std::array<float, kLevels> kDefaultGains{1.5f, 2, 4, 8, 16, 32, 64, 128, 256};

struct GainLevels {
    std::array<float, kLevels> gain = kDefaultGains;
    Levels threshold{};   // trunc(gain x 64), in 1/64 steps
    int top = kTopLevel;  // the highest valid level L
};
GainLevels defaultGainLevels();
// The maximum gain M the sensor and the ISP reach together: the sensor's
// maximum scaled by the ISP gain limit (1/128 steps) when there is one,
// otherwise the larger of the sensor's and the exposure loop's maximum.
std::int64_t maximumGain(std::int32_t sensorMax, std::int32_t ispGainLimit, std::int32_t aeMaxGain);
// The levels for a maximum gain M: the first level whose threshold reaches M
// becomes the top level, with threshold M for it and every level above.
// Nothing for M <= 0 (a failed or empty reading): no level list can be made.
std::optional<GainLevels> gainLevels(std::int64_t maxGain);
// "%.1fX" when the gain has a tenth ("1.5X"), else "%dX" ("40X").
std::string gainLabel(float gain);
// The labels of levels 0..top.
std::vector<std::string> gainLabels(const GainLevels& levels);
// A radio item index as a level: 0..top (no item selected reads as level 0).
int clampLevel(int index, int top);
// The gain the picture carries: sensor gain (1/64 steps) times the ISP gain
// (1/128 steps; 0 reads as 1x), as a factor.
double totalGain(std::int32_t sensorGain, std::int32_t ispGain);

// ---- the sets ---------------------------------------------------------------

inline constexpr int kBands = 4, kTones = 8;
inline constexpr int kNoisePoints = kBands * kTones;  // Y noise levels per level, band-major
inline constexpr int kChromaPoints = 4;
using NoiseY = std::array<std::int32_t, kNoisePoints>;
using NoiseC = std::array<std::int32_t, kChromaPoints>;
inline constexpr std::int32_t kNoiseLevelMax = 4095;      // post NR levels, 1/64 steps
inline constexpr std::int32_t kNoiseValueMax = 0x7FFFFFFF / 797;  // nl_raw ... nl_hbc

struct MrnrGlobal {
    std::array<std::int32_t, 4> g1YFreq{}, g1YTone{}, g1C{};
    std::int32_t g2Y = 0, g2C = 0;
    std::array<std::int32_t, 4> yNrStr{}, cNrStr{};
};

struct AdjSet {
    Levels gainTh{}, blcR{}, blcG{}, blcB{}, gammaIdx{}, nlRaw{}, nlCtk{}, nlCi{}, spLvl{}, saturationLvl{};
    Levels dpcTh1{}, dpcTh2{}, dpcMode{}, dpcDpcn{}, nlHbl{}, nlHbc{};  // QV5310 family
    Levels nlDpc{}, ceLvl{}, spNrLvl{}, spClipLvl{}, tmnrLvl{};        // QV5320
    Levels yVar{}, cVar{}, edgeTh{};                                   // QV5310 temporal NR
    std::array<NoiseY, kLevels> y{};
    std::array<NoiseC, kLevels> cb{}, cr{};
    MrnrGlobal mrnr;
};

// The readers of the sections a set is loaded from.
struct Readers {
    KeyReader adj, mrnr, tmnr, co;
};
// Reads the keys of `chip` into `set`. A list shorter than nine items leaves
// the levels after it as they were; dpc_dpcn and saturation_lvl start at 128.
// Limits: dpc_th1 <= 255, dpc_th2 0..7, noise values 0..kNoiseValueMax, post
// NR levels 1..kNoiseLevelMax.
void load(AdjSet& set, Chip chip, const Readers& r);
// The keys of sections ADJ, MRNR and (QV5310 family) TMNR, in file order.
KeyTexts adjKeys(const AdjSet& set, Chip chip);
KeyTexts mrnrKeys(const AdjSet& set);
KeyTexts tmnrKeys(const AdjSet& set);

// Copies level `top` into every level above it (Finish).
void copyUp(AdjSet& set, int top);

// ---- payloads ---------------------------------------------------------------

// The set table in the chip's layout (150 words QV5310, 135 words QV5320).
std::vector<std::uint32_t> adjTable(const AdjSet& set, Chip chip);
// The post NR block of level `level` (62 words).
std::vector<std::uint32_t> mrnrBlock(const AdjSet& set, int level);
// ISP_IOC_SET_TMNR_VAR: Y var (8 while learning, yVar -1), C var, C var.
std::array<std::int32_t, 3> tmnrVar(std::int32_t yVar, std::int32_t cVar);

// ---- register values (QV5310 family) ------------------------------------------

// Tk = (n x mk) >> 16 for m = 301, 426, 522, 602 (301 x sqrt(k)).
std::array<std::uint32_t, 4> noiseThresholds(std::int32_t n);
// Raw NR: T1..T4 at 0x12C..0x138 and the order word at 0x13C.
std::vector<RegWrite> rawNrRegisters(std::int32_t n);
// De-crosstalk: T1..T4 at 0x140..0x14C, 0x150 keeps its upper half.
std::vector<RegWrite> ctkRegisters(std::int32_t n, std::uint32_t old150);
// CI NR: T1..T4 one byte each (limited to 255) at 0x430, order word at 0x434.
std::vector<RegWrite> ciNrRegisters(std::int32_t n);
// Hybrid bilateral NR: 64 four-bit weights from the thresholds
// n x {301 ... 797} >> 16, eight per register from `first`.
std::array<std::uint32_t, 8> hbTable(std::int32_t n);
std::vector<RegWrite> hbRegisters(std::uint32_t first, std::int32_t n);
// DPC strength into register 0x124 (th1 in bits 0..11, th2 in 28..30).
std::uint32_t dpcStrengthRegister(std::uint32_t old, std::int32_t th1, std::int32_t th2);
// Sharpen strength into bits 0..7 of register 0x4C8.
std::uint32_t sharpenRegister(std::uint32_t old, std::int32_t level);

// ---- what the controls show ---------------------------------------------------

// Noise values are shown in coarser steps: trunc(n / 2^shift + 0.5), and a
// control value v is stored as v << shift (Raw NR and De-CTK 9, CI NR 6,
// HB NR 5).
std::int32_t shownNoise(std::int32_t stored, int shift);
std::int32_t storedNoise(std::int32_t shown, int shift);
// DPC strength is shown as 255 - dpc_th1 and stored back the same way.
std::int32_t flip255(std::int32_t v);
// QV5310 "Y Var Th." / "C Var Th." positions: -1 learning (Y only), 0..14
// store 6..20, 15, 16, 17 store 32, 48, 64. The position shown for a value is
// the one that stores it (other values: the nearest position).
std::int32_t varValue(int position);
int varPosition(std::int32_t value);
// QV5320 "Y Var Th." positions 0..23: 0..20 store themselves, 21, 22, 23
// store 32, 48, 64; -1 shows as 0.
std::int32_t tmnrValue(int position);
int tmnrPosition(std::int32_t value);
inline constexpr int kTmnrPositions = 24;

// ---- noise level chart --------------------------------------------------------

// Tone k's place on the chart's 0..255 axis.
inline constexpr int toneX(int k) { return 15 + 32 * k; }
// Dragging tone k of layer 1 to the pointer's `y`: v = max(1, round(y));
// layers 2, 3, 4 take 0.75, 0.5 and 0.25 of it (at least 1).
void dragTone(NoiseY& y, int k, double pointerY);
// Every layer and tone: max(1, trunc(w x scale / 128 + shift)).
NoiseY shiftScale(const NoiseY& working, int shift, int scalePosition);
// The largest layer-1 value.
std::int32_t layer1Max(const NoiseY& y);
// The chart's axis base: an integer, max(512, the values given); the axis
// top is 1.1 times it. Keeping the base (not the scaled top) loses nothing
// from one redraw to the next.
std::int32_t axisBase(std::initializer_list<std::int32_t> values);
inline double axisTop(std::int32_t base) { return 1.1 * base; }

// ---- auto adjust table window (QV5320) --------------------------------------------

struct TableRowInfo {
    int row = 0;
    int min = 0, max = 0;
    std::string name, range;
};
// The ten rows, with the ranges of the page's own controls.
const std::vector<TableRowInfo>& tableRows();
inline constexpr int kPostNrYRow = 1, kYVarRow = 10;
// The value a committed cell takes: clamped to the row; nothing for a text
// that is not a whole number.
std::optional<std::int32_t> commitCell(const std::string& text, const TableRowInfo& row);
// "Y Var Th." cells between the allowed values fall to the one below them
// (40 -> 32); 0 and below read as 0.
std::int32_t snapTmnr(std::int32_t v);

}  // namespace qv::analysis::adj
