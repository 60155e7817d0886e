/*
 * Plots the chart patches' camera and reference colours on an a*b* chart: two scatter series, a
 * painted a*b* background item and an arrow item share one chart scene, with figure labels and a
 * check box laid over the view. DrawErrorMap reads the public LabSets, illuminant and difference
 * choice, gets the figures from ce::compute, fills the series and arrows, rescales the axes, then
 * repaints the background for those axes. Whenever the plot area moves, layoutBackground stretches
 * the background and arrows onto it and places the detached legend. The background and the arrows
 * follow the chart's value mapping, so they must be laid out again after any change to an axis or
 * to the size.
 */
#include "tools/colorerrorform.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGraphicsItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "imaging/colorspace.h"

namespace qv::tools {

namespace ce = analysis::colorerror;

namespace {
constexpr QSize kClient{573, 666};
constexpr int kPlaneSize = 301;  // the back wall picture, pixels a side
constexpr int kLabelX = 360, kLabelY0 = 61, kLabelStep = 19;
// Fractions of the chart's size for the legend's top-left corner: on a 573 by 666 chart it starts
// at about (86, 67).
constexpr double kLegendLeft = 0.15, kLegendTop = 0.10;
// With the anchor at 0, the major ticks fall on multiples of 20 (-60, -40, ..., 80), whatever the
// axis ends are.
constexpr int kAxisIncrement = 20;
const QColor kArrowColour{0x80, 0x80, 0x80};
// The plane FormShow paints before any data (a* -70..80, b* -70..100).
constexpr double kShowAMin = -70, kShowAMax = 80, kShowBMin = -70, kShowBMax = 100;

// Turns a patch's L, a*, b* into its display colour, so each point is drawn in the colour it
// measures.
QColor labColour(double L, double a, double b) {
    std::uint8_t r, g, bb;
    LabToRgb(L, a, b, r, g, bb);
    return QColor(r, g, bb);
}
}  // namespace

// The a*b* background, stretched over the plot area behind the grid.
class TAbPlaneItem : public QGraphicsItem {
public:
    QImage picture;
    QRectF area;
    // The bounds are whatever setArea last stored, which is why setArea announces the geometry
    // change before it replaces the area.
    QRectF boundingRect() const override { return area; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawImage(area, picture);
    }
    void setArea(const QRectF& r) {
        prepareGeometryChange();
        area = r;
    }
};

// The arrows from each camera colour to its reference, labelled 1..24.
class TArrowsItem : public QGraphicsItem {
public:
    explicit TArrowsItem(QChart* chart) : chart_(chart) {}
    struct Arrow {
        QPointF from, to;  // chart values
    };
    std::vector<Arrow> arrows;
    // The bounds track the chart's plot area, so changed() must run after every plot-area or axis
    // change for the scene to repaint the right region.
    QRectF boundingRect() const override { return chart_->plotArea(); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        constexpr double kHead = 6, kHeadAngle = 0.45;
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(kArrowColour, 1));
        p->setBrush(kArrowColour);
        for (std::size_t i = 0; i < arrows.size(); ++i) {
            // Chart values are mapped to scene points at paint time, so the stored arrows stay
            // valid when the axes rescale.
            const QPointF a = chart_->mapToPosition(arrows[i].from), b = chart_->mapToPosition(arrows[i].to);
            p->drawLine(a, b);
            const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
            // A head is drawn only when the shaft is longer than 6 px. Its two back corners lie 6
            // px behind the tip at ±0.45 rad: for an arrow pointing right they sit at (b.x - 5.40,
            // b.y ± 2.61).
            if (QLineF(a, b).length() > kHead) {
                const QPointF l = b - QPointF(std::cos(angle - kHeadAngle), std::sin(angle - kHeadAngle)) * kHead;
                const QPointF r = b - QPointF(std::cos(angle + kHeadAngle), std::sin(angle + kHeadAngle)) * kHead;
                p->drawPolygon(QPolygonF{b, l, r});
            }
            // The number sits beside the tail, the camera colour, and counts patches from 1 in
            // LabSet order.
            p->drawText(a + QPointF(3, -3), QString::number(i + 1));
        }
    }
    void changed() {
        prepareGeometryChange();
        update();
    }

private:
    QChart* chart_;
};

TColorErrorMapForm::TColorErrorMapForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ColorErrorMapForm"));
    setWindowTitle(QStringLiteral("Color error map"));
    resize(kClient);

    chart_ = new QChart;
    chart_->setTitle(QStringLiteral("a*b* color error"));
    // The silver background is the view's: the chart's own stays off so the
    // a*b* plane, under the chart, shows through its plot area beneath the
    // grid, the points and the legend.
    chart_->setBackgroundVisible(false);
    axisA_ = new QValueAxis;
    axisA_->setTitleText(QStringLiteral("a*"));
    axisB_ = new QValueAxis;
    axisB_->setTitleText(QStringLiteral("b*"));
    for (QValueAxis* ax : {axisA_, axisB_}) {
        ax->setTickType(QValueAxis::TicksDynamic);
        ax->setTickInterval(kAxisIncrement);
        ax->setTickAnchor(0);
        ax->setMinorTickCount(1);
        ax->setLabelFormat(QStringLiteral("%d"));
    }
    axisA_->setRange(kShowAMin, kShowAMax);
    axisB_->setRange(kShowBMin, 87);
    chart_->addAxis(axisA_, Qt::AlignBottom);
    chart_->addAxis(axisB_, Qt::AlignLeft);

    ideal_ = new QScatterSeries;
    ideal_->setObjectName(QStringLiteral("Ideal"));
    ideal_->setName(QStringLiteral("Ideal"));
    ideal_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    ideal_->setMarkerSize(9);
    ideal_->setColor(Qt::white);
    sample_ = new QScatterSeries;
    sample_->setObjectName(QStringLiteral("Sample"));
    sample_->setName(QStringLiteral("Camera"));
    sample_->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    sample_->setMarkerSize(6);
    sample_->setColor(Qt::black);
    for (QScatterSeries* s : {ideal_, sample_}) {
        chart_->addSeries(s);
        s->attachAxis(axisA_);
        s->attachAxis(axisB_);
    }

    QLegend* legend = chart_->legend();
    // Once detached, the chart no longer places the legend; layoutBackground gives it its
    // geometry.
    legend->detachFromChart();
    legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
    legend->setBackgroundVisible(false);
    legend->setPen(Qt::NoPen);

    // Both under the chart item, whose grid, points and legend are drawn over
    // them.
    plane_ = new TAbPlaneItem;
    plane_->setZValue(-2);
    arrows_ = new TArrowsItem(chart_);
    arrows_->setZValue(-1);

    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("ChartColorError"));
    view_->setBackgroundBrush(QColor(0xC0, 0xC0, 0xC0));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->scene()->addItem(plane_);
    view_->scene()->addItem(arrows_);
    // Keeps the background, the arrows and the legend in step with every plot-area change, whether
    // it comes from a resize or from new axis labels.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { layoutBackground(); });

    meanChroma_ = figureLabel("LabelMeanChroma", 0);
    deltaCabCorr_ = figureLabel("LabelDeltaCabCorr", 1);
    deltaCab_ = figureLabel("LabelDeltaCab", 2);
    deltaEab_ = figureLabel("LabelDeltaEab", 3);
    accuracyRef_ = figureLabel("LabelAccuracyRef", 4);
    // Hidden until a compute yields an accuracy text.
    accuracyRef_->hide();
    showIdeal_ = new QCheckBox(QStringLiteral("Show Ideal Samples"), view_);
    showIdeal_->setObjectName(QStringLiteral("CheckBoxShowIdeal"));
    showIdeal_->setChecked(true);
    showIdeal_->move(kLabelX, kLabelY0 + 5 * kLabelStep);
    connect(showIdeal_, &QCheckBox::toggled, this, &TColorErrorMapForm::CheckBoxShowIdealClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

TColorErrorMapForm::~TColorErrorMapForm() = default;

// A child of the view, so the label floats over the chart; its translucent background lets the
// chart show through.
QLabel* TColorErrorMapForm::figureLabel(const char* name, int line) {
    auto* l = new QLabel(view_);
    l->setObjectName(QString::fromLatin1(name));
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->move(kLabelX, kLabelY0 + line * kLabelStep);
    return l;
}

// The figures stand in one column at their place on the right, moved left as
// far as the widest needs to stay inside the window.
void TColorErrorMapForm::placeFigures() {
    constexpr int kMargin = 6;
    // The check box always counts; a hidden label does not. Widths are those set by adjustSize
    // after the last compute.
    int widest = showIdeal_->sizeHint().width();
    for (QLabel* l : {meanChroma_, deltaCabCorr_, deltaCab_, deltaEab_, accuracyRef_})
        if (l->isVisibleTo(this)) widest = std::max(widest, l->width());
    // Example: a 573-wide window whose widest figure is 220 gives min(360, 573 - 220 - 6) = 347; a
    // figure wider than the window clamps x to 0.
    const int x = std::max(0, std::min(kLabelX, width() - widest - kMargin));
    int line = 0;
    // Every label keeps its line slot, hidden or not, so the column never shifts up.
    for (QLabel* l : {meanChroma_, deltaCabCorr_, deltaCab_, deltaEab_, accuracyRef_}) l->move(x, kLabelY0 + kLabelStep * line++);
    showIdeal_->move(x, kLabelY0 + 5 * kLabelStep);
}

void TColorErrorMapForm::resizeEvent(QResizeEvent* e) {
    // The base handler runs first; width() already gives the new size.
    QWidget::resizeEvent(e);
    placeFigures();
    showIdeal_->update();
}

void TColorErrorMapForm::layoutBackground() {
    const QRectF area = chart_->plotArea();
    plane_->setArea(area);
    arrows_->changed();
    QLegend* legend = chart_->legend();
    // Measured after the entries exist, so the hint covers both series.
    const QSizeF size = legend->effectiveSizeHint(Qt::PreferredSize);
    // A detached legend sizes its hint for entries one under the other but
    // lays them out side by side: room for both in a row.
    legend->setGeometry(QRectF(chart_->size().width() * kLegendLeft, chart_->size().height() * kLegendTop,
                               2 * size.width(), size.height()));
    legend->update();
}

void TColorErrorMapForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    paintPlane();
}

void TColorErrorMapForm::paintPlane() {
    // Painted for the axes in force, so every spot of the background has the
    // colour of its own a*, b*.
    const BgrImage p = ce::paintAbPlane(kPlaneSize, kPlaneSize, axisB_->max(), axisB_->min(), axisA_->max(), axisA_->min());
    // The QImage only wraps p's buffer, which dies with p; copy() gives the item pixels of its
    // own.
    plane_->picture = QImage(p.data.data(), p.width, p.height, int(p.stride()), QImage::Format_BGR888).copy();
    plane_->update();
    // For example the prefix "D65_" gives "L a*b* D65_color error".
    chart_->setTitle(QStringLiteral("L a*b* ") + titlePrefix + QStringLiteral("color error"));
    layoutBackground();
}

void TColorErrorMapForm::DrawErrorMap() {
    // Uses the LabSets, illuminant, difference choice and prefix as the caller last set them.
    figures_ = ce::compute(targetLab, cameraLab, illuminant, useCiede2000, titlePrefix.toStdString());
    chart_->setTitle(QString::fromStdString(figures_.title));
    QList<QPointF> ideal, sample;
    arrows_->arrows.clear();
    // Each arrow runs from the camera colour to its reference, one per patch index.
    for (int i = 0; i < analysis::ccm::kPatches; ++i) {
        const QPointF t(targetLab.a[i], targetLab.b[i]), c(cameraLab.a[i], cameraLab.b[i]);
        ideal << t;
        sample << c;
        arrows_->arrows.push_back({c, t});
    }
    ideal_->replace(ideal);
    sample_->replace(sample);
    // Colours are set per point index after replace, so each marker shows its own Lab colour.
    for (int i = 0; i < analysis::ccm::kPatches; ++i) {
        ideal_->setPointConfiguration(i, QXYSeries::PointConfiguration::Color,
                                      labColour(targetLab.L[i], targetLab.a[i], targetLab.b[i]));
        sample_->setPointConfiguration(i, QXYSeries::PointConfiguration::Color,
                                       labColour(cameraLab.L[i], cameraLab.a[i], cameraLab.b[i]));
    }
    // An empty span (every colour neutral) still gets an axis.
    auto range = [](QValueAxis* ax, double lo, double hi) { ax->setRange(lo, hi > lo ? hi : lo + 1); };
    range(axisA_, figures_.aMin, figures_.aMax);
    range(axisB_, figures_.bMin, figures_.bMax);

    meanChroma_->setText(QString::fromStdString(figures_.meanChroma));
    deltaCabCorr_->setText(QString::fromStdString(figures_.deltaCabCorr));
    deltaCab_->setText(QString::fromStdString(figures_.deltaCab));
    deltaEab_->setText(QString::fromStdString(figures_.deltaEab));
    accuracyRef_->setText(QString::fromStdString(figures_.accuracyRef));
    accuracyRef_->setVisible(!figures_.accuracyRef.empty());
    // Sizes must be fixed before placeFigures reads the widths.
    for (QLabel* l : {meanChroma_, deltaCabCorr_, deltaCab_, deltaEab_, accuracyRef_}) l->adjustSize();
    placeFigures();
    // Repaints the background for the new axis ends; it also sets the title and lays out the
    // background again.
    paintPlane();
    arrows_->changed();
    showIdeal_->update();
}

void TColorErrorMapForm::CheckBoxShowIdealClick() {
    const bool on = showIdeal_->isChecked();
    // The arrows hide with the ideal points, since without them they would point at nothing.
    ideal_->setVisible(on);
    arrows_->setVisible(on);
    // The legend keeps its "Ideal" entry; the series behind it follows the box.
}

}  // namespace qv::tools
