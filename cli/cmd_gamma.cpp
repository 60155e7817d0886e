// qvispctl gamma: the gamma page's tables from the command line, for offline
// calibration and scripted checks.
#include <string>

#include "analysis/gamma.h"
#include "cli/analysisargs.h"

namespace {

using namespace qv::analysis;
using qv::cli::Context;
using qv::cli::Json;
namespace aa = qv::cli::analysisargs;

// kBt709 and kSrgb get their own names. Every other value, not only kManual, prints as "manual".
const char* formatName(int f) { return f == gamma::kBt709 ? "bt709" : f == gamma::kSrgb ? "srgb" : "manual"; }

// Each table is printed as its four arrays plus the register list gamma::registers derives from
// it.
void tableJson(Json& j, const gamma::Table& t) {
    j.beginObject();
    j.arrayField("exponent", std::vector<int>(t.exponent.begin(), t.exponent.end()));
    j.arrayField("indexWord", std::vector<int>(t.indexWord.begin(), t.indexWord.end()));
    j.arrayField("x", std::vector<int>(t.x.begin(), t.x.end()));
    j.arrayField("value", std::vector<int>(t.value.begin(), t.value.end()));
    aa::regList(j, "registers", gamma::registers(t));
    j.endObject();
}

// Only each control's x and y are written, not the map key, in the map's iteration order.
void controlsJson(Json& j, const gamma::Controls& c) {
    j.key("controls").beginArray();
    for (const auto& [key, p] : c) j.beginObject().field("x", p.x).field("y", p.y).endObject();
    j.endArray();
}

int table(Context& ctx) {
    std::string error;
    auto fmt = ctx.option("--format");
    // Without --format the Manual table is chosen.
    int format = gamma::kManual;
    if (fmt) {
        if (*fmt == "bt709") format = gamma::kBt709;
        else if (*fmt == "srgb") format = gamma::kSrgb;
        else if (*fmt == "manual") format = gamma::kManual;
        else return ctx.fail("bad --format: " + *fmt + " (bt709, srgb or manual)");
    }
    gamma::Context c;
    c.type = format;
    // Each option is bounded by the gamma module's own limits, and the chain stops at the first
    // invalid one with its message in error.
    if (!aa::intOption(ctx, "--gamma", c.gamma, gamma::kGammaMin, gamma::kGammaMax, error) ||
        !aa::intOption(ctx, "--black", c.black, gamma::kBlackMin, gamma::kBlackMax, error) ||
        !aa::intOption(ctx, "--contrast", c.contrast, gamma::kContrastMin, gamma::kContrastMax, error))
        return ctx.fail(error);
    auto controls = ctx.option("--controls");
    if (auto e = aa::leftover(ctx.positional(), 1)) return ctx.fail(*e);

    // The tables are built from gamma, black and contrast first. The controls are then reset to
    // the end points (0,0) and (kMaxX,255). Without --controls, fitAllControls is not called and
    // the Manual table stays as buildAllTables left it.
    gamma::buildAllTables(c);
    c.controls = {{0, {0, 0}}, {gamma::kMaxX, {gamma::kMaxX, 255}}};
    if (controls) {
        // Control points apply only to the Manual curve, so giving them with bt709 or srgb is an
        // error, not ignored.
        if (format != gamma::kManual) return ctx.fail("--controls shape the Manual curve only");
        auto v = qv::cli::parseIntList(*controls);
        // The list must hold whole x,y pairs, so "10,20,30" fails.
        if (!v || v->size() % 2 != 0) return ctx.fail("bad --controls: expected x,y pairs");
        for (std::size_t i = 0; i < v->size(); i += 2) {
            const long long x = (*v)[i], y = (*v)[i + 1];
            if (x < 0 || x > gamma::kMaxX || y < 0 || y > 255)
                return ctx.fail("bad control point " + std::to_string(x) + "," + std::to_string(y) +
                                " (x 0..4096, y 0..255)");
            // Points are keyed by x, so a repeated x replaces the earlier point, and "0,16"
            // replaces the (0,0) end point.
            c.controls.insert_or_assign(int(x), gamma::Control{int(x), int(y)});
        }
        gamma::fitAllControls(c);
    }
    // Only the table for the chosen format is printed.
    const gamma::Table& t = c.tables[format];
    Json j;
    j.beginObject().field("format", formatName(format)).field("type", format);
    j.field("gamma", c.gamma).field("black", c.black).field("contrast", c.contrast);
    j.key("table");
    tableJson(j, t);
    // Manual output carries the control points and the fitted curve. The fixed formats carry
    // gamma::samples for that format instead.
    if (format == gamma::kManual) {
        controlsJson(j, c.controls);
        j.arrayField("curve", std::vector<float>(c.curve.begin(), c.curve.end()));
    } else {
        auto s = gamma::samples(format);
        j.arrayField("samples", std::vector<int>(s.begin(), s.end()));
    }
    aa::keyTexts(j, "keys", gamma::keys(c));
    j.endObject();
    return aa::print(ctx, j);
}

int load(Context& ctx) {
    // --section is checked before the positional words, so a bad section is reported even when CFG
    // is missing.
    std::string section = ctx.option("--section").value_or("QV");
    if (section != "QV" && section != "QV_WDR") return ctx.fail("bad --section: " + section + " (QV or QV_WDR)");
    auto args = ctx.positional();
    if (args.size() < 2) return ctx.fail("usage: gamma load CFG [--section QV|QV_WDR]");
    // args[0] is "load" and args[1] the configuration. Any word after those two is rejected.
    if (auto e = aa::leftover(args, 2)) return ctx.fail(*e);
    qv::cfg::IniFile ini(args[1]);
    if (!ini.ok()) return ctx.fail(ini.lastError());
    // A missing configuration is an error here instead of loading defaults.
    if (!ini.existed()) return ctx.fail("no such file: " + args[1]);
    gamma::Context c = gamma::load(aa::sectionReader(ini, section));
    Json j;
    j.beginObject().field("file", args[1]).field("section", section);
    j.field("type", c.type).field("format", formatName(c.type));
    j.field("gamma", c.gamma).field("black", c.black).field("contrast", c.contrast).field("loaded", c.loaded);
    controlsJson(j, c.controls);
    j.key("tables").beginObject();
    // Indices 0..2 of c.tables are printed, each under its formatName.
    for (int f = 0; f < 3; ++f) {
        j.key(formatName(f));
        tableJson(j, c.tables[f]);
    }
    j.endObject();
    j.arrayField("curve", std::vector<float>(c.curve.begin(), c.curve.end()));
    // The top-level registers come from the table of the loaded type, c.type, which is the one the
    // page would send.
    aa::regList(j, "registers", gamma::registers(c.tables[c.type]));
    aa::keyTexts(j, "keys", gamma::keys(c));
    j.endObject();
    return aa::print(ctx, j);
}

int run(Context& ctx) {
    auto a = ctx.positional();
    if (a.empty()) return ctx.fail("usage: gamma table|load ...");
    if (a[0] == "table") return table(ctx);
    if (a[0] == "load") return load(ctx);
    return ctx.fail("unknown gamma command: " + a[0] + " (table or load)");
}

qv::cli::Registrar reg({"gamma",
                        "  gamma table [--format bt709|srgb|manual] [--gamma N --black N --contrast N]\n"
                        "              [--controls x,y,...]\n"
                        "                               the 32-point gamma table, its 21 registers and keys\n"
                        "  gamma load CFG [--section QV|QV_WDR]\n"
                        "                               a configuration's gamma context as the page loads it",
                        run});

}  // namespace
