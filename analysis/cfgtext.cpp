/*
 * Converts configuration value texts to 32-bit integers, reals and integer lists through the cfg
 * parsers, and writes integer lists back as comma-separated text.
 */
#include "analysis/cfgtext.h"

#include <cstdlib>

#include "cfg/numbers.h"

namespace qv::analysis {

std::int32_t cfgInt(const std::string& text) { return cfg::StrToInt32(text); }

double cfgDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::vector<std::int64_t> cfgList(const std::string& text, std::size_t count, bool isUnsigned) {
    std::vector<std::int64_t> out;
    // A count of 0 returns an empty list before any buffer is sized or parser called.
    if (count == 0) return out;
    if (isUnsigned) {
        std::vector<std::uint32_t> v(count);
        // n is how many items the parser filled, so the result is trimmed to the parsed items
        // only; the unread tail of v never leaks out.
        int n = cfg::ParseListU32(text, v.data(), int(count));
        out.assign(v.begin(), v.begin() + n);
    } else {
        std::vector<std::int32_t> v(count);
        int n = cfg::ParseListS32(text, v.data(), int(count));
        out.assign(v.begin(), v.begin() + n);
    }
    return out;
}

std::string joinInts(const std::vector<std::int64_t>& values) {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(values[i]);
    }
    return s;
}

}  // namespace qv::analysis
