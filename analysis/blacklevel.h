#pragma once
// Black level (optical black): the offsets the ISP adds to the four Bayer
// channels before anything else, the keys of section "CO" and the register
// writes of the black level page's "Init".
//
// The page moves three scroll bars of 0 .. 80 steps; a step is -4 codes, so
// the offsets it produces are the multiples of -4 in 0 .. -320. Both greens
// take the G row. The camera takes the offsets as 12-bit two's complement
// pairs: register 0x108 holds R (bits 0..11) and Gr (bits 16..27), 0x10C Gb
// and B.
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/reglist.h"
#include "link/codes.h"

namespace qv::analysis::ob {

constexpr const char* kSection = "CO";
constexpr int kStep = -4;         // codes per scroll bar step
constexpr int kMaxPosition = 80;  // the scroll bars' range is 0 .. 80

// Channel order of the offsets.
enum Channel { kR = 0, kGr = 1, kGb = 2, kB = 3 };
using Offsets = std::array<std::int32_t, 4>;

struct Model {
    Offsets ob{};    // R, Gr, Gb, B
    int enable = 0;  // carried through the file only; any non-zero value reads as 1
    bool operator==(const Model&) const = default;
};

// `ob` ("0,0,0,0"; items read as 16-bit signed numbers) and `enable` ("0").
Model load(const KeyReader& read);
// `ob` written as "%d, %d, %d, %d", then `enable`.
KeyTexts keys(const Model& model);

// The scroll bar position showing an offset: offset / -4, truncated toward
// zero, limited to the bar's range (a positive offset gives 0).
int positionOf(std::int32_t offset);
// The offset a position stands for.
constexpr std::int32_t offsetAt(int position) { return kStep * position; }

// Registers 0x108 and 0x10C, in that order.
std::vector<RegWrite> registers(const Offsets& ob);

// Register 8 at "Init": bit 1 is set in what Restore writes back; the value
// written is that with the page's mask applied.
struct ControlInit {
    std::uint32_t kept, written;
};
ControlInit initControl(Chip chip, std::uint32_t reg8);
// Register 12 (QV5320 only): "Init" clears bit 21.
constexpr std::uint32_t kReg12 = 0x0C;
constexpr std::uint32_t kReg12InitMask = 0xFFDFFFFF;

}  // namespace qv::analysis::ob
