// qvispctl awb analyse: the white balance page's Analysis on samples from a
// file, printing the zone, thresholds, scene gains and register values.
//
// SAMPLES.json: {"samples": [ ... ]} (or the bare array), each item one of
//   {"slot": k, "r": R, "g": G, "b": B}   mean R, G, B of the grey patch
//   {"slot": k, "bg": n, "rg": n}         stored ratios (x 128)
//   [R, G, B] or null                     by position (slot = index)
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <string>

#include "analysis/awb.h"
#include "cli/analysisargs.h"
#include "cli/chipoption.h"

namespace {

using namespace qv::analysis;
using qv::cli::Context;
using qv::cli::Json;
using qv::cli::chipName;
using qv::cli::readChip;
namespace aa = qv::cli::analysisargs;

// Fills the sample points of the model's current mode (m.mode) from the JSON file. Items are taken
// by position unless an object names its slot, and null items leave their slot as it is. The first
// bad item stops the read with an error naming its index.
bool readSamples(const std::string& path, awb::Model& m, std::string& error) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        error = "cannot read " + path + ": " + f.errorString().toStdString();
        return false;
    }
    QJsonParseError pe;
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (doc.isNull()) {
        error = path + ": " + pe.errorString().toStdString() + " at offset " + std::to_string(pe.offset);
        return false;
    }
    // A top-level object with no array under "samples" yields an empty list, so nothing is read
    // and the call still succeeds.
    QJsonArray items = doc.isArray() ? doc.array() : doc.object().value("samples").toArray();
    // Slots run from 0 to count-1, where count depends on the mode.
    const int count = awb::sampleCount(m.mode);
    for (int i = 0; i < items.size(); ++i) {
        const QJsonValue v = items.at(i);
        if (v.isNull()) continue;
        int slot = i;
        if (v.isArray()) {
            QJsonArray a = v.toArray();
            if (a.size() != 3) {
                error = "sample " + std::to_string(i) + ": expected [R, G, B]";
                return false;
            }
            // A position past the mode's sample count is an error before setSample is ever called.
            if (slot >= count || !awb::setSample(m, slot, float(a[0].toDouble()), float(a[1].toDouble()),
                                                  float(a[2].toDouble()))) {
                error = "sample " + std::to_string(i) + ": slot out of range or G is 0";
                return false;
            }
            continue;
        }
        if (!v.isObject()) {
            error = "sample " + std::to_string(i) + ": expected an object, an array or null";
            return false;
        }
        QJsonObject o = v.toObject();
        // A slot that is not an integer reads as -1 and so fails the range check.
        if (o.contains("slot")) slot = o.value("slot").toInt(-1);
        if (slot < 0 || slot >= count) {
            error = "sample " + std::to_string(i) + ": slot must be 0.." + std::to_string(count - 1);
            return false;
        }
        if (o.contains("bg")) {
            // With "bg" the stored ratios go in as they are, and a missing "rg" reads as 0.
            // Otherwise R, G and B are passed to setSample.
            m.modes[m.mode].samplePoint[slot] = {o.value("bg").toInt(), o.value("rg").toInt()};
        } else if (!awb::setSample(m, slot, float(o.value("r").toDouble()), float(o.value("g").toDouble()),
                                   float(o.value("b").toDouble()))) {
            error = "sample " + std::to_string(i) + ": G is 0";
            return false;
        }
    }
    return true;
}

// Loads the AWB section of --cfg (or the defaults) and switches to the requested mode. It then
// replaces that mode's samples with the file's, runs the analysis, and prints the results and
// register lists as JSON.
int analyse(Context& ctx) {
    std::string error;
    int mode = 0;
    if (!aa::intOption(ctx, "--mode", mode, 0, 1, error)) return ctx.fail(error);
    qv::Chip chip = qv::Chip::QV5310;
    if (!readChip(ctx.option("--chip"), chip, error)) return ctx.fail(error);
    auto cfgPath = ctx.option("--cfg");
    auto args = ctx.positional();
    // args[0] is the word "analyse", so the samples file is args[1] and anything past it is
    // refused.
    if (args.size() < 2) return ctx.fail("usage: awb analyse SAMPLES.json --mode 0|1 [--chip 5310|5320] [--cfg FILE]");
    if (auto e = aa::leftover(args, 2)) return ctx.fail(*e);

    awb::Model m;
    if (cfgPath) {
        qv::cfg::IniFile ini(*cfgPath);
        if (!ini.ok()) return ctx.fail(ini.lastError());
        // Both an unreadable and an absent --cfg file are errors.
        if (!ini.existed()) return ctx.fail("no such file: " + *cfgPath);
        // Without --cfg the model loads from the empty reader, so every key read returns the
        // default the loader passes.
        m = awb::load(aa::sectionReader(ini, "AWB"));
    } else {
        m = awb::load(aa::emptyReader());
    }
    awb::switchMode(m, mode);
    // the samples of the file replace the configuration's
    m.modes[mode].samplePoint = {};
    if (!readSamples(args[1], m, error)) return ctx.fail(error);
    awb::AnalysisResult r = awb::analyse(m);
    // An analysis error stops the command before anything is printed.
    if (!r.error.empty()) return ctx.fail(r.error);

    const awb::ModeState& ms = m.modes[mode];
    Json j;
    j.beginObject().field("mode", mode).field("chip", chipName(chip));
    j.field("samplesUsed", r.samplesUsed).field("maxBG", r.maxBG).field("prevMaxBG", r.prevMaxBG);
    j.key("samplePoint").beginArray();
    // The printed list follows awb::sampleCount for the mode, including slots that have no sample.
    for (int i = 0; i < awb::sampleCount(mode); ++i)
        j.beginObject().field("bg", ms.samplePoint[i].bg).field("rg", ms.samplePoint[i].rg).endObject();
    j.endArray();
    j.arrayField("zone", std::vector<float>(ms.zone.w.begin(), ms.zone.w.end()));
    j.arrayField("zoneRef", std::vector<int>(ms.zone.ref.begin(), ms.zone.ref.end()));
    j.arrayField("texts", std::vector<std::string>(r.texts.begin(), r.texts.end()));
    j.arrayField("th", std::vector<int>(m.th.begin(), m.th.end()));
    j.arrayField("rbRatio", std::vector<int>(m.rbRatio.begin(), m.rbRatio.end()));
    j.arrayField("rGain", std::vector<int>(m.rGain.begin(), m.rGain.end()));
    j.arrayField("bGain", std::vector<int>(m.bGain.begin(), m.bGain.end()));
    j.arrayField("gainRatio", std::vector<int>(ms.gainRatio.begin(), ms.gainRatio.end()));
    // The same thresholds are turned into two register lists, with the last argument false and
    // then true.
    aa::regList(j, "applyAll", awb::zoneRegisters(m.th, chip, false));
    aa::regList(j, "liveWrite", awb::zoneRegisters(m.th, chip, true));
    m.mode = mode;
    aa::keyTexts(j, "keys", awb::keys(m));
    j.endObject();
    return aa::print(ctx, j);
}

int run(Context& ctx) {
    auto a = ctx.positional();
    // Only the analyse subcommand exists; any other first word prints the usage.
    if (a.empty() || a[0] != "analyse") return ctx.fail("usage: awb analyse SAMPLES.json --mode 0|1 [--chip 5310|5320]");
    return analyse(ctx);
}

// Registers the awb command with its help text and run() as its entry point.
qv::cli::Registrar reg({"awb",
                        "  awb analyse SAMPLES.json [--mode 0|1] [--chip 5310|5320] [--cfg FILE]\n"
                        "                               white balance zone, thresholds and scene gains\n"
                        "                               from grey-patch samples",
                        run});

}  // namespace
