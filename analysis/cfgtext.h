#pragma once
// Number and list texts of configuration values for the analysis cores: thin
// adapters over the cfg/ parsers (integers like strtol base 0 clamped to 32
// bits, lists split at any run of commas, blanks and tabs) plus reals.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::analysis {

// strtol base 0 semantics; text that does not start with a number gives 0.
std::int32_t cfgInt(const std::string& text);
// Reads at most count items of a list, each converted as cfgInt (or as
// strtoul when isUnsigned), and returns them; fewer when the text is shorter.
std::vector<std::int64_t> cfgList(const std::string& text, std::size_t count, bool isUnsigned = false);
// strtod semantics; text that does not start with a number gives 0.
double cfgDouble(const std::string& text);

// "%d" / "%.17g"-free helpers for writing: "a,b,c" (first "%d", then ",%d").
std::string joinInts(const std::vector<std::int64_t>& values);

}  // namespace qv::analysis
