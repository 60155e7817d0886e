#pragma once
// Shared pieces of the measurement windows (level meter, histogram, vector
// scope, average information): the region of interest as the main window
// keeps it, the luma formula, the thumbnail fit and the too-small texts.
#include <string>
#include <vector>

#include "imaging/image.h"

namespace qv::analysis {

// The main window's ROI in source-image pixels. Width is Right - Left and
// height Bottom - Top: the pixel columns Left .. Right - 1 are measured, so a
// frame dragged over 65 x 65 screen pixels at zoom 1 measures 64 x 64.
struct Roi {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    static Roi fromSize(int left, int top, int width, int height) {
        return Roi{left, top, left + width, top + height};
    }
    bool operator==(const Roi&) const = default;
};

// Where a measurement was taken, as every window shows it: the base of each
// measurement's result.
struct RoiPlace {
    int roiLeft = 0, roiTop = 0, roiWidth = 0, roiHeight = 0;
    void place(const Roi& roi) {
        roiLeft = roi.left;
        roiTop = roi.top;
        roiWidth = roi.width();
        roiHeight = roi.height();
    }
};

// True when the ROI (width and height at least 1) lies inside the picture.
// Measurements refuse a ROI that leaves the picture rather than read outside.
bool roiInside(const BgrImage& image, const Roi& roi);

// The one luma formula of the tool, in single precision exactly as the
// windows compute it: (0.299f R + 0.587f G) + 0.114f B. Because the weights
// are 32-bit floats, some greys come out a hair below their level
// (trunc gives one bin low in the histogram); greys such as 0, 1, 2, 4, 128
// and 255 are exact.
inline float lumaF(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// A grid as a window shows it: cells[row][column], every cell the exact text.
struct TextGrid {
    std::vector<std::vector<std::string>> cells;
    bool redFont = false;  // the too-small state draws its texts in red

    int rows() const { return int(cells.size()); }
    int columns() const { return cells.empty() ? 0 : int(cells[0].size()); }
    const std::string& at(int row, int column) const { return cells[std::size_t(row)][std::size_t(column)]; }
};

// The 2 x 2 grid every measurement window shows for a ROI it rejects:
// (row 0) firstCell, ""; (row 1) "Error (Too Small)", "Width(w), Height(h)".
// The level meter and histogram leave cell (0,0) as it was (empty), the
// average information window writes "Image Rect" there.
TextGrid tooSmallGrid(int roiWidth, int roiHeight, const std::string& firstCell = std::string());

// "Width(%d), Height(%d)"
std::string widthHeightText(int roiWidth, int roiHeight);

// Aspect-preserving, centred fit of a w x h ROI into a thumbnail area of
// thumbW x thumbH (the pictures beside the charts). x, y, width, height are
// the destination rectangle inside the thumbnail, already truncated.
struct ThumbRect {
    int x = 0, y = 0, width = 0, height = 0;
};
ThumbRect fitThumbnail(int roiWidth, int roiHeight, int thumbW, int thumbH);

// printf into a std::string (the windows' "%.2f", "%.3f", "%ld" texts).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qv::analysis
