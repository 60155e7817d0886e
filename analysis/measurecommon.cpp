/*
 * Implements the measurement helpers declared in measurecommon.h: the ROI bounds check,
 * printf-style formatting into a string, the too-small error grid (built on the width/height text)
 * and the centred thumbnail fit.
 */
#include "analysis/measurecommon.h"

#include <cstdarg>
#include <cstdio>

namespace qv::analysis {

bool roiInside(const BgrImage& image, const Roi& roi) {
    // Right and bottom are exclusive, so right == image.width is accepted. The data-size test also
    // rejects a picture whose BGR buffer is shorter than width x height x 3 bytes.
    return roi.left >= 0 && roi.top >= 0 && roi.width() >= 1 && roi.height() >= 1 &&
           roi.right <= image.width && roi.bottom <= image.height &&
           image.data.size() >= std::size_t(image.width) * std::size_t(image.height) * 3;
}

std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf returns the full length the text needs, even when buf is too small.
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    if (std::size_t(n) < sizeof buf) return std::string(buf, std::size_t(n));
    // Retry with exactly n characters plus the terminator. va_start is called again because the
    // first pass used up ap.
    std::string big(std::size_t(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(std::size_t(n));
    return big;
}

std::string widthHeightText(int roiWidth, int roiHeight) {
    return format("Width(%d), Height(%d)", roiWidth, roiHeight);
}

TextGrid tooSmallGrid(int roiWidth, int roiHeight, const std::string& firstCell) {
    TextGrid g;
    g.redFont = true;
    g.cells = {{firstCell, ""}, {"Error (Too Small)", widthHeightText(roiWidth, roiHeight)}};
    return g;
}

ThumbRect fitThumbnail(int roiWidth, int roiHeight, int thumbW, int thumbH) {
    ThumbRect r;
    if (roiWidth <= 0 || roiHeight <= 0 || thumbW <= 0 || thumbH <= 0) return r;
    // The windows hold the ratio and the sizes as 32-bit floats.
    float ratio = float(roiWidth) / float(roiHeight);
    float dw, dh;
    // Portrait ROI, height-led: 100 x 200 into 160 x 120 gives ratio 0.5, dh 120, dw 60, placed at
    // x 50, y 0.
    if (roiWidth < roiHeight) {
        dh = float(thumbH);
        dw = dh * ratio;
        if (float(thumbW) < dw) {
            dw = float(thumbW);
            dh = float(thumbW) / ratio;
        }
    } else {
        // Landscape or square ROI, width-led: 200 x 100 into 160 x 120 gives dw 160, dh 80, placed
        // at x 0, y 20.
        dw = float(thumbW);
        dh = dw / ratio;
        if (float(thumbH) < dh) {
            dh = float(thumbH);
            dw = ratio * float(thumbH);
        }
    }
    r.x = int((float(thumbW) - dw) * 0.5f);
    r.y = int((float(thumbH) - dh) * 0.5f);
    r.width = int(dw);
    r.height = int(dh);
    return r;
}

}  // namespace qv::analysis
