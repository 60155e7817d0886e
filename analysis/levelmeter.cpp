/*
 * Measures per-column averages of a ROI. Each row is loaded into float planes and added column by
 * column into four running sums (R, G, B and weighted luma). These sums are divided by the row
 * count into four column profiles. Each profile is then reduced to max, min, average, median and
 * standard deviation, shown in a 5 x 6 text grid. The planes, sums and scratch buffers live in the
 * result.
 */
#include "analysis/levelmeter.h"

#include <algorithm>
#include <cmath>

#include "analysis/simdrows.h"

namespace qv::analysis {

namespace {

using namespace simd;

// Adds one row to the column sums, eight columns at a time. Each column's sum
// still grows row by row in the window's order, so the floats match.
QV_SIMD_CLONES
void addRow(const float* R, const float* G, const float* B, int padded, float* sr, float* sg, float* sb, float* sy) {
    // Works on whole lanes up to padded, so every plane and sum buffer must hold padded floats;
    // columns past the ROI width are never read back.
    for (int x = 0; x < padded; x += kLanes) {
        const v8f r = loadF(R + x), g = loadF(G + x), b = loadF(B + x);
        storeF(sr + x, loadF(sr + x) + r);
        storeF(sg + x, loadF(sg + x) + g);
        storeF(sb + x, loadF(sb + x) + b);
        // Luma is formed per pixel in float and added like the channels, so each column's Y sum is
        // the running sum of its pixels' luma.
        storeF(sy + x, loadF(sy + x) + (splat(0.299f) * r + splat(0.587f) * g + splat(0.114f) * b));
    }
}

}  // namespace

// Sorts a copy into scratch for max, min and median. The median is the upper middle for even n; n
// = 4 uses index 2. Average and population standard deviation (divided by n) use float sums in
// input order, and an empty input returns default stats.
ChannelStats profileStats(const std::vector<float>& values, std::vector<float>& scratch) {
    ChannelStats s;
    const std::size_t n = values.size();
    if (n == 0) return s;
    scratch.assign(values.begin(), values.end());
    std::sort(scratch.begin(), scratch.end());
    s.max = scratch.back();
    s.min = scratch.front();
    s.median = scratch[n / 2];
    float sum = 0.0f;
    for (float v : values) sum += v;
    s.avg = sum / float(n);
    float sq = 0.0f;
    for (float v : values) {
        float d = v - s.avg;
        sq += d * d;
    }
    s.stdDev = std::sqrt(sq / float(n));
    return s;
}

MeasureStatus measureLevelMeter(const BgrImage& image, const Roi& roi, LevelMeterResult& out) {
    out.place(roi);
    if (roi.width() < kLevelMeterMinSide || roi.height() < kLevelMeterMinSide) {
        out.grid = tooSmallGrid(roi.width(), roi.height());
        return MeasureStatus::TooSmall;
    }
    if (!roiInside(image, roi)) return MeasureStatus::Outside;

    const int w = roi.width();
    const int h = roi.height();
    // padded is read after reserve(w), which prepares the planes for this width.
    out.planes.reserve(w);
    const int padded = out.planes.padded;
    // The four sums sit back to back, padded floats each, and are zeroed on every call.
    out.sums.assign(4 * std::size_t(padded), 0.0f);
    float* sr = out.sums.data();
    float* sg = sr + padded;
    float* sb = sg + padded;
    float* sy = sb + padded;
    for (int y = roi.top; y < roi.bottom; ++y) {
        out.planes.load(image.pixel(roi.left, y));
        addRow(out.planes.r.data(), out.planes.g.data(), out.planes.b.data(), padded, sr, sg, sb, sy);
    }
    // Dividing each column sum by the height gives the mean level of that column.
    const float fh = float(h);
    for (int c = 0; c < 4; ++c) {
        auto& prof = out.profile[std::size_t(c)];
        prof.resize(std::size_t(w));
        const float* src = out.sums.data() + std::size_t(c) * std::size_t(padded);
        for (int i = 0; i < w; ++i) prof[std::size_t(i)] = src[i] / fh;
    }

    static const char* const kRows[4] = {"R:", "G:", "B:", "Y:"};
    out.grid.redFont = false;
    out.grid.cells.assign(5, std::vector<std::string>(6));
    const char* head[6] = {"", "Max.", "Min.", "Avg.", "Median", "StdDev."};
    for (int c = 0; c < 6; ++c) out.grid.cells[0][std::size_t(c)] = head[c];
    for (int c = 0; c < 4; ++c) {
        // The statistics are taken over the column means, not over single pixels.
        out.stats[std::size_t(c)] = profileStats(out.profile[std::size_t(c)], out.scratch);
        const ChannelStats& s = out.stats[std::size_t(c)];
        auto& row = out.grid.cells[std::size_t(c) + 1];
        row[0] = kRows[c];
        row[1] = format("%.2f", double(s.max));
        row[2] = format("%.2f", double(s.min));
        row[3] = format("%.2f", double(s.avg));
        row[4] = format("%.2f", double(s.median));
        row[5] = format("%.2f", double(s.stdDev));
    }
    return MeasureStatus::Ok;
}

}  // namespace qv::analysis
