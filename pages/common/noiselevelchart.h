#pragma once
// TFormNoiseLevelChart: the stay-on-top window "Noise Level Layer 1" in which
// the Y noise levels of the post noise reduction of the auto adjust page's
// current gain level are shaped. The eight tone points of layer 1 are a
// draggable curve; the three coarser layers follow a drag (0.75, 0.5, 0.25
// of it); "Shift" and "Scale" act on every layer of a working copy taken when
// editing starts. Each committed change (release of a drag, end of a scroll,
// Enter in an edit) tells the page at once through the callback it set, and
// the page reads the values back before the chart goes on.
//
// One window for the whole run (FormNoiseLevelChart()), shared by the auto
// adjust pages of both chips: the page that opened or refreshed it last is
// the one told.
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "analysis/autoadjust.h"

class QLabel;
class QLineEdit;
class QLineSeries;
class QScatterSeries;
class QScrollBar;

namespace qv::pages {

class CurveChart;

class TFormNoiseLevelChart : public QWidget {
    Q_OBJECT
public:
    using NoiseY = analysis::adj::NoiseY;
    using NoiseC = analysis::adj::NoiseC;

    explicit TFormNoiseLevelChart(QWidget* parent = nullptr);

    // ---- what the page sets ----------------------------------------------
    // The page told of every committed edit (nothing is told while none is set).
    void setTarget(const QObject* page, std::function<void()> edited);
    const QObject* target() const { return target_; }
    // The current level's threshold gain and the live sensor gain, 1/64 steps.
    void setThresholdGain(int gain);
    void setSensorGain(int gain);
    // After a level change: the level's values become the curve and the
    // working copy, the axis starts afresh, shift 0 and scale 1.0, and the
    // page is told.
    void redrawFromScratch(const NoiseY& y, const NoiseC& cb, const NoiseC& cr);
    // After the page edited the values: as above, but the axis only grows.
    void redraw(const NoiseY& y, const NoiseC& cb, const NoiseC& cr);

    // ---- what the page reads back ------------------------------------------
    const NoiseY& y() const { return y_; }
    const NoiseC& cb() const { return cb_; }
    const NoiseC& cr() const { return cr_; }
    bool shown() const { return shown_; }
    int axisBase() const { return axisBase_; }

    // ---- the mouse on Chart1, in chart values (the view calls these) ---------
    void chartPress(QPointF value);
    void chartMove(QPointF value);
    void chartRelease();
    int dragged() const { return dragged_; }
    // Where tone k's point is drawn, in the view's pixels.
    QPoint tonePixel(int k) const;
    CurveChart* chart() const { return chart_; }

    // Shift and scale: a change recomputes, the end of a scroll (or Enter)
    // commits.
    void ScrollBarShiftChange(int position);
    void ScrollBarScaleChange(int position);
    void commitShiftScale();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void take(const NoiseY& y, const NoiseC& cb, const NoiseC& cr);
    void restartEditing();
    void updateSeries();
    void rescale();
    void notify();
    void hover(int k);
    void showGains();

    CurveChart* chart_;
    QLineSeries* layer1_;
    QScatterSeries* points_;
    QScrollBar* shift_;
    QScrollBar* scale_;
    QLineEdit* shiftEdit_;
    QLineEdit* scaleEdit_;
    QLabel* gains_;
    NoiseY y_{}, working_{}, received_{};
    NoiseC cb_{}, cr_{};
    int thresholdGain_ = 0, sensorGain_ = 0;
    int axisBase_ = 512;
    int dragged_ = -1, hovered_ = -1;
    bool shown_ = false;
    bool quiet_ = false;  // moving the bars from code
    QPointer<const QObject> target_;
    std::function<void()> edited_;
};

// The one noise level chart of the run, made on first use (the application
// makes it at start-up).
TFormNoiseLevelChart& FormNoiseLevelChart();

}  // namespace qv::pages
