// The chroma suppression page of both chips against the simulated camera:
// the curve dragged by its points, the registers every change writes, the
// threshold, the keys.
#include <gtest/gtest.h>

#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "pages/qv5310/qv5310_chromasupp.h"
#include "pages/qv5320/qv5320_chromasupp.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

using test::SimRig;

class ChromaSuppTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        if (GetParam() == 0x5320)
            page = std::make_unique<TfrmQV5320ChromaSupp>();
        else
            page = std::make_unique<TfrmQV5310ChromaSupp>();
        page->device = rig.dev.get();
        page->show();
        QApplication::processEvents();
    }
    QStringList trace() const { return test::trace(rig, GetParam() == 0x5320 ? kQV5320Codes : kQV5310Codes); }
    void dragTo(QPointF from, QPointF to) {
        page->Chart0MouseDown(from);
        page->Chart0MouseMove((from + to) / 2);
        page->Chart0MouseUp(to);
    }

    SimRig rig{GetParam()};
    std::unique_ptr<ChromaSuppressionPage> page;
};

TEST_P(ChromaSuppTest, DefaultsOpenSilentlyAndADragOfCoincidingPointsSendsFiniteSlopes) {
    page->PageOpen(rig.file("none.cfg", ""));
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_EQ(page->pageName, "Chroma Suppression");
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(page->points()[k].x, 16) << k;

    // P2 to the right is held by P3 (both at 16): it stays. slope0 = (48 << 8) / 16,
    // slope1 over the zero-width i1..i2 is 0.
    page->Chart0MouseDown({16, 256});
    EXPECT_EQ(page->dragged(), 2);
    page->Chart0MouseMove({100, 256});
    EXPECT_EQ(page->points()[2].x, 16);
    page->Chart0MouseUp({100, 256});
    EXPECT_EQ(page->dragged(), -1);
    EXPECT_EQ(trace(), QStringList({"regs 0x4d0=0x10101010 0x4d4=0x400010 0x4d8=0x20 0x4dc=0x300 0x4e0=0x0 0x4e4=0x800080",
                                    "reg? 0x8", "reg 0x8=0x40000000"}));

    // P1 up to the top of its field and left: o1 255, never bit 24.
    rig.server.clearRequests();
    dragTo({16, 64}, {10, 400});
    EXPECT_EQ(page->points()[1], (analysis::cs::Point{10, 255}));
    EXPECT_EQ(page->findChild<QLabel*>("LabelSelectPoint")->text(), "(10, 255)");
    const int slope0 = (239 << 8) / 10, slope1 = (1 << 8) / 6;
    EXPECT_EQ(trace(), QStringList({QString("regs 0x4d0=0x1010100a 0x4d4=0xff0010 0x4d8=0x20 0x4dc=0x%1 0x4e0=0x0 "
                                            "0x4e4=0x800080")
                                        .arg(QString::number(slope0 | slope1 << 16, 16)),
                                    "reg? 0x8"}));  // the stage is already on
}

TEST_P(ChromaSuppTest, ThresholdGoesToBothHalvesAndTheSaveKeepsWhatWasApplied) {
    page->PageOpen(rig.file("cs.cfg", "[CS]\ncs_i1=20\ncs_i2=40\ncs_i3=200\ncs_i4=230\ncs_o1=300\n"));
    auto* edit = page->findChild<QLineEdit*>("EditCbTh");
    EXPECT_EQ(edit->text(), "128");
    edit->setText("300");
    QTest::keyClick(edit, Qt::Key_Return);
    const QStringList t = trace();
    ASSERT_FALSE(t.isEmpty());
    // o1 300 from the file goes out clamped to its 8 bits.
    EXPECT_TRUE(t[0].contains("0x4d4=0xff0010 ")) << t[0].toStdString();
    EXPECT_TRUE(t[0].endsWith("0x4e4=0x12c012c")) << t[0].toStdString();

    const QString out = rig.file("out.cfg", "");
    page->SaveCfg(out);
    const QByteArray saved = SimRig::read(out);
    EXPECT_TRUE(saved.contains("cs_cb_th=300")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("cs_cr_th=300"));
    EXPECT_TRUE(saved.contains("cs_i4=230"));
}

INSTANTIATE_TEST_SUITE_P(BothChips, ChromaSuppTest, ::testing::Values(0x5330u, 0x5320u));

}  // namespace
}  // namespace qv::pages
