// The picture view's pure parts: a finished ROI drag mapped to picture
// pixels, and the pixel readout of a display point.
#include <gtest/gtest.h>

#include <QColor>

#include "app/pictureview.h"

using qv::app::RoiFrame;
using qv::app::TRect;

namespace {

struct DragCase {
    const char* name;
    RoiFrame drawn;
    double zoom;
    RoiFrame frame;
    TRect rect;
};

const DragCase kDrags[] = {
    {"DownRight", {51, 31, 49, 49}, 1.0, {51, 31, 49, 49}, {51, 31, 99, 79}},
    {"UpLeftTurnsRound", {100, 80, -49, -49}, 1.0, {51, 31, 49, 49}, {51, 31, 99, 79}},
    {"UpRightTurnsRound", {51, 80, 49, -49}, 1.0, {51, 31, 49, 49}, {51, 31, 99, 79}},
    {"OverTheTopLeftEdgeIsCut", {30, 20, -41, -26}, 1.0, {0, 0, 30, 20}, {0, 0, 29, 19}},
    {"Frame65Is64PicturePixels", {10, 10, 65, 65}, 1.0, {10, 10, 65, 65}, {10, 10, 74, 74}},
    {"ZoomedInTruncates", {30, 60, 150, 150}, 1.5, {30, 60, 150, 150}, {20, 40, 119, 139}},
    {"ZoomedOutByExactDecimal", {15, 15, 10, 10}, 0.15, {15, 15, 10, 10}, {100, 100, 160, 160}},
    {"SinglePixel", {5, 5, 1, 1}, 1.0, {5, 5, 1, 1}, {5, 5, 5, 5}},
};

}  // namespace

TEST(RoiFromDrag, Table) {
    for (const DragCase& c : kDrags) {
        const auto r = qv::app::roiFromDrag(c.drawn, c.zoom);
        EXPECT_EQ(r.frame, c.frame) << c.name;
        EXPECT_EQ(r.rect, c.rect) << c.name;
    }
}

TEST(PixelReadout, TextsAndPictureEdges) {
    QImage shown(40, 30, QImage::Format_RGB888);
    shown.fill(QColor(10, 20, 30));
    shown.setPixelColor(39, 29, QColor(255, 255, 255));
    const auto r = qv::app::readoutAt(shown, 39, 29, qv::app::kZoomOneIndex + 3);  // 2.0
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pixel, QStringLiteral("(19,14)"));
    EXPECT_EQ(r->rgb, QStringLiteral("255,255,255"));
    EXPECT_EQ(r->yuv, QStringLiteral("255, 128, 128"));
    EXPECT_EQ(r->hsv.count(QLatin1Char(',')), 2);
    EXPECT_FALSE(qv::app::readoutAt(shown, 40, 0, qv::app::kZoomOneIndex));
    EXPECT_FALSE(qv::app::readoutAt(shown, -1, 0, qv::app::kZoomOneIndex));
}
