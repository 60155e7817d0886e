#pragma once
// Histogram: four 256-bin histograms (R, G, B, luma Y) of the ROI and the
// highest bin of each.
//
// Y of a pixel is trunc(0.299f R + 0.587f G + 0.114f B) in 32-bit floats, as
// the window computes it; a few greys therefore fall one bin low (grey 100,
// for example, lands in bin 99).
#include <array>
#include <cstdint>

#include "analysis/levelmeter.h"

namespace qv::analysis {

// Channel order of the counts: 0 R, 1 G, 2 B, 3 Y.
struct HistogramResult : RoiPlace {
    std::array<std::array<std::uint32_t, 256>, 4> hist{};  // chart: x = level, y = count
    std::array<std::uint32_t, 4> peakCount{};  // highest count per channel
    std::array<int, 4> peakLevel{};            // its level; the lowest level wins a tie
    // The grid, 3 rows x 5 columns, values "%lu":
    //   row 0: "", "Y", "R", "G", "B"
    //   row 1: "Max Num.", peakCount of Y, R, G, B
    //   row 2: "Level",    peakLevel of Y, R, G, B
    // Too small: tooSmallGrid(w, h).
    TextGrid grid;
};

// Counts the ROI of `image`. TooSmall under 4 x 4, Outside when the ROI leaves
// the picture.
MeasureStatus measureHistogram(const BgrImage& image, const Roi& roi, HistogramResult& out);

// The luma bin of one pixel.
inline int lumaBin(int r, int g, int b) { return int(lumaF(float(r), float(g), float(b))); }

}  // namespace qv::analysis
