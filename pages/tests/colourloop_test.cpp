// The colour loop closed on the simulator, as an engineer tunes a camera:
// the module's lens shading corrected first (the gamma page linear for the
// flat field, the lens shading page, the gamma page back to sRGB), then on
// the chart the exposure held and set on the sensor so the grey patches read
// their lightness, and the white balance set on them, then on the colour correction page Init,
// grab into the image viewer, drag the grid, Analysis, Apply, Finish. The
// live chart is measured through the viewer against the chart's published
// colours (CIEDE2000), before the fit, after Apply and after Finish, at the
// same exposure and white balance: what changes is the colour matrix alone.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <cstdio>

#include "analysis/ccm.h"
#include "analysis/colorerror.h"
#include "imaging/colorspace.h"
#include "link/codes.h"
#include "link/colourchart.h"
#include "pages/qv5310/qv5310_colorcorrection.h"
#include "pages/qv5310/qv5310_gamma.h"
#include "pages/qv5310/qv5310_lsc.h"
#include "pages/qv5320/qv5320_colorcorrection.h"
#include "pages/qv5320/qv5320_gamma.h"
#include "pages/qv5320/qv5320_lsc.h"
#include "pages/radiogroup.h"
#include "pages/tests/colourrig.h"
#include "sim/colour.h"

namespace qv::pages {
namespace {

using test::SimRig;
namespace ccm = analysis::ccm;
namespace ce = analysis::colorerror;

constexpr int kSettleFrames = 30;  // the exposure loop and white balance settle
constexpr int kGreys[] = {19, 20, 21, 22};  // neutral 8 .. neutral 3.5
constexpr int kSrgbGamma = 1;               // the gamma page's "sRGB" format
constexpr int kManualGamma = 2;
constexpr int kExposureSteps = 8, kBalanceSteps = 4;
constexpr double kLightnessTolerance = 0.5;  // L*
constexpr double kDisplayGamma = 2.2;        // 8-bit ratio to linear ratio, near enough for a gain step

struct Figures {
    double mean = 0, max = 0, dL = 0, dC = 0;
};

Lab labOf(int r, int g, int b) {
    Lab c;
    RgbToLab(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), c.L, c.a, c.b);
    return c;
}
Lab labOf(const ccm::Patches& p, int i) { return labOf(p.R[i], p.G[i], p.B[i]); }
Lab chartLab(int i) { return labOf(kColourChart[i][0], kColourChart[i][1], kColourChart[i][2]); }

template <class P5310, class P5320>
std::unique_ptr<TMyIspPropertyPage> pageFor(std::uint32_t chip, TMyInputDev* dev) {
    std::unique_ptr<TMyIspPropertyPage> p;
    if (chip == 0x5320)
        p = std::make_unique<P5320>();
    else
        p = std::make_unique<P5310>();
    p->device = dev;
    return p;
}

class ColourLoop {
public:
    ColourLoop(std::uint32_t chip, const char* light) : chip(chip), rig(chip) {
        rig.server.control(std::string("light ") + light);
        rig.dev->versionMajor = 1;  // a driver that takes "Apply" and the lens shading block
        rig.dev->versionMinor = 3;
        page.reset(static_cast<ColorCorrectionPage*>(
            pageFor<TfrmQV5310ColorCorrection, TfrmQV5320ColorCorrection>(chip, rig.dev.get()).release()));
        page->PageOpen(rig.file("none.cfg", ""));
    }
    void settle() {
        for (int i = 0; i < kSettleFrames; ++i) test::grabPicture(rig);
    }
    ccm::Patches chart() {
        settle();
        ccm::Patches seen;
        windows.viewer->patchTarget = &seen;
        windows.viewer->GrabImage(test::grabPicture(rig));
        windows.dragOverChart();
        return seen;
    }
    // The live chart measured through the viewer, against the chart's colours.
    Figures measure() {
        const ccm::Patches seen = chart();
        Figures f;
        for (int i = 0; i < ccm::kPatches; ++i) {
            const Lab cam = labOf(seen, i), ref = chartLab(i);
            const ce::De2000 d = ce::ciede2000(ref.L, ref.a, ref.b, cam.L, cam.a, cam.b);
            f.mean += d.dE / ccm::kPatches;
            f.dL += (cam.L - ref.L) / ccm::kPatches;
            f.dC += d.dC / ccm::kPatches;
            f.max = std::max(f.max, d.dE);
        }
        return f;
    }

    // The module's shading, measured on the flat field with a linear gamma,
    // corrected by the camera; then the gamma back to sRGB.
    void correctLensShading() {
        rig.server.control("scene flat");
        gamma = pageFor<TfrmQV5310Gamma, TfrmQV5320Gamma>(chip, rig.dev.get());
        gamma->PageOpen(rig.file("none.cfg", ""));
        gamma->findChild<QScrollBar*>("ScrollBarGamma")->triggerAction(QAbstractSlider::SliderToMinimum);
        auto lsc = pageFor<TfrmQV5310LSC, TfrmQV5320LSC>(chip, rig.dev.get());
        auto* shading = static_cast<LensShadingPage*>(lsc.get());
        shading->PageOpen(rig.file("none.cfg", ""));
        shading->show();
        shading->ButtonInitClick();
        settle();
        shading->ButtonGrabImageClick();
        shading->ButtonAnalysisClick();
        shading->finishAnalysis();
        shading->ButtonApplyClick();
        shading->ButtonRestoreClick();
        setGamma(kSrgbGamma);
        rig.server.control("scene chart");
    }
    // The gamma page's format: sRGB, or Manual (left at gamma 1.0, linear).
    void setGamma(int format) { gamma->findChild<RadioGroup*>("RadioGroupFormat")->setItemIndex(format); }
    // A picture of the chart's published colours coded linearly (no gamma),
    // laid out as the camera sees the chart.
    QString linearTarget() {
        const QImage live = test::grabPicture(rig);
        QImage target(live.size(), QImage::Format_RGB888);
        target.fill(Qt::gray);
        for (int i = 0; i < ccm::kPatches; ++i) {
            auto lin = [&](int k) { return int(std::lround(255 * sim::srgbToLinear(kColourChart[i][k] / 255.0f))); };
            const sim::Rect r = sim::chartPatchRect(i, live.width(), live.height());
            QPainter(&target).fillRect(r.x, r.y, r.w, r.h, QColor(lin(0), lin(1), lin(2)));
        }
        const QString path = rig.dir.filePath("linear_chart.png");
        target.save(path);
        return path;
    }
    // Exposure held (the exposure loop off) and set on the sensor until the
    // grey patches read the chart's lightness: the loop stops anywhere within
    // its threshold of the target (5 codes at the least, about 2 L*), too
    // coarse for a chart, and it would answer a new matrix with a new exposure.
    void exposeForGreys() {
        const std::int32_t off = 0;
        rig.dev->IoctlWrite(AE_IOC_SET_ENABLE, &off, sizeof off);
        for (int step = 0; step < kExposureSteps; ++step) {
            const ccm::Patches seen = chart();
            double cam = 0, ref = 0;
            for (int i : kGreys) {
                cam += labOf(seen, i).L / std::size(kGreys);
                ref += chartLab(i).L / std::size(kGreys);
            }
            if (std::fabs(cam - ref) < kLightnessTolerance) return;
            std::int32_t now = 0;
            rig.dev->IoctlRead(SENSOR_IOC_GET_EXPOSURE, &now, sizeof now);
            // Lightness to luminance: Y = ((L* + 16) / 116)^3.
            const auto next = std::int32_t(std::lround(now * std::pow((ref + 16) / (cam + 16), 3)));
            if (next == now) return;
            rig.dev->IoctlWrite(SENSOR_IOC_SET_EXPOSURE, &next, sizeof next);
        }
    }
    // White balance held (automatic off), with gains that make the grey
    // patches grey.
    void balanceOnGreys() {
        const std::int32_t off = 0;
        rig.dev->IoctlWrite(AWB_IOC_SET_ENABLE, &off, sizeof off);
        for (int step = 0; step < kBalanceSteps; ++step) {
            std::int32_t gains[3] = {};
            rig.dev->IoctlRead(AWB_IOC_GET_GAIN_A, gains, sizeof gains);
            const ccm::Patches seen = chart();
            double r = 0, g = 0, b = 0;
            for (int i : kGreys) {
                r += seen.R[i];
                g += seen.G[i];
                b += seen.B[i];
            }
            gains[0] = std::int32_t(std::lround(gains[0] * std::pow(g / r, kDisplayGamma)));
            gains[2] = std::int32_t(std::lround(gains[2] * std::pow(g / b, kDisplayGamma)));
            rig.dev->IoctlWrite(AWB_IOC_SET_GAIN_A, gains, sizeof gains);
        }
    }
    // Init, the light's matrix and the method, the exposure and white
    // balance again (Init changed both), grab, drag, Analysis, Apply. On
    // linear pictures: the gamma linear while the camera's chart is grabbed,
    // the target taken from a linearly coded picture of the chart.
    void calibrate(int illuminant, int method, bool linear) {
        page->ButtonCCInitClick();
        page->findChild<RadioGroup*>("RadioGroupCorrectionMethod")->setItemIndex(method);
        for (const char* name : {"RadioGroup5310ColorTemperature", "RadioGroup5320ColorTemperature"})
            if (auto* g = page->findChild<RadioGroup*>(name)) g->setItemIndex(illuminant);
        balanceOnGreys();
        exposeForGreys();
        // The viewer warned about the grey patches while the balance was off.
        rig.prompts.messages.clear();
        if (linear) setGamma(kManualGamma);
        settle();
        page->ButtonGrabImageClick();
        windows.dragOverChart();
        if (linear) {
            rig.prompts.openPaths.push_back(linearTarget());
            page->findChild<RadioGroup*>("RadioGroupTargetOption")->setItemIndex(1);
            windows.dragOverChart();
        }
        page->ButtonAnalysisClick();
        page->ButtonApplyClick();
        if (linear) setGamma(kSrgbGamma);
    }

    std::uint32_t chip;
    SimRig rig;
    test::ColourWindowsRig windows{rig};
    std::unique_ptr<ColorCorrectionPage> page;
    std::unique_ptr<TMyIspPropertyPage> gamma;
};

struct LoopCase {
    std::uint32_t chip;
    const char* light;
    int illuminant;
    int method;
    double meanApplied, maxApplied;  // what the fit must reach
    double meanFinished;             // ... with the ISP functions Init turned off back on
    bool linear = false;             // fitted on linear pictures
};

class ColourLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(ColourLoopTest, TheFittedMatrixBringsTheLiveChartToItsColours) {
    const LoopCase& c = GetParam();
    ColourLoop loop(c.chip, c.light);
    ASSERT_TRUE(loop.rig.ready());
    loop.correctLensShading();
    loop.balanceOnGreys();
    loop.exposeForGreys();
    const Figures before = loop.measure();
    loop.calibrate(c.illuminant, c.method, c.linear);
    ASSERT_TRUE(loop.rig.prompts.messages.empty()) << loop.rig.prompts.lastText().toStdString();
    const Figures during = loop.measure();
    loop.page->ButtonCCFinishClick();
    const Figures after = loop.measure();
    std::printf("colour loop %s %s %s: CIEDE2000 mean / max before %.2f / %.2f, after Apply %.2f / %.2f, "
                "after Finish %.2f / %.2f; mean L* offset %.2f %.2f %.2f; mean dC00 %.2f %.2f %.2f\n",
                c.chip == 0x5320 ? "QV5320" : "QV5310", c.light, c.linear ? (c.method == ccm::kCC ? "CC linear" : "CV linear") : c.method == ccm::kCC ? "CC" : "CV", before.mean,
                before.max, during.mean, during.max, after.mean, after.max, before.dL, during.dL, after.dL,
                before.dC, during.dC, after.dC);
    EXPECT_LE(during.mean, c.meanApplied);
    EXPECT_LE(during.max, c.maxApplied);
    EXPECT_LT(during.mean, before.mean / 2);
    // Finish keeps the matrix and puts back the white balance of before the fit.
    EXPECT_LE(after.mean, c.meanFinished);
}

// CC: the full 3 x 3 on RGB. CV: the chroma rows only (the Y row is fixed),
// so the lightness of saturated colours stays where the sensor puts it.
// Measured after Apply: CC 1.9 / 4.7 under D65, 2.4 / 4.2 under A; CV 2.6 / 6.6.
// The CC fit works on the 8-bit patch means as it gets them, while the camera
// applies the matrix to linear data ahead of its gamma: fitted on sRGB-coded
// pictures, on a camera without noise or shading, that alone leaves a mean of
// about 1.7. Fitted on linear pictures (the camera's gamma linear, the target
// a picture of the chart's colours coded linearly) the fit and the camera
// agree: 0.8 / 1.8 under D65.
INSTANTIATE_TEST_SUITE_P(
    Lights, ColourLoopTest,
    ::testing::Values(LoopCase{0x5330, "D65", ccm::kD65, ccm::kCC, 2.5, 5.5, 3.0},
                      LoopCase{0x5330, "A", ccm::kA, ccm::kCC, 2.5, 5.5, 3.0},
                      LoopCase{0x5320, "D65", ccm::kD65, ccm::kCC, 2.5, 5.5, 3.0},
                      LoopCase{0x5330, "D65", ccm::kD65, ccm::kCV, 3.2, 7.0, 3.3},
                      LoopCase{0x5330, "D65", ccm::kD65, ccm::kCC, 1.3, 3.2, 1.7, true}),
    [](const auto& info) {
        return std::string(info.param.chip == 0x5320 ? "QV5320_" : "QV5310_") + info.param.light +
               (info.param.method == ccm::kCC ? "_CC" : "_CV") + (info.param.linear ? "_linear" : "");
    });

}  // namespace
}  // namespace qv::pages
