/*
 * Lens shading calibration page. Init keeps the sensor mode, the driver values of initValues,
 * register 8 and the init register pair, then writes neutral settings; Restore writes back what
 * was kept. Grab Image copies the main window's picture and sizes both LscImageView controls to
 * its aspect. It also sets scale_, the picture pixels per display pixel, which every marker and
 * mouse conversion divides or multiplies by. Analysis runs lscAnalyse on a worker thread over a
 * copy of the picture and the page's options, and a 50 ms timer shows its progress and joins it
 * when done. Apply sends the model's tables only while a calibration runs.
 */
#include "pages/common/lensshading.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "analysis/ispinit.h"
#include "gui/prompter.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"
#include "pages/common/lsctexts.h"
#include "pages/pagekit.h"
#include "pages/radiogroup.h"

namespace qv::pages {

namespace {
constexpr int kAreaWidth = 304, kAreaHeight = 195;  // the picture controls' area
constexpr int kMarkerRadius = 3;
// How often pollAnalysis copies the worker's progress to the bar and checks whether it has
// finished.
constexpr int kPollMs = 50;
constexpr int kLabelDx = -10, kLabelDy = -20;  // "Pos" sits above left of the pointer
constexpr std::int32_t kAeTarget = 160;
// Upper bound of the QIntValidator on every digits edit: the centres, the segmentation radius and
// the weights.
constexpr int kMaxCentreDigits = 99999;
// The centre edits in their order on the page and the marker each moves.
constexpr const char* kCentreNames[6] = {"TeditXR", "TeditYR", "TeditXG", "TeditYG", "TeditXB", "TeditYB"};
// Where each weight edit sits around the picture (row, column of a 3 x 3 grid):
// C1 left middle, C2 top left, C3 top middle, C4 top right, C5 right middle,
// C6 bottom right, C7 bottom middle, C8 bottom left.
constexpr int kWeightCell[8][2] = {{1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}};

// The display size keeping W : H inside the area (truncated to integers).
QSize fitDisplay(int W, int H, int aw, int ah) {
    // r is W / H. For 1920 x 1080, r is about 1.778, and 304 / r is about 171, which is not above
    // 195, so the last line gives 304 x 171. For 1080 x 1920, 195 * r is about 109.7, which is not
    // above 304, so the result is 109 x 195.
    const double r = double(W) / double(H);
    if (W < H) {
        if (ah * r > aw) return {aw, int(aw / r)};
        return {int(ah * r), ah};
    }
    if (aw / r > ah) return {int(r * ah), ah};
    return {aw, int(aw / r)};
}

QImage toQImage(const BgrImage& img) {
    QImage q(img.width, img.height, QImage::Format_BGR888);
    // Copies one row of stride() bytes at a time, because QImage pads each scan line and the two
    // row layouts can differ.
    for (int y = 0; y < img.height; ++y) std::memcpy(q.scanLine(y), img.row(y), img.stride());
    return q;
}

BgrImage fromQImage(const QImage& picture) {
    // Any input format is converted to BGR888 first, so the byte-for-byte row copy matches the
    // BgrImage layout.
    const QImage q = picture.convertToFormat(QImage::Format_BGR888);
    BgrImage img(q.width(), q.height());
    for (int y = 0; y < q.height(); ++y) std::memcpy(img.row(y), q.constScanLine(y), img.stride());
    return img;
}

// A driver value Init keeps and sets.
struct InitValue {
    std::uint32_t get, set;
    std::int32_t value;
};
// The order matters: ButtonRestoreClick pairs entry i with kept_[i + 1], so this list must come
// out the same at Init and at Restore. The auto contrast entry is present only when the chip's
// codes ask for it.
std::vector<InitValue> initValues(Chip chip) {
    const analysis::LscChipCodes c = analysis::lscChipCodes(chip);
    std::vector<InitValue> v{{c.getDrcStrength, c.setDrcStrength, 0},
                             {AE_IOC_GET_ENABLE, AE_IOC_SET_ENABLE, 1},
                             {AE_IOC_GET_TARGET_Y, AE_IOC_SET_TARGET_Y, kAeTarget},
                             {AWB_IOC_GET_ENABLE, AWB_IOC_SET_ENABLE, 0},
                             {c.getAdjustEnable, c.setAdjustEnable, 0},
                             {AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC, 0}};
    if (c.touchesAutoContrast) v.push_back({AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST, 0});
    v.push_back({c.getFunc48, c.setFunc48, 0});
    return v;
}
}  // namespace

// The picture controls: a bitmap stretched into the control, the centre
// markers on top, the mouse handed to the page.
class LscImageView : public QWidget {
public:
    explicit LscImageView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
    // Emptying shown_ forces paintEvent to rescale the new picture.
    void setPicture(const QImage& picture) {
        picture_ = picture;
        shown_ = QImage();
        update();
    }
    void setMarkers(std::vector<std::pair<QPoint, QColor>> markers) {
        markers_ = std::move(markers);
        update();
    }
    std::function<void()> entered, left;
    std::function<void(QPoint)> moved, released;

protected:
    // The scaled copy is rebuilt only when the widget's size differs from the cached one.
    // IgnoreAspectRatio does not distort the picture, because showPicture gives the view the
    // picture's aspect.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (picture_.isNull()) return;
        if (shown_.size() != size()) shown_ = picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(0, 0, shown_);
        p.setRenderHint(QPainter::Antialiasing);
        for (const auto& [at, colour] : markers_) {
            p.setPen(colour);
            p.setBrush(colour);
            p.drawEllipse(at, kMarkerRadius, kMarkerRadius);
        }
    }
    void enterEvent(QEnterEvent*) override {
        if (entered) entered();
    }
    void leaveEvent(QEvent*) override {
        if (left) left();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (moved) moved(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (released) released(e->position().toPoint());
    }

private:
    QImage picture_, shown_;
    std::vector<std::pair<QPoint, QColor>> markers_;
};

LensShadingPage::LensShadingPage(Chip chip, QWidget* parent)
    : TMyIspPropertyPage(parent), chip_(chip), model_(analysis::lscDefaultModel()) {
    pageName = QString::fromLatin1(lsc::kPageName);
    setWindowTitle(QString::fromLatin1(lsc::kCaption));
    // The window opens at the size the procedure row's button widths are fitted to.
    resize(598, 592);

    QGroupBox* procedure = procedureGroup(this);
    procedure->setTitle(QStringLiteral("Procedure"));
    init_ = addButton(procedure, "ButtonInit", QStringLiteral("Init"));
    addArrow(procedure);
    grab_ = addButton(procedure, "ButtonGrabImage", QStringLiteral("Grab Image"));
    addArrow(procedure);
    analyse_ = addButton(procedure, "ButtonAnalysis", QStringLiteral("Analysis"));
    addArrow(procedure);
    apply_ = addButton(procedure, "ButtonApply", QStringLiteral("Apply"), false);
    apply_->setToolTip(QStringLiteral("Apply LSC paramters to device"));
    addArrow(procedure);
    addToGroup(procedure, dumpCfgButton(procedure, "ButtondumpCfg", QStringLiteral("LSC.cfg")));
    addArrow(procedure);
    restore_ = addButton(procedure, "ButtonRestore", QStringLiteral("Restore"), false);
    // Six buttons and five arrows across the page's 598 px: each button as
    // wide as its caption needs, the row's gaps tighter.
    procedure->layout()->setSpacing(4);
    // Width example: a caption 40 px wide gets 56 px, and one 60 px wide gets 76 px.
    for (QPushButton* b : procedure->findChildren<QPushButton*>())
        b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(b->text()) + 16, 56));
    // Created and preset to R but kept hidden; options() still reads its index.
    startPixel_ = new RadioGroup(QStringLiteral("Start pixel"),
                                 {QStringLiteral("R"), QStringLiteral("Gr "), QStringLiteral("Gb "), QStringLiteral("B")},
                                 4, procedure);
    startPixel_->setObjectName(QStringLiteral("RadioGroupStartPixel"));
    startPixel_->setItemIndex(0);
    startPixel_->setVisible(false);

    auto* middle = new QHBoxLayout;
    middle->addWidget(buildSettings());
    middle->addWidget(buildImageGroup(), 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(procedure);
    layout->addLayout(middle, 1);

    procedure_ = std::make_unique<InitProcedure>(init_, std::initializer_list<QWidget*>{restore_, apply_},
                                                 std::initializer_list<QWidget*>{enable_});
    connect(init_, &QPushButton::clicked, this, &LensShadingPage::ButtonInitClick);
    connect(grab_, &QPushButton::clicked, this, &LensShadingPage::ButtonGrabImageClick);
    connect(analyse_, &QPushButton::clicked, this, &LensShadingPage::ButtonAnalysisClick);
    connect(apply_, &QPushButton::clicked, this, &LensShadingPage::ButtonApplyClick);
    connect(restore_, &QPushButton::clicked, this, &LensShadingPage::ButtonRestoreClick);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &LensShadingPage::pollAnalysis);
    // Called last, because it touches controls built by buildSettings and buildImageGroup. Index 0
    // (Default) hides the manual-only controls.
    settingChanged(0);
}

// The analysis thread is joined before the page goes, since destroying a joinable std::thread
// terminates the program.
LensShadingPage::~LensShadingPage() {
    if (worker_.joinable()) worker_.join();
}

QLineEdit* LensShadingPage::digitsEdit(QWidget* parent, const char* name, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setValidator(new QIntValidator(0, kMaxCentreDigits, e));
    e->setFixedWidth(kEditWidth);
    return e;
}

QGroupBox* LensShadingPage::buildSettings() {
    auto* box = new QGroupBox(QStringLiteral("Settings"), this);
    box->setObjectName(QStringLiteral("GroupBoxSettings"));
    auto* v = new QVBoxLayout(box);
    enable_ = new QCheckBox(QStringLiteral("Enable LSC"), box);
    enable_->setObjectName(QStringLiteral("CheckBoxLSC"));
    connect(enable_, &QCheckBox::clicked, this, &LensShadingPage::CheckBoxLSCClick);
    setting_ = new RadioGroup(QString(), {QStringLiteral("Default"), QStringLiteral("Manual")}, 2, box);
    setting_->setObjectName(QStringLiteral("RadioGroupSetting"));
    setting_->setItemIndex(0);
    connect(setting_, &RadioGroup::itemIndexChanged, this, &LensShadingPage::settingChanged);
    smooth_ = new RadioGroup(QStringLiteral("Smooth kernel size"), {QStringLiteral("3"), QStringLiteral("5")}, 2, box);
    smooth_->setObjectName(QStringLiteral("RadioGroupSmooth"));
    smooth_->setItemIndex(1);

    centreGroup_ = new QGroupBox(QStringLiteral("Image center"), box);
    centreGroup_->setObjectName(QStringLiteral("GroupBoxImageCenter"));
    auto* g = new QGridLayout(centreGroup_);
    g->addWidget(new QLabel(QStringLiteral("X"), centreGroup_), 0, 1, Qt::AlignCenter);
    g->addWidget(new QLabel(QStringLiteral("Y"), centreGroup_), 0, 2, Qt::AlignCenter);
    const char* rows[3] = {"R:", "G:", "B:"};
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 0) g->addWidget(new QLabel(QString::fromLatin1(rows[i / 2]), centreGroup_), 1 + i / 2, 0);
        centre_[std::size_t(i)] = digitsEdit(centreGroup_, kCentreNames[i], QStringLiteral("0"));
        g->addWidget(centre_[std::size_t(i)], 1 + i / 2, 1 + i % 2);
        QLineEdit* e = centre_[std::size_t(i)];
        // Six edits: i / 2 is the colour (0 R, 1 G, 2 B), and an even i is the X edit.
        connect(e, &QLineEdit::returnPressed, this, [this, e, i] { centreEntered(e, i / 2, i % 2 == 0); });
    }
    centreType_ = new RadioGroup(QStringLiteral("Locate Center by mouse"),
                                 {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B"), QStringLiteral("All"),
                                  QStringLiteral("Auto")},
                                 3, box);
    centreType_->setObjectName(QStringLiteral("RadioGroupCenterType"));
    centreType_->setItemIndex(kMarkAuto);

    segGroup_ = new QGroupBox(QStringLiteral("Segmentation Radius"), box);
    segGroup_->setObjectName(QStringLiteral("GroupBox4"));
    auto* s = new QHBoxLayout(segGroup_);
    segAuto_ = new QCheckBox(QStringLiteral("Auto"), segGroup_);
    segAuto_->setObjectName(QStringLiteral("CheckBoxSegRAuto"));
    segValue_ = digitsEdit(segGroup_, "LabeledEditSeqR", QStringLiteral("0"));
    // The typed radius can be edited only while Auto is off; options() sends 0 for Auto.
    connect(segAuto_, &QCheckBox::toggled, segValue_, [this](bool on) { segValue_->setEnabled(!on); });
    s->addWidget(segAuto_);
    s->addWidget(new QLabel(QStringLiteral("Value: "), segGroup_));
    s->addWidget(segValue_);

    for (QWidget* w : std::initializer_list<QWidget*>{enable_, setting_, smooth_, centreGroup_, centreType_, segGroup_})
        v->addWidget(w);
    v->addStretch(1);
    return box;
}

QGroupBox* LensShadingPage::buildImageGroup() {
    imageGroup_ = new QGroupBox(QStringLiteral("Image"), this);
    imageGroup_->setObjectName(QStringLiteral("GroupBox2"));
    auto* grid = new QGridLayout(imageGroup_);
    auto* area = new QWidget(imageGroup_);
    area->setFixedSize(kAreaWidth, kAreaHeight);
    // The view starts filling the area; showPicture later shrinks it and centres it on the
    // picture's aspect.
    input_ = new LscImageView(area);
    input_->setObjectName(QStringLiteral("InputImage"));
    input_->setGeometry(0, 0, kAreaWidth, kAreaHeight);
    input_->setCursor(Qt::CrossCursor);
    input_->entered = [this] { imageMouseEnter(); };
    input_->left = [this] { imageMouseLeave(); };
    input_->moved = [this](QPoint p) { imageMouseMove(p); };
    input_->released = [this](QPoint p) { imageMouseUp(p); };
    // The label is a child of the area, not of the view, so imageMouseMove adds the view's offset
    // when placing it.
    labelPos_ = new QLabel(QStringLiteral("Pos"), area);
    labelPos_->setObjectName(QStringLiteral("LabelPos"));
    labelPos_->hide();
    grid->addWidget(area, 1, 1);
    for (int k = 0; k < 8; ++k) {
        const QString name = QStringLiteral("EditC%1").arg(k + 1);
        auto* e = digitsEdit(imageGroup_, name.toLatin1().constData(), QStringLiteral("100"));
        // On Enter, the typed weight is replaced by its clamped value.
        connect(e, &QLineEdit::returnPressed, this,
                [e] { e->setText(QString::number(analysis::lscClampWeight(e->text().toInt()))); });
        weights_[std::size_t(k)] = e;
        // The cell comes from kWeightCell, so C1 to C8 circle the picture at grid cell (1, 1).
        grid->addWidget(e, kWeightCell[k][0], kWeightCell[k][1], Qt::AlignCenter);
    }
    labelResult_ = new QLabel(QStringLiteral("Result"), imageGroup_);
    labelResult_->setObjectName(QStringLiteral("LabelResult"));
    labelResult_->hide();
    auto* resultArea = new QWidget(imageGroup_);
    resultArea->setFixedSize(kAreaWidth, kAreaHeight);
    resultView_ = new LscImageView(resultArea);
    resultView_->setObjectName(QStringLiteral("ResultImage"));
    resultView_->setGeometry(0, 0, kAreaWidth, kAreaHeight);
    resultView_->hide();
    grid->addWidget(labelResult_, 3, 1);
    grid->addWidget(resultArea, 4, 1);
    progressBar_ = new QProgressBar(imageGroup_);
    progressBar_->setObjectName(QStringLiteral("ProgressBarAnalysis"));
    progressBar_->setRange(0, 100);
    progressBar_->hide();
    grid->addWidget(progressBar_, 5, 0, 1, 3);
    grid->setRowStretch(6, 1);
    return imageGroup_;
}

void LensShadingPage::settingChanged(int index) {
    const bool manual = index == 1;
    // Only the Manual setting (index 1) shows the centre, smoothing, locate and radius controls
    // and the eight weights.
    for (QWidget* w : std::initializer_list<QWidget*>{centreGroup_, smooth_, centreType_, segGroup_}) w->setVisible(manual);
    for (QLineEdit* e : weights_) e->setVisible(manual);
}

bool LensShadingPage::calibrating() const { return procedure_->running(); }

// ---- life cycle -------------------------------------------------------------

void LensShadingPage::PageOpen(const QString& cfgPath) {
    // Held false while the configuration and controls are loaded, and set to true again at the
    // end.
    sendEnabled = false;
    LoadCfg(cfgPath);
    for (QLineEdit* e : centre_) e->setText(QStringLiteral("0"));
    // 0 means no picture is shown yet; every marker and mouse step checks it and does nothing.
    scale_ = 0;
    {
        const QSignalBlocker quiet(enable_);
        // The blocker keeps the checkbox's signals quiet. The enable bit is then written once by
        // the explicit CheckBoxLSCClick below.
        enable_->setChecked(model_.enable != 0);
    }
    CheckBoxLSCClick();
    segAuto_->setChecked(true);
    segValue_->setEnabled(false);
    segValue_->setText(QString::number(model_.segrds));
    sendEnabled = true;
}

void LensShadingPage::LoadCfg(const QString& cfgPath) {
    model_ = cfgio::loadSection(cfgPath, analysis::kLscSection, analysis::lscLoadKeys);
}

void LensShadingPage::SaveCfg(const QString& cfgPath) {
    cfgio::saveSection(cfgPath, analysis::kLscSection, analysis::lscSaveKeys(model_));
}

void LensShadingPage::PageShow() {
    if (mainWindowScaledStream()) {
        setEnabled(false);
        gui::prompter().message(this, QString::fromLatin1(lsc::kScaledStream), QString::fromLatin1(lsc::kScaledStreamCaption),
                                gui::Icon::Warning);
    } else {
        setEnabled(true);
    }
    TMyIspPropertyPage::PageShow();
}

// ---- the enable bit ---------------------------------------------------------

void LensShadingPage::CheckBoxLSCClick() {
    model_.enable = enable_->isChecked() ? 1 : 0;
    writeEnableBit(model_.enable != 0);
}

void LensShadingPage::writeEnableBit(bool on) {
    std::uint32_t v = 0;
    // Read-modify-write of register 8: only the correction's bit changes. With no connection, or a
    // failed read, nothing is written.
    if (!connectionUp() || !device->ReadReg(reg::kControl, v)) return;
    device->WriteReg(reg::kControl, on ? (v | kLscEnableBit) : (v & ~kLscEnableBit));
}

// ---- Init / Restore ---------------------------------------------------------

void LensShadingPage::ButtonInitClick() {
    // Ignored while a calibration already runs, so a second Init cannot overwrite the values kept
    // by the first.
    if (!connectionUp() || calibrating()) return;
    const analysis::LscChipCodes c = analysis::lscChipCodes(chip_);
    // Slot 0 holds the sensor mode, and slots 1 onward follow initValues' order.
    kept_.assign(1, std::nullopt);
    std::int32_t mode = 0;
    if (ioctlReadValue(c.getSensorMode, mode)) kept_[0] = mode;
    // If the read fails, mode stays 0 and the mode is not written.
    if (mode != 0) ioctlWriteValue(c.setSensorMode, 0);
    for (const InitValue& v : initValues(chip_)) keepAndWrite(v.get, v.set, kept_.emplace_back(), v.value);
    std::uint32_t r8 = 0, r254 = 0, r258 = 0;
    reg8_ = device->ReadReg(reg::kControl, r8) ? std::optional(r8) : std::nullopt;
    // The pair is kept only if both reads succeed; otherwise neither is kept, and neither is
    // written below or at Restore.
    const bool pair = device->ReadReg(reg::kInit254, r254) && device->ReadReg(reg::kInit258, r258);
    reg254_ = pair ? std::optional(r254) : std::nullopt;
    reg258_ = pair ? std::optional(r258) : std::nullopt;
    // Register 8 masked, the pair, the neutral matrices; what could not be
    // read is left alone.
    for (const analysis::RegWrite& w : analysis::calibrationInitRegisters(chip_, analysis::InitPage::LensShading, r8, r258)) {
        if ((w.address == reg::kControl && !reg8_) || ((w.address == reg::kInit254 || w.address == reg::kInit258) && !pair))
            continue;
        device->WriteReg(w.address, w.value);
    }
    procedure_->enter();
}

void LensShadingPage::ButtonRestoreClick() {
    if (!connectionUp() || !calibrating()) return;
    const analysis::LscChipCodes c = analysis::lscChipCodes(chip_);
    // Restore goes through the same slot layout Init built: the mode first, then initValues in
    // order.
    writeKept(c.setSensorMode, kept_[0]);
    const std::vector<InitValue> values = initValues(chip_);
    for (std::size_t i = 0; i < values.size(); ++i) writeKept(values[i].set, kept_[i + 1]);
    RegList list;
    // Register 8 as it was, except the correction's own bit, which follows
    // the page: an Apply during the calibration switched it on.
    if (reg8_) list.add(reg::kControl, model_.enable ? (*reg8_ | kLscEnableBit) : (*reg8_ & ~kLscEnableBit));
    if (reg254_) list.add(reg::kInit254, *reg254_);
    if (reg258_) list.add(reg::kInit258, *reg258_);
    // The register writes go in one list, and only if at least one register was kept.
    if (list.count()) device->WriteRegList(list.data(), list.byteLength());
    procedure_->leave();
    labelResult_->hide();
    resultView_->hide();
}

// ---- Apply ------------------------------------------------------------------

void LensShadingPage::ButtonApplyClick() {
    // Apply switches the correction on in the model and the checkbox even outside a calibration;
    // ApplyAll then sends tables only during one.
    model_.enable = 1;
    {
        const QSignalBlocker quiet(enable_);
        enable_->setChecked(true);
    }
    ApplyAll();
}

void LensShadingPage::ApplyAll() {
    if (!calibrating() || !connectionUp()) return;
    sendTables();
}

void LensShadingPage::sendTables() {
    // Packs the device version into one number: 1.2.3 becomes 123.
    const int version = int(device->versionMajor * 100 + device->versionMinor * 10 + device->versionPatch);
    // First plan, with no size or registers, only to learn whether this chip and version take one
    // parameter block.
    analysis::LscApplyPlan plan = analysis::lscApplyPlan(chip_, version, model_, 0, 0, 0, 0);
    std::uint32_t r8 = 0;
    if (!device->ReadReg(reg::kControl, r8)) return;
    if (plan.useParamBlock) {
        // The block path sets the enable bit in register 8 and then sends the block with one
        // ioctl.
        device->WriteReg(reg::kControl, r8 | kLscEnableBit);
        device->IoctlWrite(plan.paramCode, plan.paramBlock.data(), std::uint32_t(plan.paramBlock.size()));
        return;
    }
    std::uint32_t r1d0 = 0;
    if (!device->ReadReg(reg::kLscShift, r1d0)) return;
    // The registers hold the centres in pixels of the grabbed picture, or of
    // the camera's frame when none was grabbed.
    int W = picture_.width, H = picture_.height;
    if ((W <= 0 || H <= 0) && !device->GetFrameSize(W, H)) return;
    // Second plan, now with the real frame size and the current register 8 and shift values. Each
    // list it returns is sent as its own register list.
    plan = analysis::lscApplyPlan(chip_, version, model_, W, H, r8, r1d0);
    for (const auto& writes : plan.lists) {
        RegList list;
        for (const analysis::RegWrite& w : writes) list.add(w.address, w.value);
        device->WriteRegList(list.data(), list.byteLength());
    }
}

// ---- Grab Image -------------------------------------------------------------

void LensShadingPage::ButtonGrabImageClick() {
    if (analysisRunning()) return;
    const QImage picture = mainWindowPicture();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        gui::prompter().message(this, QString::fromLatin1(lsc::kLoadFail), QString(), gui::Icon::Error);
        return;
    }
    // The product is formed in 64 bits so that large dimensions cannot overflow int before the
    // comparison.
    if (qint64(picture.width()) * picture.height() > analysis::kLscMaxPixels) {
        gui::prompter().message(this, QString::fromLatin1(analysis::kLscTooLarge), QString(), gui::Icon::Error);
        return;
    }
    picture_ = fromQImage(picture);
    const int W = picture_.width, H = picture_.height;
    imageGroup_->setTitle(QStringLiteral("Image (%1x%2)").arg(W).arg(H));
    const QImage shown = toQImage(picture_);
    // Until an analysis has run, the result view gets the same picture as the source.
    showPicture(shown, shown);
    // The centre edits and markers start from the model's centres for this picture size.
    const analysis::LscCentreEdits e = analysis::lscCentreEdits(model_, W, H);
    setCentreEdits(e.r, e.g, e.b);
    placeMarkers(e.r, e.g, e.b);
    redraw();
}

void LensShadingPage::showPicture(const QImage& source, const QImage& result) {
    source_ = source;
    result_ = result;
    const QSize d = fitDisplay(picture_.width, picture_.height, kAreaWidth, kAreaHeight);
    // The display rectangle is centred in the area: 1920 x 1080 gives 304 x 171 at (0, 12).
    const QRect at((kAreaWidth - d.width()) / 2, (kAreaHeight - d.height()) / 2, d.width(), d.height());
    input_->setGeometry(at);
    resultView_->setGeometry(at);
    // Picture pixels per display pixel, for example 1920 / 304, about 6.316. The max guards
    // against a zero width.
    scale_ = double(picture_.width) / double(std::max(d.width(), 1));
}

void LensShadingPage::setCentreEdits(const std::array<int, 2>& r, const std::array<int, 2>& g, const std::array<int, 2>& b) {
    const std::array<int, 6> v{r[0], r[1], g[0], g[1], b[0], b[1]};
    for (std::size_t i = 0; i < 6; ++i) centre_[i]->setText(QString::number(v[i]));
}

void LensShadingPage::placeMarkers(const std::array<int, 2>& r, const std::array<int, 2>& g, const std::array<int, 2>& b) {
    if (scale_ <= 0) return;
    // Picture to screen: the centre (960, 540) at scale 6.316 lands at (152, 85).
    auto screen = [this](const std::array<int, 2>& p) { return QPoint(int(p[0] / scale_), int(p[1] / scale_)); };
    markers_ = {screen(r), screen(g), screen(b)};
}

void LensShadingPage::redraw() {
    input_->setPicture(source_);
    if (scale_ > 0) {
        // When all three centres coincide, one white marker is drawn instead of three overlapping
        // ones.
        if (markers_[0] == markers_[1] && markers_[1] == markers_[2])
            input_->setMarkers({{markers_[0], Qt::white}});
        else
            input_->setMarkers({{markers_[0], Qt::red}, {markers_[1], Qt::green}, {markers_[2], Qt::blue}});
    }
    resultView_->setPicture(result_);
}

// ---- the centre edits and the mouse -----------------------------------------

void LensShadingPage::centreEntered(QLineEdit* edit, int colour, bool isX) {
    const int limit = isX ? picture_.width : picture_.height;
    int v = edit->text().toInt();
    // With a picture, the value is clamped to its dimension; without one, it is only kept at 1 or
    // more.
    v = limit > 0 ? analysis::lscClampCentreEdit(v, limit) : std::max(v, 1);
    edit->setText(QString::number(v));
    // Typing a centre also selects that colour in the locate-by-mouse group.
    centreType_->setItemIndex(colour);
    if (scale_ <= 0) return;
    QPoint& m = markers_[std::size_t(colour)];
    (isX ? m.rx() : m.ry()) = int(v / scale_);
    redraw();
}

QColor LensShadingPage::markerColour() const {
    switch (centreType_->itemIndex()) {
        case kMarkR: return Qt::red;
        case kMarkG: return Qt::green;
        case kMarkB: return Qt::blue;
        case kMarkAll: return Qt::white;
        // Black stands for any other index, such as Auto, where the mouse does not place centres.
        default: return Qt::black;
    }
}

QPoint LensShadingPage::imagePoint(QPoint p) const {
    // Display to picture pixels, capped at the last row and column, so a click on the far edge
    // cannot give W or H.
    return {std::min(int(p.x() * scale_), picture_.width - 1), std::min(int(p.y() * scale_), picture_.height - 1)};
}

void LensShadingPage::imageMouseEnter() {
    if (scale_ <= 0) return;
    const QColor c = markerColour();
    // The cursor and the Pos label show only when a click would place a centre. The label takes
    // the marker's colour.
    const bool locating = c != QColor(Qt::black);
    input_->setCursor(locating ? Qt::CrossCursor : Qt::ArrowCursor);
    labelPos_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(c.name()));
    labelPos_->setVisible(locating);
}

void LensShadingPage::imageMouseMove(QPoint p) {
    if (scale_ <= 0) return;
    labelPos_->move(p.x() + input_->x() + kLabelDx, p.y() + input_->y() + kLabelDy);
    // The label shows picture pixels, unclamped, and follows the pointer with the offset from
    // kLabelDx and kLabelDy.
    labelPos_->setText(QStringLiteral("%1,%2").arg(int(p.x() * scale_)).arg(int(p.y() * scale_)));
    labelPos_->adjustSize();
}

void LensShadingPage::imageMouseLeave() { labelPos_->hide(); }

void LensShadingPage::imageMouseUp(QPoint p) {
    if (scale_ <= 0) return;
    const int type = centreType_->itemIndex();
    // Only R, G, B and All place centres, and All sets all three to the same point.
    if (type >= kMarkR && type <= kMarkAll) {
        const QPoint at = imagePoint(p);
        for (int c = kMarkR; c <= kMarkB; ++c) {
            if (type != kMarkAll && type != c) continue;
            centre_[std::size_t(2 * c)]->setText(QString::number(at.x()));
            centre_[std::size_t(2 * c + 1)]->setText(QString::number(at.y()));
            // The marker keeps the raw display point, while the edits get the clamped picture
            // coordinates.
            markers_[std::size_t(c)] = p;
        }
    }
    redraw();
}

// ---- Analysis ---------------------------------------------------------------

analysis::LscOptions LensShadingPage::options() const {
    analysis::LscOptions o;
    o.startPixel = startPixel_->itemIndex();
    o.manual = setting_->itemIndex() == 1;
    o.centerType = centreType_->itemIndex();
    o.smooth = smooth_->itemIndex();
    for (std::size_t k = 0; k < weights_.size(); ++k) o.weights[k] = weights_[k]->text().toInt();
    // 0 asks for the automatic radius.
    o.segRadius = segAuto_->isChecked() ? 0 : segValue_->text().toInt();
    // Pairs in edit order: indices 0 and 1 are R, 2 and 3 are G, 4 and 5 are B.
    auto pairOf = [this](std::size_t i) { return std::array<int, 2>{centre_[i]->text().toInt(), centre_[i + 1]->text().toInt()}; };
    o.editR = pairOf(0);
    o.editG = pairOf(2);
    o.editB = pairOf(4);
    return o;
}

void LensShadingPage::ButtonAnalysisClick() {
    if (analysisRunning()) return;
    if (picture_.width <= 0 || picture_.height <= 0) {
        gui::prompter().message(this, QString::fromLatin1(analysis::kLscNoImage), QString(), gui::Icon::Error);
        return;
    }
    setBusy(true);
    progress_ = 0;
    workerDone_ = false;
    // The worker starts from a copy of the current model and writes its changes into
    // pendingModel_. model_ is untouched until finishAnalysis.
    pendingModel_ = model_;
    // The picture and the options are captured by value, so later edits on the page do not reach
    // the running analysis.
    worker_ = std::thread([this, picture = picture_, o = options()] {
        pending_ = analysis::lscAnalyse(picture, o, pendingModel_, [this](int p) { progress_ = p; });
        workerDone_ = true;
    });
    poll_.start();
}

void LensShadingPage::pollAnalysis() {
    progressBar_->setValue(progress_);
    // progress_ and workerDone_ are set on the worker thread and read here on the GUI thread.
    if (workerDone_) finishAnalysis();
}

void LensShadingPage::finishAnalysis() {
    // Guards against a second call after the thread has already been joined.
    if (!worker_.joinable()) return;
    worker_.join();
    // The timer stops only after the join, so it keeps polling until the worker has really ended.
    poll_.stop();
    setBusy(false);
    // A failed analysis keeps the tables; a bad typed centre still changes the shift.
    model_ = pendingModel_;
    // The radius edit shows the radius the analysis left in the model.
    segValue_->setText(QString::number(model_.segrds));
    if (!pending_.ok) {
        gui::prompter().message(this, QString::fromStdString(pending_.error), QString(), gui::Icon::Error);
        return;
    }
    showAnalysis(pending_);
    // The result is cleared once shown, so the images it holds are not kept twice.
    pending_ = {};
}

void LensShadingPage::showAnalysis(const analysis::LscAnalysis& a) {
    setCentreEdits(a.editR, a.editG, a.editB);
    placeMarkers(a.editR, a.editG, a.editB);
    source_ = toQImage(a.source);
    result_ = toQImage(a.corrected);
    labelResult_->show();
    resultView_->show();
    redraw();
}

void LensShadingPage::setBusy(bool busy) {
    progressBar_->setValue(0);
    // The bar starts from 0 and shows only while busy. Grab and Analysis stay disabled until
    // finishAnalysis clears busy.
    progressBar_->setVisible(busy);
    grab_->setEnabled(!busy);
    analyse_->setEnabled(!busy);
}

}  // namespace qv::pages
