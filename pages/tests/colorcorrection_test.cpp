// The colour correction page of both chips against the simulated camera: the
// neutral state of Init and everything Finish puts back, the calibration
// defaults, typed coefficients in the three formats, "Apply" and its driver
// gate, the chart measured through the image viewer, the fit and the keys.
#include <gtest/gtest.h>

#include <QChart>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "analysis/ccm.h"
#include "analysis/patches.h"
#include "pages/qv5310/qv5310_colorcorrection.h"
#include "pages/qv5320/qv5320_colorcorrection.h"
#include "pages/radiogroup.h"
#include "pages/tests/colourrig.h"

namespace qv::pages {
namespace {

using test::SimRig;
namespace ccm = analysis::ccm;

// Packs each word as four bytes, lowest byte first, and returns their hex text, in the form the
// trace uses for ioctl payloads: {1024} gives bytes 00 04 00 00, so "00040000".
QString hexBytes(std::initializer_list<std::uint32_t> words) {
    QByteArray b;
    for (std::uint32_t w : words)
        for (int k = 0; k < 4; ++k) b.append(char(w >> (8 * k)));
    return b.toHex();
}

// The parameter picks the chip: 0x5320 builds the QV5320 page and any other value builds the
// QV5310 page. Each test starts with the page shown and opened on an empty configuration.
class ColorCorrectionTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        if (qv5320())
            page = std::make_unique<TfrmQV5320ColorCorrection>();
        else
            page = std::make_unique<TfrmQV5310ColorCorrection>();
        page->device = rig.dev.get();
        page->show();
        page->PageOpen(rig.file("none.cfg", ""));
        // Drops the traffic from opening the page, so each test's trace holds only what the test
        // itself causes.
        rig.server.clearRequests();
    }
    bool qv5320() const { return GetParam() == 0x5320; }
    // The chip's ioctl code table, used to name the codes in traces and to pin the camera's
    // answers.
    const ChipCodes& codes() const { return qv5320() ? kQV5320Codes : kQV5310Codes; }
    QStringList trace() const { return test::trace(rig, codes()); }
    QString hex(std::uint32_t code) const { return QString::number(code, 16); }
    template <class W>
    W* child(const char* name) const {
        return page->findChild<W*>(name);
    }
    // Commits an edit the way a user does: the page acts on Return, not on the text change alone.
    void type(const char* edit, const QString& text) {
        auto* e = child<QLineEdit>(edit);
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // The simulated camera answers the get code with exactly these bytes until it is pinned again.
    void pin(std::uint32_t get, const std::vector<std::uint8_t>& bytes) { rig.server.camera().setValue(get, bytes); }

    SimRig rig{GetParam()};
    // Members are built in declaration order, so rig exists before the colour windows rig takes a
    // reference to it.
    test::ColourWindowsRig windows{rig};
    std::unique_ptr<ColorCorrectionPage> page;
};

// Nine coefficients in five words, two per word with the lower-numbered one in the low half; 0x100
// is 1.0 in 1/256 steps on the diagonal.
const char* const kIdentityRegs = "regs 0x438=0x100 0x43c=0x0 0x440=0x100 0x444=0x0 0x448=0x100";
// The CV default 76,150,30,-44,-84,128,128,-108,-20 packed the same way; negatives are 12-bit
// two's complement, for example -44 is 0xfd4.
const char* const kCvDefaultRegs = "regs 0x44c=0x96004c 0x450=0xfd4001e 0x454=0x800fac 0x458=0xf940080 0x45c=0xfec";

TEST_P(ColorCorrectionTest, InitNeutralisesTheIspAndFinishPutsEveryKeptValueBack) {
    const ChipCodes& c = codes();
    // What the camera holds before: nothing neutral.
    pin(c.getSensorMode, {2, 0, 0, 0});
    pin(c.getDrcStrength, {40, 0, 0, 0});
    pin(AE_IOC_GET_TARGET_Y, {120, 0, 0, 0});
    pin(c.getAdjustEnable, {1, 0, 0, 0});
    pin(c.getFunc48, {1, 0, 0, 0});
    pin(AE_IOC_GET_AUTO_DRC, {1, 0, 0, 0});
    pin(AE_IOC_GET_AUTO_CONTRAST, {1, 0, 0, 0});
    const std::vector<std::uint8_t> gainA{0x4C, 4, 0, 0, 0, 4, 0, 0, 0xDC, 5, 0, 0};
    const std::vector<std::uint8_t> gainB{0xB0, 4, 0, 0, 0, 4, 0, 0, 0x78, 5, 0, 0};
    pin(AWB_IOC_GET_GAIN_A, gainA);
    pin(AWB_IOC_GET_GAIN_B, gainB);
    pin(c.getHueAreas, {1, 2, 3, 4, 5, 6, 7, 0xF8});
    pin(c.getSatAreas, {100, 101, 102, 103, 104, 105, 106, 200});
    // With every control bit set, the masked write that Init makes can be checked against a known
    // starting value.
    rig.dev->WriteReg(reg::kControl, 0xFFFFFFFF);
    rig.server.clearRequests();

    page->ButtonCCInitClick();
    // The control mask that Init writes differs per chip, because each chip turns off a different
    // set of stages.
    const QString mask = qv5320() ? "0xfc077fff" : "0xd8077fff";
    QStringList init{hex(c.getSensorMode) + "?", hex(c.setSensorMode) + "=0",
                     hex(c.getDrcStrength) + "?", hex(c.setDrcStrength) + "=0",
                     "80046502?", "40046502=110",
                     hex(c.getAdjustEnable) + "?", hex(c.setAdjustEnable) + "=0",
                     hex(c.getFunc48) + "?", hex(c.setFunc48) + "=0",
                     "80046519?", "40046519=0"};
    // Only the QV5310 also reads and clears ioctl 0x4651a.
    if (!qv5320()) init << "8004651a?" << "4004651a=0";
    // Unity white balance gains of 1024 for each of the three channels.
    const QString unity = hexBytes({1024, 1024, 1024});
    init << "800c7708?" << "400c7708:" + unity << "800c7709?" << "400c7709:" + unity
         << hex(c.getHueAreas) + "?" << hex(c.setHueAreas) + ":0000000000000000"
         << hex(c.getSatAreas) + "?" << hex(c.setSatAreas) + ":8080808080808080"
         << "reg? 0x8" << "reg 0x8=" + mask
         // The calibration defaults, then the current (CV) matrix.
         << "reg? 0x8" << kIdentityRegs << kCvDefaultRegs << kCvDefaultRegs;
    EXPECT_EQ(trace(), init);
    EXPECT_TRUE(page->IsInInitMode());
    EXPECT_TRUE(page->sendEnabled);
    EXPECT_TRUE(child<QPushButton>("ButtonCCFinish")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("ButtonCCInit")->isEnabled());

    rig.server.clearRequests();
    page->ButtonCCFinishClick();
    // Finish only writes. Each value goes back to what Init read, and the gains and areas go back
    // byte for byte.
    QStringList finish{hex(c.setSensorMode) + "=2", hex(c.setDrcStrength) + "=40", "40046502=120",
                       hex(c.setAdjustEnable) + "=1", hex(c.setFunc48) + "=1", "40046519=1"};
    if (!qv5320()) finish << "4004651a=1";
    finish << "400c7708:" + QByteArray(reinterpret_cast<const char*>(gainA.data()), 12).toHex()
           << "400c7709:" + QByteArray(reinterpret_cast<const char*>(gainB.data()), 12).toHex()
           << hex(c.setHueAreas) + ":01020304050607f8" << hex(c.setSatAreas) + ":6465666768696ac8"
           << "reg 0x8=0xffffffff";
    EXPECT_EQ(trace(), finish);
    EXPECT_FALSE(page->IsInInitMode());
    EXPECT_FALSE(page->sendEnabled);
    // Every matrix holds its calibration default now.
    EXPECT_EQ(page->model().matrices[ccm::kCC][ccm::kA], ccm::identity());
    EXPECT_EQ(page->model().matrices[ccm::kCV][ccm::kCWF], ccm::cvDefault());
}

// Edits, Set Default and method changes made before Init change only the page. The simulated
// camera's sensor mode is not pinned here and reads 0, so Init must not write it back as 0.
TEST_P(ColorCorrectionTest, OutsideCalibrationNothingIsSentAndASensorModeOfZeroIsNotRewritten) {
    type("EditCCM00", "0.5");
    page->ButtonSetDefaultClick();
    page->findChild<RadioGroup*>("RadioGroupCorrectionMethod")->setItemIndex(ccm::kCC);
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_EQ(page->currentMatrix(), page->model().matrices[ccm::kCC][ccm::kD65]);

    page->ButtonCCInitClick();
    EXPECT_FALSE(trace().contains(hex(codes().setSensorMode) + "=0")) << "the sensor mode read 0";
    EXPECT_TRUE(trace().contains(kIdentityRegs));
}

TEST_P(ColorCorrectionTest, ATypedCoefficientIsTakenInEachFormatAndSentToTheMethodsRegisters) {
    page->ButtonCCInitClick();
    auto* format = page->findChild<RadioGroup*>("RadioGroupFormat");
    struct Case {
        int format;
        const char* typed;
        double stored;
        const char* shown;
    };
    // 9 in floating point clamps to 2047/256, shown as 7.996. Decimal 3000 clamps to 2047. Hex FFF
    // is 12-bit -1, so it is stored as -1/256. Decimal -44 is stored as -44/256.
    for (Case k : {Case{ccm::kFloating, "9", 7.996, "7.996"}, Case{ccm::kDec, "3000", 2047 / 256.0, "2047"},
                   Case{ccm::kHex, "FFF", -1 / 256.0, "FFF"}, Case{ccm::kDec, "-44", -44 / 256.0, "-44"}}) {
        format->setItemIndex(k.format);
        rig.server.clearRequests();
        type("EditCCM10", k.typed);
        // EditCCM10 is row 1, column 0, so it is index 3 of the row-major 3x3 matrix.
        EXPECT_DOUBLE_EQ(page->currentMatrix()[3], k.stored) << k.typed;
        EXPECT_EQ(child<QLineEdit>("EditCCM10")->text(), k.shown) << k.typed;
        ASSERT_FALSE(trace().isEmpty());
        const std::uint32_t q = ccm::registerForm(ccm::encode(k.stored));
        EXPECT_TRUE(trace().last().startsWith("regs 0x44c=0x96004c 0x450=")) << trace().last().toStdString();
        // Coefficient 3 sits in the high half of the second CV word; the low half keeps the
        // default coefficient 2, which is 30 (0x1E).
        EXPECT_EQ(trace().last().section(' ', 2, 2), QString("0x450=0x%1").arg(q << 16 | 0x1E, 0, 16)) << k.typed;
    }
    // -44/256 in the other formats.
    format->setItemIndex(ccm::kFloating);
    // -44/256 is -0.171875, shown to three decimals; in hex it is 4096 - 44, which is FD4.
    EXPECT_EQ(child<QLineEdit>("EditCCM10")->text(), "-0.172");
    format->setItemIndex(ccm::kHex);
    EXPECT_EQ(child<QLineEdit>("EditCCM10")->text(), "FD4");

    rig.server.clearRequests();
    // Text that does not parse raises a prompt, leaves the stored coefficient as it was and sends
    // nothing.
    type("EditCCM10", "xyz");
    EXPECT_EQ(rig.prompts.lastText(), "'xyz' is not a valid integer value");
    EXPECT_DOUBLE_EQ(page->currentMatrix()[3], -44 / 256.0);
    EXPECT_TRUE(rig.server.requests().empty());
}

TEST_P(ColorCorrectionTest, ApplySendsEveryLightsTablesOnlyFromDriver130) {
    page->ButtonCCInitClick();
    auto* apply = child<QPushButton>("ButtonApply");
    // The version fields start unread, so the gate keeps Apply disabled.
    EXPECT_FALSE(apply->isEnabled()) << "the rig's device has not read a version";
    rig.dev->versionMajor = 1;
    rig.dev->versionMinor = 2;
    rig.dev->versionPatch = 9;
    rig.server.clearRequests();
    page->ButtonApplyClick();
    // 1.2.9 is below 1.3.0, so the click only prompts and sends nothing.
    EXPECT_EQ(rig.prompts.lastText(), "Apply needs camera driver 1.3.0 or later; the camera has 1.2.9.");
    EXPECT_TRUE(rig.server.requests().empty());

    // Finish and a fresh Init make the page check the gate again, now against version 1.3.0.
    page->ButtonCCFinishClick();
    rig.dev->versionMinor = 3;
    rig.dev->versionPatch = 0;
    page->ButtonCCInitClick();
    EXPECT_TRUE(apply->isEnabled());
    // -1.0 in the CV matrix of A goes out unmasked: 0xFF00.
    page->findChild<RadioGroup*>("RadioGroup" + QString(qv5320() ? "5320" : "5310") + "ColorTemperature")->setItemIndex(ccm::kA);
    // EditCCM22 is index 8. -1 becomes -256, which is sent as the 16-bit value 0xFF00.
    type("EditCCM22", "-1");
    rig.server.clearRequests();
    page->ButtonApplyClick();
    const auto& sent = rig.server.requests();
    std::vector<std::uint32_t> codesSent;
    for (const auto& r : sent) codesSent.push_back(r.code);
    // The QV5320 sends every light's tables in one ioctl; the QV5310 uses two, and the last one
    // carries the CV tables.
    if (qv5320())
        EXPECT_EQ(codesSent, (std::vector<std::uint32_t>{0x40046D81}));
    else
        EXPECT_EQ(codesSent, (std::vector<std::uint32_t>{0x4004694E, 0x4004694F}));
    const auto& cv = sent.back().payload;
    // 54 bytes are 27 little-endian 16-bit values: three lights of nine coefficients. A is the
    // third block, so its ninth coefficient is value 26.
    ASSERT_EQ(cv.size(), 54u);
    EXPECT_EQ(cv[2 * (18 + 8)], 0x00);
    EXPECT_EQ(cv[2 * (18 + 8) + 1], 0xFF);
    EXPECT_EQ(cv[0], 76) << "D65's first coefficient";
}

TEST_P(ColorCorrectionTest, TheViewerMeasuresTheGrabbedChartAsTheCoreDoesAndTheFitReachesTheCamera) {
    page->ButtonCCInitClick();
    page->ButtonGrabImageClick();
    ASSERT_TRUE(windows.viewer->isVisible());
    EXPECT_EQ(windows.viewer->patchTarget, &page->cameraPatches());
    windows.dragOverChart();
    // What the core measures on the same picture with the same grid.
    BgrImage full;
    const QImage& picture = windows.viewer->fullImage();
    full = BgrImage(picture.width(), picture.height());
    for (int y = 0; y < full.height; ++y) std::memcpy(full.row(y), picture.constScanLine(y), full.stride());
    const auto core = analysis::patches::measure(full, windows.viewer->patchRects(), windows.viewer->displayScale());
    EXPECT_EQ(page->cameraPatches().R, core.mean.R);
    EXPECT_EQ(page->cameraPatches().B, core.mean.B);
    // Patch 18 is the white patch, and it should come out bright.
    EXPECT_GT(page->cameraPatches().G[18], 150) << "the white patch";
    // The page warns exactly when the greys it measured carry a cast (the
    // camera's own white balance leaves a few codes on the light grey).
    EXPECT_EQ(rig.prompts.saw("AWB result probably is wrong!"), analysis::patches::greyWarning(core.mean));

    rig.server.clearRequests();
    // Analysis fits the CV matrix. The test repeats the fit on the same patches and the same
    // reference, and expects the same matrix and the same register words.
    page->ButtonAnalysisClick();
    const ccm::FitResult fit = ccm::fitCV(page->cameraPatches(), ccm::referencePatches());
    ASSERT_TRUE(fit.ok);
    EXPECT_EQ(page->currentMatrix(), fit.m);
    EXPECT_EQ(child<QLineEdit>("EditCCM11")->text(), QString::asprintf("%.3f", fit.m[4]));
    const auto words = ccm::registerWords(fit.m);
    EXPECT_EQ(trace().last(), QString("regs 0x44c=0x%1 0x450=0x%2 0x454=0x%3 0x458=0x%4 0x45c=0x%5")
                                  .arg(words[0], 0, 16).arg(words[1], 0, 16).arg(words[2], 0, 16)
                                  .arg(words[3], 0, 16).arg(words[4], 0, 16));
    ASSERT_TRUE(windows.map->isVisible());
    EXPECT_EQ(windows.map->chart()->title(), "L a*b* D65_color error");
    EXPECT_TRUE(child<QCheckBox>("CheckBoxFixSaturation")->isEnabled());
    // The QV5320 also stores an R/B ratio, taken from the white patch, for D65.
    if (qv5320()) {
        const auto rb = ccm::rbRatioFromWhite(page->cameraPatches());
        EXPECT_EQ(page->model().rbRatio[ccm::kD65], *rb);
    }
}

TEST_P(ColorCorrectionTest, AFitThatFailsKeepsTheMatrixInUse) {
    page->ButtonCCInitClick();
    page->findChild<RadioGroup*>("RadioGroupCorrectionMethod")->setItemIndex(ccm::kCC);
    rig.server.clearRequests();
    // With every camera patch at 0 the fit fails: the page prompts, keeps the identity matrix of
    // the CC method and sends nothing.
    page->ButtonAnalysisClick();  // no chart measured: every camera patch is 0
    EXPECT_FALSE(rig.prompts.messages.empty());
    EXPECT_EQ(page->currentMatrix(), ccm::identity());
    EXPECT_TRUE(rig.server.requests().empty());
}

TEST_P(ColorCorrectionTest, KeysRoundTripAndTheConfigurationDefaultIsNotTheIdentity) {
    // The CC default for D65 is 255/256 on the diagonal, not the identity's 256/256.
    EXPECT_EQ(page->model().matrices[ccm::kCC][ccm::kD65][0], 255 / 256.0);
    page->PageOpen(rig.file("in.cfg", "[CV]\ncv_1=70,150,30,-44,-84,128,128,-108,-20\n[CC]\ncc_2=300,-20,-24,0,256,0,0,0,256\n"));
    const QString out = rig.file("out.cfg", "[MINE]\nkeep=1\n");
    page->SaveCfg(out);
    const QByteArray saved = SimRig::read(out);
    EXPECT_TRUE(saved.contains("cv_1=70,150,30,-44,-84,128,128,-108,-20\n"));
    EXPECT_TRUE(saved.contains("cc_2=300,-20,-24,0,256,0,0,0,256\n"));
    // A matrix that was not in the loaded file is saved at its default, 255 on the diagonal.
    EXPECT_TRUE(saved.contains("cc_0=255,0,0,0,255,0,0,0,255\n"));
    // Saving rewrites only the page's own keys and keeps a foreign section as it was.
    EXPECT_TRUE(saved.contains("[MINE]\nkeep=1\n"));
    EXPECT_EQ(saved.contains("rb_ratio=128,128,128"), qv5320());
}

// The test names follow the page under test: 0x5330 runs the QV5310 page.
INSTANTIATE_TEST_SUITE_P(BothChips, ColorCorrectionTest, ::testing::Values(0x5330u, 0x5320u),
                         [](const auto& info) { return info.param == 0x5320u ? "QV5320" : "QV5310"; });

}  // namespace
}  // namespace qv::pages
