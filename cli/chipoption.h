#pragma once
// The one spelling of --chip across qvispctl's subcommands (link/chipname.h:
// 5310, 5330, 5320, qv5310, qv5330 or qv5320).
#include <optional>
#include <string>

#include "link/chipname.h"

namespace qv::cli {

inline constexpr const char* kChipUsage = "--chip 5310|5320";

// The value of --chip (text: the option's text, if given) into chip. Without
// the option chip keeps its value, unless the option is required. False with
// *error set when the text names no chip.
inline bool readChip(const std::optional<std::string>& text, qv::Chip& chip, std::string& error,
                     bool required = false) {
    if (!text) {
        if (required) error = std::string("missing ") + kChipUsage;
        return !required;
    }
    auto c = qv::chipFromText(*text);
    if (!c) {
        error = "bad --chip: " + *text + " (5310 or 5320)";
        return false;
    }
    chip = *c;
    return true;
}

inline const char* chipName(qv::Chip chip) { return chip == qv::Chip::QV5310 ? "QV5310" : "QV5320"; }

}  // namespace qv::cli
