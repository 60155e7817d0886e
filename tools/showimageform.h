#pragma once
// TFormShowImage: the image viewer the colour pages measure a chart with.
//
// A page sets patchTarget (three arrays of 24 means it owns), hands the
// viewer a picture (LoadImage from a file, GrabImage from the main window's
// latest frame) and shows it. The engineer drags a rectangle over the chart
// on the reduced display; a 6 x 4 grid of patch rectangles follows the
// mouse, and on release every patch is averaged over the full-resolution
// picture into patchTarget (analysis/patches). A readout beside the picture
// shows position, RGB, YCbCr, HSV and colour ratios under the mouse.
//
// The window lives from start-up to exit; a new picture replaces the old.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "analysis/ccm.h"
#include "analysis/patches.h"
#include "imaging/image.h"

class QLabel;
class QScrollArea;
class QStatusBar;

namespace qv::tools {

class TImageDisplay;

class TFormShowImage : public QWidget {
    Q_OBJECT
public:
    explicit TFormShowImage(QWidget* parent = nullptr);
    ~TFormShowImage() override;

    // Where a release writes the 24 patch means (index row x 6 + column);
    // set by the page that asked, not owned. Nothing is written while null.
    analysis::ccm::Patches* patchTarget = nullptr;

    // A picture file in any format Qt reads; the caption becomes the path.
    // False (and the user told) when the file cannot be read.
    bool LoadImage(const QString& path);
    // The main window's current picture; the caption becomes "Grab Image".
    // False for an empty picture.
    bool GrabImage(const QImage& image);

    // The mouse on the displayed picture, in display pixels (the display
    // widget's events call these; tests call them directly).
    void ImageDisplayMouseDown(QPoint at);
    void ImageDisplayMouseMove(QPoint at);
    void ImageDisplayMouseUp(QPoint at);

    const QImage& fullImage() const { return fullImage_; }
    const QImage& displayImage() const { return displayImage_; }
    double displayScale() const { return display_.scale; }
    const analysis::patches::Layout& patchRects() const { return patchRects_; }
    const analysis::patches::Measurement& measurement() const { return measurement_; }
    bool dragging() const { return dragging_; }

    static constexpr int kPatchCols = analysis::patches::kCols;
    static constexpr int kPatchRows = analysis::patches::kRows;

signals:
    // A release wrote new means into patchTarget.
    void patchesMeasured();

private:
    void prepare(const QImage& picture);
    void showPixel(QPoint at);
    void drawGrid();
    QLabel* valueLabel(const char* caption, const char* name, const char* text);

    QImage fullImage_;
    BgrImage fullBgr_;  // fullImage_ as B, G, R bytes for the averaging
    QImage displayImage_;
    analysis::patches::Display display_;
    QPoint dragStart_, dragEnd_;
    QRect dragRect_;  // left/top from the press, right/bottom follow the mouse
    bool dragging_ = false;
    analysis::patches::Layout patchRects_{};
    analysis::patches::Measurement measurement_;

    QStatusBar* statusBar_ = nullptr;
    QLabel* resolution_ = nullptr;
    QLabel* size_ = nullptr;
    QScrollArea* scrollBox_ = nullptr;
    TImageDisplay* imageDisplay_ = nullptr;
    QWidget* pixelInfo_ = nullptr;
    QLabel *xy_ = nullptr, *startXy_ = nullptr, *endXy_ = nullptr, *rgb_ = nullptr, *ycbcr_ = nullptr,
           *hsv_ = nullptr, *rg_ = nullptr, *bg_ = nullptr, *rpb_ = nullptr, *rsb_ = nullptr, *rbgg_ = nullptr;
};

}  // namespace qv::tools
