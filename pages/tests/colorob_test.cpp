// The black level page against the simulated camera: the offsets the bars
// send (registers 0x108 / 0x10C), Sync RGB, the files it loads and saves,
// Init then Restore in the camera's record, and the closed loop on a covered
// lens: the offsets found through the page match the sensor's black level.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "pages/qv5310/qv5310_colorob.h"
#include "pages/qv5320/qv5320_colorob.h"
#include "pages/tests/livepicture.h"
#include "pages/tests/simrig.h"
#include "sim/model.h"

namespace qv::pages {
namespace {

using test::livePicture;
using test::SimRig;

QString hex(std::uint32_t v) { return QString::number(v, 16); }

class ColorObTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        if (qv5320())
            page = std::make_unique<TfrmQV5320ColorOB>();
        else
            page = std::make_unique<TfrmQV5310ColorOB>();
        page->device = rig.dev.get();
        page->setSettleWait([this](int ms) { waited += ms; });
        page->show();
    }
    bool qv5320() const { return GetParam() == 0x5320; }
    const ChipCodes& codes() const { return qv5320() ? kQV5320Codes : kQV5310Codes; }
    QScrollBar* bar(const char* name) { return page->findChild<QScrollBar*>(name); }
    QString edit(const char* name) { return page->findChild<QLineEdit*>(name)->text(); }
    QStringList trace() { return test::trace(rig, codes()); }
    // One arrow click on a bar, as the user makes it (a complete scroll).
    void step(const char* name, QAbstractSlider::SliderAction a = QAbstractSlider::SliderSingleStepAdd) {
        bar(name)->triggerAction(a);
    }
    QString openOn(const QByteArray& co) {
        const QString path = rig.file("ob.cfg", "[CO]\n" + co);
        page->PageOpen(path);
        return path;
    }

    SimRig rig{GetParam()};
    std::unique_ptr<ColorObPage> page;
    int waited = 0;
};

TEST_P(ColorObTest, OpeningShowsTheFileAndSendsWhatTheBarsShow) {
    openOn("ob=-205, -8, -100, 12\n");
    EXPECT_EQ(bar("ScrollBarR")->value(), 51);
    EXPECT_EQ(bar("ScrollBarG")->value(), 2);
    EXPECT_EQ(bar("ScrollBarB")->value(), 0) << "a positive offset gives the bar's minimum";
    EXPECT_EQ(edit("EditR"), "-204");
    EXPECT_EQ(edit("EditG"), "-8");
    EXPECT_EQ(edit("EditB"), "0");
    // Both greens take the G row, whatever the file held for Gb.
    EXPECT_EQ(trace(), (QStringList{"reg 0x108=0xff80f34", "reg 0x10c=0xff8"}));
    EXPECT_EQ(page->model().ob, (analysis::ob::Offsets{-204, -8, -8, 0}));
    EXPECT_FALSE(page->IsInInitMode());
}

TEST_P(ColorObTest, EachStepSendsBothRegistersInTwelveBits) {
    openOn("ob=0,0,0,0\n");
    page->findChild<QCheckBox*>("CheckBoxSyncRGB")->setChecked(false);
    struct Case {
        const char* bar;
        QAbstractSlider::SliderAction action;
        QString r108, r10c;
    };
    const Case cases[] = {
        {"ScrollBarR", QAbstractSlider::SliderSingleStepAdd, "ffc", "0"},           // R -4
        {"ScrollBarR", QAbstractSlider::SliderSingleStepSub, "0", "0"},             // back to 0
        {"ScrollBarB", QAbstractSlider::SliderToMaximum, "0", "ec00000"},           // B -320
        {"ScrollBarG", QAbstractSlider::SliderToMaximum, "ec00000", "ec00ec0"},     // both greens -320
    };
    for (const Case& c : cases) {
        rig.server.clearRequests();
        step(c.bar, c.action);
        EXPECT_EQ(trace(), (QStringList{"reg 0x108=0x" + c.r108, "reg 0x10c=0x" + c.r10c})) << c.bar;
    }
    EXPECT_EQ(edit("EditB"), "-320");
}

TEST_P(ColorObTest, SyncRgbMovesGreenAndBlueWithRedOnly) {
    openOn("ob=0,0,0,0\n");
    ASSERT_TRUE(page->findChild<QCheckBox*>("CheckBoxSyncRGB")->isChecked());
    for (int i = 0; i < 3; ++i) step("ScrollBarR");
    EXPECT_EQ(edit("EditR"), "-12");
    EXPECT_EQ(edit("EditG"), "-12");
    EXPECT_EQ(edit("EditB"), "-12");
    step("ScrollBarG");
    step("ScrollBarB", QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar("ScrollBarR")->value(), 3);
    EXPECT_EQ(bar("ScrollBarG")->value(), 4);
    EXPECT_EQ(bar("ScrollBarB")->value(), 2);
    page->findChild<QCheckBox*>("CheckBoxSyncRGB")->setChecked(false);
    step("ScrollBarR");
    EXPECT_EQ(bar("ScrollBarG")->value(), 4);
    EXPECT_EQ(page->model().ob, (analysis::ob::Offsets{-16, -16, -16, -8}));
}

// A file loaded later ("Load cfg", the Config Switch) is what the bars show,
// what the next Apply sends and what the next save writes.
TEST_P(ColorObTest, ALoadedFileReplacesWhatTheBarsShow) {
    openOn("ob=-100,-100,-100,-100\n");
    const QString other = rig.file("other.cfg", "[CO]\nob=-8, -12, -12, -16\nenable=1\n");
    page->LoadCfg(other);
    EXPECT_EQ(edit("EditR"), "-8");
    EXPECT_EQ(edit("EditG"), "-12");
    EXPECT_EQ(edit("EditB"), "-16");
    rig.server.clearRequests();
    page->ApplyAll();
    EXPECT_EQ(trace(), (QStringList{"reg 0x108=0xff40ff8", "reg 0x10c=0xff00ff4"}));
    const QString out = rig.file("out.cfg", "");
    page->SaveCfg(out);
    EXPECT_TRUE(SimRig::read(out).contains("ob=-8, -12, -12, -16\nenable=1\n")) << SimRig::read(out).toStdString();
}

TEST_P(ColorObTest, InitFreezesTheDarkFrameAndRestorePutsEverythingBack) {
    openOn("ob=0,0,0,0\n");
    const ChipCodes& c = codes();
    rig.pin(c.getSensorMode, 1);
    rig.pin(c.getDrcStrength, 7);
    rig.pin(c.getAdjustEnable, 1);
    rig.pin(AE_IOC_GET_AUTO_DRC, 1);
    rig.pin(AE_IOC_GET_AUTO_CONTRAST, 1);
    rig.pin(c.getFunc48, 1);
    rig.pin(AE_IOC_GET_PARAM7, 250);
    rig.server.setReg(8, 0xFFFFFFFD);
    rig.server.setReg(12, 0x00300000);
    rig.server.setReg(0x254, 0x11);
    rig.server.setReg(0x258, 0x1000);
    rig.server.clearRequests();

    page->findChild<QPushButton*>("ButtonInit")->click();
    auto rw = [](std::uint32_t get, std::uint32_t set, int v = 0) { return QStringList{hex(get) + "?", hex(set) + "=" + QString::number(v)}; };
    QStringList init = rw(c.getSensorMode, c.setSensorMode) + rw(c.getDrcStrength, c.setDrcStrength) +
                       rw(c.getAdjustEnable, c.setAdjustEnable) + rw(AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC);
    if (!qv5320()) init += rw(AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST);
    init += rw(c.getFunc48, c.setFunc48);
    init += QStringList{"40046500=1", "40046500=0", "80046507?", "40047303=250", "40047304=64"};
    init += rw(c.getDrcStrength, c.setDrcStrength) + rw(c.getSensorMode, c.setSensorMode);
    init += QStringList{"reg? 0x8", qv5320() ? "reg 0x8=0xfc067eff" : "reg 0x8=0xc000787f"};
    if (qv5320()) init += QStringList{"reg? 0xc", "reg 0xc=0x100000"};
    init += QStringList{"reg? 0x254", "reg? 0x258", "reg 0x254=0x40040", "reg 0x258=0x1040"};
    init += QStringList{"reg 0x438=0x100", "reg 0x43c=0x0", "reg 0x440=0x100", "reg 0x444=0x0", "reg 0x448=0x100",
                        "reg 0x44c=0x96004c", "reg 0x450=0xfd4001e", "reg 0x454=0x800fac", "reg 0x458=0xf940080",
                        "reg 0x45c=0xfec"};
    EXPECT_EQ(trace(), init);
    EXPECT_EQ(waited, 1000);
    EXPECT_TRUE(page->IsInInitMode());
    EXPECT_FALSE(page->findChild<QPushButton*>("ButtonInit")->isEnabled());
    EXPECT_TRUE(page->findChild<QPushButton*>("ButtonRestore")->isEnabled());

    rig.server.clearRequests();
    page->findChild<QPushButton*>("ButtonRestore")->click();
    QStringList restore{qv5320() ? "regs 0x8=0xffffffff 0xc=0x300000 0x254=0x11 0x258=0x1000"
                                 : "regs 0x8=0xffffffff 0x254=0x11 0x258=0x1000",
                        "40046500=1", hex(c.setDrcStrength) + "=7", hex(c.setSensorMode) + "=1",
                        hex(c.setSensorMode) + "=1", hex(c.setDrcStrength) + "=7", hex(c.setAdjustEnable) + "=1",
                        "40046519=1"};
    if (!qv5320()) restore << "4004651a=1";
    restore << hex(c.setFunc48) + "=1";
    EXPECT_EQ(trace(), restore);
    EXPECT_FALSE(page->IsInInitMode());
    // Once restored, Restore has nothing left to write.
    rig.server.clearRequests();
    page->ButtonRestoreClick();
    EXPECT_TRUE(rig.server.requests().empty());
}

TEST_P(ColorObTest, SetInitModeRunsInitThenSendsTheOffsets) {
    openOn("ob=-8,-8,-8,-8\n");
    page->SetInitMode(true);
    EXPECT_TRUE(page->IsInInitMode());
    const QStringList t = trace();
    ASSERT_GE(t.size(), 2);
    EXPECT_EQ(t.mid(t.size() - 2), (QStringList{"reg 0x108=0xff80ff8", "reg 0x10c=0xff80ff8"}));
    page->SetInitMode(false);
    EXPECT_FALSE(page->IsInInitMode());
}

TEST_P(ColorObTest, WithoutTheCameraInitDoesNothing) {
    openOn("ob=0,0,0,0\n");
    rig.session.disconnect();
    page->ButtonInitClick();
    EXPECT_FALSE(page->IsInInitMode());
}

INSTANTIATE_TEST_SUITE_P(BothChips, ColorObTest, ::testing::Values(0x5330u, 0x5320u),
                         [](const auto& info) { return info.param == 0x5320 ? "QV5320" : "QV5310"; });

// ---- closed loop -----------------------------------------------------------

// Mean of one colour (0 B, 1 G, 2 R) below the frame stamp's row.
double channelMean(const BgrImage& img, int byte) { return test::channelMean(img, byte, 0, 1, img.width, img.height); }

// With the lens covered the engineer steps each bar (Sync RGB off) through
// its range and takes the smallest offset from which the dark frame's mean of
// that colour falls no further (within the picture's rounding); that is the
// channel's black level.
TEST_P(ColorObTest, ClosedLoopTheOffsetsFoundOnACoveredLensMatchTheSensorsBlack) {
    rig.server.setReg(reg::kFrameSize, reg::packFrameSize(320, 180));
    rig.server.control("cap on");
    openOn("ob=0,0,0,0\n");
    page->ButtonInitClick();
    page->findChild<QCheckBox*>("CheckBoxSyncRGB")->setChecked(false);
    constexpr double kFlat = 0.5;  // 8-bit codes: what the picture's rounding leaves of no change
    struct Row {
        const char* bar;
        const char* edit;
        int byte;
        int black;  // the sensor's black of the channel the row drives
    };
    const int* black = rig.server.camera().withModel([](sim::Model& m) { return m.sensor().black; });
    const Row rows[] = {{"ScrollBarR", "EditR", 2, black[0]}, {"ScrollBarG", "EditG", 1, black[1]},
                        {"ScrollBarB", "EditB", 0, black[3]}};
    ASSERT_EQ(black[1], black[2]) << "one G row drives both greens";
    for (const Row& r : rows) {
        std::vector<double> mean{channelMean(livePicture(*rig.dev), r.byte)};
        for (int k = 1; k <= analysis::ob::kMaxPosition; ++k) {
            step(r.bar);
            mean.push_back(channelMean(livePicture(*rig.dev), r.byte));
        }
        int found = 0;
        while (mean[std::size_t(found)] > mean.back() + kFlat) ++found;
        // Back to where it stopped falling, step by step, as the user would.
        for (int k = analysis::ob::kMaxPosition; k > found; --k) step(r.bar, QAbstractSlider::SliderSingleStepSub);
        const int offset = edit(r.edit).toInt();
        std::printf("[ closed loop ] %s: dark mean %.2f at 0, %.2f one step short, %.2f from %d on (sensor black %d)\n",
                    r.bar, mean[0], found > 0 ? mean[std::size_t(found - 1)] : mean[0], mean[std::size_t(found)],
                    offset, r.black);
        EXPECT_LE(std::abs(offset + r.black), 4) << r.bar;
        EXPECT_EQ(page->model().ob[std::size_t(r.byte == 2 ? 0 : r.byte == 1 ? 1 : 3)], offset) << "sent as shown";
    }
    // The camera holds what the page shows.
    EXPECT_EQ(rig.server.reg(0x108), analysis::ob::registers(page->model().ob)[0].value);
    EXPECT_EQ(rig.server.reg(0x10C), analysis::ob::registers(page->model().ob)[1].value);
}

}  // namespace
}  // namespace qv::pages
