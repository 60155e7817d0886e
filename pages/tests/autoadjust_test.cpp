// The auto adjust page of both chips against the simulated camera: Init and
// Finish, the values each level sends, the noise level chart's exchange with
// the page, and a configuration round trip.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <functional>

#include "analysis/autoadjust.h"
#include "analysis/avginfo.h"
#include "imaging/formatconversion.h"
#include "sim/model.h"
#include "pages/common/curvechart.h"
#include "pages/common/noiselevelchart.h"
#include "pages/qv5310/qv5310_autoadjustpage.h"
#include "pages/qv5320/qv5320_autoadjustpage.h"
#include "pages/qv5320/qv5320_tables.h"
#include "pages/radiogroup.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

namespace adj = analysis::adj;
using test::SimRig;
using test::Write;

std::vector<std::uint8_t> le(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                                        std::uint8_t(v >> 24)}; }

// The words of the last request with `code`, or nothing.
std::vector<std::uint32_t> lastBlock(const SimRig& rig, std::uint32_t code) {
    std::vector<std::uint32_t> out;
    for (const auto& r : rig.server.requests())
        if (r.code == code) {
            out.assign(r.payload.size() / 4, 0);
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = std::uint32_t(r.payload[4 * i] | (r.payload[4 * i + 1] << 8) | (r.payload[4 * i + 2] << 16) |
                                       (std::uint32_t(r.payload[4 * i + 3]) << 24));
        }
    return out;
}

bool wrote(const SimRig& rig, Write w) {
    const auto all = rig.writes();
    return std::find(all.begin(), all.end(), w) != all.end();
}

struct ChipCase {
    std::uint32_t simChip;
    Chip chip;
};

template <class Page>
struct Fixture {
    explicit Fixture(std::uint32_t chip) : rig(chip) {
        page.device = rig.dev.get();
        page.initSettleMs = page.finishSettleMs = 0;
        page.show();
    }
    SimRig rig;
    Page page;
};

class AutoAdjustChips : public ::testing::TestWithParam<ChipCase> {
protected:
    void SetUp() override {
        if (GetParam().chip == Chip::QV5320) {
            auto f = std::make_unique<Fixture<TfrmQV5320AutoAdjust>>(GetParam().simChip);
            rig = &f->rig;
            page = &f->page;
            holder = std::move(f);
        } else {
            auto f = std::make_unique<Fixture<TfrmQV5310AutoAdjust>>(GetParam().simChip);
            rig = &f->rig;
            page = &f->page;
            holder = std::move(f);
        }
        ASSERT_TRUE(rig->ready());
    }
    const AutoAdjustCodes& codes() const { return autoAdjustCodes(GetParam().chip); }
    bool is20() const { return GetParam().chip == Chip::QV5320; }
    template <class T>
    T* find(const char* name) {
        return page->findChild<T*>(name);
    }
    void commit(const char* edit, const QString& text) {
        auto* e = find<QLineEdit>(edit);
        ASSERT_TRUE(e) << edit;
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }

    std::shared_ptr<void> holder;
    SimRig* rig = nullptr;
    AutoAdjustPage* page = nullptr;
};

TEST_P(AutoAdjustChips, InitSwitchesOffTheAdaptationAndSelectsLevelZero) {
    const ChipCodes& k = chipCodes(GetParam().chip);
    page->PageOpen(rig->file("a.cfg", ""));
    EXPECT_TRUE(rig->server.requests().empty());  // opening sends nothing
    EXPECT_FALSE(find<QWidget>("GroupBox3DNR")->isEnabled());
    page->ButtonInitClick();
    ASSERT_TRUE(page->IsInInitMode());
    EXPECT_TRUE(wrote(*rig, {AE_IOC_SET_AUTO_DRC, 0}));
    EXPECT_TRUE(wrote(*rig, {AE_IOC_SET_AUTO_CONTRAST, 0}));
    EXPECT_TRUE(wrote(*rig, {k.setAdjustEnable, 0}));
    EXPECT_EQ(wrote(*rig, {AE_IOC_SET_ENABLE, 1}), is20());
    // The sensor reaches 16x: levels 1.5x .. 16x, the exposure loop limited to level 0.
    EXPECT_EQ(page->levels().top, 4);
    EXPECT_EQ(find<RadioGroup>("RadioGroupGainLevel")->count(), 5);
    EXPECT_TRUE(wrote(*rig, {AE_IOC_SET_MAX_GAIN, 96}));
    EXPECT_TRUE(find<QWidget>("GroupBox3DNR")->isEnabled());
    EXPECT_TRUE(find<QLineEdit>("EditGain")->isVisible());
    // Every control, the live readings too, within the page's own 598 x 592.
    EXPECT_LE(page->minimumSizeHint().width(), 598);
    EXPECT_LE(page->minimumSizeHint().height(), 592);
    // Level 0's values went out, and its post NR block.
    const adj::AdjSet& s = page->set();
    EXPECT_EQ(lastBlock(*rig, codes().setMrnr), adj::mrnrBlock(s, 0));
    if (is20()) {
        EXPECT_TRUE(wrote(*rig, {codes().setSharpen, 26}));
        EXPECT_TRUE(wrote(*rig, {codes().setTmnr, 0}));
        EXPECT_TRUE(wrote(*rig, {codes().setSaturation, 128}));
    } else {
        EXPECT_EQ(rig->server.reg(0x12C), adj::noiseThresholds(5482)[0]);
        EXPECT_EQ(rig->server.reg(0x13C), 0x4321u);
        EXPECT_EQ(rig->server.reg(0x4C8) & 0xFF, 16u);
        EXPECT_EQ(rig->server.reg(0x124), 96u | 4u << 28);
        EXPECT_TRUE(wrote(*rig, {k.saturation, 140}));
        // Y Var -1 learns: 8 goes out with the learning flag on.
        EXPECT_EQ(lastBlock(*rig, codes().setTmnrVar), (std::vector<std::uint32_t>{8, 12, 12}));
        EXPECT_TRUE(wrote(*rig, {codes().setTmnrLearn, 1}));
    }
    // Finish restores the camera and the top level's gain.
    rig->server.clearRequests();
    page->ButtonFinishClick();
    EXPECT_FALSE(page->IsInInitMode());
    EXPECT_TRUE(wrote(*rig, {k.setAdjustEnable, 1}));
    EXPECT_TRUE(wrote(*rig, {AE_IOC_SET_MAX_GAIN, 1024}));
    EXPECT_FALSE(find<QWidget>("GroupBox3DNR")->isEnabled());
    // Levels above the top take its values.
    EXPECT_EQ(page->set().gainTh[8], 1024);
    EXPECT_EQ(page->set().spLvl[8], page->set().spLvl[4]);
}

TEST_P(AutoAdjustChips, ASensorMaximumCutsTheLevelList) {
    rig->server.setValue(SENSOR_IOC_GET_MAX_GAIN, le(2560));  // 40x
    page->PageOpen(rig->file("a.cfg", ""));
    page->ButtonInitClick();
    auto* group = find<RadioGroup>("RadioGroupGainLevel");
    ASSERT_EQ(group->count(), 7);
    EXPECT_EQ(group->button(0)->text(), "1.5X");
    EXPECT_EQ(group->button(6)->text(), "40X");
    EXPECT_EQ(page->set().gainTh, (adj::Levels{96, 128, 256, 512, 1024, 2048, 2560, 2560, 2560}));
    // Choosing level 6 limits the exposure loop to 40x.
    group->button(6)->click();
    EXPECT_EQ(page->level(), 6);
    EXPECT_TRUE(wrote(*rig, {AE_IOC_SET_MAX_GAIN, 2560}));
}

TEST_P(AutoAdjustChips, AMaximumGainOfZeroStopsInitWithAMessage) {
    const ChipCodes& k = chipCodes(GetParam().chip);
    rig->server.setValue(SENSOR_IOC_GET_MAX_GAIN, le(0));
    rig->server.setValue(AE_IOC_GET_MAX_GAIN, le(0));
    page->PageOpen(rig->file("a.cfg", ""));
    page->ButtonInitClick();
    EXPECT_FALSE(page->IsInInitMode());
    ASSERT_EQ(rig->prompts.messages.size(), 1u);
    EXPECT_TRUE(rig->prompts.lastText().contains("maximum gain"));
    EXPECT_FALSE(wrote(*rig, {AE_IOC_SET_MAX_GAIN, 0}));
    EXPECT_TRUE(wrote(*rig, {k.setAdjustEnable, 1}));  // put back as it was read
    EXPECT_EQ(find<RadioGroup>("RadioGroupGainLevel")->count(), 9);
}

TEST_P(AutoAdjustChips, ControlsSendTheirValueForTheCurrentLevelOnly) {
    page->PageOpen(rig->file("a.cfg", ""));
    page->ButtonInitClick();
    find<RadioGroup>("RadioGroupGainLevel")->button(2)->click();
    ASSERT_EQ(page->level(), 2);
    rig->server.clearRequests();
    commit("EditRawNR", "200");
    if (is20()) {
        EXPECT_EQ(rig->writes(), (std::vector<Write>{{codes().setRawNr, 200}}));
        EXPECT_EQ(page->set().nlRaw[2], 200);
    } else {
        EXPECT_EQ(page->set().nlRaw[2], 200 << 9);
        EXPECT_EQ(rig->server.reg(0x12C), adj::noiseThresholds(200 << 9)[0]);
        EXPECT_EQ(rig->server.reg(0x138), adj::noiseThresholds(200 << 9)[3]);
    }
    EXPECT_EQ(page->set().nlRaw[1], is20() ? 0 : 19065);  // other levels untouched
    rig->server.clearRequests();
    commit("EditSaturation", "99");
    EXPECT_EQ(rig->writes(), (std::vector<Write>{{codes().setSaturation, 99}}));
    // The post NR Cb of the level goes out in its block.
    rig->server.clearRequests();
    commit("EditMRNRCb", "700");
    EXPECT_EQ(page->set().cb[2][0], 700);
    EXPECT_EQ(lastBlock(*rig, codes().setMrnr), adj::mrnrBlock(page->set(), 2));
    EXPECT_EQ(lastBlock(*rig, codes().setMrnr)[std::size_t(kMrnrCb)], 700u);
}

TEST_P(AutoAdjustChips, ApplySendsTheWholeTableInTheChipsLayout) {
    page->PageOpen(rig->file("a.cfg", "[ADJ]\nsp_lvl=1,2,3,4,5,6,7,8,9\n"));
    rig->dev->versionMajor = 1;
    rig->dev->versionMinor = 2;
    page->ButtonInitClick();
    // "Apply" stays off below driver 1.3.0.
    EXPECT_FALSE(find<QPushButton>("ButtonApply")->isEnabled());
    page->ButtonFinishClick();
    rig->dev->versionMinor = 3;
    page->ButtonInitClick();
    EXPECT_TRUE(find<QPushButton>("ButtonApply")->isEnabled());
    rig->server.clearRequests();
    page->ButtonApplyClick();
    const auto table = lastBlock(*rig, codes().table.code);
    ASSERT_EQ(table.size(), is20() ? 135u : 150u);
    EXPECT_EQ(table, adj::adjTable(page->set(), GetParam().chip));
    EXPECT_EQ(table[std::size_t(codes().table.spLvl + 3)], 4u);
}

TEST_P(AutoAdjustChips, ConfigurationRoundTripKeepsEveryKey) {
    const QString in = rig->file("in.cfg", "[ADJ]\nnl_ci=1,2,3,4,5,6,7,8,9\nsaturation_lvl=100,101\n"
                                           "[MRNR]\nY_NoiseLevel_4=9,8,7\nG2_C=3\n[TMNR]\nC_Var=20,21\n[OTHER]\nx=1\n");
    page->PageOpen(in);
    const QString out = rig->file("out.cfg", "[OTHER]\nx=1\n");
    page->SaveCfg(out);
    const QByteArray text = SimRig::read(out);
    EXPECT_TRUE(text.contains("nl_ci=1,2,3,4,5,6,7,8,9"));
    EXPECT_TRUE(text.contains("saturation_lvl=100,101,"));
    EXPECT_TRUE(text.contains("Y_NoiseLevel_4=9,8,7,"));
    EXPECT_TRUE(text.contains("G2_C=3"));
    EXPECT_EQ(text.contains("C_Var=20,21,"), !is20());
    EXPECT_EQ(text.contains("tmnr_lvl="), is20());
    EXPECT_TRUE(text.contains("x=1"));
    // Loading the saved file gives the same sets.
    auto again = [&] {
        if (is20()) return std::unique_ptr<AutoAdjustPage>(new TfrmQV5320AutoAdjust);
        return std::unique_ptr<AutoAdjustPage>(new TfrmQV5310AutoAdjust);
    }();
    again->PageOpen(out);
    EXPECT_EQ(adj::adjTable(again->set(), GetParam().chip), adj::adjTable(page->set(), GetParam().chip));
    for (int l = 0; l < adj::kLevels; ++l) EXPECT_EQ(adj::mrnrBlock(again->set(), l), adj::mrnrBlock(page->set(), l));
}

TEST_P(AutoAdjustChips, TheTimerShowsTheLiveGainAndStopsWhenTheCameraDoes) {
    page->PageOpen(rig->file("a.cfg", ""));
    page->ButtonInitClick();
    rig->server.setValue(SENSOR_IOC_GET_GAIN, le(96));
    rig->server.setValue(codes().getIspGain, le(192));  // 1.5x
    page->Timer1Timer();
    EXPECT_TRUE(find<QLineEdit>("EditGain")->text().contains("2.25X")) << find<QLineEdit>("EditGain")->text().toStdString();
    // The chart shows the live sensor gain.
    EXPECT_TRUE(FormNoiseLevelChart().findChild<QLabel*>("LabelGain")->text().contains("1.50X"));
    rig->server.failCode(AE_IOC_GET_CURRENTY);
    page->Timer1Timer();
    EXPECT_FALSE(page->timer()->isActive());
    EXPECT_FALSE(page->IsInInitMode());
    EXPECT_TRUE(find<QPushButton>("ButtonInit")->isEnabled());
}

TEST_P(AutoAdjustChips, ADragOnTheChartChangesTheCurrentLevelOnly) {
    page->PageOpen(rig->file("a.cfg", ""));
    page->ButtonInitClick();
    find<RadioGroup>("RadioGroupGainLevel")->button(3)->click();
    const adj::AdjSet before = page->set();
    page->ButtonNoiseChartClick();
    TFormNoiseLevelChart& chart = FormNoiseLevelChart();
    ASSERT_TRUE(chart.shown());
    rig->server.clearRequests();
    chart.chartPress(QPointF(adj::toneX(2), chart.y()[2]));
    ASSERT_EQ(chart.dragged(), 2);
    chart.chartMove(QPointF(adj::toneX(2), 1000.4));
    // The dragged point stays on the chart above the axis' old top.
    auto axisTop = [&chart] {
        const auto axes = chart.findChild<CurveChart*>("Chart1")->chart()->axes(Qt::Vertical);
        return static_cast<const QValueAxis*>(axes.first())->max();
    };
    EXPECT_GE(axisTop(), 1000);
    chart.chartRelease();
    EXPECT_DOUBLE_EQ(axisTop(), 1100);
    EXPECT_EQ(page->set().y[3][2], 1000);
    EXPECT_EQ(page->set().y[3][8 + 2], 750);
    EXPECT_EQ(page->set().y[3][24 + 2], 250);
    for (int l = 0; l < adj::kLevels; ++l) {
        if (l != 3) {
            EXPECT_EQ(page->set().y[l], before.y[l]) << l;
        }
    }
    EXPECT_EQ(find<QTableWidget>("StringGridMRNRY")->item(0, 2)->text(), "1000");
    EXPECT_EQ(lastBlock(*rig, codes().setMrnr), adj::mrnrBlock(page->set(), 3));
    // Shift and scale act on the working copy taken after the drag.
    chart.findChild<QScrollBar*>("ScrollBarScale")->setValue(64);
    chart.findChild<QScrollBar*>("ScrollBarShift")->setValue(-10);
    chart.commitShiftScale();
    EXPECT_EQ(page->set().y[3][2], 490);
    EXPECT_EQ(chart.findChild<QLineEdit*>("EditScale")->text(), "0.5");
    chart.close();
}

// ---- closed loop -------------------------------------------------------------------

// The noise of the middle of the picture, measured the way the "Temporal
// Noise" and "Spatial Noise" windows measure it, averaged over a few frame
// pairs: the luma's frame-difference RMS and SNR, and its standard deviation
// within one frame.
struct Noise {
    double rms = 0, snr = 0, spatial = 0;
};
Noise noiseOf(SimRig& rig, int pairs = 4) {
    auto grab = [&rig] {
        int w = 0, h = 0;
        EXPECT_TRUE(rig.dev->GetFrameSize(w, h));
        std::vector<std::uint8_t> yuv(std::size_t(w) * h * 2);
        EXPECT_EQ(rig.dev->GrabFrame(yuv.data(), std::uint32_t(yuv.size())), yuv.size());
        BgrImage img(w, h);
        UyvyToBgrFull(yuv.data(), img.data.data(), w, h, true);
        return img;
    };
    Noise t;
    for (int i = 0; i < pairs; ++i) {
        const BgrImage a = grab(), b = grab();
        const analysis::Roi roi = analysis::Roi::fromSize(a.width / 2 - 48, a.height / 2 - 48, 96, 96);
        analysis::AvgInfoResult r;
        EXPECT_EQ(analysis::measureAvgInfo(3, b, roi, r, &a), analysis::MeasureStatus::Ok);
        t.rms += r.deviation[3] / pairs;
        t.snr += r.snr[3] / pairs;
        analysis::AvgInfoResult s;
        EXPECT_EQ(analysis::measureAvgInfo(1, b, roi, s), analysis::MeasureStatus::Ok);
        t.spatial += s.deviation[3] / pairs;
    }
    return t;
}

// The grey chart in dim light, so that the exposure loop needs about 10x
// gain; three passes through the page (Init, `edit` on a level, Apply,
// Finish; then the exposure loop settles and the noise is measured): the
// default sets, `edit` on the level above the one the gain reaches, and
// `edit` on that level.
struct LoopNoise {
    int gain = 0, reached = 0;
    Noise base, above, at;
};
LoopNoise closedLoop(SimRig& rig, AutoAdjustPage& page, const std::function<void()>& edit) {
    rig.dev->WriteReg(reg::kFrameSize, reg::packFrameSize(320, 240));
    rig.server.camera().withModel([](sim::Model& m) {
        m.setScene(sim::Scene::Grey);
        m.setLightLevel(0.03f);
        return 0;
    });
    rig.dev->versionMajor = 1;
    rig.dev->versionMinor = 3;
    page.PageOpen(rig.file("a.cfg", ""));
    auto frames = [&](int n) {
        int w = 0, h = 0;
        std::vector<std::uint8_t> buf(320 * 240 * 2);
        for (int i = 0; i < n; ++i) {
            rig.dev->GetFrameSize(w, h);
            rig.dev->GrabFrame(buf.data(), std::uint32_t(buf.size()));
        }
    };
    auto pass = [&](int level, bool edited) {
        page.ButtonInitClick();
        page.findChild<RadioGroup*>("RadioGroupGainLevel")->button(level)->click();
        if (edited) edit();
        page.ButtonApplyClick();
        page.ButtonFinishClick();
        frames(30);
        return noiseOf(rig);
    };
    LoopNoise out;
    out.base = pass(0, false);
    rig.dev->IoctlRead(SENSOR_IOC_GET_GAIN, &out.gain, 4);
    for (int l = 0; l <= page.levels().top; ++l)
        if (out.gain >= page.set().gainTh[l]) out.reached = l;
    EXPECT_LT(out.reached, page.levels().top) << "the gain " << out.gain << " reaches the top level";
    out.above = pass(out.reached + 1, true);
    out.at = pass(out.reached, true);
    return out;
}

void report(const char* chip, const char* what, const LoopNoise& n) {
    std::printf("[closed loop %s] gain %.2fx -> level %d; noise of Y, temporal RMS (SNR dB) / spatial: default sets "
                "%.3f (%.2f) / %.3f, %s at level %d %.3f (%.2f) / %.3f, at level %d %.3f (%.2f) / %.3f\n",
                chip, n.gain / 64.0, n.reached, n.base.rms, n.base.snr, n.base.spatial, what, n.reached + 1,
                n.above.rms, n.above.snr, n.above.spatial, n.reached, n.at.rms, n.at.snr, n.at.spatial);
}

TEST_P(AutoAdjustChips, ClosedLoopRawNoiseReductionFollowsTheSetOfTheLevelTheGainReaches) {
    const LoopNoise n = closedLoop(*rig, *page, [this] { commit("EditRawNR", "255"); });
    report(is20() ? "QV5320" : "QV5310", "strong raw NR", n);
    EXPECT_LT(n.at.rms, n.base.rms * 2 / 3);
    EXPECT_NEAR(n.above.rms, n.base.rms, n.base.rms * 0.1);
}

TEST_P(AutoAdjustChips, ClosedLoopPostNoiseReductionFollowsTheSetOfTheLevelTheGainReaches) {
    // A strong post NR: every tone of the first band's Y noise levels at 1000
    // (about 16 codes), typed into the page's grid.
    const LoopNoise n = closedLoop(*rig, *page, [this] {
        auto* grid = find<QTableWidget>("StringGridMRNRY");
        for (int k = 0; k < adj::kTones; ++k) grid->item(0, k)->setText("1000");
    });
    report(is20() ? "QV5320" : "QV5310", "strong post NR", n);
    EXPECT_LT(n.at.rms, n.base.rms * 2 / 3);
    EXPECT_LT(n.at.spatial, n.base.spatial * 0.8);  // the ROI's shading stays
    EXPECT_NEAR(n.above.rms, n.base.rms, n.base.rms * 0.1);
    EXPECT_NEAR(n.above.spatial, n.base.spatial, n.base.spatial * 0.1);
}

INSTANTIATE_TEST_SUITE_P(Chips, AutoAdjustChips,
                         ::testing::Values(ChipCase{0x5330, Chip::QV5310}, ChipCase{0x5320, Chip::QV5320}),
                         [](const auto& info) { return info.param.chip == Chip::QV5320 ? "QV5320" : "QV5310"; });

TEST(AutoAdjust5310, VarControlsShowThePositionThatStoresTheValue) {
    Fixture<TfrmQV5310AutoAdjust> f(0x5330);
    ASSERT_TRUE(f.rig.ready());
    f.page.PageOpen(f.rig.file("a.cfg", ""));
    f.page.ButtonInitClick();
    // Level 0: Y Var -1 (learning), C Var 12.
    EXPECT_EQ(f.page.findChild<QScrollBar*>("ScrollBarYVar")->value(), -1);
    EXPECT_EQ(f.page.findChild<QLineEdit*>("EditYVar")->text(), "AutoLearnON");
    EXPECT_EQ(f.page.findChild<QScrollBar*>("ScrollBarCVar")->value(), 6);
    EXPECT_EQ(f.page.findChild<QLineEdit*>("EditCVar")->text(), "12");
    // Moving Y Var to position 16 stores 48 and sends it without learning.
    f.rig.server.clearRequests();
    auto* bar = f.page.findChild<QScrollBar*>("ScrollBarYVar");
    bar->setValue(15);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.page.findChild<QLineEdit*>("EditYVar")->text(), "48");
    EXPECT_EQ(f.page.set().yVar[0], 48);
    EXPECT_EQ(f.page.set().cVar[0], 12);  // untouched
    EXPECT_EQ(lastBlock(f.rig, kQV5310AutoAdjust.setTmnrVar), (std::vector<std::uint32_t>{48, 12, 12}));
    EXPECT_TRUE(wrote(f.rig, {kQV5310AutoAdjust.setTmnrLearn, 0}));
}

// Pictures for a look at the windows, when QV_SHOT_DIR names a folder.
void shot(QWidget& w, const char* name) {
    const QString dir = qEnvironmentVariable("QV_SHOT_DIR");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();  // items made since the last paint show
    w.grab().save(dir + "/" + name);
}

TEST(AutoAdjust5320, TheTableWindowEditsTheLevelsWithinThePagesRanges) {
    Fixture<TfrmQV5320AutoAdjust> f(0x5320);
    ASSERT_TRUE(f.rig.ready());
    f.page.PageOpen(f.rig.file("a.cfg", ""));
    auto* tablesButton = f.page.findChild<QPushButton*>("ButtonTables");
    EXPECT_FALSE(tablesButton->isEnabled());  // until Init
    f.page.ButtonInitClick();
    ASSERT_TRUE(tablesButton->isEnabled());
    f.page.ButtonTablesClick();
    TfrmQV5320Tables& t = frmQV5320Tables();
    ASSERT_TRUE(t.isVisible());
    // 16x: five levels, so seven columns with the names; eleven rows with the headers.
    EXPECT_EQ(t.grid()->columnCount(), f.page.levels().top + 2);
    EXPECT_EQ(t.grid()->rowCount(), 11);
    EXPECT_EQ(t.cell(1, 0), "1.5X");
    EXPECT_EQ(t.cell(5, 0), "16X");
    EXPECT_EQ(t.cell(0, 7), "Sharpen");
    EXPECT_EQ(t.cell(1, 1), "133");
    EXPECT_EQ(t.cell(1, 7), "26");
    auto type = [&t](const char* keys) {
        for (const char* k = keys; *k; ++k) t.StringGrid1KeyPress(QChar(*k));
    };
    // Sharpen beyond its range in the current level's column: clamped, taken, sent.
    f.rig.server.clearRequests();
    t.StringGrid1SelectCell(1, 7);
    EXPECT_EQ(f.page.level(), 0);  // the highlighted column: no level change
    EXPECT_EQ(t.findChild<QLabel*>("LabelNote")->text(), "Sharpen: 0~255");
    type("300\r");
    EXPECT_EQ(t.cell(1, 7), "255");
    EXPECT_EQ(f.page.set().spLvl[0], 255);
    EXPECT_EQ(f.page.findChild<QScrollBar*>("ScrollBarSharpen")->value(), 255);
    EXPECT_EQ(f.rig.writes(), (std::vector<Write>{{kQV5320AutoAdjust.setSharpen, 255}}));
    // Raw NR below its range.
    t.StringGrid1SelectCell(1, 4);
    type("-5\r");
    EXPECT_EQ(t.cell(1, 4), "0");
    // Y Var 40 falls to 32: control position 21.
    f.rig.server.clearRequests();
    t.StringGrid1SelectCell(1, 10);
    type("40\r");
    EXPECT_EQ(t.cell(1, 10), "32");
    EXPECT_EQ(f.page.findChild<QScrollBar*>("ScrollBarYVar")->value(), 21);
    EXPECT_EQ(f.rig.writes(), (std::vector<Write>{{kQV5320AutoAdjust.setTmnr, 32}}));
    // Post NR Y is edited in the chart: keys there change nothing.
    t.StringGrid1SelectCell(1, 1);
    EXPECT_FALSE(t.StringGrid1KeyPress(QChar('7')));
    EXPECT_FALSE(t.cellModified);
    EXPECT_EQ(t.cell(1, 1), "133");
    // A level's column that the page does not show: its values are kept, not sent.
    f.rig.server.clearRequests();
    t.StringGrid1SelectCell(4, 8);  // level 3: the page follows
    EXPECT_EQ(f.page.level(), 3);
    EXPECT_EQ(t.currentLevel(), 3);
    EXPECT_TRUE(wrote(f.rig, {AE_IOC_SET_MAX_GAIN, 512}));
    t.SetCurrentLevel(3);
    t.StringGrid1SelectCell(2, 8);  // level 1's saturation ...
    t.SetCurrentLevel(1);
    EXPECT_EQ(f.page.level(), 1);
    // A lone minus is no number: the user is told, the page hears nothing.
    f.rig.server.clearRequests();
    t.StringGrid1SelectCell(2, 5);
    type("-\r");
    EXPECT_EQ(f.rig.prompts.messages.size(), 1u);
    EXPECT_TRUE(f.rig.writes().empty());
    t.StringGrid1SelectCell(2, 5);
    type("77");
    shot(t, "tables.png");
    // The cell being typed into stands out until the edit is taken.
    EXPECT_TRUE(t.grid()->item(5, 2)->font().bold());
    t.commitEdit();
    EXPECT_FALSE(t.grid()->item(5, 2)->font().bold());
    EXPECT_EQ(f.page.set().nlCi[1], 77);
    EXPECT_TRUE(wrote(f.rig, {kQV5320AutoAdjust.setCiNr, 77}));
    // Another level's column edited while it is not selected on the page.
    f.page.findChild<RadioGroup*>("RadioGroupGainLevel")->button(0)->click();
    t.selectedCol = 3;  // level 2, as a cell already selected
    t.selectedRow = 8;
    t.StringGrid1KeyPress(QChar('9'));
    f.rig.server.clearRequests();
    t.commitEdit();
    EXPECT_EQ(f.page.set().saturationLvl[2], 9);
    EXPECT_TRUE(f.rig.writes().empty());
    t.close();
}

TEST(AutoAdjust5310, ChartPicture) {
    Fixture<TfrmQV5310AutoAdjust> f(0x5330);
    ASSERT_TRUE(f.rig.ready());
    f.page.PageOpen(f.rig.file("a.cfg", ""));
    f.page.ButtonInitClick();
    f.page.findChild<RadioGroup*>("RadioGroupGainLevel")->button(4)->click();
    f.page.ButtonNoiseChartClick();
    TFormNoiseLevelChart& chart = FormNoiseLevelChart();
    chart.chartPress(QPointF(adj::toneX(5), chart.y()[5]));
    chart.chartMove(QPointF(adj::toneX(5), 900));
    shot(chart, "chart_drag.png");
    chart.chartRelease();
    EXPECT_EQ(f.page.set().y[4][5], 900);
    shot(f.page, "page5310_init.png");
    chart.close();
}

}  // namespace
}  // namespace qv::pages
