// The sharpness page (QV5320) against the simulated camera: Init with auto
// adjust off and the block read after the camera settled, the global values
// kept until Apply writes the whole block, Finish restoring auto adjust, and
// the hidden "Enhanced" controls editing the rest of the block.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "analysis/sharpen.h"
#include "link/codes.h"
#include "pages/qv5320/qv5320_sharp.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

namespace sp = analysis::sharpen;
using test::SimRig;

class SharpnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        page.device = rig.dev.get();
    }
    QStringList trace() const { return test::trace(rig, kQV5320Codes); }
    template <class T = QLineEdit>
    T* find(const char* name) {
        return page.findChild<T*>(name);
    }
    void enter(const char* name, const char* text) {
        find(name)->setText(text);
        QTest::keyClick(find(name), Qt::Key_Return);
    }
    void click(const char* name) { find<QPushButton>(name)->click(); }
    // Init as the user sees it: the click, then the settle timer's tick.
    void init() {
        click("ButtonInit");
        ASSERT_TRUE(page.settleTimer()->isActive());
        page.SettleTimerTimer();
    }
    sp::Block sentBlock() const {
        sp::Block b{};
        for (const auto& r : rig.server.requests())
            if (r.code == ISP_IOC_SET_SHARPEN_PARAM && r.payload.size() == b.size())
                std::copy(r.payload.begin(), r.payload.end(), b.begin());
        return b;
    }

    SimRig rig{0x5320};
    TfrmQV5320Sharp page;
};

QString hex(const sp::Block& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())).toHex();
}

TEST_F(SharpnessTest, InitThenApplyWritesBackTheBlockReadAndFinishRestoresAutoAdjust) {
    const std::int32_t on = 1;
    rig.dev->IoctlWrite(kQV5320Codes.setAdjustEnable, &on, 4);
    sp::Block camera;
    for (std::size_t i = 0; i < camera.size(); ++i) camera[i] = std::uint8_t(i * 37 + 11);
    rig.server.setValue(ISP_IOC_GET_SHARPEN_PARAM, std::vector<std::uint8_t>(camera.begin(), camera.end()));
    page.PageOpen(rig.file("sp.cfg", "[SHARPEN]\nBrightHaloClip=1\n"));
    rig.server.clearRequests();

    init();
    EXPECT_TRUE(page.IsInInitMode());
    EXPECT_TRUE(find<QPushButton>("ButtonFinish")->isEnabled());
    EXPECT_EQ(page.settleTimer()->interval(), 1000);
    // The camera's global values are shown: bytes 216..218.
    EXPECT_EQ(find("EditBrightHaloClip")->text(), QString::number(camera[216]));
    EXPECT_EQ(find("EditDarkHaloClip")->text(), QString::number(camera[217]));
    EXPECT_EQ(find("EditPeakingGain")->text(), QString::number(camera[218]));
    click("ButtonApply");
    click("ButtonFinish");
    EXPECT_EQ(trace(), (QStringList{"80046d41?", "40046d41=0", "80046851?", "40046851:" + hex(camera),
                                    "40046d41=1"}));
    EXPECT_FALSE(page.IsInInitMode());
}

TEST_F(SharpnessTest, GlobalValuesWaitForApplyAndTheDarkClipIgnoresEnter) {
    page.PageOpen(rig.file("sp.cfg", "[SHARPEN]\nBrightHaloClip=200\nDarkHaloClip=300\nPeakingGain=-4\n"));
    // A file value out of the byte's range is limited, not wrapped.
    EXPECT_EQ(page.params().brightHaloClip, 200);
    EXPECT_EQ(page.params().darkHaloClip, 255);
    EXPECT_EQ(page.params().peakingGain, 0);
    // Opening fills nothing: the controls show the block only after Init.
    EXPECT_EQ(find<QScrollBar>("ScrollBarBrightHaloClip")->value(), 0);

    enter("EditBrightHaloClip", "40");
    enter("EditPeakingGain", "999");  // limited by the bar
    enter("EditDarkHaloClip", "7");   // no Enter handling here
    EXPECT_EQ(page.params().brightHaloClip, 40);
    EXPECT_EQ(page.params().peakingGain, 255);
    EXPECT_EQ(page.params().darkHaloClip, 255);
    find<QScrollBar>("ScrollBarDarkHaloClip")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(page.params().darkHaloClip, 1);
    EXPECT_TRUE(rig.server.requests().empty());

    // Apply before any Init: the three values with every other byte zero.
    click("ButtonApply");
    sp::Block expected{};
    expected[216] = 40;
    expected[217] = 1;
    expected[218] = 255;
    EXPECT_EQ(trace(), QStringList{"40046851:" + hex(expected)});
}

TEST_F(SharpnessTest, EnhancedControlsEditTheChosenFilterTheKernelsAndTheCurves) {
    page.PageOpen(rig.file("sp.cfg", ""));
    init();
    const sp::Params read = page.params();
    // Filter 2 ("V0 1X5") is a column of five.
    find<QComboBox>("ComboBoxFilter")->setCurrentIndex(2);
    auto* grid = find<QTableWidget>("GridFilterCoeff");
    EXPECT_EQ(grid->item(2, 0)->text(), QString::number(read.filters[2].coeff[2]));
    EXPECT_FALSE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
    grid->item(4, 0)->setText("-40000");  // limited to 16 bits
    enter("EditFilterTh", "9");
    EXPECT_EQ(page.params().filters[2].coeff[4], -32768);
    EXPECT_EQ(grid->item(4, 0)->text(), "-32768");
    EXPECT_EQ(page.params().filters[2].th, 9);
    EXPECT_EQ(page.params().filters[1].th, read.filters[1].th);
    find<QTableWidget>("GridGauss")->item(0, 0)->setText("x");  // not a number: the old value stays
    EXPECT_EQ(find<QTableWidget>("GridGauss")->item(0, 0)->text(), QString::number(read.gauss[0]));

    // A nonlinear gain point dragged on its chart follows the mouse; the
    // block carries it on Apply.
    const sp::Point p2{read.nonlinear.x[1], read.nonlinear.y[1]};
    page.curvePress(SharpnessPage::kNonlinear, QPointF(p2.x, p2.y));
    page.curveMove(SharpnessPage::kNonlinear, QPointF(p2.x + 10, p2.y + 20));
    EXPECT_EQ(page.params().nonlinear.x[1], p2.x + 10);
    page.curveRelease(SharpnessPage::kNonlinear, QPointF(p2.x + 12, p2.y + 20));
    EXPECT_EQ(page.params().nonlinear.y[1], p2.y + 20);
    EXPECT_TRUE(rig.writes().size() == 1u);  // only Init's auto adjust off so far
    click("ButtonApply");
    const sp::Params sent = sp::unpack(sentBlock());
    EXPECT_EQ(sent.nonlinear.x[1], p2.x + 12);
    EXPECT_EQ(sent.filters[2].coeff[4], -32768);
    EXPECT_EQ(sent.filters[2].th, 9);
    EXPECT_EQ(sent.filters[0], read.filters[0]);
}

TEST_F(SharpnessTest, SetInitModeAndNoConnection) {
    page.PageOpen(rig.file("sp.cfg", ""));
    page.SetInitMode(true);
    EXPECT_TRUE(page.IsInInitMode());
    page.SetInitMode(false);  // before the camera settled: nothing is read
    EXPECT_FALSE(page.settleTimer()->isActive());
    EXPECT_FALSE(page.IsInInitMode());
    EXPECT_FALSE(trace().contains("80046851?"));
    rig.session.disconnect();
    rig.server.clearRequests();
    click("ButtonInit");
    click("ButtonApply");
    EXPECT_FALSE(page.IsInInitMode());
    EXPECT_TRUE(rig.server.requests().empty());
}

}  // namespace
}  // namespace qv::pages
