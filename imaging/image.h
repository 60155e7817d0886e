#pragma once
// A 24-bit picture in memory: rows top to bottom, each pixel B, G, R.
// This is the one picture type shared by imaging/, analysis/, sim/ and cli/;
// the GUI wraps the same bytes in a QImage (Format_BGR888) without copying.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct BgrImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;  // width * height * 3 bytes, no row padding

    BgrImage() = default;
    BgrImage(int w, int h) : width(w), height(h), data(std::size_t(w) * std::size_t(h) * 3) {}

    bool empty() const { return width <= 0 || height <= 0; }
    std::size_t stride() const { return std::size_t(width) * 3; }
    std::uint8_t* row(int y) { return data.data() + std::size_t(y) * stride(); }
    const std::uint8_t* row(int y) const { return data.data() + std::size_t(y) * stride(); }
    std::uint8_t* pixel(int x, int y) { return row(y) + std::size_t(x) * 3; }
    const std::uint8_t* pixel(int x, int y) const { return row(y) + std::size_t(x) * 3; }
};

}  // namespace qv
