/*
 * Turns a drag on the reduced picture into 24 patch rectangles and averages each one over the
 * full-resolution BGR picture. displayScale gives the reduction, and layout places the patches in
 * display coordinates. measure maps the patches back through the display scale before summing,
 * then runs the grey-patch check on the averages.
 */
#include "analysis/patches.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv::analysis::patches {

const char* const kGreyWarning = "AWB result probably is wrong!";

Display displayScale(int w, int h) {
    if (w <= 1100) return {w, h, 1.0};
    // Example: w = 1280 gives trunc(853.33) = 853 display pixels at scale 1.5.
    if (w <= 1500) return {int(std::trunc(w * 0.6666666666666666)), int(std::trunc(h * 0.6666666666666666)), 1.5};
    return {w / 2, h / 2, 2.0};
}

std::optional<Layout> layout(int left, int top, int right, int bottom) {
    if (right < left || bottom < top) return std::nullopt;
    const float cellW = float(right - left) / kCols;
    const float cellH = float(bottom - top) / kRows;
    // cellW x 8 x 0.03125 is a quarter cell, rounded half up. With a 600 x 400 drag, cells are 100
    // x 100 and margins 25, so patch 0 spans 25..74 on both axes.
    const float marginX = std::floor(cellW * 8 * 0.03125f + 0.5f);
    const float marginY = std::floor(cellH * 8 * 0.03125f + 0.5f);
    const float innerW = cellW - 2 * marginX;
    const float innerH = cellH - 2 * marginY;
    Layout l;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            Rect& p = l[r * kCols + c];
            p.left = int(std::trunc(std::floor(c * cellW + 0.5f) + left + marginX));
            p.top = int(std::trunc(std::floor(r * cellH + 0.5f) + top + marginY));
            p.right = int(std::trunc(p.left + innerW - 1));
            p.bottom = int(std::trunc(p.top + innerH - 1));
        }
    return l;
}

Measurement measure(const BgrImage& full, const Layout& rects, double scale) {
    Measurement m;
    for (int i = 0; i < kCols * kRows; ++i) {
        const Rect& r = rects[i];
        const int x0 = std::max(0, int(std::trunc(r.left * scale)));
        const int y0 = std::max(0, int(std::trunc(r.top * scale)));
        // Clamping to the picture can leave x0 > x1 or y0 > y1. The loops then run zero times and
        // the patch counts as empty.
        const int x1 = std::min(full.width - 1, int(std::trunc(r.right * scale)));
        const int y1 = std::min(full.height - 1, int(std::trunc(r.bottom * scale)));
        std::uint64_t sr = 0, sg = 0, sb = 0, n = 0;
        for (int y = y0; y <= y1; ++y) {
            // Pixels are three bytes in B, G, R order along the row, hence the step of 3 and the
            // reversed indexes.
            const std::uint8_t* p = full.pixel(x0, y);
            for (int x = x0; x <= x1; ++x, p += 3) {
                sb += p[0];
                sg += p[1];
                sr += p[2];
                ++n;
            }
        }
        m.count[i] = int(n);
        if (n == 0) {
            m.emptyPatch = true;
            continue;
        }
        m.mean.R[i] = int(sr / n);
        m.mean.G[i] = int(sg / n);
        m.mean.B[i] = int(sb / n);
    }
    m.greyWarning = greyWarning(m.mean);
    return m;
}

bool greyWarning(const ccm::Patches& p) {
    for (int i : {19, 20, 21}) {
        const double R = p.R[i], G = p.G[i], B = p.B[i];
        const double cb = -0.169 * R - 0.331 * G + 0.5 * B;
        const double cr = 0.5 * R - 0.419 * G - 0.081 * B;
        // Example: R = G = 100 and B = 110 give Cb = 5.0 and Cr = -0.81, and trunc(5.81) = 5 > 3
        // sets the warning. Equal R, G and B give 0 for both.
        if (std::abs(std::trunc(cb - cr)) > 3) return true;
    }
    return false;
}

}  // namespace qv::analysis::patches
