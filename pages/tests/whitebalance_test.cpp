// The white balance page against the simulated camera: Init and Apply keep
// and restore every driver value, Apply writes the zone, samples come from
// the statistics view, Analysis, the chart's lines, and the automatic run
// over the simulator's light box (the timer handler called directly).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "link/serialport/qserialports.h"
#include "pages/common/curvechart.h"
#include "pages/qv5310/qv5310_awb.h"
#include "pages/qv5320/qv5320_awb.h"
#include "pages/tests/simrig.h"
#include "tools/showimawbform.h"

namespace qv::pages {
namespace {

using test::SimRig;
namespace awb = analysis::awb;

// Splits a 32-bit value into four bytes, lowest first, the form setValue takes for a driver value:
// 77 gives 4D 00 00 00, -1 gives FF FF FF FF.
std::vector<std::uint8_t> le32(std::int32_t v) {
    const auto u = std::uint32_t(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

// A picture of one colour, as the main window holds it (B, G, R bytes).
QImage solid(int r, int g, int b, int w = 320, int h = 240) {
    QImage img(w, h, QImage::Format_BGR888);
    // Every pixel gets the same colour; Format_BGR888 keeps it in memory with the blue byte first.
    img.fill(QColor(r, g, b));
    return img;
}

// Pairs the chip id the simulator starts with and the page variant built for it; every TEST_P runs
// once for each pair.
struct ChipCase {
    std::uint32_t simChip;
    Chip chip;
};
// Lets gtest name a failing parameter by the simulator's chip id in hex instead of dumping raw
// bytes.
void PrintTo(const ChipCase& c, std::ostream* os) { *os << std::hex << c.simChip; }

class WhiteBalanceTest : public ::testing::TestWithParam<ChipCase> {
protected:
    // The rig is built from GetParam() before SetUp runs, and a rig that is not ready ends the
    // test here.
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        if (GetParam().chip == Chip::QV5320)
            page = std::make_unique<TfrmQV5320AWB>();
        else
            page = std::make_unique<TfrmQV5310AWB>();
        // Points the page at the rig's device, so the requests it makes show up in
        // rig.server.requests().
        page->device = rig.dev.get();
        page->show();
        // The lambda captures this, so assigning `picture` in a test changes what the next grab
        // returns; TearDown removes the source before the fixture goes away.
        setMainPictureSource({[this] { return picture; }, {}});
        // The statistics view is shared across tests; clearing regionChosen keeps a region left by
        // an earlier test from making the first sample button measure at once.
        tools::FormShowAWB().regionChosen = false;
    }
    // The page goes first, then the picture source that captures this fixture, the light box
    // ports, and the shared view, so the next test starts with that view closed.
    void TearDown() override {
        page.reset();
        setMainPictureSource({});
        setLightBoxPorts(nullptr);
        tools::FormShowAWB().close();
    }
    const ChipCodes& codes() const { return chipCodes(GetParam().chip); }
    // A code the simulator holds no value for reads as -999, which no expectation in these tests
    // accepts.
    std::int32_t value(std::uint32_t code) { return rig.server.value32(code).value_or(-999); }
    QString text(const char* name) { return page->findChild<QLineEdit*>(name)->text(); }
    QPushButton* button(const char* name) { return page->findChild<QPushButton*>(name); }

    SimRig rig{GetParam().simChip};
    std::unique_ptr<WhiteBalancePage> page;
    QImage picture = solid(100, 128, 90);
};

TEST_P(WhiteBalanceTest, OpensWithTheDefaultsOfAMissingSection) {
    page->PageOpen(rig.file("none.cfg", "[AE]\nspeed=1\n"));
    const char* names[] = {"EditMaxY",     "EditMinY",     "EditMaxR2G",   "EditMinR2G",
                           "EditMaxB2G",   "EditMinB2G",   "EditMaxRmB2G", "EditMinRmB2G",
                           "EditMaxRaB2G", "EditMinRaB2G", "EditMaxR2GmB2G", "EditMinR2GmB2G"};
    const char* expected[] = {"245", "10", "1.39", "0.40", "1.14", "0.20", "1.09", "-0.62", "1.72", "0.94", "0.60", "0.14"};
    // Names and expected texts pair by index; the streamed name tells which box differs.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(text(names[i]), expected[i]) << names[i];
    EXPECT_EQ(page->model().mode, awb::kManual);
    EXPECT_EQ(page->model().rGain, (std::array<std::int32_t, 6>{119, 109, 169, 164, 166, 179}));
    EXPECT_TRUE(button("Analysis")->isEnabled());
    EXPECT_FALSE(button("ButtonApply")->isEnabled());
    EXPECT_EQ(page->pageName, "Auto White Balance");
    EXPECT_TRUE(rig.server.requests().empty()) << "opening sends nothing";

    // Written back: "#scene mode:" as a key line the camera reads, lists as the page writes them.
    const QString out = rig.file("out.cfg", "");
    page->SaveCfg(out);
    const QByteArray saved = SimRig::read(out);
    // The expected text is one continuous run, so it also fixes the order of rb_ratio, the
    // scene-mode line and R_gain.
    EXPECT_TRUE(saved.contains("\nrb_ratio=128,128,128\n#scene mode:=AUTO, INCANDESCENT_LIGHT, SUN_LIGHT, CLOUDY, "
                               "COOL_LIGHT, SUN_SHADE\nR_gain=119,109,169,164,166,179\n"))
        << saved.toStdString();
    page->SaveCfg(out);
    EXPECT_EQ(SimRig::read(out), saved) << "a second save replaces the key line";
}

TEST_P(WhiteBalanceTest, TheSceneGainsReachTheCameraInTheUploadedConfiguration) {
    // The scene gains go to the camera as keys of the configuration file; with
    // a zone no pixel of the grey chart falls in, the camera's white balance
    // takes the gains of the AUTO scene, the first of each list.
    rig.server.control("scene grey");
    page->PageOpen(rig.file("g.cfg", "[AWB]\nawb_th0=250\nawb_th1=251\nR_gain=150,109,169,164,166,179\n"
                                     "B_gain=200,285,185,190,188,174\n"));
    const QString path = rig.file("up.cfg", "[INFO]\nISP=ISP610\nsensor=sim\n");
    page->SaveCfg(path);
    ASSERT_TRUE(rig.dev->UploadCfg(path.toStdString()));
    // Filters the recorded requests by command code: a single upload must be a single
    // configuration put.
    const auto puts = rig.server.requests(codes().putCfg);
    ASSERT_EQ(puts.size(), 1u);
    const std::string sent(puts[0].payload.begin(), puts[0].payload.end());
    EXPECT_NE(sent.find("\nR_gain=150,109,169,164,166,179\nB_gain=200,285,185,190,188,174\n"), std::string::npos) << sent;
    std::vector<std::uint8_t> frame;
    // Producing a frame runs the simulated camera's white balance, so the gains read next come
    // from the uploaded file.
    rig.server.camera().produceFrame(frame);
    std::array<std::int32_t, 3> gains{};
    ASSERT_TRUE(rig.dev->IoctlRead(AWB_IOC_GET_GAIN_A, gains.data(), 12));
    // Three 32-bit gains, 12 bytes: the first R and B entries times 8, 150 × 8 = 1200 and 200 × 8
    // = 1600, with green at 1024.
    EXPECT_EQ(gains, (std::array<std::int32_t, 3>{150 * 8, 1024, 200 * 8}));
}

TEST_P(WhiteBalanceTest, InitThenApplyRestoresEveryDriverValueAndWritesTheZone) {
    const ChipCodes& c = codes();
    const bool qv5310 = GetParam().chip == Chip::QV5310;
    const std::pair<std::uint32_t, std::int32_t> before[] = {
        {c.setSensorMode, 1}, {c.setDrcStrength, 77}, {AWB_IOC_SET_ENABLE, 0}, {AE_IOC_SET_TARGET_Y, 100},
        {AE_IOC_SET_AUTO_DRC, 3}, {AE_IOC_SET_AUTO_CONTRAST, 1}, {c.setFunc48, 5}};
    // Each value differs from what Init writes, so a restored value cannot pass as one Init left
    // alone.
    for (const auto& [code, v] : before) rig.server.setValue(code, le32(v));
    // Every bit of the control word is set, so Init's change shows up and Apply has to give back
    // the whole word.
    rig.server.setReg(reg::kControl, 0xFFFFFFFF);
    rig.server.setReg(reg::kInit258, 0x1000);
    page->PageOpen(rig.file("awb.cfg", "[AWB]\nawb_th0=12\nawb_th1=240\nawb_th6=40\nawb_th7=170\nawb_th4=-70\n"));

    button("ButtonAWBInit")->click();
    EXPECT_TRUE(page->inInit());
    EXPECT_FALSE(button("ButtonAWBInit")->isEnabled());
    EXPECT_TRUE(button("ButtonApply")->isEnabled());
    EXPECT_EQ(value(c.setSensorMode), 0);
    EXPECT_EQ(value(c.setDrcStrength), 0);
    EXPECT_EQ(value(AWB_IOC_SET_ENABLE), 0);
    EXPECT_EQ(value(AE_IOC_SET_TARGET_Y), 128);
    EXPECT_EQ(value(AE_IOC_SET_AUTO_DRC), 0);
    EXPECT_EQ(value(AE_IOC_SET_AUTO_CONTRAST), qv5310 ? 0 : 1) << "the QV5320 has no auto contrast to clear";
    EXPECT_EQ(value(c.setFunc48), 0);
    EXPECT_EQ(rig.server.reg(reg::kControl), qv5310 ? 0xC0047FFFu : 0xFC067FFFu);
    EXPECT_EQ(rig.server.reg(reg::kInit254), 0x40040u);
    EXPECT_EQ(rig.server.reg(reg::kInit258), 0x1040u);
    EXPECT_EQ(rig.server.reg(reg::kColourMatrix), 0x100u);
    EXPECT_EQ(rig.server.reg(reg::kYuvMatrix), 0x0096004Cu);
    EXPECT_EQ(rig.server.requests(c.writeRegList).size(), 2u) << "the two matrices, one list each";

    // A threshold entered while Init is in force is written at once, 748 in 8-bit halves.
    auto* minY = page->findChild<QLineEdit*>("EditMinY");
    minY->setText("300");
    // Return is sent after setText, as a user commits the box.
    QTest::keyClick(minY, Qt::Key_Return);
    EXPECT_EQ(rig.server.reg(reg::kAwbZone), (240u << 16) | (300u & 0xFF));

    rig.server.clearRequests();
    button("ButtonApply")->click();
    EXPECT_FALSE(page->inInit());
    EXPECT_TRUE(button("ButtonAWBInit")->isEnabled());
    EXPECT_FALSE(button("ButtonApply")->isEnabled());
    // Every saved value comes back except the AWB enable, which is checked as on.
    for (const auto& [code, v] : before) {
        if (code == AWB_IOC_SET_ENABLE)
            EXPECT_EQ(value(code), 1) << "AWB is on after Apply, whatever it was";
        else
            EXPECT_EQ(value(code), v) << std::hex << code;
    }
    EXPECT_EQ(rig.server.reg(reg::kControl), 0xFFFFFFFFu);
    const std::uint32_t m748 = qv5310 ? 0xFFFF : 0xFFF;
    EXPECT_EQ(rig.server.reg(reg::kAwbZone), (240u << 16) | (300u & m748));
    EXPECT_EQ(rig.server.reg(reg::kAwbZone + 12), (170u << 16) | 40u);  // R/G
    // The boxes show two decimals and Enter reads them all back: 1.09 is 140.
    EXPECT_EQ(rig.server.reg(reg::kAwbZone + 8), (140u << 16) | (std::uint32_t(-70) & 0xFFFF));
    EXPECT_EQ(rig.server.reg(reg::kAwbZoneLast), 255u);
    // Apply again outside Init writes the zone only.
    rig.server.clearRequests();
    // Called directly outside Init: every request must be a single-register write, eight of them.
    page->ApplyAll();
    for (const auto& r : rig.server.requests()) EXPECT_EQ(r.code, c.writeReg);
    EXPECT_EQ(rig.server.requests().size(), 8u);
}

// Samples come from the view's region, later ones reuse it, Analysis turns them into thresholds,
// and Clear empties them.
TEST_P(WhiteBalanceTest, SamplesFromTheViewAndAnalysis) {
    page->PageOpen(rig.file("e.cfg", ""));
    tools::TFormShowAWB& view = tools::FormShowAWB();
    // Only the QV5320 page is checked for the prompt about a missing region.
    if (GetParam().chip == Chip::QV5320) {
        button("Analysis")->click();
        EXPECT_EQ(rig.prompts.lastText(), "Choose ROI first!!");
    }
    // The first sample: the engineer chooses the grey patch in the view.
    picture = solid(200, 100, 50);
    button(GetParam().chip == Chip::QV5310 ? "BitBtn_C12_A" : "BitBtn_C12_A")->click();
    EXPECT_TRUE(view.isVisible());
    view.PreselectRegion(25);
    // A sample is B/G then R/G, each times 128: 50/100 × 128 = 64 and 200/100 × 128 = 256.
    EXPECT_EQ(page->model().modes[0].samplePoint[0], (awb::Sample{64, 256}));
    // Later samples reuse the region: the button measures at once.
    const int later[] = {2, 7, 12};
    const QImage pictures[] = {solid(150, 120, 60), solid(120, 120, 100), solid(90, 120, 130)};
    for (int i = 0; i < 3; ++i) {
        picture = pictures[i];
        page->SampleButtonClick(later[i]);
    }
    // From the picture 90,120,130: 130/120 × 128 = 138.7, which rounds to 139, and 90/120 × 128 =
    // 96.
    EXPECT_EQ(page->model().modes[0].samplePoint[12], (awb::Sample{139, 96}));
    rig.prompts.messages.clear();
    button("Analysis")->click();
    EXPECT_TRUE(rig.prompts.messages.empty()) << rig.prompts.lastText().toStdString();
    EXPECT_EQ(text("EditMaxY"), "245");
    EXPECT_EQ(text("EditMinY"), "15");
    // The highest R/G sampled is 256/128 = 2.00, and the expected bound lies 0.15 above it.
    EXPECT_EQ(text("EditMaxR2G"), QString::asprintf("%.2f", 2.0 + 0.15));
    EXPECT_EQ(page->model().th[1], 245);

    // Clear empties the samples and the view's region; Analysis then refuses.
    button("ButtonClear")->click();
    EXPECT_FALSE(view.regionChosen);
    EXPECT_EQ(text("EditMinY"), "30");
    // Thresholds are copied before the refused Analysis and compared after it.
    const auto th = page->model().th;
    rig.prompts.messages.clear();
    page->AnalysisClick();
    EXPECT_FALSE(rig.prompts.messages.empty());
    EXPECT_EQ(page->model().th, th) << "nothing changed";
}

TEST_P(WhiteBalanceTest, DraggingALineMovesItsThresholdWithinItsLimits) {
    // A fixed size keeps the pixel positions from pixelAt the same on every run.
    page->resize(604, 592);
    page->PageOpen(rig.file("e.cfg", ""));
    // Init comes first, since the release is expected to write the zone register at once;
    // processEvents lets the chart lay out before pixels are computed.
    page->ButtonAWBInitClick();
    QCoreApplication::processEvents();
    CurveChart* chart = page->chart();
    // Line 1 (R/G min, 0.40): grab it at B/G 1.0 and drag it far down.
    const QPoint at = chart->pixelAt(QPointF(1.0, 51 / 128.0)).toPoint();
    ASSERT_TRUE(page->chartPress(chart->valueAt(at), at));
    EXPECT_EQ(page->line(1)->pen().style(), Qt::DashLine);
    EXPECT_EQ(page->symbol()->text(), "TH 6");
    const QPoint stop = chart->pixelAt(QPointF(1.0, -1.0)).toPoint();
    // The first move reaches -1.0; the second asks for -2.0, past the limit, so the box, the line
    // and the label all stay at -1.0.
    page->chartMove(QPointF(1.0, -1.0), stop);
    const QPoint far = chart->pixelAt(QPointF(1.0, -2.0)).toPoint();
    page->chartMove(QPointF(1.0, -2.0), far);
    EXPECT_EQ(text("EditMinR2G"), "-1.00");
    EXPECT_EQ(page->line(1)->points().first().y(), -1.0);
    EXPECT_EQ(page->symbol()->pos(), stop - QPoint(5, 15)) << "the label stays where the line stopped";
    page->chartRelease();
    EXPECT_EQ(page->line(1)->pen().style(), Qt::SolidLine);
    // -1.00 × 128 = -128, kept in the register's low 16 bits in two's complement.
    EXPECT_EQ(rig.server.reg(reg::kAwbZone + 12) & 0xFFFF, std::uint32_t(-128) & 0xFFFF) << "written live";
    // Nothing near the mouse: no drag.
    EXPECT_FALSE(page->chartPress(QPointF(), chart->pixelAt(QPointF(2.4, 2.9)).toPoint()));
}

// Chip 0x5330 in the simulator drives the QV5310 page, and 0x5320 the QV5320 page.
INSTANTIATE_TEST_SUITE_P(Chips, WhiteBalanceTest,
                         ::testing::Values(ChipCase{0x5330, Chip::QV5310}, ChipCase{0x5320, Chip::QV5320}));

// ---- the automatic run ----------------------------------------------------

// The simulator's status once it shows `needle`, or as it is after 2 s (the
// box works on its own thread).
std::string statusWith(sim::Server& sim, const std::string& needle) {
    // s starts empty, so the loop sleeps before its first status request.
    std::string s;
    // 200 tries of 10 ms make the 2 s; the caller still searches the returned text itself.
    for (int i = 0; i < 200 && s.find(needle) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = sim.control("status");
    }
    return s;
}
// The trailing space keeps the text for a level of 1 from matching one of 10.
std::string boxLevels(const std::array<int, 4>& l) {
    return "box=" + std::to_string(l[0]) + "," + std::to_string(l[1]) + "," + std::to_string(l[2]) + "," +
           std::to_string(l[3]) + " ";
}

// A port list whose one port is a box that stops answering after `answers`
// queries.
class FadingBox : public serial::SerialPortList {
public:
    explicit FadingBox(int answers) : answers_(answers) {}
    // Port 3 is the only one there; opening any other number gives no handle.
    bool exists(int n) override { return n == 3; }
    serial::PortHandle open(int n, int) override {
        if (n != 3) return nullptr;
        // Each Port counts itself in opened when made and in closed when destroyed, so a test can
        // check that every handle was let go.
        auto p = std::make_unique<Port>(*this);
        return p;
    }
    int opened = 0, closed = 0;

private:
    struct Port : serial::SerialPort {
        explicit Port(FadingBox& b) : box(b) { ++box.opened; }
        ~Port() override { ++box.closed; }
        // Every write reports all bytes as sent.
        int write(const std::uint8_t*, int n, int) override { return n; }
        int read(std::uint8_t* b, int n, int) override {
            // answers_ belongs to the box, so all its ports count down the same total; once it is
            // spent, a read returns 0 bytes.
            if (box.answers_-- <= 0) return 0;
            std::fill(b, b + n, 0);
            return n;
        }
        FadingBox& box;
    };
    int answers_;
};

// The QV5310 page on simulator chip 0x5330 with the light box started; VirtualMode=1 opens it in
// the automatic mode the run test checks.
class AutoRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        ASSERT_TRUE(rig.server.startLightBox()) << rig.server.error();
        page.device = rig.dev.get();
        page.PageOpen(rig.file("auto.cfg", "[AWB]\nVirtualMode=1\n"));
        page.show();
        // Red rises by 5 with each tick while green and blue stay fixed, so every capture of the
        // run differs: the last one, tick 12, has red 180.
        setMainPictureSource({[this] { return solid(120 + 5 * tick, 128, 100); }, {}});
        tools::FormShowAWB().regionChosen = false;
    }
    void TearDown() override {
        setMainPictureSource({});
        setLightBoxPorts(nullptr);
        tools::FormShowAWB().close();
    }
    QString status() { return page.findChild<QLineEdit*>("EditStatus")->text(); }

    SimRig rig{0x5330};
    TfrmQV5310AWB page;
    int tick = 0;
};

TEST_F(AutoRunTest, StepsTheSimulatorsBoxThroughItsThirteenLightsAndAnalyses) {
    // The simulator's box among a port that is no box.
    serial::QtSerialPortList ports({QStringLiteral("/nonexistent/tty"), QString::fromStdString(rig.server.lightBoxPath())});
    setLightBoxPorts(&ports);
    ASSERT_EQ(page.model().mode, awb::kAuto);
    EXPECT_FALSE(page.findChild<QPushButton*>("Analysis")->isEnabled());
    page.Button1Click();
    ASSERT_TRUE(page.lightBoxOpen()) << status().toStdString();
    EXPECT_EQ(status(), "Grabing Now! Please do not move your chart.....");
    EXPECT_TRUE(page.timer()->isActive());
    EXPECT_EQ(page.timer()->interval(), 6000);
    // With the 6-second timer stopped, each Timer1Timer call below is exactly one step of the run.
    page.timer()->stop();  // the test ticks by itself
    // The box changes level on its own thread, so the status is polled until the first level
    // appears.
    EXPECT_NE(statusWith(rig.server, boxLevels(awb::lightBoxLevels(0))).find(boxLevels(awb::lightBoxLevels(0))),
              std::string::npos);
    for (tick = 0; tick < 13; ++tick) {
        page.Timer1Timer();
        EXPECT_EQ(page.findChild<QProgressBar*>("ProgressBar1")->value(), tick + 1);
        // After the thirteenth step there is no next level to wait for.
        if (tick + 1 < 13) {
            const std::string want = boxLevels(awb::lightBoxLevels(tick + 1));
            EXPECT_NE(statusWith(rig.server, want).find(want), std::string::npos) << tick;
        }
    }
    EXPECT_EQ(status(), "Finish grabing and Analysis is done! ");
    EXPECT_FALSE(page.lightBoxOpen());
    EXPECT_NE(statusWith(rig.server, "box=10,10,10,10").find("box=10,10,10,10"), std::string::npos);
    const auto& samples = page.model().modes[awb::kAuto].samplePoint;
    EXPECT_EQ(samples[0], (awb::Sample{100, 120}));  // 100/128 and 120/128 of the first picture
    // Tick 12: 100/128 × 128 = 100 and 180/128 × 128 = 180.
    EXPECT_EQ(samples[12], (awb::Sample{100, 180}));
    EXPECT_EQ(page.model().th[1], 245) << "Analysis ran";
}

TEST_F(AutoRunTest, NoBoxAndABoxThatStopsAnsweringEndTheRunWithTheMessage) {
    const QString notFound = "Could not find current IPL-L100W. Please make sure you have connected it and turn on.";
    serial::QtSerialPortList none({QStringLiteral("/nonexistent/tty")});
    setLightBoxPorts(&none);
    page.Button1Click();
    EXPECT_EQ(status(), notFound);
    EXPECT_FALSE(page.timer()->isActive());

    FadingBox fading(3);  // the search's query and two ticks
    setLightBoxPorts(&fading);
    // The search uses one of the three answers to open the box.
    page.Button1Click();
    ASSERT_TRUE(page.lightBoxOpen());
    page.timer()->stop();
    page.Timer1Timer();
    page.Timer1Timer();
    EXPECT_TRUE(page.lightBoxOpen());
    // The two earlier ticks took the last answers; this one gets none, which ends the run.
    page.Timer1Timer();
    EXPECT_EQ(status(), notFound);
    EXPECT_FALSE(page.lightBoxOpen());
    EXPECT_FALSE(page.timer()->isActive());
    // Every handle opened during the search and the run has been closed.
    EXPECT_EQ(fading.closed, fading.opened);
}

TEST_F(AutoRunTest, TheHiddenConnectionGroupAndGrabButtonWorkWhenShown) {
    auto* group = page.findChild<QGroupBox*>("GroupBoxIPLConnection");
    auto* grab = page.findChild<QPushButton*>("ButtonGrabImage");
    ASSERT_TRUE(group && grab);
    EXPECT_TRUE(group->isHidden());
    EXPECT_TRUE(grab->isHidden());
    auto* port = group->findChild<QComboBox*>("ComboBoxPort");
    ASSERT_EQ(port->count(), 5);
    EXPECT_EQ(port->itemText(0), "COM1");
    // Ten answers, more than connecting needs.
    FadingBox box(10);  // a box on COM3
    setLightBoxPorts(&box);
    port->setCurrentIndex(0);
    page.ButtonConnectClick();
    EXPECT_FALSE(page.lightBoxOpen());
    EXPECT_EQ(status(), "Could not find current IPL-L100W. Please make sure you have connected it and turn on.");
    // Index 2 is COM3, the only port FadingBox has.
    port->setCurrentIndex(2);
    page.ButtonConnectClick();
    EXPECT_TRUE(page.lightBoxOpen());
    EXPECT_EQ(status(), "IPL-L100W connected on COM3.");
    // The live picture, at its size, in the statistics view.
    setMainPictureSource({[] { return solid(90, 100, 110, 64, 48); }, {}});
    page.ButtonGrabImageClick();
    tools::TFormShowAWB& view = tools::FormShowAWB();
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.imageWidth, 64);
    EXPECT_EQ(view.findChild<QLabel*>("StatusPanelResolution")->text(), "RAW Resolution 64 X 48");
    // Closing the page lets go of the port (before the box of this test goes away).
    page.close();
    EXPECT_FALSE(page.lightBoxOpen());
    EXPECT_EQ(box.closed, box.opened);
}

}  // namespace
}  // namespace qv::pages
