// qvispctl measure: the measurement windows' figures for a picture on disk.
//   measure levelmeter|histogram|vectorscope|avginfo [--mode N] IMAGE
//           [--roi L,T,R,B] [--prev PREV] [--zoom Z]
// The ROI uses the main window's convention: columns L .. R-1, rows T .. B-1.
#include <cmath>

#include "analysis/avginfo.h"
#include "analysis/histogram.h"
#include "analysis/levelmeter.h"
#include "analysis/vectorscope.h"
#include "cli/command.h"
#include "cli/json.h"
#include "cli/picture.h"
#include "tools/avginfocaption.h"

namespace {

using namespace qv::analysis;
using qv::cli::Json;

// Channel labels by index, used for every four-entry per-channel array: entry 0 prints as R, 1 as
// G, 2 as B and 3 as Y.
const char* const kChannels[4] = {"R", "G", "B", "Y"};

// Writes a TextGrid as an object holding redFont and "cells", an array with one inner array per
// row of g.cells.
void writeGrid(Json& j, const std::string& name, const TextGrid& g) {
    j.key(name).beginObject();
    j.field("redFont", g.redFont);
    j.key("cells").beginArray();
    for (const auto& row : g.cells) j.array(row);
    j.endArray();
    j.endObject();
}

// Adds the four placement figures as flat fields of the object that is already open, so it must be
// called between beginObject and endObject.
void writeRoi(Json& j, const qv::analysis::RoiPlace& r) {
    j.field("roiLeft", r.roiLeft).field("roiTop", r.roiTop).field("roiWidth", r.roiWidth).field("roiHeight", r.roiHeight);
}

// Writes the first count entries of values as an object keyed R, G, B, Y. count must not exceed 4
// because the keys come from kChannels. T can be any type indexable by size_t whose elements have
// a Json::value overload.
template <typename T>
void writeChannels(Json& j, const std::string& name, const T& values, int count = 4) {
    j.key(name).beginObject();
    for (int c = 0; c < count; ++c) j.field(kChannels[c], values[std::size_t(c)]);
    j.endObject();
}

// Every option is taken out before positional() is read, because option() erases each "--name
// value" pair from ctx.args. For "histogram a.bmp --roi 0,0,8,8", the positional list becomes
// {"histogram", "a.bmp"}. Only the avginfo branch reads mode and --prev, and only vectorscope
// reads zoom.
int run(qv::cli::Context& ctx) {
    const auto roiText = ctx.option("--roi");
    const auto modeText = ctx.option("--mode");
    const auto prevPath = ctx.option("--prev");
    const auto zoomText = ctx.option("--zoom");
    const auto pos = ctx.positional();
    if (pos.size() != 2) return ctx.fail("usage: measure levelmeter|histogram|vectorscope|avginfo [--mode N] IMAGE [--roi L,T,R,B] [--prev PREV] [--zoom Z]");
    const std::string tool = pos[0];
    if (tool != "levelmeter" && tool != "histogram" && tool != "vectorscope" && tool != "avginfo")
        return ctx.fail("unknown measurement: " + tool);

    qv::BgrImage image;
    std::string error;
    if (!qv::cli::loadPicture(pos[1], image, error)) return ctx.fail(error);
    // The default ROI is the whole picture. Under the exclusive convention, columns run 0 ..
    // width-1 and rows 0 .. height-1.
    Roi roi{0, 0, image.width, image.height};
    if (roiText) {
        // Fails on any item that is not a number and on any count other than four, so both "1,2,3"
        // and "1,2,3,4,5" are rejected.
        auto v = qv::cli::parseIntList(*roiText, 4);
        if (!v) return ctx.fail("--roi wants four numbers L,T,R,B: " + *roiText);
        // Each value is bounded before the casts to int below. Whether the ROI meets the picture
        // at all is left to the measure functions, which report that as Outside.
        for (long long x : *v)
            if (x < -1000000 || x > 1000000) return ctx.fail("--roi out of range: " + *roiText);
        roi = Roi{int((*v)[0]), int((*v)[1]), int((*v)[2]), int((*v)[3])};
    }
    int mode = 0;
    if (modeText) {
        auto m = qv::cli::parseInt(*modeText);
        if (!m || *m < 0 || *m > 3) return ctx.fail("--mode wants 0, 1, 2 or 3");
        mode = int(*m);
    }
    int zoom = 1;
    if (zoomText) {
        auto z = qv::cli::parseInt(*zoomText);
        if (!z || *z < kScopeMinZoom || *z > kScopeMaxZoom) return ctx.fail("--zoom wants 1 .. 8");
        zoom = int(*z);
    }
    // The one message for the Outside status. Every tool turns that status into a failure before
    // any JSON reaches ctx.out.
    const char* outsideText = "the ROI lies outside the picture";

    // The whole object is built in memory and printed only at the end, so a failure partway
    // through prints nothing on ctx.out.
    Json j;
    j.beginObject();
    j.field("tool", tool);
    if (tool == "levelmeter") {
        LevelMeterResult r;
        auto s = measureLevelMeter(image, roi, r);
        if (s == MeasureStatus::Outside) return ctx.fail(outsideText);
        writeRoi(j, r);
        // TooSmall still exits with 0 and prints the placement and the grid, with tooSmall set to
        // true. Only Ok adds the figures.
        j.field("tooSmall", s == MeasureStatus::TooSmall);
        if (s == MeasureStatus::Ok) {
            j.key("profile").beginObject();
            for (int c = 0; c < 4; ++c) j.arrayField(kChannels[c], r.profile[std::size_t(c)]);
            j.endObject();
            j.key("stats").beginObject();
            for (int c = 0; c < 4; ++c) {
                const auto& st = r.stats[std::size_t(c)];
                j.key(kChannels[c]).beginObject();
                j.field("max", st.max).field("min", st.min).field("avg", st.avg).field("median", st.median)
                    .field("stdDev", st.stdDev);
                j.endObject();
            }
            j.endObject();
        }
        writeGrid(j, "grid", r.grid);
    } else if (tool == "histogram") {
        HistogramResult r;
        auto s = measureHistogram(image, roi, r);
        if (s == MeasureStatus::Outside) return ctx.fail(outsideText);
        writeRoi(j, r);
        j.field("tooSmall", s == MeasureStatus::TooSmall);
        if (s == MeasureStatus::Ok) {
            j.key("hist").beginObject();
            for (int c = 0; c < 4; ++c)
                j.arrayField(kChannels[c], std::vector<unsigned>(r.hist[std::size_t(c)].begin(), r.hist[std::size_t(c)].end()));
            j.endObject();
            writeChannels(j, "peakCount", r.peakCount);
            writeChannels(j, "peakLevel", r.peakLevel);
        }
        writeGrid(j, "grid", r.grid);
    } else if (tool == "vectorscope") {
        VectorScopeResult r;
        auto s = measureVectorScope(image, roi, zoom, r);
        if (s == MeasureStatus::Outside) return ctx.fail(outsideText);
        writeRoi(j, r);
        j.field("tooSmall", s == MeasureStatus::TooSmall);
        // The printed zoom is r.plane.zoom as filled in by measureVectorScope, not the local zoom
        // variable.
        j.field("zoom", r.plane.zoom).field("planeW", r.plane.planeW).field("planeH", r.plane.planeH);
        j.field("centreX", r.plane.centreX).field("centreY", r.plane.centreY);
        j.field("zoomLabel", scopeZoomLabel(r.plane.zoom));
        if (s == MeasureStatus::Ok) {
            j.field("caption", r.caption);
            // "total" is r.dotCount(). Each element of "dots" comes from countScopeDots(r) and
            // carries a position, a hit count and a grey level.
            j.field("total", static_cast<long long>(r.dotCount()));
            j.key("dots").beginArray();
            for (const auto& d : countScopeDots(r)) {
                j.beginObject();
                j.field("x", d.x).field("y", d.y).field("count", static_cast<unsigned long long>(d.count))
                    .field("grey", int(d.grey));
                j.endObject();
            }
            j.endArray();
        } else {
            // Only vectorscope reports errorText when the status is not Ok, and unlike the other
            // tools it writes no grid.
            j.field("errorText", r.errorText);
        }
    } else {
        qv::BgrImage prev;
        // Only mode 3 loads a second picture. Other modes pass nullptr as prev and never open
        // --prev.
        if (mode == 3) {
            if (!prevPath) return ctx.fail("avginfo --mode 3 needs --prev PREV (the frame before IMAGE)");
            if (!qv::cli::loadPicture(*prevPath, prev, error)) return ctx.fail(error);
        }
        AvgInfoResult r;
        auto s = measureAvgInfo(mode, image, roi, r, mode == 3 ? &prev : nullptr);
        if (s == MeasureStatus::Outside) return ctx.fail(outsideText);
        j.field("mode", mode);
        j.field("caption", std::string(qv::tools::avgInfoCaption(mode)));
        writeRoi(j, r);
        j.field("tooSmall", s == MeasureStatus::TooSmall);
        if (s == MeasureStatus::Ok) {
            j.field("pixelCount", r.pixelCount);
            // Mode 0 prints nine means in the order of names. Every other mode prints only
            // r.mean[0..3], through writeChannels.
            if (mode == 0) {
                static const char* const names[9] = {"R", "G", "B", "Y", "Cb", "Cr", "H", "S", "V"};
                j.key("mean").beginObject();
                for (int k = 0; k < 9; ++k) j.field(names[k], r.mean[std::size_t(k)]);
                j.endObject();
            } else {
                writeChannels(j, "mean", r.mean);
            }
            if (mode == 1) {
                writeChannels(j, "deviation", r.deviation);
                j.field("noiseLevel", static_cast<unsigned long long>(r.noiseLevel));
            } else if (mode == 3) {
                writeChannels(j, "deviation", r.deviation);
                j.key("snr").beginObject();
                for (int c = 0; c < 4; ++c) {
                    j.key(kChannels[c]);
                    // A channel whose deviation is exactly 0 gets null instead of its snr entry.
                    // Non-finite floats and doubles would print as null through Json::value
                    // anyway.
                    if (r.deviation[std::size_t(c)] != 0.0f) j.value(r.snr[std::size_t(c)]);
                    else j.null();
                }
                j.endObject();
            } else if (mode == 2) {
                // Patch names match r.patches by index: 0 is the centre, and 1 to 4 are the
                // corners.
                static const char* const where[5] = {"centre", "topLeft", "topRight", "bottomLeft", "bottomRight"};
                j.key("patches").beginArray();
                for (int k = 0; k < 5; ++k) {
                    const auto& p = r.patches[std::size_t(k)];
                    j.beginObject();
                    j.field("name", where[k]).field("x", p.x).field("y", p.y).field("width", p.width)
                        .field("height", p.height);
                    writeChannels(j, "patchMean", p.mean);
                    j.arrayField("texts", p.texts);
                    j.endObject();
                }
                j.endArray();
                j.field("worstG", r.worstG).field("worstY", r.worstY);
            }
        }
        // avginfo writes both grids even when tooSmall is true.
        writeGrid(j, "result", r.result);
        writeGrid(j, "rect", r.rect);
    }
    j.endObject();
    // The output is one JSON line.
    std::fprintf(ctx.out, "%s\n", j.str().c_str());
    return 0;
}

// Registered during static initialisation. The usage text is what qvispctl help prints.
qv::cli::Registrar reg({"measure",
                        "  measure levelmeter|histogram|vectorscope|avginfo [--mode 0..3] IMAGE\n"
                        "          [--roi L,T,R,B] [--prev PREV] [--zoom 1..8]\n"
                        "                               measurement-window figures of a picture as JSON",
                        run});

}  // namespace
