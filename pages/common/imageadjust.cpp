/*
 * Adjusts the ISP's hue and saturation per colour area, with ia::kAreas areas held in areas_ and
 * stored into model_ for the cfg file and the registers. Init saves and neutralises device values
 * through kept_, writes neutral area registers, enters the procedure and sends the current areas;
 * Apply restores the kept values and leaves. The areas change by Analysis, by typing into the
 * edits, or by dragging markers on the UV picture. Analysis fits camera patches from Grab Image
 * against target patches chosen by the target option. Every change goes to the device only while
 * the procedure runs, and the colour error map is refreshed from the adjusted patches.
 */
#include "pages/common/imageadjust.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "analysis/ispinit.h"
#include "gui/prompter.h"
#include "imaging/colorspace.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"
#include "pages/pagekit.h"
#include "pages/radiogroup.h"
#include "tools/colorerrorform.h"
#include "tools/colourwindows.h"
#include "tools/showimageform.h"

namespace qv::pages {

namespace ia = analysis::ia;
namespace ccm = analysis::ccm;

namespace {
constexpr char kSection[] = "IA";
constexpr int kUvSize = 256;             // the UV picture, pixels a side
constexpr double kUnitRadius = 64.0;     // a marker's distance at saturation x1
constexpr int kMarkerHalf = 3;           // a marker is 7 x 7 pixels
// A press or hover picks a marker within 5 pixels of its centre on each axis.
constexpr int kPickDistance = kMarkerHalf + 2;
constexpr double kUvLuma = 150.0;        // the brightness of the UV background
// While a marker is dragged, a visible error map is refreshed every 300 ms.
constexpr int kTimerMs = 300;
const QColor kMarkerColour{0x80, 0x80, 0x80};
const QColor kHoverColour = Qt::white;
// These follow the order of the target radio's items.
enum TargetItem { kReference = 0, kFromPicture = 1, kVivid = 2 };
constexpr double kVividChroma = 1.2;

// These values are saved and zeroed at Init and restored at Apply: adjust enable and auto DRC
// always, auto contrast only when the description asks for it, and every entry of keptUnityGains.
std::vector<KeptValue> keptOf(const ImageAdjustmentDesc& d) {
    std::vector<KeptValue> k{keptZero(d.codes.getAdjustEnable, d.codes.setAdjustEnable),
                             keptZero(AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC)};
    if (d.autoContrast) k.push_back(keptZero(AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST));
    for (const KeptValue& g : keptUnityGains()) k.push_back(g);
    return k;
}

// The UV plane at a middle brightness, +Cb to the right and +Cr up, with
// the borders of the eight areas.
QImage uvPlane() {
    // Each pixel uses U = x and V = 255 - y, so V grows upwards and the centre is (128, 128).
    QImage img(kUvSize, kUvSize, QImage::Format_RGB888);
    const int c = kUvSize / 2;
    for (int y = 0; y < kUvSize; ++y) {
        std::uint8_t* row = img.scanLine(y);
        for (int x = 0; x < kUvSize; ++x) YuvToRgb(kUvLuma, x, 255 - y, row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    QPainter p(&img);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DotLine));
    // Border k leaves the centre at k·kAreaDegrees, turning counter-clockwise from +U because the
    // sine is subtracted from y. The circle marks the radius of saturation 1.
    for (int k = 0; k < ia::kAreas; ++k) {
        const double a = k * ia::kAreaDegrees * M_PI / 180.0;
        p.drawLine(QPointF(c, c), QPointF(c + c * std::cos(a), c - c * std::sin(a)));
    }
    p.drawEllipse(QPointF(c, c), kUnitRadius, kUnitRadius);
    // The axes' names: U (Cb) grows to the right, V (Cr) upwards.
    constexpr int kLetter = 14;
    p.setPen(QColor(0x20, 0x20, 0x20));
    p.drawText(QRect(kUvSize - kLetter - 2, c - kLetter - 2, kLetter, kLetter), Qt::AlignCenter, QStringLiteral("U"));
    p.drawText(QRect(c + 2, 2, kLetter, kLetter), Qt::AlignCenter, QStringLiteral("V"));
    return img;
}
}  // namespace

// The UV picture with the area markers; the mouse goes to the page.
class TImageUV : public QWidget {
public:
    // The background is computed once here; redraw copies it and paints the markers on the copy.
    TImageUV(ImageAdjustmentPage* page, QWidget* parent) : QWidget(parent), page_(page), plane_(uvPlane()) {
        setObjectName(QStringLiteral("ImageUV"));
        setFixedSize(kUvSize, kUvSize);
        setMouseTracking(true);
    }
    QImage picture;
    void redraw() {
        // Starting from a fresh copy keeps markers from earlier frames from piling up.
        picture = plane_.copy();
        QPainter p(&picture);
        const QPointF c(kUvSize / 2.0, kUvSize / 2.0);
        for (int k = 0; k < ia::kAreas; ++k) {
            const QPoint m = page_->markerAt(k);
            p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
            p.drawLine(c, m);
            // Each marker is a 7 x 7 square, white when hovered, linked to the centre and numbered
            // from 1.
            p.fillRect(QRect(m.x() - kMarkerHalf, m.y() - kMarkerHalf, 2 * kMarkerHalf + 1, 2 * kMarkerHalf + 1),
                       k == page_->hovered() ? kHoverColour : kMarkerColour);
            p.drawText(m + QPoint(kMarkerHalf + 2, -kMarkerHalf), QString::number(k + 1));
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture); }
    // Only the left button starts or ends a drag. Moves are always forwarded so hovering works
    // without a press.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) page_->ImageUVMouseDown(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override { page_->ImageUVMouseMove(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) page_->ImageUVMouseUp(e->position().toPoint());
    }

private:
    ImageAdjustmentPage* page_;
    QImage plane_;
};

// The target starts as the reference patches. The kept values are masked for this chip and page
// through initControlMask.
ImageAdjustmentPage::ImageAdjustmentPage(const ImageAdjustmentDesc& desc, QWidget* parent)
    : ProcedurePage(parent),
      desc_(desc),
      targetPatches_(ccm::referencePatches()),
      kept_(keptOf(desc), analysis::initControlMask(desc.codes.chip, analysis::InitPage::ImageAdjustment)) {
    pageName = QStringLiteral("Color Mapping");
    setWindowTitle(QStringLiteral("Image Adjustment"));
    resize(598, 572);
    auto* layout = new QVBoxLayout(this);
    buildProcedure();
    buildAreas();
    layout->addStretch(1);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(kTimerMs);
    connect(&Timer1, &QTimer::timeout, this, &ImageAdjustmentPage::Timer1Timer);
    // The areas and markers start from the model's defaults until a cfg is loaded.
    areas_ = ia::areasOf(model_);
    showAreas();
}

ImageAdjustmentPage::~ImageAdjustmentPage() {
    // Both members' addresses may have been handed to the viewer's patchTarget by Grab Image or
    // the picture target, so they are passed to releasePatchTarget before the members go away.
    tools::releasePatchTarget({&cameraPatches_, &targetPatches_});
}

void ImageAdjustmentPage::buildProcedure() {
    QGroupBox* procedure = procedureGroup(this);
    init_ = addButton(procedure, "ButtonInit", QStringLiteral("Init"));
    addArrow(procedure);
    grab_ = addButton(procedure, "ButtonGrabImage", QStringLiteral("Grab Image"));
    addArrow(procedure);
    analysis_ = addButton(procedure, "ButtonAnalysis", QStringLiteral("Analysis"));
    addArrow(procedure);
    apply_ = addButton(procedure, "ButtonApply", QStringLiteral("Apply"), false);
    addArrow(procedure);
    addToGroup(procedure, dumpCfgButton(procedure, "ButtonDumpCfg", QStringLiteral("IA.cfg")));
    procedure_ = std::make_unique<InitProcedure>(init_, std::initializer_list<QWidget*>{apply_});
    layout()->addWidget(procedure);
    connect(init_, &QPushButton::clicked, this, &ImageAdjustmentPage::ButtonInitClick);
    connect(apply_, &QPushButton::clicked, this, &ImageAdjustmentPage::ButtonApplyClick);
    connect(grab_, &QPushButton::clicked, this, &ImageAdjustmentPage::ButtonGrabImageClick);
    connect(analysis_, &QPushButton::clicked, this, &ImageAdjustmentPage::ButtonAnalysisClick);

    target_ = new RadioGroup(QStringLiteral("Target  option"),
                             {QStringLiteral("X-Rite Reference"), QStringLiteral("Input an image as target"),
                              QStringLiteral("Vivid (chroma x1.2)")},
                             3, this);
    target_->setObjectName(QStringLiteral("RadioGroupTargetOption"));
    target_->setItemIndex(kReference);
    layout()->addWidget(target_);
    connect(target_, &RadioGroup::itemIndexChanged, this, &ImageAdjustmentPage::RadioGroupTargetOptionClick);
}

void ImageAdjustmentPage::buildAreas() {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    imageUV_ = new TImageUV(this, row);
    h->addWidget(imageUV_, 0, Qt::AlignTop);
    auto* areas = new QGroupBox(QStringLiteral("Hue / Saturation"), row);
    areas->setObjectName(QStringLiteral("GroupBoxAreas"));
    auto* grid = new QGridLayout(areas);
    grid->addWidget(new QLabel(QStringLiteral("Area"), areas), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Hue"), areas), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sat"), areas), 0, 2);
    // The page filters each edit's keys, so Return or Enter commits the value through eventFilter.
    auto edit = [&](const QString& name, const QString& text, int r, int c) {
        auto* e = new QLineEdit(text, areas);
        e->setObjectName(name);
        e->setFixedWidth(48);
        e->installEventFilter(this);
        grid->addWidget(e, r, c);
        return e;
    };
    for (int k = 0; k < ia::kAreas; ++k) {
        grid->addWidget(new QLabel(QString::number(k + 1), areas), k + 1, 0);
        hueEdits_[k] = edit(QStringLiteral("EditHue%1").arg(k + 1), QStringLiteral("0"), k + 1, 1);
        satEdits_[k] = edit(QStringLiteral("EditSat%1").arg(k + 1), QStringLiteral("1"), k + 1, 2);
    }
    grid->addWidget(new QLabel(QStringLiteral("Hue difference thres: "), areas), ia::kAreas + 1, 0, 1, 2);
    // The two thresholds are read only when Analysis runs.
    hueThres_ = new QLineEdit(QStringLiteral("5"), areas);
    hueThres_->setObjectName(QStringLiteral("Edit5310IAHueThres"));
    hueThres_->setFixedWidth(48);
    grid->addWidget(hueThres_, ia::kAreas + 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Saturation thres: "), areas), ia::kAreas + 2, 0, 1, 2);
    satThres_ = new QLineEdit(QStringLiteral("0.1"), areas);
    satThres_->setObjectName(QStringLiteral("Edit5310IASatThres"));
    satThres_->setFixedWidth(48);
    grid->addWidget(satThres_, ia::kAreas + 2, 2);
    h->addWidget(areas, 0, Qt::AlignTop);
    h->addStretch(1);
    layout()->addWidget(row);
}

// ---- life cycle ----------------------------------------------------------------

void ImageAdjustmentPage::LoadCfg(const QString& cfgPath) { model_ = cfgio::loadSection(cfgPath, kSection, ia::load); }

void ImageAdjustmentPage::SaveCfg(const QString& cfgPath) {
    // The edited areas go into the model first, so the file holds what the page shows.
    ia::storeAreas(areas_, model_);
    cfgio::saveSection(cfgPath, kSection, ia::keys(model_));
}

void ImageAdjustmentPage::FillControls() {
    TMyIspPropertyPage::FillControls();
    // Any drag in progress is dropped so its index cannot outlive the reload.
    areas_ = ia::areasOf(model_);
    drag_ = -1;
    showAreas();
}

void ImageAdjustmentPage::ApplyAll() {
    // ApplyAll only puts back the kept device values, and only while the procedure runs; the area
    // registers keep what was last sent.
    if (!procedure_->running() || !connectionUp()) return;
    kept_.restore(*device);
}

void ImageAdjustmentPage::startProcedure() {
    if (!procedure_->running()) ButtonInitClick();
}

void ImageAdjustmentPage::endProcedure() { if (procedure_->running()) ButtonApplyClick(); }

void ImageAdjustmentPage::ButtonInitClick() {
    if (!connectionUp()) return;
    // Each area register, 4 bytes apart from kHueAreas, gets areaRegister(0, 128). The procedure
    // is entered before sendAreas, because sendAreas writes only while the procedure runs.
    kept_.keepAndNeutralise(*device);
    RegList neutral;
    for (int k = 0; k < ia::kAreas; ++k) neutral.add(reg::kHueAreas + 4u * k, ia::areaRegister(0, 128));
    device->WriteRegList(neutral.data(), neutral.byteLength());
    procedure_->enter();
    sendAreas();
}

void ImageAdjustmentPage::ButtonApplyClick() {
    ApplyAll();
    procedure_->leave();
}

void ImageAdjustmentPage::sendAreas() {
    // The model is updated even when nothing is written, so SaveCfg sees the edits.
    ia::storeAreas(areas_, model_);
    if (!procedure_->running() || !connectionUp()) return;
    RegList list;
    for (const analysis::RegWrite& w : ia::registers(model_)) list.add(w.address, w.value);
    device->WriteRegList(list.data(), list.byteLength());
}

// ---- the areas ---------------------------------------------------------------------

void ImageAdjustmentPage::showAreas() {
    for (int k = 0; k < ia::kAreas; ++k) {
        hueEdits_[k]->setText(QString::number(areas_[k].hue));
        satEdits_[k]->setText(QString::number(areas_[k].saturation, 'f', 2));
    }
    draw();
}

void ImageAdjustmentPage::draw() { imageUV_->redraw(); }

QPoint ImageAdjustmentPage::markerAt(int k) const {
    const ia::Point p = ia::markerPosition(k, areas_[k], kUnitRadius);
    // The y offset is subtracted because screen y grows downwards while V grows upwards.
    return QPoint(int(std::lround(kUvSize / 2.0 + p.x)), int(std::lround(kUvSize / 2.0 - p.y)));
}

int ImageAdjustmentPage::markerNear(QPoint at) const {
    for (int k = 0; k < ia::kAreas; ++k) {
        const QPoint d = at - markerAt(k);
        // The lowest-numbered marker in reach wins when markers overlap; -1 means none.
        if (std::abs(d.x()) <= kPickDistance && std::abs(d.y()) <= kPickDistance) return k;
    }
    return -1;
}

void ImageAdjustmentPage::ImageUVMouseDown(QPoint at) {
    // A press away from every marker leaves drag_ at -1, and the timer does not start.
    drag_ = markerNear(at);
    if (drag_ >= 0) Timer1.start();
}

void ImageAdjustmentPage::ImageUVMouseMove(QPoint at) {
    if (drag_ < 0) {
        const int k = markerNear(at);
        if (k != hover_) {
            hover_ = k;
            draw();
        }
        return;
    }
    // The pixel becomes an offset from the centre with y pointing up, and areaAt turns it into the
    // dragged area's new hue and saturation.
    const ia::Point p{at.x() - kUvSize / 2.0, kUvSize / 2.0 - at.y()};
    areas_[drag_] = ia::areaAt(drag_, p, kUnitRadius);
    hover_ = drag_;
    showAreas();
}

void ImageAdjustmentPage::ImageUVMouseUp(QPoint at) {
    if (drag_ < 0) return;
    // The final position is applied before the drag ends. The map is then refreshed once more and
    // the areas are sent.
    ImageUVMouseMove(at);
    drag_ = -1;
    Timer1.stop();
    refreshErrorMap(false);
    sendAreas();
}

void ImageAdjustmentPage::Timer1Timer() {
    // With show false, only an error map that is already visible is refreshed.
    if (drag_ >= 0) refreshErrorMap(false);
}

void ImageAdjustmentPage::EditAreaKeyPress(int k, bool hue) {
    QLineEdit* e = hue ? hueEdits_[k] : satEdits_[k];
    bool ok = false;
    if (hue) {
        // Hue is read as an integer and passed through hueByte; saturation is clamped to
        // 0..kMaxSaturation. Text that does not parse raises an error message and leaves the area
        // unchanged.
        const int v = e->text().trimmed().toInt(&ok);
        if (ok) areas_[k].hue = ia::hueByte(v);
    } else {
        const double v = e->text().trimmed().toDouble(&ok);
        if (ok) areas_[k].saturation = std::clamp(v, 0.0, ia::kMaxSaturation);
    }
    if (!ok) {
        gui::prompter().message(this,
                                QStringLiteral("'%1' is not a valid %2 value")
                                    .arg(e->text(), hue ? QStringLiteral("integer") : QStringLiteral("floating point")),
                                QStringLiteral("Error"), gui::Icon::Error);
        return;
    }
    showAreas();
    refreshErrorMap(false);
    sendAreas();
}

bool ImageAdjustmentPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter in an area edit is consumed here; every other event goes to the base
        // filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            for (int k = 0; k < ia::kAreas; ++k)
                if (watched == hueEdits_[k] || watched == satEdits_[k]) {
                    EditAreaKeyPress(k, watched == hueEdits_[k]);
                    return true;
                }
    }
    return TMyIspPropertyPage::eventFilter(watched, event);
}

// ---- chart and fit ---------------------------------------------------------------------

void ImageAdjustmentPage::RadioGroupTargetOptionClick() {
    // Reference and Vivid replace the target at once. The picture option needs the viewer and a
    // chosen file, and its patches reach targetPatches_ through patchTarget; a cancelled dialog
    // keeps the old target.
    switch (target_->itemIndex()) {
        case kReference: targetPatches_ = ccm::referencePatches(); break;
        case kVivid: targetPatches_ = ia::scaledChromaTarget(kVividChroma); break;
        case kFromPicture: {
            tools::TFormShowImage* viewer = tools::colourWindows().FormShowImage;
            if (!viewer) return;
            const QString path = gui::prompter().openFile(
                this, QStringLiteral("Open"), dialogCfgPath(),
                QStringLiteral("Pictures (*.bmp *.jpg *.jpeg *.png *.tif *.tiff)"));
            if (path.isEmpty()) return;
            viewer->patchTarget = &targetPatches_;
            if (viewer->LoadImage(path)) {
                viewer->show();
                viewer->raise();
            }
            break;
        }
        default: break;
    }
}

void ImageAdjustmentPage::ButtonGrabImageClick() {
    const tools::ColourWindows& w = tools::colourWindows();
    const QImage picture = mainWindowPicture();
    // Grabbing needs the image viewer and a non-null picture from the main window.
    if (!w.FormShowImage || picture.isNull()) {
        gui::prompter().message(this, QStringLiteral("There is no picture to measure yet: start the preview first."),
                                QStringLiteral("Warning!"), gui::Icon::Warning);
        return;
    }
    w.FormShowImage->patchTarget = &cameraPatches_;
    w.FormShowImage->GrabImage(picture);
    w.FormShowImage->show();
    w.FormShowImage->raise();
}

void ImageAdjustmentPage::ButtonAnalysisClick() {
    ia::FitOptions o;
    o.hueThreshold = hueThres_->text().toDouble();
    o.saturationThreshold = satThres_->text().toDouble();
    // The fit replaces every area at once.
    areas_ = ia::fit(cameraPatches_, targetPatches_, o);
    showAreas();
    // show true opens the error map, while edits and drags only refresh a map that is already
    // visible.
    refreshErrorMap(true);
    sendAreas();
}

// The chart as the camera will show it with the current areas, against the target.
void ImageAdjustmentPage::refreshErrorMap(bool show) {
    tools::TColorErrorMapForm* map = tools::colourWindows().ColorErrorMapForm;
    if (!map || (!show && !map->isVisible())) return;
    const ccm::ErrorMapData d =
        ccm::errorMapData(ccm::kCC, ccm::identity(), ia::adjusted(cameraPatches_, areas_), targetPatches_);
    map->targetLab = d.target;
    map->cameraLab = d.camera;
    map->illuminant = ccm::kD65;
    map->titlePrefix = QString::fromLatin1(ccm::titlePrefix(ccm::kD65));
    map->show();
    map->raise();
    map->DrawErrorMap();
}

}  // namespace qv::pages
