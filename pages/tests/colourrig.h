#pragma once
// What the colour page tests share: the image viewer and the colour error
// map installed as the application installs them, the simulator's live
// picture as the main window's current picture (full-range YUV, the
// "256 Level" conversion), and the drag an engineer makes over the chart.
#include <QImage>
#include <memory>
#include <vector>

#include "imaging/formatconversion.h"
#include "pages/propertypagebase.h"
#include "pages/tests/simrig.h"
#include "sim/scene.h"
#include "tools/colorerrorform.h"
#include "tools/colourwindows.h"
#include "tools/showimageform.h"

namespace qv::pages::test {

// A picture of the live camera through the device's image connection.
inline QImage grabPicture(SimRig& rig) {
    int w = 0, h = 0;
    if (!rig.dev->GetFrameSize(w, h)) return {};
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 2);
    if (rig.dev->GrabFrame(frame.data(), std::uint32_t(frame.size())) != frame.size()) return {};
    QImage img(w, h, QImage::Format_BGR888);
    std::vector<std::uint8_t> bgr(std::size_t(w) * h * 3);
    UyvyToBgrFull(frame.data(), bgr.data(), w, h, true);
    for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), bgr.data() + std::size_t(y) * w * 3, std::size_t(w) * 3);
    return img;
}

// The shared windows, installed for the test's lifetime; the main window's
// picture is a fresh grab each time a page asks.
struct ColourWindowsRig {
    explicit ColourWindowsRig(SimRig& rig) : viewer(std::make_unique<tools::TFormShowImage>()),
                                             map(std::make_unique<tools::TColorErrorMapForm>()) {
        tools::setColourWindows({viewer.get(), map.get()});
        setMainPictureSource({[&rig] { return grabPicture(rig); }, [] { return false; }});
    }
    ~ColourWindowsRig() {
        tools::setColourWindows({});
        setMainPictureSource({});
    }

    // The drag over the simulator's chart, in the viewer's display pixels:
    // from the chart's top left corner to its bottom right.
    void dragOverChart() {
        const QImage& full = viewer->fullImage();
        const double s = viewer->displayScale();
        const sim::Rect first = sim::chartPatchRect(0, full.width(), full.height());
        const sim::Rect last = sim::chartPatchRect(23, full.width(), full.height());
        // A patch fills 76 % of its cell: the cell runs 12 % beyond it each way.
        const double cw = first.w / 0.76, ch = first.h / 0.76;
        const QPoint from(int((first.x - 0.12 * cw) / s), int((first.y - 0.12 * ch) / s));
        const QPoint to(int((last.x + last.w + 0.12 * cw) / s), int((last.y + last.h + 0.12 * ch) / s));
        viewer->ImageDisplayMouseDown(from);
        viewer->ImageDisplayMouseMove((from + to) / 2);
        viewer->ImageDisplayMouseMove(to);
        viewer->ImageDisplayMouseUp(to);
    }

    std::unique_ptr<tools::TFormShowImage> viewer;
    std::unique_ptr<tools::TColorErrorMapForm> map;
};

}  // namespace qv::pages::test
