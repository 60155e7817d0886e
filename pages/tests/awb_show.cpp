// Not a test: opens the white balance page of a chip on an in-process
// simulator (the colour chart under A), takes the grey patch's sample through
// the statistics view with a region drawn, and saves pictures of the page and
// the view (and of the whole screen) into the folder given as the first
// argument. For looking at them as a user sees them (xcb under Xvfb).
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <cstring>

#include "imaging/formatconversion.h"
#include "pages/qv5310/qv5310_awb.h"
#include "pages/tests/simrig.h"
#include "sim/scene.h"
#include "tools/showimawbform.h"

int main(int argc, char** argv) {
    QApplication a(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    using namespace qv;
    pages::test::SimRig rig(0x5330);
    if (!rig.ready()) return 1;
    rig.server.control("light A");
    std::vector<std::uint8_t> frame;
    auto live = [&] {
        const std::size_t n = rig.server.camera().produceFrame(frame);
        const int w = rig.server.camera().width(), h = rig.server.camera().height();
        QImage img(w, h, QImage::Format_BGR888);
        std::vector<std::uint8_t> bgr(n / 2 * 3);
        UyvyToBgrFull(frame.data(), bgr.data(), w, h, true);
        for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), bgr.data() + std::size_t(y) * w * 3, std::size_t(w) * 3);
        return img;
    };
    for (int i = 0; i < 30; ++i) live();
    pages::setMainPictureSource({live, {}});
    pages::TfrmQV5310AWB page;
    page.device = rig.dev.get();
    page.PageOpen(rig.file("show.cfg", "[INFO]\nISP=ISP610\n"));
    page.show();
    page.ButtonAWBInitClick();
    for (int i = 0; i < 30; ++i) live();
    page.SampleButtonClick(2);
    tools::TFormShowAWB& view = tools::FormShowAWB();
    const sim::Rect patch = sim::chartPatchRect(21, view.imageWidth, view.imageHeight);
    auto d = [&](int v) { return int(v / view.scale); };
    view.move(page.x() + 620, 0);
    view.ImageDisplayMouseDown(QPoint(d(patch.x + patch.w / 4), d(patch.y + patch.h / 4)));
    view.ImageDisplayMouseMove(QPoint(d(patch.x + patch.w * 3 / 4), d(patch.y + patch.h * 3 / 4)));
    view.ImageDisplayMouseUp(QPoint(d(patch.x + patch.w * 3 / 4), d(patch.y + patch.h * 3 / 4)));
    view.ImageDisplayMouseMove(QPoint(d(patch.x + patch.w / 2), d(patch.y + patch.h / 2)));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    page.grab().save(out + "/awb_page.png");
    view.grab().save(out + "/awb_view.png");
    if (QScreen* s = QGuiApplication::primaryScreen()) s->grabWindow(0).save(out + "/awb_screen.png");
    page.ButtonApplyClick();
    return 0;
}
