#pragma once
// The driver values and the register 8 bits a calibration page reads and
// keeps at "Init", replaces with neutral values while the engineer works, and
// writes back at its end. A value that cannot be read is neither changed nor
// written back later: the camera never gets a value nobody read.
#include <cstdint>
#include <optional>
#include <vector>

namespace qv {
class TMyInputDev;
}

namespace qv::pages {

struct KeptValue {
    std::uint32_t get, set;
    std::vector<std::uint8_t> neutral;  // its length is the transfer length
    bool onlyWhenDifferent = false;     // written only when the value read is not neutral
};

// A 32-bit value of n bytes; three 32-bit values; eight bytes of one value.
std::vector<std::uint8_t> word32(std::int32_t v);
std::vector<std::uint8_t> triple32(std::int32_t v);
std::vector<std::uint8_t> bytes8(std::uint8_t v);

// A 32-bit switch kept and set to 0.
KeptValue keptZero(std::uint32_t get, std::uint32_t set);
// Both white balance gain triples, kept and set to unity (1024 = x1).
std::vector<KeptValue> keptUnityGains();

class KeptValues {
public:
    // `values` in the order they are kept and restored; register 8 after
    // them, written back ANDed with `reg8Mask`.
    KeptValues(std::vector<KeptValue> values, std::uint32_t reg8Mask);
    void keepAndNeutralise(TMyInputDev& dev);
    void restore(TMyInputDev& dev);

private:
    std::vector<KeptValue> values_;
    std::uint32_t reg8Mask_;
    std::vector<std::optional<std::vector<std::uint8_t>>> kept_;
    std::optional<std::uint32_t> reg8_;
};

}  // namespace qv::pages
