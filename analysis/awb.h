#pragma once
// White balance calibration computations of the AWB page.
//
// The engineer samples a grey patch under reference lights; each sample is
// the patch's ratio pair (B/G, R/G). From the samples the page derives the
// AWB white zone (thresholds th0..th12 on luminance and four colour ratios)
// and a red and a blue gain for each of six scene modes.
//
// Fixed point: a colour ratio stored as an integer holds ratio x 128 rounded
// half away from zero (round128), saturated to the signed 16-bit range.
// Everything the analysis computes is single precision, as the ISP tools
// that share these numbers do.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/reglist.h"
#include "link/codes.h"

namespace qv::analysis::awb {

enum Mode : int { kManual = 0, kAuto = 1 };

constexpr int kSlots = 15;
constexpr int kThresholds = 13;
constexpr int kScenes = 6;
inline int sampleCount(int mode) { return mode == kAuto ? 13 : 15; }

// ratio x 128, half away from zero, saturated to -32768..32767
std::int32_t round128(float v);

// A stored sample: round128 of B/G and R/G; (0, 0) means no sample.
struct Sample {
    std::int32_t bg = 0;
    std::int32_t rg = 0;
    bool operator==(const Sample&) const = default;
};
struct Rgb {
    float r = 0, g = 0, b = 0;
};
// The sample of a region with mean R, G, B (ratios in single precision);
// nullopt when G is 0.
std::optional<Sample> sampleFromRgb(float r, float g, float b);

// Nominal colour temperature (kelvin) of each slot of a mode (Manual: 15,
// Auto: 13) and the light box levels of the Auto slots.
int slotTemperature(int mode, int slot);
std::array<int, 4> lightBoxLevels(int slot);
// Scene modes 1..5: colour-temperature range; 0 is AUTO (0..99999).
std::pair<int, int> sceneRange(int scene);
extern const char* const kSceneComment;  // "AUTO, INCANDESCENT_LIGHT, ..."

// AwbZone: words 0..11 the zone (max/min Y, R/G, B/G, (R-B)/G, (R+B)/G,
// (R/G)x(B/G)), 12..17 red gains, 18..23 blue gains, 24..26 reference slots.
struct Zone {
    std::array<float, 24> w{};
    std::array<std::int32_t, 3> ref{};
};
// Reference slots used for rbRatio: 12, 7, 2 (Manual); 7, 4, 2 (Auto).
std::array<std::int32_t, 3> referenceSlots(int mode);

using Thresholds = std::array<std::int32_t, kThresholds>;
// Zone words 0..11 from th0..th11 (Y as is, ratios / 128), reference slots
// set, gains 0 (the page's Refresh).
Zone zoneFromThresholds(const Thresholds& th, int mode);
// th0..th11 from zone words 0..11 (Y truncated, ratios round128); th12 is
// left as it is.
void thresholdsFromZone(const Zone& z, Thresholds& th);

struct ModeState {
    std::array<Sample, kSlots> samplePoint{};
    std::array<Rgb, kSlots> sampleRgb{};
    Thresholds virtualThs{10, 245, 120, 220, -79, 139, 51, 178, 26, 146, 18, 77, 255};
    std::array<std::int32_t, 15> gainRatio{};  // rGain[6], bGain[6], rbRatio[3]
    Zone zone;
};

// The analysis' work table: per slot B/G, R/G and temperature. It keeps its
// contents between analyses (a slot without a sample reuses its old ratios).
struct WorkEntry {
    float bg = 0, rg = 0;
    int temperature = 0;
};

// The page's model of section "AWB".
struct Model {
    int mode = kManual;
    std::array<ModeState, 2> modes;
    Thresholds th{10, 245, 120, 220, -79, 139, 51, 178, 26, 146, 18, 77, 255};  // active
    std::array<std::int32_t, 3> rbRatio{128, 128, 128};
    std::array<std::int32_t, kScenes> rGain{119, 109, 169, 164, 166, 179};
    std::array<std::int32_t, kScenes> bGain{262, 285, 185, 190, 188, 174};
    std::array<WorkEntry, kSlots> work{};
};

// Stores a sample of mean R, G, B in slot of the current mode (point and
// RGB). False when G is 0 or the slot is out of range.
bool setSample(Model& m, int slot, float r, float g, float b);

// Result of Analysis besides the model changes.
struct AnalysisResult {
    std::string error;  // non-empty: nothing was changed
    // Edit box texts: MaxY, MinY with "%d", the ten ratios with "%.2f", in
    // zone word order 0..11.
    std::array<std::string, 12> texts;
    int samplesUsed = 0;
    float maxBG = 0, prevMaxBG = 0;
};
// Analysis of the current mode: thresholds (zone words 0..11, th0..th11 and
// virtualThs), scene gains (zone words 12..23, rGain, bGain, gainRatio),
// rbRatio. The B/G band's lower reference prevMaxBG is the running maximum
// before its last rise in slot order; when the largest B/G comes first (or
// all are equal, or there is one sample) it is the largest B/G of the other
// slots (maxBG when there is no other). Without any sample nothing is
// changed and an error is returned.
AnalysisResult analyse(Model& m);

// Mode switch: the current zone's words give th0..th11 and the edit texts;
// rGain, bGain and rbRatio come from gainRatio[mode].
void switchMode(Model& m, int mode);

// The twelve threshold edit texts of a zone, in zone word order 0..11:
// MaxY and MinY as whole numbers, the ten ratios with "%.2f".
std::array<std::string, 12> zoneTexts(const Zone& z);
// Read edits: the texts in zone word order 0..11 (MaxY and MinY integers,
// the ratios reals) go into the current zone's words and the thresholds
// (Y truncated, ratios round128), then virtualThs[mode] = th. Stops at the
// first text that is not a number and returns its index (the values before
// it are kept); -1 when all were read.
int readEdits(Model& m, const std::array<std::string, 12>& texts);

// ---- registers ----
// Registers 748..776 of the zone. ApplyAll masks the halves of 748 with
// 0xFFFF (QV5310) or 0xFFF (QV5320); the live write after an edit or a drag
// with 0xFF.
std::vector<RegWrite> zoneRegisters(const Thresholds& th, Chip chip, bool live);
// Init's register writes are shared with the lens shading page
// (analysis/ispinit.h).

// ---- chart geometry (x = B/G, y = R/G) ----
// Lines 0..9: R/G max, R/G min, B/G max, B/G min, (R-B)/G max, (R-B)/G min,
// (R+B)/G max, (R+B)/G min, product max, product min.
int lineZoneWord(int line);  // zone word drawn by a line (2..11)
std::vector<std::pair<double, double>> linePoints(int line, double t);
// A drag of a line to chart position (bg, rg): the new threshold, limited
// by the zone's other lines (where limits cross the upper one wins).
// *unlimited tells whether the value was not limited (the label follows).
float dragValue(int line, float bg, float rg, const Zone& z, bool* unlimited = nullptr);

// ---- configuration keys ----
Model load(const KeyReader& read);
// Keys in the order written. The "#scene mode:" entry is a comment line
// for the camera's reader.
KeyTexts keys(const Model& m);

}  // namespace qv::analysis::awb
