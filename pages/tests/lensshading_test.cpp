// The lens shading page against the simulated camera: its keys, the enable
// bit, Init then Restore, what Apply sends for each chip and driver, the
// refusals (no picture, a scaled stream), and the closed loop: a flat field
// calibrated through the page and applied leaves the live picture flat under
// the simulator's own correction.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "analysis/lsc.h"
#include "pages/common/cfgio.h"
#include "pages/propertypagebase.h"
#include "pages/qv5310/qv5310_gamma.h"
#include "pages/qv5310/qv5310_lsc.h"
#include "pages/qv5320/qv5320_gamma.h"
#include "pages/qv5320/qv5320_lsc.h"
#include "pages/radiogroup.h"
#include "pages/tests/livepicture.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

using test::livePicture;
using test::SimRig;

QString hex(std::uint32_t v) { return QString::number(v, 16); }

std::uint32_t le32(const std::vector<std::uint8_t>& p, std::size_t at) {
    return std::uint32_t(p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (std::uint32_t(p[at + 3]) << 24));
}

// Installs a main window picture for the life of a test.
struct PictureGuard {
    explicit PictureGuard(MainPictureSource s) { setMainPictureSource(std::move(s)); }
    ~PictureGuard() { setMainPictureSource({}); }
};

class LensShadingTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        if (qv5320())
            page = std::make_unique<TfrmQV5320LSC>();
        else
            page = std::make_unique<TfrmQV5310LSC>();
        page->device = rig.dev.get();
        page->show();
    }
    bool qv5320() const { return GetParam() == 0x5320; }
    Chip chip() const { return qv5320() ? Chip::QV5320 : Chip::QV5310; }
    const ChipCodes& codes() const { return qv5320() ? kQV5320Codes : kQV5310Codes; }
    QStringList trace() { return test::trace(rig, codes()); }
    QPushButton* button(const char* name) { return page->findChild<QPushButton*>(name); }
    QString open(const QByteArray& ls = "") {
        const QString path = rig.file("lsc.cfg", "[LS]\n" + ls);
        page->PageOpen(path);
        return path;
    }
    // The driver version the device read at connect.
    void version(int major, int minor, int patch) {
        rig.dev->versionMajor = std::uint32_t(major);
        rig.dev->versionMinor = std::uint32_t(minor);
        rig.dev->versionPatch = std::uint32_t(patch);
    }

    std::pair<double, double> calibrateFlatField(int major, int minor, int patch, int width = 0, int height = 0);
    void balanceColours();

    SimRig rig{GetParam()};
    std::unique_ptr<LensShadingPage> page;
};

TEST_P(LensShadingTest, KeysRoundTripAndTheEnableKeyReachesRegister8OnOpen) {
    analysis::LscModel m = analysis::lscDefaultModel();
    m.segrds = 17;
    m.centre[2] = {600, 400};
    m.mxtn[3][5] = 777;
    m.rdsparam[1][200] = 300;
    m.adjust = 3;
    m.vepm = {1000, 2, 1010, 3, 4};
    m.enable = 1;
    const QString in = rig.file("in.cfg", "");
    cfgio::saveSection(in, "LS", analysis::lscSaveKeys(m));
    rig.server.setReg(8, 0x11);
    rig.server.clearRequests();
    page->PageOpen(in);
    EXPECT_EQ(page->model(), m);
    EXPECT_TRUE(page->findChild<QCheckBox*>("CheckBoxLSC")->isChecked());
    EXPECT_EQ(page->findChild<QLineEdit*>("LabeledEditSeqR")->text(), "17");
    EXPECT_EQ(trace(), (QStringList{"reg? 0x8", "reg 0x8=0x111"}));
    const QString out = rig.file("out.cfg", "");
    page->SaveCfg(out);
    EXPECT_EQ(cfgio::loadSection(out, "LS", analysis::lscLoadKeys), m);
    EXPECT_EQ(SimRig::read(out), SimRig::read(in));
}

TEST_P(LensShadingTest, TheEnableCheckBoxSetsAndClearsBit8Only) {
    open();
    rig.server.setReg(8, 0x80000001);
    rig.server.clearRequests();
    auto* box = page->findChild<QCheckBox*>("CheckBoxLSC");
    box->click();
    EXPECT_EQ(rig.server.reg(8), 0x80000101u);
    EXPECT_EQ(page->model().enable, 1);
    box->click();
    EXPECT_EQ(rig.server.reg(8), 0x80000001u);
    EXPECT_EQ(trace(), (QStringList{"reg? 0x8", "reg 0x8=0x80000101", "reg? 0x8", "reg 0x8=0x80000001"}));
}

TEST_P(LensShadingTest, InitSetsTheNeutralStateAndRestorePutsBackEverySavedValue) {
    open();
    const analysis::LscChipCodes c = analysis::lscChipCodes(chip());
    rig.pin(c.getSensorMode, 1);
    rig.pin(c.getDrcStrength, 9);
    rig.pin(AE_IOC_GET_ENABLE, 0);
    rig.pin(AE_IOC_GET_TARGET_Y, 120);
    rig.pin(AWB_IOC_GET_ENABLE, 1);
    rig.pin(c.getAdjustEnable, 1);
    rig.pin(AE_IOC_GET_AUTO_DRC, 1);
    rig.pin(AE_IOC_GET_AUTO_CONTRAST, 1);
    rig.pin(c.getFunc48, 1);
    rig.server.setReg(8, 0xFFFFFFFF);
    rig.server.setReg(0x254, 0x22);
    rig.server.setReg(0x258, 0x0);
    rig.server.clearRequests();

    button("ButtonInit")->click();
    auto rw = [](std::uint32_t get, std::uint32_t set, int v) { return QStringList{hex(get) + "?", hex(set) + "=" + QString::number(v)}; };
    QStringList init = rw(c.getSensorMode, c.setSensorMode, 0) + rw(c.getDrcStrength, c.setDrcStrength, 0) +
                       rw(AE_IOC_GET_ENABLE, AE_IOC_SET_ENABLE, 1) + rw(AE_IOC_GET_TARGET_Y, AE_IOC_SET_TARGET_Y, 160) +
                       rw(AWB_IOC_GET_ENABLE, AWB_IOC_SET_ENABLE, 0) + rw(c.getAdjustEnable, c.setAdjustEnable, 0) +
                       rw(AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC, 0);
    if (!qv5320()) init += rw(AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST, 0);
    init += rw(c.getFunc48, c.setFunc48, 0);
    init += QStringList{"reg? 0x8", "reg? 0x254", "reg? 0x258", qv5320() ? "reg 0x8=0xfc067eff" : "reg 0x8=0xc00078ff",
                        "reg 0x254=0x80080", "reg 0x258=0x80"};
    init += QStringList{"reg 0x438=0x100", "reg 0x43c=0x0", "reg 0x440=0x100", "reg 0x444=0x0", "reg 0x448=0x100",
                        "reg 0x44c=0x96004c", "reg 0x450=0xfd4001e", "reg 0x454=0x800fac", "reg 0x458=0xf940080",
                        "reg 0x45c=0xfec"};
    EXPECT_EQ(trace(), init);
    EXPECT_TRUE(page->calibrating());
    EXPECT_FALSE(button("ButtonInit")->isEnabled());
    EXPECT_TRUE(button("ButtonApply")->isEnabled());
    EXPECT_FALSE(page->findChild<QCheckBox*>("CheckBoxLSC")->isEnabled());

    rig.server.clearRequests();
    button("ButtonRestore")->click();
    QStringList restore{hex(c.setSensorMode) + "=1", hex(c.setDrcStrength) + "=9", "40046500=0", "40046502=120",
                        "40047700=1", hex(c.setAdjustEnable) + "=1", "40046519=1"};
    if (!qv5320()) restore << "4004651a=1";
    // Register 8 as it was, the correction bit as the page says (off: never applied).
    restore << hex(c.setFunc48) + "=1" << "regs 0x8=0xfffffeff 0x254=0x22 0x258=0x0";
    EXPECT_EQ(trace(), restore);
    EXPECT_FALSE(page->calibrating());
    EXPECT_TRUE(button("ButtonInit")->isEnabled());
    EXPECT_FALSE(button("ButtonApply")->isEnabled());
    EXPECT_TRUE(page->findChild<QCheckBox*>("CheckBoxLSC")->isEnabled());
}

// What Apply sends: the parameter block (QV5320 always, QV5310 from driver
// 1.2.3) after setting bit 8, or four register lists for an older QV5310
// driver; nothing outside the calibration.
TEST_P(LensShadingTest, ApplySendsTheBlockOrTheRegisterListsByChipAndDriver) {
    open("lsc_segrds=14\n");
    rig.server.setReg(8, 0x3);
    rig.server.clearRequests();
    button("ButtonApply")->setEnabled(true);
    page->ButtonApplyClick();
    EXPECT_TRUE(rig.server.requests().empty()) << "outside the calibration nothing is sent";

    struct Case {
        int major, minor, patch;
        bool block;
    };
    const std::vector<Case> cases = qv5320() ? std::vector<Case>{{1, 0, 0, true}, {1, 2, 3, true}}
                                             : std::vector<Case>{{1, 2, 3, true}, {1, 2, 2, false}};
    page->ButtonInitClick();
    for (const Case& k : cases) {
        version(k.major, k.minor, k.patch);
        rig.server.setReg(8, 0x3);
        rig.server.setReg(0x1D0, 0xAB123456);
        rig.server.clearRequests();
        page->ButtonApplyClick();
        const std::vector<sim::Request> all = rig.server.requests();
        if (k.block) {
            ASSERT_EQ(all.size(), 3u);
            EXPECT_EQ(trace().mid(0, 2), (QStringList{"reg? 0x8", "reg 0x8=0x103"}));
            EXPECT_EQ(all[2].code, codes().lscParam);
            EXPECT_EQ(all[2].payload, analysis::lscParamBlock(page->model()));
            continue;
        }
        const std::vector<sim::Request> lists = rig.server.requests(codes().writeRegList);
        ASSERT_EQ(lists.size(), 4u);
        const auto& first = lists[0].payload;
        EXPECT_EQ(le32(first, 0), 2u + 4 + 16 + 128);
        EXPECT_EQ(le32(first, 8), 8u);
        EXPECT_EQ(le32(first, 12), 0x103u);
        EXPECT_EQ(le32(first, 16), 0x1D0u);
        EXPECT_EQ(le32(first, 20), 0x0E123456u);
        for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(le32(lists[i].payload, 8), 0x1000u + 0x200 * i) << i;
        EXPECT_EQ(rig.server.requests(codes().lscParam).size(), 0u);
    }
    EXPECT_TRUE(page->findChild<QCheckBox*>("CheckBoxLSC")->isChecked());
    EXPECT_EQ(page->model().enable, 1);
}

TEST_P(LensShadingTest, WithoutAPictureGrabAndAnalysisSaySo) {
    open();
    page->ButtonAnalysisClick();
    page->ButtonGrabImageClick();
    ASSERT_EQ(rig.prompts.messages.size(), 2u);
    EXPECT_EQ(rig.prompts.messages[0].text, "Please load an image first!");
    EXPECT_EQ(rig.prompts.messages[1].text, "Load Image Fail!!");
    EXPECT_FALSE(page->analysisRunning());
}

TEST_P(LensShadingTest, AScaledStreamDisablesThePageWithTheMessage) {
    bool scaled = true;
    PictureGuard guard({[] { return QImage(); }, [&scaled] { return scaled; }});
    open();
    page->PageShow();
    EXPECT_FALSE(page->isEnabled());
    ASSERT_EQ(rig.prompts.messages.size(), 1u);
    EXPECT_EQ(rig.prompts.messages[0].text, "The scaling image stream is not supported in LSC");
    EXPECT_EQ(rig.prompts.messages[0].caption, "Waring!");
    scaled = false;
    page->PageShow();
    EXPECT_TRUE(page->isEnabled());
    EXPECT_EQ(rig.prompts.messages.size(), 1u);
}

// ---- closed loop -------------------------------------------------------------

// The worst corner-to-centre ratio over the four corners and the three
// colours, as the distance from 1, on patches of 1/16 of the frame.
double worstVignetting(const BgrImage& img) {
    const int pw = img.width / 16, ph = img.height / 16;
    const int cx = (img.width - pw) / 2, cy = (img.height - ph) / 2;
    const int xs[2] = {0, img.width - pw}, ys[2] = {1, img.height - ph};  // row 0 holds the frame stamp
    double worst = 0;
    for (int byte = 0; byte < 3; ++byte) {
        const double centre = test::channelMean(img, byte, cx, cy, cx + pw, cy + ph);
        for (int x : xs)
            for (int y : ys) {
                const double r = test::channelMean(img, byte, x, y, x + pw, y + ph) / centre;
                worst = std::max(worst, std::fabs(r - 1));
            }
    }
    return worst;
}

// The simulator stamps each frame's number into the first pixels of the top
// row, black and white; a flat field in front of a real camera has no such
// pixels, so the picture the page grabs has the stamp row covered by the row
// below it.
BgrImage unstamped(BgrImage img) {
    if (img.height > 1) std::memcpy(img.row(0), img.row(1), img.stride());
    return img;
}

// Frames until the exposure loop has settled (its luma steady).
BgrImage settledPicture(TMyInputDev& dev) {
    BgrImage img = livePicture(dev);
    double last = -1;
    for (int i = 0; i < 60; ++i) {
        const double y = test::channelMean(img, 1, 0, 1, img.width, img.height);
        if (std::fabs(y - last) < 0.2) break;
        last = y;
        img = livePicture(dev);
    }
    return img;
}

// With the white balance off (Init) the flat field's red and blue sit far
// below its green, where the 8-bit picture measures their fall-off least
// well; the engineer sets the white balance gains so the three colours meet
// at the centre.
void LensShadingTest::balanceColours() {
    const BgrImage p = settledPicture(*rig.dev);
    const int x0 = p.width / 2 - 32, y0 = p.height / 2 - 32;
    double mean[3];
    for (int byte = 0; byte < 3; ++byte) mean[byte] = test::channelMean(p, byte, x0, y0, x0 + 64, y0 + 64);
    constexpr double kUnity = 1024;
    const std::int32_t gains[3] = {std::int32_t(kUnity * mean[1] / mean[2]), std::int32_t(kUnity),
                                   std::int32_t(kUnity * mean[1] / mean[0])};
    rig.dev->IoctlWrite(AWB_IOC_SET_GAIN_A, gains, sizeof gains);
}

// A Manual gamma table that is a straight line, output = input / 16: two
// points in each of the 16 segments, at every 128 input codes. (The
// parametric "1/1" curve is not straight: its contrast term bends it by a
// code, about 1.5 % at a dim corner of the flat field.)
std::string linearGammaCfg() {
    std::string index, value;
    for (int s = 0; s < 16; ++s) {
        char word[16];
        std::snprintf(word, sizeof word, "%s0x%x", s ? "," : "", 0x100 | (2 * s));
        index += word;
    }
    for (int k = 1; k <= 32; ++k) value += (k > 1 ? "," : "") + std::to_string(std::min(8 * k, 255));
    return "[QV]\nVirtualType=2\nindex=" + index + "\nvalue=" + value + "\n";
}

// The engineer's procedure on the flat field: the camera's gamma made linear
// on the gamma page (the shading is measured on linear pictures), then Init,
// Grab Image, Analysis, Apply and Restore on this page, with the camera's
// driver at `major.minor.patch`. Returns the worst vignetting before and after.
std::pair<double, double> LensShadingTest::calibrateFlatField(int major, int minor, int patch, int width, int height) {
    rig.server.control("scene flat");
    if (width > 0) rig.dev->WriteReg(qv::reg::kFrameSize, qv::reg::packFrameSize(width, height));
    PictureGuard guard({[this] { return test::toQImage(unstamped(livePicture(*rig.dev))); }, [] { return false; }});
    std::unique_ptr<GammaPage> gamma;
    if (qv5320())
        gamma = std::make_unique<TfrmQV5320Gamma>();
    else
        gamma = std::make_unique<TfrmQV5310Gamma>();
    gamma->device = rig.dev.get();
    gamma->PageOpen(rig.file("gamma.cfg", QByteArray::fromStdString(linearGammaCfg())));
    gamma->ApplyAll();

    open();
    version(major, minor, patch);  // what the camera answered at connect
    const double before = worstVignetting(settledPicture(*rig.dev));
    button("ButtonInit")->click();
    balanceColours();
    settledPicture(*rig.dev);
    button("ButtonGrabImage")->click();
    // The smallest segment radius that takes in the whole picture: the
    // automatic one (from the green centre's distance to the far side) leaves
    // the far corners of a 16:9 picture beyond the table's last segment.
    page->findChild<RadioGroup*>("RadioGroupSetting")->setItemIndex(1);
    page->findChild<QCheckBox*>("CheckBoxSegRAuto")->click();
    const BgrImage grabbed = livePicture(*rig.dev);
    const long long halfDiagonal2 =
        (long long)(grabbed.width / 2) * (grabbed.width / 2) + (long long)(grabbed.height / 2) * (grabbed.height / 2);
    int radius = 0;
    while ((halfDiagonal2 >> radius) >= 32) ++radius;
    page->findChild<QLineEdit*>("LabeledEditSeqR")->setText(QString::number(radius));
    button("ButtonAnalysis")->click();
    page->finishAnalysis();
    EXPECT_TRUE(rig.prompts.messages.empty()) << rig.prompts.lastText().toStdString();
    EXPECT_TRUE(page->findChild<QLabel*>("LabelResult")->isVisible());
    // A look at the page with the flat field, its markers and the preview.
    if (const char* dir = std::getenv("QV_SHOT_DIR"))
        page->grab().save(QString("%1/lsc_%2.png").arg(dir, codes().displayName));
    button("ButtonApply")->click();
    button("ButtonRestore")->click();
    EXPECT_NE(rig.server.reg(8) & kLscEnableBit, 0u) << "the applied correction stays on";
    const double after = worstVignetting(settledPicture(*rig.dev));
    std::printf("[ closed loop ] %s, driver %d.%d.%d, %d x %d: worst corner-to-centre ratio off 1 by %.2f %% before, %.2f %% after\n",
                codes().displayName, major, minor, patch, grabbed.width, grabbed.height, 100 * before, 100 * after);
    return {before, after};
}

// What is left after the correction comes from the 8-bit flat field the
// tables are measured on: each segment's mean is taken in whole codes, about
// half a percent at a dim corner.
constexpr double kWorstAfter = 0.02;

TEST_P(LensShadingTest, ClosedLoopAFlatFieldCalibratedThroughThePageComesOutFlat) {
    const auto [before, after] = calibrateFlatField(1, 2, 3);
    EXPECT_GT(before, 0.4);
    EXPECT_LT(after, kWorstAfter);
}

// An older QV5310 driver takes the tables as register lists: the camera
// corrects the same.
TEST_P(LensShadingTest, ClosedLoopThroughTheRegisterListsOfAnOlderDriver) {
    if (qv5320()) GTEST_SKIP() << "the QV5320 always takes the parameter block";
    const auto [before, after] = calibrateFlatField(1, 2, 2);
    EXPECT_EQ(rig.server.requests(codes().lscParam).size(), 0u);
    EXPECT_GT(before, 0.4);
    EXPECT_LT(after, kWorstAfter);
}

// The sizes at either end of the calibration's sampling band (12 pixels up
// to 1000 wide, 22 up to 2000, 80 beyond), in 4:3 and 16:9.
TEST_P(LensShadingTest, ClosedLoopAtOtherFrameSizes) {
    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {1920, 1080}, {2592, 1944}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const auto [before, after] = calibrateFlatField(1, 2, 3, size.width, size.height);
        EXPECT_GT(before, 0.4);
        EXPECT_LT(after, kWorstAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(BothChips, LensShadingTest, ::testing::Values(0x5330u, 0x5320u),
                         [](const auto& info) { return info.param == 0x5320 ? "QV5320" : "QV5310"; });

}  // namespace
}  // namespace qv::pages
