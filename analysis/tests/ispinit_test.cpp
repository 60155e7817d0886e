/*
 * Tests the writes sent before a calibration page. First comes a register 8 control word chosen
 * per chip and page, then a pair at 0x254 and 0x258. After that come a five-word identity colour
 * matrix from 0x438 and a five-word RGB-to-YCbCr matrix from 0x44C. initPairRegisters and
 * initMatrixRegisters must give the same pair and matrix writes on their own.
 */
#include "analysis/ispinit.h"

#include <gtest/gtest.h>

using namespace qv::analysis;
using qv::Chip;

TEST(IspInit, BothCalibrationsShareThePairAndTheMatrices) {
    auto w = calibrationInitRegisters(Chip::QV5310, InitPage::LensShading, 0xFFFFFFFF, 0x1000);
    ASSERT_EQ(w.size(), 13u);
    EXPECT_EQ(w[0], (RegWrite{8, 0xC00078FF}));
    EXPECT_EQ(w[1], (RegWrite{0x254, 0x40040}));
    EXPECT_EQ(w[2], (RegWrite{0x258, 0x1040}));
    // identity colour matrix
    const std::uint32_t cc[5] = {0x100, 0, 0x100, 0, 0x100};
    for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(w[3 + k], (RegWrite{0x438 + 4 * k, cc[k]})) << k;
    // BT.601 RGB to YCbCr, negative coefficients in 12 bits
    const std::uint32_t cv[5] = {0x0096004C, 0x0FD4001E, 0x00800FAC, 0x0F940080, 0x00000FEC};
    for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(w[8 + k], (RegWrite{0x44C + 4 * k, cv[k]})) << k;
    // The pair depends on its argument: 0x1000 gives 0x40040 and 0x1040, while 0 gives 0x80080 and
    // 0x80.
    EXPECT_EQ(initPairRegisters(0), (std::vector<RegWrite>{{0x254, 0x80080}, {0x258, 0x80}}));
    EXPECT_EQ(initMatrixRegisters(), std::vector<RegWrite>(w.begin() + 3, w.end()));
}

TEST(IspInit, EachPageKeepsItsOwnRegister8Bits) {
    struct Case {
        Chip chip;
        InitPage page;
        std::uint32_t mask;
    };
    for (Case c : {Case{Chip::QV5310, InitPage::WhiteBalance, 0xC0047FFF}, Case{Chip::QV5320, InitPage::WhiteBalance, 0xFC067FFF},
                   Case{Chip::QV5310, InitPage::LensShading, 0xC00078FF}, Case{Chip::QV5320, InitPage::LensShading, 0xFC067EFF},
                   Case{Chip::QV5310, InitPage::BlackLevel, 0xC000787F}, Case{Chip::QV5320, InitPage::BlackLevel, 0xFC067EFF},
                   Case{Chip::QV5310, InitPage::ColourCorrection, 0xD8077FFF},
                   Case{Chip::QV5320, InitPage::ColourCorrection, 0xFC077FFF},
                   Case{Chip::QV5310, InitPage::ImageAdjustment, 0xD8477FFF},
                   Case{Chip::QV5320, InitPage::ImageAdjustment, 0xFC477FFF}}) {
        EXPECT_EQ(initControlMask(c.chip, c.page), c.mask);
        // With an all-ones current value, the first write is exactly the page's mask, so for each
        // chip and page the mask and the first write must agree.
        EXPECT_EQ(calibrationInitRegisters(c.chip, c.page, 0xFFFFFFFF, 0)[0], (RegWrite{8, c.mask}));
    }
}
