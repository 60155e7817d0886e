#pragma once
// Level meter: column profiles of the ROI and their statistics.
//
// For every ROI column i (image column roi.left + i) the profile holds the
// mean of R, G, B and luma Y down the ROI's rows, summed and divided in
// 32-bit floats exactly as the window does. The statistics of each profile
// describe how the level varies across the ROI's width (shading, banding):
// Avg equals the ROI mean, Max/Min/Median/StdDev are over the column means.
#include <array>
#include <vector>

#include "analysis/measurecommon.h"
#include "analysis/simdrows.h"

namespace qv::analysis {

enum class MeasureStatus {
    Ok,
    TooSmall,  // ROI narrower or lower than the window accepts: show tooSmallGrid
    Outside,   // ROI empty or not inside the picture: nothing measured
};

struct ChannelStats {
    float max = 0, min = 0, avg = 0, median = 0, stdDev = 0;
};

// Channel order everywhere in the level meter: 0 R, 1 G, 2 B, 3 Y.
struct LevelMeterResult : RoiPlace {
    std::array<std::vector<float>, 4> profile;  // roiWidth entries each (chart y values; x = roiLeft + i)
    std::array<ChannelStats, 4> stats;
    // The statistics grid, 5 rows x 6 columns:
    //   row 0: "", "Max.", "Min.", "Avg.", "Median", "StdDev."
    //   rows 1..4: "R:", "G:", "B:", "Y:" then the five figures as "%.2f".
    // In the too-small state it is tooSmallGrid(w, h) (2 x 2, red font).
    TextGrid grid;
    std::vector<float> scratch;  // sort buffer, kept to avoid allocating per refresh
    std::vector<float> sums;     // column sums, padded
    simd::RowPlanes planes;      // row scratch
};

// Smallest accepted ROI side of the level meter and histogram.
constexpr int kLevelMeterMinSide = 4;

// Measures the ROI of `image`. The result object is reused between refreshes
// (its buffers only grow). Returns TooSmall for a ROI under 4 x 4 (the grid is
// then the too-small grid and the profiles keep their previous contents),
// Outside for a ROI that leaves the picture.
MeasureStatus measureLevelMeter(const BgrImage& image, const Roi& roi, LevelMeterResult& out);

// Statistics of one profile (population standard deviation, Median the
// upper middle value for an even count, Avg summed in 32-bit floats).
ChannelStats profileStats(const std::vector<float>& values, std::vector<float>& scratch);

}  // namespace qv::analysis
