#pragma once
// Colour-chart patch measurement of the image viewer.
//
// The viewer shows a picture reduced by a display scale chosen from its
// width; the engineer drags a rectangle over the chart on the reduced
// picture; a 6 x 4 grid of patch rectangles (a quarter-cell margin on every
// side) is laid into it; on release every patch is averaged over the
// full-resolution picture. Patch index = row x 6 + column (0..23).
#include <array>
#include <optional>
#include <string>

#include "analysis/ccm.h"
#include "imaging/image.h"

namespace qv::analysis::patches {

constexpr int kCols = 6;
constexpr int kRows = 4;

struct Display {
    int width = 0, height = 0;  // size of the reduced picture
    double scale = 1.0;         // full-resolution pixels per display pixel
};
// w <= 1100: full size (1.0); 1101..1500: two thirds (1.5); wider: half (2.0).
Display displayScale(int width, int height);

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
    bool operator==(const Rect&) const = default;
};
using Layout = std::array<Rect, kCols * kRows>;
// The patch rectangles (display coordinates) of a drag from (left, top) to
// (right, bottom); nullopt for a drag that runs up or to the left.
std::optional<Layout> layout(int left, int top, int right, int bottom);

struct Measurement {
    ccm::Patches mean;                     // integer averages (truncated)
    std::array<int, kCols * kRows> count{};  // pixels averaged per patch
    bool emptyPatch = false;               // some patch covered no pixel (its mean is 0)
    bool greyWarning = false;              // "AWB result probably is wrong!"
};
extern const char* const kGreyWarning;
// Averages every patch over the full-resolution picture: each rectangle
// coordinate is scaled by trunc(c x scale); both ends are included; parts
// outside the picture are left out.
Measurement measure(const BgrImage& full, const Layout& rects, double scale);
// The grey-patch plausibility check on patches 19, 20, 21: |trunc(Cb - Cr)|
// above 3 on any of them.
bool greyWarning(const ccm::Patches& p);

}  // namespace qv::analysis::patches
