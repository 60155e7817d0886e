// The "Utilities" buttons and their measurement windows on the main window:
// the gate, one window per tool (one shared by the four average-information
// items), the caption rules, the timers, and the figures on a live picture.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include "app/picturearea.h"
#include "app/utilitywindows.h"
#include "apptest.h"
#include "tools/imgcal_avginfoform.h"
#include "tools/imgcal_histogramform.h"
#include "tools/imgcal_levelmeterform.h"
#include "tools/imgcal_vectorscopeform.h"

using namespace qvtest;
using qv::analysis::Roi;
using qv::app::TFormMain;
using qv::app::TUtilityWindows;

namespace {

const char* const kButtons[7] = {"UtilLevelMeter", "UtilAverageInfo", "UtilVectorScope", "UtilSpatialNoise",
                                 "UtilHistogram",  "UtilVignetting",  "UtilTemporalNoise"};

// Clicks a Utilities button and waits for the figures of the windows it opened.
void click(TFormMain& w, int item) {
    auto* b = w.findChild<QPushButton*>(QLatin1String(kButtons[item]));
    ASSERT_TRUE(b) << kButtons[item];
    b->click();
    for (auto* m : w.findChildren<qv::tools::TMeasureWindow*>()) m->waitForRefresh();
}

// A refresh of the picture as it is now (a compute already running is finished first).
void refresh(qv::tools::TMeasureWindow* m) {
    m->waitForRefresh();
    m->TimerRefreshTimer();
    m->waitForRefresh();
}

std::vector<std::vector<std::string>> cells(const QTableWidget* t) { return qv::tools::shownGrid(t).cells; }
std::string cellText(const QTableWidget* t, int r, int c) { return cells(t).at(std::size_t(r)).at(std::size_t(c)); }

Roi roiOf(const TFormMain& w) { return Roi{w.roiRect.Left, w.roiRect.Top, w.roiRect.Right, w.roiRect.Bottom}; }

}  // namespace

TEST(Utilities, EachButtonOpensItsWindowOnlyPastTheGate) {
    Env env;
    auto w = env.window();
    auto* u = w->findChild<TUtilityWindows*>();
    ASSERT_TRUE(u);
    for (int i = 0; i < 7; ++i) click(*w, i);  // no picture
    EXPECT_TRUE(w->findChildren<qv::tools::TMeasureWindow*>().isEmpty());
    env.prompter.openPaths.push_back(makePicture(env, 400, 300));
    w->BtnLoadImageClick();
    for (int i = 0; i < 7; ++i) click(*w, i);  // no ROI frame
    EXPECT_TRUE(w->findChildren<qv::tools::TMeasureWindow*>().isEmpty());

    drag(w->ImgDisplay, 10, 20, 109, 69);  // 99 x 49 pixels at (10, 20)
    click(*w, 0);
    ASSERT_TRUE(u->levelMeter);
    EXPECT_TRUE(u->levelMeter->isVisible());
    EXPECT_TRUE(u->levelMeter->TimerRefresh->isActive());
    // R = x, G = y, B = 77: the means of the ROI.
    EXPECT_EQ(cellText(u->levelMeter->StringGrid1, 1, 3), "59.00");
    EXPECT_EQ(cellText(u->levelMeter->StringGrid1, 2, 3), "44.00");
    EXPECT_EQ(cellText(u->levelMeter->StringGrid1, 3, 3), "77.00");
    click(*w, 2);
    ASSERT_TRUE(u->vectorScope);
    EXPECT_EQ(u->vectorScope->windowTitle(), QStringLiteral("Vector Scope - Total 4851 points"));
    click(*w, 4);
    ASSERT_TRUE(u->histogram);
    EXPECT_TRUE(u->histogram->isVisible());
    EXPECT_EQ(cellText(u->histogram->StringGrid2, 1, 4), "4851");  // every B is 77

    // A window closed stops its timer; the next click shows the same window again.
    qv::tools::TFormImgCal_LevelMeter* meter = u->levelMeter;
    meter->close();
    EXPECT_FALSE(meter->TimerRefresh->isActive());
    click(*w, 0);
    EXPECT_EQ(u->levelMeter, meter);
    EXPECT_TRUE(meter->TimerRefresh->isActive());

    // While the ROI is being drawn the windows keep what they show.
    const auto shown = cells(meter->StringGrid1);
    sendMouse(w->ImgDisplay, QEvent::MouseButtonPress, 200, 200);
    ASSERT_TRUE(w->roiDrawing());
    w->roiRect = qv::app::TRect{200, 200, 202, 202};
    refresh(meter);
    EXPECT_EQ(cells(meter->StringGrid1), shown);
    sendMouse(w->ImgDisplay, QEvent::MouseButtonRelease, 202, 202);
    refresh(meter);
    EXPECT_EQ(cellText(meter->StringGrid1, 1, 0), "Error (Too Small)");
}

TEST(Utilities, FourAverageItemsShareOneWindowWithTheCaptionRules) {
    Env env;
    auto w = env.window();
    env.prompter.openPaths.push_back(makePicture(env, 400, 300));
    w->BtnLoadImageClick();
    drag(w->ImgDisplay, 10, 20, 109, 69);
    auto* u = w->findChild<TUtilityWindows*>();
    struct Step {
        int item, mode;
        const char* caption;
    };
    const Step steps[] = {{1, 0, "Average Info."}, {3, 1, "Spatial Noise"}, {5, 2, "Spatial Noise"},
                          {6, 3, "Spatial Noise"}, {1, 0, "Average Info."}, {5, 2, "Average Info."}};
    for (const Step& s : steps) {
        click(*w, s.item);
        ASSERT_TRUE(u->avgInfo);
        EXPECT_EQ(u->avgInfo->mode(), s.mode) << "item " << s.item;
        EXPECT_EQ(u->avgInfo->windowTitle(), QLatin1String(s.caption)) << "item " << s.item;
        EXPECT_TRUE(u->avgInfo->isVisible());
    }
    EXPECT_EQ(w->findChildren<qv::tools::TFormImgCal_AvgInfo*>().size(), 1);
    // The mode's figures show at once, without waiting for the timer.
    EXPECT_EQ(cellText(u->avgInfo->StringGridResult, 0, 0), "Vignetting and color uniformity");
    u->avgInfo->close();
    EXPECT_FALSE(u->avgInfo->TimerRefresh->isActive());
}

TEST(Utilities, LiveSimulatorPictureGivesTheAnalysisFigures) {
    Env env;
    ASSERT_TRUE(env.startSim(0x5330, 320, 240));
    auto w = env.window();
    w->serverDialogRunner = pressConnect();
    w->show();
    ASSERT_TRUE(waitFor([&] { return w->toolbarState() == 3 && w->frameCount() >= 3; }))
        << env.prompter.lastText().toStdString();
    drag(w->ImgDisplay, 40, 30, 239, 179);  // 199 x 149
    auto* u = w->findChild<TUtilityWindows*>();
    for (int item : {0, 2, 6}) click(*w, item);
    const auto seen = w->frameCount();
    ASSERT_TRUE(waitFor([&] { return w->frameCount() >= seen + 2; }));

    // Between two events nothing draws a frame: the windows and the check
    // below read the same picture.
    refresh(u->levelMeter);
    qv::BgrImage frame;
    ASSERT_TRUE(qv::tools::copyWhole(w->sourceImage, frame));
    qv::analysis::LevelMeterResult level;
    ASSERT_EQ(qv::analysis::measureLevelMeter(frame, roiOf(*w), level), qv::analysis::MeasureStatus::Ok);
    EXPECT_EQ(cells(u->levelMeter->StringGrid1), level.grid.cells);

    refresh(u->avgInfo);
    qv::BgrImage latest, previous;
    ASSERT_TRUE(qv::tools::copyWhole(w->roiImages[std::size_t(w->roiIndex)], latest));
    ASSERT_TRUE(qv::tools::copyWhole(w->roiImages[std::size_t(1 - w->roiIndex)], previous));
    qv::analysis::AvgInfoResult temporal;
    ASSERT_EQ(qv::analysis::measureAvgInfo(3, latest, roiOf(*w), temporal, &previous, true),
              qv::analysis::MeasureStatus::Ok);
    EXPECT_EQ(cells(u->avgInfo->StringGridResult), temporal.result.cells);
    EXPECT_EQ(cellText(u->avgInfo->StringGridResult, 0, 0), "Temporal Noise");

    refresh(u->vectorScope);
    EXPECT_EQ(u->vectorScope->windowTitle(), QStringLiteral("Vector Scope - Total 29651 points"));
    w->close();
}
