#pragma once
// A register write computed by an analysis core: the pages hand these to the
// device's WriteReg / WriteRegList in the order given.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::analysis {

struct RegWrite {
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    bool operator==(const RegWrite&) const = default;
};

// Reads one configuration key of a section: returns the value text (blanks
// trimmed) or defaultText when the key is missing. The pages wrap the cfg/
// engine in one of these so the cores stay free of file handling.
using KeyReader = std::function<std::string(const std::string& key, const std::string& defaultText)>;

// Keys to write, in the order they are written: (key, value text).
using KeyTexts = std::vector<std::pair<std::string, std::string>>;

}  // namespace qv::analysis
