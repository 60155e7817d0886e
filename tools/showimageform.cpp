/*
 * Shows a picture reduced for display, reads out colour values under the pointer and turns a mouse
 * drag into a grid of chart patches measured on the full-resolution picture. LoadImage or
 * GrabImage feeds prepare, which replaces fullImage_, fullBgr_, display_ and displayImage_
 * together, and the mouse handlers rely on those. TImageDisplay forwards its mouse events in
 * display pixels: a press anchors dragRect_, each move updates the readout and, while dragging,
 * asks patches::layout for patchRects_ and redraws the frames. The release measures fullBgr_ over
 * patchRects_ using display_.scale, copies a usable result into patchTarget when one is set and
 * emits patchesMeasured.
 */
#include "tools/showimageform.h"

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

#include "gui/prompter.h"
#include "imaging/colorspace.h"
#include "tools/measurewindow.h"

namespace qv::tools {

namespace patches = analysis::patches;

namespace {
constexpr QSize kClient{934, 674};
constexpr int kPanelWidth = 153;
const QColor kFrameColour = Qt::yellow;
const QColor kValueColour = Qt::blue;
}  // namespace

// The displayed picture (with the grid drawn on it) at its own size; the
// mouse goes to the viewer.
class TImageDisplay : public QWidget {
public:
    // Mouse tracking delivers moves without a button held, so the readout follows the pointer even
    // when no drag is in progress.
    TImageDisplay(TFormShowImage* viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
        setObjectName(QStringLiteral("ImageDisplay"));
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
    }
    // Public so showPixel can read it; after drawGrid it holds the yellow frames too, so the
    // readout reports display pixels, frame lines included, not full-resolution ones.
    QImage picture;  // Format_RGB888: the reduced picture and the frames drawn on it
    void setPicture(const QImage& p) {
        picture = p;
        // A fixed size equal to the picture keeps widget coordinates identical to picture pixels
        // and lets the scroll area scroll when the picture is larger than the view.
        setFixedSize(p.size());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).drawImage(0, 0, picture);
    }
    // Only the left button starts or ends a drag; moves are forwarded whatever buttons are held.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) viewer_->ImageDisplayMouseDown(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override { viewer_->ImageDisplayMouseMove(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) viewer_->ImageDisplayMouseUp(e->position().toPoint());
    }

private:
    TFormShowImage* viewer_;
};

TFormShowImage::TFormShowImage(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormShowImage"));
    setWindowTitle(QStringLiteral("Show Image"));
    resize(kClient);

    scrollBox_ = new QScrollArea(this);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox1"));
    imageDisplay_ = new TImageDisplay(this, scrollBox_);
    scrollBox_->setWidget(imageDisplay_);
    scrollBox_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedWidth(kPanelWidth);
    auto* info = new QGroupBox(QStringLiteral("Pixel Info"), panel);
    info->setObjectName(QStringLiteral("GroupBox5310PixelInfo"));
    // pixelInfo_ must be set and its grid layout installed before the valueLabel calls below,
    // because valueLabel finds the grid through pixelInfo_->layout().
    pixelInfo_ = info;
    auto* infoGrid = new QGridLayout(info);
    infoGrid->setVerticalSpacing(6);
    xy_ = valueLabel("X, Y :", "AnsLabel5310XY", "x,y");
    startXy_ = valueLabel("Start X, Y :", "AnsLabel5310StartXY", "x,y");
    endXy_ = valueLabel("End X, Y:", "AnsLabel5310EndXY", "x,y");
    rgb_ = valueLabel("R, G, B:", "AnsLabel5310RGB", "r, g, b");
    ycbcr_ = valueLabel("Y Cb Cr: ", "AnsLabel5310YCbCr", "ycbcr");
    hsv_ = valueLabel("H S V :    ", "AnsLabel5310HSV", "hsv");
    rg_ = valueLabel("R/G   :", "AnsLabel5310RGRatio", "r/g");
    bg_ = valueLabel("B/G   :", "AnsLabel5310BGRatio", "b/g");
    rpb_ = valueLabel("(R+B)/G: ", "AnsLabel5310RpB_GRatio", "(r+b)/g");
    rsb_ = valueLabel("(R-B)/G : ", "AnsLabel5310RsB_GRatio", "(r-b)/g");
    rbgg_ = valueLabel("R/G * B/G:", "AnsLabel5310RB_GG", "r/g * b/g");
    // An empty stretching row after the last label keeps the rows packed at the top of the box.
    infoGrid->setRowStretch(infoGrid->rowCount(), 1);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(2, 0, 0, 0);
    panelLayout->addWidget(info);
    panelLayout->addStretch(1);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("ShowImageStatusBar"));
    statusBar_->setSizeGripEnabled(false);
    resolution_ = new QLabel(QStringLiteral("Resolution:AAA X BBB"));
    resolution_->setObjectName(QStringLiteral("ShowImageStatusBarPanel0"));
    resolution_->setMinimumWidth(180);
    size_ = new QLabel(QStringLiteral("Image size"));
    size_->setObjectName(QStringLiteral("ShowImageStatusBarPanel1"));
    size_->setMinimumWidth(50);
    statusBar_->addWidget(resolution_);
    statusBar_->addWidget(size_, 1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(scrollBox_, 1);
    body->addWidget(panel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body, 1);
    layout->addWidget(statusBar_);
}

TFormShowImage::~TFormShowImage() = default;

// Appends one caption and value pair as a new row at rowCount(), so rows appear in call order; the
// value label is blue and wraps within the narrow panel.
QLabel* TFormShowImage::valueLabel(const char* caption, const char* name, const char* text) {
    auto* grid = static_cast<QGridLayout*>(pixelInfo_->layout());
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QString::fromLatin1(caption), pixelInfo_), row, 0, Qt::AlignTop);
    auto* value = new QLabel(QString::fromLatin1(text), pixelInfo_);
    value->setObjectName(QString::fromLatin1(name));
    QPalette p = value->palette();
    p.setColor(QPalette::WindowText, kValueColour);
    value->setPalette(p);
    value->setWordWrap(true);  // "255, 255, 255" goes on two lines in the narrow panel
    grid->addWidget(value, row, 1, Qt::AlignTop);
    return value;
}

bool TFormShowImage::LoadImage(const QString& path) {
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // The reader's error text goes into the message so the user sees why the file failed;
        // prepare is not called, so what is already shown stays.
        gui::prompter().message(this, QStringLiteral("Cannot read the picture %1: %2").arg(path, reader.errorString()),
                                QStringLiteral("Error"), gui::Icon::Error);
        return false;
    }
    prepare(picture);
    setWindowTitle(path);
    return true;
}

bool TFormShowImage::GrabImage(const QImage& image) {
    if (image.isNull()) return false;
    // The grabbed picture is converted to 24-bit B, G, R before prepare, while a file is passed on
    // in whatever format the reader returned.
    prepare(image.convertToFormat(QImage::Format_BGR888));
    setWindowTitle(QStringLiteral("Grab Image"));
    return true;
}

// Every field derived from the picture is replaced here in one place, so the display and
// full-resolution data describe the same picture.
void TFormShowImage::prepare(const QImage& picture) {
    fullImage_ = picture;
    copyWhole(picture, fullBgr_);
    display_ = patches::displayScale(picture.width(), picture.height());
    // Smooth scaling averages the area of each display pixel when reducing.
    displayImage_ = picture.convertToFormat(QImage::Format_RGB888)
                        .scaled(display_.width, display_.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    imageDisplay_->setPicture(displayImage_);
    // A drag started on the previous picture must not continue on this one, so moves only update
    // the readout until a new press.
    dragging_ = false;
    resolution_->setText(QString::asprintf("RAW Resolution %d X %d", picture.width(), picture.height()));
    // The size assumes three bytes per pixel whatever the source format: 640 x 480 gives 921600
    // bytes.
    size_->setText(QString::asprintf("Image Size = %d bytes", picture.width() * picture.height() * 3));
}

// Only the left and top of dragRect_ are set here; right and bottom still hold the last move
// position until the next move replaces them.
void TFormShowImage::ImageDisplayMouseDown(QPoint at) {
    dragStart_ = at;
    dragRect_.setLeft(at.x());
    dragRect_.setTop(at.y());
    dragging_ = true;
}

void TFormShowImage::showPixel(QPoint at) {
    xy_->setText(QString::asprintf("%d, %d", at.x(), at.y()));
    const QImage& shown = imageDisplay_->picture;
    // The X, Y text above updates even outside the picture; the colour rows change only for a
    // point inside it and otherwise keep their last values.
    if (!shown.valid(at)) return;
    const QColor c = shown.pixelColor(at);
    const int r = c.red(), g = c.green(), b = c.blue();
    rgb_->setText(QString::asprintf("%d, %d, %d", r, g, b));
    float y, u, v, h, s, val;
    RgbToYuv(float(r), float(g), float(b), y, u, v);
    ycbcr_->setText(QString::asprintf("%.2f\n%.2f\n%.2f", y, u, v));
    RgbToHsv(r, g, b, h, s, val);
    hsv_->setText(QString::asprintf("%.2f\n%.2f\n%.2f", h, s, val));
    if (g == 0) return;  // the ratios keep their previous texts
    const double G = g;
    // For r 200, g 100, b 50: R/G 2.00, B/G 0.50, (R+B)/G 2.50, (R-B)/G 1.50, and R/G * B/G is 200
    // * 50 / 10000 = 1.00.
    rg_->setText(QString::asprintf("%.2f", r / G));
    bg_->setText(QString::asprintf("%.2f", b / G));
    rpb_->setText(QString::asprintf("%.2f", (r + b) / G));
    rsb_->setText(QString::asprintf("%.2f", (r - b) / G));
    rbgg_->setText(QString::asprintf("%.2f", double(r) * b / (G * G)));
}

void TFormShowImage::ImageDisplayMouseMove(QPoint at) {
    showPixel(at);
    // Right and bottom follow the pointer even without a drag, but the grid is recomputed and
    // redrawn only while dragging.
    dragRect_.setRight(at.x());
    dragRect_.setBottom(at.y());
    if (!dragging_) return;
    const auto grid = patches::layout(dragRect_.left(), dragRect_.top(), dragRect_.right(), dragRect_.bottom());
    if (!grid) return;  // a drag up or to the left keeps the previous layout
    patchRects_ = *grid;
    drawGrid();
}

// Drawing starts from a fresh copy of displayImage_, so frames from earlier moves never
// accumulate; the drag rectangle is drawn last, over the patch frames.
void TFormShowImage::drawGrid() {
    QImage shown = displayImage_;
    QPainter p(&shown);
    p.setPen(QPen(kFrameColour, 1));
    p.setBrush(Qt::NoBrush);
    // A QRect built from two points includes both corners, and normalized swaps them when they are
    // reversed, so a rectangle dragged up or left still draws.
    auto frame = [&p](int l, int t, int r, int b) { p.drawRect(QRect(QPoint(l, t), QPoint(r, b)).normalized()); };
    for (const patches::Rect& r : patchRects_) frame(r.left, r.top, r.right, r.bottom);
    frame(dragRect_.left(), dragRect_.top(), dragRect_.right(), dragRect_.bottom());
    p.end();
    imageDisplay_->setPicture(shown);
}

// The start and end texts update before the picture check, so they change even when nothing is
// loaded.
void TFormShowImage::ImageDisplayMouseUp(QPoint at) {
    dragging_ = false;
    dragEnd_ = at;
    startXy_->setText(QString::asprintf("%d, %d", dragStart_.x(), dragStart_.y()));
    endXy_->setText(QString::asprintf("%d, %d", dragEnd_.x(), dragEnd_.y()));
    // Without a prepared picture there is nothing to average, so no measurement, message or signal
    // follows.
    if (fullBgr_.empty()) return;
    // patchRects_ are in display pixels; display_.scale lets measure map them onto the
    // full-resolution bytes.
    measurement_ = patches::measure(fullBgr_, patchRects_, display_.scale);
    if (measurement_.emptyPatch) {
        // Half a grid of zeros would pass for a measurement: keep the last one.
        gui::prompter().message(this, QStringLiteral("The chart grid is too small: some patch covers no pixel."),
                                QStringLiteral("Warning!"), gui::Icon::Warning);
        return;
    }
    if (patchTarget) *patchTarget = measurement_.mean;
    // The grey warning is only a message: the means are already written and the signal still
    // follows.
    if (measurement_.greyWarning)
        gui::prompter().message(this, QString::fromLatin1(patches::kGreyWarning), QStringLiteral("Warning!"),
                                gui::Icon::Warning);
    emit patchesMeasured();
}

}  // namespace qv::tools
