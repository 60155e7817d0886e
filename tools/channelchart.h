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
    };
    explicit TChannelChartWindow(const Layout& layout, QWidget* parent);

    // Where the window puts its own controls (below the check boxes) and its grid.
    QGridLayout* bottomLeft() const { return bottomLeft_; }
    void setGridWidget(QWidget* grid);

    // The base of both windows' jobs: the ROI copy in, and what the worker
    // prepares for the chart: the four curves' points and the thumbnail.
    struct ChartJob : MeasureJob {
        RoiCopy in;
        std::array<QList<QPointF>, kChannels> points;
        QImage thumb;
        QColor background;  // behind the thumbnail, taken on the GUI thread
        // Worker side: the thumbnail of the ROI.
        void drawThumb();
    };
    void setChartJob(std::shared_ptr<ChartJob> job);
    // The ROI and the thumbnail's background.
    bool take() override;
    // One refresh's chart: title, the four curves (each replaced at once,
    // never point by point), the thumbnail.
    void showChart(const QString& title);
    void setXRange(double min, double max);
    // Fits the vertical axis to [min, max] with round labels.
    void fitY(double min, double max);

private:
    QChart* makeChart(const Layout& layout);
    QWidget* makeBottomPanel(const Layout& layout);
    void linkLegend();

    ChartJob* chartJob_ = nullptr;  // owned through the base's job
    std::array<QLineSeries*, kChannels> series_{};
    QValueAxis *axisX_ = nullptr, *axisY_ = nullptr;
    QWidget* picColumn_ = nullptr;
    QGridLayout* bottomLeft_ = nullptr;
    QGridLayout* bottomGrid_ = nullptr;
};

}  // namespace qv::tools
