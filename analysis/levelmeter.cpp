#include "analysis/levelmeter.h"

#include <algorithm>
#include <cmath>

namespace qv::analysis {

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
    out.roiLeft = roi.left;
    out.roiTop = roi.top;
    out.roiWidth = roi.width();
    out.roiHeight = roi.height();
    if (roi.width() < kLevelMeterMinSide || roi.height() < kLevelMeterMinSide) {
        out.grid = tooSmallGrid(roi.width(), roi.height());
        return MeasureStatus::TooSmall;
    }
    if (!roiInside(image, roi)) return MeasureStatus::Outside;

    const int w = roi.width();
    const int h = roi.height();
    for (auto& p : out.profile) p.assign(std::size_t(w), 0.0f);
    float* pr = out.profile[0].data();
    float* pg = out.profile[1].data();
    float* pb = out.profile[2].data();
    float* py = out.profile[3].data();
    // Rows outer, columns inner: each column's sum grows row by row in the
    // same order as the window adds them, so the float results match.
    for (int y = roi.top; y < roi.bottom; ++y) {
        const std::uint8_t* p = image.pixel(roi.left, y);
        for (int i = 0; i < w; ++i, p += 3) {
            float b = p[0], g = p[1], r = p[2];
            pr[i] += r;
            pg[i] += g;
            pb[i] += b;
            py[i] += lumaF(r, g, b);
        }
    }
    const float fh = float(h);
    for (auto& prof : out.profile)
        for (float& v : prof) v /= fh;

    static const char* const kRows[4] = {"R:", "G:", "B:", "Y:"};
    out.grid.redFont = false;
    out.grid.cells.assign(5, std::vector<std::string>(6));
    const char* head[6] = {"", "Max.", "Min.", "Avg.", "Median", "StdDev."};
    for (int c = 0; c < 6; ++c) out.grid.cells[0][std::size_t(c)] = head[c];
    for (int c = 0; c < 4; ++c) {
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
