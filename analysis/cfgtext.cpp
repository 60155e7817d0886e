#include "analysis/cfgtext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qv::analysis {

std::int32_t cfgInt(const std::string& text) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 0);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return std::int32_t(v);
}

double cfgDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::vector<std::int64_t> cfgList(const std::string& text, std::size_t count, bool isUnsigned) {
    std::vector<std::int64_t> out;
    std::size_t i = 0;
    auto sep = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
    while (i < text.size() && out.size() < count) {
        while (i < text.size() && sep(text[i])) ++i;
        if (i >= text.size()) break;
        std::size_t j = i;
        while (j < text.size() && !sep(text[j])) ++j;
        std::string item = text.substr(i, j - i);
        if (isUnsigned) {
            unsigned long long v = std::strtoull(item.c_str(), nullptr, 0);
            out.push_back(std::int64_t(v & 0xFFFFFFFFull));
        } else {
            out.push_back(cfgInt(item));
        }
        i = j;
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
