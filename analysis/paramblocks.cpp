/*
 * Packs parameter structs into fixed byte blocks and back, little-endian. ci::Params uses three
 * 16-bit fields at offsets 0, 2 and 4. ce::Params uses seven signed 32-bit fields at 4-byte steps.
 */
#include "analysis/paramblocks.h"

namespace qv::analysis {

namespace {
template <std::size_t N>
void put16(std::array<std::uint8_t, N>& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
template <std::size_t N>
void put32(std::array<std::uint8_t, N>& b, std::size_t at, std::int32_t v) {
    put16(b, at, std::uint32_t(v));
    // The low half goes first, so a negative value is stored as its two's-complement bytes.
    put16(b, at + 2, std::uint32_t(v) >> 16);
}
std::uint32_t get16(const ci::Block& b, std::size_t at) { return std::uint32_t(b[at] | (b[at + 1] << 8)); }
}  // namespace

ci::Block ci::pack(const Params& p) {
    Block b{};
    put16(b, 0, p.edgeDth);
    put16(b, 2, p.freqTh);
    put16(b, 4, p.freqBlend);
    return b;
}

ci::Params ci::unpack(const Block& b) { return {get16(b, 0), get16(b, 2), get16(b, 4)}; }

ce::Block ce::pack(const Params& p) {
    Block b{};
    // This order fixes the layout: bghno0 at offset 0 through strength at offset 24.
    const std::int32_t order[] = {p.bghno0, p.bghno1, p.bgvno0, p.bgvno1, p.blend, p.threshold, p.strength};
    for (std::size_t i = 0; i < std::size(order); ++i) put32(b, 4 * i, order[i]);
    return b;
}

}  // namespace qv::analysis
