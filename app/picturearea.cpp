/*
 * Paints the picture area and hands its mouse events on. Each widget gets what it shows through
 * std::function members set by its owner and skips any member left empty. The scroll box asks
 * whether there is a picture. The display asks for the whole picture, or else the exposed part,
 * and for the no-signal state. The display and the ROI frame pass on left presses, left releases
 * and every move as integer points.
 */
#include "app/picturearea.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace qv::app {

TScrollBoxDisplay::TScrollBoxDisplay(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("ScrBoxDisplay"));
    // Not resizable, so the display keeps the size the zoom gives it, and the viewport scrolls
    // when the display is larger.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    viewport()->setStyleSheet(QStringLiteral("background: #3b4048;"));
}

void TScrollBoxDisplay::paintEvent(QPaintEvent* e) {
    QScrollArea::paintEvent(e);
    // An empty hasPicture counts as no picture, so the hint is drawn.
    if (hasPicture && hasPicture()) return;
    QPainter p(viewport());
    p.setPen(QColor(0xc8, 0xd0, 0xda));
    QFont f = p.font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    p.setFont(f);
    p.drawText(viewport()->rect(), Qt::AlignCenter,
               QStringLiteral("No picture yet\n\n\"Connect\" to a camera for the live picture,\nor \"Load Image\" to look at a file."));
}

TImgDisplay::TImgDisplay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImgDisplay"));
    // Qt does not clear the widget first, so paintEvent must fill every exposed pixel itself,
    // including the part the picture leaves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

void TImgDisplay::paintNoSignal(QPainter& p, const QRect& exposed) {
    p.fillRect(exposed, QColor(0, 0, 0, 150));
    // The text sits in the middle of what the scroll box shows.
    QRect shown = visibleRegion().boundingRect();
    // When none of the widget is visible, the text centres on the whole widget.
    if (shown.isEmpty()) shown = rect();
    QFont f = p.font();
    f.setPointSizeF(f.pointSizeF() * 2.2);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xf0, 0xf3, 0xf7));
    p.drawText(shown, Qt::AlignCenter, QStringLiteral("No signal"));
}

void TImgDisplay::paintEvent(QPaintEvent* e) {
    QElapsedTimer t;
    t.start();
    QPainter p(this);
    const QImage* img = picture ? picture() : nullptr;
    const QRect r = e->rect();
    // picturePart is asked only when picture gives null; it returns the exposed part already at
    // its shown size, drawn at r's corner.
    const QImage part = !img && picturePart ? picturePart(r) : QImage();
    if ((img && !img->isNull()) || !part.isNull()) {
        if (img) p.drawImage(r.topLeft(), *img, r);
        else p.drawImage(r.topLeft(), part);
        // Whatever the picture does not cover (it is smaller than the widget).
        const QRect covered = img ? QRect(0, 0, img->width(), img->height()) : QRect(r.topLeft(), part.size());
        // For example, a 640x480 picture under an 800x600 exposed rect leaves a strip on the right
        // and one below, filled with the background colour.
        if (!covered.contains(r)) {
            const QRegion rest = QRegion(r).subtracted(QRegion(covered));
            for (const QRect& q : rest) p.fillRect(q, QColor(0x3b, 0x40, 0x48));
        }
    } else {
        p.fillRect(r, QColor(0x3b, 0x40, 0x48));
    }
    if (noSignal && noSignal()) paintNoSignal(p, r);
    if (paintTimed) paintTimed(t.nsecsElapsed());
}

void TImgDisplay::mousePressEvent(QMouseEvent* e) {
    // Only the left button counts for presses and releases; moves go on with or without a button,
    // since mouse tracking is on.
    if (e->button() == Qt::LeftButton && handlers.down) handlers.down(e->position().toPoint().x(), e->position().toPoint().y());
}
void TImgDisplay::mouseMoveEvent(QMouseEvent* e) {
    if (handlers.move) handlers.move(e->position().toPoint().x(), e->position().toPoint().y());
}
void TImgDisplay::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && handlers.up) handlers.up(e->position().toPoint().x(), e->position().toPoint().y());
}

TShapeROI::TShapeROI(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShapeROI"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::CrossCursor);
    // Engineers read values inside the ROI: moves over the frame read out too.
    setMouseTracking(true);
    hide();
}

void TShapeROI::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QPen pen(QColor(0xff, 0xff, 0x00), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred on the path, and insetting by one keeps the whole line inside the
    // widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void TShapeROI::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && handlers.down) handlers.down(e->position().toPoint().x(), e->position().toPoint().y());
}
void TShapeROI::mouseMoveEvent(QMouseEvent* e) {
    if (handlers.move) handlers.move(e->position().toPoint().x(), e->position().toPoint().y());
}
void TShapeROI::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && handlers.up) handlers.up(e->position().toPoint().x(), e->position().toPoint().y());
}

}  // namespace qv::app
