/*
 * Shows the level meter: a chart window whose job measures the ROI on the worker, fills one curve
 * per channel across the ROI's columns and derives both axis ranges there. Apply then puts the
 * chart and the coloured statistics grid on screen. The constructor adds the Axis Max and Axis Min
 * edits and the Set button beside the base window's check box, builds the grid and hands the job
 * to the base class once. Set fixes the vertical axis, and every later apply passes that on to
 * showChart.
 */
#include "tools/imgcal_levelmeterform.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <algorithm>

#include "gui/prompter.h"

namespace qv::tools {

namespace {

constexpr int kGridRowHeight = 20;

// Light fills of the statistics rows R, G, B, Y.
QColor rowColour(int row, int) {
    // Indexed by row - 1, so row 1 gets the first fill and row 4 the last; any other row returns
    // an invalid QColor, which showGrid paints white.
    static const QColor fills[] = {QColor(255, 192, 192), QColor(192, 255, 192), QColor(192, 192, 255),
                                   QColor(255, 255, 192)};
    return row >= 1 && row <= 4 ? fills[row - 1] : QColor();
}

QLineEdit* axisEdit(const QString& name, const QString& text, QWidget* parent) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setMaximumWidth(56);
    return e;
}

}  // namespace

// The ROI copied on the GUI thread; the profiles, their statistics, the
// curves' points and the thumbnail made on the worker.
struct TFormImgCal_LevelMeter::Job : ChartJob {
    // Outside until a compute has run, so apply shows nothing before the first figures.
    analysis::MeasureStatus status = analysis::MeasureStatus::Outside;
    analysis::LevelMeterResult result;
    
    void compute() override {
        status = analysis::measureLevelMeter(in.image(), in.roi, result);
        // Any status but Ok leaves the curves and ranges as the last Ok compute set them.
        if (status != analysis::MeasureStatus::Ok) return;
        for (int c = 0; c < kChannels; ++c)
            setCurve(c, result.profile[std::size_t(c)].data(), result.roiWidth, result.roiLeft);
        xMin = result.roiLeft;
        // The range is inclusive: a ROI starting at column 100 with width 50 spans 100 .. 149.
        xMax = result.roiLeft + result.roiWidth - 1;
        // Seeding from the first channel's statistics keeps the loop's start real; mins of 12, 8,
        // 20 and 10 give yMin 8.
        yMin = result.stats[0].min;
        yMax = result.stats[0].max;
        for (const auto& st : result.stats) {
            yMin = std::min(yMin, double(st.min));
            yMax = std::max(yMax, double(st.max));
        }
        drawThumb();
    }
};

TFormImgCal_LevelMeter::TFormImgCal_LevelMeter(QWidget* parent)
    : TChannelChartWindow(Layout{QStringLiteral("Level meter"), QSize(787, 474), 113, 160,
                                 QStringLiteral("Picture column"), QStringLiteral("Mean level")},
                          parent) {
    setObjectName(QStringLiteral("FormImgCal_LevelMeter"));
    // The axis controls share the check box's parent and go into row 3 of bottomLeft, across two
    // columns.
    QWidget* box = CheckBox1->parentWidget();
    Edit1 = axisEdit(QStringLiteral("Edit1"), QStringLiteral("255"), box);
    Edit2 = axisEdit(QStringLiteral("Edit2"), QStringLiteral("50"), box);
    BitBtn1 = new QPushButton(QStringLiteral("Set"), box);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setMaximumWidth(40);
    auto* axis = new QGridLayout;
    axis->setHorizontalSpacing(4);
    axis->setVerticalSpacing(1);
    axis->addWidget(new QLabel(QStringLiteral("Axis Max"), box), 0, 0);
    axis->addWidget(Edit1, 0, 1);
    axis->addWidget(new QLabel(QStringLiteral("Axis Min"), box), 1, 0);
    axis->addWidget(Edit2, 1, 1);
    // The Set button spans both edit rows.
    axis->addWidget(BitBtn1, 0, 2, 2, 1);
    bottomLeft()->addLayout(axis, 3, 0, 1, 2);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormImgCal_LevelMeter::BitBtn1Click);

    // The size is only a start, since showGrid sets the rows and columns from each result's grid.
    StringGrid1 = makeGrid(QStringLiteral("StringGrid1"), 5, 6, this);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    StringGrid1->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setGridWidget(StringGrid1);
    job_ = std::make_shared<Job>();
    setChartJob(job_);
}

const analysis::LevelMeterResult& TFormImgCal_LevelMeter::result() const { return job_->result; }

void TFormImgCal_LevelMeter::apply() {
    const analysis::LevelMeterResult& r = job_->result;
    // TooSmall still shows the grid, without the row fills, and leaves the chart as it was.
    if (job_->status == analysis::MeasureStatus::TooSmall) {
        showGrid(StringGrid1, r.grid);
        return;
    }
    if (job_->status != analysis::MeasureStatus::Ok) return;
    showChart(QStringLiteral("Level meter"), !axisFixed_);
    showGrid(StringGrid1, r.grid, rowColour);
}

void TFormImgCal_LevelMeter::BitBtn1Click() {
    bool okMax = false, okMin = false;
    const double max = Edit1->text().trimmed().toDouble(&okMax);
    const double min = Edit2->text().trimmed().toDouble(&okMin);
    // Only one bad edit is reported; when both fail to parse, Edit1's text is shown.
    const QLineEdit* bad = !okMax ? Edit1 : (!okMin ? Edit2 : nullptr);
    if (bad) {
        gui::prompter().message(QStringLiteral("'%1' is not a valid floating point value").arg(bad->text()),
                                QStringLiteral("Error"), gui::Icon::Error);
        return;
    }
    // Negated so that equal values (50 and 50) are refused, as is any comparison involving NaN.
    if (!(max > min)) {
        gui::prompter().message(QStringLiteral("Axis Max must be greater than Axis Min."), QStringLiteral("Error"),
                                gui::Icon::Error);
        return;
    }
    // Nothing clears this flag, so the range stays fixed for every later apply.
    axisFixed_ = true;
    axisY()->setRange(min, max);
}

}  // namespace qv::tools
