/*
 * Wraps a Qt chart view with one value axis at the bottom and one at the left, and attaches every
 * added series to both. Clicking a legend marker toggles its series and dims the marker's label
 * instead of hiding it. Mouse press, move and release are converted from widget pixels to chart
 * values and passed to optional callbacks; the base view still gets each event. setRanges keeps
 * the minima given at construction and moves only the maxima.
 */
#include "pages/common/curvechart.h"

#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

namespace qv::pages {

namespace {
constexpr int kLineWidth = 2;
constexpr qreal kMarkerSize = 8;
constexpr qreal kHiddenOpacity = 0.4;
}  // namespace

// The minima are kept because setRanges takes only new maxima.
CurveChart::CurveChart(const Axes& axes, QWidget* parent)
    : QChartView(parent), xMin_(axes.xMin), yMin_(axes.yMin) {
    auto* c = new QChart;
    c->setTitle(axes.title);
    c->setMargins(QMargins(4, 4, 4, 4));
    c->legend()->setAlignment(Qt::AlignBottom);
    c->legend()->setVisible(axes.legend);
    // Both axes use the same label format string from Axes.
    x_ = new QValueAxis;
    x_->setRange(axes.xMin, axes.xMax);
    x_->setTickCount(axes.xTicks);
    x_->setLabelFormat(QString::fromLatin1(axes.labelFormat));
    x_->setTitleText(axes.xTitle);
    y_ = new QValueAxis;
    y_->setRange(axes.yMin, axes.yMax);
    y_->setTickCount(axes.yTicks);
    y_->setLabelFormat(QString::fromLatin1(axes.labelFormat));
    y_->setTitleText(axes.yTitle);
    c->addAxis(x_, Qt::AlignBottom);
    c->addAxis(y_, Qt::AlignLeft);
    setChart(c);
    setRenderHint(QPainter::Antialiasing);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
}

void CurveChart::attach(QXYSeries* s) {
    // The series must be in the chart before attachAxis can bind it, and its legend markers only
    // exist after this call.
    chart()->addSeries(s);
    s->attachAxis(x_);
    s->attachAxis(y_);
    // A legend entry hides and shows its series.
    for (QLegendMarker* m : chart()->legend()->markers(s))
        connect(m, &QLegendMarker::clicked, this, [s, m] {
            // Hiding a series also hides its legend marker in Qt Charts, so the marker is shown
            // again to stay clickable. Its label then drops to 40% opacity while the series is
            // hidden.
            s->setVisible(!s->isVisible());
            m->setVisible(true);
            QColor lc = m->labelBrush().color();
            lc.setAlphaF(s->isVisible() ? 1.0 : kHiddenOpacity);
            m->setLabelBrush(lc);
        });
}

QLineSeries* CurveChart::addLine(const QString& name, const QColor& colour) {
    // The series is parented to the view, and setSolid then gives it a solid pen of width 2.
    auto* s = new QLineSeries(this);
    s->setName(name);
    s->setColor(colour);
    attach(s);
    setSolid(s, true);
    return s;
}

QScatterSeries* CurveChart::addPoints(const QString& name, const QColor& colour) {
    auto* s = new QScatterSeries(this);
    s->setName(name);
    // Square markers 8 pixels wide, with the border in the fill colour so each point reads as one
    // solid square.
    s->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    s->setMarkerSize(kMarkerSize);
    s->setColor(colour);
    s->setBorderColor(colour);
    attach(s);
    return s;
}

void CurveChart::setSolid(QLineSeries* series, bool solid) {
    // Starting from the current pen keeps the colour set by addLine.
    QPen pen = series->pen();
    pen.setWidth(kLineWidth);
    pen.setStyle(solid ? Qt::SolidLine : Qt::DotLine);
    series->setPen(pen);
}

void CurveChart::setRanges(double xMax, double yMax) {
    x_->setRange(xMin_, xMax);
    y_->setRange(yMin_, yMax);
}

// Widget pixel to scene, then scene to chart value; pixelAt runs the same two steps in reverse.
QPointF CurveChart::valueAt(const QPoint& pixel) const { return chart()->mapToValue(mapToScene(pixel)); }

QPointF CurveChart::pixelAt(const QPointF& value) const {
    return mapFromScene(chart()->mapToPosition(value));
}

void CurveChart::mousePressEvent(QMouseEvent* e) {
    // Press and release are reported only for the left button. Moves are reported with or without
    // a button, because mouse tracking is on.
    if (pressed && e->button() == Qt::LeftButton) pressed(valueAt(e->position().toPoint()), e->position().toPoint());
    QChartView::mousePressEvent(e);
}

void CurveChart::mouseMoveEvent(QMouseEvent* e) {
    if (moved) moved(valueAt(e->position().toPoint()), e->position().toPoint());
    QChartView::mouseMoveEvent(e);
}

void CurveChart::mouseReleaseEvent(QMouseEvent* e) {
    if (released && e->button() == Qt::LeftButton) released(valueAt(e->position().toPoint()), e->position().toPoint());
    QChartView::mouseReleaseEvent(e);
}

}  // namespace qv::pages
