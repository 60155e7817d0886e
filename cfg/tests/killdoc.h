#pragma once
// The document the kill test's writer saves over and over: generation g sets
// every key to a value of its own, with lengths that change from one
// generation to the next, so a torn or mixed file can never pass for a whole one.
#include <string>

#include "cfg/ini.h"

namespace qv::cfg::test {

inline constexpr int kKillDocSections = 10;
inline constexpr int kKillDocKeys = 300;  // per section: about 120 KB in all

inline void applyKillDoc(IniFile& ini, int gen) {
    ini.setInt("meta", "gen", gen);
    for (int s = 0; s < kKillDocSections; ++s) {
        const std::string section = "section" + std::to_string(s);
        for (int k = 0; k < kKillDocKeys; ++k) {
            const std::string value(std::size_t(1 + (gen + s + k) % 64), char('a' + gen % 26));
            ini.set(section, "key" + std::to_string(k), value);
        }
    }
}

inline std::string killDocText(int gen) {
    IniFile ini;
    applyKillDoc(ini, gen);
    return ini.text();
}

}  // namespace qv::cfg::test
