/*
 * Works out how large the statistics picture is shown, the centred region preselected on it, and
 * the mean colour of a display region in source pixels. displaySize sets the scale that toSource
 * and regionMean use to map display positions back to the picture, so a region from preselect must
 * be measured with the scale of the same display.
 */
#include "analysis/awbview.h"

#include <algorithm>
#include <cmath>

namespace qv::analysis::awbview {

namespace {
constexpr int kFullUpTo = 1100, kTwoThirdsUpTo = 1500;
}

Display displaySize(int width, int height) {
    if (width <= kFullUpTo) return {width, height, 1.0};
    // Example: a 1200 x 900 picture is shown at 800 x 600, and display x 799 maps to source
    // trunc(1198.5) = 1198.
    if (width <= kTwoThirdsUpTo) return {width * 2 / 3, height * 2 / 3, 1.5};
    return {width / 2, height / 2, 2.0};
}

int toSource(int displayPos, double scale) { return int(std::trunc(displayPos * scale)); }

Roi preselect(int percent, int displayWidth, int displayHeight) {
    percent = std::clamp(percent, 0, 100);
    // Example: 60 percent of an 800-wide display gives left 800 x 40 / 200 = 160 and right 160 x
    // 800 / 200 = 640.
    return {displayWidth * (100 - percent) / 200, displayHeight * (100 - percent) / 200,
            (percent + 100) * displayWidth / 200, (percent + 100) * displayHeight / 200};
}

Mean regionMean(const std::uint8_t* rgb, std::size_t stride, int width, int height, const Roi& r, double scale) {
    // Taking min and max first makes a reversed drag the same region, and the clamps keep the
    // corners on the picture.
    const int l = std::max(0, toSource(std::min(r.left, r.right), scale));
    const int t = std::max(0, toSource(std::min(r.top, r.bottom), scale));
    const int rt = std::min(width - 1, toSource(std::max(r.left, r.right), scale));
    const int b = std::min(height - 1, toSource(std::max(r.top, r.bottom), scale));
    Mean m;
    if (!rgb || l > rt || t > b) return m;
    double sum[3] = {0, 0, 0};
    for (int y = t; y <= b; ++y) {
        const std::uint8_t* p = rgb + std::size_t(y) * stride + std::size_t(l) * 3;
        for (int x = l; x <= rt; ++x, p += 3)
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
    // Both corners are inclusive; the check above guarantees l <= rt and t <= b, so the count is
    // at least 1.
    m.pixels = std::size_t(rt - l + 1) * std::size_t(b - t + 1);
    m.r = float(sum[0] / double(m.pixels));
    m.g = float(sum[1] / double(m.pixels));
    m.b = float(sum[2] / double(m.pixels));
    return m;
}

}  // namespace qv::analysis::awbview
