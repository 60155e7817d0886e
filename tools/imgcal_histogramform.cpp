#include "tools/imgcal_histogramform.h"

#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

namespace qv::tools {

namespace {

constexpr int kLevels = 256;

// Light fills of the grid's columns Y, R, G, B.
QColor columnColour(int row, int column) {
    static const QColor fills[] = {QColor(255, 255, 192), QColor(255, 192, 192), QColor(192, 255, 192),
                                   QColor(192, 192, 255)};
    return row >= 1 && row <= 2 && column >= 1 && column <= 4 ? fills[column - 1] : QColor();
}

}  // namespace

TFormImgCal_Histogram::TFormImgCal_Histogram(QWidget* parent)
    : TChannelChartWindow(Layout{QStringLiteral("Histogram"), QSize(738, 452), 77, 82, QStringLiteral("Level"),
                                 QStringLiteral("Pixels")},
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
}

void TFormImgCal_Histogram::refresh() {
    analysis::Roi roi;
    if (!takeRoi(roi)) return;
    const auto status = analysis::measureHistogram(roiPixels(roi), roi, result_);
    if (status == analysis::MeasureStatus::TooSmall) {
        showGrid(StringGrid2, result_.grid);
        return;
    }
    if (status != analysis::MeasureStatus::Ok) return;
    drawRoiThumbnail(roi);
    drawChart();
    showGrid(StringGrid2, result_.grid, columnColour);
}

void TFormImgCal_Histogram::drawChart() {
    setTitle(QStringLiteral("Histogram"));
    for (int c = 0; c < kChannels; ++c) {
        QList<QPointF>& pts = points_[std::size_t(c)];
        pts.clear();
        pts.reserve(kLevels);
        const auto& h = result_.hist[std::size_t(c)];
        for (int level = 0; level < kLevels; ++level) pts.append(QPointF(level, double(h[std::size_t(level)])));
        setCurve(c, pts);
    }
    const auto peak = *std::max_element(result_.peakCount.begin(), result_.peakCount.end());
    fitY(0, double(peak));
}

}  // namespace qv::tools
