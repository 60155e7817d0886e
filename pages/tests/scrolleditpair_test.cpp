// The scroll bar + edit box pair on its own: which user actions commit.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "gui/prompter.h"
#include "pages/scrolleditpair.h"
#include "pages/tests/qtapp.h"

namespace qv::pages {
namespace {

// Every test builds a fresh rig: a horizontal bar limited to 5..20 with a page step of 0, an empty
// line edit, and the pair that joins them. Construction alone already writes the bar's starting
// value 5 into the box.
struct PairRig {
    PairRig() {
        bar = new QScrollBar(Qt::Horizontal, &host);
        bar->setRange(5, 20);
        bar->setPageStep(0);
        edit = new QLineEdit(&host);
        pair = new ScrollEditPair(bar, edit);
    }
    // This is declared first so it is initialised before the QWidget member below, which needs the
    // application object to exist. Moving it after host would construct a widget with no
    // application.
    bool appReady = (test::app(), true);
    QWidget host;
    QScrollBar* bar;
    QLineEdit* edit;
    ScrollEditPair* pair;
    // The guard takes the address of prompts, so it must come after prompts. It is then destroyed
    // first. While it lives, the pair's error messages land in prompts, where saw() can check
    // them.
    gui::ScriptedPrompter prompts;
    gui::PrompterGuard guard{&prompts};
};

// setValue from code and a direct bar->setValue both mirror into the box. The 30 is limited by the
// bar to its maximum, so the box reads 20. None of these emit committed.
TEST(ScrollEditPair, ChangesFromCodeMirrorButNeverCommit) {
    PairRig r;
    QSignalSpy spy(r.pair, &ScrollEditPair::committed);
    EXPECT_EQ(r.edit->text(), "5");
    r.pair->setValue(12);
    EXPECT_EQ(r.edit->text(), "12");
    r.bar->setValue(30);
    EXPECT_EQ(r.edit->text(), "20");
    EXPECT_EQ(spy.count(), 0);
}

// A bar of steps of -4 codes shows codes; Enter takes codes back to steps.
// A read-only box only shows: Enter there moves nothing.
TEST(ScrollEditPair, AShownFactorScalesTheBoxAndAReadOnlyBoxIgnoresEnter) {
    PairRig r;
    QSignalSpy spy(r.pair, &ScrollEditPair::committed);
    // With factor -4 the box shows the bar value times the factor: 5 × -4 = -20. On Enter, -49 /
    // -4 is 12.25, the bar takes 12, and the box is rewritten as 12 × -4 = -48. That is one
    // commit.
    r.pair->setShownFactor(-4);
    EXPECT_EQ(r.edit->text(), "-20");
    r.edit->setText("-49");
    QTest::keyClick(r.edit, Qt::Key_Return);
    EXPECT_EQ(r.bar->value(), 12);
    EXPECT_EQ(r.edit->text(), "-48");
    ASSERT_EQ(spy.count(), 1);
    // Once the box is read-only, Enter leaves both the bar and the commit count unchanged.
    r.edit->setReadOnly(true);
    r.edit->setText("-80");
    QTest::keyClick(r.edit, Qt::Key_Return);
    EXPECT_EQ(r.bar->value(), 12);
    EXPECT_EQ(spy.count(), 1);
}

// Each triggered action commits once with the bar's new value: the single step goes 5 → 6, and
// to-maximum goes to 20. SliderMove alone commits nothing.
TEST(ScrollEditPair, KeyAndButtonStepsCommitOnceEach) {
    PairRig r;
    QSignalSpy spy(r.pair, &ScrollEditPair::committed);
    r.bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    r.bar->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 6);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 20);
    EXPECT_EQ(r.edit->text(), "20");
    r.bar->triggerAction(QAbstractSlider::SliderMove);  // drags and the wheel wait for the release
    EXPECT_EQ(spy.count(), 2);
}

// Typing only updates the text. Enter then takes "1", clamps it up to the minimum 5, commits 5 and
// rewrites the box.
TEST(ScrollEditPair, EnterClampsAndCommitsOtherKeysDoNot) {
    PairRig r;
    QSignalSpy spy(r.pair, &ScrollEditPair::committed);
    r.edit->setText("");
    QTest::keyClicks(r.edit, "1");
    EXPECT_EQ(spy.count(), 0);
    QTest::keyClick(r.edit, Qt::Key_Enter);  // the keypad's Enter too
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 5);
    EXPECT_EQ(r.edit->text(), "5");
}

// The four bad inputs are: empty text, a decimal, letters, and a number beyond the 32-bit int
// range. Each one produces the quoted message, leaves the bar at 9 and restores "9" in the box.
TEST(ScrollEditPair, NonIntegerTextIsReportedAndTheValueStays) {
    PairRig r;
    r.pair->setValue(9);
    QSignalSpy spy(r.pair, &ScrollEditPair::committed);
    for (const char* bad : {"", "1.5", "abc", "99999999999"}) {
        r.edit->setText(bad);
        QTest::keyClick(r.edit, Qt::Key_Return);
        EXPECT_TRUE(r.prompts.saw(QStringLiteral("'%1' is not a valid integer value.").arg(bad))) << bad;
        EXPECT_EQ(r.bar->value(), 9);
        EXPECT_EQ(r.edit->text(), "9");
    }
    EXPECT_EQ(spy.count(), 0);
}

}  // namespace
}  // namespace qv::pages
