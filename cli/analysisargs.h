#pragma once
// Shared bits of the analysis subcommands (gamma, drc, awb, ccm, patches):
// typed option reading with clear errors, register lists as JSON, and a
// configuration section as a key reader.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/reglist.h"
#include "cfg/ini.h"
#include "cli/command.h"
#include "cli/json.h"

namespace qv::cli::analysisargs {

// Reads "--name N" into v when present; false (with *error set) when the
// text is not an integer in lo..hi.
inline bool intOption(Context& ctx, const std::string& name, int& v, long long lo, long long hi, std::string& error) {
    auto text = ctx.option(name);
    if (!text) return true;
    auto n = parseInt(*text);
    if (!n || *n < lo || *n > hi) {
        error = "bad " + name + ": " + *text + " (expected " + std::to_string(lo) + ".." + std::to_string(hi) + ")";
        return false;
    }
    v = int(*n);
    return true;
}

inline bool doubleOption(Context& ctx, const std::string& name, double& v, std::string& error) {
    auto text = ctx.option(name);
    if (!text) return true;
    auto d = parseDouble(*text);
    if (!d) {
        error = "bad " + name + ": " + *text + " (expected a number)";
        return false;
    }
    v = *d;
    return true;
}

inline void regList(Json& j, const std::string& key, const std::vector<qv::analysis::RegWrite>& regs) {
    j.key(key).beginArray();
    for (const auto& r : regs) j.beginObject().field("address", r.address).field("value", r.value).endObject();
    j.endArray();
}

inline void keyTexts(Json& j, const std::string& key, const qv::analysis::KeyTexts& keys) {
    j.key(key).beginArray();
    for (const auto& [k, v] : keys) j.beginObject().field("key", k).field("value", v).endObject();
    j.endArray();
}

// A section of an opened configuration file as the cores' key reader.
inline qv::analysis::KeyReader sectionReader(const qv::cfg::IniFile& ini, const std::string& section) {
    return [&ini, section](const std::string& key, const std::string& def) { return ini.get(section, key, def); };
}

inline qv::analysis::KeyReader emptyReader() {
    return [](const std::string&, const std::string& def) { return def; };
}

inline int print(Context& ctx, const Json& j) {
    std::fprintf(ctx.out, "%s\n", j.str().c_str());
    return 0;
}

// Arguments that no option consumed: an error naming the first one.
inline std::optional<std::string> leftover(const std::vector<std::string>& args, std::size_t expected) {
    if (args.size() > expected) return "unexpected argument: " + args[expected];
    return std::nullopt;
}

}  // namespace qv::cli::analysisargs
