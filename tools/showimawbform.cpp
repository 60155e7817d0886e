/*
 * Shows one picture, converted to 24-bit R, G, B and reduced to a display size when needed, and
 * measures the mean R, G, B inside a rectangle chosen in display coordinates, either dragged with
 * the mouse or preselected. setPicture fixes the sizes and scale; Redraw rebuilds displayImage
 * and, if a region is chosen, measures it again and notifies the listener with 0, while a
 * completed drag measures and notifies with 1. TAwbImageDisplay paints displayImage with the
 * region frame over it and forwards mouse events to the view. Readout labels are found by
 * objectName, and one view is kept in installed and reached through FormShowAWB.
 */
#include "tools/showimawbform.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

#include "analysis/awbview.h"
#include "imaging/colorspace.h"

namespace qv::tools {

namespace {

constexpr QSize kFormSize(729, 605);
constexpr int kPanelWidth = 153;
constexpr int kResolutionPanelWidth = 180, kSizePanelWidth = 50;

// The readout's rows: caption, value label's name, its text at start.
struct ReadoutRow {
    const char* caption;
    const char* name;
    const char* initial;
};
// The name strings are looked up later with findChild in showReadout, ImageDisplayMouseUp and
// readout; a renamed entry must be renamed there too, or the lookup finds no label.
constexpr ReadoutRow kReadout[] = {
    {"X, Y :", "LabelXY", "x,y"},
    {"Start X, Y :", "LabelStartXY", "x,y"},
    {"End X, Y:", "LabelEndXY", "x,y"},
    {"R, G, B:", "LabelRGB", "r, g, b"},
    {"Y Cb Cr: ", "LabelYCbCr", "ycbcr"},
    {"H S V :    ", "LabelHSV", "hsv"},
    {"R/G   :", "LabelR2G", "r/g"},
    {"B/G   :", "LabelB2G", "b/g"},
    {"(R+B)/G: ", "LabelRaB2G", "(r+b)/g"},
    {"(R-B)/G : ", "LabelRmB2G", "(r-b)/g"},
    {"R/G * B/G:", "LabelR2GmB2G", "r/g * b/g"},
};

QString xy(QPoint p) { return QString::asprintf("%d, %d", p.x(), p.y()); }

// The view FormShowAWB returns; null until one is installed or first requested.
TFormShowAWB* installed = nullptr;

}  // namespace

// ImageDisplay: the display picture and the region over it.
class TAwbImageDisplay : public QWidget {
public:
    // Created as a child of the view; setWidget then places it inside the scroll area.
    explicit TAwbImageDisplay(TFormShowAWB& view) : QWidget(&view), view_(view) {
        setObjectName(QStringLiteral("ImageDisplay"));
        setMouseTracking(true);
    }
    bool showRegion = false;

protected:
    // The frame is painted over displayImage on every paint rather than drawn into it, so neither
    // the picture nor the readout ever contains frame lines.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, view_.displayImage);
        if (!showRegion) return;
        const analysis::Roi& r = view_.region;
        p.setPen(QPen(Qt::yellow, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) view_.ImageDisplayMouseDown(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override { view_.ImageDisplayMouseMove(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) view_.ImageDisplayMouseUp(e->position().toPoint());
    }

private:
    TFormShowAWB& view_;
};

TFormShowAWB::TFormShowAWB(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormShowAWB"));
    setWindowTitle(QStringLiteral("AWB: Show image"));
    resize(kFormSize);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ScrBoxDisplay"));
    display_ = new TAwbImageDisplay(*this);
    scroll_->setWidget(display_);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setFixedWidth(kPanelWidth);
    auto* info = new QGroupBox(QStringLiteral("Pixel Info"), panel);
    info->setObjectName(QStringLiteral("GroupBoxPixelInfo"));
    auto* grid = new QVBoxLayout(info);
    grid->setSpacing(1);
    // Each row adds a caption with its value label under it in one column; the value label takes
    // the row's name and initial text.
    for (const ReadoutRow& r : kReadout) {
        auto* caption = new QLabel(QString::fromLatin1(r.caption), info);
        auto* value = new QLabel(QString::fromLatin1(r.initial), info);
        value->setObjectName(QString::fromLatin1(r.name));
        value->setIndent(8);
        grid->addWidget(caption);
        grid->addWidget(value);
    }
    grid->addStretch(1);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(info);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("ShowImageStatusBar"));
    status_->setSizeGripEnabled(false);
    panelResolution_ = new QLabel(QStringLiteral("Resolution:AAA X BBB"), status_);
    panelResolution_->setObjectName(QStringLiteral("StatusPanelResolution"));
    panelResolution_->setFixedWidth(kResolutionPanelWidth);
    panelSize_ = new QLabel(QStringLiteral("Image size"), status_);
    panelSize_->setObjectName(QStringLiteral("StatusPanelSize"));
    panelSize_->setMinimumWidth(kSizePanelWidth);
    status_->addWidget(panelResolution_);
    status_->addWidget(panelSize_, 1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(scroll_, 1);
    body->addWidget(panel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body, 1);
    layout->addWidget(status_);

    // An empty 24-bit picture until a page gives one.
    setPicture(QImage(1, 1, QImage::Format_RGB888));
    // The 1 x 1 placeholder is filled so its one pixel has a defined colour; Redraw then shows it
    // without measuring, since no region is chosen yet.
    measuredImage.fill(Qt::black);
    Redraw();
}

// Replaces any earlier listener and message; the third argument is not stored.
void TFormShowAWB::RegisterListener(Listener listener, int message, int) {
    listener_ = std::move(listener);
    message_ = message;
}

// Without a listener nothing happens; lParam is always 0.
void TFormShowAWB::notify(int wParam) {
    if (listener_) listener_(message_, wParam, 0);
}

// Only stores the picture and its sizes: it neither redraws nor touches region or regionChosen, so
// a chosen region keeps its display coordinates on the new picture.
void TFormShowAWB::setPicture(const QImage& picture) {
    measuredImage = picture.convertToFormat(QImage::Format_RGB888);
    imageWidth = measuredImage.width();
    imageHeight = measuredImage.height();
    const analysis::awbview::Display d = analysis::awbview::displaySize(imageWidth, imageHeight);
    displayWidth = d.width;
    displayHeight = d.height;
    scale = d.scale;
}

// The second picture is ignored and a null picture changes nothing; otherwise a chosen region is
// measured again by Redraw and reported with wParam 0.
void TFormShowAWB::SetImages(const QImage& picture, const QImage*) {
    if (picture.isNull()) return;
    setPicture(picture);
    Redraw();
    showSize();
}

// A grabbed picture shows its size in the status bar as a loaded one does.
void TFormShowAWB::showSize() {
    panelResolution_->setText(QString::asprintf("RAW Resolution %d X %d", imageWidth, imageHeight));
    panelSize_->setText(QString::asprintf("Image Size = %d bytes", imageWidth * imageHeight * 3));
}

// On failure the current picture stays and the user is not told; only the caller sees false.
bool TFormShowAWB::LoadPicture(const QString& fileName) {
    QImageReader reader(fileName);
    const QImage picture = reader.read();
    if (picture.isNull()) return false;
    setPicture(picture);
    display_->showRegion = false;
    Redraw();
    setWindowTitle(fileName);
    showSize();
    return true;
}

void TFormShowAWB::Redraw() {
    // At scale 1.0 displayImage shares measuredImage's data; otherwise it is smoothly scaled to
    // displayWidth x displayHeight.
    displayImage = scale == 1.0 ? measuredImage
                                : measuredImage.scaled(displayWidth, displayHeight, Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation);
    // Sizing the display widget to the picture lets the scroll area scroll and keeps mouse
    // positions in display pixels.
    display_->resize(displayImage.size());
    display_->showRegion = regionChosen;
    display_->update();
    if (!regionChosen) return;
    measure();
    notify(0);
}

void TFormShowAWB::measure() {
    // bytesPerLine is passed because 24-bit rows are padded to a multiple of four bytes: a picture
    // 3 pixels wide has 9 bytes of data but 12 per line. The region stays in display coordinates,
    // and scale lets regionMean reach the full-size pixels.
    const analysis::awbview::Mean m = analysis::awbview::regionMean(
        measuredImage.constBits(), std::size_t(measuredImage.bytesPerLine()), imageWidth, imageHeight, region, scale);
    meanR = m.r;
    meanG = m.g;
    meanB = m.b;
}

// Goes through the mouse handlers, so the labels update, regionChosen is set and the listener gets
// wParam 1 just as after a real drag.
void TFormShowAWB::PreselectRegion(int percent) {
    const analysis::Roi r = analysis::awbview::preselect(percent, displayWidth, displayHeight);
    ImageDisplayMouseDown(QPoint(r.left, r.top));
    ImageDisplayMouseUp(QPoint(r.right, r.bottom));
}

// A press collapses the region to one point and clears regionChosen and the frame without
// notifying; the means keep their last values until the release.
void TFormShowAWB::ImageDisplayMouseDown(QPoint p) {
    dragStart = p;
    region = {p.x(), p.y(), p.x(), p.y()};
    dragging = true;
    regionChosen = false;
    display_->showRegion = false;
    display_->update();
}

void TFormShowAWB::ImageDisplayMouseMove(QPoint p) {
    showReadout(p);
    if (!dragging) return;
    region.right = p.x();
    region.bottom = p.y();
    // The frame shows only while the drag goes right and down; a region dragged up or left stays
    // hidden until the release.
    display_->showRegion = region.right >= region.left && region.bottom >= region.top;
    display_->update();
}

void TFormShowAWB::ImageDisplayMouseUp(QPoint p) {
    // The release completes a region even without a preceding press, keeping the left and top
    // already in region.
    dragging = false;
    region.right = p.x();
    region.bottom = p.y();
    dragEnd = p;
    findChild<QLabel*>(QStringLiteral("LabelStartXY"))->setText(xy(dragStart));
    findChild<QLabel*>(QStringLiteral("LabelEndXY"))->setText(xy(dragEnd));
    regionChosen = true;
    display_->showRegion = true;
    display_->update();
    measure();
    notify(1);
}

// Values come from displayImage, the possibly reduced picture, so they describe display pixels
// rather than full-size ones.
void TFormShowAWB::showReadout(QPoint p) {
    auto set = [this](const char* name, const QString& text) { findChild<QLabel*>(QLatin1String(name))->setText(text); };
    set("LabelXY", xy(p));
    if (!displayImage.valid(p)) return;
    const QRgb c = displayImage.pixel(p);
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    set("LabelRGB", QString::asprintf("%d, %d, %d", r, g, b));
    float y, u, v, h, s, val;
    RgbToYuv(float(r), float(g), float(b), y, u, v);
    RgbToHsv(r, g, b, h, s, val);
    set("LabelYCbCr", QString::asprintf("%.2f\n%.2f\n%.2f", double(y), double(u), double(v)));
    set("LabelHSV", QString::asprintf("%.2f\n%.2f\n%.2f", double(h), double(s), double(val)));
    if (g == 0) return;  // the ratios keep their text
    // For r 90, g 60, b 30: R/G 1.50, B/G 0.50, (R+B)/G 2.00, (R-B)/G 1.00, and R/G * B/G is 2700
    // / 3600 = 0.75.
    const double G = g;
    set("LabelR2G", QString::asprintf("%.2f", r / G));
    set("LabelB2G", QString::asprintf("%.2f", b / G));
    set("LabelRaB2G", QString::asprintf("%.2f", (r + b) / G));
    set("LabelRmB2G", QString::asprintf("%.2f", (r - b) / G));
    set("LabelR2GmB2G", QString::asprintf("%.2f", r * b / (G * G)));
}

QString TFormShowAWB::readout(const char* name) const {
    // An unknown name returns an empty string.
    const QLabel* l = findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QString();
}

// Returns the installed view, creating one on first use when none was installed.
TFormShowAWB& FormShowAWB() {
    if (!installed) installed = new TFormShowAWB;  // lives until the process ends
    return *installed;
}

// Only replaces the pointer: the previous view is not deleted, and passing null makes the next
// FormShowAWB call create a new view.
void setFormShowAWB(TFormShowAWB* view) { installed = view; }

}  // namespace qv::tools
