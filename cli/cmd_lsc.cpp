// qvispctl lsc: the lens shading page's calibration from a flat-field picture
// (what a production line runs per unit), and what "Apply" sends.
//
//   lsc analyse FLAT [--cfg CFG] [page controls...] [--write OUT.cfg] [--corrected OUT.png]
//   lsc plan [--cfg CFG] --chip 5310|5320 [--driver X.Y.Z] --size WxH [--reg8 V] [--reg1d0 V]
#include <array>

#include "analysis/lsc.h"
#include "cfg/lineends.h"
#include "cli/analysisargs.h"
#include "cli/chipoption.h"
#include "cli/picture.h"

namespace {

using namespace qv::analysis;
using qv::cli::Context;
using qv::cli::Json;
using qv::cli::readChip;
namespace aa = qv::cli::analysisargs;

// The same four Bayer positions in the same order. The lower-case names label the model's arrays
// and the capitalised ones label calibration results.
const char* const kPosNames[4] = {"r", "gr", "gb", "b"};
const char* const kColourNames[4] = {"R", "Gr", "Gb", "B"};

// Nests the model under "model": segrds, then each position's centre pair, mxtn and rdsparam
// arrays, then lsc_adjust, vepm and enable.
void modelJson(Json& j, const LscModel& m) {
    j.key("model").beginObject();
    j.field("segrds", m.segrds);
    j.key("centre").beginObject();
    for (int p = 0; p < 4; ++p)
        j.arrayField(kPosNames[p], std::vector<int>{m.centre[std::size_t(p)][0], m.centre[std::size_t(p)][1]});
    j.endObject();
    j.key("mxtn").beginObject();
    for (int p = 0; p < 4; ++p)
        j.arrayField(kPosNames[p], std::vector<unsigned>(m.mxtn[std::size_t(p)].begin(), m.mxtn[std::size_t(p)].end()));
    j.endObject();
    j.key("rdsparam").beginObject();
    for (int p = 0; p < 4; ++p)
        j.arrayField(kPosNames[p],
                     std::vector<unsigned>(m.rdsparam[std::size_t(p)].begin(), m.rdsparam[std::size_t(p)].end()));
    j.endObject();
    j.field("lsc_adjust", m.adjust);
    j.arrayField("vepm", std::vector<int>(m.vepm.begin(), m.vepm.end()));
    j.field("enable", m.enable);
    j.endObject();
}

// An absent option leaves v as it was and succeeds. A given one must be exactly two numbers in
// 0..100000, and v is written only when both pass.
bool pairOption(Context& ctx, const std::string& name, std::array<int, 2>& v, std::string& error) {
    auto text = ctx.option(name);
    if (!text) return true;
    auto list = qv::cli::parseIntList(*text, 2);
    if (!list || (*list)[0] < 0 || (*list)[1] < 0 || (*list)[0] > 100000 || (*list)[1] > 100000) {
        error = "bad " + name + ": " + *text + " (expected X,Y in picture pixels)";
        return false;
    }
    v = {int((*list)[0]), int((*list)[1])};
    return true;
}

// The configuration to start from: --cfg's section LS, or the defaults.
bool startModel(Context& ctx, qv::cfg::IniFile& ini, LscModel& model, std::string& cfgPath, std::string& error) {
    auto cfg = ctx.option("--cfg");
    if (!cfg) {
        // Without --cfg, ini loads nothing and cfgPath stays empty; the model comes from an empty
        // reader.
        model = lscLoadKeys(aa::emptyReader());
        return true;
    }
    cfgPath = *cfg;
    // A load error and an absent file are separate failures, so a missing --cfg file is refused
    // instead of falling back to defaults.
    if (!ini.load(cfgPath)) {
        error = ini.lastError();
        return false;
    }
    if (!ini.existed()) {
        error = "no such file: " + cfgPath;
        return false;
    }
    // Only the LS section feeds the model. ini keeps the whole file so that --write can carry the
    // other sections over.
    model = lscLoadKeys(aa::sectionReader(ini, kLscSection));
    return true;
}

int analyse(Context& ctx) {
    std::string error;
    qv::cfg::IniFile ini;
    LscModel model;
    std::string cfgPath;
    if (!startModel(ctx, ini, model, cfgPath, error)) return ctx.fail(error);

    LscOptions o;
    // --start-pixel must be 0..3.
    if (!aa::intOption(ctx, "--start-pixel", o.startPixel, 0, 3, error)) return ctx.fail(error);
    if (auto s = ctx.option("--setting")) {
        // Both the lower-case and the capitalised spelling are accepted, and nothing else.
        if (*s == "default" || *s == "Default") o.manual = false;
        else if (*s == "manual" || *s == "Manual") o.manual = true;
        else return ctx.fail("bad --setting: " + *s + " (default or manual)");
    }
    if (auto s = ctx.option("--smooth")) {
        // --smooth names a kernel size, stored as an index: 3 becomes 0 and 5 becomes 1.
        if (*s == "3") o.smooth = 0;
        else if (*s == "5") o.smooth = 1;
        else return ctx.fail("bad --smooth: " + *s + " (3 or 5)");
    }
    if (auto s = ctx.option("--center-type")) {
        // --center-type is stored as its index in this list, so "All" becomes 3 and "Auto" 4.
        // Matching is case-sensitive.
        static const char* const names[5] = {"R", "G", "B", "All", "Auto"};
        int found = -1;
        for (int i = 0; i < 5; ++i)
            if (*s == names[i]) found = i;
        if (found < 0) return ctx.fail("bad --center-type: " + *s + " (R, G, B, All or Auto)");
        o.centerType = found;
    }
    if (!pairOption(ctx, "--center-r", o.editR, error) || !pairOption(ctx, "--center-g", o.editG, error) ||
        !pairOption(ctx, "--center-b", o.editB, error))
        return ctx.fail(error);
    if (auto s = ctx.option("--seg-radius")) {
        if (*s == "auto") {
            // "auto" is stored as segRadius 0. Numbers must be 1..30, so 0 cannot be given
            // directly.
            o.segRadius = 0;
        } else {
            auto n = qv::cli::parseInt(*s);
            if (!n || *n < 1 || *n > 30) return ctx.fail("bad --seg-radius: " + *s + " (auto or 1..30)");
            o.segRadius = int(*n);
        }
    }
    if (auto s = ctx.option("--weights")) {
        auto list = qv::cli::parseIntList(*s, 8);
        // Exactly eight values are required.
        if (!list) return ctx.fail("bad --weights: " + *s + " (eight percentages C1..C8)");
        // Each value is clamped to -1000..1000 before the int conversion, so an oversized number
        // cannot overflow int. lscClampWeight then applies its own limits.
        for (int i = 0; i < 8; ++i) o.weights[std::size_t(i)] = lscClampWeight(int(std::clamp((*list)[std::size_t(i)], -1000LL, 1000LL)));
    }
    // -1 marks --enable-lsc as not given. Only 0 or 1 replace model.enable, and only after the
    // analysis.
    int enable = -1;
    if (!aa::intOption(ctx, "--enable-lsc", enable, 0, 1, error)) return ctx.fail(error);
    const auto writePath = ctx.option("--write");
    const auto correctedPath = ctx.option("--corrected");
    auto args = ctx.positional();
    // args[0] is "analyse" or "analyze" and args[1] the flat-field picture; more words fail
    // through leftover.
    if (args.size() < 2) return ctx.fail("usage: lsc analyse FLAT.(bmp|png) [--cfg CFG] [options] [--write OUT.cfg] [--corrected OUT.png]");
    if (auto e = aa::leftover(args, 2)) return ctx.fail(*e);

    qv::BgrImage image;
    if (!qv::cli::loadPicture(args[1], image, error)) return ctx.fail(error);
    LscAnalysis a = lscAnalyse(image, o, model);
    if (!a.ok) return ctx.fail(a.error);
    // Because this comes after lscAnalyse, the written keys and the printed model both carry the
    // requested enable value.
    if (enable >= 0) model.enable = enable;

    // The corrected picture is saved before the configuration, so a later --write failure still
    // leaves it on disk.
    if (correctedPath && !qv::cli::savePicture(*correctedPath, a.corrected, error)) return ctx.fail(error);
    if (writePath) {
        // Every other section and key of --cfg is kept; the LS keys are replaced.
        for (const auto& [key, value] : lscSaveKeys(model))
            if (!ini.set(kLscSection, key, value)) return ctx.fail("cannot set " + key);
        // The LS keys replace those in ini, and the result goes to OUT.cfg. --cfg itself is
        // rewritten only if OUT.cfg names the same file.
        if (!ini.saveAs(*writePath)) return ctx.fail(ini.lastError());
        // The saved file is then rewritten with LF line ends; a failure here fails the command
        // after saving.
        if (!qv::cfg::ConvertToLfLineEnds(*writePath, &error)) return ctx.fail(error);
    }

    const LscCalibration& cal = a.calibration;
    Json j;
    j.beginObject();
    j.field("file", args[1]).field("width", a.width).field("height", a.height);
    // "cfg" appears only when --cfg was given.
    if (!cfgPath.empty()) j.field("cfg", cfgPath);
    // The calibration's shift is reported under the name "segrds".
    j.field("startPixel", o.startPixel).field("segrds", cal.shift).field("band", cal.band);
    j.key("levels").beginObject();
    for (int c = 0; c < 4; ++c) j.field(kColourNames[c], cal.level[std::size_t(c)]);
    j.endObject();
    j.key("pixelCentre").beginObject();
    for (int c = 0; c < 4; ++c)
        j.arrayField(kColourNames[c],
                     std::vector<int>{cal.pixelCentre[std::size_t(c)][0], cal.pixelCentre[std::size_t(c)][1]});
    j.endObject();
    j.key("centreEdits").beginObject();
    j.arrayField("R", std::vector<int>{a.editR[0], a.editR[1]});
    j.arrayField("G", std::vector<int>{a.editG[0], a.editG[1]});
    j.arrayField("B", std::vector<int>{a.editB[0], a.editB[1]});
    j.endObject();
    modelJson(j, model);
    if (writePath) j.field("written", *writePath);
    if (correctedPath) j.field("corrected", *correctedPath);
    j.endObject();
    return aa::print(ctx, j);
}

int plan(Context& ctx) {
    std::string error;
    qv::cfg::IniFile ini;
    LscModel model;
    std::string cfgPath;
    if (!startModel(ctx, ini, model, cfgPath, error)) return ctx.fail(error);
    const std::optional<std::string> chipText = ctx.option("--chip");
    qv::Chip chip = qv::Chip::QV5310;
    if (!readChip(chipText, chip, error, true)) return ctx.fail(error);
    // 123 is the code for driver 1.2.3 under the encoding below.
    int version = 123;
    if (auto v = ctx.option("--driver")) {
        int major = 0, minor = 0, patch = 0;
        char tail = 0;
        // The %c after the three numbers catches trailing text: "1.2.3" returns 3, while "1.2.3b"
        // returns 4 and fails. Minor and patch are single digits, so major*100+minor*10+patch is
        // unambiguous, and 2.0.7 becomes 207.
        if (std::sscanf(v->c_str(), "%d.%d.%d%c", &major, &minor, &patch, &tail) != 3 || major < 0 || minor < 0 ||
            patch < 0 || major > 99 || minor > 9 || patch > 9)
            return ctx.fail("bad --driver: " + *v + " (X.Y.Z)");
        version = major * 100 + minor * 10 + patch;
    }
    int W = 0, H = 0;
    {
        auto s = ctx.option("--size");
        char tail = 0;
        // The same trailing-character test applies to WxH, so "640x480p" fails. Both sides must be
        // 1..16000, and --size is required because the centres are sent in the picture's pixels.
        if (!s || std::sscanf(s->c_str(), "%dx%d%c", &W, &H, &tail) != 2 || W <= 0 || H <= 0 || W > 16000 || H > 16000)
            return ctx.fail("--size wants WxH of the picture (the centres are sent in its pixels)");
    }
    long long reg8 = 0, reg1d0 = 0;
    // Each pair names an option and the variable it fills. Values must be 0..0xFFFFFFFF, so the
    // uint32 conversions below keep them whole, and an absent option leaves 0.
    for (auto [name, dst] : {std::pair{"--reg8", &reg8}, std::pair{"--reg1d0", &reg1d0}})
        if (auto v = ctx.option(name)) {
            auto n = qv::cli::parseInt(*v);
            if (!n || *n < 0 || *n > 0xFFFFFFFFLL) return ctx.fail(std::string("bad ") + name + ": " + *v);
            *dst = *n;
        }
    auto args = ctx.positional();
    if (auto e = aa::leftover(args, 1)) return ctx.fail(*e);

    // The plan depends on the chip, the encoded driver version, the model, the picture size and
    // the two register values.
    LscApplyPlan p = lscApplyPlan(chip, version, model, W, H, std::uint32_t(reg8), std::uint32_t(reg1d0));
    Json j;
    j.beginObject();
    j.field("chip", *chipText).field("driverVersion", version);
    j.field("setEnableBit", p.setEnableBit).field("useParamBlock", p.useParamBlock);
    if (p.useParamBlock) {
        char code[16];
        // The code is printed as eight upper-case hex digits after 0x, such as 0x0000ABCD.
        std::snprintf(code, sizeof code, "0x%08X", p.paramCode);
        j.field("paramCode", code).field("paramLength", static_cast<unsigned long long>(p.paramBlock.size()));
        std::string hex;
        static const char* digits = "0123456789abcdef";
        // Each byte becomes two lower-case hex digits, high nibble first. 0x3A gives "3a", so the
        // string is twice paramLength long.
        for (std::uint8_t b : p.paramBlock) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        j.field("paramBlock", hex);
    } else {
        // Without a parameter block, Apply sends register lists instead, printed as one object per
        // list.
        j.key("lists").beginArray();
        for (const auto& l : p.lists) {
            j.beginObject();
            aa::regList(j, "registers", l);
            j.endObject();
        }
        j.endArray();
    }
    j.endObject();
    return aa::print(ctx, j);
}

int run(Context& ctx) {
    auto a = ctx.positional();
    if (a.empty()) return ctx.fail("usage: lsc analyse|plan ...");
    // Both spellings run the same analysis.
    if (a[0] == "analyse" || a[0] == "analyze") return analyse(ctx);
    if (a[0] == "plan") return plan(ctx);
    return ctx.fail("unknown lsc command: " + a[0] + " (analyse or plan)");
}

// A namespace-scope object, so it is constructed during static initialisation, before main. It
// hands Registrar the name "lsc", the help text and run.
qv::cli::Registrar reg({"lsc",
                        "  lsc analyse FLAT.(bmp|png) [--cfg CFG] [--start-pixel 0..3] [--setting default|manual]\n"
                        "              [--smooth 3|5] [--center-type R|G|B|All|Auto] [--center-r X,Y]\n"
                        "              [--center-g X,Y] [--center-b X,Y] [--seg-radius auto|N] [--weights C1,..,C8]\n"
                        "              [--enable-lsc 0|1] [--write OUT.cfg] [--corrected OUT.png]\n"
                        "                               lens shading calibration from a flat field (section LS)\n"
                        "  lsc plan [--cfg CFG] --chip 5310|5320 [--driver X.Y.Z] --size WxH [--reg8 V] [--reg1d0 V]\n"
                        "                               what Apply sends: the parameter block or the register lists",
                        run});

}  // namespace
