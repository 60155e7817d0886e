/*
 * Implements the single noise level chart window. Each take copies the page's values into y_, into
 * the working copy working_ and into received_, and resets shift and scale. A drag edits y_
 * directly, while the shift and scale bars recompute y_ from working_. Each commit (release, end
 * of scroll, Enter) rescales the axis and calls the page's callback through notify. quiet_ stops
 * the bars from recomputing while code moves them.
 */
#include "pages/common/noiselevelchart.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QScatterSeries>
#include <QScrollBar>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "pages/common/curvechart.h"

namespace qv::pages {

namespace adj = analysis::adj;

namespace {
constexpr int kShiftMin = -100, kShiftMax = 100;
constexpr int kScaleMin = 1, kScaleMax = 1024, kScaleUnit = 128;
constexpr double kAxisBottom = -20;
// Distances are Manhattan pixels, so the pick area is a diamond.
constexpr int kPickPixels = 8;  // a press this close to a point picks it
const QColor kLineColour(0x00, 0x80, 0x40);  // 0x408000 as B, G, R
const QColor kIdleColour(0xFF, 0, 0);
const QColor kHoverColour(0, 0x80, 0);

// Returns nullptr when the chart has no axis in that orientation or it is not a QValueAxis;
// callers then skip the axis setup.
QValueAxis* axisOf(CurveChart* c, Qt::Orientation o) {
    const auto axes = c->chart()->axes(o);
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
}
QValueAxis* verticalAxis(CurveChart* c) { return axisOf(c, Qt::Vertical); }

// Ticks on round values (from 0, about eight over `span`), whatever the range.
void roundTicks(QValueAxis* axis, double span) {
    // Example: a span of 520 gives raw 65 and magnitude 10. None of 10, 20, 25 or 50 reaches 65,
    // so the step falls back to 100. A span of 120 gives raw 15, and 2 × 10 = 20 becomes the step.
    const double raw = span / 8;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * magnitude;
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
}
}  // namespace

TFormNoiseLevelChart::TFormNoiseLevelChart(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormNoiseLevelChart"));
    setWindowTitle(QStringLiteral("Noise Level Layer 1"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(652, 315);

    chart_ = new CurveChart({QStringLiteral("Layer 1"), QString(), QString(), 255, adj::axisTop(axisBase_), 9, 9},
                            this);
    chart_->setObjectName(QStringLiteral("Chart1"));
    chart_->setCursor(Qt::PointingHandCursor);
    chart_->chart()->legend()->hide();
    layer1_ = chart_->addLine(QStringLiteral("Layer 1"), kLineColour);
    layer1_->setObjectName(QStringLiteral("SeriesDefault"));
    points_ = chart_->addPoints(QStringLiteral("Controls"), kIdleColour);
    points_->setObjectName(QStringLiteral("SeriesControls"));
    points_->setPointLabelsVisible(true);
    points_->setPointLabelsFormat(QStringLiteral("@yPoint"));
    if (QValueAxis* y = verticalAxis(chart_)) y->setMin(kAxisBottom);
    // The tone points sit between ticks every 32 codes.
    if (QValueAxis* x = axisOf(chart_, Qt::Horizontal)) {
        x->setTickType(QValueAxis::TicksDynamic);
        x->setTickAnchor(0);
        x->setTickInterval(32);
    }
    chart_->pressed = [this](QPointF v, QPoint) { chartPress(v); };
    // While dragging, a move edits the point. Otherwise it only highlights, and this loop keeps
    // the last tone in range (the highest k), whereas chartPress picks the closest one.
    chart_->moved = [this](QPointF v, QPoint pixel) {
        if (dragged_ >= 0) {
            chartMove(v);
            return;
        }
        int near = -1;
        for (int k = 0; k < adj::kTones; ++k)
            if ((tonePixel(k) - pixel).manhattanLength() <= kPickPixels) near = k;
        hover(near);
    };
    chart_->released = [this](QPointF, QPoint) { chartRelease(); };

    auto makeBar = [this](const char* name, int lo, int hi, int at) {
        auto* b = new QScrollBar(Qt::Horizontal, this);
        b->setObjectName(QLatin1String(name));
        b->setRange(lo, hi);
        b->setValue(at);
        return b;
    };
    shift_ = makeBar("ScrollBarShift", kShiftMin, kShiftMax, 0);
    // The scale bar holds scale × 128, so 128 is 1.0 and the range 1..1024 spans 1/128 to 8.0.
    scale_ = makeBar("ScrollBarScale", kScaleMin, kScaleMax, kScaleUnit);
    shiftEdit_ = new QLineEdit(QStringLiteral("0"), this);
    shiftEdit_->setObjectName(QStringLiteral("EditShift"));
    scaleEdit_ = new QLineEdit(QStringLiteral("1.0"), this);
    scaleEdit_->setObjectName(QStringLiteral("EditScale"));
    gains_ = new QLabel(this);
    gains_->setObjectName(QStringLiteral("LabelGain"));
    connect(shift_, &QScrollBar::valueChanged, this, &TFormNoiseLevelChart::ScrollBarShiftChange);
    connect(scale_, &QScrollBar::valueChanged, this, &TFormNoiseLevelChart::ScrollBarScaleChange);
    connect(shift_, &QScrollBar::sliderReleased, this, &TFormNoiseLevelChart::commitShiftScale);
    connect(scale_, &QScrollBar::sliderReleased, this, &TFormNoiseLevelChart::commitShiftScale);
    // A step by arrow, page or key ends its scroll at once.
    for (QScrollBar* b : {shift_, scale_})
        connect(b, &QScrollBar::actionTriggered, this, [this](int action) {
            // actionTriggered fires before the bar's value changes, so the commit is queued to
            // read the new value. A drag (SliderMove) commits on sliderReleased instead.
            if (action != QAbstractSlider::SliderMove)
                QMetaObject::invokeMethod(this, [this] { commitShiftScale(); }, Qt::QueuedConnection);
        });
    connect(shiftEdit_, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const int v = shiftEdit_->text().trimmed().toInt(&ok);
        if (!ok) return;
        // The bar clamps to -100..100, so typing 250 commits 100. If the value is unchanged, no
        // valueChanged is emitted, but the commit still runs.
        shift_->setValue(v);
        commitShiftScale();
    });
    connect(scaleEdit_, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const double v = scaleEdit_->text().trimmed().toDouble(&ok);
        if (!ok) return;
        // Example: "1.5" sets 192. "0.001" truncates to 0, which the bar clamps to 1.
        scale_->setValue(int(std::trunc(v * kScaleUnit)));
        commitShiftScale();
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(chart_, 0, 0, 1, 6);
    grid->addWidget(new QLabel(QStringLiteral("Shift"), this), 1, 0);
    grid->addWidget(shift_, 1, 1);
    grid->addWidget(shiftEdit_, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Scale"), this), 1, 3);
    grid->addWidget(scale_, 1, 4);
    grid->addWidget(scaleEdit_, 1, 5);
    grid->addWidget(gains_, 2, 0, 1, 6);
    grid->setRowStretch(0, 1);
    for (QLineEdit* e : {shiftEdit_, scaleEdit_}) e->setMaximumWidth(48);
    showGains();
    updateSeries();
}

void TFormNoiseLevelChart::setTarget(const QObject* page, std::function<void()> edited) {
    // target_ is a QPointer, so once that page is destroyed, notify stops calling edited_.
    target_ = page;
    edited_ = std::move(edited);
}

void TFormNoiseLevelChart::setThresholdGain(int gain) {
    thresholdGain_ = gain;
    showGains();
}

void TFormNoiseLevelChart::setSensorGain(int gain) {
    sensorGain_ = gain;
    showGains();
}

void TFormNoiseLevelChart::showGains() {
    // Gains are in 1/64 steps: 96 shows as 1.50X.
    gains_->setText(QString::asprintf("Level gain: %.2fX    Sensor gain: %.2fX", thresholdGain_ / 64.0,
                                      sensorGain_ / 64.0));
}

void TFormNoiseLevelChart::take(const NoiseY& y, const NoiseC& cb, const NoiseC& cr) {
    // received_ keeps the values as the page last gave them, so rescale can fit the axis to both
    // these and the edited curve.
    y_ = received_ = y;
    cb_ = cb;
    cr_ = cr;
    restartEditing();
}

// The values as they stand become the working copy; shift 0, scale 1.0.
void TFormNoiseLevelChart::restartEditing() {
    working_ = y_;
    // quiet_ keeps the resets from recomputing y_. The handlers still write the edits, which are
    // then set directly because setValue emits nothing when the value is unchanged.
    quiet_ = true;
    shift_->setValue(0);
    scale_->setValue(kScaleUnit);
    quiet_ = false;
    shiftEdit_->setText(QStringLiteral("0"));
    scaleEdit_->setText(QStringLiteral("1.0"));
}

void TFormNoiseLevelChart::redrawFromScratch(const NoiseY& y, const NoiseC& cb, const NoiseC& cr) {
    take(y, cb, cr);
    // Only the new values count here, so the axis can shrink.
    axisBase_ = adj::axisBase({adj::layer1Max(y_)});
    updateSeries();
    notify();
}

void TFormNoiseLevelChart::redraw(const NoiseY& y, const NoiseC& cb, const NoiseC& cr) {
    take(y, cb, cr);
    // Including the old base means the axis only grows here.
    axisBase_ = adj::axisBase({axisBase_, adj::layer1Max(y_)});
    updateSeries();
}

void TFormNoiseLevelChart::updateSeries() {
    QList<QPointF> pts;
    for (int k = 0; k < adj::kTones; ++k) pts << QPointF(adj::toneX(k), y_[std::size_t(k)]);
    layer1_->replace(pts);
    points_->replace(pts);
    if (QValueAxis* y = verticalAxis(chart_)) {
        // A point dragged above the top takes the axis with it until the
        // release sets the range again.
        double top = adj::axisTop(axisBase_);
        // During a drag, the top follows the highest layer 1 value.
        if (dragged_ >= 0) top = std::max(top, adj::axisTop(adj::layer1Max(y_)));
        y->setRange(kAxisBottom, top);
        roundTicks(y, top - kAxisBottom);
    }
}

void TFormNoiseLevelChart::rescale() {
    // After a commit, the axis fits the current and the received values, dropping any larger base
    // from before.
    axisBase_ = adj::axisBase({adj::layer1Max(y_), adj::layer1Max(received_)});
    updateSeries();
}

void TFormNoiseLevelChart::notify() {
    if (target_ && edited_) edited_();
}

void TFormNoiseLevelChart::hover(int k) {
    // Returns early when nothing changed, and gives the previously hovered point its idle colour
    // back.
    if (k == hovered_) return;
    if (hovered_ >= 0) points_->setPointConfiguration(hovered_, QXYSeries::PointConfiguration::Color, kIdleColour);
    if (k >= 0) points_->setPointConfiguration(k, QXYSeries::PointConfiguration::Color, kHoverColour);
    hovered_ = k;
}

QPoint TFormNoiseLevelChart::tonePixel(int k) const {
    return chart_->pixelAt(QPointF(adj::toneX(k), y_[std::size_t(k)])).toPoint();
}

void TFormNoiseLevelChart::chartPress(QPointF value) {
    dragged_ = -1;
    const QPoint at = chart_->pixelAt(value).toPoint();
    // Only a point fewer than 9 Manhattan pixels away is picked, and ties go to the lower tone.
    // With no such point, dragged_ stays -1 and move and release do nothing.
    int best = kPickPixels + 1;
    for (int k = 0; k < adj::kTones; ++k) {
        const int d = (tonePixel(k) - at).manhattanLength();
        if (d < best) {
            best = d;
            dragged_ = k;
        }
    }
}

void TFormNoiseLevelChart::chartMove(QPointF value) {
    if (dragged_ < 0) return;
    // The drag edits y_, not working_. On release, restartEditing makes the dragged curve the new
    // working copy.
    adj::dragTone(y_, dragged_, value.y());
    updateSeries();
}

void TFormNoiseLevelChart::chartRelease() {
    if (dragged_ < 0) return;
    dragged_ = -1;
    // Shift returns to 0 and scale to 1.0 over the dragged curve, so later bar moves start from
    // it.
    restartEditing();
    rescale();
    notify();
}

void TFormNoiseLevelChart::ScrollBarShiftChange(int position) {
    shiftEdit_->setText(QString::number(position));
    if (quiet_) return;
    // Always computed from working_, so successive bar positions do not compound.
    y_ = adj::shiftScale(working_, shift_->value(), scale_->value());
    updateSeries();
}

void TFormNoiseLevelChart::ScrollBarScaleChange(int position) {
    // Example: 192 shows "1.5".
    scaleEdit_->setText(QString::asprintf("%.1f", position / double(kScaleUnit)));
    if (quiet_) return;
    y_ = adj::shiftScale(working_, shift_->value(), scale_->value());
    updateSeries();
}

void TFormNoiseLevelChart::commitShiftScale() {
    y_ = adj::shiftScale(working_, shift_->value(), scale_->value());
    rescale();
    notify();
}

void TFormNoiseLevelChart::showEvent(QShowEvent* e) {
    shown_ = true;
    QWidget::showEvent(e);
}

void TFormNoiseLevelChart::closeEvent(QCloseEvent* e) {
    shown_ = false;
    QWidget::closeEvent(e);
}

TFormNoiseLevelChart& FormNoiseLevelChart() {
    // Lives until the process ends, like every window made at start-up.
    static auto* chart = new TFormNoiseLevelChart;
    return *chart;
}

}  // namespace qv::pages
