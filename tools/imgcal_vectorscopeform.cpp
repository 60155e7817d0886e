/*
 * Plots each ROI pixel's chroma as a dot on a plane with a graticule. On the GUI thread, take
 * copies the ROI, the zoom, the dot colour setting and the current plane base into the job. The
 * worker measures the ROI, stamps the dots on a copy of that base and draws the thumbnail. Apply
 * puts the plane, the thumbnail and the caption on screen, or paints the error text over the plane
 * on TooSmall. The base is rebuilt only when the zoom changes, and a zoom or check-box change
 * starts a refresh at once.
 */
#include "tools/imgcal_vectorscopeform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

namespace qv::tools {

using namespace analysis;

namespace {

constexpr int kRefreshMs = 2000;
constexpr int kPanelWidth = 185;
constexpr int kControlHeight = 160;
constexpr QSize kThumb{165, 257};
constexpr int kTickHalf = 10;
// A dot covers the 4 x 4 pixels (x - 2 .. x + 1, y - 2 .. y + 1) without
// their corners: a small filled circle.
constexpr int kDotLow = -2, kDotHigh = 1;
// Positions a dot may take just outside the plane (a pure blue lands on
// x == planeW) still get their visible part drawn.
constexpr int kDotMargin = 2;

// Rows are read as QRgb, four bytes a pixel. Each pixel is clipped on its own, so part of a dot
// near an edge is still drawn. A centre of (10, 20) covers rows 18 .. 21 and columns 8 .. 11
// without the four corners: 12 pixels.
void stampDot(QImage& plane, int cx, int cy, QRgb colour) {
    const int w = plane.width(), h = plane.height();
    for (int dy = kDotLow; dy <= kDotHigh; ++dy) {
        const int y = cy + dy;
        if (y < 0 || y >= h) continue;
        auto* row = reinterpret_cast<QRgb*>(plane.scanLine(y));
        const bool edgeRow = dy == kDotLow || dy == kDotHigh;
        for (int dx = kDotLow; dx <= kDotHigh; ++dx) {
            const int x = cx + dx;
            if (x < 0 || x >= w || (edgeRow && (dx == kDotLow || dx == kDotHigh))) continue;
            row[x] = colour;
        }
    }
}

}  // namespace

// The ROI copied and the plane at the zoom taken on the GUI thread; the dots
// measured and stamped on a copy of the plane, and the thumbnail, on the
// worker.
struct TFormImgCal_VectorScope::Job : MeasureJob {
    RoiCopy in;
    int zoom = kScopeMinZoom;
    bool black = true;   // "Draw point with black"
    QImage planeBase;    // shared with the window, only read here
    QColor background;   // behind the thumbnail
    MeasureStatus status = MeasureStatus::Outside;
    VectorScopeResult result;
    QImage plane, thumb;
    // Dots that land on the same plane position are stamped once, in the
    // grey of the last pixel there: lastGrey holds grey + 1 per position.
    std::vector<std::uint16_t> lastGrey;
    // Positions first set in this plot, in first-hit order; the stamp pass and the reset visit
    // only these, not the whole buffer.
    std::vector<std::uint32_t> touched;

    void compute() override {
        status = measureVectorScope(in.image(), in.roi, zoom, result);
        if (status != MeasureStatus::Ok) return;
        plot();
        // Allocated once and reused; drawThumbnail fills all of it on every call.
        if (thumb.isNull()) thumb = QImage(kThumb, QImage::Format_RGB32);
        drawThumbnail(thumb, background, in.pixels, in.roi);
    }
    void plot();
};

void TFormImgCal_VectorScope::Job::plot() {
    // A fresh copy each time, so dots from earlier refreshes never pile up and the shared base is
    // never drawn on.
    plane = planeBase.copy();
    const int w = plane.width(), h = plane.height();
    // A margin on each side maps positions -2 .. w + 1 to 0 .. w + 3; a plane 400 wide gives a
    // stride of 404.
    const int stride = w + 2 * kDotMargin;
    // New entries start at zero and the stamp pass zeroes every entry it used, so the buffer is
    // all zero between plots.
    lastGrey.resize(std::size_t(stride) * std::size_t(h + 2 * kDotMargin));
    touched.clear();
    const std::size_t n = result.dotCount();
    for (std::size_t k = 0; k < n; ++k) {
        const int x = result.dotX[k] + kDotMargin, y = result.dotY[k] + kDotMargin;
        // Dots beyond the margin could not reach the plane and are dropped.
        if (x < 0 || y < 0 || x >= stride || y >= h + 2 * kDotMargin) continue;
        const std::uint32_t at = std::uint32_t(y * stride + x);
        // Zero marks an untouched position, which is why grey + 1 is stored: grey 0 is kept as 1,
        // and 255 as 256, which still fits in 16 bits.
        if (lastGrey[at] == 0) touched.push_back(at);
        lastGrey[at] = std::uint16_t(result.dotGrey[k] + 1);
    }
    for (std::uint32_t at : touched) {
        const int grey = lastGrey[at] - 1;
        lastGrey[at] = 0;
        // The position is decoded back: with a stride of 404, at = 813 gives x 5 - 2 = 3 and y 2 -
        // 2 = 0.
        stampDot(plane, int(at % std::uint32_t(stride)) - kDotMargin, int(at / std::uint32_t(stride)) - kDotMargin,
                 black ? qRgb(0, 0, 0) : qRgb(grey, grey, grey));
    }
}

TFormImgCal_VectorScope::TFormImgCal_VectorScope(QWidget* parent)
    : TMeasureWindow(QStringLiteral("Vector Scope"), QSize(631, 448), kRefreshMs, parent) {
    setObjectName(QStringLiteral("FormImgCal_VectorScope"));
    // The background is made once; buildPlane only scales it.
    background_ = bgrView(scopeBackground()).convertToFormat(QImage::Format_RGB32);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setAlignment(Qt::AlignCenter);
    Image1 = new TImageBox(QStringLiteral("Image1"), QSize(kScopeBase, kScopeBase));
    ScrollBox1->setWidget(Image1);

    GridPanel1 = new QWidget(this);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    GridPanel1->setFixedWidth(kPanelWidth);
    GroupBox1 = new QGroupBox(QStringLiteral("Vector Scope Control"), GridPanel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(kControlHeight);
    Label1 = new QLabel(QString::fromStdString(scopeZoomLabel(zoom_)), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    TrackBar1 = new QSlider(Qt::Horizontal, GroupBox1);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(kScopeMinZoom, kScopeMaxZoom);
    TrackBar1->setPageStep(1);
    TrackBar1->setValue(zoom_);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    CheckBox1 = new QCheckBox(QStringLiteral("Draw point with black"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    auto* controls = new QVBoxLayout(GroupBox1);
    controls->addWidget(Label1);
    controls->addWidget(TrackBar1);
    controls->addWidget(CheckBox1);
    controls->addStretch(1);
    Image2 = new TImageBox(QStringLiteral("Image2"), kThumb, GridPanel1);
    Image2->clear(panelColour(this));
    auto* side = new QVBoxLayout(GridPanel1);
    side->setContentsMargins(2, 2, 2, 2);
    side->addWidget(GroupBox1);
    side->addWidget(Image2, 0, Qt::AlignHCenter | Qt::AlignTop);
    side->addStretch(1);

    auto* whole = new QHBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(ScrollBox1, 1);
    whole->addWidget(GridPanel1);

    connect(TrackBar1, &QSlider::valueChanged, this, &TFormImgCal_VectorScope::TrackBar1Change);
    // The check box goes the same way as the slider: buildPlane returns at once for an unchanged
    // zoom, and refreshNow shows the new dot colour without waiting for the timer.
    connect(CheckBox1, &QCheckBox::clicked, this, &TFormImgCal_VectorScope::TrackBar1Change);
    // Image1 gets a plane before the first refresh.
    buildPlane();
    Image1->image = planeBase_;
    job_ = std::make_shared<Job>();
    setJob(job_);
}

// The background stretched to the zoom with the graticule on it, kept until
// the zoom changes; each refresh starts from a copy.
void TFormImgCal_VectorScope::buildPlane() {
    // An unchanged zoom keeps the cached base.
    if (planeBaseZoom_ == zoom_) return;
    const ScopePlane plane = scopePlane(zoom_);
    planeBase_ = background_.scaled(plane.planeW, plane.planeH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&planeBase_);
    p.setPen(Qt::white);
    // The axes run through the centre. Each tick reaches kTickHalf either side of its axis, so a
    // vertical tick at x spans centreY - 10 .. centreY + 10.
    p.drawLine(0, plane.centreY, plane.planeW, plane.centreY);
    p.drawLine(plane.centreX, 0, plane.centreX, plane.planeH);
    for (const ScopeTick& t : scopeGraticule(plane)) {
        if (t.vertical)
            p.drawLine(t.x, plane.centreY - kTickHalf, t.x, plane.centreY + kTickHalf);
        else
            p.drawLine(plane.centreX - kTickHalf, t.y, plane.centreX + kTickHalf, t.y);
        if (!t.label.empty())
            p.drawText(QRect(t.textX, t.textY, 100, 40), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(t.label));
    }
    planeBaseZoom_ = zoom_;
    // Image1 takes the plane's size, so the scroll area can scroll over all of it.
    Image1->setFixedSize(planeBase_.size());
}

const VectorScopeResult& TFormImgCal_VectorScope::result() const { return job_->result; }

bool TFormImgCal_VectorScope::take() {
    // A ROI being dragged skips the tick: its size is not settled yet.
    if (!takeRoi(job_->in)) return false;
    // The zoom and the base are handed over together, so the dots are measured for the plane they
    // land on.
    buildPlane();
    job_->zoom = zoom_;
    job_->black = CheckBox1->isChecked();
    job_->planeBase = planeBase_;
    // Read here because the palette belongs to the widget; compute only uses the colour.
    job_->background = panelColour(this);
    return true;
}

void TFormImgCal_VectorScope::apply() {
    // The error text is painted over whatever Image1 shows now; the thumbnail is left unchanged.
    if (job_->status == MeasureStatus::TooSmall) {
        drawError();
        return;
    }
    // Other statuses leave the last figures on screen.
    if (job_->status != MeasureStatus::Ok) return;
    Image2->image = job_->thumb;
    Image2->update();
    // plot puts a new copy into job_->plane each time, so the picture handed to Image1 is not
    // drawn over by the next compute.
    Image1->image = job_->plane;
    Image1->update();
    setWindowTitle(QString::fromStdString(job_->result.caption));
}

void TFormImgCal_VectorScope::drawError() {
    QPainter p(&Image1->image);
    p.setPen(Qt::red);
    const QString text = QString::fromStdString(job_->result.errorText);
    const QFontMetrics fm(p.font());
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    // The text is centred in the base square: with a base of 400, text 120 by 16 starts at (140,
    // 192).
    p.drawText(QRect((kScopeBase - tw) / 2, (kScopeBase - th) / 2, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
    Image1->update();
}

void TFormImgCal_VectorScope::TrackBar1Change() {
    zoom_ = TrackBar1->value();
    buildPlane();
    Image1->image = planeBase_;
    // This scrolls to the middle; a plane 800 wide in a viewport 400 wide scrolls to 200.
    ScrollBox1->horizontalScrollBar()->setValue((planeBase_.width() - ScrollBox1->viewport()->width()) / 2);
    ScrollBox1->verticalScrollBar()->setValue((planeBase_.height() - ScrollBox1->viewport()->height()) / 2);
    Label1->setText(QString::fromStdString(scopeZoomLabel(zoom_)));
    // While a compute runs, its figures are dropped and a new refresh follows as soon as it ends.
    refreshNow();
}

}  // namespace qv::tools
