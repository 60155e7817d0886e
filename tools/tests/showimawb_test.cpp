// The white balance statistics view: display sizes, the preselected region,
// a dragged region measured and reported to the listener, the readout, and
// pictures loaded from files.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <vector>

#include "tools/showimawbform.h"
#include "tools/tests/toolstest.h"

namespace qv::tools {
namespace {

struct Notice {
    int message, wParam, lParam;
    bool operator==(const Notice&) const = default;
};

class ShowAwbTest : public ::testing::Test {
protected:
    void listen() { view.RegisterListener([this](int m, int w, int l) { notices.push_back({m, w, l}); }, 0x6001); }
    // Left half (R 200, G 100, B 50), right half (R 0, G 0, B 90).
    static QImage halves(int w, int h) {
        QImage img(w, h, QImage::Format_BGR888);
        img.fill(QColor(200, 100, 50));
        for (int y = 0; y < h; ++y)
            for (int x = w / 2; x < w; ++x) img.setPixelColor(x, y, QColor(0, 0, 90));
        return img;
    }
    struct AppFirst {
        AppFirst() { test::app(); }
    } appFirst_;  // the application before any widget
    TFormShowAWB view;
    std::vector<Notice> notices;
};

TEST_F(ShowAwbTest, ShowsLargePicturesSmallerAndMeasuresInSourcePixels) {
    EXPECT_EQ(view.windowTitle(), "AWB: Show image");
    EXPECT_TRUE(view.windowFlags() & Qt::WindowStaysOnTopHint);
    view.SetImages(halves(1280, 720));
    EXPECT_EQ(view.displayWidth, 853);
    EXPECT_EQ(view.displayHeight, 480);
    EXPECT_EQ(view.scale, 1.5);
    EXPECT_EQ(view.displayImage.size(), QSize(853, 480));
    // A grabbed picture's real size, as for a loaded one.
    EXPECT_EQ(view.findChild<QLabel*>("StatusPanelResolution")->text(), "RAW Resolution 1280 X 720");
    EXPECT_EQ(view.findChild<QLabel*>("StatusPanelSize")->text(), "Image Size = 2764800 bytes");
    listen();
    // A region on the left half, dragged from its bottom right to its top left.
    view.ImageDisplayMouseDown(QPoint(300, 300));
    EXPECT_FALSE(view.regionChosen);
    view.ImageDisplayMouseMove(QPoint(100, 100));
    view.ImageDisplayMouseUp(QPoint(100, 100));
    EXPECT_TRUE(view.regionChosen);
    EXPECT_FLOAT_EQ(view.meanR, 200);
    EXPECT_FLOAT_EQ(view.meanG, 100);
    EXPECT_FLOAT_EQ(view.meanB, 50);
    EXPECT_EQ(notices, (std::vector<Notice>{{0x6001, 1, 0}}));
    EXPECT_EQ(view.readout("LabelStartXY"), "300, 300");
    EXPECT_EQ(view.readout("LabelEndXY"), "100, 100");

    // A new picture measures the same region again and says so.
    QImage grey(1280, 720, QImage::Format_BGR888);
    grey.fill(QColor(60, 70, 80));
    view.SetImages(grey);
    EXPECT_FLOAT_EQ(view.meanB, 80);
    EXPECT_EQ(notices.back(), (Notice{0x6001, 0, 0}));
    view.RegisterListener({}, 0x6001);
    view.PreselectRegion(25);
    EXPECT_EQ(notices.size(), 2u) << "nobody listens any more";
}

TEST_F(ShowAwbTest, PreselectIsCentredAndTheReadoutFollowsThePointer) {
    view.SetImages(halves(1000, 600));
    EXPECT_EQ(view.scale, 1.0);
    listen();
    view.PreselectRegion(25);
    EXPECT_EQ(view.region.left, 375);
    EXPECT_EQ(view.region.top, 225);
    EXPECT_EQ(view.region.right, 625);
    EXPECT_EQ(view.region.bottom, 375);
    EXPECT_EQ(notices.size(), 1u);
    // 125 of the 251 columns are the left half.
    EXPECT_NEAR(view.meanR, 200.0 * 125 / 251, 1e-3);

    view.ImageDisplayMouseMove(QPoint(10, 20));
    EXPECT_EQ(view.readout("LabelXY"), "10, 20");
    EXPECT_EQ(view.readout("LabelRGB"), "200, 100, 50");
    EXPECT_EQ(view.readout("LabelR2G"), "2.00");
    EXPECT_EQ(view.readout("LabelRaB2G"), "2.50");
    EXPECT_EQ(view.readout("LabelR2GmB2G"), "1.00");
    view.ImageDisplayMouseMove(QPoint(900, 20));  // G = 0: the ratios keep their text
    EXPECT_EQ(view.readout("LabelRGB"), "0, 0, 90");
    EXPECT_EQ(view.readout("LabelR2G"), "2.00");
}

TEST_F(ShowAwbTest, LoadsPictureFilesAndRefusesWhatItCannotRead) {
    QTemporaryDir dir;
    const QString file = dir.filePath("patch.png");
    ASSERT_TRUE(halves(1920, 1080).save(file));
    ASSERT_TRUE(view.LoadPicture(file));
    EXPECT_EQ(view.scale, 2.0);
    EXPECT_EQ(view.displayImage.size(), QSize(960, 540));
    EXPECT_EQ(view.windowTitle(), file);
    EXPECT_EQ(view.findChild<QLabel*>("StatusPanelResolution")->text(), "RAW Resolution 1920 X 1080");
    EXPECT_EQ(view.findChild<QLabel*>("StatusPanelSize")->text(), "Image Size = 6220800 bytes");
    EXPECT_FALSE(view.LoadPicture(dir.filePath("missing.png")));
    EXPECT_EQ(view.imageWidth, 1920) << "a failed load keeps the picture";
}

}  // namespace
}  // namespace qv::tools
