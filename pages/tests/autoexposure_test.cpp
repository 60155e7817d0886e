// The auto exposure page against the simulated camera: its keys, its sends,
// and the poll that runs only while "Auto Refresh" is ticked and the page shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "pages/propertypageqv5320.h"
#include "pages/qv5310/qv5310_autoexposure.h"
#include "pages/qv5320/qv5320_autoexposure.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

using test::SimRig;
using test::Write;

constexpr std::uint32_t kCurrentY = 0x80046501, kExposure = 0x80047303, kMaxGain = 0x8004730B, kGain = 0x80047304;
constexpr std::uint32_t kSetSpeed = 0x40046504, kSetConverge = 0x40046503;

class AutoExposureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        page.device = rig.dev.get();
        page.show();
    }
    QString text(const char* name) { return page.findChild<QLineEdit*>(name)->text(); }
    QCheckBox* refresh() { return page.findChild<QCheckBox*>("CheckBoxRefresh"); }

    SimRig rig{0x5330};
    TfrmQV5310AutoExposure page;
};

TEST_F(AutoExposureTest, KeysWithDefaultsAndFillingSendsNothing) {
    page.PageOpen(rig.file("none.cfg", "[USER]\nbrightness=1\n"));
    EXPECT_EQ(text("EditAESpeed"), "128");
    EXPECT_EQ(text("EditConverge"), "10");
    page.PageOpen(rig.file("ae.cfg", "[AE]\nspeed=0x20\nconverge_th=30\n"));
    EXPECT_EQ(text("EditAESpeed"), "32");
    EXPECT_EQ(text("EditConverge"), "20");  // clamped by the scroll bar
    EXPECT_EQ(page.model().convergeTh, 30u);  // the model keeps what was read until a commit
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_EQ(page.pageName, "Auto Exposure");
    EXPECT_FALSE(page.findChild<QLineEdit*>("EditMaxGain")->isVisibleTo(&page));
}

TEST_F(AutoExposureTest, CommitsSendSpeedAndThresholdClamped) {
    page.PageOpen(rig.file("e.cfg", ""));
    auto* speed = page.findChild<QLineEdit*>("EditAESpeed");
    speed->setText("300");
    QTest::keyClick(speed, Qt::Key_Return);
    EXPECT_EQ(speed->text(), "128");
    auto* conv = page.findChild<QLineEdit*>("EditConverge");
    conv->setText("1");
    QTest::keyClick(conv, Qt::Key_Return);
    EXPECT_EQ(rig.writes(), (std::vector<Write>{{kSetSpeed, 128}, {kSetConverge, 5}}));

    const QString out = rig.file("out.cfg", "[AE]\ntarget_y=60\n");
    page.SaveCfg(out);
    const QByteArray saved = SimRig::read(out);
    EXPECT_TRUE(saved.contains("target_y=60"));
    EXPECT_TRUE(saved.contains("speed=128"));
    EXPECT_TRUE(saved.contains("converge_th=5"));
}

TEST_F(AutoExposureTest, PollReadsTheFourValuesInOrderAndShowsThem) {
    page.PageOpen(rig.file("e.cfg", ""));
    refresh()->click();
    EXPECT_TRUE(page.timer()->isActive());
    EXPECT_EQ(page.timer()->interval(), 2000);
    page.Timer1Timer();
    EXPECT_EQ(rig.codes(), (std::vector<std::uint32_t>{kCurrentY, kExposure, kMaxGain, kGain}));
    // The camera's exposure loop moves these; the exact formatting is FormatAeReadings' test.
    const QRegularExpression integer("^-?[0-9]+$"), oneDecimal("^-?[0-9]+\\.[0-9]$");
    EXPECT_TRUE(integer.match(text("EditCurrentY")).hasMatch()) << text("EditCurrentY").toStdString();
    for (const char* e : {"EditExposure", "EditGain", "EditMaxGain"})
        EXPECT_TRUE(oneDecimal.match(text(e)).hasMatch()) << e << " " << text(e).toStdString();
}

TEST_F(AutoExposureTest, AFailedReadStopsPollingUnticksAndSaysSo) {
    page.PageOpen(rig.file("e.cfg", ""));
    refresh()->click();
    rig.server.failCode(kMaxGain);
    page.Timer1Timer();
    EXPECT_FALSE(page.timer()->isActive());
    EXPECT_FALSE(refresh()->isChecked());
    EXPECT_FALSE(page.autoRefresh());
    EXPECT_TRUE(rig.prompts.saw("AE_IOC_GET_CURRENTY is failed\n"));
    EXPECT_EQ(rig.codes(), (std::vector<std::uint32_t>{kCurrentY, kExposure, kMaxGain}));
    page.PageShow();  // stays off until ticked again
    EXPECT_FALSE(page.timer()->isActive());
}

TEST_F(AutoExposureTest, NoPollWithoutAConnection) {
    page.PageOpen(rig.file("e.cfg", ""));
    rig.session.disconnect();
    page.Timer1Timer();
    EXPECT_TRUE(rig.prompts.messages.empty());
    EXPECT_TRUE(rig.server.requests().empty());
}

TEST(AutoExposureInWindow, PollingStopsWhenThePageHidesAndResumesWhenItShows) {
    SimRig rig{0x5320};
    ASSERT_TRUE(rig.ready());
    TFormQv5320Control w;
    w.setDevice(rig.dev.get());
    w.ShowTuningWindow(rig.file("c.cfg", "[INFO]\nISP=ISP618\n").toStdString());
    rig.server.clearRequests();  // what opening the pages read (the dynamic range page reads the data width)
    // The QV5320 window lists its exposure page after the tone pages.
    int index = 0;
    while (index < w.pageCount() && !qobject_cast<AutoExposurePage*>(w.page(index))) ++index;
    auto* ae = qobject_cast<AutoExposurePage*>(w.page(index));
    ASSERT_NE(ae, nullptr);
    w.tree()->setCurrentItem(w.tree()->topLevelItem(index));
    ae->findChild<QCheckBox*>("CheckBoxRefresh")->click();
    EXPECT_TRUE(ae->timer()->isActive());

    w.tree()->setCurrentItem(w.tree()->topLevelItem(0));  // the page hides
    EXPECT_FALSE(ae->timer()->isActive());
    EXPECT_TRUE(ae->autoRefresh());  // the tick survives hiding
    w.tree()->setCurrentItem(w.tree()->topLevelItem(index));
    EXPECT_TRUE(ae->timer()->isActive());
    EXPECT_TRUE(rig.server.requests().empty());  // nothing polled yet: the interval is 2000 ms

    // Closing the window hides it without PageHide: the timer runs on, but a
    // hidden page polls nothing.
    w.close();
    ae->Timer1Timer();
    EXPECT_TRUE(rig.server.requests().empty());
    w.ShowTuningWindow(rig.file("c.cfg", "[INFO]\nISP=ISP618\n").toStdString());
    rig.server.clearRequests();
    EXPECT_TRUE(ae->timer()->isActive());
    ae->Timer1Timer();
    EXPECT_EQ(rig.server.requests().size(), 4u);
}

TEST(AeReadings, Formats) {
    const AeReadings r = FormatAeReadings(-3, 0xFFFFFFFFu, 64 * 3 + 32, 0x7FFFFFFF);
    EXPECT_EQ(r.currentY, "-3");
    EXPECT_EQ(r.exposure, "429496729.5");  // unsigned exposure
    EXPECT_EQ(r.gain, "3.5");
    EXPECT_EQ(r.maxGain, "33554432.0");
}

}  // namespace
}  // namespace qv::pages
