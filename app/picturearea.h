#pragma once
// The widgets of the picture area: the scroll box, the display image inside
// it and the ROI frame on top of the display. They only paint and forward
// mouse events; the logic (zoom, ROI, readout) is the main window's.
#include <QImage>
#include <QScrollArea>
#include <QWidget>
#include <functional>

class QPainter;

namespace qv::app {

// The display factors; index 5 is 1:1.
inline constexpr int kZoomCount = 13;
inline constexpr int kZoomOneIndex = 5;
inline constexpr float zoomTable[kZoomCount] = {0.15f, 0.25f, 0.5f, 0.75f, 0.8f, 1.0f, 1.25f,
                                                 1.5f,  2.0f,  2.5f, 3.0f,  3.5f, 4.0f};
// The same factors as exact decimals, for turning display points back into
// picture points (15 / 0.15 is 100, not 99.99...).
inline constexpr double zoomTableExact[kZoomCount] = {0.15, 0.25, 0.5, 0.75, 0.8, 1.0, 1.25,
                                                      1.5,  2.0,  2.5, 3.0,  3.5, 4.0};

struct MouseHandlers {
    std::function<void(int x, int y)> down, move, up;
};

// ScrBoxDisplay: shows a hint while there is no picture.
class TScrollBoxDisplay : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBoxDisplay(QWidget* parent = nullptr);
    std::function<bool()> hasPicture;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// ImgDisplay: paints the picture. At 1:1 it paints the source picture itself
// (no copy); below 1:1 the reduced copy the main window keeps; above 1:1
// only the exposed part, enlarged as it is painted.
class TImgDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TImgDisplay(QWidget* parent = nullptr);
    std::function<const QImage*()> picture;  // what to paint, may be null
    // Or, when picture gives nothing: the exposed part as shown (null: none).
    std::function<QImage(const QRect& exposed)> picturePart;
    std::function<bool()> noSignal;           // the picture stopped: dim it and say so
    MouseHandlers handlers;
    std::function<void(qint64 ns)> paintTimed;  // time spent painting

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void paintNoSignal(QPainter& p, const QRect& exposed);
};

// ShapeROI: a yellow frame, 2 pixels wide, transparent inside.
class TShapeROI : public QWidget {
    Q_OBJECT
public:
    explicit TShapeROI(QWidget* parent = nullptr);
    int Tag = 0;  // drawing flag: 1 while a drag is in progress or the frame is re-placed
    MouseHandlers handlers;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

}  // namespace qv::app
