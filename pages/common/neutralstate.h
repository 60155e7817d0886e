#pragma once
// The neutral state some QV5320 calibration pages put the ISP in while the
// user tunes one stage: function bits changed in registers, automatic
// functions switched off and the colour matrices made neutral (identity
// colour matrix, default RGB to YCbCr). Leaving puts back what entering
// changed; the colour matrices keep their neutral values.
#include <cstdint>
#include <optional>
#include <vector>

namespace qv {
class TMyInputDev;
}

namespace qv::pages {

// A register read, kept, and written back as (value & andMask) | orMask.
struct RegBits {
    std::uint32_t address;
    std::uint32_t andMask = 0xFFFFFFFF;
    std::uint32_t orMask = 0;
};
// A driver switch read, kept and set to 0.
struct DriverSwitch {
    std::uint32_t get, set;
};

struct NeutralStateDesc {
    std::vector<RegBits> regs;
    // Written 0 on entering and 1 on leaving (0: the page has none).
    std::uint32_t tuningSwitch = 0;
    std::vector<DriverSwitch> switches;
};

class NeutralState {
public:
    explicit NeutralState(NeutralStateDesc desc) : desc_(std::move(desc)) {}
    // A register or switch that cannot be read is left as it is (and not
    // restored later): the camera never gets a value nobody read.
    void enter(TMyInputDev& dev);
    void leave(TMyInputDev& dev);

private:
    NeutralStateDesc desc_;
    std::vector<std::optional<std::uint32_t>> regs_;
    std::vector<std::optional<std::int32_t>> switches_;
};

}  // namespace qv::pages
