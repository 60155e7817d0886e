#pragma once
// Average information: the four measurements of one window, chosen by mode.
//
//   mode 0 "Average Info."  means of R, G, B, Y, Cb, Cr, H, S, V and colour ratios
//   mode 1 "Spatial Noise"  sample standard deviation of R, G, B, Y and the
//                           luma noise level
//   mode 2 "Vignetting"     corner patches against the centre patch
//   mode 3 "Temporal Noise" SNR between the ROI of two consecutive frames
//
// Pixel values are read as 32-bit floats; Y = 0.299 R + 0.587 G + 0.114 B
// (lumaF). Sums over the ROI are kept in double precision so that a full-HD
// ROI loses nothing; the figures themselves are 32-bit floats.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/levelmeter.h"
#include "analysis/simdrows.h"

namespace qv::analysis {

// A ROI with a side of 3 pixels or less is rejected in every mode; modes 2
// and 3 also reject anything under 20 x 20.
constexpr int kAvgInfoMinSide = 4;
constexpr int kAvgInfoPatchMinSide = 20;
// The flatness threshold of the luma noise level.
constexpr int kNoiseFlatThreshold = 25;
// The noise-level accumulator stops growing here.
constexpr std::uint32_t kNoiseTotalLimit = 0xFFFFFF;

// A patch of mode 2 in ROI coordinates (x, y from the ROI's top-left).
struct AvgPatch {
    int x = 0, y = 0, width = 0, height = 0;
    std::array<float, 4> mean{};     // R, G, B, Y
    std::vector<std::string> texts;  // centre: "Y=%.2f","R=%.2f","G=%.2f","B=%.2f"; corner: "Y=%.2f","G=%.2f"
};

struct AvgInfoResult : RoiPlace {
    int mode = 0;
    long pixelCount = 0;  // pixels visited (modes 0, 1, 3: the ROI; mode 2: the five patches)
    // R, G, B, Y, Cb, Cr, H, S, V. Modes 1 and 3 fill the first four; mode 2
    // holds the centre patch's R, G, B, Y there.
    std::array<float, 9> mean{};
    std::array<float, 4> deviation{};  // R, G, B, Y: std. deviation (mode 1) or difference RMS (mode 3)
    std::uint32_t noiseLevel = 0;      // mode 1
    std::array<float, 4> snr{};        // mode 3, dB; valid where deviation != 0
    // Mode 2: patches in the order centre, top-left, top-right, bottom-left,
    // bottom-right; worstY / worstG the corner Y and G farthest from the centre's.
    std::array<AvgPatch, 5> patches;
    float worstG = 0, worstY = 0;

    // Result grid (2 columns: label, value). Row 0 holds the title in column 0:
    //   mode 0 "Average Color Info", then "Avg. R" ... "Avg. V" ("%.3f"), and
    //          when Avg. G >= 1 "(R+B)/G", "(R-B)/G", "R/G", "B/G", "R*B/G".
    //   mode 1 "Spatial Noise Info", "StdDev. Y", "StdDev. R", "StdDev. G",
    //          "StdDev. B" ("%.3f"), "NoiseLevel. Y" ("%d").
    //   mode 2 "Vignetting and color uniformity", "Relative illumination",
    //          "ratio(R/G)", "ratio(B/G" (label exactly so).
    //   mode 3 "Temporal Noise", "SNR. Y", "SNR. R", "SNR. G", "SNR. B" ("%.3f"
    //          or "None ( RMS of pixel values is 0 )").
    // In the too-small state the result grid has 0 rows.
    TextGrid result;
    // Rectangle grid (2 columns): "Image Rect"; "Top", "Left", "Width",
    // "Height", "Total pixels" (w * h) and a second "Total pixels"
    // (pixelCount; not in mode 3), values "%ld". Too small:
    // tooSmallGrid(w, h, "Image Rect") in red.
    TextGrid rect;

    std::vector<std::uint8_t> luma;  // mode 1 scratch: the ROI's luma image, kept between refreshes
    std::vector<std::int16_t> noiseScratch;
    simd::RowPlanes planes[2];       // row scratch
};

// Runs `mode` (0..3) over the ROI.
//  - Modes 0..2 read `image` at the ROI; `previous` is not used.
//  - Mode 3 reads `image` (the latest frame) and `*previous` (the frame
//    before). With `cropped` true both are the ROI crops the main window keeps
//    and are read from their top-left corner; otherwise both are whole frames
//    read at the ROI. The rectangle grid always shows `roi`.
// Returns TooSmall for a rejected ROI (result grid empty, rect grid the
// too-small grid), Outside when the ROI leaves a picture or mode 3 has no
// previous frame; nothing is measured then.
MeasureStatus measureAvgInfo(int mode, const BgrImage& image, const Roi& roi, AvgInfoResult& out,
                             const BgrImage* previous = nullptr, bool cropped = false);

// The luma noise level of an 8-bit image L (w x h, rows contiguous): for each
// pixel whose two 5 x 5 diagonal gradients add up (in magnitude) to less than
// `threshold`, the weighted absolute deviation from the weighted 5 x 5 mean is
// added (halved) to a total that saturates at 0xFFFFFF, which ends the walk.
// Returns (total * 16 / max(flat pixels, 1)) & 0xFFFF. Indices are clamped to
// the image. `scratch` is reused between calls.
std::uint32_t lumaNoiseLevel(const std::uint8_t* luma, int w, int h, int threshold,
                             std::vector<std::int16_t>& scratch);

// Where mode 2 draws into its pictures of picW x picH: the five patches (in
// the order of AvgInfoResult::patches) each in a ninth of a 3 x 3 layout,
// picW / 3 x picH / 3 at the positions below; Image1 shows each patch
// stretched there, Image3 writes the patch's texts there, one line every 14
// pixels from the rectangle's top.
struct PicRect {
    int x = 0, y = 0, width = 0, height = 0;
};
std::array<PicRect, 5> vignettingLayout(int picW, int picH);
constexpr int kVignettingLineStep = 14;

}  // namespace qv::analysis
