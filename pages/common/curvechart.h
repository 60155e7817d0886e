#pragma once
// CurveChart: the line chart of the tone pages (gamma, dynamic range):
// labelled value axes, line series drawn solid or dotted, a point series for
// control points, a legend whose entries hide and show their series, and the
// mouse reported in chart values so the page can edit points directly.
#include <QChartView>
#include <QColor>
#include <QPointF>
#include <QString>
#include <functional>

class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QXYSeries;

namespace qv::pages {

class CurveChart : public QChartView {
    Q_OBJECT
public:
    struct Axes {
        QString title, xTitle, yTitle;
        double xMax = 0, yMax = 0;
        int xTicks = 9, yTicks = 9;
        double xMin = 0, yMin = 0;
        const char* labelFormat = "%d";  // of both axes' labels
        bool legend = true;
    };
    CurveChart(const Axes& axes, QWidget* parent);

    QLineSeries* addLine(const QString& name, const QColor& colour);
    QScatterSeries* addPoints(const QString& name, const QColor& colour);
    // Solid for the series in use, dotted for the others; width 2.
    static void setSolid(QLineSeries* series, bool solid);

    void setRanges(double xMax, double yMax);

    QPointF valueAt(const QPoint& pixel) const;
    QPointF pixelAt(const QPointF& value) const;

    // Mouse in chart values (and the widget pixel it came from).
    std::function<void(QPointF value, QPoint pixel)> pressed, moved, released;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void attach(QXYSeries* s);
    QValueAxis* x_;
    QValueAxis* y_;
    double xMin_, yMin_;
};

}  // namespace qv::pages
