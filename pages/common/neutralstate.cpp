/*
 * Puts the ISP into the neutral state a NeutralStateDesc describes and takes it back out. enter
 * reads each listed register and driver switch, keeps what it read in regs_ and switches_ at the
 * same index as the descriptor entry, and only then changes it. leave writes back just the kept
 * values in that index order and clears them, so a second leave without a new enter writes
 * nothing.
 */
#include "pages/common/neutralstate.h"

#include "analysis/ispinit.h"
#include "link/deviceinf.h"

namespace qv::pages {

void NeutralState::enter(TMyInputDev& dev) {
    regs_.clear();
    for (const RegBits& r : desc_.regs) {
        std::uint32_t v = 0;
        const bool read = dev.ReadReg(r.address, v);
        regs_.push_back(read ? std::optional(v) : std::nullopt);
        // For example, a read of 0x1234 with andMask 0xFF00 and orMask 0x1 writes 0x1201.
        if (read) dev.WriteReg(r.address, (v & r.andMask) | r.orMask);
    }
    if (desc_.tuningSwitch) {
        const std::int32_t off = 0;
        dev.IoctlWrite(desc_.tuningSwitch, &off, 4);
    }
    switches_.clear();
    for (const DriverSwitch& s : desc_.switches) {
        std::int32_t v = 0;
        const bool read = dev.IoctlRead(s.get, &v, 4);
        switches_.push_back(read ? std::optional(v) : std::nullopt);
        const std::int32_t off = 0;
        if (read) dev.IoctlWrite(s.set, &off, 4);
    }
    for (const analysis::RegWrite& w : analysis::initMatrixRegisters()) dev.WriteReg(w.address, w.value);
}

void NeutralState::leave(TMyInputDev& dev) {
    for (std::size_t i = 0; i < regs_.size(); ++i)
        if (regs_[i]) dev.WriteReg(desc_.regs[i].address, *regs_[i]);
    if (desc_.tuningSwitch) {
        const std::int32_t on = 1;
        dev.IoctlWrite(desc_.tuningSwitch, &on, 4);
    }
    for (std::size_t i = 0; i < switches_.size(); ++i)
        if (switches_[i]) dev.IoctlWrite(desc_.switches[i].set, &*switches_[i], 4);
    regs_.clear();
    switches_.clear();
}

}  // namespace qv::pages
