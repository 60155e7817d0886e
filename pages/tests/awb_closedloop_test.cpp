// Closed loop: the white balance calibration run through the page on the
// simulated camera as an engineer runs it (Init; the grey chart under A, CWF
// and D65, each light's filters played by the lab's colour temperature; the
// grey patch chosen in the statistics view; Analysis; Apply), then the grey
// measured in the live picture under each light. The simulator's white
// balance knows nothing of the page's computations: it only follows the zone
// the page wrote.
#include <gtest/gtest.h>

#include <QPushButton>
#include <cmath>
#include <cstdio>

#include "imaging/formatconversion.h"
#include "pages/qv5310/qv5310_awb.h"
#include "pages/qv5320/qv5320_awb.h"
#include "pages/tests/simrig.h"
#include "tools/showimawbform.h"

namespace qv::pages {
namespace {

using test::SimRig;
namespace awb = analysis::awb;

constexpr int kW = 320, kH = 240;
constexpr int kSettleFrames = 24;  // the exposure loop converges within these
const char* const kLights[3] = {"A", "CWF", "D65"};

struct Chroma {
    double cb = 0, cr = 0;
    double gap() const { return std::fabs(cb - cr); }
};

void report(const char* what, const char* where, const std::array<Chroma, 3>& c) {
    std::printf("[closed loop] %-28s %-6s", what, where);
    for (int i = 0; i < 3; ++i)
        std::printf("  %s: Cb %.1f Cr %.1f |Cb-Cr| %.2f", kLights[i], c[std::size_t(i)].cb, c[std::size_t(i)].cr,
                    c[std::size_t(i)].gap());
    std::printf("\n");
}

class ClosedLoop {
public:
    explicit ClosedLoop(std::uint32_t chip) : rig(chip) {
        rig.server.setReg(reg::kFrameSize, reg::packFrameSize(kW, kH));
        rig.server.control("scene grey");
        if (chip == 0x5320)
            page = std::make_unique<TfrmQV5320AWB>();
        else
            page = std::make_unique<TfrmQV5310AWB>();
        page->device = rig.dev.get();
        page->PageOpen(rig.file("cal.cfg", "[INFO]\nISP=ISP610\n"));
        setMainPictureSource({[this] { return live(); }, {}});
        tools::FormShowAWB().regionChosen = false;
    }
    ~ClosedLoop() {
        setMainPictureSource({});
        tools::FormShowAWB().close();
    }

    // The picture as the main window holds it: the camera's next frame
    // converted like the tool converts it.
    QImage live() {
        rig.server.camera().produceFrame(frame);
        QImage img(kW, kH, QImage::Format_BGR888);
        std::vector<std::uint8_t> bgr(std::size_t(kW) * kH * 3);
        UyvyToBgrFull(frame.data(), bgr.data(), kW, kH, true);
        for (int y = 0; y < kH; ++y) std::memcpy(img.scanLine(y), bgr.data() + std::size_t(y) * kW * 3, kW * 3);
        return img;
    }
    void settle() {
        for (int i = 0; i < kSettleFrames; ++i) rig.server.camera().produceFrame(frame);
    }
    // Mean Cb, Cr of the grey chart, from the camera's frames: the whole
    // chart (row 0 carries the frame stamp), or its centre, where the lens's
    // colour shading leaves its own cast until lens shading is corrected.
    Chroma grey(bool centre = false) {
        settle();
        rig.server.camera().produceFrame(frame);
        Chroma c;
        int n = 0;
        const int y0 = centre ? kH * 3 / 8 : 1, y1 = centre ? kH * 5 / 8 : kH;
        const int x0 = centre ? kW * 3 / 8 & ~1 : 0, x1 = centre ? kW * 5 / 8 : kW;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; x += 2) {
                const std::uint8_t* p = frame.data() + (std::size_t(y) * kW + x) * 2;
                c.cb += p[0];
                c.cr += p[2];
                ++n;
            }
        c.cb /= n;
        c.cr /= n;
        return c;
    }
    void light(const char* name) { ASSERT_EQ(rig.server.control(std::string("light ") + name).rfind("ok", 0), 0u); }
    // Slot `slot`'s light: the group's lamp, or for a filter the colour
    // temperature it gives (within what the lab's lamp can do).
    void slotLight(int slot) {
        if (slot % 5 == 2) return light(kLights[slot / 5]);
        const int k = std::clamp(awb::slotTemperature(awb::kManual, slot), 2000, 10000);
        ASSERT_EQ(rig.server.control("cct " + std::to_string(k)).rfind("ok", 0), 0u);
    }
    // Samples the given slots as an engineer does: the light, the button, the
    // grey patch chosen in the view the first time.
    void sample(std::initializer_list<int> which) {
        for (int slot : which) {
            slotLight(slot);
            settle();
            page->SampleButtonClick(slot);
            if (!tools::FormShowAWB().regionChosen) tools::FormShowAWB().PreselectRegion(25);
        }
    }
    std::array<Chroma, 3> underEachLight(bool centre = false) {
        std::array<Chroma, 3> out;
        for (int i = 0; i < 3; ++i) {
            light(kLights[i]);
            out[std::size_t(i)] = grey(centre);
        }
        return out;
    }
    // Both figures, reported.
    std::array<Chroma, 3> measure(const char* what) {
        const auto frameFigures = underEachLight();
        report(what, "chart", frameFigures);
        report(what, "centre", underEachLight(true));
        return frameFigures;
    }

    SimRig rig;
    std::unique_ptr<WhiteBalancePage> page;
    std::vector<std::uint8_t> frame;
};

class AwbClosedLoop : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(AwbClosedLoop, CalibratedZoneGivesNeutralGreyUnderEachLight) {
    ClosedLoop loop(GetParam());
    ASSERT_TRUE(loop.rig.ready());
    loop.measure("camera as delivered");

    loop.page->ButtonAWBInitClick();
    loop.measure("white balance off (Init)");
    loop.page->ButtonApplyClick();
    loop.measure("page defaults applied");

    loop.page->ButtonAWBInitClick();
    std::vector<int> all(awb::kSlots);
    for (int i = 0; i < awb::kSlots; ++i) all[std::size_t(i)] = i;
    for (int slot : all) loop.sample({slot});
    for (int slot : all) EXPECT_NE(loop.page->model().modes[0].samplePoint[std::size_t(slot)].bg, 0) << slot;
    tools::FormShowAWB().regionChosen = true;  // the patch is chosen (the QV5320's Analysis asks)
    loop.page->AnalysisClick();
    loop.page->ButtonApplyClick();
    const auto after = loop.measure("calibrated (15 samples)");
    for (int i = 0; i < 3; ++i) EXPECT_LE(after[std::size_t(i)].gap(), 2.0) << kLights[i];
}

TEST_P(AwbClosedLoop, AZoneFromDaylightAloneLeavesTungstenVisiblyOff) {
    ClosedLoop loop(GetParam());
    ASSERT_TRUE(loop.rig.ready());
    loop.page->ButtonAWBInitClick();
    loop.sample({10, 11, 12, 13, 14});
    tools::FormShowAWB().regionChosen = true;
    loop.page->AnalysisClick();
    loop.page->ButtonApplyClick();
    const auto bad = loop.measure("daylight samples only");
    EXPECT_GT(bad[0].gap(), 5.0) << "A lies outside the zone";
    EXPECT_LE(bad[2].gap(), 2.0) << "D65 lies inside";
}

INSTANTIATE_TEST_SUITE_P(Chips, AwbClosedLoop, ::testing::Values(0x5330u, 0x5320u));

}  // namespace
}  // namespace qv::pages
