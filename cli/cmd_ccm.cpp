// qvispctl ccm fit: the colour correction page's Analysis on a chart picture:
// patches measured as the image viewer does, the CC or CV fit, the encoded
// coefficients, the register words and the colour error figures.
#include <string>

#include "analysis/ccm.h"
#include "analysis/colorerror.h"
#include "cli/analysisargs.h"

namespace {

using namespace qv::analysis;
using qv::cli::Context;
using qv::cli::Json;
namespace aa = qv::cli::analysisargs;

// Reads the options and measures the chart at the dragged grid. It fits the colour matrix by CC or
// CV against the reference patches, then prints the matrix, its encoded words, registers and
// colour error figures as one JSON object.
int fit(Context& ctx) {
    auto drag = ctx.option("--drag");
    const bool display = ctx.flag("--width-display");
    // Without --method the CV fit is used, and without --illuminant D65 is used.
    ccm::Method method = ccm::kCV;
    if (auto m = ctx.option("--method")) {
        if (*m == "cc") method = ccm::kCC;
        else if (*m != "cv") return ctx.fail("bad --method: " + *m + " (cc or cv)");
    }
    int illuminant = ccm::kD65;
    if (auto il = ctx.option("--illuminant")) {
        if (*il == "cwf") illuminant = ccm::kCWF;
        else if (*il == "a") illuminant = ccm::kA;
        else if (*il != "d65") return ctx.fail("bad --illuminant: " + *il + " (d65, cwf or a)");
    }
    bool fixSat = false;
    float fraction = 1.0f;
    // --fix-sat takes a percentage in (0, 1000], which is turned into the fraction the error map
    // uses. Without it the fraction stays 1.
    if (auto fs = ctx.option("--fix-sat")) {
        auto v = qv::cli::parseDouble(*fs);
        if (!v || *v <= 0 || *v > 1000) return ctx.fail("bad --fix-sat: a percentage above 0");
        fixSat = true;
        fraction = ccm::fixSaturationFraction(*v);
    }
    const bool eab = ctx.flag("--eab");
    auto a = ctx.positional();
    // --drag is the one required option, and the chart path is the positional after "fit".
    if (a.size() < 2 || !drag)
        return ctx.fail("usage: ccm fit CHART --drag L,T,R,B [--width-display] [--method cc|cv] "
                        "[--illuminant d65|cwf|a] [--fix-sat PERCENT] [--eab]");
    if (auto e = aa::leftover(a, 2)) return ctx.fail(*e);

    aa::ChartMeasurement chart;
    std::string error;
    if (!aa::measureChart(a[1], *drag, display, chart, error)) return ctx.fail(error);
    // The fit needs every patch measured, so a drag that leaves a patch empty is refused.
    if (chart.m.emptyPatch) return ctx.fail("a patch covers no pixel: drag over the whole chart");
    const ccm::Patches target = ccm::referencePatches();
    ccm::FitResult r = method == ccm::kCC ? ccm::fitCC(chart.m.mean, target) : ccm::fitCV(chart.m.mean, target);
    if (!r.ok) return ctx.fail(r.message);

    // Passing !eab to compute means --eab turns that flag off; the title prefix follows the
    // illuminant.
    const ccm::ErrorMapData data = ccm::errorMapData(method, r.m, chart.m.mean, target, fixSat, fraction);
    const colorerror::Figures f =
        colorerror::compute(data.target, data.camera, illuminant, !eab, ccm::titlePrefix(illuminant));

    Json j;
    // The method is written back in the option's spelling, cc or cv.
    j.beginObject().field("file", a[1]).field("method", method == ccm::kCC ? "cc" : "cv");
    j.field("illuminant", illuminant);
    aa::chartJson(j, chart);
    j.arrayField("matrix", std::vector<double>(r.m.begin(), r.m.end()));
    std::vector<int> q;
    // q holds each matrix coefficient in its encoded integer form, one per entry of r.m.
    for (double x : r.m) q.push_back(ccm::encode(x));
    j.arrayField("q", q);
    // Rounds and convergence are printed only for the CV fit.
    if (method == ccm::kCV) j.field("rounds", r.rounds).field("converged", r.converged);
    aa::regList(j, "registers", ccm::matrixRegisters(method, r.m));
    // rbRatio appears only when rbRatioFromWhite yields a value.
    if (auto rb = ccm::rbRatioFromWhite(chart.m.mean)) j.field("rbRatio", *rb);
    j.key("errorMap").beginObject();
    j.field("title", f.title).field("saturationFactor", data.saturationFactor);
    j.field("meanSaturation", f.meanSaturation);
    // Writes one statistic as an object holding its mean and max under the given key.
    auto stat = [&](const char* name, const colorerror::Stat& s) {
        j.key(name).beginObject().field("mean", s.mean).field("max", s.max).endObject();
    };
    stat("dEab", f.dEab);
    stat("dCab", f.dCab);
    stat("dCabCorr", f.dCabCorr);
    stat("dE00", f.dE00);
    stat("dC00", f.dC00);
    stat("dC00Corr", f.dC00Corr);
    j.arrayField("labels", std::vector<std::string>{f.meanChroma, f.deltaCabCorr, f.deltaCab, f.deltaEab, f.accuracyRef});
    j.endObject();
    j.endObject();
    return aa::print(ctx, j);
}

int run(Context& ctx) {
    auto a = ctx.positional();
    // Only fit exists; any other first word prints the short usage.
    if (a.empty() || a[0] != "fit") return ctx.fail("usage: ccm fit CHART --drag L,T,R,B ...");
    return fit(ctx);
}

// Registers the ccm command with its help text and run().
qv::cli::Registrar reg({"ccm",
                        "  ccm fit CHART --drag L,T,R,B [--width-display] [--method cc|cv]\n"
                        "          [--illuminant d65|cwf|a] [--fix-sat PERCENT] [--eab]\n"
                        "                               measure the chart, fit the colour matrix and print\n"
                        "                               it encoded, its registers and the colour error figures",
                        run});

}  // namespace
