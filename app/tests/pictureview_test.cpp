// The picture view's pure parts: a finished ROI drag mapped to picture
// pixels, the pixel readout of a display point, and the zoomed pictures.
#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>
#include <cmath>

#include "app/pictureview.h"

using qv::app::RoiFrame;
using qv::app::TRect;

namespace {

// drawn is the frame as the mouse left it (width and height may be negative), zoom is the display
// scale, frame is the turned-round frame cut to the picture, and rect holds the picture-pixel
// corners, both included.
struct DragCase {
    const char* name;
    RoiFrame drawn;
    double zoom;
    RoiFrame frame;
    TRect rect;
};

// From the rows: right = (left + width - 1) / zoom, truncated. UpLeft gives left 100 - 49 = 51 and
// right 99; zoom 1.5 gives 30 / 1.5 = 20 and 179 / 1.5 = 119; at 0.15, 24 / 0.15 is exactly 160. A
// frame from (30, 20) with width -41 reaches x = -11 and is cut at 0 to width 30.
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

// At zoom 2.0, display point (39, 29) reads picture pixel (19, 14); x = 40 and x = -1 lie outside
// the shown picture and return nothing.
TEST(PixelReadout, TextsAndPictureEdges) {
    QImage shown(40, 30, QImage::Format_RGB888);
    shown.fill(QColor(10, 20, 30));
    shown.setPixelColor(39, 29, QColor(255, 255, 255));
    const auto r = qv::app::readoutAt(shown, 39, 29, qv::app::kZoomOneIndex + 3);  // 2.0
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pixel, QStringLiteral("(19,14)"));
    EXPECT_EQ(r->rgb, QStringLiteral("255,255,255"));
    // Pure white reads as Y 255 with both colour differences at the midpoint 128.
    EXPECT_EQ(r->yuv, QStringLiteral("255, 128, 128"));
    EXPECT_EQ(r->hsv.count(QLatin1Char(',')), 2);
    EXPECT_FALSE(qv::app::readoutAt(shown, 40, 0, qv::app::kZoomOneIndex));
    EXPECT_FALSE(qv::app::readoutAt(shown, -1, 0, qv::app::kZoomOneIndex));
}

// Enlarging by exactly 2 repeats each pixel in a 2x2 block, so big(x, y) = src(x / 2, y / 2) for
// both pixel formats.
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
    // Shown pixel 1 covers source [0.8, 1.6): shares 1/4 and 3/4 give 75. Pixel 2 takes half of
    // each of 100 and 200, which is 150. Pixel 3 takes 3/4 of 200 and 1/4 of 40, which is 160.
    const int expected[] = {0, 75, 150, 160, 40};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(qRed(shown.pixel(x, 0)), expected[x]) << x;
}

// Drawing one rectangle of the enlarged picture must give the same pixels as cutting that
// rectangle out of the whole.
TEST(AreaEnlarge, APartIsThatPartOfTheWhole) {
    QImage src(37, 23, QImage::Format_BGR888);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    // A zoom of 3.5 gives 37 * 3.5 = 129.5 and 23 * 3.5 = 80.5, truncated to 129x80.
    const int w = int(37 * 3.5f), h = int(23 * 3.5f);
    const QImage whole = qv::app::AreaEnlarge(src, w, h, QRect(0, 0, w, h));
    for (const QRect part : {QRect(3, 2, 5, 4), QRect(w - 7, h - 3, 7, 3), QRect(50, 40, 1, 1)})
        EXPECT_EQ(qv::app::AreaEnlarge(src, w, h, part), whole.copy(part)) << part.x() << "," << part.y();
    // Asked beyond the picture: only the part inside.
    EXPECT_EQ(qv::app::AreaEnlarge(src, w, h, QRect(w - 2, h - 2, 10, 10)).size(), QSize(2, 2));
    // A rectangle starting at the right edge has nothing inside, so the result is a null image.
    EXPECT_TRUE(qv::app::AreaEnlarge(src, w, h, QRect(w, 0, 5, 5)).isNull());
}

namespace {

// Fills every byte of each row with a simple pseudo-random sequence (the fourth byte of RGB32
// too), so that a wrong channel offset or a wrong weight shows.
QImage noisePicture(int w, int h, QImage::Format format, unsigned seed) {
    QImage img(w, h, format);
    img.fill(Qt::black);
    const int bpp = img.depth() / 8;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = img.scanLine(y);
        for (int x = 0; x < w * bpp; ++x) {
            seed = seed * 1103515245u + 12345u;
            p[x] = std::uint8_t(seed >> 23);
        }
    }
    return img;
}

// The definition of an area mean, exactly: in units of 1 / destW of a source
// pixel across and 1 / destH down, shown pixel (x, y) spans [x * srcW, (x + 1) * srcW)
// across and [y * srcH, (y + 1) * srcH) down; the mean rounds half up.
int areaMean(const QImage& src, int destW, int destH, int x, int y, int channel) {
    // Positions are scaled by destW across and destH down so that every span boundary is a whole
    // number.
    const long long W = src.width(), H = src.height();
    const int bpp = src.depth() / 8;
    // overlap is the length that [a, b) shares with [lo, hi), or 0 when they do not meet.
    const auto overlap = [](long long a, long long b, long long lo, long long hi) {
        return std::max(0LL, std::min(b, hi) - std::max(a, lo));
    };
    long long sum = 0;
    for (int j = 0; j < H; ++j) {
        // Source rows outside the shown pixel's span have oy = 0 and skip the inner loop.
        const long long oy = overlap(y * H, (y + 1) * H, j * destH, (j + 1) * destH);
        for (int i = 0; oy && i < W; ++i)
            sum += oy * overlap(x * W, (x + 1) * W, i * destW, (i + 1) * destW) * src.constScanLine(j)[i * bpp + channel];
    }
    // The weights of one shown pixel sum to W * H. Adding W * H before dividing by 2 * W * H
    // rounds half up, so a mean of 2.5 gives (5WH + WH) / 2WH = 3.
    return int((2 * sum + W * H) / (2 * W * H));
}

}  // namespace

// A flat colour must come out exactly flat and keep its format, whether the ratio is even (1920 to
// 1440, to 288) or uneven (37x23 to 27x17 or 5x3).
TEST(AreaReduce, UniformPicturesStayUniform) {
    const struct {
        int w, h, dw, dh;
    } sizes[] = {{1920, 1080, 1440, 810}, {1920, 1080, 1536, 864}, {1920, 1080, 288, 162}, {37, 23, 27, 17},
                 {37, 23, 5, 3}};
    for (const QImage::Format format : {QImage::Format_BGR888, QImage::Format_RGB32}) {
        for (const auto& s : sizes) {
            QImage src(s.w, s.h, format);
            src.fill(QColor(255, 1, 128));
            const QImage out = qv::app::AreaReduce(src, s.dw, s.dh);
            ASSERT_EQ(out.size(), QSize(s.dw, s.dh));
            EXPECT_EQ(out.format(), format);
            QImage expected(s.dw, s.dh, format);
            expected.fill(QColor(255, 1, 128));
            EXPECT_EQ(out, expected) << s.w << "->" << s.dw << " format " << int(format);
        }
    }
}

TEST(AreaReduce, FourPixelsShownAsThreeTakeEachByItsShare) {
    // Red varies across, green down, blue is one bright pixel at (1, 1).
    const int across[] = {0, 100, 200, 40}, down[] = {8, 60, 0, 252};
    QImage src(4, 4, QImage::Format_BGR888);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.setPixelColor(x, y, QColor(across[x], down[y], x == 1 && y == 1 ? 80 : 0));
    const QImage out = qv::app::AreaReduce(src, 3, 3);
    ASSERT_EQ(out.size(), QSize(3, 3));
    // Shares 3/4 + 1/4, 1/2 + 1/2, 1/4 + 3/4.
    const int red[] = {25, 150, 80}, green[] = {21, 30, 189};
    // Only source pixel (1, 1) is blue (80): shown (0, 0) takes 1/4 * 1/4 of it, giving 5; shown
    // (1, 0) and (0, 1) take 1/2 * 1/4, giving 10; shown (1, 1) takes 1/2 * 1/2, giving 20.
    const int blue[3][3] = {{5, 10, 0}, {10, 20, 0}, {0, 0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const QRgb c = out.pixel(x, y);
            EXPECT_EQ(qRed(c), red[x]) << x << "," << y;
            EXPECT_EQ(qGreen(c), green[y]) << x << "," << y;
            EXPECT_EQ(qBlue(c), blue[y][x]) << x << "," << y;
        }
}

// Compares each channel byte with the exact area mean, over reductions down to 1x1 and a 9x9 to
// 9x9 case that keeps the size.
TEST(AreaReduce, MatchesTheAreaMeanAtEveryZoomOutStep) {
    const struct {
        int w, h, dw, dh;
    } cases[] = {{200, 120, 30, 18}, {200, 120, 150, 90}, {200, 120, 160, 96}, {37, 23, 27, 17}, {7, 5, 1, 1},
                 {9, 9, 9, 9}};
    for (const QImage::Format format : {QImage::Format_BGR888, QImage::Format_RGB32}) {
        for (const auto& c : cases) {
            // The seed changes with the case's width, so the cases do not share one pattern.
            const QImage src = noisePicture(c.w, c.h, format, unsigned(c.dw));
            const QImage out = qv::app::AreaReduce(src, c.dw, c.dh);
            ASSERT_EQ(out.size(), QSize(c.dw, c.dh));
            const int channels = out.depth() / 8;
            int worst = 0, off = 0;
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x)
                    for (int ch = 0; ch < channels; ++ch) {
                        const int d = std::abs(out.constScanLine(y)[x * (out.depth() / 8) + ch] -
                                               areaMean(src, c.dw, c.dh, x, y, ch));
                        worst = std::max(worst, d);
                        off += d != 0;
                    }
            // Fixed-point weights may round a mean that lies within a hair of a half the other way, nothing more.
            EXPECT_LE(worst, 1) << c.w << "->" << c.dw;
            // No more than one value in 200 may differ, and then by 1 at most.
            EXPECT_LE(off, c.dw * c.dh * channels / 200) << c.w << "->" << c.dw;
        }
    }
}

// At factors 2 and 4 every shown pixel covers whole source pixels, so the result must match the
// box reduction byte for byte.
TEST(AreaReduce, WholeFactorsEqualTheBoxMean) {
    const QImage src = noisePicture(40, 32, QImage::Format_BGR888, 7);
    for (const int f : {2, 4}) {
        const QImage box = qv::app::BoxReduce24(src, f, 40 / f, 32 / f);
        EXPECT_EQ(qv::app::AreaReduce(src, 40 / f, 32 / f), box) << f;
    }
}

TEST(AreaReduce, OtherPicturesGoThroughSmoothScaling) {
    EXPECT_TRUE(qv::app::AreaReduce(QImage(), 10, 10).isNull());
    // The result must equal Qt's smooth scaling exactly, so this picture is handed to that scaling
    // rather than to the area reduction.
    const QImage wide = noisePicture(100, 10, QImage::Format_BGR888, 3);  // 10 source pixels a shown pixel
    EXPECT_EQ(qv::app::AreaReduce(wide, 10, 10),
              wide.scaled(10, 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const QImage grey = noisePicture(30, 20, QImage::Format_Grayscale8, 5);
    // A grey picture only has to come out at the requested size.
    EXPECT_EQ(qv::app::AreaReduce(grey, 20, 15).size(), QSize(20, 15));
}
