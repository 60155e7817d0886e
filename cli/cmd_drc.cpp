// qvispctl drc: the dynamic range compression page's computations from the
// command line: curves compressed into tables, the background window and the
// register traffic of ApplyAll.
#include <string>

#include "analysis/drc.h"
#include "cli/analysisargs.h"
#include "cli/chipoption.h"

namespace {

using namespace qv::analysis;
using qv::cli::Context;
using qv::cli::Json;
using qv::cli::chipName;
using qv::cli::readChip;
namespace aa = qv::cli::analysisargs;

// Writes one table as an object under name. Its index and value words become int arrays, and xs
// holds the input position of each point, computed by the caller.
void tableJson(Json& j, const std::string& name, const drc::Table& t, const std::vector<int>& xs) {
    j.key(name).beginObject();
    j.arrayField("index", std::vector<int>(t.index.begin(), t.index.end()));
    j.arrayField("value", std::vector<int>(t.value.begin(), t.value.end()));
    j.arrayField("x", xs);
    j.endObject();
}

// Adds the window fields to whatever object is open, plus the register words reg928 and reg932
// derived from the window. The caller opens and closes that object.
void bgJson(Json& j, const drc::BgWindow& w) {
    j.field("bgw2", w.bgw2).field("bgh2", w.bgh2).field("bgho", w.bgho).field("bgvo", w.bgvo);
    j.field("bghskip", w.bghskip).field("bgvskip", w.bgvskip).field("bghno", w.bghno).field("bgvno", w.bgvno);
    j.field("reg928", drc::reg928(w)).field("reg932", drc::reg932(w));
}

int apply(Context& ctx) {
    std::string error;
    qv::Chip chip = qv::Chip::QV5310;
    // Without --chip the chip stays QV5310; readChip reports a bad value through error.
    if (!readChip(ctx.option("--chip"), chip, error)) return ctx.fail(error);
    int width = 12;
    // intOption bounds --width to 12..20, and the next line narrows it to 12, 16 or 20, so 14 is
    // refused.
    if (!aa::intOption(ctx, "--width", width, 12, 20, error)) return ctx.fail(error);
    if (width != 12 && width != 16 && width != 20) return ctx.fail("bad --width: 12, 16 or 20");

    // Start from a configuration's context (or the defaults), then apply the
    // fields given on the command line.
    drc::Context c;
    auto cfgPath = ctx.option("--cfg");
    // An explicit --section wins. Otherwise width 12 reads section DRC, and 16 or 20 read DRC_WDR.
    std::string section = ctx.option("--section").value_or(width == 12 ? "DRC" : "DRC_WDR");
    if (cfgPath) {
        qv::cfg::IniFile ini(*cfgPath);
        if (!ini.ok()) return ctx.fail(ini.lastError());
        if (!ini.existed()) return ctx.fail("no such file: " + *cfgPath);
        // load gets the chip and width as well as the section's keys. Without --cfg it gets an
        // empty reader and the defaults.
        c = drc::load(aa::sectionReader(ini, section), chip, width);
    } else {
        c = drc::load(aa::emptyReader(), chip, width);
    }
    // Command-line values override what load produced. The || chain stops at the first invalid
    // option, whose message is left in error, and nothing is computed.
    if (!aa::doubleOption(ctx, "--fDelta", c.fDelta, error) || !aa::doubleOption(ctx, "--fContrast", c.fContrast, error) ||
        !aa::doubleOption(ctx, "--aDelta", c.aDelta, error) || !aa::doubleOption(ctx, "--aMin", c.aMin, error) ||
        !aa::intOption(ctx, "--preGamma", c.preGamma, 100, 240, error) ||
        !aa::intOption(ctx, "--pgBlack", c.pgBlack, 0, 15, error) ||
        !aa::intOption(ctx, "--pgContrast", c.pgContrast, 100, 200, error) ||
        !aa::intOption(ctx, "--imgW", c.imgW, 16, 65535, error) ||
        !aa::intOption(ctx, "--imgH", c.imgH, 16, 65535, error) ||
        !aa::intOption(ctx, "--bghno", c.bghno, 0, 9, error) || !aa::intOption(ctx, "--bgvno", c.bgvno, 0, 9, error) ||
        !aa::intOption(ctx, "--strength", c.strength, 0, 255, error) ||
        !aa::intOption(ctx, "--intensityVarTh", c.intensityVarTh, 0, 4095, error) ||
        !aa::intOption(ctx, "--intensityBlend", c.intensityBlend, 0, 8, error) ||
        !aa::intOption(ctx, "--maxGainRatio", c.maxGainRatio, 0, 1023, error))
        return ctx.fail(error);
    if (auto q = ctx.option("--qCoeff")) {
        auto v = qv::cli::parseIntList(*q, 3);
        // --qCoeff must be exactly three numbers, each 0..8191, and any out-of-range entry aborts
        // the command.
        if (!v) return ctx.fail("bad --qCoeff: three numbers 0..8191");
        for (int i = 0; i < 3; ++i) {
            if ((*v)[i] < 0 || (*v)[i] > 8191) return ctx.fail("bad --qCoeff: three numbers 0..8191");
            c.qCoeff[i] = int((*v)[i]);
        }
    }
    // setFManual runs after the numeric overrides and is given the width as well as the context.
    if (ctx.flag("--fManual")) drc::setFManual(c, true, width);
    // Only the word "apply" is expected as a positional. Any further word makes leftover return a
    // message.
    if (auto e = aa::leftover(ctx.positional(), 1)) return ctx.fail(*e);

    drc::Curves curves;
    drc::RecomputeResult r = drc::recompute(c, width, curves);
    // rfind(prefix, 0) == 0 is a prefix test. An error that starts with "HDR raw internal error"
    // does not stop the command and goes into the JSON "error" field. Any other error fails.
    if (r.error && r.error->rfind("HDR raw internal error", 0) != 0) return ctx.fail(*r.error);

    Json j;
    j.beginObject().field("chip", chipName(chip)).field("width", width);
    j.field("fDelta", c.fDelta).field("fContrast", c.fContrast).field("aDelta", c.aDelta).field("aMin", c.aMin);
    j.field("preGamma", c.preGamma).field("pgBlack", c.pgBlack).field("pgContrast", c.pgContrast);
    j.field("fManual", c.fManual).field("imgW", c.imgW).field("imgH", c.imgH);
    j.key("error");
    if (r.error) j.value(*r.error);
    else j.null();
    tableJson(j, "F", c.f, drc::logTablePositions(c.f, width));
    std::vector<int> ax;
    {
        // the A table's points: 16 uniform segments
        const int L0 = (1 << width) / 16;
        for (int s = 0; s < 16 && int(ax.size()) < 32; ++s) {
            // Bits 8..11 of a segment's index word give e, and the segment holds 2^e points spaced
            // L0>>e apart. For width 12, s = 0 with e = 1 yields 128 and 256, then s = 1 with e =
            // 0 yields 512. Collection stops at 32 points.
            const int e = (c.a.index[s] >> 8) & 0xF;
            for (int k = 1; k <= (1 << e) && ax.size() < 32; ++k) ax.push_back(L0 * s + k * (L0 >> e));
        }
    }
    tableJson(j, "A", c.a, ax);
    tableJson(j, "PG", c.pg, drc::logTablePositions(c.pg, width));
    j.key("bgwin").beginObject();
    // The window is rebuilt from the context's fields. The trailing {} value-initialises
    // BgWindow's last member.
    bgJson(j, drc::BgWindow{c.bgw2, c.bgh2, c.bgho, c.bgvo, c.bghskip, c.bgvskip, c.bghno, c.bgvno, {}});
    j.endObject();
    j.field("strength", c.strength).field("intensityVarTh", c.intensityVarTh);
    j.key("ops").beginArray();
    // Each operation from applyOps becomes one object. A kList is printed as "list" with its
    // registers. Any other kind prints address and value under "write" for kWrite and "modify"
    // otherwise, and only kModify adds the mask.
    for (const auto& op : drc::applyOps(c, chip)) {
        j.beginObject();
        if (op.kind == drc::RegOp::kList) {
            j.field("op", "list");
            aa::regList(j, "registers", op.list);
        } else {
            j.field("op", op.kind == drc::RegOp::kWrite ? "write" : "modify");
            j.field("address", op.address).field("value", op.value);
            if (op.kind == drc::RegOp::kModify) j.field("mask", op.mask);
        }
        j.endObject();
    }
    j.endArray();
    // The configuration keys for this context and chip close the object, after the register
    // traffic.
    aa::keyTexts(j, "keys", drc::keys(c, chip));
    j.endObject();
    return aa::print(ctx, j);
}

int bgwin(Context& ctx) {
    std::string error;
    // These defaults apply when an option is absent: a 1280x720 picture with a 6x6 background
    // grid.
    int imgW = 1280, imgH = 720, bghno = 6, bgvno = 6;
    if (!aa::intOption(ctx, "--imgW", imgW, 16, 65535, error) || !aa::intOption(ctx, "--imgH", imgH, 16, 65535, error) ||
        !aa::intOption(ctx, "--bghno", bghno, 0, 9, error) || !aa::intOption(ctx, "--bgvno", bgvno, 0, 9, error))
        return ctx.fail(error);
    if (auto e = aa::leftover(ctx.positional(), 1)) return ctx.fail(*e);
    // The window is computed straight from the four numbers, with no configuration file involved.
    drc::BgWindow w = drc::backgroundWindow(imgW, imgH, bghno, bgvno);
    Json j;
    j.beginObject().field("imgW", imgW).field("imgH", imgH);
    bgJson(j, w);
    j.key("error");
    // An empty error text is written as null, so a valid grid prints "error": null.
    if (w.error.empty()) j.null();
    else j.value(w.error);
    j.endObject();
    return aa::print(ctx, j);
}

int run(Context& ctx) {
    auto a = ctx.positional();
    if (a.empty()) return ctx.fail("usage: drc apply|bgwin ...");
    if (a[0] == "apply") return apply(ctx);
    if (a[0] == "bgwin") return bgwin(ctx);
    return ctx.fail("unknown drc command: " + a[0] + " (apply or bgwin)");
}

qv::cli::Registrar reg({"drc",
                        "  drc apply [--chip 5310|5320] [--width 12|16|20] [--cfg FILE [--section S]]\n"
                        "            [--fDelta X --fContrast X --aDelta X --aMin X --preGamma N --pgBlack N\n"
                        "             --pgContrast N --imgW N --imgH N --bghno N --bgvno N --strength N\n"
                        "             --intensityVarTh N --intensityBlend N --maxGainRatio N --qCoeff a,b,c\n"
                        "             --fManual]\n"
                        "                               DRC tables, background window and register writes\n"
                        "  drc bgwin [--imgW N --imgH N --bghno N --bgvno N]\n"
                        "                               the background window grid and registers 928/932",
                        run});

}  // namespace
