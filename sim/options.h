#pragma once
#include <cstdint>
#include <string>

#include "link/codes.h"

namespace qv::sim {

// How a simulated camera starts up.
struct Options {
    std::uint32_t chip = qv::kQV5310Codes.chipId;  // chip class: 0x5330 (QV5310 family) or 0x5320
    std::uint32_t chipId = 0;          // id the chip id request answers; 0 here means "= chip"
    bool chipIdSet = false;            // true: answer chipId even when it is 0
    std::uint32_t version = 0x00010203;  // driver version word, 16/8/8 major.minor.patch
    int width = 1280;                  // output frame size (register 0x10)
    int height = 720;
    std::string cfgPath;               // configuration file; empty: the chip's default in sim/data
    std::uint64_t seed = 1;            // noise seed; the same seed gives the same frames
};

// Default configuration file shipped for a chip (sim/data/qv5330.cfg, qv5320.cfg).
std::string defaultCfgPath(std::uint32_t chip);

}  // namespace qv::sim
