#pragma once
// Gamma (tone) curve computations of the gamma page.
//
// The ISP maps 12-bit input codes 0..4096 to 8-bit output 0..255 through a
// piecewise-linear table of 32 points over 16 segments of 256 codes. Segment
// s holds 2^e points (e = 0..3, its exponent) at x = 256 s + (256 / 2^e) k,
// k = 1..2^e; its index word is (e << 8) | start, start being the number of
// points in the segments before it. The curve implicitly starts at (0, 0).
//
// Everything here is a plain function over plain data; the page gathers the
// inputs (scroll bars, mouse positions in chart values), calls these and
// shows or sends the results.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis/controlpoints.h"
#include "analysis/reglist.h"

namespace qv::analysis::gamma {

enum Format : int { kBt709 = 0, kSrgb = 1, kManual = 2 };

constexpr int kPoints = 32;     // points of a table
constexpr int kSegments = 16;   // segments of 256 input codes
constexpr int kSamples = 256;   // curve samples, one every 16 input codes
constexpr int kMaxX = 4096;

// Parameter ranges of the Manual curve (gamma in tenths, contrast in hundredths).
constexpr int kGammaMin = 10, kGammaMax = 33;
constexpr int kBlackMin = 0, kBlackMax = 15;
constexpr int kContrastMin = 100, kContrastMax = 300;

constexpr std::uint32_t kColourNormal = 0x0000FF;   // red (BGR colour word)
constexpr std::uint32_t kColourHovered = 0x008000;  // green

// One 32-point table.
struct Table {
    std::array<std::uint16_t, kPoints> x{};          // input code of each point (16..4096)
    std::array<std::uint16_t, kPoints> value{};      // output 0..255
    std::array<std::uint16_t, kSegments> exponent{}; // 0..3 per segment
    std::array<std::uint16_t, kSegments> indexWord{};
    bool operator==(const Table&) const = default;
};

using Samples = std::array<int, kSamples>;  // y[i] = curve at input 16 i
using Curve = std::array<float, kSamples + 1>;  // float curve, index j ~ input 16 j

struct Control {
    int x = 0;  // 0..4096
    int y = 0;  // 0..255
    std::uint32_t colour = kColourNormal;
};
using Controls = std::map<int, Control>;  // keyed by x at insertion

// GAMMA_CONTEXT: one for linear mode (section "QV"), one for WDR ("QV_WDR").
struct Context {
    int type = kManual;
    int gamma = 22;
    int black = 0;
    int contrast = 100;
    std::array<std::uint16_t, kPoints> keptValues{};      // Manual values at last load/save
    std::array<std::uint16_t, kSegments> keptIndex{};     // Manual index words at last load/save
    std::array<Table, 3> tables{};                        // per format
    Curve curve{};
    Controls controls;
    bool loaded = false;
};

// ---- curve formulas (input x in codes 0..4096, output 0..255) ----
int bt709(double x);
int srgb(double x);
int manual(double x, int gamma, int black, int contrast);
// The 256 integer samples of a format at inputs 16 i; gamma/black/contrast
// only matter for kManual.
Samples samples(int format, int gamma = 22, int black = 0, int contrast = 100);

// ---- tables ----
// The table builder: chooses the segment exponents that follow the samples
// best among the fixed patterns and takes the table points from the samples.
Table buildTable(const Samples& y);
// True when the index words form a valid table: every exponent 0..3 and the
// point counts add up to exactly 32.
bool indexWordsValid(const std::array<std::uint16_t, kSegments>& words);
// Exponents and x positions from index words (values are left as they are).
// Precondition: indexWordsValid(t.indexWord).
void positionsFromIndexWords(Table& t);
// The float curve through a table's points, starting at (0, 0): entry
// x/16 of each point takes its value, entries between are interpolated.
Curve curveFromTable(const Table& t);
// Integer samples of a float curve as handed to the table builder:
// y[i] = trunc(curve[i + 1]).
Samples samplesFromCurve(const Curve& c);

// The 21 register writes of a table, in the order the ISP list takes them:
// 996..1008 start fields, 1012 exponents, 6144 + 4k value pairs.
std::vector<RegWrite> registers(const Table& t);

// ---- context operations ----
// Builds the tables of all three formats from the formulas; the Manual one
// also refills the float curve (curve[j] = sample at 16 (j - 1)).
void buildAllTables(Context& c);
// A Manual parameter changed by the user: rebuild the Manual table from the
// parameters, re-snap the control points when there are more than two, and
// clear loaded.
void rebuildManual(Context& c);
// Snapping: x = 16 trunc(x / 16 + 0.5), y = trunc(curve[x / 16]).
void snapControls(Context& c);
// Reset: Manual values and index words from the kept block, positions and
// curve from them, then snap.
void reset(Context& c);
// Limits gamma, black, contrast and type to their ranges.
void clampParameters(Context& c);

// ---- control-point editing (chart values: x input codes, y output) ----
// The first point (in key order) with |x - px| < 50 and |y - py| < 3, or -1.
int findNear(const Controls& controls, int px, int py, int exceptKey = -2);
using Bounds = controlpoints::Bounds;
// The editing space of the gamma chart: x 0..4096, y 0..255, near = 50 x 3.
constexpr controlpoints::Space kSpace{kMaxX, 255, 50, 3};
// Bounds of a dragged point: keyed 0 gives 0..(next x - 1), keyed 4096 gives
// 4096..4096, others (previous x + 1)..(next x - 1). An inner point never
// reaches its neighbour's x, so the three-point fit never divides by zero.
Bounds bounds(const Controls& controls, int key);
// One drag step to pointer (px, py). Moves the point, merges it into a point
// now near it (the dragged point is removed, the found one is returned as the
// new dragged key, coloured hovered), recomputes the Manual curve and table
// from the control points. Returns the dragged key after the step.
int dragStep(Context& c, int key, int px, int py);
// Mouse up after dragging an inner point: re-keys it at its final x
// (min(nextLimit - 1, px), at least prevX + 1), y limited to 0..255, red.
// Returns the new key. End points keep their keys.
int releaseDrag(Context& c, int key, int px, int py);
// Manual curve from the control points around the dragged point (the
// three-point fit), then the Manual table from that curve. Sets loaded.
void fitFromControls(Context& c, int draggedKey);
// The curve through every control point: the fit applied point by point in
// key order, then the Manual table. Used by the command line.
void fitAllControls(Context& c);

// ---- configuration keys ----
// Loads one context (section "QV" or "QV_WDR"). Out-of-range values are
// limited to their ranges; "index" words that do not make a 32-point table
// are ignored and the table built from the formulas stays.
Context load(const KeyReader& read);
// Keys in the order written: VirtualType, VirtualGamma, VirtualBlack,
// VirtualContrast, [VirtualControlNum, VirtualControls], index, value.
// Also refreshes the kept block like a save does.
KeyTexts keys(Context& c);

}  // namespace qv::analysis::gamma
