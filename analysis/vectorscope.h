#pragma once
// Vector scope: the chroma (U, V) of every ROI pixel as a dot on a U/V plane.
//
// The plane is 400 x 400 pixels at zoom 1 and (400 * zoom)^2 at zoom 1..8,
// with U growing to the right and V upwards; (0, 0) chroma sits at the plane's
// centre. Umax = 0.436 and Vmax = 0.615 span the plane's half widths.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/levelmeter.h"
#include "analysis/simdrows.h"

namespace qv::analysis {

constexpr float kScopeUmax = 0.436f;
constexpr float kScopeVmax = 0.615f;
constexpr int kScopeBase = 400;  // plane side at zoom 1
constexpr int kScopeMinZoom = 1;
constexpr int kScopeMaxZoom = 8;

// Geometry of the plane at one zoom.
struct ScopePlane {
    int zoom = 1;
    int planeW = kScopeBase, planeH = kScopeBase;
    int centreX = kScopeBase / 2, centreY = kScopeBase / 2;
    float sx = 0, sy = 0;  // plane pixels per unit of U and of V
    float step = 0.1f;     // graticule step, 0.1 / zoom
};
// zoom is clamped to 1..8.
ScopePlane scopePlane(int zoom);

// The colour with luma y (0..1) and chroma u, v: each bracket held as a float,
// times 255, truncated and clamped to 0..255.
struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
};
Rgb8 chromaColour(float y, float u, float v);

// The 400 x 400 background: pixel (j, i) has the colour of chroma
// u = -Umax + j * (2 Umax / 400), v = Vmax - i * (2 Vmax / 400) at luma 0.5.
BgrImage scopeBackground();

// One graticule mark: a tick line through (x, y) (vertical ticks for U, 20
// pixels tall; horizontal ticks for V, 20 pixels wide) and its label, drawn
// with its top-left at (textX, textY). label is empty where none is drawn.
struct ScopeTick {
    bool vertical = true;  // true: U tick at x (from centreY - 10 to centreY + 10)
    int x = 0, y = 0;
    std::string label;     // "%.2f" or "-%.2f"
    int textX = 0, textY = 0;
};
// The ticks of the plane, in drawing order (U ticks then V ticks). The two
// axis lines through centreX and centreY are drawn across the whole plane.
std::vector<ScopeTick> scopeGraticule(const ScopePlane& plane);

// One dot: filled circle in the rectangle (x - 2, y - 2, x + 2, y + 2),
// filled black when "Draw point with black" is ticked, else grey level `grey`.
struct ScopeDot {
    std::int16_t x = 0, y = 0;
    std::uint8_t grey = 0;
};

struct VectorScopeResult : RoiPlace {
    ScopePlane plane;
    // One dot per ROI pixel, rows top to bottom (the drawing order), as three
    // parallel arrays: dot k is (dotX[k], dotY[k]) with grey level dotGrey[k].
    std::vector<std::int16_t> dotX, dotY;
    std::vector<std::uint8_t> dotGrey;
    std::size_t dotCount() const { return dotX.size(); }
    ScopeDot dot(std::size_t k) const { return ScopeDot{dotX[k], dotY[k], dotGrey[k]}; }
    // "Vector Scope - Total %ld points" with roiWidth * roiHeight; the window
    // caption keeps its last text while the ROI is rejected.
    std::string caption;
    // "  Error: Width(%d) or Height(%d) is too small!" (two leading spaces),
    // set in the too-small state; draw it in red centred on the 400 x 400 area.
    std::string errorText;
    simd::RowPlanes planes;  // row scratch
};

// The dot of one pixel (bytes r, g, b) on `plane`.
ScopeDot scopeDot(const ScopePlane& plane, int r, int g, int b);

// Plots the ROI of `image` at `zoom`. TooSmall for a side of 3 pixels or less,
// Outside when the ROI leaves the picture. `out.dots` is reused (no
// allocation once it has grown to the ROI size).
MeasureStatus measureVectorScope(const BgrImage& image, const Roi& roi, int zoom, VectorScopeResult& out);

// Distinct dot positions and how many pixels landed on each, ordered by y then
// x; grey is that of the last pixel drawn there.
struct ScopeDotCount {
    int x = 0, y = 0;
    std::uint64_t count = 0;
    std::uint8_t grey = 0;
};
std::vector<ScopeDotCount> countScopeDots(const VectorScopeResult& result);

// "Zoom : %dx"
std::string scopeZoomLabel(int zoom);

}  // namespace qv::analysis
