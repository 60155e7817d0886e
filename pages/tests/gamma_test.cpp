// The gamma page against the simulated camera: the register list each format
// sends in both sensor modes, control-point editing that sends once on
// release, the sensor-mode messages, Init then Restore.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "analysis/gamma.h"
#include "pages/qv5310/qv5310_gamma.h"
#include "pages/qv5320/qv5320_gamma.h"
#include "pages/radiogroup.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

namespace g = analysis::gamma;
using test::SimRig;
using test::Write;

// Decodes a register-list payload: a little-endian count in bytes 0..3, then one (address, value)
// pair of two little-endian words per 8 bytes from offset 8. A count of 2 in a 24-byte payload
// gives the pairs at offsets 8 and 16.
std::vector<analysis::RegWrite> decodeList(const std::vector<std::uint8_t>& p) {
    std::vector<analysis::RegWrite> out;
    auto le = [&](std::size_t i) {
        // The fourth byte is widened to 32 bits before the shift, so a top byte of 0x80 or more
        // does not shift into the sign bit of an int.
        return std::uint32_t(p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (std::uint32_t(p[i + 3]) << 24));
    };
    if (p.size() < 8) return out;
    // Stops at the count or at the first pair that would run past the payload; entry i needs bytes
    // up to 15 + 8 * i, so a short payload gives fewer pairs rather than reading past the end.
    for (std::uint32_t i = 0; i < le(0) && 16 + 8 * i <= p.size(); ++i) out.push_back({le(8 + 8 * i), le(12 + 8 * i)});
    return out;
}

// The parameter picks the chip: 0x5320 builds the QV5320 page, and any other value builds the
// QV5310 page.
class GammaTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        if (GetParam() == 0x5320)
            page = std::make_unique<TfrmQV5320Gamma>();
        else
            page = std::make_unique<TfrmQV5310Gamma>();
        page->device = rig.dev.get();
        page->show();
    }
    const ChipCodes& codes() const { return GetParam() == 0x5320 ? kQV5320Codes : kQV5310Codes; }
    RadioGroup* radio(const char* name) { return page->findChild<RadioGroup*>(name); }
    // The register lists the camera received, in order.
    std::vector<std::vector<analysis::RegWrite>> lists() const {
        std::vector<std::vector<analysis::RegWrite>> out;
        // Only requests carrying the chip's register-list code count, each decoded in the order
        // the server logged it.
        for (const auto& r : rig.server.requests(codes().writeRegList)) out.push_back(decodeList(r.payload));
        return out;
    }
    // The value is stored as four little-endian bytes, so 1 becomes {1, 0, 0, 0}, which `value32`
    // and the page's reads see as the camera's answer for that code.
    void pin(std::uint32_t code, std::int32_t v) {
        rig.server.setValue(code, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    }

    // `rig` is declared before `page`, so `page` is destroyed first, while the device it points at
    // still exists.
    SimRig rig{GetParam()};
    std::unique_ptr<GammaPage> page;
};

TEST_P(GammaTest, DefaultsShowAndSendNothingOnOpen) {
    page->PageOpen(rig.file("e.cfg", ""));
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_EQ(page->findChild<QLineEdit*>("EditGamma")->text(), "1/2.2");
    EXPECT_EQ(page->findChild<QLineEdit*>("EditContrast")->text(), "1");
    EXPECT_EQ(radio("RadioGroupFormat")->itemIndex(), g::kManual);
    EXPECT_TRUE(page->findChild<QWidget*>("GroupBoxGammaAdjust")->isVisible());
    const auto& c = page->context(GammaPage::kLinear);
    ASSERT_EQ(c.controls.size(), 2u);
    EXPECT_EQ(c.controls.begin()->second.y, 0);
    EXPECT_EQ(c.controls.rbegin()->second.y, 255);
    // The default table as the camera gets it.
    page->ApplyAll();
    const auto l = lists();
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(l[0].size(), 21u);
    const std::uint32_t expect[6][2] = {{996, 0x0C0A0800}, {1000, 0x100F0E0D}, {1004, 0x14131211},
                                        {1008, 0x18171615}, {1012, 0xC0000017}, {6144, 0x0026001B}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(l[0][i], (analysis::RegWrite{expect[i][0], expect[i][1]})) << i;
}

TEST_P(GammaTest, EachFormatSendsTheCoreTableInBothModes) {
    // The WDR context starts in BT.709, so the mode decides what is sent.
    page->PageOpen(rig.file("m.cfg", "[QV_WDR]\r\nVirtualType=0\r\nVirtualGamma=18\r\n"));
    for (int mode : {GammaPage::kWdr, GammaPage::kLinear}) {
        rig.server.clearRequests();
        // A mode switch sends exactly one list: the current table of the newly selected context.
        radio("RadioGroupDataFormat")->setItemIndex(mode);
        ASSERT_EQ(page->currentMode(), mode);
        const g::Context& c = page->context(mode);
        ASSERT_EQ(lists().size(), 1u);
        EXPECT_EQ(lists()[0], g::registers(c.tables[c.type]));
        for (int f : {g::kBt709, g::kSrgb, g::kManual}) {
            // The format already selected is skipped, because each pass expects a change of format
            // to send one list.
            if (f == radio("RadioGroupFormat")->itemIndex()) continue;
            rig.server.clearRequests();
            radio("RadioGroupFormat")->setItemIndex(f);
            // The format the file named keeps the table of its keys; the
            // others come from the formulas.
            const bool fromKeys = f == (mode == GammaPage::kWdr ? g::kBt709 : g::kManual);
            // The gamma argument follows the context, 18 from the file in WDR and 22 for the
            // linear default 1/2.2.
            const g::Table formula = g::buildTable(g::samples(f, mode == GammaPage::kWdr ? 18 : 22));
            ASSERT_EQ(lists().size(), 1u) << mode << " " << f;
            EXPECT_EQ(lists()[0], g::registers(fromKeys ? c.tables[f] : formula)) << mode << " " << f;
            // The control-point editor is shown only while Manual is the format.
            EXPECT_EQ(page->findChild<QWidget*>("GroupBoxGammaAdjust")->isVisible(), f == g::kManual);
        }
    }
    // Sensor mode is not touched outside Init.
    for (const Write& w : rig.writes()) EXPECT_NE(w.code, codes().setSensorMode);
}

TEST_P(GammaTest, ScrollBarRebuildsManualAndSendsAtTheEndOfTheScroll) {
    page->PageOpen(rig.file("e.cfg", ""));
    auto* bar = page->findChild<QScrollBar*>("ScrollBarGamma");
    // A value of 10 reads as "1/1" but sends nothing while the scroll is in progress.
    bar->setValue(10);
    EXPECT_EQ(page->findChild<QLineEdit*>("EditGamma")->text(), "1/1");
    EXPECT_TRUE(lists().empty());
    // The single step moves the bar to 11, so the list sent is the Manual table built from gamma
    // 11.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // a step ends a scroll
    ASSERT_FALSE(lists().empty());
    EXPECT_EQ(lists().back(), g::registers(g::buildTable(g::samples(g::kManual, 11))));
    // A table rebuilt from the scroll bar no longer counts as loaded from the file.
    EXPECT_FALSE(page->context(GammaPage::kLinear).loaded);
}

TEST_P(GammaTest, ControlPointDragUpdatesOnMoveAndSendsOnceOnRelease) {
    page->PageOpen(rig.file("e.cfg", ""));
    // A press on the curve adds a point there and drags it.
    const auto& c = page->context(GammaPage::kLinear);
    // Curve sample 128 sits at input 2048 (16 input codes per sample), so a press at (2048.4, y)
    // lands on the curve and keys the new point at 2048.
    const int y = int(c.curve[128]);
    page->chartPress({2048.4, double(y)}, true);
    ASSERT_EQ(page->draggedKey(), 2048);
    EXPECT_EQ(c.controls.size(), 3u);
    const g::Curve before = c.curve;
    // Five moves of 20 inputs and 8 codes each end at (2148, y + 40), where the release then
    // happens.
    for (int step = 1; step <= 5; ++step) page->chartMove({2048.0 + 20 * step, double(y + 8 * step)});
    EXPECT_NE(c.curve, before);  // the curve follows the pointer
    EXPECT_TRUE(lists().empty());
    // The release sends the only list of the drag, and the point stays keyed at its released
    // input, 2148.
    page->chartRelease({2148, double(y + 40)});
    ASSERT_EQ(lists().size(), 1u);
    EXPECT_EQ(lists()[0], g::registers(c.tables[g::kManual]));
    EXPECT_EQ(page->draggedKey(), -1);
    EXPECT_TRUE(c.controls.count(2148));
    // Dragging it onto the right end merges it away.
    page->chartPress({2148, double(y + 40)}, false);
    // An input of 4090 lies close enough to the end point to merge into it, leaving two points
    // with the end still at 4096, and one more list is sent.
    page->chartMove({4090, 254});
    page->chartRelease({4090, 254});
    EXPECT_EQ(c.controls.size(), 2u);
    EXPECT_EQ(c.controls.rbegin()->second.x, 4096);
    EXPECT_EQ(lists().size(), 2u);
    // A press away from the curve and every point does nothing.
    page->chartPress({100, 200}, false);
    EXPECT_EQ(page->draggedKey(), -1);
}

TEST_P(GammaTest, InitThenRestoreLeavesTheCameraAsItWas) {
    page->PageOpen(rig.file("e.cfg", ""));
    // Only the QV5310 page touches auto contrast.
    const bool contrast = GetParam() != 0x5320;
    struct Kept {
        std::uint32_t set;
        std::int32_t v;
    };
    const std::vector<Kept> before = {{codes().setAdjustEnable, 1},
                                      {AE_IOC_SET_AUTO_DRC, 1},
                                      {AE_IOC_SET_AUTO_CONTRAST, 1},
                                      {codes().setFunc4B, 3},
                                      {codes().setSensorMode, 1}};
    // Values are pinned under the set codes so `value32` can check, after Restore, what the page
    // wrote back.
    for (const Kept& k : before) pin(k.set, k.v);
    rig.server.clearRequests();
    page->findChild<QPushButton*>("ButtonInit")->click();
    EXPECT_TRUE(page->IsInInitMode());
    // The sensor mode pinned at 1 is read back as WDR.
    EXPECT_EQ(page->currentMode(), GammaPage::kWdr);  // what the camera runs in
    // Init clears each pinned setting to 0 in this order and writes sensor mode 1, skipping auto
    // contrast on the QV5320.
    const std::vector<Write> cleared = [&] {
        std::vector<Write> w{{codes().setAdjustEnable, 0}, {AE_IOC_SET_AUTO_DRC, 0}};
        if (contrast) w.push_back({AE_IOC_SET_AUTO_CONTRAST, 0});
        w.push_back({codes().setFunc4B, 0});
        w.push_back({codes().setSensorMode, 1});
        return w;
    }();
    EXPECT_EQ(rig.writes(), cleared);
    rig.server.clearRequests();
    page->findChild<QPushButton*>("ButtonRestore")->click();
    EXPECT_FALSE(page->IsInInitMode());
    for (const Kept& k : before) {
        if (k.set == AE_IOC_SET_AUTO_CONTRAST && !contrast) {
            EXPECT_EQ(rig.server.value32(k.set), std::optional<std::int32_t>(1));  // never touched
            continue;
        }
        EXPECT_EQ(rig.server.value32(k.set), std::optional<std::int32_t>(k.v)) << std::hex << k.set;
    }
    // A second Restore writes nothing.
    rig.server.clearRequests();
    // Leaving Init mode again, once restored, must not replay the saved values.
    page->SetInitMode(false);
    EXPECT_TRUE(rig.writes().empty());
}

TEST_P(GammaTest, ModeTheCameraRefusesIsReportedAndFollowed) {
    page->PageOpen(rig.file("e.cfg", ""));
    page->findChild<QPushButton*>("ButtonInit")->click();
    // A camera that stays linear.
    pin(codes().getSensorMode, 0);
    radio("RadioGroupDataFormat")->setItemIndex(GammaPage::kWdr);
    EXPECT_TRUE(rig.prompts.saw("Not support WDR mode!"));
    EXPECT_EQ(rig.prompts.messages.back().caption, "Warning!");
    EXPECT_EQ(page->currentMode(), GammaPage::kLinear);
    EXPECT_EQ(radio("RadioGroupDataFormat")->itemIndex(), GammaPage::kLinear);
    // A camera that stays in WDR.
    pin(codes().getSensorMode, 1);
    radio("RadioGroupDataFormat")->setItemIndex(GammaPage::kWdr);
    EXPECT_EQ(page->currentMode(), GammaPage::kWdr);
    radio("RadioGroupDataFormat")->setItemIndex(GammaPage::kLinear);
    EXPECT_TRUE(rig.prompts.saw("Not support Linear mode!"));
    EXPECT_EQ(page->currentMode(), GammaPage::kWdr);
}

TEST_P(GammaTest, BothContextsSurviveASave) {
    // The linear section selects type 1 (sRGB); the WDR section carries gamma 30 and three control
    // points, and the AE section must outlive the save.
    const QString in = rig.file("in.cfg",
                                "[QV]\r\nVirtualType=1\r\n[QV_WDR]\r\nVirtualType=2\r\nVirtualGamma=30\r\n"
                                "VirtualControlNum=3\r\nVirtualControls=0,0,1024,100,4096,255,\r\n[AE]\r\nspeed=9\r\n");
    page->PageOpen(in);
    const g::Table srgb = page->context(GammaPage::kLinear).tables[g::kSrgb];
    const QString out = rig.file("out.cfg", "[AE]\r\nspeed=9\r\n");
    page->SaveCfg(out);
    const QByteArray text = SimRig::read(out);
    EXPECT_TRUE(text.contains("speed=9"));
    GammaPage& p = *page;
    // The same page reloads the saved file, so every expectation below comes from what SaveCfg
    // wrote.
    p.LoadCfg(out);
    EXPECT_EQ(p.context(GammaPage::kLinear).type, g::kSrgb);
    EXPECT_EQ(p.context(GammaPage::kWdr).gamma, 30);
    EXPECT_EQ(p.context(GammaPage::kWdr).controls.size(), 3u);
    EXPECT_EQ(p.context(GammaPage::kLinear).tables[g::kSrgb], srgb);
}

// The QV5310 run uses 0x5330, which the fixture treats as any value other than 0x5320.
INSTANTIATE_TEST_SUITE_P(Chips, GammaTest, ::testing::Values(0x5330u, 0x5320u),
                         [](const auto& info) { return info.param == 0x5320u ? "QV5320" : "QV5310"; });

}  // namespace
}  // namespace qv::pages
