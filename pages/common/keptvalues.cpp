/*
 * Builds the neutral byte payloads and keeps, neutralises and restores driver values and register
 * 8 around a calibration. keepAndNeutralise reads each value in order, records it or an empty
 * slot, and writes its neutral bytes; restore writes back only the recorded slots, then register
 * 8, and forgets them all. restore only has something to write after keepAndNeutralise.
 */
#include "pages/common/keptvalues.h"

#include "link/codes.h"
#include "link/deviceinf.h"

namespace qv::pages {

// Least significant byte first: 1024 gives 00 04 00 00.
std::vector<std::uint8_t> word32(std::int32_t v) {
    const auto u = std::uint32_t(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

// Twelve bytes: the same 32-bit value three times over.
std::vector<std::uint8_t> triple32(std::int32_t v) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::uint8_t> w = word32(v);
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

std::vector<std::uint8_t> bytes8(std::uint8_t v) { return std::vector<std::uint8_t>(8, v); }

KeptValue keptZero(std::uint32_t get, std::uint32_t set) { return {get, set, word32(0)}; }

std::vector<KeptValue> keptUnityGains() {
    constexpr std::int32_t kUnityGain = 1024;
    return {{AWB_IOC_GET_GAIN_A, AWB_IOC_SET_GAIN_A, triple32(kUnityGain)},
            {AWB_IOC_GET_GAIN_B, AWB_IOC_SET_GAIN_B, triple32(kUnityGain)}};
}

KeptValues::KeptValues(std::vector<KeptValue> values, std::uint32_t reg8Mask)
    : values_(std::move(values)), reg8Mask_(reg8Mask) {}

void KeptValues::keepAndNeutralise(TMyInputDev& dev) {
    kept_.clear();
    for (const KeptValue& k : values_) {
        // The read buffer takes the neutral payload's length, so each get and set moves the same
        // number of bytes.
        std::vector<std::uint8_t> v(k.neutral.size());
        const bool read = dev.IoctlRead(k.get, v.data(), std::uint32_t(v.size()));
        // kept_ grows one slot per entry of values_, read or not, so restore can pair slot i with
        // values_[i].
        kept_.push_back(read ? std::optional(v) : std::nullopt);
        // A failed read writes nothing. With onlyWhenDifferent, a value that already equals its
        // neutral bytes is also left unwritten.
        if (read && !(k.onlyWhenDifferent && v == k.neutral))
            dev.IoctlWrite(k.set, k.neutral.data(), std::uint32_t(k.neutral.size()));
    }
    std::uint32_t r8 = 0;
    reg8_.reset();
    if (dev.ReadReg(reg::kControl, r8)) {
        reg8_ = r8;
        // Every register 8 bit that is 0 in reg8Mask_ is cleared; the unmasked value is the one
        // kept.
        dev.WriteReg(reg::kControl, r8 & reg8Mask_);
    }
}

void KeptValues::restore(TMyInputDev& dev) {
    for (std::size_t i = 0; i < kept_.size(); ++i)
        if (kept_[i]) dev.IoctlWrite(values_[i].set, kept_[i]->data(), std::uint32_t(kept_[i]->size()));
    if (reg8_) dev.WriteReg(reg::kControl, *reg8_);
    // Emptied so that a second restore without a new keep writes nothing.
    kept_.clear();
    reg8_.reset();
}

}  // namespace qv::pages
