#pragma once
// Every frame the simulator serves carries its sequence number in the first 32
// pixels of its top row, one bit per pixel, least significant bit first:
//  - YUV frames (U, Y0, V, Y1 order): a set bit is Y = 235, a clear bit Y = 16,
//    with U = V = 128, so the stamp survives a conversion to RGB as white and
//    black pixels (grey level above 128 means 1);
//  - raw frames (2 bytes per pixel, little-endian): a set bit is 4095, a clear
//    bit 0.
// Numbers start at 0 with the first frame the server produces and grow by one
// per frame across all connections, so a reader can tell a lost or reordered
// frame. Frames narrower than 32 pixels carry no stamp.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qv::sim {

inline constexpr int kStampPixels = 32;

inline void stampYuv(std::uint8_t* row0, int width, std::uint32_t seq) {
    if (width < kStampPixels) return;
    for (int i = 0; i < kStampPixels; i += 2) {
        std::uint8_t* p = row0 + i * 2;
        p[0] = 128;
        p[1] = (seq >> i) & 1 ? 235 : 16;
        p[2] = 128;
        p[3] = (seq >> (i + 1)) & 1 ? 235 : 16;
    }
}

inline void stampRaw(std::uint8_t* row0, int width, std::uint32_t seq) {
    if (width < kStampPixels) return;
    for (int i = 0; i < kStampPixels; ++i) {
        std::uint16_t v = (seq >> i) & 1 ? 4095 : 0;
        row0[i * 2] = std::uint8_t(v);
        row0[i * 2 + 1] = std::uint8_t(v >> 8);
    }
}

// Reads the stamp of a YUV frame (U, Y0, V, Y1 bytes); nullopt if too short.
inline std::optional<std::uint32_t> yuvFrameSequence(const std::uint8_t* frame, std::size_t len) {
    if (len < kStampPixels * 2) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < kStampPixels; ++i)
        if (frame[i * 2 + 1] > 128) v |= 1u << i;
    return v;
}

// Reads the stamp of a raw frame (2 bytes per pixel).
inline std::optional<std::uint32_t> rawFrameSequence(const std::uint8_t* frame, std::size_t len) {
    if (len < kStampPixels * 2) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < kStampPixels; ++i) {
        unsigned s = frame[i * 2] | (frame[i * 2 + 1] << 8);
        if (s > 2048) v |= 1u << i;
    }
    return v;
}

// Reads the stamp of a frame already converted to 24-bit pixels (any byte order).
inline std::optional<std::uint32_t> bgrFrameSequence(const std::uint8_t* frame, std::size_t len) {
    if (len < kStampPixels * 3) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < kStampPixels; ++i)
        if (frame[i * 3 + 1] > 128) v |= 1u << i;
    return v;
}

}  // namespace qv::sim
