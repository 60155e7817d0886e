// qvispctl cfg get/set/lf: configuration files from scripts, with the same
// rules the tool's pages use (case-insensitive names, first match wins,
// values trimmed, files replaced whole through a temporary file).
#include <string>

#include "cfg/ini.h"
#include "cfg/lineends.h"
#include "cli/command.h"
#include "cli/json.h"

namespace {

using qv::cli::Context;

// The words are a[0] "get", then file, section, key and an optional default. A missing key falls
// back to that default. Without a default, plain output fails with a message that tells a missing
// file from a missing key.
int get(Context& ctx, const std::vector<std::string>& a, bool json) {
    if (a.size() != 4 && a.size() != 5) return ctx.fail("usage: cfg get FILE SECTION KEY [DEFAULT]");
    const std::string& file = a[1];
    qv::cfg::IniFile ini(file);
    if (!ini.ok()) return ctx.fail(ini.lastError());
    // The lookup runs whether or not the file exists. ok() only gates the read, and an absent file
    // reaches this point with existed() false, so it behaves as an empty configuration.
    std::optional<std::string> value = ini.value(a[2], a[3]);
    const bool found = value.has_value();
    if (!found) {
        if (a.size() == 5) {
            value = a[4];
        } else if (!json) {
            // existed() is consulted only once the key is known to be missing, so an absent file
            // is reported as such and not as a missing key.
            if (!ini.existed()) return ctx.fail("no such file: " + file);
            return ctx.fail("no key " + a[3] + " in section [" + a[2] + "] of " + file);
        }
    }
    // With --json, a missing key with no default is not a failure. value stays empty, "value"
    // prints as null, "found" is false and the exit status is 1. A default gives status 0 while
    // "found" still reports false.
    if (json) {
        qv::cli::Json j;
        j.beginObject().field("file", file).field("section", a[2]).field("key", a[3]).field("found", found);
        j.key("value");
        if (value)
            j.value(*value);
        else
            j.null();
        j.endObject();
        std::fprintf(ctx.out, "%s\n", j.str().c_str());
        return found || a.size() == 5 ? 0 : 1;
    }
    // Only a found value or the default from a[4] reaches this line, because every other case has
    // already returned.
    std::fprintf(ctx.out, "%s\n", value->c_str());
    return 0;
}

int set(Context& ctx, const std::vector<std::string>& a) {
    if (a.size() != 5) return ctx.fail("usage: cfg set FILE SECTION KEY VALUE");
    qv::cfg::IniFile ini(a[1]);
    if (!ini.ok()) return ctx.fail(ini.lastError());
    if (!ini.set(a[2], a[3], a[4])) return ctx.fail(ini.lastError());
    // A file that existed is written back in place with save(). Otherwise saveAs(a[1]) creates it,
    // which is how set makes new files.
    const bool saved = ini.existed() ? ini.save() : ini.saveAs(a[1]);
    if (!saved) return ctx.fail(ini.lastError());
    return 0;
}

int lf(Context& ctx, const std::vector<std::string>& a) {
    if (a.size() != 2) return ctx.fail("usage: cfg lf FILE");
    std::string error;
    if (!qv::cfg::ConvertToLfLineEnds(a[1], &error)) return ctx.fail(error);
    return 0;
}

int run(Context& ctx) {
    // --json is read once here and passed only to get; set and lf ignore it.
    const bool json = ctx.flag("--json");
    const auto a = ctx.positional();
    if (a.empty()) return ctx.fail("usage: cfg get|set|lf FILE ...");
    if (a[0] == "get") return get(ctx, a, json);
    if (a[0] == "set") return set(ctx, a);
    if (a[0] == "lf") return lf(ctx, a);
    return ctx.fail("unknown cfg command: " + a[0] + " (get, set or lf)");
}

// A namespace-scope object, so it is constructed during static initialisation, before main. It
// hands Registrar the command name, its help text and run.
qv::cli::Registrar reg({"cfg",
                        "  cfg get FILE SECTION KEY [DEFAULT] [--json]\n"
                        "                               print a value of a configuration file (the default,\n"
                        "                               or an error, when the key is missing)\n"
                        "  cfg set FILE SECTION KEY VALUE\n"
                        "                               write a value (the file is created if missing)\n"
                        "  cfg lf FILE                  rewrite a file with LF line ends",
                        run});

}  // namespace
