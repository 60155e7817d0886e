// Not a test: the colour correction page of a chip on an in-process
// simulator (the colour chart under D65, or the light given as the second
// argument): Init, the live picture grabbed into the image viewer, the grid
// dragged over the chart, Analysis. Saves pictures of the viewer with its
// grid, the colour error map and the page (and of the whole screen) into the
// folder given as the first argument. For looking at them as a user sees
// them (xcb under Xvfb).
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>

#include "pages/qv5310/qv5310_colorcorrection.h"
#include "pages/tests/colourrig.h"

int main(int argc, char** argv) {
    QApplication a(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const std::string light = argc > 2 ? argv[2] : "D65";
    using namespace qv;
    pages::test::SimRig rig(0x5330);
    if (!rig.ready()) return 1;
    rig.server.control("light " + light);
    rig.dev->versionMajor = 1;
    rig.dev->versionMinor = 3;
    pages::test::ColourWindowsRig windows(rig);
    pages::TfrmQV5310ColorCorrection page;
    page.device = rig.dev.get();
    page.PageOpen(rig.file("show.cfg", ""));
    page.show();
    page.ButtonCCInitClick();
    // Init set unity gains: the camera's own white balance back on, so the
    // chart is seen as it would be after the balance has been tuned.
    const std::int32_t on = 1;
    rig.dev->IoctlWrite(AWB_IOC_SET_ENABLE, &on, sizeof on);
    for (int i = 0; i < 30; ++i) pages::test::grabPicture(rig);
    page.ButtonGrabImageClick();
    windows.dragOverChart();
    page.ButtonAnalysisClick();
    windows.viewer->move(0, 0);
    windows.map->move(windows.viewer->width() + 10, 0);
    page.move(0, windows.viewer->height() + 40);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    windows.viewer->grab().save(out + "/colour_viewer.png");
    windows.map->grab().save(out + "/colour_errormap.png");
    page.grab().save(out + "/colour_page.png");
    if (QScreen* s = QGuiApplication::primaryScreen()) s->grabWindow(0).save(out + "/colour_screen.png");
    page.ButtonCCFinishClick();
    return 0;
}
