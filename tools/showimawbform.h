#pragma once
// TFormShowAWB: the white balance statistics view. It shows one picture; the
// engineer drags a rectangle over it (or a page preselects one), the view
// measures the mean R, G, B of the picture inside and tells the page that
// registered with it. A readout follows the pointer: position, R G B, Y Cb
// Cr, H S V and five colour ratios.
//
// One instance for the whole run (FormShowAWB()); pages reach it as a global
// window, take it over with RegisterListener and give it up by registering
// no listener. The listener is called synchronously, on the GUI thread:
// (message, 1, 0) when the user completed a region (the means are ready),
// (message, 0, 0) when Redraw measured the region again.
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "analysis/measurecommon.h"

class QLabel;
class QScrollArea;
class QStatusBar;

namespace qv::tools {

class TAwbImageDisplay;

class TFormShowAWB : public QWidget {
    Q_OBJECT
public:
    explicit TFormShowAWB(QWidget* parent = nullptr);

    using Listener = std::function<void(int message, int wParam, int lParam)>;
    // The page's callback and private message; an empty callback unregisters.
    // The third argument is always 0.
    void RegisterListener(Listener listener, int message, int reserved = 0);
    bool hasListener() const { return bool(listener_); }

    // A copy of `picture` becomes the measured picture, shown at the display
    // size; the region, if one is chosen, is measured again.
    void SetImages(const QImage& picture, const QImage* none = nullptr);
    // Loads a picture file; false (and nothing changed) when it cannot be read.
    bool LoadPicture(const QString& fileName);
    // A centred region covering `percent` of the width and height, chosen as
    // if dragged with the mouse.
    void PreselectRegion(int percent);
    void Redraw();

    // The mouse on the picture, in display coordinates (tests drive these).
    void ImageDisplayMouseDown(QPoint p);
    void ImageDisplayMouseMove(QPoint p);
    void ImageDisplayMouseUp(QPoint p);

    // What the pages read: the means of the last measured region, and
    // whether a region was completed since the last mouse down or clear.
    float meanR = 0, meanG = 0, meanB = 0;
    bool regionChosen = false;

    QImage measuredImage;  // full size, 24-bit R, G, B
    QImage displayImage;
    int imageWidth = 0, imageHeight = 0;
    int displayWidth = 0, displayHeight = 0;
    double scale = 1.0;
    QPoint dragStart, dragEnd;
    bool dragging = false;
    analysis::Roi region;  // display coordinates

    // The texts of the readout (objectName -> text), for tests.
    QString readout(const char* name) const;

private:
    void setPicture(const QImage& picture);
    void showSize();
    void measure();
    void notify(int wParam);
    void showReadout(QPoint p);

    Listener listener_;
    int message_ = 0;
    QScrollArea* scroll_;
    TAwbImageDisplay* display_;
    QStatusBar* status_;
    QLabel* panelResolution_;
    QLabel* panelSize_;
};

// The one statistics view of the run. The application creates it at start
// with the other long-lived windows and installs it; without one installed
// (tests, qvpage) the first call creates one that lives until the process
// ends.
TFormShowAWB& FormShowAWB();
void setFormShowAWB(TFormShowAWB* view);

}  // namespace qv::tools
