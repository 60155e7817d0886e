#pragma once
// The white balance statistics view's arithmetic: how large a picture is
// shown, the centred region it preselects, and the mean colour of a region.
#include <cstddef>
#include <cstdint>

#include "analysis/measurecommon.h"

namespace qv::analysis::awbview {

// The display size by the picture's width only: up to 1100 full size (scale
// 1.0); 1101..1500 two thirds, truncated (1.5); wider, integer halves (2.0).
// A display position p is the source position trunc(p x scale).
struct Display {
    int width = 0, height = 0;
    double scale = 1.0;
};
Display displaySize(int width, int height);
int toSource(int displayPos, double scale);

// The centred region covering `percent` (limited to 0..100) of the display's
// width and height, as the mouse down (left, top) and up (right, bottom)
// positions, in integer arithmetic.
Roi preselect(int percent, int displayWidth, int displayHeight);

// Mean R, G, B of the source pixels in a display region, its corners
// inclusive and scaled to the source. A region dragged upwards or to the
// left is the same region as its mirror (the corners are ordered), and it is
// limited to the picture; `pixels` is 0 (and the means 0) when nothing of it
// lies on the picture.
struct Mean {
    float r = 0, g = 0, b = 0;
    std::size_t pixels = 0;
};
// `rgb`: 3 bytes a pixel, R first; `stride` bytes a row.
Mean regionMean(const std::uint8_t* rgb, std::size_t stride, int width, int height, const Roi& displayRegion,
                double scale);

}  // namespace qv::analysis::awbview
