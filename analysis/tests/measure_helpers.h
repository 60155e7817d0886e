#pragma once
// Tiny synthetic pictures for the measurement tests.
#include <cstdint>
#include <functional>

#include "imaging/image.h"

namespace qv::analysis::test {

using qv::BgrImage;

// A picture whose pixel (x, y) is f(x, y) -> {r, g, b}.
struct Px {
    int r, g, b;
};
inline BgrImage makeImage(int w, int h, const std::function<Px(int, int)>& f) {
    BgrImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Px p = f(x, y);
            std::uint8_t* d = img.pixel(x, y);
            d[0] = std::uint8_t(p.b);
            d[1] = std::uint8_t(p.g);
            d[2] = std::uint8_t(p.r);
        }
    return img;
}
inline BgrImage grey(int w, int h, int level) {
    return makeImage(w, h, [=](int, int) { return Px{level, level, level}; });
}

}  // namespace qv::analysis::test
