/*
 * Converts the black level offsets between configuration keys, scroll bar positions and register
 * words. Each register word packs two signed offsets as 12-bit fields in bits 0..11 and 16..27.
 */
#include "analysis/blacklevel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/cfgtext.h"
#include "analysis/ispinit.h"

namespace qv::analysis::ob {

namespace {
constexpr std::uint32_t kField = 0xFFF;              // one 12-bit offset
constexpr std::uint32_t kHighFields = 0x0FFFFFFF;    // the upper offset stays in bits 16..27
constexpr std::uint32_t kKeepBit = 2;                // register 8 bit 1 stays set

std::uint32_t pair(std::int32_t low, std::int32_t high) {
    // Example: low -4 gives 0xFFC; high -8 shifted is 0xFFF80000 and masked 0x0FF80000, so the
    // word is 0x0FF80FFC.
    return ((std::uint32_t(high) << 16) & kHighFields) | (std::uint32_t(low) & kField);
}
}  // namespace

Model load(const KeyReader& read) {
    Model m;
    const auto v = cfgList(read("ob", "0,0,0,0"), 4);
    for (std::size_t i = 0; i < v.size(); ++i) m.ob[i] = std::int16_t(v[i]);
    m.enable = cfgInt(read("enable", "0")) != 0 ? 1 : 0;
    return m;
}

KeyTexts keys(const Model& m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d, %d, %d, %d", m.ob[0], m.ob[1], m.ob[2], m.ob[3]);
    return {{"ob", buf}, {"enable", std::to_string(m.enable)}};
}

// Division truncates toward zero: -10 gives 2; a positive offset gives a negative quotient,
// clamped to 0.
int positionOf(std::int32_t offset) { return std::clamp(offset / kStep, 0, kMaxPosition); }

std::vector<RegWrite> registers(const Offsets& ob) {
    return {{reg::kBlackLevel, pair(ob[kR], ob[kGr])}, {reg::kBlackLevel + 4, pair(ob[kGb], ob[kB])}};
}

ControlInit initControl(Chip chip, std::uint32_t reg8) {
    // The kept value always has bit 1 set; the written value is that with the page's init mask
    // applied.
    const std::uint32_t kept = reg8 | kKeepBit;
    return {kept, kept & initControlMask(chip, InitPage::BlackLevel)};
}

}  // namespace qv::analysis::ob
