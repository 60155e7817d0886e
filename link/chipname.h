#pragma once
// The chip family as users type it on command lines: 5310, 5330 or 5320,
// with or without "qv" (either case) in front.
#include <optional>
#include <string_view>

#include "link/codes.h"

namespace qv {

inline std::optional<Chip> chipFromText(std::string_view text) {
    if (text.size() > 2 && (text[0] == 'q' || text[0] == 'Q') && (text[1] == 'v' || text[1] == 'V'))
        text.remove_prefix(2);
    if (text == "5310" || text == "5330") return Chip::QV5310;
    if (text == "5320") return Chip::QV5320;
    return std::nullopt;
}

}  // namespace qv
