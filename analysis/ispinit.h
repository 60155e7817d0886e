#pragma once
// The register writes the white balance, lens shading and black level
// calibrations share at "Init": all want the sensor's colours as they are, so
// all clear register 8's processing bits (each page keeps its own set), set
// the pair 0x254 / 0x258 to neutral values, and put an identity colour matrix
// and the BT.601 RGB-to-YCbCr conversion in place. No page restores the
// matrices at its end.
#include <cstdint>
#include <vector>

#include "analysis/reglist.h"
#include "link/codes.h"

namespace qv::analysis {

// The calibrations whose "Init" masks register 8 (the colour pages keep
// the rest of this file's writes out).
enum class InitPage { WhiteBalance, LensShading, BlackLevel, ColourCorrection, ImageAdjustment };

// Register 8 is written back at Init as its value read & this mask.
std::uint32_t initControlMask(Chip chip, InitPage page);
// 0x254 and 0x258 from the value read from 0x258 (its bit 12 chooses).
std::vector<RegWrite> initPairRegisters(std::uint32_t reg258);
// The identity colour matrix (0x438..0x448) then the BT.601 conversion
// (0x44C..0x45C), five registers each, as the colour page packs them.
std::vector<RegWrite> initMatrixRegisters();
// Everything in the order the lens shading page writes it: register 8
// masked, the pair, the two matrices.
std::vector<RegWrite> calibrationInitRegisters(Chip chip, InitPage page, std::uint32_t reg8, std::uint32_t reg258);

}  // namespace qv::analysis
