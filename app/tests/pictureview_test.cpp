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

TEST(AreaEnlarge, WholeFactorsRepeatPixelsAndSplitPixelsBlendByCover) {
    for (const QImage::Format format : {QImage::Format_BGR888, QImage::Format_RGB32}) {
        QImage src(3, 2, format);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) src.setPixelColor(x, y, QColor(40 * x + 7, 90 * y + 3, x * y + 11));
        const QImage big = qv::app::AreaEnlarge(src, 6, 4, QRect(0, 0, 6, 4));
        ASSERT_EQ(big.size(), QSize(6, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(big.pixel(x, y), src.pixel(x / 2, y / 2)) << x << "," << y;
    }
    // 4 pixels shown as 5 (1.25): a shown pixel over two source pixels takes each by its share.
    QImage row(4, 1, QImage::Format_BGR888);
    const int values[] = {0, 100, 200, 40};
    for (int x = 0; x < 4; ++x) row.setPixelColor(x, 0, QColor(values[x], 0, 0));
    const QImage shown = qv::app::AreaEnlarge(row, 5, 1, QRect(0, 0, 5, 1));
    const int expected[] = {0, 75, 150, 160, 40};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(qRed(shown.pixel(x, 0)), expected[x]) << x;
}

TEST(AreaEnlarge, APartIsThatPartOfTheWhole) {
    QImage src(37, 23, QImage::Format_BGR888);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    const int w = int(37 * 3.5f), h = int(23 * 3.5f);
    const QImage whole = qv::app::AreaEnlarge(src, w, h, QRect(0, 0, w, h));
    for (const QRect part : {QRect(3, 2, 5, 4), QRect(w - 7, h - 3, 7, 3), QRect(50, 40, 1, 1)})
        EXPECT_EQ(qv::app::AreaEnlarge(src, w, h, part), whole.copy(part)) << part.x() << "," << part.y();
    // Asked beyond the picture: only the part inside.
    EXPECT_EQ(qv::app::AreaEnlarge(src, w, h, QRect(w - 2, h - 2, 10, 10)).size(), QSize(2, 2));
    EXPECT_TRUE(qv::app::AreaEnlarge(src, w, h, QRect(w, 0, 5, 5)).isNull());
}
