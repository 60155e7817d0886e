// The image viewer and the colour error map on pictures and colours the
// tests make: the display scale, a drag in display pixels averaged over the
// full picture, the grey-patch warning, the readout, and the error map's
// series, axes and texts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QChart>
#include <QLabel>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QValueAxis>

#include "gui/prompter.h"
#include "imaging/colorspace.h"
#include "tools/colorerrorform.h"
#include "tools/showimageform.h"
#include "tools/tests/toolstest.h"

namespace qv::tools {
namespace {

using test::picture;

// Returns the text of the QLabel child with this object name.
QString text(const QWidget& w, const char* name) { return w.findChild<QLabel*>(name)->text(); }

struct AppFirst {
    AppFirst() { test::app(); }
};

// Members build in order: the application, then prompts and the guard that routes the viewer's
// messages into prompts, then the viewer; target receives the patch means once patchTarget points
// at it.
struct ViewerTest : ::testing::Test {
    AppFirst first;  // the application before any widget
    gui::ScriptedPrompter prompts;
    gui::PrompterGuard guard{&prompts};
    TFormShowImage viewer;
    analysis::ccm::Patches target;
    // A press, a move halfway, a move to the end and a release, as a real drag sends them; the
    // tests read the means after the release.
    void drag(QPoint from, QPoint to) {
        viewer.ImageDisplayMouseDown(from);
        viewer.ImageDisplayMouseMove((from + to) / 2);
        viewer.ImageDisplayMouseMove(to);
        viewer.ImageDisplayMouseUp(to);
    }
};

TEST_F(ViewerTest, TheDisplayScaleFollowsTheWidthAndTheStatusBarTellsTheFullSize) {
    struct Case {
        int w, h;
        double scale;
        QSize shown;
    };
    // Width 1920 is shown at scale 2.0 and 1280 at 1.5, where 1280 / 1.5 = 853.3 is cut to 853;
    // 1100 keeps its size.
    for (Case c : {Case{1920, 1080, 2.0, {960, 540}}, Case{1280, 720, 1.5, {853, 480}}, Case{1100, 600, 1.0, {1100, 600}}}) {
        ASSERT_TRUE(viewer.GrabImage(test::grey(c.w, c.h, 100)));
        EXPECT_EQ(viewer.displayScale(), c.scale) << c.w;
        EXPECT_EQ(viewer.displayImage().size(), c.shown) << c.w;
        EXPECT_EQ(viewer.windowTitle(), "Grab Image");
        EXPECT_EQ(text(viewer, "ShowImageStatusBarPanel0"), QString("RAW Resolution %1 X %2").arg(c.w).arg(c.h));
        // The status bar tells the full picture: 3 bytes a pixel, so 1920 x 1080 gives 6220800.
        EXPECT_EQ(text(viewer, "ShowImageStatusBarPanel1"), QString("Image Size = %1 bytes").arg(c.w * c.h * 3));
    }
}

TEST_F(ViewerTest, ADragInDisplayPixelsIsAveragedOverTheFullPicture) {
    // 1920 wide: shown at half size. Each full-resolution pixel carries its
    // own x in red and y in green, so a patch's mean is its centre.
    viewer.GrabImage(picture(1920, 1080, [](int x, int y) { return QColor(x / 8, y / 8, 77); }));
    viewer.patchTarget = &target;
    // 300 x 200 display pixels make 6 x 4 cells of 50, the 24 patches.
    drag({100, 100}, {400, 300});
    // Cells of 50 x 50 display pixels, margins of 13: the first patch spans
    // 113..136 shown, 226..272 full (both ends included).
    EXPECT_EQ(viewer.patchRects()[0], (analysis::patches::Rect{113, 113, 136, 136}));
    // Display 113..136 at scale 2 is full 226..272: 47 pixels each way.
    EXPECT_EQ(viewer.measurement().count[0], 47 * 47);
    // The mean of x / 8 over full-resolution columns a..b.
    auto mean = [](int a, int b) {
        int sum = 0;
        for (int x = a; x <= b; ++x) sum += x / 8;
        // The expected mean is an integer, the sum divided with truncation.
        return sum / (b - a + 1);
    };
    EXPECT_EQ(target.R[0], mean(226, 272));
    EXPECT_EQ(target.G[0], mean(226, 272));
    EXPECT_EQ(target.B[0], 77);
    // 113 + 250 = 363 shown is 726 full.
    EXPECT_EQ(target.R[5], mean(726, 772)) << "column 5 starts 250 display pixels right";
    // Patch 23 is row 3, column 5, six to a row; 113 + 150 = 263 shown is 526 full, and green
    // carries y.
    EXPECT_EQ(target.G[23], mean(526, 572)) << "row 3 starts 150 display pixels down";
    EXPECT_EQ(text(viewer, "AnsLabel5310StartXY"), "100, 100");
    EXPECT_EQ(text(viewer, "AnsLabel5310EndXY"), "400, 300");
    EXPECT_EQ(prompts.lastText(), "AWB result probably is wrong!") << "the bottom row is not grey here";

    // A drag up and to the left keeps the layout; the release averages it again.
    const auto before = viewer.patchRects();
    drag({300, 300}, {200, 200});
    EXPECT_EQ(viewer.patchRects(), before);
}

TEST_F(ViewerTest, AGreyChartPassesAndATintedBottomRowWarns) {
    viewer.patchTarget = &target;
    viewer.GrabImage(test::grey(600, 400, 128));
    // At scale 1 the whole 600 x 400 picture is dragged; a uniform grey raises no warning.
    drag({0, 0}, {599, 399});
    EXPECT_TRUE(prompts.messages.empty());
    for (int i = 0; i < 24; ++i) EXPECT_EQ(target.R[i], 128);

    // The bottom row's second patch bluish: Cb - Cr well beyond 3.
    viewer.GrabImage(picture(600, 400, [](int x, int y) { return y > 300 && x > 100 && x < 200 ? QColor(120, 128, 150) : QColor(128, 128, 128); }));
    drag({0, 0}, {599, 399});
    EXPECT_EQ(prompts.lastText(), "AWB result probably is wrong!");
    EXPECT_EQ(target.B[19], 150) << "the means are written all the same";
}

TEST_F(ViewerTest, AGridTooSmallForItsPatchesKeepsTheLastMeans) {
    viewer.patchTarget = &target;
    viewer.GrabImage(test::grey(600, 400, 90));
    // A 4 x 3 pixel drag is too small for 24 patches; target is never written, so G[0] stays 0.
    drag({10, 10}, {14, 13});
    EXPECT_EQ(prompts.lastText(), "The chart grid is too small: some patch covers no pixel.");
    EXPECT_EQ(target.G[0], 0);
}

TEST_F(ViewerTest, TheReadoutShowsThePixelUnderTheMouseAndKeepsTheRatiosWhenGreenIsZero) {
    viewer.GrabImage(picture(200, 100, [](int x, int) { return x < 100 ? QColor(100, 50, 25) : QColor(10, 0, 20); }));
    viewer.ImageDisplayMouseMove({10, 10});
    EXPECT_EQ(text(viewer, "AnsLabel5310XY"), "10, 10");
    EXPECT_EQ(text(viewer, "AnsLabel5310RGB"), "100, 50, 25");
    // The expected figures match 100 / 50 = 2.00, (100 - 25) / 50 = 1.50 and 100 * 25 / 50^2 =
    // 1.00.
    EXPECT_EQ(text(viewer, "AnsLabel5310RGRatio"), "2.00");
    EXPECT_EQ(text(viewer, "AnsLabel5310RsB_GRatio"), "1.50");
    EXPECT_EQ(text(viewer, "AnsLabel5310RB_GG"), "1.00");
    float h, s, v;
    RgbToHsv(100, 50, 25, h, s, v);
    // The same RgbToHsv result, each value with two decimals on its own line.
    EXPECT_EQ(text(viewer, "AnsLabel5310HSV"), QString::asprintf("%.2f\n%.2f\n%.2f", h, s, v));
    viewer.ImageDisplayMouseMove({150, 10});
    EXPECT_EQ(text(viewer, "AnsLabel5310RGB"), "10, 0, 20");
    // At scale 1, x = 150 is in the right half; with green 0 the ratio labels keep their last
    // text.
    EXPECT_EQ(text(viewer, "AnsLabel5310RGRatio"), "2.00") << "G = 0 leaves the ratios";
}

TEST_F(ViewerTest, AFileLoadsWithItsPathAsCaptionAndABadFileIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.png");
    ASSERT_TRUE(test::grey(1300, 700, 60).save(path));
    EXPECT_TRUE(viewer.LoadImage(path));
    EXPECT_EQ(viewer.windowTitle(), path);
    // 1300 wide is shown at scale 1.5, and the caption is the file's path.
    EXPECT_EQ(viewer.displayScale(), 1.5);
    EXPECT_FALSE(viewer.LoadImage(dir.filePath("missing.png")));
    EXPECT_TRUE(prompts.lastText().startsWith("Cannot read the picture")) << prompts.lastText().toStdString();
    // A failed load keeps the picture loaded before.
    EXPECT_EQ(viewer.fullImage().width(), 1300) << "the picture before stays";
}

// ---- the colour error map ---------------------------------------------------

analysis::ccm::LabSet labOf(const analysis::ccm::Patches& p, double chroma = 1.0) {
    // Converts each of the 24 patches to L*a*b* and scales a* and b* by chroma; 0.5 halves them,
    // which the map reports as 50.00% mean camera saturation.
    analysis::ccm::LabSet s;
    for (int i = 0; i < 24; ++i) {
        RgbToLab(std::uint8_t(p.R[i]), std::uint8_t(p.G[i]), std::uint8_t(p.B[i]), s.L[i], s.a[i], s.b[i]);
        s.a[i] *= chroma;
        s.b[i] *= chroma;
    }
    return s;
}

TEST(ColorErrorMap, PlotsBothSetsAndPrintsTheCoresFigures) {
    test::app();
    TColorErrorMapForm map;
    map.targetLab = labOf(analysis::ccm::referencePatches());
    map.cameraLab = labOf(analysis::ccm::referencePatches(), 0.5);
    map.illuminant = 2;
    map.titlePrefix = "A_";
    map.useCiede2000 = true;
    map.show();
    map.DrawErrorMap();
    EXPECT_EQ(map.chart()->title(), "L a*b* A_color error");
    EXPECT_EQ(text(map, "LabelMeanChroma"), "Mean camera saturation = 50.00%");
    EXPECT_TRUE(text(map, "LabelDeltaCabCorr").startsWith(QString::fromUtf8("\u0394C00: mean corr. = 0.00 ; max = 0.00")));
    EXPECT_EQ(text(map, "LabelAccuracyRef"), QString::fromUtf8("Ref. \u0394C00: Mean <= 15, Max <= 20"));
    EXPECT_TRUE(map.findChild<QLabel*>("LabelAccuracyRef")->isVisible());
    // Finds a series by object name, nullptr when none has it.
    auto series = [&map](const char* name) {
        for (QAbstractSeries* s : map.chart()->series())
            if (s->objectName() == name) return static_cast<QScatterSeries*>(s);
        return static_cast<QScatterSeries*>(nullptr);
    };
    QScatterSeries* ideal = series("Ideal");
    QScatterSeries* sample = series("Sample");
    ASSERT_TRUE(ideal && sample);
    EXPECT_EQ(ideal->count(), 24);
    // Each sample point is a camera patch's (a*, b*).
    EXPECT_EQ(sample->at(14), QPointF(map.cameraLab.a[14], map.cameraLab.b[14]));
    auto* axisA = static_cast<QValueAxis*>(map.chart()->axes(Qt::Horizontal).first());
    // The horizontal axis spans the figures' a* range.
    EXPECT_DOUBLE_EQ(axisA->min(), map.figures().aMin);
    EXPECT_DOUBLE_EQ(axisA->max(), map.figures().aMax);

    // The CIE 1976 family hides the reference line.
    map.useCiede2000 = false;
    // With CIE 1976 the label reads ΔE*ab and the reference line is hidden.
    map.DrawErrorMap();
    EXPECT_TRUE(text(map, "LabelDeltaEab").startsWith(QString::fromUtf8("\u0394E*ab: mean = ")));
    EXPECT_FALSE(map.findChild<QLabel*>("LabelAccuracyRef")->isVisible());

    // Unchecking the ideal box hides only the ideal series.
    map.findChild<QCheckBox*>("CheckBoxShowIdeal")->setChecked(false);
    EXPECT_FALSE(ideal->isVisible());
    EXPECT_TRUE(sample->isVisible());
}

}  // namespace
}  // namespace qv::tools
