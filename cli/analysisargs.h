#pragma once
// Shared bits of the analysis subcommands (gamma, drc, awb, ccm, patches):
// typed option reading with clear errors and register lists as JSON.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/patches.h"
#include "analysis/reglist.h"
#include "cfg/ini.h"
#include "cfg/keys.h"
#include "cli/command.h"
#include "cli/json.h"
#include "cli/picture.h"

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

// The cores' key readers come from the configuration helpers.
using qv::cfg::emptyReader;
using qv::cfg::sectionReader;

inline int print(Context& ctx, const Json& j) {
    std::fprintf(ctx.out, "%s\n", j.str().c_str());
    return 0;
}

// Arguments that no option consumed: an error naming the first one.
inline std::optional<std::string> leftover(const std::vector<std::string>& args, std::size_t expected) {
    if (args.size() > expected) return "unexpected argument: " + args[expected];
    return std::nullopt;
}

// A chart picture measured as the image viewer does. Without displayCoords
// the drag is in picture pixels and the grid is laid on the full picture;
// with it the drag is in the viewer's display coordinates (the picture
// reduced by the scale its width gives) and the patches are scaled up.
struct ChartMeasurement {
    BgrImage picture;
    qv::analysis::patches::Display display;
    int drag[4] = {0, 0, 0, 0};
    qv::analysis::patches::Layout rects{};
    qv::analysis::patches::Measurement m;
};
inline bool measureChart(const std::string& path, const std::string& dragText, bool displayCoords,
                         ChartMeasurement& out, std::string& error) {
    auto d = parseIntList(dragText, 4);
    if (!d) {
        error = "bad --drag: expected L,T,R,B";
        return false;
    }
    for (int i = 0; i < 4; ++i) out.drag[i] = int((*d)[i]);
    if (!loadPicture(path, out.picture, error)) return false;
    out.display = qv::analysis::patches::displayScale(out.picture.width, out.picture.height);
    if (!displayCoords) out.display = {out.picture.width, out.picture.height, 1.0};
    auto l = qv::analysis::patches::layout(out.drag[0], out.drag[1], out.drag[2], out.drag[3]);
    if (!l) {
        error = "the drag runs up or to the left (R < L or B < T)";
        return false;
    }
    out.rects = *l;
    out.m = qv::analysis::patches::measure(out.picture, out.rects, out.display.scale);
    return true;
}

inline void chartJson(Json& j, const ChartMeasurement& c) {
    j.field("width", c.picture.width).field("height", c.picture.height);
    j.key("display").beginObject().field("width", c.display.width).field("height", c.display.height);
    j.field("scale", c.display.scale).endObject();
    j.arrayField("drag", std::vector<int>(c.drag, c.drag + 4));
    j.key("patches").beginArray();
    for (int i = 0; i < 24; ++i) {
        const auto& r = c.rects[i];
        j.beginObject().field("index", i).field("left", r.left).field("top", r.top).field("right", r.right);
        j.field("bottom", r.bottom).field("R", c.m.mean.R[i]).field("G", c.m.mean.G[i]).field("B", c.m.mean.B[i]);
        j.field("count", c.m.count[i]).endObject();
    }
    j.endArray();
    j.field("emptyPatch", c.m.emptyPatch);
    j.key("warning");
    if (c.m.greyWarning) j.value(qv::analysis::patches::kGreyWarning);
    else j.null();
}

}  // namespace qv::cli::analysisargs
