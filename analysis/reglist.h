#pragma once
// A register write computed by an analysis core: the pages hand these to the
// device's WriteReg / WriteRegList in the order given.
#include <cstdint>

#include "cfg/keys.h"

namespace qv::analysis {

struct RegWrite {
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    bool operator==(const RegWrite&) const = default;
};

// The cores read and write their keys through the configuration helpers'
// reader and key list (cfg/keys.h); the pages and qvispctl open the file.
using KeyReader = cfg::KeyReader;
using KeyTexts = cfg::KeyTexts;

}  // namespace qv::analysis
