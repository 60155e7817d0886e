// The average information window in its four modes, fed known pictures:
// its grids are the analysis figures; small ROIs give the too-small state.
#include <QTableWidget>
#include <cmath>
#include <gtest/gtest.h>

#include "tools/imgcal_avginfoform.h"
#include "toolstest.h"

using namespace qv::tools;
using namespace qv::tools::test;
using qv::analysis::Roi;

namespace {

struct Avg {
    FakeSource src;
    TFormImgCal_AvgInfo w;
    Avg(QImage img, Roi roi, int mode) {
        app();
        src.image = std::move(img);
        src.roi = roi;
        // takeCrop flips the index and fills the slot it lands on, so two calls leave both crops
        // holding the same cut of the ROI and the index back at 0; any slot roiImage reads, and
        // the two frames mode 3 compares, are then equal.
        src.takeCrop();
        src.takeCrop();
        w.Init(&src, mode);
    }
    // Finds the first row of the result grid whose column 0 is the label and returns its column 1;
    // "(missing)" marks a label not there, as "Left" is, since it sits in the rect grid.
    std::string value(const char* label) const {
        for (int r = 0; r < w.StringGridResult->rowCount(); ++r)
            if (cell(w.StringGridResult, r, 0) == label) return cell(w.StringGridResult, r, 1);
        return "(missing)";
    }
};

// Each channel wraps modulo 256, so pixel (40, 60) gives R 280 % 256 = 24, G 300 % 256 = 44 and B
// 100.
QImage colourChartLike(int w, int h) {
    return picture(w, h, [](int x, int y) { return QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256); });
}

// Channel 0 is blue, 1 green and 2 red, so measureAvgInfo gets the same pixels the window
// measures.
qv::BgrImage toBgr(const QImage& img) {
    qv::BgrImage out(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            out.pixel(x, y)[0] = std::uint8_t(c.blue());
            out.pixel(x, y)[1] = std::uint8_t(c.green());
            out.pixel(x, y)[2] = std::uint8_t(c.red());
        }
    return out;
}

}  // namespace

TEST(AvgInfo, Captions) {
    EXPECT_EQ(avgInfoCaption(0), "Average Info.");
    EXPECT_EQ(avgInfoCaption(1), "Spatial Noise");
    // Modes 2 and 3 have an empty caption; a window before Init shows the mode 0 title.
    EXPECT_EQ(avgInfoCaption(2), "");
    EXPECT_EQ(avgInfoCaption(3), "");
    FakeSource src;
    TFormImgCal_AvgInfo w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Average Info."));
}

TEST(AvgInfo, AverageAndSpatialNoiseShowTheCoreGrids) {
    const QImage img = colourChartLike(80, 60);
    const Roi roi = Roi::fromSize(10, 5, 50, 40);
    for (int mode : {0, 1}) {
        Avg a(img, roi, mode);
        refresh(a.w);
        qv::analysis::AvgInfoResult expect;
        // The window's grids must be exactly what the analysis gives for the same picture and ROI,
        // cell for cell.
        ASSERT_EQ(qv::analysis::measureAvgInfo(mode, toBgr(img), roi, expect), qv::analysis::MeasureStatus::Ok);
        EXPECT_EQ(cells(a.w.StringGridResult), expect.result.cells) << "mode " << mode;
        EXPECT_EQ(cells(a.w.StringGridRect), expect.rect.cells) << "mode " << mode;
    }
    Avg a(img, roi, 0);
    refresh(a.w);
    EXPECT_EQ(cell(a.w.StringGridResult, 0, 0), "Average Color Info");
    EXPECT_EQ(a.value("Left"), "(missing)");
    EXPECT_EQ(cell(a.w.StringGridRect, 2, 0), "Left");
    EXPECT_EQ(cell(a.w.StringGridRect, 2, 1), "10");
    // 50 x 40 ROI: 2000 total pixels; the ROI's left edge, 10, is in row 2.
    EXPECT_EQ(cell(a.w.StringGridRect, 5, 1), "2000");
}

TEST(AvgInfo, UniformGreyHasNoSpatialNoise) {
    Avg a(grey(60, 60, 77), Roi::fromSize(5, 5, 50, 50), 1);
    refresh(a.w);
    EXPECT_EQ(cell(a.w.StringGridResult, 0, 0), "Spatial Noise Info");
    // Every pixel is 77, so each standard deviation is zero.
    for (const char* l : {"StdDev. Y", "StdDev. R", "StdDev. G", "StdDev. B"}) EXPECT_EQ(a.value(l), "0.000") << l;
    EXPECT_EQ(a.value("NoiseLevel. Y"), "0");
}

TEST(AvgInfo, TemporalNoiseOnEqualAndOnOneLevelApartCrops) {
    Avg a(grey(60, 60, 100), Roi::fromSize(0, 0, 40, 40), 3);
    refresh(a.w);
    EXPECT_EQ(cell(a.w.StringGridResult, 0, 0), "Temporal Noise");
    // Both crops are equal, so their difference has no RMS and no SNR is given.
    for (const char* l : {"SNR. Y", "SNR. R", "SNR. G", "SNR. B"})
        EXPECT_EQ(a.value(l), "None ( RMS of pixel values is 0 )") << l;
    // The next frame is one level brighter in every channel.
    a.src.image = grey(60, 60, 101);
    // One takeCrop refreshes only one slot: the other still holds the level-100 crop, so the two
    // differ by one in every channel.
    a.src.takeCrop();
    refresh(a.w);
    // 20 * log10(sqrt(2) * 101) is about 43.1.
    const std::string snr = qv::analysis::format("%.3f", 20.0 * std::log10(std::sqrt(2.0) * 101.0));
    EXPECT_EQ(a.value("SNR. R"), snr);
    EXPECT_EQ(a.value("SNR. B"), snr);
    // Mode 3 shows one "Total pixels" row.
    EXPECT_EQ(a.w.StringGridRect->rowCount(), 6);
}

TEST(AvgInfo, SmallRoisPerModeAndTheVignettingPictures) {
    const QImage img = colourChartLike(120, 120);
    for (int mode = 0; mode < 4; ++mode) {
        Avg a(img, Roi::fromSize(0, 0, 19, 100), mode);
        refresh(a.w);
        // A 19 x 100 ROI passes in modes 0 and 1 and is refused only in modes 2 and 3.
        const bool rejected = mode >= 2;
        EXPECT_EQ(a.w.StringGridResult->rowCount() == 0, rejected) << "mode " << mode;
        EXPECT_EQ(cell(a.w.StringGridRect, 1, 0) == "Error (Too Small)", rejected) << "mode " << mode;
        if (rejected) {
            EXPECT_EQ(cell(a.w.StringGridRect, 0, 0), "Image Rect");
            EXPECT_EQ(cell(a.w.StringGridRect, 1, 1), "Width(19), Height(100)");
            EXPECT_EQ(textColour(a.w.StringGridRect, 1, 1), QColor(Qt::red));
        }
    }
    Avg v(img, Roi::fromSize(10, 10, 20, 20), 2);
    refresh(v.w);
    // A 20 x 20 ROI gives patches one pixel wide.
    EXPECT_EQ(v.w.result().patches[0].width, 1);  // 20 x 20: 1 x 1 patches
    EXPECT_EQ(cell(v.w.StringGridResult, 0, 0), "Vignetting and color uniformity");
    EXPECT_EQ(cell(v.w.StringGridResult, 3, 0), "ratio(B/G");
    // Every text readable whole: the titles span both columns, the labels fit
    // their column, the long ratio texts wrap onto taller rows.
    const QFontMetrics resultFont(v.w.StringGridResult->font()), rectFont(v.w.StringGridRect->font());
    EXPECT_EQ(v.w.StringGridResult->columnSpan(0, 0), 2);
    EXPECT_EQ(v.w.StringGridRect->columnSpan(0, 0), 2);
    EXPECT_GT(v.w.StringGridRect->columnWidth(0), rectFont.horizontalAdvance(QStringLiteral("Total pixels")));
    const QString ratio = QString::fromStdString(cell(v.w.StringGridResult, 2, 1));
    // A taller row is needed only when the ratio text is wider than its column.
    if (resultFont.horizontalAdvance(ratio) > v.w.StringGridResult->columnWidth(1))
        EXPECT_GE(v.w.StringGridResult->rowHeight(2), 2 * resultFont.height());
    // Image2 shows the ROI with the patches outlined in yellow.
    const QImage& whole = v.w.Image2->image;
    int yellow = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) yellow += whole.pixelColor(x, y) == QColor(255, 255, 0);
    // The patch outlines must leave more than 20 yellow pixels.
    EXPECT_GT(yellow, 20);
    // A ROI being drawn changes nothing.
    const auto before = cells(v.w.StringGridResult);
    v.src.roi = Roi::fromSize(0, 0, 5, 5);
    // While drawing is set, even the 5 x 5 ROI must leave the grid as it was.
    v.src.drawing = true;
    refresh(v.w);
    EXPECT_EQ(cells(v.w.StringGridResult), before);
}
