/*
 * Builds the chroma suppression page: a chart with the model's gain curve and its control points,
 * and a threshold slider. LoadCfg reads section CS into an analysis::cs model, and FillControls
 * derives the control points and sets open_. Only after that does ApplyAll fold points and
 * threshold back into the model and write its registers. Mouse events on the chart viewport are
 * caught by eventFilter and mapped to chart values for hover, drag and release. Each drag step
 * rebuilds the model and redraws, the release sends it, and the wheel zooms.
 */
#include "pages/common/chromasupp.h"

#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "link/codes.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"
#include "pages/pagekit.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace cs = analysis::cs;

namespace {
constexpr char kSection[] = "CS";
constexpr SliderRow kThresholdRow{"Chroma Th (Cb^2+Cr^2)", "scrCbTh", "EditCbTh", 0, 65535, 0, true};
const QColor kPointColour{0xFF, 0, 0};
const QColor kHoverColour{0, 0x80, 0};
const QColor kCurveColour{0xD8, 0xA8, 0x00};  // a yellow that reads on the white plot
constexpr double kGainAxisMax = 300;
constexpr double kPickRadius = 8;   // pixels
constexpr qreal kZoomStep = 5;      // pixels per wheel step
}  // namespace

ChromaSuppressionPage::ChromaSuppressionPage(QWidget* parent) : TMyIspPropertyPage(parent) {
    pageName = QStringLiteral("Chroma Suppression");
    resize(598, 434);

    chart_ = new QChart;
    chart_->setTitle(QStringLiteral("Chroma Suppression Gain"));
    chart_->legend()->hide();
    gain_ = new QLineSeries;
    gain_->setObjectName(QStringLiteral("SeriesGain"));
    gain_->setPen(QPen(kCurveColour, 2));
    controls_ = new QScatterSeries;
    controls_->setObjectName(QStringLiteral("SeriesControls"));
    controls_->setMarkerSize(9);
    controls_->setColor(kPointColour);
    controls_->setPointLabelsVisible(true);
    controls_->setPointLabelsFormat(QStringLiteral("(@xPoint, @yPoint)"));
    controls_->setPointLabelsClipping(false);
    chart_->addSeries(gain_);
    chart_->addSeries(controls_);
    auto* x = new QValueAxis;
    x->setRange(0, cs::kLumaMax);
    x->setLabelFormat(QStringLiteral("%d"));
    auto* y = new QValueAxis;
    y->setRange(0, kGainAxisMax);
    y->setLabelFormat(QStringLiteral("%d"));
    // Ticks every 64 codes from 0: the gain's 256 (chroma unchanged) on a grid line.
    for (QValueAxis* a : {x, y}) {
        a->setTickType(QValueAxis::TicksDynamic);
        a->setTickAnchor(0);
        a->setTickInterval(64);
    }
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(gain_), static_cast<QAbstractSeries*>(controls_)}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("Chart0"));
    view_->setCursor(Qt::PointingHandCursor);
    view_->setRenderHint(QPainter::Antialiasing);
    // The filter sits on the viewport, where the view's mouse and wheel events arrive. Mouse
    // tracking delivers moves without a button held, which the hover colour needs.
    view_->viewport()->installEventFilter(this);
    view_->viewport()->setMouseTracking(true);

    selected_ = new QLabel(this);
    selected_->setObjectName(QStringLiteral("LabelSelectPoint"));

    auto* group = new QGroupBox(QStringLiteral("Suppression Threshold"), this);
    group->setObjectName(QStringLiteral("GroupBoxThreshold"));
    RowGrid grid(group);
    threshold_ = grid.slider(kThresholdRow);
    bind(threshold_, ref(model_.cbTh), {0, Route::Keep});
    // The threshold reaches the device only through ApplyAll, which reads threshold_->value() when
    // the slider commits.
    connect(threshold_, &ScrollEditPair::committed, this, [this] { ApplyAll(); });
    grid.add(nullptr, dumpCfgButton(group, "ButtonSaveCfg", QStringLiteral("CS.cfg")), 0);
    grid.finish();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addWidget(selected_);
    layout->addWidget(group);
}

void ChromaSuppressionPage::LoadCfg(const QString& cfgPath) {
    model_ = cfgio::loadSection(cfgPath, kSection, cs::load);
}

void ChromaSuppressionPage::SaveCfg(const QString& cfgPath) {
    cfgio::saveSection(cfgPath, kSection, cs::keys(model_));
}

void ChromaSuppressionPage::FillControls() {
    TMyIspPropertyPage::FillControls();
    points_ = cs::controlPoints(model_);
    // A reload drops any drag in progress, and open_ lets ApplyAll work from here on.
    drag_ = -1;
    open_ = true;
    draw();
}

void ChromaSuppressionPage::ApplyAll() {
    // Before FillControls, points_ is not derived from the model, so folding it back would replace
    // the loaded curve.
    if (!open_) return;
    // The model follows the points and threshold even when nothing is sent.
    model_ = cs::fromPoints(points_, threshold_->value(), model_);
    if (!sendEnabled || !connectionUp()) return;
    RegList list;
    for (const analysis::RegWrite& w : cs::registers(model_)) list.add(w.address, w.value);
    device->WriteRegList(list.data(), list.byteLength());
    std::uint32_t enable = 0;
    // The stage is switched on only when the control register reads back without its enable bit. A
    // failed read skips the write.
    if (device->ReadReg(reg::kControl, enable) && !(enable & cs::kEnableBit))
        device->WriteReg(reg::kControl, enable | cs::kEnableBit);
}

int ChromaSuppressionPage::pointNear(QPointF at) const {
    // Distances are compared in pixels, so picking feels the same at any zoom. A point 6 px right
    // of and 6 px below the pointer is 8.49 px away and is not picked. The first point in index
    // order within 8 px wins.
    const QPointF pixel = chart_->mapToPosition(at, controls_);
    for (int k = 0; k < cs::kPoints; ++k) {
        const QPointF p = chart_->mapToPosition(QPointF(points_[k].x, points_[k].y), controls_);
        if (std::hypot(p.x() - pixel.x(), p.y() - pixel.y()) <= kPickRadius) return k;
    }
    return -1;
}

void ChromaSuppressionPage::setHover(int k) {
    // A hover_ of -1 means no point is highlighted; only the old and the new point are recoloured.
    if (k == hover_) return;
    if (hover_ >= 0) controls_->setPointConfiguration(hover_, QXYSeries::PointConfiguration::Color, kPointColour);
    if (k >= 0) controls_->setPointConfiguration(k, QXYSeries::PointConfiguration::Color, kHoverColour);
    hover_ = k;
}

void ChromaSuppressionPage::moveDragged(QPointF at) {
    // Rounds to whole chart units, with halves going up: 12.5 gives 13 and -0.5 gives 0.
    const cs::Point to{int(std::floor(at.x() + 0.5)), int(std::floor(at.y() + 0.5))};
    points_ = cs::drag(points_, drag_, to);
    model_ = cs::fromPoints(points_, threshold_->value(), model_);
    // The label shows the point as cs::drag returned it, which need not be the rounded pointer
    // position.
    const cs::Point& p = points_[drag_];
    selected_->setText(QString::asprintf("(%d, %d)", p.x, p.y));
    draw();
}

// A press away from every point sets drag_ to -1, so the moves that follow only hover.
void ChromaSuppressionPage::Chart0MouseDown(QPointF at) { drag_ = pointNear(at); }

void ChromaSuppressionPage::Chart0MouseMove(QPointF at) {
    if (drag_ < 0) {
        setHover(pointNear(at));
        return;
    }
    moveDragged(at);
}

void ChromaSuppressionPage::Chart0MouseUp(QPointF at) {
    // The release position is applied and sent before drag_ is cleared.
    if (drag_ < 0) return;
    moveDragged(at);
    ApplyAll();
    drag_ = -1;
}

bool ChromaSuppressionPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport()) return TMyIspPropertyPage::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            // The position goes from the viewport to the scene to chart values on the control
            // series' axes, so the handlers get chart units.
            const QPointF at = chart_->mapToValue(view_->mapToScene(m->position().toPoint()), controls_);
            if (event->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) Chart0MouseDown(at);
            if (event->type() == QEvent::MouseMove) Chart0MouseMove(at);
            if (event->type() == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) Chart0MouseUp(at);
            // All three mouse events are consumed whatever the button, but only the left button
            // starts or ends a drag.
            return true;
        }
        case QEvent::Wheel: {
            // A forward step (positive angle) gives -5, which grows the plot rectangle by 5 px on
            // each side, so zoomIn fits more into the view and it zooms out. A backward step
            // shrinks the rectangle and zooms in.
            const qreal step = static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? -kZoomStep : kZoomStep;
            chart_->zoomIn(chart_->plotArea().adjusted(step, step, -step, -step));
            return true;
        }
        default: return false;
    }
}

void ChromaSuppressionPage::draw() {
    QList<QPointF> line;
    for (const cs::Point& p : cs::curve(model_)) line << QPointF(p.x, p.y);
    gain_->replace(line);
    QList<QPointF> marks;
    for (const cs::Point& p : points_) marks << QPointF(p.x, p.y);
    controls_->replace(marks);
}

}  // namespace qv::pages
