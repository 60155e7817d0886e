// The main window without a camera: settings, the information grid, the
// connection dialog and the picture area (zoom, readout, ROI, utilities).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/connectingform.h"
#include "app/picturearea.h"
#include "app/options.h"
#include "app/settings.h"
#include "apptest.h"

using namespace qvtest;
using qv::app::TFormMain;
using qv::app::TRect;

namespace {

std::unique_ptr<TFormMain> windowWithPicture(Env& env, int w = 400, int h = 300) {
    auto win = env.window();
    env.prompter.openPaths.push_back(makePicture(env, w, h));
    win->BtnLoadImageClick();
    return win;
}

}  // namespace

TEST(Settings, DefaultsRoundTripAndOutOfRangeKind) {
    Env env;
    QSettings s(env.settingsPath(), QSettings::IniFormat);
    qv::app::ToolSettings d = qv::app::ReadToolSettings(s);
    EXPECT_EQ(d.configFile, QStringLiteral("Unknow"));
    EXPECT_EQ(d.sourceType, 0);
    EXPECT_EQ(d.portNo, 8888);
    EXPECT_EQ(d.connectMode, 0);
    EXPECT_TRUE(d.stream.startsWith(QStringLiteral("rtsp://")));
    EXPECT_TRUE(d.stream.endsWith(QStringLiteral("/live/ch00_0")));
    qv::app::ToolSettings v{QStringLiteral("/x/y.cfg"), 1, QStringLiteral("10.0.0.7"), 9000,
                            QStringLiteral("rtsp://10.0.0.7/live/ch00_0"), 1, QStringLiteral("/dev/pts/7,/tmp/box")};
    qv::app::WriteToolSettings(s, v);
    QSettings again(env.settingsPath(), QSettings::IniFormat);
    const auto r = qv::app::ReadToolSettings(again);
    EXPECT_EQ(r.configFile, v.configFile);
    EXPECT_EQ(r.sourceType, 1);
    EXPECT_EQ(r.deviceIP, v.deviceIP);
    EXPECT_EQ(r.portNo, 9000);
    EXPECT_EQ(r.stream, v.stream);
    EXPECT_EQ(r.connectMode, 1);
    // A stream password never reaches the settings file; the user name does.
    v.stream = QStringLiteral("rtsp://admin:s3cret@10.0.0.7/live/ch00_0");
    qv::app::WriteToolSettings(s, v);
    QFile file(env.settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret"));
    QSettings reread(env.settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(qv::app::ReadToolSettings(reread).stream, QStringLiteral("rtsp://admin@10.0.0.7/live/ch00_0"));
    EXPECT_EQ(r.serialPorts, v.serialPorts);
    qv::app::AppOptions o;
    ASSERT_TRUE(qv::app::ParseAppOptions({QStringLiteral("qvisptool"), QStringLiteral("--serial-port"), QStringLiteral("/dev/pts/4"),
                                          QStringLiteral("--serial-port"), QStringLiteral("/tmp/box")},
                                         o, nullptr));
    EXPECT_EQ(o.serialPorts, (QStringList{QStringLiteral("/dev/pts/4"), QStringLiteral("/tmp/box")}));
    for (int bad : {5, -1, 2}) {
        again.setValue(QStringLiteral("SourceType"), bad);
        EXPECT_EQ(qv::app::ReadToolSettings(again).sourceType, 0) << bad;
    }
}

TEST(Settings, StartUpRowsFromTheSettings) {
    Env env;
    {
        QSettings s(env.settingsPath(), QSettings::IniFormat);
        s.setValue(QStringLiteral("SourceType"), 5);
        s.setValue(QStringLiteral("DeviceIP"), QStringLiteral("10.1.2.3"));
        s.setValue(QStringLiteral("PortNo"), 7777);
    }
    auto opts = env.options();
    opts.host.clear();
    opts.port = -1;
    TFormMain w(opts);
    EXPECT_EQ(w.InfoStr(qv::app::RowDevice), QStringLiteral("QV5330"));
    EXPECT_EQ(w.currentCfgPath, QStringLiteral("Unknow"));
    EXPECT_EQ(w.InfoStr(qv::app::RowConfigFile), QStringLiteral("Unknow"));
    EXPECT_EQ(w.InfoStr(qv::app::RowDeviceIP), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(w.InfoStr(qv::app::RowDevicePort), QStringLiteral("7777"));
    // The command line wins over the settings for this run.
    TFormMain w2(env.options(4321));
    EXPECT_EQ(w2.InfoStr(qv::app::RowDevicePort), QStringLiteral("4321"));
    EXPECT_EQ(w2.InfoStr(qv::app::RowDeviceIP), QStringLiteral("127.0.0.1"));
}

TEST(Layout, SidePanelAndGrid) {
    Env env;
    auto w = env.window();
    auto* grid = w->findChild<QTableWidget*>(QStringLiteral("StrGridInfo"));
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->rowCount(), 15);
    ASSERT_EQ(grid->columnCount(), 2);
    const QStringList labels = {"Property", "Device", "ISP Version", "Sensor", "Device IP", "Device Port",
                                "Config File", "Mode", "Frame Count", "FPS", "Pixel", "RGB", "YUV", "HSV", "Zoom"};
    for (int r = 0; r < 15; ++r) EXPECT_EQ(grid->item(r, 0)->text(), labels[r]);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Value"));
    auto* cfg = w->findChild<QGroupBox*>(QStringLiteral("RadioGroupCfg"));
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->title(), QStringLiteral("Config Switch"));
    EXPECT_FALSE(cfg->isEnabled());
    auto* yuv = w->findChild<QGroupBox*>(QStringLiteral("RadioGroupYUVLevel"));
    ASSERT_TRUE(yuv);
    EXPECT_EQ(yuv->title(), QStringLiteral("YUV Level"));
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("RadioGroupYUVLevelItem0"))->isChecked());
    auto* cat = w->findChild<QGroupBox*>(QStringLiteral("CategoryButtons1"));
    ASSERT_TRUE(cat);
    EXPECT_EQ(cat->title(), QStringLiteral("Image Analysis"));
    QStringList items;
    for (auto* b : cat->findChildren<QPushButton*>()) items << b->text();
    EXPECT_EQ(items, QStringList({"Level Meter", "Average Info", "Vector Scope", "Spatial Noise", "Histogram",
                                  "Vignetting", "Temporal Noise"}));
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("ScrBoxDisplay")));
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("ImgDisplay")));
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("ShapeROI")));
    EXPECT_GE(w->minimumWidth(), 800);
}

TEST(Dialog, ModesExamplesAndStreamHost) {
    Env env;
    qv::app::TdlgSetServer d;
    d.setToolDir(env.toolDir());
    d.mode = 1;
    d.addressYuv = QStringLiteral("127.0.0.1");
    d.addressStream = QStringLiteral("rtsp://127.0.0.1/live/ch00_0");
    d.edtPort->setText(QStringLiteral("8888"));
    d.prepare();
    // No stream player next to the tool: "YUV" only, mode 1 becomes 0.
    EXPECT_EQ(d.ComboBox1->count(), 1);
    EXPECT_EQ(d.mode, 0);
    EXPECT_EQ(d.edtServerIP->text(), QStringLiteral("127.0.0.1"));
    QDir(env.toolDir()).mkpath(QStringLiteral("RTSP"));
    QFile player(env.file(QStringLiteral("RTSP/RTSP")));
    ASSERT_TRUE(player.open(QIODevice::WriteOnly));
    player.close();
    d.mode = 1;
    d.prepare();
    EXPECT_EQ(d.ComboBox1->count(), 1);  // a player the tool cannot run is no player
    player.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    d.mode = 1;
    d.prepare();
    ASSERT_EQ(d.ComboBox1->count(), 2);
    EXPECT_EQ(d.ComboBox1->itemText(1), QStringLiteral("Stream"));
    EXPECT_EQ(d.mode, 1);
    EXPECT_TRUE(d.LabelIPExample->text().startsWith(QStringLiteral("rtsp://")));
    EXPECT_TRUE(d.LabelIPExample->text().contains(QStringLiteral("\nhttp://")));
    EXPECT_EQ(d.edtServerIP->text(), QStringLiteral("rtsp://127.0.0.1/live/ch00_0"));
    d.edtServerIP->setText(QStringLiteral("rtsp://10.0.0.9:554/live/ch00_0"));
    d.btnOK->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.resultHost, QStringLiteral("10.0.0.9"));  // the stream's port is not the camera's
    EXPECT_EQ(d.addressStream, QStringLiteral("rtsp://10.0.0.9:554/live/ch00_0"));

    EXPECT_EQ(qv::app::TdlgSetServer::StreamHost(QStringLiteral("rtsp://host")), QStringLiteral("host"));
    EXPECT_EQ(qv::app::TdlgSetServer::StreamHost(QStringLiteral("rtsp://u:p@host:554/x")), QStringLiteral("host"));
    EXPECT_EQ(qv::app::TdlgSetServer::StreamHost(QStringLiteral("http://[::1]:8080/x")), QStringLiteral("::1"));
    EXPECT_EQ(qv::app::TdlgSetServer::StreamHost(QStringLiteral("host/live")), QString());
    // Without "://" the dialog refuses and stays open.
    d.setResult(0);
    d.edtServerIP->setText(QStringLiteral("10.0.0.9/live/ch00_0"));
    d.btnOK->click();
    EXPECT_EQ(d.result(), 0);
    ASSERT_FALSE(env.prompter.messages.empty());
    EXPECT_TRUE(env.prompter.lastText().contains(QStringLiteral("rtsp://")));
}

TEST(Dialog, ConnectingWindowTicks) {
    qvtest::app();
    qv::app::TFormConnecting f;
    f.SetTimeout(1000);
    EXPECT_EQ(f.ticksLeft(), 11);
    std::atomic<bool> seen{false};
    f.setEventFlag(&seen);
    f.show();
    for (int i = 0; i < 11; ++i) f.Timer1Timer();
    EXPECT_TRUE(f.isVisible());
    f.Timer1Timer();  // the 12th tick ends it
    EXPECT_FALSE(f.isVisible());
    f.SetTimeout(1000);
    f.show();
    f.Timer1Timer();
    EXPECT_TRUE(f.isVisible());
    seen = true;
    f.Timer1Timer();
    EXPECT_FALSE(f.isVisible());
}

TEST(Picture, LoadImageAndZoomTable) {
    Env env;
    auto w = windowWithPicture(env);
    EXPECT_EQ(w->frameWidth, 400);
    EXPECT_EQ(w->frameHeight, 300);
    EXPECT_EQ(w->InfoStr(qv::app::RowZoom), QStringLiteral("1.0X"));
    EXPECT_EQ(w->ImgDisplay->size(), QSize(400, 300));
    const QStringList up = {"1.25X", "1.50X", "2.00X", "2.50X", "3.00X", "3.50X", "4.00X", "4.00X"};
    for (const QString& z : up) {
        w->SetInfoStr(qv::app::RowZoom, QString());
        w->BtnZoomInClick();
        EXPECT_EQ(w->InfoStr(qv::app::RowZoom), z);  // rewritten even at the end
    }
    EXPECT_EQ(w->zoomIndex, 12);
    EXPECT_EQ(w->ImgDisplay->size(), QSize(1600, 1200));
    w->BtnZoomResetClick();
    EXPECT_EQ(w->InfoStr(qv::app::RowZoom), QStringLiteral("1.0X"));
    const QStringList down = {"0.80X", "0.75X", "0.50X", "0.25X", "0.15X", "0.15X"};
    for (const QString& z : down) {
        w->BtnZoomOutClick();
        EXPECT_EQ(w->InfoStr(qv::app::RowZoom), z);
    }
    EXPECT_EQ(w->zoomIndex, 0);
    EXPECT_EQ(w->ImgDisplay->size(), QSize(60, 45));
    // A missing file or a cancelled dialog changes nothing.
    env.prompter.openPaths.push_back(env.file(QStringLiteral("nope.png")));
    w->BtnLoadImageClick();
    w->BtnLoadImageClick();
    EXPECT_EQ(w->frameWidth, 400);
}

TEST(Picture, PixelReadout) {
    Env env;
    auto w = windowWithPicture(env, 800, 600);
    sendMouse(w->ImgDisplay, QEvent::MouseMove, 10, 20);
    EXPECT_EQ(w->InfoStr(qv::app::RowPixel), QStringLiteral("(10,20)"));
    EXPECT_EQ(w->InfoStr(qv::app::RowRGB), QStringLiteral("10,20,77"));
    EXPECT_FALSE(w->InfoStr(qv::app::RowYUV).isEmpty());
    EXPECT_FALSE(w->InfoStr(qv::app::RowHSV).isEmpty());
    for (int i = 0; i < 5; ++i) w->BtnZoomOutClick();
    ASSERT_EQ(w->zoom, 0.15f);
    sendMouse(w->ImgDisplay, QEvent::MouseMove, 15, 15);
    EXPECT_EQ(w->InfoStr(qv::app::RowPixel), QStringLiteral("(100,100)"));
    w->BtnZoomResetClick();
    // A live 24-bit frame at 0.5: each shown pixel is the mean of 2 x 2.
    w->sourceImage = QImage(800, 600, QImage::Format_BGR888);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) w->sourceImage.setPixelColor(x, y, QColor(x % 256, y % 256, 77));
    for (int i = 0; i < 3; ++i) w->BtnZoomOutClick();
    ASSERT_EQ(w->zoom, 0.5f);
    w->SourceImageChanged();
    sendMouse(w->ImgDisplay, QEvent::MouseMove, 10, 30);
    EXPECT_EQ(w->InfoStr(qv::app::RowPixel), QStringLiteral("(20,60)"));
    EXPECT_EQ(w->InfoStr(qv::app::RowRGB), QStringLiteral("21,61,77"));  // (20+21+20+21)/4 rounded
    w->BtnZoomResetClick();
    w->BtnZoomInClick();  // 1.25
    sendMouse(w->ImgDisplay, QEvent::MouseMove, 50, 25);
    EXPECT_EQ(w->InfoStr(qv::app::RowPixel), QStringLiteral("(40,20)"));
    EXPECT_EQ(w->InfoStr(qv::app::RowRGB), QStringLiteral("40,20,77"));
    // Shown pixel 51 covers a quarter of source pixel 40 and three quarters of 41.
    sendMouse(w->ImgDisplay, QEvent::MouseMove, 51, 25);
    EXPECT_EQ(w->InfoStr(qv::app::RowRGB), QStringLiteral("41,20,77"));
    // What is painted is what is read out.
    const QImage painted = w->ImgDisplay->grab(QRect(40, 20, 16, 8)).toImage();
    const QImage computed = w->view().enlargedPart(QRect(40, 20, 16, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(painted.pixel(x, y) & 0xffffff, computed.pixel(x, y) & 0xffffff);
}

struct DragCase {
    const char* name;
    int x0, y0, x1, y1;
};

inline void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class RoiDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(RoiDrag, AllFourDirectionsGiveTheSameRect) {
    Env env;
    auto w = windowWithPicture(env);
    const DragCase c = GetParam();
    drag(w->ImgDisplay, c.x0, c.y0, c.x1, c.y1);
    EXPECT_FALSE(w->ShapeROI->isHidden());
    EXPECT_FALSE(w->roiDrawing());
    EXPECT_EQ(w->roiRect, (TRect{51, 31, 99, 79}));
    EXPECT_EQ(w->roiImages[0].size(), QSize(48, 48));
    EXPECT_EQ(w->roiImages[1].size(), QSize(48, 48));
    EXPECT_EQ(w->roiImages[0].pixelColor(0, 0), QColor(51, 31, 77));
}

INSTANTIATE_TEST_SUITE_P(Directions, RoiDrag,
                         ::testing::Values(DragCase{"DownRight", 51, 31, 99, 79}, DragCase{"UpLeft", 100, 80, 50, 30},
                                           DragCase{"DownLeft", 100, 31, 50, 79}, DragCase{"UpRight", 51, 80, 99, 30}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Picture, RoiCutAtTheTopLeftEdgeAndThe65Case) {
    Env env;
    auto w = windowWithPicture(env);
    drag(w->ImgDisplay, 30, 20, -10, -5);
    EXPECT_EQ(w->roiRect.Left, 0);
    EXPECT_EQ(w->roiRect.Top, 0);
    EXPECT_EQ(w->ShapeROI->x(), 0);
    EXPECT_EQ(w->ShapeROI->y(), 0);
    // A 65 x 65 frame at 1:1 is 64 x 64 pixels of picture.
    drag(w->ImgDisplay, 10, 10, 74, 74);
    EXPECT_EQ(w->roiRect.Right - w->roiRect.Left, 64);
    EXPECT_EQ(w->roiRect.Bottom - w->roiRect.Top, 64);
    EXPECT_EQ(w->roiImages[0].size(), QSize(64, 64));
    // Beyond the right and bottom edge the frame stops at the picture.
    drag(w->ImgDisplay, 350, 250, 900, 900);
    EXPECT_EQ(w->roiRect, (TRect{350, 250, 399, 299}));
    // A tiny ROI moves roiRect but not the crops.
    drag(w->ImgDisplay, 5, 5, 7, 7);
    EXPECT_EQ(w->roiRect, (TRect{5, 5, 7, 7}));
    EXPECT_EQ(w->roiImages[0].size(), QSize(49, 49));
}

TEST(Picture, RoiAtZoomAndReplacedAfterZoom) {
    Env env;
    auto w = windowWithPicture(env);
    w->BtnZoomInClick();
    w->BtnZoomInClick();  // 1.5
    drag(w->ImgDisplay, 30, 60, 179, 209);
    EXPECT_EQ(w->roiRect, (TRect{20, 40, 119, 139}));
    w->BtnZoomResetClick();
    EXPECT_EQ(w->ShapeROI->geometry(), QRect(20, 40, 99, 99));
    EXPECT_FALSE(w->roiDrawing());
}

TEST(Picture, DragStartedOnTheFrameItself) {
    Env env;
    auto w = windowWithPicture(env);
    drag(w->ImgDisplay, 100, 100, 199, 199);
    // Press inside the frame at (10, 10) of it: the frame jumps there, and the
    // moves that follow are relative to where it now is.
    drag(w->ShapeROI, 10, 10, 40, 40);
    EXPECT_EQ(w->roiRect, (TRect{110, 110, 149, 149}));
}

TEST(Picture, RoiCropsFollowEveryFrame) {
    Env env;
    auto w = windowWithPicture(env);
    drag(w->ImgDisplay, 10, 10, 29, 29);
    const int before = w->roiIndex;
    w->SourceImageChanged();
    EXPECT_EQ(w->roiIndex, 1 - before);
    w->SourceImageChanged();
    EXPECT_EQ(w->roiIndex, before);
}

TEST(Picture, UtilitiesNeedAPictureAndAFrameWiderThanOnePixel) {
    Env env;
    auto w = env.window();
    // The measurement windows listen from the start, so the buttons are enabled at once.
    auto* histogram = w->findChild<QPushButton*>(QStringLiteral("UtilHistogram"));
    ASSERT_TRUE(histogram);
    EXPECT_TRUE(histogram->isEnabled());
    std::vector<int> opened;
    QObject::connect(w.get(), &TFormMain::utilityRequested, [&](int i) { opened.push_back(i); });
    EXPECT_TRUE(histogram->toolTip().isEmpty());
    w->UtilityClick(0);
    EXPECT_TRUE(opened.empty());  // no picture
    env.prompter.openPaths.push_back(makePicture(env, 200, 100));
    w->BtnLoadImageClick();
    w->UtilityClick(0);
    EXPECT_TRUE(opened.empty());  // no frame
    sendMouse(w->ImgDisplay, QEvent::MouseButtonPress, 10, 10);
    sendMouse(w->ImgDisplay, QEvent::MouseButtonRelease, 10, 10);
    w->UtilityClick(1);
    EXPECT_TRUE(opened.empty());  // 1 pixel wide
    drag(w->ImgDisplay, 10, 10, 40, 40);
    auto* b = w->findChild<QPushButton*>(QStringLiteral("UtilHistogram"));
    ASSERT_TRUE(b);
    b->click();
    EXPECT_EQ(opened, std::vector<int>{4});
}

TEST(Picture, ReadoutGoesOnOverTheRoiFrame) {
    Env env;
    auto w = windowWithPicture(env);
    w->serverDialogRunner = cancelDialog;
    w->SetToolbarState(2);  // so the cancelled first connect does not close the window
    w->resize(900, 650);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    drag(w->ImgDisplay, 50, 50, 149, 149);
    ASSERT_FALSE(w->ShapeROI->isHidden());
    // A real move without a button, inside the frame: the frame is the widget under the mouse.
    QTest::mouseMove(w->ImgDisplay, QPoint(60, 70));
    pump(20);
    EXPECT_EQ(w->InfoStr(qv::app::RowPixel), QStringLiteral("(60,70)"));
    EXPECT_EQ(w->InfoStr(qv::app::RowRGB), QStringLiteral("60,70,77"));
    EXPECT_EQ(w->roiRect, (TRect{50, 50, 149, 149}));  // reading out moves nothing
}

TEST(Picture, SaveImageWithNothingToSaveSaysSoBeforeTheDialog) {
    Env env;
    auto w = env.window();
    w->BtnPictureSaveClick();
    EXPECT_TRUE(env.prompter.saw(QStringLiteral("There is no picture to save.")));
    EXPECT_TRUE(env.prompter.proposedSavePaths.isEmpty());
}

TEST(Dialog, CameraAddressWithAPort) {
    Env env;
    qv::app::TdlgSetServer d;
    d.setToolDir(env.toolDir());
    d.mode = 0;
    d.addressYuv = QStringLiteral("127.0.0.1");
    d.edtPort->setText(QStringLiteral("8888"));
    d.prepare();
    d.edtServerIP->setText(QStringLiteral("127.0.0.1:39049"));
    d.btnOK->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.resultHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.portText, QStringLiteral("39049"));
    EXPECT_EQ(d.addressYuv, QStringLiteral("127.0.0.1"));  // the address is stored without the port
    for (const char* bad : {"127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:", "127.0.0.1:80x"}) {
        d.setResult(0);
        env.prompter.messages.clear();
        d.edtServerIP->setText(QLatin1String(bad));
        d.btnOK->click();
        EXPECT_EQ(d.result(), 0) << bad;  // refused, the dialog stays open
        EXPECT_TRUE(env.prompter.lastText().contains(QStringLiteral("1 to 65535"))) << bad;
    }
}

TEST(Dialog, FileDialogsOpenOverTheWindowInTheFolderLastUsedForTheirKind) {
    Env env;
    QDir(env.toolDir()).mkpath(QStringLiteral("pictures"));
    const QString picture = makePicture(env, 40, 30, "pictures/a.png");
    {
        auto w = env.window();
        env.prompter.openPaths.push_back(picture);
        w->BtnLoadImageClick();
        ASSERT_EQ(env.prompter.fileDialogParents.size(), 1u);
        EXPECT_EQ(env.prompter.fileDialogParents[0], w.get());
    }
    // The next run starts "Load Image" where the last picture came from.
    auto w = env.window();
    w->BtnLoadImageClick();
    ASSERT_EQ(env.prompter.openDirs.size(), 2);
    EXPECT_EQ(env.prompter.openDirs[1], QFileInfo(picture).absolutePath());
}

TEST(Layout, NothingOverlapsAtTheMinimumSize) {
    Env env;
    auto w = windowWithPicture(env, 640, 480);
    w->serverDialogRunner = cancelDialog;
    w->SetToolbarState(2);  // so the cancelled first connect does not close the window
    w->resize(800, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    pump(50);
    EXPECT_EQ(w->size(), QSize(800, 600));
    const auto inWindow = [&](QWidget* c) { return QRect(c->mapTo(w.get(), QPoint(0, 0)), c->size()); };
    const QRect grid = inWindow(w->StrGridInfo), utilities = inWindow(w->CategoryButtons1);
    EXPECT_LE(grid.bottom(), utilities.top()) << "grid ends at " << grid.bottom() << ", utilities start at "
                                              << utilities.top();
    EXPECT_FALSE(inWindow(w->RadioGroupYUVLevel).intersects(grid));
    // The tool bar's last buttons do not fit: its extension button offers them.
    auto* more = w->ToolBar1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more);
    for (QToolButton* b : w->ToolBar1->findChildren<QToolButton*>()) {
        if (b == more || b->objectName().isEmpty()) continue;
        const bool shown = b->isVisible() && w->ToolBar1->rect().contains(b->geometry());
        EXPECT_TRUE(shown || more->isVisible()) << b->objectName().toStdString();
    }
    shot(*w, "800x600");
}
