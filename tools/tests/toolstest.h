#pragma once
// Shared pieces of the measurement-window tests: a QApplication on the
// offscreen platform, a picture source the tests fill themselves, and
// helpers that read what a window shows.
#include <QApplication>
#include <QImage>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "analysis/measurecommon.h"
#include "tools/measurewindow.h"

namespace qv::tools::test {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "qvtools_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

// A main window stand-in: the picture, the ROI, the drawing flag, the crops.
struct FakeSource : TMeasureSource {
    QImage image;
    analysis::Roi roi;
    bool drawing = false;
    QImage crops[2];
    int index = 0;

    FakeSource() { app(); }  // the first member of a fixture: the application before any widget
    const QImage& sourceImage() const override { return image; }
    analysis::Roi roiRect() const override { return roi; }
    bool roiDrawing() const override { return drawing; }
    const QImage& roiImage(int i) const override { return crops[i & 1]; }
    int roiIndex() const override { return index; }
    QWidget* centreOver() const override { return nullptr; }

    // Crops of the current ROI, as the main window takes them per frame.
    void takeCrop() {
        index = 1 - index;
        crops[index] = image.copy(roi.left, roi.top, roi.width(), roi.height());
    }
};

// A 24-bit B, G, R picture whose pixel (x, y) is f(x, y).
inline QImage picture(int w, int h, const std::function<QColor(int, int)>& f) {
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelColor(x, y, f(x, y));
    return img;
}
inline QImage grey(int w, int h, int level) {
    return picture(w, h, [=](int, int) { return QColor(level, level, level); });
}

// One refresh as the timer runs it, waited for: the figures of the picture
// as it is now are shown (a compute already running is finished first).
inline void refresh(TMeasureWindow& w) {
    w.waitForRefresh();
    w.TimerRefreshTimer();
    w.waitForRefresh();
}

// What a grid shows, cell by cell.
inline std::vector<std::vector<std::string>> cells(const QTableWidget* t) { return shownGrid(t).cells; }
inline std::string cell(const QTableWidget* t, int r, int c) {
    const auto g = cells(t);
    return r < int(g.size()) && c < int(g[std::size_t(r)].size()) ? g[std::size_t(r)][std::size_t(c)] : std::string();
}
inline QColor textColour(const QTableWidget* t, int r, int c) { return t->item(r, c)->foreground().color(); }

}  // namespace qv::tools::test
