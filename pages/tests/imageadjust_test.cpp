// The image adjustment page of both chips against the simulated camera: Init
// and Apply, each area's hue and saturation in register 0x488 + 4k, a marker
// dragged on the UV picture, saturation 2.0 kept full, and the IA keys.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "pages/qv5310/qv5310_imageadjust.h"
#include "pages/qv5320/qv5320_imageadjust.h"
#include "pages/tests/colourrig.h"

namespace qv::pages {
namespace {

using test::SimRig;

// SetUp opens an empty configuration and clears the log, so each test sees only the traffic it
// causes.
class ImageAdjustTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        if (GetParam() == 0x5320)
            page = std::make_unique<TfrmQV5320ImageAdjustment>();
        else
            page = std::make_unique<TfrmQV5310ImageAdjustment>();
        page->device = rig.dev.get();
        page->show();
        page->PageOpen(rig.file("none.cfg", ""));
        rig.server.clearRequests();
    }
    const ChipCodes& codes() const { return GetParam() == 0x5320 ? kQV5320Codes : kQV5310Codes; }
    QStringList trace() const { return test::trace(rig, codes()); }
    // An edit takes effect on Return, so the text is set first and the key sent after it.
    void type(const QString& edit, const QString& text) {
        auto* e = page->findChild<QLineEdit*>(edit);
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }

    SimRig rig{GetParam()};
    // Declared after `rig`, so it is built once the rig exists.
    test::ColourWindowsRig windows{rig};
    std::unique_ptr<ImageAdjustmentPage> page;
};

// Eight area registers, 0x488 + 4k for k = 0..7, each holding hue 0 in the low byte and saturation
// 128 (1.0) in bits 16..23.
const char* const kNeutralAreas =
    "regs 0x488=0x800000 0x48c=0x800000 0x490=0x800000 0x494=0x800000 0x498=0x800000 0x49c=0x800000 "
    "0x4a0=0x800000 0x4a4=0x800000";

TEST_P(ImageAdjustTest, InitNeutralisesAndEachAreaReachesItsRegister) {
    const bool qv5310 = GetParam() != 0x5320;
    // With every bit of the control register set, Init's cleared bits appear in its write, and
    // Apply must bring back 0xffffffff.
    rig.dev->WriteReg(reg::kControl, 0xFFFFFFFF);
    rig.server.clearRequests();
    page->ButtonInitClick();
    const QStringList t = trace();
    ASSERT_GE(t.size(), 4);
    EXPECT_EQ(t[0], QString::number(codes().getAdjustEnable, 16) + "?");
    EXPECT_TRUE(t.contains(QString("reg 0x8=") + (qv5310 ? "0xd8477fff" : "0xfc477fff")));
    EXPECT_EQ(t.contains("8004651a?"), qv5310);
    // Init ends with two writes of the area list, both neutral.
    EXPECT_EQ(t[t.size() - 2], kNeutralAreas);
    EXPECT_EQ(t.last(), kNeutralAreas) << "the current areas, all neutral";
    EXPECT_TRUE(page->IsInInitMode());

    // Hue -5 and saturation 140/128 in area 0; 2.0 in area 7 stays full.
    rig.server.clearRequests();
    type("EditHue1", "-5");
    type("EditSat1", "1.09375");
    type("EditSat8", "2.0");
    // Area 0 becomes 0x8c00fb: 1.09375 * 128 = 140 = 0x8c, and -5 as a byte is 0xfb.
    EXPECT_TRUE(trace().last().startsWith("regs 0x488=0x8c00fb ")) << trace().last().toStdString();
    // Saturation 2.0 would be 256, which a byte cannot hold, so it is sent as 0xff.
    EXPECT_TRUE(trace().last().endsWith(" 0x4a4=0xff0000")) << trace().last().toStdString();

    rig.server.clearRequests();
    page->ButtonApplyClick();
    EXPECT_TRUE(trace().contains("reg 0x8=0xffffffff"));
    EXPECT_TRUE(page->findChild<QPushButton*>("ButtonInit")->isEnabled());
    EXPECT_FALSE(page->findChild<QPushButton*>("ButtonApply")->isEnabled());
}

TEST_P(ImageAdjustTest, AMarkerDraggedTurnsItsAreaAndSendsOnRelease) {
    page->ButtonInitClick();
    rig.server.clearRequests();
    const QPoint from = page->markerAt(3);
    page->ImageUVMouseMove(from);
    EXPECT_EQ(page->hovered(), 3);
    page->ImageUVMouseDown(from);
    // The target lies 90 left and 10 up of the picture centre at (128, 128).
    const QPoint to(128 - 90, 128 - 10);  // further out, towards +Cb's opposite
    page->ImageUVMouseMove((from + to) / 2);
    EXPECT_TRUE(rig.server.requests().empty()) << "nothing is sent while dragging";
    page->ImageUVMouseUp(to);
    EXPECT_NE(page->areas()[3], (analysis::ia::Area{0, 1.0}));
    // Moving the marker further from the centre raises that area's saturation.
    EXPECT_GT(page->areas()[3].saturation, 1.3);
    ASSERT_EQ(rig.server.requests().size(), 1u);
    EXPECT_EQ(page->findChild<QLineEdit*>("EditHue4")->text(), QString::number(page->areas()[3].hue));
}

TEST_P(ImageAdjustTest, ACfgRoundTripKeepsEveryKeyAndAFullSaturationStaysFull) {
    page->PageOpen(rig.file("in.cfg", "[IA]\nia_contrast_mode=3\nia_colorize_u=20\nia_colorize_v=30\nia_offset_u=40\n"
                                      "ia_offset_v=41\nia_hue=-5,0,1,2,3,4,5,45\nia_saturation=140,128,64,1,2,3,4,250\n"
                                      "ia_poster_th=1,2,3,4\nia_poster_y=5,6,7,8\n"));
    // Setting area 2 to 2 saves its saturation as 255, while every other key keeps its loaded
    // value.
    type("EditSat2", "2");
    const QString out = rig.file("out.cfg", "");
    page->SaveCfg(out);
    const QByteArray saved = SimRig::read(out);
    for (const char* line : {"ia_contrast_mode=3\n", "ia_colorize_u=20\n", "ia_colorize_v=30\n", "ia_offset_u=40\n",
                             "ia_offset_v=41\n", "ia_hue=-5,0,1,2,3,4,5,45\n", "ia_saturation=140,255,64,1,2,3,4,250\n",
                             "ia_poster_th=1,2,3,4\n", "ia_poster_y=5,6,7,8\n"})
        EXPECT_TRUE(saved.contains(line)) << line << saved.toStdString();
    EXPECT_TRUE(rig.server.requests().empty()) << "outside calibration nothing is sent";
}

INSTANTIATE_TEST_SUITE_P(BothChips, ImageAdjustTest, ::testing::Values(0x5330u, 0x5320u),
                         [](const auto& info) { return info.param == 0x5320u ? "QV5320" : "QV5310"; });

}  // namespace
}  // namespace qv::pages
