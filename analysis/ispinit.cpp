#include "analysis/ispinit.h"

#include "analysis/ccm.h"

namespace qv::analysis {

namespace {

// Register 8 bits each calibration keeps at Init, per chip.
constexpr std::uint32_t kWhiteBalanceMaskQV5310 = 0xC0047FFF;
constexpr std::uint32_t kWhiteBalanceMaskQV5320 = 0xFC067FFF;
constexpr std::uint32_t kLensShadingMaskQV5310 = 0xC00078FF;
constexpr std::uint32_t kLensShadingMaskQV5320 = 0xFC067EFF;
constexpr std::uint32_t kBlackLevelMaskQV5310 = 0xC000787F;
constexpr std::uint32_t kBlackLevelMaskQV5320 = 0xFC067EFF;
// The colour correction clears bits 15, 19..26 and 29 (19..25 on the
// QV5320) so that the chart is seen through the colour matrix alone; the
// image adjustment keeps bit 22, the hue/saturation areas it tunes.
constexpr std::uint32_t kColourCorrectionMaskQV5310 = 0xD8077FFF;
constexpr std::uint32_t kColourCorrectionMaskQV5320 = 0xFC077FFF;
constexpr std::uint32_t kImageAdjustmentMaskQV5310 = 0xD8477FFF;
constexpr std::uint32_t kImageAdjustmentMaskQV5320 = 0xFC477FFF;

// Bit 12 of 0x258 chooses the neutral values of the pair.
constexpr std::uint32_t kPairSelectBit = 1u << 12;
constexpr std::uint32_t kPair254Set = 0x40040, kPair258Set = 0x1040;
constexpr std::uint32_t kPair254Clear = 0x80080, kPair258Clear = 0x80;

}  // namespace

std::uint32_t initControlMask(Chip chip, InitPage page) {
    const bool qv5310 = chip == Chip::QV5310;
    switch (page) {
        case InitPage::WhiteBalance: return qv5310 ? kWhiteBalanceMaskQV5310 : kWhiteBalanceMaskQV5320;
        case InitPage::LensShading: return qv5310 ? kLensShadingMaskQV5310 : kLensShadingMaskQV5320;
        case InitPage::BlackLevel: return qv5310 ? kBlackLevelMaskQV5310 : kBlackLevelMaskQV5320;
        case InitPage::ColourCorrection: return qv5310 ? kColourCorrectionMaskQV5310 : kColourCorrectionMaskQV5320;
        case InitPage::ImageAdjustment: return qv5310 ? kImageAdjustmentMaskQV5310 : kImageAdjustmentMaskQV5320;
    }
    return 0;
}

std::vector<RegWrite> initPairRegisters(std::uint32_t reg258) {
    if (reg258 & kPairSelectBit) return {{reg::kInit254, kPair254Set}, {reg::kInit258, kPair258Set}};
    return {{reg::kInit254, kPair254Clear}, {reg::kInit258, kPair258Clear}};
}

std::vector<RegWrite> initMatrixRegisters() {
    std::vector<RegWrite> w = ccm::matrixRegisters(ccm::kCC, ccm::identity());
    const std::vector<RegWrite> yuv = ccm::matrixRegisters(ccm::kCV, ccm::cvDefault());
    w.insert(w.end(), yuv.begin(), yuv.end());
    return w;
}

std::vector<RegWrite> calibrationInitRegisters(Chip chip, InitPage page, std::uint32_t reg8, std::uint32_t reg258) {
    std::vector<RegWrite> w{{reg::kControl, reg8 & initControlMask(chip, page)}};
    for (const auto& list : {initPairRegisters(reg258), initMatrixRegisters()}) w.insert(w.end(), list.begin(), list.end());
    return w;
}

}  // namespace qv::analysis
