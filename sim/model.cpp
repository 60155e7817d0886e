#include "sim/model.h"

#include <algorithm>
#include <cstring>

namespace qv::sim {

namespace {
// Eight colour bars (white, yellow, cyan, green, magenta, red, blue, black) in Y, U, V.
constexpr std::uint8_t kBars[8][3] = {
    {235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
    {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128},
};
}  // namespace

Model::Model(std::uint64_t seed) : seed_(seed) {}

void Model::setOutput(int width, int height, bool raw) {
    if (width == width_ && height == height_ && raw == raw_) return;
    width_ = width;
    height_ = height;
    raw_ = raw;
    buildPattern();
}

// A test pattern two frames wide: colour bars over the top two thirds and a
// grey ramp below; each frame shows a window of it shifted by eight pixels, so
// the picture visibly moves.
void Model::buildPattern() {
    const int pw = width_ * 2;
    pattern_.assign(std::size_t(pw) * height_ * 2, 0);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = pattern_.data() + std::size_t(y) * pw * 2;
        const bool ramp = y >= height_ * 2 / 3;
        for (int x = 0; x < pw; x += 2) {
            int xf = x % width_;
            std::uint8_t Y, U, V;
            if (ramp) {
                Y = std::uint8_t(16 + (219 * xf) / std::max(1, width_ - 1));
                U = V = 128;
            } else {
                const auto& b = kBars[std::min(7, xf * 8 / std::max(1, width_))];
                Y = b[0];
                U = b[1];
                V = b[2];
            }
            if (raw_) {
                // 12-bit Bayer (R G / G B) of the same picture, roughly.
                int r = std::clamp(int(Y + 1.402 * (V - 128)), 0, 255) << 4;
                int g = std::clamp(int(Y - 0.344 * (U - 128) - 0.714 * (V - 128)), 0, 255) << 4;
                int bl = std::clamp(int(Y + 1.772 * (U - 128)), 0, 255) << 4;
                int a = (y & 1) ? g : r, c = (y & 1) ? bl : g;
                row[x * 2] = std::uint8_t(a);
                row[x * 2 + 1] = std::uint8_t(a >> 8);
                row[x * 2 + 2] = std::uint8_t(c);
                row[x * 2 + 3] = std::uint8_t(c >> 8);
            } else {
                row[x * 2] = U;
                row[x * 2 + 1] = Y;
                row[x * 2 + 2] = V;
                row[x * 2 + 3] = Y;
            }
        }
    }
}

void Model::renderFrame(std::uint8_t* out, std::uint32_t seq) {
    const std::size_t rowBytes = std::size_t(width_) * 2;
    const std::size_t shift = (std::size_t(seq) * 8 % std::size_t(width_ & ~1 ? width_ & ~1 : 2)) * 2;
    for (int y = 0; y < height_; ++y)
        std::memcpy(out + y * rowBytes, pattern_.data() + std::size_t(y) * rowBytes * 2 + shift,
                    rowBytes);
}

void Model::applyCfg(const std::vector<std::uint8_t>&) {}
void Model::onValue(std::uint32_t, const std::uint8_t*, std::size_t) {}
bool Model::liveValue(std::uint32_t, std::int64_t&) const { return false; }
void Model::defaultValue(std::uint32_t, std::uint8_t*, std::size_t) const {}

}  // namespace qv::sim
