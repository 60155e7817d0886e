/*
 * Draws each tool-bar icon with QPainter on a transparent 48 x 48 pixmap scaled by two, so every
 * shape is given in 24 x 24 units. Helpers in the anonymous namespace draw the shared parts (a
 * page with a folded corner, an arrow, a framed landscape, a magnifier) from one fixed palette.
 * MakeToolIcon picks the drawing for the requested ToolIcon in a single switch and wraps the
 * finished pixmap in a QIcon.
 */
#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qv::app {

namespace {

const QColor kInk(0x2b, 0x3a, 0x4a);
const QColor kBlue(0x1f, 0x6f, 0xc5);
const QColor kGreen(0x2e, 0x9d, 0x4f);
const QColor kRed(0xc8, 0x3a, 0x32);
const QColor kAmber(0xe0, 0x9a, 0x1a);

// The outline cuts the top-right corner from (15,2) to (19,6), and that triangle is filled with
// the fold colour. The ruled lines fall at y = 10, 13 and 16, because the loop stops before 19.
void page(QPainter& p, const QColor& fold) {
    QPainterPath path;
    path.moveTo(5, 2);
    path.lineTo(15, 2);
    path.lineTo(19, 6);
    path.lineTo(19, 22);
    path.lineTo(5, 22);
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setBrush(fold);
    p.drawPolygon(QPolygonF({QPointF(15, 2), QPointF(15, 6), QPointF(19, 6)}));
    p.setPen(QPen(QColor(0x9a, 0xa8, 0xb6), 1));
    for (int y = 10; y <= 18; y += 3) p.drawLine(8, y, 16, y);
}

// u is the unit direction of the shaft and n its perpendicular, so each barb ends 4.5 units back
// from the tip and 4 units to one side. For the LoadCfg arrow from (12,20) to (12,11), u = (0,-1)
// and n = (1,0), so the barbs end at (16,15.5) and (8,15.5).
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawLine(to, to - u * 4.5 + n * 4);
    p.drawLine(to, to - u * 4.5 - n * 4);
}

// A framed landscape: a five-point green hill outline with an amber sun in the upper right.
void picture(QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(0xdd, 0xee, 0xfa));
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF({QPointF(4, 18), QPointF(10, 10), QPointF(14, 15), QPointF(16, 13), QPointF(20, 18)}));
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(16.5, 8.5), 2, 2);
}

// The horizontal bar is always drawn; a positive sign adds the vertical bar to turn the minus into
// a plus.
void magnifier(QPainter& p, int sign) {
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(0xee, 0xf5, 0xfc));
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    p.setPen(QPen(kInk, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    p.setPen(QPen(kBlue, 2));
    p.drawLine(QPointF(7, 10), QPointF(13, 10));
    if (sign > 0) p.drawLine(QPointF(10, 7), QPointF(10, 13));
}

}  // namespace

QIcon MakeToolIcon(ToolIcon which) {
    // Filled transparent so only the drawn shapes show in the icon.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);  // drawn on a 24 x 24 grid, crisp on high-density screens
    switch (which) {
        case ToolIcon::Connect:
            p.setPen(QPen(kInk, 1.4));
            p.setBrush(QColor(0x44, 0x55, 0x66));
            p.drawRoundedRect(QRectF(2, 7, 12, 10), 2, 2);
            p.setBrush(QColor(0x9c, 0xd0, 0xff));
            p.drawEllipse(QPointF(8, 12), 3, 3);
            p.setBrush(QColor(0x44, 0x55, 0x66));
            p.drawPolygon(QPolygonF({QPointF(14, 10), QPointF(18, 8), QPointF(18, 16), QPointF(14, 14)}));
            p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap));
            // Qt arc angles are in sixteenths of a degree, so this arc starts at -60 degrees and
            // spans 120: the right-hand side of the ellipse in the 6 x 12 box.
            p.drawArc(QRectF(16, 6, 6, 12), -60 * 16, 120 * 16);
            break;
        case ToolIcon::LoadCfg:
            page(p, kBlue);
            arrow(p, QPointF(12, 20), QPointF(12, 11), kBlue);
            break;
        case ToolIcon::SaveCfg:
            p.setPen(QPen(kInk, 1.2));
            p.setBrush(kBlue);
            p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7, 3, 10, 7));
            p.setBrush(QColor(0xdd, 0xe6, 0xee));
            p.drawRect(QRectF(6, 13, 12, 8));
            break;
        case ToolIcon::Upload:
            p.setPen(QPen(kInk, 1.2));
            p.setBrush(QColor(0xe8, 0xee, 0xf4));
            p.drawRoundedRect(QRectF(3, 16, 18, 5), 1.5, 1.5);
            arrow(p, QPointF(12, 16), QPointF(12, 3), kGreen);
            break;
        // Preview and Play share the same green triangle.
        case ToolIcon::Preview:
        case ToolIcon::Play:
            p.setPen(QPen(kGreen.darker(130), 1.2));
            p.setBrush(kGreen);
            p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(20, 12), QPointF(6, 21)}));
            break;
        case ToolIcon::Stop:
            p.setPen(QPen(kRed.darker(130), 1.2));
            p.setBrush(kRed);
            p.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
            break;
        case ToolIcon::Pause:
            p.setPen(QPen(kBlue.darker(130), 1.2));
            p.setBrush(kBlue);
            p.drawRoundedRect(QRectF(5, 4, 5, 16), 1, 1);
            p.drawRoundedRect(QRectF(14, 4, 5, 16), 1, 1);
            break;
        case ToolIcon::Control: {
            p.setPen(QPen(kInk, 1.3));
            for (int i = 0; i < 3; ++i) {
                // The three tracks stand at x = 6, 12 and 18, and each knob below is centred on
                // one of them (3.5 + 2.5 = 6) at a different height.
                const double x = 6 + i * 6;
                p.drawLine(QPointF(x, 3), QPointF(x, 21));
            }
            p.setBrush(kAmber);
            p.drawRoundedRect(QRectF(3.5, 13, 5, 4), 1, 1);
            p.drawRoundedRect(QRectF(9.5, 6, 5, 4), 1, 1);
            p.drawRoundedRect(QRectF(15.5, 10, 5, 4), 1, 1);
            break;
        }
        case ToolIcon::LoadImage:
            picture(p);
            arrow(p, QPointF(19, 23), QPointF(19, 15), kBlue);
            break;
        case ToolIcon::SaveImage:
            p.setPen(QPen(kInk, 1.3));
            p.setBrush(QColor(0x55, 0x66, 0x77));
            p.drawRoundedRect(QRectF(2, 7, 20, 13), 2, 2);
            p.drawRect(QRectF(8, 4, 8, 3));
            p.setBrush(QColor(0xcf, 0xe6, 0xff));
            p.drawEllipse(QPointF(12, 13.5), 4.2, 4.2);
            break;
        case ToolIcon::SaveRaw: {
            p.setPen(QPen(kInk, 1.2));
            p.setBrush(QColor(0xf4, 0xf0, 0xe6));
            p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
            // a Bayer mosaic
            const QColor c[4] = {kRed, kGreen, kGreen, kBlue};
            p.setPen(Qt::NoPen);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) {
                    // (y & 1) * 2 + (x & 1) indexes c, so even rows alternate red and green and
                    // odd rows alternate green and blue. For example, y = 1 and x = 1 give index
                    // 3, blue. Cells 3.2 wide on a 4-unit pitch leave gaps between them.
                    p.setBrush(c[(y & 1) * 2 + (x & 1)]);
                    p.drawRect(QRectF(4.5 + x * 4, 6.5 + y * 4, 3.2, 3.2));
                }
            break;
        }
        case ToolIcon::ZoomIn: magnifier(p, +1); break;
        case ToolIcon::ZoomOut: magnifier(p, -1); break;
        case ToolIcon::ZoomReset: {
            p.setPen(QPen(kInk, 1.2));
            p.setBrush(QColor(0xee, 0xf5, 0xfc));
            p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
            QFont f = p.font();
            // The pixel size is in the scaled 24-unit space, so the text is drawn twice as large
            // on the 48-pixel pixmap.
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.setPen(kBlue);
            p.drawText(QRectF(2, 4, 20, 16), Qt::AlignCenter, QStringLiteral("1:1"));
            break;
        }
    }
    // Painting ends before the pixmap is handed to QIcon, so no painter is still active on it.
    p.end();
    return QIcon(pm);
}

}  // namespace qv::app
