/*
 * Builds key readers over one IniFile section or over nothing at all, and writes a list of key
 * texts into a section in order, stopping at the first key the editor refuses.
 */
#include "cfg/keys.h"

#include "cfg/ini.h"

namespace qv::cfg {

KeyReader sectionReader(const IniFile& ini, std::string section) {
    return [&ini, section = std::move(section)](const std::string& key, const std::string& def) {
        return ini.get(section, key, def);
    };
}

KeyReader emptyReader() {
    return [](const std::string&, const std::string& def) { return def; };
}

bool setKeys(IniFile& ini, std::string_view section, const KeyTexts& keys) {
    for (const auto& [key, text] : keys) {
        if (!ini.set(section, key, text)) return false;
    }
    return true;
}

}  // namespace qv::cfg
