// qvispctl patches: the image viewer's chart measurement on a picture file.
#include <string>

#include "cli/analysisargs.h"

namespace {

using qv::cli::Context;
using qv::cli::Json;
namespace aa = qv::cli::analysisargs;

// --drag and --width-display are consumed before positional(), so only CHART should remain. Any
// error aa::leftover returns for the list fails the command. The output object starts with "file"
// and then gets the measurement from chartJson, and aa::print decides the exit status.
int run(Context& ctx) {
    auto drag = ctx.option("--drag");
    const bool display = ctx.flag("--width-display");
    auto a = ctx.positional();
    if (a.empty() || !drag) return ctx.fail("usage: patches CHART --drag L,T,R,B [--width-display]");
    if (auto e = aa::leftover(a, 1)) return ctx.fail(*e);
    aa::ChartMeasurement c;
    std::string error;
    if (!aa::measureChart(a[0], *drag, display, c, error)) return ctx.fail(error);
    Json j;
    j.beginObject().field("file", a[0]);
    aa::chartJson(j, c);
    j.endObject();
    return aa::print(ctx, j);
}

qv::cli::Registrar reg({"patches",
                        "  patches CHART --drag L,T,R,B [--width-display]\n"
                        "                               the 24 patch averages of a colour chart picture; the\n"
                        "                               drag is in picture pixels, or with --width-display in\n"
                        "                               the viewer's reduced display coordinates",
                        run});

}  // namespace
