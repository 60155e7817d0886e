/*
 * Plots the ROI's Y, R, G and B histograms as curves beside a 3-row grid of each channel's peak
 * count ("Max Num.") and peak level. The Job computes counts, curve points, axis limits and a
 * thumbnail on the worker. apply then shows the chart and fills the grid on the GUI thread.
 */
#include "tools/imgcal_histogramform.h"

#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

namespace qv::tools {

namespace {

constexpr int kLevels = 256;
constexpr int kLevelStep = 32;  // level labels 0, 32, 64 ...

// Light fills of the grid's columns Y, R, G, B.
QColor columnColour(int row, int column) {
    static const QColor fills[] = {QColor(255, 255, 192), QColor(255, 192, 192), QColor(192, 255, 192),
                                   QColor(192, 192, 255)};
    // Only the data cells (rows 1..2, columns 1..4) get a fill; headers and row labels get an
    // invalid QColor. Example: (2, 3) gives fills[2], light green for G.
    return row >= 1 && row <= 2 && column >= 1 && column <= 4 ? fills[column - 1] : QColor();
}

}  // namespace

// The ROI copied on the GUI thread; the counts, the curves' points and the
// thumbnail made on the worker.
struct TFormImgCal_Histogram::Job : ChartJob {
    analysis::MeasureStatus status = analysis::MeasureStatus::Outside;
    analysis::HistogramResult result;
    
    void compute() override {
        status = analysis::measureHistogram(in.image(), in.roi, result);
        if (status != analysis::MeasureStatus::Ok) return;
        // Each curve has 256 points, one per level from 0 to 255.
        for (int c = 0; c < kChannels; ++c) setCurve(c, result.hist[std::size_t(c)].data(), kLevels, 0);
        xMin = 0;
        xMax = kLevels - 1;
        yMin = 0;
        // The y axis tops out at the highest peak over all channels, so every curve fits.
        yMax = double(*std::max_element(result.peakCount.begin(), result.peakCount.end()));
        drawThumb();
    }
};

TFormImgCal_Histogram::TFormImgCal_Histogram(QWidget* parent)
    : TChannelChartWindow(Layout{QStringLiteral("Histogram"), QSize(738, 452), 77, 82, QStringLiteral("Level"),
                                 QStringLiteral("Pixels"), kLevelStep},
                          parent) {
    setObjectName(QStringLiteral("FormImgCal_Histogram"));
    StringGrid2 = makeGrid(QStringLiteral("StringGrid2"), 3, 5, this);
    StringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StringGrid2->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setGridWidget(StringGrid2);
    // The labels stand from the start; the figures come with the first refresh.
    analysis::TextGrid labels;
    labels.cells = {{"", "Y", "R", "G", "B"}, {"Max Num.", "", "", "", ""}, {"Level", "", "", "", ""}};
    showGrid(StringGrid2, labels, columnColour);
    setXRange(0, kLevels - 1);
    job_ = std::make_shared<Job>();
    setChartJob(job_);
}

const analysis::HistogramResult& TFormImgCal_Histogram::result() const { return job_->result; }

void TFormImgCal_Histogram::apply() {
    const analysis::HistogramResult& r = job_->result;
    // A ROI that is too small still shows its grid text, without the column fills and without
    // redrawing the chart.
    if (job_->status == analysis::MeasureStatus::TooSmall) {
        showGrid(StringGrid2, r.grid);
        return;
    }
    if (job_->status != analysis::MeasureStatus::Ok) return;
    showChart(QStringLiteral("Histogram"), true);
    showGrid(StringGrid2, r.grid, columnColour);
}

}  // namespace qv::tools
