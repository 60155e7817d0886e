/*
 * Fills a HistogramResult for one ROI of a BGR image. After the size and bounds checks, it counts
 * each pixel's R, G, B and truncated luma into four 256-bin histograms. It then finds each
 * channel's tallest bin and writes the peak counts and levels into a 3 x 5 text grid, with Y in
 * the first column.
 */
#include "analysis/histogram.h"

namespace qv::analysis {

MeasureStatus measureHistogram(const BgrImage& image, const Roi& roi, HistogramResult& out) {
    out.place(roi);
    // Size is checked before position, so an undersized ROI lying outside the picture still
    // reports TooSmall with its size grid.
    if (roi.width() < kLevelMeterMinSide || roi.height() < kLevelMeterMinSide) {
        out.grid = tooSmallGrid(roi.width(), roi.height());
        return MeasureStatus::TooSmall;
    }
    if (!roiInside(image, roi)) return MeasureStatus::Outside;

    // Counting only adds onto the bins, so each histogram is zeroed first.
    for (auto& h : out.hist) h.fill(0);
    std::uint32_t* hr = out.hist[0].data();
    std::uint32_t* hg = out.hist[1].data();
    std::uint32_t* hb = out.hist[2].data();
    // The weighted terms as tables: the products are the same floats the
    // per-pixel formula forms, and the sum keeps its order, so the bins match.
    float wr[256], wg[256], wb[256];
    for (int v = 0; v < 256; ++v) {
        wr[v] = 0.299f * float(v);
        wg[v] = 0.587f * float(v);
        wb[v] = 0.114f * float(v);
    }
    std::uint32_t* hy = out.hist[3].data();
    for (int y = roi.top; y < roi.bottom; ++y) {
        const std::uint8_t* p = image.pixel(roi.left, y);
        const std::uint8_t* end = p + std::size_t(roi.width()) * 3;
        for (; p != end; p += 3) {
            // Pixels are stored as B, G, R, three bytes each, which is why a row ends width x 3
            // bytes after its start.
            const std::uint8_t b = p[0], g = p[1], r = p[2];
            ++hr[r];
            ++hg[g];
            ++hb[b];
            // int() truncates, so the bin is the floor of the float sum, and the clamp keeps any
            // sum that rounds past 255 in the last bin.
            int l = int(wr[r] + wg[g] + wb[b]);
            ++hy[l > 255 ? 255 : l];
        }
    }
    out.peakCount.fill(0);
    out.peakLevel.fill(0);
    // Levels are scanned upwards and only a strictly greater count replaces the peak, so a tie
    // keeps the lowest level; the ROI is never empty here, so every peak count is at least 1.
    for (int level = 0; level < 256; ++level)
        for (int c = 0; c < 4; ++c)
            if (out.hist[std::size_t(c)][std::size_t(level)] > out.peakCount[std::size_t(c)]) {
                out.peakCount[std::size_t(c)] = out.hist[std::size_t(c)][std::size_t(level)];
                out.peakLevel[std::size_t(c)] = level;
            }

    out.grid.redFont = false;
    out.grid.cells = {{"", "Y", "R", "G", "B"}, {"Max Num.", "", "", "", ""}, {"Level", "", "", "", ""}};
    // Maps grid column to histogram index, because Y is stored at index 3 but shown first.
    static const int kOrder[4] = {3, 0, 1, 2};  // grid columns 1..4 show Y, R, G, B
    for (int col = 0; col < 4; ++col) {
        const std::size_t c = std::size_t(kOrder[col]);
        out.grid.cells[1][std::size_t(col) + 1] = format("%lu", static_cast<unsigned long>(out.peakCount[c]));
        out.grid.cells[2][std::size_t(col) + 1] = format("%lu", static_cast<unsigned long>(out.peakLevel[c]));
    }
    return MeasureStatus::Ok;
}

}  // namespace qv::analysis
