// The user settings pages of both chips against the simulated camera: what
// they read, what they show, and exactly what they send.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "pages/qv5310/qv5310_topform.h"
#include "pages/qv5320/qv5320_topform.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

using test::SimRig;
using test::Write;

// These three write codes are the same on both chips. The other user-setting codes differ, as the
// expected lists below show.
constexpr std::uint32_t kAutoDrc = 0x40046519, kAutoContrast = 0x4004651A, kTargetY = 0x40046502;

// id chooses the simulated chip. SimRig builds a QV5310 device for any id other than 0x5320, which
// is why 0x5330 pairs with qv5310 = true.
struct Chip {
    std::uint32_t id;
    bool qv5310;
};

// Runs each test once per chip. The rig and page are built in SetUp because their types depend on
// the parameter.
class UserSettingsTest : public ::testing::TestWithParam<Chip> {
protected:
    void SetUp() override {
        rig = std::make_unique<SimRig>(GetParam().id);
        ASSERT_TRUE(rig->ready());
        if (GetParam().qv5310)
            page = std::make_unique<TfrmQV5310Top>();
        else
            page = std::make_unique<TfrmQV5320Top>();
        page->device = rig->dev.get();
    }
    // Reports a missing child as a non-fatal failure that names it, then returns what findChild
    // gave.
    template <class T>
    T* find(const char* name) {
        auto* w = page->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Parses the box text with toInt, which gives 0 for text that is not a number.
    int shown(const char* edit) { return find<QLineEdit>(edit)->text().toInt(); }
    void enter(const char* edit, const QString& text) {
        auto* e = find<QLineEdit>(edit);
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Brightness is the first user setting, and its write code differs between the chips.
    std::uint32_t brightnessCode() const { return GetParam().qv5310 ? 0x40046940 : 0x40046D01; }

    std::unique_ptr<SimRig> rig;
    std::unique_ptr<UserSettingsPage> page;
};

// A file without the [USER] or [AE] sections leaves every slider value at 128, auto DRC at 0 and
// auto contrast unticked. Filling the controls sends nothing. The DRC strength bar exists only on
// the QV5310 page.
TEST_P(UserSettingsTest, FileWithoutItsSectionsGivesTheDefaultsAndFillingSendsNothing) {
    page->PageOpen(rig->file("empty.cfg", "[INFO]\nISP=ISP610\n"));
    for (const char* e : {"EditBrightness", "EditContrast", "EditHue", "EditSaturation", "EditSharpness",
                          "EditDenoise", "EditTargetY"})
        EXPECT_EQ(shown(e), 128) << e;
    EXPECT_EQ(shown("EditAutoDRC"), 0);
    EXPECT_FALSE(find<QCheckBox>("CheckBoxAutoContrast")->isChecked());
    EXPECT_EQ(page->findChild<QScrollBar*>("ScrollBarDRCStr") != nullptr, GetParam().qv5310);
    if (GetParam().qv5310) {
        EXPECT_EQ(shown("EditDRCStr"), 128);
    }
    EXPECT_TRUE(page->sendEnabled);
    EXPECT_TRUE(rig->server.requests().empty());
}

// Values parse like C integers: 0x80 is hex 128, 010 is octal 8, and " 77 " is trimmed to 77.
// "abc" gives 0. Out-of-range numbers are limited by the bars: 300 → 255, -5 → 0, and auto_drc 12
// → 10.
TEST_P(UserSettingsTest, ValuesAreReadLikeCIntegersAndClampedByTheirScrollBars) {
    page->PageOpen(rig->file("v.cfg", "[USER]\nbrightness=0x80\ncontrast=010\nhue= 77 \nsaturation=abc\n"
                                      "sharpness=300\ndenoise=-5\ndrc_strength=9\n[AE]\ntarget_y=99\nauto_drc=12\n"));
    EXPECT_EQ(shown("EditBrightness"), 128);
    EXPECT_EQ(shown("EditContrast"), 8);
    EXPECT_EQ(shown("EditHue"), 77);
    EXPECT_EQ(shown("EditSaturation"), 0);
    EXPECT_EQ(shown("EditSharpness"), 255);
    EXPECT_EQ(shown("EditDenoise"), 0);
    EXPECT_EQ(shown("EditAutoDRC"), 10);

    // ApplyAll takes the controls, so the clamped values go out, in the page's order.
    page->ApplyAll();
    const bool a = GetParam().qv5310;
    std::vector<Write> expected;
    // The order is the page's, not the codes': sharpness (…45) goes before denoise (…44). Only
    // QV5310 sends drc_strength, placed between target Y and auto DRC.
    if (a)
        expected = {{0x40046940, 128}, {0x40046941, 8}, {0x40046942, 77}, {0x40046943, 0}, {0x40046945, 255},
                    {0x40046944, 0},   {kTargetY, 99},  {0x40046956, 9}, {kAutoDrc, 10},  {kAutoContrast, 0}};
    else
        expected = {{0x40046D01, 128}, {0x40046D02, 8}, {0x40046D03, 77}, {0x40046D04, 0}, {0x40046D06, 255},
                    {0x40046D05, 0},   {kTargetY, 99},  {kAutoDrc, 10},   {kAutoContrast, 0}};
    EXPECT_EQ(rig->writes(), expected);
}

// 300 is limited to 255 and sent once. The box and the bar both end at 255.
TEST_P(UserSettingsTest, EnterClampsToTheRangeAndSendsOnce) {
    page->PageOpen(rig->file("e.cfg", ""));
    enter("EditBrightness", "300");
    EXPECT_EQ((rig->writes()), (std::vector<Write>{{brightnessCode(), 255}}));
    EXPECT_EQ(find<QLineEdit>("EditBrightness")->text(), "255");
    EXPECT_EQ(find<QScrollBar>("ScrollBarBrightness")->value(), 255);
}

// "4x" is reported and rejected. The bar keeps 0 and no request reaches the camera.
TEST_P(UserSettingsTest, TextThatIsNoIntegerIsReportedAndNothingIsSent) {
    page->PageOpen(rig->file("e.cfg", ""));
    enter("EditAutoDRC", "4x");
    EXPECT_TRUE(rig->prompts.saw("'4x' is not a valid integer value."));
    EXPECT_EQ(find<QScrollBar>("ScrollBarAutoDRC")->value(), 0);
    EXPECT_TRUE(rig->server.requests().empty());
}

// The style's own thumb and groove rectangles place the press exactly on the thumb, whatever style
// is active.
TEST_P(UserSettingsTest, DraggingTheThumbMirrorsAllAlongAndSendsOnceOnRelease) {
    page->PageOpen(rig->file("e.cfg", ""));
    page->resize(587, 496);
    page->show();
    auto* bar = find<QScrollBar>("ScrollBarBrightness");
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Horizontal;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    opt.upsideDown = false;
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
    QPoint p = thumb.center();
    auto send = [&](QEvent::Type t, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent ev(t, at, bar->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &ev);
    };
    send(QEvent::MouseButtonPress, p, Qt::LeftButton);
    // span is the thumb's travel in pixels across the bar's 255 range. Moving span × 72 / 255
    // pixels is about 72 values, reached in four moves, so from 128 the box should pass 180 before
    // release.
    const int span = groove.width() - thumb.width();
    for (int step = 1; step <= 4; ++step) {
        QPoint q(p.x() + (span * 72 / 255) * step / 4, p.y());
        send(QEvent::MouseMove, q, Qt::LeftButton);
    }
    const int during = find<QLineEdit>("EditBrightness")->text().toInt();
    EXPECT_GT(during, 180);  // the edit box followed the thumb
    EXPECT_TRUE(rig->server.requests().empty());
    // Releasing at the final point sends exactly one write. Its value is the bar's, which equals
    // what the box showed during the last move.
    send(QEvent::MouseButtonRelease, QPoint(p.x() + span * 72 / 255, p.y()), Qt::NoButton);
    ASSERT_EQ(rig->writes().size(), 1u);
    EXPECT_EQ(rig->writes()[0].code, brightnessCode());
    EXPECT_EQ(rig->writes()[0].value, bar->value());
    EXPECT_EQ(bar->value(), during);
}

// Before PageOpen, Enter still moves the bar but nothing is sent.
TEST_P(UserSettingsTest, HandlersSendNothingBeforePageOpen) {
    enter("EditBrightness", "12");
    EXPECT_EQ(find<QScrollBar>("ScrollBarBrightness")->value(), 12);
    EXPECT_TRUE(rig->server.requests().empty());
}

// Saving rewrites an existing file. The prompter supplies the target after the page proposes a
// name ending in User.cfg. The output drops CR characters, updates brightness to 40, and keeps the
// unknown keys and sections. It adds target_y=128, and writes drc_strength only for QV5310.
TEST_P(UserSettingsTest, DumpCfgOntoAnExistingFileChangesOnlyThePageKeys) {
    page->PageOpen(rig->file("e.cfg", "[USER]\nbrightness=40\n"));
    const QString target = rig->file("dump.cfg", "[INFO]\r\nISP=ISP610\r\n[USER]\r\nbrightness=1\r\nmine=7\r\n"
                                                 "[AE]\r\nspeed=3\r\n[LS]\r\nlist=1,2,3\r\n");
    rig->prompts.savePaths.push_back(target);
    find<QPushButton>("ButtonSaveCFG")->click();
    EXPECT_TRUE(rig->prompts.proposedSavePaths.value(0).endsWith("User.cfg"));
    const QByteArray out = SimRig::read(target);
    EXPECT_FALSE(out.contains('\r'));
    EXPECT_TRUE(out.contains("[INFO]\nISP=ISP610\n[USER]\nbrightness=40\nmine=7\n"));
    EXPECT_TRUE(out.contains("speed=3\n"));
    EXPECT_TRUE(out.contains("[LS]\nlist=1,2,3\n"));
    EXPECT_TRUE(out.contains("target_y=128"));
    EXPECT_EQ(out.contains("drc_strength"), GetParam().qv5310);
}

// Test names are built from the flag: "QV5310" for chip 0x5330 and "QV5320" for 0x5320.
INSTANTIATE_TEST_SUITE_P(BothChips, UserSettingsTest,
                         ::testing::Values(Chip{0x5330, true}, Chip{0x5320, false}),
                         [](const auto& info) { return info.param.qv5310 ? "QV5310" : "QV5320"; });

// The differences of the QV5310 page.
class QV5310TopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        page.device = rig.dev.get();
    }
    SimRig rig{0x5330};
    TfrmQV5310Top page;
};

// A nonzero auto_drc disables the DRC strength controls, and 0 re-enables them. Switching through
// PageOpen sends nothing, while each Enter in the auto DRC box sends its value.
TEST_F(QV5310TopTest, AutoDrcSwitchesTheDrcStrengthControls) {
    auto* bar = page.findChild<QScrollBar*>("ScrollBarDRCStr");
    auto* edit = page.findChild<QLineEdit*>("EditDRCStr");
    page.PageOpen(rig.file("a.cfg", "[AE]\nauto_drc=3\n"));
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    page.PageOpen(rig.file("b.cfg", "[AE]\nauto_drc=0\n"));
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(rig.server.requests().empty());

    auto* autoDrc = page.findChild<QLineEdit*>("EditAutoDRC");
    autoDrc->setText("2");
    QTest::keyClick(autoDrc, Qt::Key_Return);
    EXPECT_FALSE(bar->isEnabled());
    autoDrc->setText("0");
    QTest::keyClick(autoDrc, Qt::Key_Return);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(rig.writes(), (std::vector<Write>{{kAutoDrc, 2}, {kAutoDrc, 0}}));
}

// On QV5310 the checkbox writes whenever its state changes, even during filling. Reopening with
// the same value changes nothing and sends nothing. A click sends the new state, 0.
TEST_F(QV5310TopTest, AutoContrastIsSentAtOnceEvenWhileFilling) {
    // The box starts unchecked; a file that ticks it sends once while filling.
    page.PageOpen(rig.file("a.cfg", "[AE]\nauto_contrast=1\n"));
    EXPECT_EQ(rig.writes(), (std::vector<Write>{{kAutoContrast, 1}}));
    rig.server.clearRequests();
    page.PageOpen(rig.file("a.cfg", "[AE]\nauto_contrast=1\n"));  // no change, no send
    EXPECT_TRUE(rig.server.requests().empty());
    page.findChild<QCheckBox*>("CheckBoxAutoContrast")->click();
    EXPECT_EQ(rig.writes(), (std::vector<Write>{{kAutoContrast, 0}}));
}

// On QV5320 a click only updates the model's autoContrast. The write happens on ApplyAll, as its
// last write.
TEST(QV5320Top, AutoContrastIsOnlyRecordedUntilApplyAll) {
    SimRig rig{0x5320};
    ASSERT_TRUE(rig.ready());
    TfrmQV5320Top page;
    page.device = rig.dev.get();
    page.PageOpen(rig.file("a.cfg", "[AE]\nauto_contrast=1\n"));
    page.findChild<QCheckBox*>("CheckBoxAutoContrast")->click();
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_EQ(page.model().autoContrast, 0);
    page.ApplyAll();
    EXPECT_EQ(rig.writes().back(), (Write{kAutoContrast, 0}));
}

// A model with the QV5320 key set does not save drc_strength. So the QV5310 model loading that
// file keeps its default of 128.
TEST(UserSettingsModel, SavesTheChipsKeysOnly) {
    test::app();
    QTemporaryDir dir;
    const QString path = dir.filePath("m.cfg");
    UserSettingsModel m(kQV5320UserSettings);
    m.brightness = 7;
    m.drcStrength = 99;
    ASSERT_TRUE(m.save(path));
    UserSettingsModel back(kQV5310UserSettings);
    back.load(path);
    EXPECT_EQ(back.brightness, 7);
    EXPECT_EQ(back.drcStrength, 128);  // never written by the QV5320 page
}

}  // namespace
}  // namespace qv::pages
