/*
 * Builds a measure window with a region thumbnail beside a Qt Charts line chart of four channel
 * curves, plus channel check boxes and a "show pic" box below, and refreshes it from a job. The
 * constructor makes the chart, its axes and four series before linking the legend, since
 * linkLegend matches legend markers to those series. On each refresh, take fills the job on the
 * GUI thread; the worker fills the curves through curveEnvelope and draws the thumbnail; showChart
 * copies the result into the chart. setChartJob must come before take or showChart, which both
 * dereference its job.
 */
#include "tools/channelchart.h"

#include <QCheckBox>
#include <QChart>
#include <QGridLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qv::tools {

namespace {

// The two widths CheckBox5Click switches between; the hidden width keeps a thin strip instead of
// removing the column.
constexpr int kPicColumn = 160;       // thumbnail column with "show pic" ticked
constexpr int kPicColumnHidden = 4;   // and without
constexpr QSize kThumb{122, 150};
constexpr int kLineWidth = 2;
constexpr int kXLabels = 6;

// Indexed by channel in R, G, B, Y order, the same order as series_ and CheckBox1..4.
struct ChannelLook {
    const char* name;
    QColor curve;  // series colour
    QColor text;   // check box caption
};
// Luma's yellow is a shade darker than pure yellow, which all but vanishes
// on the chart's white.
const ChannelLook kChannelLook[TChannelChartWindow::kChannels] = {
    {"R", QColor(255, 0, 0), QColor(255, 0, 0)},
    {"G", QColor(0, 128, 0), QColor(0, 128, 0)},
    {"B", QColor(0, 0, 255), QColor(0, 0, 255)},
    {"Y", QColor(230, 190, 0), QColor(0, 0, 0)},
};

}  // namespace

// Example: n = 10, buckets = 3 gives the shares [0,3), [3,6) and [6,10). Each share adds its
// lowest and its highest index, so there are at most 6 points. With n = 6, which is not above 2 x
// 3, all six points are kept.
void curveEnvelope(int n, int buckets, const std::function<double(int)>& value, double x0, QList<QPointF>& out) {
    out.clear();
    if (buckets <= 0 || n <= 2 * buckets) {
        out.reserve(n);
        for (int i = 0; i < n; ++i) out.append(QPointF(x0 + i, value(i)));
        return;
    }
    out.reserve(2 * buckets);
    for (int b = 0; b < buckets; ++b) {
        // The qint64 product keeps b * n from overflowing int on long curves.
        const int from = int(qint64(b) * n / buckets), to = int(qint64(b + 1) * n / buckets);
        int low = from, high = from;
        for (int i = from + 1; i < to; ++i) {
            const double v = value(i);
            // Strict comparisons keep the first index on ties. When one index is both the lowest
            // and the highest, as in a flat share, only one point is added.
            if (v < value(low)) low = i;
            if (v > value(high)) high = i;
        }
        // Appending the smaller index first keeps the whole list in x order.
        const int first = std::min(low, high), second = std::max(low, high);
        out.append(QPointF(x0 + first, value(first)));
        if (second != first) out.append(QPointF(x0 + second, value(second)));
    }
}

TChartView::TChartView(const QString& name, QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setObjectName(name);
    setRenderHint(QPainter::Antialiasing, false);
}

void TChartView::paintEvent(QPaintEvent* e) {
    PaintTimer timed(this);
    QChartView::paintEvent(e);
}

TChannelChartWindow::TChannelChartWindow(const Layout& layout, QWidget* parent)
    : TMeasureWindow(layout.caption, layout.client, 1000, parent) {
    GridPanel3 = new QWidget(this);
    GridPanel3->setObjectName(QStringLiteral("GridPanel3"));
    auto* top = new QGridLayout(GridPanel3);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    picColumn_ = new QWidget(GridPanel3);
    picColumn_->setFixedWidth(kPicColumn);
    auto* pics = new QVBoxLayout(picColumn_);
    pics->setContentsMargins(0, 4, 0, 0);
    Image1 = new TImageBox(QStringLiteral("Image1"), kThumb, picColumn_);
    pics->addWidget(Image1, 0, Qt::AlignHCenter | Qt::AlignTop);
    pics->addStretch(1);
    // Filled with the panel colour until showChart hands it the first job's thumbnail.
    Image1->clear(panelColour(this));

    Chart0 = new TChartView(QStringLiteral("Chart0"), makeChart(layout), GridPanel3);
    // The lower row stays at no height: its picture and chart stay empty.
    Image2 = new TImageBox(QStringLiteral("Image2"), kThumb, GridPanel3);
    Chart1 = new TChartView(QStringLiteral("Chart1"), new QChart, GridPanel3);
    Image2->hide();
    Chart1->hide();
    top->addWidget(picColumn_, 0, 0);
    top->addWidget(Chart0, 0, 1);
    top->addWidget(Image2, 1, 0);
    top->addWidget(Chart1, 1, 1);
    // Row 1 has no stretch and its widgets are hidden, so row 0 takes all the height.
    top->setRowStretch(0, 100);
    top->setRowStretch(1, 0);
    top->setColumnStretch(1, 1);

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(GridPanel3, 1);
    whole->addWidget(makeBottomPanel(layout));
    // Must run after makeChart, because the legend's markers exist only once the series have been
    // added to Chart0's chart.
    linkLegend();
}

QChart* TChannelChartWindow::makeChart(const Layout& layout) {
    auto* chart = new QChart;
    chart->setTitle(layout.caption);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(2, 2, 2, 2));
    axisX_ = new QValueAxis(chart);
    axisY_ = new QValueAxis(chart);
    axisX_->setTitleText(layout.xTitle);
    // Stored for setXRange, which uses it in place of a computed step whenever it is above 0.
    xStep_ = layout.xStep;
    axisY_->setTitleText(layout.yTitle);
    axisX_->setLabelFormat(QStringLiteral("%d"));
    axisY_->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    for (int c = 0; c < kChannels; ++c) {
        auto* s = new QLineSeries(chart);
        s->setName(QLatin1String(kChannelLook[c].name));
        QPen pen(kChannelLook[c].curve);
        pen.setWidth(kLineWidth);
        s->setPen(pen);
        chart->addSeries(s);
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
        series_[std::size_t(c)] = s;
    }
    return chart;
}

QWidget* TChannelChartWindow::makeBottomPanel(const Layout& layout) {
    GridPanel1 = new QWidget(this);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    GridPanel1->setFixedHeight(layout.bottomHeight);
    bottomGrid_ = new QGridLayout(GridPanel1);
    bottomGrid_->setContentsMargins(2, 2, 2, 2);
    bottomGrid_->setSpacing(2);
    auto* left = new QWidget(GridPanel1);
    left->setFixedWidth(layout.bottomLeftWidth);
    bottomLeft_ = new QGridLayout(left);
    bottomLeft_->setContentsMargins(2, 0, 0, 0);
    bottomLeft_->setHorizontalSpacing(4);
    bottomLeft_->setVerticalSpacing(0);
    QCheckBox** boxes[5] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5};
    // Boxes 0..3 sit two by two at (i / 2, i % 2), with R and G above B and Y, and box 4 spans row
    // 2. All start ticked, to match the visible series.
    for (int i = 0; i < 5; ++i) {
        const bool channel = i < kChannels;
        auto* b = new QCheckBox(channel ? QLatin1String(kChannelLook[i].name) : QStringLiteral("show pic"), left);
        b->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        b->setChecked(true);
        if (channel) {
            QPalette pal = b->palette();
            pal.setColor(QPalette::WindowText, kChannelLook[i].text);
            b->setPalette(pal);
            // Unlike toggled, clicked is not emitted by setChecked, so the legend handler's
            // setChecked does not run CheckBoxChannelClick a second time.
            connect(b, &QCheckBox::clicked, this, [this, i] { CheckBoxChannelClick(i); });
            bottomLeft_->addWidget(b, i / 2, i % 2);
        } else {
            connect(b, &QCheckBox::clicked, this, &TChannelChartWindow::CheckBox5Click);
            bottomLeft_->addWidget(b, 2, 0, 1, 2);
        }
        *boxes[i] = b;
    }
    bottomGrid_->addWidget(left, 0, 0);
    bottomGrid_->setColumnStretch(1, 1);
    return GridPanel1;
}

void TChannelChartWindow::setGridWidget(QWidget* grid) { bottomGrid_->addWidget(grid, 0, 1); }

QCheckBox* TChannelChartWindow::channelBox(int channel) const {
    QCheckBox* const boxes[kChannels] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4};
    return boxes[channel];
}

// The legend's entries act like the check boxes: a click shows or hides the
// curve; a hidden curve keeps its entry, greyed.
void TChannelChartWindow::linkLegend() {
    const auto markers = Chart0->chart()->legend()->markers();
    for (QLegendMarker* m : markers) {
        for (int c = 0; c < kChannels; ++c) {
            if (m->series() != series_[std::size_t(c)]) continue;
            connect(m, &QLegendMarker::clicked, this, [this, c] {
                // The box is flipped first and then applied, so the box and the curve stay in
                // step.
                channelBox(c)->setChecked(!channelBox(c)->isChecked());
                CheckBoxChannelClick(c);
            });
        }
    }
}

void TChannelChartWindow::CheckBoxChannelClick(int channel) {
    QLineSeries* s = series_[std::size_t(channel)];
    const bool on = channelBox(channel)->isChecked();
    s->setVisible(on);
    for (QLegendMarker* m : Chart0->chart()->legend()->markers(s)) {
        // Shown again after the series' visibility change, so the entry stays in the legend.
        m->setVisible(true);
        QColor label = m->labelBrush().color();
        label.setAlphaF(on ? 1.0 : 0.4);
        m->setLabelBrush(label);
    }
}

void TChannelChartWindow::CheckBox5Click() {
    const bool on = CheckBox5->isChecked();
    picColumn_->setFixedWidth(on ? kPicColumn : kPicColumnHidden);
    Image1->setVisible(on);
}

// setFixedWidth sets the minimum and the maximum alike, so the minimum is the width in force: 160
// or 4.
int TChannelChartWindow::pictureColumnWidth() const { return picColumn_->minimumWidth(); }

void TChannelChartWindow::ChartJob::drawThumb() {
    // Allocated for the first job only; later jobs draw into the same image.
    if (thumb.isNull()) thumb = QImage(kThumb, QImage::Format_RGB32);
    drawThumbnail(thumb, background, in.pixels, in.roi);
}

void TChannelChartWindow::setChartJob(std::shared_ptr<ChartJob> job) {
    // Only a plain pointer is kept here; the base owns the job, so the pointer stays valid while
    // the base holds it.
    chartJob_ = job.get();
    setJob(std::move(job));
}

bool TChannelChartWindow::take() {
    if (!takeRoi(chartJob_->in)) return false;
    chartJob_->background = panelColour(this);
    // A 600-pixel plot area gives 300 buckets, so each curve gets at most 600 points.
    chartJob_->buckets = int(Chart0->chart()->plotArea().width()) / 2;
    return true;
}

void TChannelChartWindow::showChart(const QString& title, bool fitYAxis) {
    QChart* chart = Chart0->chart();
    if (chart->title() != title) chart->setTitle(title);
    const ChartJob& j = *chartJob_;
    // An empty range such as xMin = xMax = 5 is widened to 5..6.
    const double xMax = std::max(j.xMax, j.xMin + 1);
    const bool newX = axisX_->min() != j.xMin || axisX_->max() != xMax;
    // fittedY_ starts as {0, -1}, so the first call refits unless the job's range is exactly that
    // pair.
    const bool newY = fitYAxis && fittedY_ != std::pair(j.yMin, j.yMax);
    if (newX || newY) {
        for (QLineSeries* s : series_) s->clear();
        if (newX) setXRange(j.xMin, xMax);
        if (newY) fitY(j.yMin, j.yMax);
    }
    for (int c = 0; c < kChannels; ++c) series_[std::size_t(c)]->replace(j.points[std::size_t(c)]);
    Image1->image = j.thumb;
    Image1->update();
}

// Labels at round columns or levels (0, 100, 200 ... or 0, 32, 64 ...), not
// at fractions of whatever range the ROI gives.
void TChannelChartWindow::setXRange(double min, double max) {
    max = std::max(max, min + 1);
    axisX_->setTickType(QValueAxis::TicksDynamic);
    // Anchor 0 puts ticks at multiples of the step whatever the range starts at, for example 0,
    // 32, 64 with xStep 32.
    axisX_->setTickAnchor(0);
    axisX_->setTickInterval(xStep_ > 0 ? xStep_ : roundStep(max - min, kXLabels));
    axisX_->setRange(min, max);
}

double roundStep(double range, int labels) {
    // The negated test also sends NaN to 1, which range <= 0 would let through.
    if (!(range > 0) || labels < 1) return 1;
    const double raw = range / labels;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double n = raw / magnitude;
    // Example: a range of 255 over 6 labels gives raw 42.5, magnitude 10 and n 4.25, which rounds
    // up to 5, so the step is 50.
    return (n <= 1 ? 1 : n <= 2 ? 2 : n <= 5 ? 5 : 10) * magnitude;
}

void TChannelChartWindow::fitY(double min, double max) {
    fittedY_ = {min, max};
    double lo = std::floor(min), hi = std::ceil(max);
    // Example: min = max = 3 gives lo = hi = 3, which is widened to 2..4. min 2.3 and max 2.7 give
    // 2..3 with no widening.
    if (hi <= lo) {
        lo -= 1;
        hi += 1;
    }
    axisY_->setRange(lo, hi);
    axisY_->applyNiceNumbers();
}

}  // namespace qv::tools
