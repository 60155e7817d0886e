#pragma once
// The small parameter blocks of the QV5320's contrast enhancement and colour
// interpolation stages, as the driver takes them (little-endian).
#include <array>
#include <cstdint>

namespace qv::analysis {

// Colour interpolation: edge threshold, frequency threshold and frequency
// blend, one 16-bit field each.
namespace ci {
struct Params {
    std::uint32_t edgeDth = 64;
    std::uint32_t freqTh = 0;
    std::uint32_t freqBlend = 8;
    bool operator==(const Params&) const = default;
};
inline constexpr std::size_t kBlockBytes = 6;
using Block = std::array<std::uint8_t, kBlockBytes>;
// Each value keeps its low 16 bits.
Block pack(const Params& p);
Params unpack(const Block& b);
}  // namespace ci

// Contrast enhancement: seven 32-bit values.
namespace ce {
struct Params {
    std::int32_t bghno0 = 16, bgvno0 = 9, bghno1 = 5, bgvno1 = 3;
    std::int32_t blend = 239, strength = 20, threshold = 3;
};
inline constexpr std::size_t kBlockBytes = 28;
using Block = std::array<std::uint8_t, kBlockBytes>;
// Both horizontal counts first, then the vertical ones, the blend, the
// threshold and last the strength.
Block pack(const Params& p);
}  // namespace ce

}  // namespace qv::analysis
