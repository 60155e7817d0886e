#pragma once
// The layout the level meter and the histogram share: the ROI thumbnail
// beside a line chart of four channel curves R, G, B, Y, and a bottom panel
// with the channel check boxes and "show pic" on the left and the window's
// grid on the right.
//
//   GridPanel3  | Image1 (thumbnail) | Chart0                  |   row 0, all the height
//               | Image2             | Chart1                  |   row 1, kept empty at 0 height
//   GridPanel1  | CheckBox1..5, own controls | the window's grid |   fixed height
#include <QChartView>
#include <QList>
#include <QPointF>
#include <array>
#include <functional>
#include <utility>

#include "tools/measurewindow.h"

class QCheckBox;
class QGridLayout;
class QLineSeries;
class QValueAxis;
class QChart;

namespace qv::tools {

// Qt Charts' view with its paints counted in the window's cost.
class TChartView : public QChartView {
    Q_OBJECT
public:
    TChartView(const QString& name, QChart* chart, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A curve of n values (value(i) at x = x0 + i) as the points to plot across
// `buckets` pixel columns: every point while n is at most two per column;
// beyond that, in each column's share of the values the lowest and the
// highest point, in x order, so the drawn curve keeps its every peak and dip
// at a fraction of the points. No buckets (a chart not laid out yet): every
// point.
// A round label step (1, 2 or 5 times a power of ten) that puts about
// `labels` labels over `range`.
double roundStep(double range, int labels);

void curveEnvelope(int n, int buckets, const std::function<double(int)>& value, double x0, QList<QPointF>& out);

class TChannelChartWindow : public TMeasureWindow {
    Q_OBJECT
public:
    static constexpr int kChannels = 4;  // R, G, B, Y in this order

    QWidget* GridPanel3;
    TImageBox *Image1, *Image2;
    TChartView *Chart0, *Chart1;
    QWidget* GridPanel1;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5;

    QLineSeries* series(int channel) const { return series_[std::size_t(channel)]; }
    QValueAxis* axisX() const { return axisX_; }
    QValueAxis* axisY() const { return axisY_; }
    QCheckBox* channelBox(int channel) const;

    // OnClick of CheckBox1..4: the channel's curve shown or hidden.
    void CheckBoxChannelClick(int channel);
    // OnClick of CheckBox5 "show pic": the thumbnail column 160 or 4 pixels wide.
    void CheckBox5Click();
    int pictureColumnWidth() const;

protected:
    struct Layout {
        QString caption;
        QSize client;
        int bottomHeight = 0;
        int bottomLeftWidth = 0;
        QString xTitle, yTitle;
        // Labels of the horizontal axis every xStep units from 0 (levels by
        // 32); 0: a round step that gives about six labels over the range.
        double xStep = 0;
    };
    explicit TChannelChartWindow(const Layout& layout, QWidget* parent);

    // Where the window puts its own controls (below the check boxes) and its grid.
    QGridLayout* bottomLeft() const { return bottomLeft_; }
    void setGridWidget(QWidget* grid);

    // The base of both windows' jobs: the ROI copy in, and what the worker
    // prepares for the chart: the four curves' points, their extent and the
    // thumbnail.
    struct ChartJob : MeasureJob {
        RoiCopy in;
        // The plot area's width in pixels halved, taken on the GUI thread: a
        // curve gets about one point per pixel column, its lowest and highest
        // of every two columns.
        int buckets = 0;
        std::array<QList<QPointF>, kChannels> points;
        double xMin = 0, xMax = 1, yMin = 0, yMax = 1;  // the ranges the axes should show
        QImage thumb;
        QColor background;  // behind the thumbnail, taken on the GUI thread
        // Worker side: curve `channel` from n values at x = x0, x0 + 1, ...,
        // reduced to what the plot area can show (see curveEnvelope).
        template <class Value>
        void setCurve(int channel, const Value* values, int n, double x0) {
            curveEnvelope(n, buckets, [values](int i) { return double(values[i]); }, x0,
                          points[std::size_t(channel)]);
        }
        // Worker side: the thumbnail of the ROI.
        void drawThumb();
    };
    void setChartJob(std::shared_ptr<ChartJob> job);
    // The ROI and the thumbnail's background.
    bool take() override;
    // One refresh's chart: title, the axes to the job's ranges (the vertical
    // one only with fitYAxis), the four curves (each replaced at once, never
    // point by point), the thumbnail. Every change of a curve or an axis
    // makes Qt Charts lay out every point of the curves attached to it again,
    // so a range that changes is set while the curves are empty, and the
    // curves are filled once.
    void showChart(const QString& title, bool fitYAxis);
    void setXRange(double min, double max);

private:
    QChart* makeChart(const Layout& layout);
    QWidget* makeBottomPanel(const Layout& layout);
    void linkLegend();

    // Fits the vertical axis to [min, max] with round labels.
    void fitY(double min, double max);

    ChartJob* chartJob_ = nullptr;  // owned through the base's job
    std::pair<double, double> fittedY_{0, -1};  // the data range the vertical axis was last fitted to
    std::array<QLineSeries*, kChannels> series_{};
    QValueAxis *axisX_ = nullptr, *axisY_ = nullptr;
    double xStep_ = 0;
    QWidget* picColumn_ = nullptr;
    QGridLayout* bottomLeft_ = nullptr;
    QGridLayout* bottomGrid_ = nullptr;
};

}  // namespace qv::tools
