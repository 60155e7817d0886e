// The vector scope fed known pictures: where the dots land, their colour,
// the caption, the zoom, and the error text for a small ROI.
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <gtest/gtest.h>

#include "tools/imgcal_vectorscopeform.h"
#include "toolstest.h"

using namespace qv::tools;
using namespace qv::tools::test;
using qv::analysis::Roi;

namespace {

struct Scope {
    FakeSource src;
    TFormImgCal_VectorScope w;
    Scope(QImage img, Roi roi) {
        app();
        src.image = std::move(img);
        src.roi = roi;
        w.Init(&src);
    }
    QColor at(int x, int y) const { return w.Image1->image.pixelColor(x, y); }
    // Red text pixels in the band across the middle, where the plane is grey.
    int countRed() const {
        int n = 0;
        const QImage& img = w.Image1->image;
        for (int y = 180; y < 220; ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        return n;
    }
};

}  // namespace

TEST(VectorScope, NeutralGreyLandsAtTheCentreAndTheCaptionCounts) {
    Scope s(grey(60, 40, 128), Roi::fromSize(0, 0, 50, 30));
    const QImage before = s.w.Image1->image;
    refresh(s.w);
    EXPECT_EQ(s.w.windowTitle(), QStringLiteral("Vector Scope - Total 1500 points"));
    EXPECT_EQ(s.w.Image1->image.size(), QSize(400, 400));
    // "Draw point with black" is ticked: a black dot over the centre.
    EXPECT_EQ(s.at(200, 200), QColor(Qt::black));
    EXPECT_EQ(s.at(199, 199), QColor(Qt::black));
    EXPECT_EQ(s.at(198, 198), before.pixelColor(198, 198));  // the dot's corner is left out
    EXPECT_EQ(s.at(100, 300), before.pixelColor(100, 300));  // nothing elsewhere
    ASSERT_EQ(s.w.result().dotCount(), 1500u);
    // Without black, the dot is the pixel's own luma grey.
    s.w.CheckBox1->click();
    s.w.waitForRefresh();
    EXPECT_EQ(s.at(200, 200), QColor(128, 128, 128));
}

TEST(VectorScope, SaturatedRedOnTheTopEdgeOverItsBackground) {
    Scope s(picture(20, 20, [](int, int) { return QColor(255, 0, 0); }), Roi::fromSize(0, 0, 20, 20));
    s.w.CheckBox1->click();  // grey dots
    const auto dot = qv::analysis::scopeDot(qv::analysis::scopePlane(1), 255, 0, 0);
    EXPECT_LE(dot.y, 1);  // v = 0.615: the top edge
    EXPECT_LT(dot.x, 200);
    // The background under the dot is red.
    const QColor bg = s.at(dot.x, dot.y + 3);
    EXPECT_GT(bg.red(), 200);
    EXPECT_LT(bg.green(), 60);
    refresh(s.w);
    EXPECT_EQ(s.at(dot.x, dot.y), QColor(dot.grey, dot.grey, dot.grey));
}

TEST(VectorScope, ZoomDoublesThePlaneAndScrollsToItsMiddle) {
    Scope s(grey(60, 40, 128), Roi::fromSize(0, 0, 50, 30));
    s.w.show();
    EXPECT_EQ(s.w.Label1->text(), QStringLiteral("Zoom : 1x"));
    EXPECT_EQ(s.w.TimerRefresh->interval(), 2000);
    s.w.TrackBar1->setValue(2);
    s.w.waitForRefresh();
    EXPECT_EQ(s.w.zoom(), 2);
    EXPECT_EQ(s.w.Label1->text(), QStringLiteral("Zoom : 2x"));
    EXPECT_EQ(s.w.Image1->image.size(), QSize(800, 800));
    EXPECT_EQ(s.w.result().plane.step, 0.05f);
    EXPECT_EQ(s.at(400, 400), QColor(Qt::black));  // plotted again at once
    const QScrollArea* box = s.w.ScrollBox1;
    EXPECT_EQ(box->horizontalScrollBar()->value(), (800 - box->viewport()->width()) / 2);
    EXPECT_EQ(box->verticalScrollBar()->value(), (800 - box->viewport()->height()) / 2);
    s.w.close();
    EXPECT_FALSE(s.w.TimerRefresh->isActive());
}

TEST(VectorScope, SmallRoiShowsTheErrorTextAndKeepsTheCaption) {
    Scope s(grey(60, 60, 128), Roi::fromSize(0, 0, 10, 10));
    refresh(s.w);
    const QString caption = s.w.windowTitle();
    EXPECT_EQ(s.countRed(), 0);
    s.src.roi = Roi::fromSize(0, 0, 3, 50);
    refresh(s.w);
    EXPECT_EQ(s.w.result().errorText, "  Error: Width(3) or Height(50) is too small!");
    EXPECT_GT(s.countRed(), 30);
    EXPECT_EQ(s.w.windowTitle(), caption);
    // A ROI being dragged skips the tick: no error for a good ROI.
    Scope d(grey(60, 60, 128), Roi::fromSize(0, 0, 40, 40));
    d.src.drawing = true;
    refresh(d.w);
    EXPECT_EQ(d.countRed(), 0);
    EXPECT_EQ(d.w.windowTitle(), QStringLiteral("Vector Scope"));
}
