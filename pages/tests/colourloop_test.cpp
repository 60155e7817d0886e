// The colour loop closed on the simulator: the engineer grabs the chart into
// the image viewer, drags the grid over it, fits, applies and finishes; the
// live picture is then measured again against the chart's own colours
// (CIEDE2000, the simulator's reference sRGB of each patch).
#include <gtest/gtest.h>

#include <cstdio>

#include "analysis/ccm.h"
#include "analysis/colorerror.h"
#include "imaging/colorspace.h"
#include "pages/qv5310/qv5310_colorcorrection.h"
#include "pages/qv5320/qv5320_colorcorrection.h"
#include "pages/radiogroup.h"
#include "pages/tests/colourrig.h"
#include "sim/colour.h"

namespace qv::pages {
namespace {

using test::SimRig;
namespace ccm = analysis::ccm;

constexpr int kSettleFrames = 30;  // the exposure loop and white balance settle

struct Figures {
    double mean = 0, max = 0, dL = 0, dC = 0;
};

class ColourLoop {
public:
    ColourLoop(std::uint32_t chip, const char* light) : rig(chip) {
        rig.server.control(std::string("light ") + light);
        rig.server.control("scene chart");
        rig.dev->versionMajor = 1;  // a driver that takes "Apply"
        rig.dev->versionMinor = 3;
        if (chip == 0x5320)
            page = std::make_unique<TfrmQV5320ColorCorrection>();
        else
            page = std::make_unique<TfrmQV5310ColorCorrection>();
        page->device = rig.dev.get();
        page->PageOpen(rig.file("none.cfg", ""));
    }
    void settle() {
        for (int i = 0; i < kSettleFrames; ++i) test::grabPicture(rig);
    }
    // The live chart measured through the viewer, against the chart's colours.
    Figures measure() {
        settle();
        ccm::Patches seen;
        windows.viewer->patchTarget = &seen;
        windows.viewer->GrabImage(test::grabPicture(rig));
        windows.dragOverChart();
        Figures f;
        for (int i = 0; i < ccm::kPatches; ++i) {
            Lab cam, ref;
            RgbToLab(std::uint8_t(seen.R[i]), std::uint8_t(seen.G[i]), std::uint8_t(seen.B[i]), cam.L, cam.a, cam.b);
            RgbToLab(std::uint8_t(sim::kChartSrgb[i][0]), std::uint8_t(sim::kChartSrgb[i][1]),
                     std::uint8_t(sim::kChartSrgb[i][2]), ref.L, ref.a, ref.b);
            const double d = analysis::colorerror::ciede2000(ref.L, ref.a, ref.b, cam.L, cam.a, cam.b).dE;
            f.mean += d / ccm::kPatches;
            f.dL += (cam.L - ref.L) / ccm::kPatches;
            f.dC += analysis::colorerror::ciede2000(ref.L, ref.a, ref.b, cam.L, cam.a, cam.b).dC / ccm::kPatches;
            f.max = std::max(f.max, d);
        }
        return f;
    }
    // Init, the light's matrix, grab, drag, Analysis, Apply: what the engineer does.
    void calibrate(int illuminant) {
        page->ButtonCCInitClick();
        for (const char* name : {"RadioGroup5310ColorTemperature", "RadioGroup5320ColorTemperature"})
            if (auto* g = page->findChild<RadioGroup*>(name)) g->setItemIndex(illuminant);
        settle();
        page->ButtonGrabImageClick();
        windows.dragOverChart();
        page->ButtonAnalysisClick();
        page->ButtonApplyClick();
    }

    SimRig rig;
    test::ColourWindowsRig windows{rig};
    std::unique_ptr<ColorCorrectionPage> page;
};

struct LoopCase {
    std::uint32_t chip;
    const char* light;
    int illuminant;
};

class ColourLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(ColourLoopTest, TheFittedMatrixBringsTheLiveChartCloserToItsColours) {
    ColourLoop loop(GetParam().chip, GetParam().light);
    ASSERT_TRUE(loop.rig.ready());
    const Figures before = loop.measure();
    loop.calibrate(GetParam().illuminant);
    ASSERT_TRUE(loop.rig.prompts.messages.empty()) << loop.rig.prompts.lastText().toStdString();
    const Figures during = loop.measure();
    loop.page->ButtonCCFinishClick();
    const Figures after = loop.measure();
    std::printf("  mean L* offset before %.2f after Apply %.2f after Finish %.2f; mean dC00 before %.2f after Apply %.2f after Finish %.2f\n",
                before.dL, during.dL, after.dL, before.dC, during.dC, after.dC);
    std::printf("colour loop %s %s: CIEDE2000 before mean %.2f max %.2f; after Apply mean %.2f max %.2f; "
                "after Finish mean %.2f max %.2f\n",
                GetParam().chip == 0x5320 ? "QV5320" : "QV5310", GetParam().light, before.mean, before.max,
                during.mean, during.max, after.mean, after.max);
    // The fit mixes chroma only: the colour error drops, the lightness stays
    // where the exposure puts it (see the figures printed above).
    EXPECT_LT(during.dC, before.dC * 0.5);
    EXPECT_LT(during.mean, before.mean * 0.65);
    EXPECT_LT(during.max, before.max);
    EXPECT_LT(after.mean, before.mean * 0.8);
}

INSTANTIATE_TEST_SUITE_P(Lights, ColourLoopTest,
                         ::testing::Values(LoopCase{0x5330, "D65", ccm::kD65}, LoopCase{0x5330, "A", ccm::kA},
                                           LoopCase{0x5320, "D65", ccm::kD65}),
                         [](const auto& info) {
                             return std::string(info.param.chip == 0x5320 ? "QV5320_" : "QV5310_") + info.param.light;
                         });

}  // namespace
}  // namespace qv::pages
