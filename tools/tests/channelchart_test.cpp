// The level meter and the histogram fed a known picture: the grids and the
// curves they show are the analysis figures, the too-small and drawing
// states, and their check boxes.
#include <QCheckBox>
#include <algorithm>
#include <vector>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <gtest/gtest.h>

#include "gui/prompter.h"
#include "tools/imgcal_histogramform.h"
#include "tools/imgcal_levelmeterform.h"
#include "toolstest.h"

using namespace qv::tools;
using namespace qv::tools::test;
using qv::analysis::Roi;

namespace {

// Left half black, right half white.
QImage halves(int w, int h) {
    return picture(w, h, [=](int x, int) { return x < w / 2 ? QColor(0, 0, 0) : QColor(255, 255, 255); });
}

template <class Window>
struct Fixture {
    FakeSource src;
    Window w;
    Fixture(QImage img, Roi roi) {
        app();
        src.image = std::move(img);
        src.roi = roi;
        w.Init(&src);
    }
};

}  // namespace

TEST(LevelMeter, UniformGreyGivesItsLevelEverywhere) {
    Fixture<TFormImgCal_LevelMeter> f(grey(64, 48, 128), Roi::fromSize(8, 4, 40, 30));
    refresh(f.w);
    const auto g = cells(f.w.StringGrid1);
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0], (std::vector<std::string>{"", "Max.", "Min.", "Avg.", "Median", "StdDev."}));
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(g[std::size_t(r)], (std::vector<std::string>{std::string(1, "RGBY"[r - 1]) + ":", "128.00", "128.00",
                                                                 "128.00", "128.00", "0.00"}));
        EXPECT_EQ(textColour(f.w.StringGrid1, r, 1), QColor(Qt::black));
    }
    EXPECT_EQ(f.w.StringGrid1->item(1, 1)->background().color(), QColor(255, 192, 192));
    EXPECT_EQ(f.w.StringGrid1->item(4, 5)->background().color(), QColor(255, 255, 192));
    // One point per ROI column at x = Left + i.
    for (int c = 0; c < 4; ++c) {
        const QList<QPointF> pts = f.w.series(c)->points();
        ASSERT_EQ(pts.size(), 40);
        EXPECT_EQ(pts.front(), QPointF(8, 128));
        EXPECT_EQ(pts.back(), QPointF(47, 128));
    }
    EXPECT_EQ(f.w.Chart0->chart()->title(), QStringLiteral("Level meter"));
    EXPECT_EQ(f.w.axisX()->min(), 8);
    EXPECT_EQ(f.w.axisX()->max(), 47);
    EXPECT_LE(f.w.axisY()->min(), 128);
    EXPECT_GE(f.w.axisY()->max(), 128);
    // A moved ROI over a brighter picture: both axes follow, the curves too.
    f.src.image = grey(64, 48, 220);
    f.src.roi = Roi::fromSize(20, 4, 30, 30);
    refresh(f.w);
    EXPECT_EQ(f.w.axisX()->min(), 20);
    EXPECT_EQ(f.w.axisX()->max(), 49);
    EXPECT_LE(f.w.axisY()->min(), 220);
    EXPECT_GE(f.w.axisY()->max(), 220);
    EXPECT_GT(f.w.axisY()->min(), 128);
    EXPECT_EQ(f.w.series(3)->points().front(), QPointF(20, 220));
}

TEST(LevelMeter, HalfBlackHalfWhiteShowsTheCoreFigures) {
    Fixture<TFormImgCal_LevelMeter> f(halves(10, 6), Roi::fromSize(0, 0, 10, 6));
    refresh(f.w);
    EXPECT_EQ(cells(f.w.StringGrid1)[1],
              (std::vector<std::string>{"R:", "255.00", "0.00", "127.50", "255.00", "127.50"}));
    // The shown grid and curves are the analysis result, cell for cell.
    qv::analysis::LevelMeterResult expect;
    qv::BgrImage img(10, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 5; x < 10; ++x) img.pixel(x, y)[0] = img.pixel(x, y)[1] = img.pixel(x, y)[2] = 255;
    ASSERT_EQ(qv::analysis::measureLevelMeter(img, Roi::fromSize(0, 0, 10, 6), expect), qv::analysis::MeasureStatus::Ok);
    EXPECT_EQ(cells(f.w.StringGrid1), expect.grid.cells);
    const QList<QPointF> y = f.w.series(3)->points();
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(float(y[i].y()), expect.profile[3][std::size_t(i)]);
}

TEST(LevelMeter, TooSmallRoiAndRoiBeingDrawn) {
    Fixture<TFormImgCal_LevelMeter> f(grey(200, 200, 128), Roi::fromSize(0, 0, 4, 4));
    refresh(f.w);  // 4 x 4 is accepted
    EXPECT_EQ(cell(f.w.StringGrid1, 1, 3), "128.00");
    f.src.roi = Roi::fromSize(10, 10, 3, 100);
    refresh(f.w);
    const auto g = cells(f.w.StringGrid1);
    EXPECT_EQ(g, (std::vector<std::vector<std::string>>{{"", ""}, {"Error (Too Small)", "Width(3), Height(100)"}}));
    EXPECT_EQ(textColour(f.w.StringGrid1, 1, 0), QColor(Qt::red));
    // The curves keep what they showed.
    EXPECT_EQ(f.w.series(0)->count(), 4);
    // While the ROI is dragged nothing changes, even with a good ROI.
    f.src.roi = Roi::fromSize(0, 0, 50, 50);
    f.src.drawing = true;
    refresh(f.w);
    EXPECT_EQ(cells(f.w.StringGrid1), g);
    f.src.drawing = false;
    refresh(f.w);
    EXPECT_EQ(f.w.StringGrid1->rowCount(), 5);
    EXPECT_EQ(f.w.series(0)->count(), 50);
}

TEST(LevelMeter, ShowPicAndChannelBoxes) {
    Fixture<TFormImgCal_LevelMeter> f(grey(64, 48, 90), Roi::fromSize(0, 0, 64, 48));
    f.w.show();
    EXPECT_EQ(f.w.pictureColumnWidth(), 160);
    f.w.CheckBox5->click();
    EXPECT_EQ(f.w.pictureColumnWidth(), 4);
    EXPECT_FALSE(f.w.Image1->isVisible());
    f.w.CheckBox5->click();
    EXPECT_EQ(f.w.pictureColumnWidth(), 160);
    EXPECT_TRUE(f.w.Image1->isVisible());
    f.w.CheckBox2->click();  // "G"
    EXPECT_FALSE(f.w.series(1)->isVisible());
    EXPECT_TRUE(f.w.series(0)->isVisible());
    EXPECT_EQ(f.w.CheckBox1->text(), QStringLiteral("R"));
    EXPECT_EQ(f.w.CheckBox5->text(), QStringLiteral("show pic"));
    f.w.close();
}

TEST(LevelMeter, SetFixesTheVerticalAxisAndRefusesText) {
    qv::gui::ScriptedPrompter prompter;
    qv::gui::PrompterGuard guard(&prompter);
    Fixture<TFormImgCal_LevelMeter> f(grey(64, 48, 90), Roi::fromSize(0, 0, 64, 48));
    refresh(f.w);
    EXPECT_EQ(f.w.Edit1->text(), QStringLiteral("255"));
    EXPECT_EQ(f.w.Edit2->text(), QStringLiteral("50"));
    EXPECT_FALSE(f.w.axisFixed());
    f.w.BitBtn1->click();
    EXPECT_EQ(f.w.axisY()->min(), 50);
    EXPECT_EQ(f.w.axisY()->max(), 255);
    refresh(f.w);  // refreshes leave a fixed axis alone
    EXPECT_EQ(f.w.axisY()->min(), 50);
    EXPECT_EQ(f.w.axisY()->max(), 255);
    EXPECT_TRUE(prompter.messages.empty());
    f.w.Edit1->setText(QStringLiteral("abc"));
    f.w.BitBtn1->click();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("'abc'")));
    EXPECT_EQ(f.w.axisY()->max(), 255);
}

TEST(Histogram, UniformGreyAndTheCoreGrid) {
    Fixture<TFormImgCal_Histogram> f(grey(40, 30, 100), Roi::fromSize(5, 5, 20, 10));
    refresh(f.w);
    const auto g = cells(f.w.StringGrid2);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0], (std::vector<std::string>{"", "Y", "R", "G", "B"}));
    EXPECT_EQ(g[1], (std::vector<std::string>{"Max Num.", "200", "200", "200", "200"}));
    EXPECT_EQ(g[2][2], "100");  // R, G, B at their level
    EXPECT_EQ(g[2][3], "100");
    qv::analysis::HistogramResult expect;
    qv::BgrImage img(40, 30);
    std::fill(img.data.begin(), img.data.end(), 100);
    qv::analysis::measureHistogram(img, Roi::fromSize(5, 5, 20, 10), expect);
    EXPECT_EQ(g, expect.grid.cells);
    EXPECT_EQ(f.w.StringGrid2->item(1, 1)->background().color(), QColor(255, 255, 192));  // Y column
    EXPECT_EQ(f.w.StringGrid2->item(2, 2)->background().color(), QColor(255, 192, 192));  // R column
    // One point per level, y the count.
    const QList<QPointF> r = f.w.series(0)->points();
    ASSERT_EQ(r.size(), 256);
    EXPECT_EQ(r[100], QPointF(100, 200));
    EXPECT_EQ(r[99].y(), 0);
    EXPECT_EQ(f.w.Chart0->chart()->title(), QStringLiteral("Histogram"));
}

TEST(Histogram, HalvesTieAtTheLowestLevelAndChannelsHideAlone) {
    Fixture<TFormImgCal_Histogram> f(halves(20, 8), Roi::fromSize(0, 0, 20, 8));
    refresh(f.w);
    EXPECT_EQ(cells(f.w.StringGrid2)[1], (std::vector<std::string>{"Max Num.", "80", "80", "80", "80"}));
    EXPECT_EQ(cells(f.w.StringGrid2)[2], (std::vector<std::string>{"Level", "0", "0", "0", "0"}));
    f.w.CheckBox1->click();  // "R"
    EXPECT_FALSE(f.w.series(0)->isVisible());
    for (int c = 1; c < 4; ++c) EXPECT_TRUE(f.w.series(c)->isVisible());
    refresh(f.w);
    EXPECT_EQ(cells(f.w.StringGrid2)[1][2], "80");  // the grid still shows R
    f.src.roi = Roi::fromSize(0, 0, 3, 8);
    refresh(f.w);
    EXPECT_EQ(cell(f.w.StringGrid2, 1, 1), "Width(3), Height(8)");
    EXPECT_EQ(f.w.series(1)->count(), 256);  // the curves stay
}

TEST(MeasureWindow, TimerRunsOnlyWhileShownAndLoadedPicturesOf32Bits) {
    // A loaded 32-bit picture reads as B, G, R like a live frame.
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(10, 20, 30));
    Fixture<TFormImgCal_LevelMeter> f(img, Roi::fromSize(0, 0, 32, 32));
    EXPECT_TRUE(f.w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(f.w.TimerRefresh->isActive());
    EXPECT_EQ(f.w.TimerRefresh->interval(), 1000);
    f.w.show();
    EXPECT_TRUE(f.w.TimerRefresh->isActive());
    f.w.waitForRefresh();
    EXPECT_EQ(cell(f.w.StringGrid1, 1, 3), "10.00");  // shown: refreshed at once
    EXPECT_EQ(cell(f.w.StringGrid1, 3, 3), "30.00");
    f.w.close();
    EXPECT_FALSE(f.w.TimerRefresh->isActive());
    f.w.show();
    EXPECT_TRUE(f.w.TimerRefresh->isActive());
    f.w.close();
}

TEST(MeasureWindow, OneComputeAtATimeAndLateFiguresDropped) {
    Fixture<TFormImgCal_LevelMeter> f(grey(64, 48, 90), Roi::fromSize(0, 0, 32, 32));
    // The figures come from the worker: not shown before the compute ends,
    // and a tick while it runs starts no second one.
    f.w.TimerRefreshTimer();
    EXPECT_TRUE(f.w.computing());
    EXPECT_EQ(cell(f.w.StringGrid1, 1, 3), "");
    f.w.TimerRefreshTimer();
    EXPECT_EQ(f.w.cost.skipped, 1);
    // Through the event loop, as the live window gets them.
    while (f.w.computing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(cell(f.w.StringGrid1, 1, 3), "90.00");
    EXPECT_EQ(f.w.cost.refreshes, 1);

    // Figures of a ROI moved meanwhile are dropped.
    f.src.image = grey(64, 48, 50);
    f.w.TimerRefreshTimer();
    f.src.roi = Roi::fromSize(0, 0, 16, 16);
    f.w.waitForRefresh();
    EXPECT_EQ(cell(f.w.StringGrid1, 1, 3), "90.00");
    // So are those that come back after the window closed; shown again, it
    // measures at once.
    f.w.show();
    f.w.waitForRefresh();
    EXPECT_EQ(cell(f.w.StringGrid1, 1, 3), "50.00");
    f.src.image = grey(64, 48, 30);
    f.w.TimerRefreshTimer();
    f.w.close();
    f.w.waitForRefresh();
    EXPECT_EQ(cell(f.w.StringGrid1, 1, 3), "50.00");
    f.w.show();
    f.w.waitForRefresh();
    EXPECT_EQ(cell(f.w.StringGrid1, 1, 3), "30.00");
    f.w.close();
}

TEST(MeasureWindow, DestroyedWithAComputeRunning) {
    FakeSource src;
    src.image = grey(640, 480, 128);
    src.roi = Roi::fromSize(0, 0, 640, 480);
    for (int round = 0; round < 3; ++round) {
        auto* w = new TFormImgCal_Histogram;
        w->Init(&src);
        w->TimerRefreshTimer();
        delete w;  // the worker finishes on the job it shares
    }
    Fixture<TFormImgCal_Histogram> after(grey(40, 30, 7), Roi::fromSize(0, 0, 40, 30));
    refresh(after.w);
    EXPECT_EQ(cell(after.w.StringGrid2, 2, 2), "7");
    QCoreApplication::processEvents();  // a late report of the deleted windows reaches nobody
}

TEST(CurveEnvelope, KeepsEveryPeakAndDipAtAFractionOfThePoints) {
    // 1000 values on a slow ramp with one spike up and one dip down, over 100
    // pixel columns: about two points per column, in x order, the spike and
    // the dip kept.
    std::vector<double> v(1000);
    for (int i = 0; i < 1000; ++i) v[std::size_t(i)] = 100 + i / 100.0;
    v[333] = 250;
    v[777] = 3;
    QList<QPointF> pts;
    curveEnvelope(1000, 100, [&](int i) { return v[std::size_t(i)]; }, 20, pts);
    EXPECT_LE(pts.size(), 200);
    EXPECT_GE(pts.size(), 100);
    EXPECT_TRUE(std::is_sorted(pts.begin(), pts.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); }));
    EXPECT_TRUE(pts.contains(QPointF(353, 250)));
    EXPECT_TRUE(pts.contains(QPointF(797, 3)));
    EXPECT_EQ(pts.front().x(), 20);
    EXPECT_EQ(pts.back().x(), 1019);
    // Two values per column or fewer, or no layout yet: every point as it is.
    for (int buckets : {500, 0}) {
        curveEnvelope(1000, buckets, [&](int i) { return v[std::size_t(i)]; }, 0, pts);
        ASSERT_EQ(pts.size(), 1000);
        EXPECT_EQ(pts[333], QPointF(333, 250));
    }
}
