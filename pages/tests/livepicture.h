#pragma once
// The live picture of a simulated camera as the main window shows it: one
// frame fetched on the image connection and converted to B, G, R.
#include <QImage>
#include <cstring>
#include <vector>

#include "imaging/formatconversion.h"
#include "imaging/image.h"
#include "link/deviceinf.h"

namespace qv::pages::test {

inline BgrImage livePicture(TMyInputDev& dev) {
    int w = 0, h = 0;
    if (!dev.GetFrameSize(w, h)) return {};
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 2);
    if (dev.GrabFrame(frame.data(), std::uint32_t(frame.size())) != frame.size()) return {};
    BgrImage img(w, h);
    UyvyToBgrFull(frame.data(), img.data.data(), w, h, true);
    return img;
}

inline QImage toQImage(const BgrImage& img) {
    QImage q(img.width, img.height, QImage::Format_BGR888);
    for (int y = 0; y < img.height; ++y) std::memcpy(q.scanLine(y), img.row(y), img.stride());
    return q;
}

// Mean of one colour (0 B, 1 G, 2 R) over columns x0..x1-1 and rows y0..y1-1.
inline double channelMean(const BgrImage& img, int byte, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += img.pixel(x, y)[byte];
    return sum / (double(x1 - x0) * (y1 - y0));
}

}  // namespace qv::pages::test
