/*
 * Runs the colour correction calibration. Init records and overrides a list of device settings
 * through kept_ and turns sending on; Finish gives them back and turns it off. In between, every
 * change to the matrix current() refers to is written to the registers. The nine coefficients can
 * be typed in three formats, reset to a default, or fitted by Analysis from patches measured in
 * the shared image viewer against reference or image-based targets, and the result can be drawn on
 * the shared colour error map. model_ holds the matrices of both methods, chosen by the CC/CV and
 * colour temperature radios, and Apply sends whole per-light tables to drivers of 1.3.0 or later.
 */
#include "pages/common/colorcorrection.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/ispinit.h"
#include "gui/prompter.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"
#include "pages/pagekit.h"
#include "pages/radiogroup.h"
#include "tools/colorerrorform.h"
#include "tools/colourwindows.h"
#include "tools/showimageform.h"

namespace qv::pages {

namespace ccm = analysis::ccm;

namespace {
// The AE target Y that the kept_ list sets during calibration.
constexpr std::int32_t kCalibrationTargetY = 110;
// The values the kept_ list gives the hue and saturation area settings during calibration.
constexpr std::uint8_t kNeutralHue = 0, kNeutralSaturation = 128;
// "Apply" sends the per-light tables the drivers know from 1.3.0 on.
constexpr int kApplyMajor = 1, kApplyMinor = 3, kApplyPatch = 0;
// Index of CIEDE2000 in the error display radio. It is both the default choice and the test for
// map->useCiede2000.
constexpr int kCiede2000Item = 1;
// Indexed by illuminant_, so the order must follow the colour temperature radio's items: D65, CWF,
// A.
const char* const kIlluminantNames[] = {"D65", "CWF", "A"};
// Edit i shows coefficient i in row-major order. For example, i = 5 is EditCCM12, row 1 column 2
// of the matrix, which buildParameters places at grid row 3, column 3.
const char* const kEditNames[9] = {"EditCCM00", "EditCCM01", "EditCCM02", "EditCCM10", "EditCCM11",
                                   "EditCCM12", "EditCCM20", "EditCCM21", "EditCCM22"};
const char* const kRegisterReadFailed = "Read the ISP controller registers 0 failed\n";
// A dynamic property holding a matrix edit's index. eventFilter uses its presence to tell the nine
// edits from the saturation edit.
const char* const kTag = "Tag";

// The device settings Init records and overrides for the calibration and Finish gives back. They
// are sensor mode, DRC strength, AE target Y (set to kCalibrationTargetY), adjust enable, the
// Func48 pair and auto DRC. Auto contrast is added only when the descriptor asks for it, followed
// by the unity gains and the hue and saturation areas.
std::vector<KeptValue> keptOf(const ColorCorrectionDesc& d) {
    const ChipCodes& c = d.codes;
    std::vector<KeptValue> k{{c.getSensorMode, c.setSensorMode, word32(0), true},
                             keptZero(c.getDrcStrength, c.setDrcStrength),
                             {AE_IOC_GET_TARGET_Y, AE_IOC_SET_TARGET_Y, word32(kCalibrationTargetY)},
                             keptZero(c.getAdjustEnable, c.setAdjustEnable),
                             keptZero(c.getFunc48, c.setFunc48),
                             keptZero(AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC)};
    if (d.autoContrast) k.push_back(keptZero(AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST));
    for (const KeptValue& g : keptUnityGains()) k.push_back(g);
    k.push_back({c.getHueAreas, c.setHueAreas, bytes8(kNeutralHue)});
    k.push_back({c.getSatAreas, c.setSatAreas, bytes8(kNeutralSaturation)});
    return k;
}

QString conversionError(const QString& text, ccm::Format f) {
    return f == ccm::kFloating ? QStringLiteral("'%1' is not a valid floating point value").arg(text)
                               : QStringLiteral("'%1' is not a valid integer value").arg(text);
}
}  // namespace

// kept_ gets its list together with the chip's control mask for this page from
// analysis::initControlMask.
ColorCorrectionPage::ColorCorrectionPage(const ColorCorrectionDesc& desc, QWidget* parent)
    : ProcedurePage(parent),
      desc_(desc),
      targetPatches_(ccm::referencePatches()),
      kept_(keptOf(desc), analysis::initControlMask(desc.codes.chip, analysis::InitPage::ColourCorrection)) {
    pageName = QStringLiteral("Color Correction");
    resize(598, 572);
    // The layout comes first because each build step adds its group through layout(), stacking the
    // groups in call order. buildParameters must run before display(), which fills its edits.
    auto* layout = new QVBoxLayout(this);
    buildProcedure();
    buildSelectors();
    buildParameters();
    buildAuto();
    layout->addStretch(1);
    // Taken from the CV default set in buildSelectors.
    model_.method = method_->itemIndex();
    display();
}

// handToViewer leaves the shared viewer's patchTarget pointing at one of these two members, so
// both are passed to releasePatchTarget before they go.
ColorCorrectionPage::~ColorCorrectionPage() {
    tools::releasePatchTarget({&cameraPatches_, &targetPatches_});
}

// ---- controls ---------------------------------------------------------------

void ColorCorrectionPage::buildProcedure() {
    QGroupBox* procedure = procedureGroup(this);
    init_ = addButton(procedure, "ButtonCCInit", QStringLiteral("Init"));
    addArrow(procedure);
    addToGroup(procedure, new QLabel(QStringLiteral("Correct Color"), procedure));
    addArrow(procedure);
    apply_ = addButton(procedure, "ButtonApply", QStringLiteral("Apply"), false);
    apply_->setToolTip(QStringLiteral("Apply all CC/CV matrix to device"));
    addArrow(procedure);
    finish_ = addButton(procedure, "ButtonCCFinish", QStringLiteral("Finish"), false);
    addArrow(procedure);
    addToGroup(procedure, dumpCfgButton(procedure, "ButtonSaveCFG", QStringLiteral("CC.cfg")));
    layout()->addWidget(procedure);
    // procedure_ is given init_ and finish_ and tracks whether a calibration is running. PageOpen,
    // startProcedure and endProcedure ask it through running(); Apply is handled separately by
    // Init, Finish and PageOpen.
    procedure_ = std::make_unique<InitProcedure>(init_, std::initializer_list<QWidget*>{finish_});
    connect(init_, &QPushButton::clicked, this, &ColorCorrectionPage::ButtonCCInitClick);
    connect(finish_, &QPushButton::clicked, this, &ColorCorrectionPage::ButtonCCFinishClick);
    connect(apply_, &QPushButton::clicked, this, &ColorCorrectionPage::ButtonApplyClick);
}

void ColorCorrectionPage::buildSelectors() {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    method_ = new RadioGroup(QStringLiteral("CC / CV"), {QStringLiteral("CC"), QStringLiteral("CV")}, 2, row);
    method_->setObjectName(QStringLiteral("RadioGroupCorrectionMethod"));
    // The radio defaults are set before the connects at the end, so no click handler runs while
    // the page is built.
    method_->setItemIndex(ccm::kCV);
    temperature_ = new RadioGroup(QStringLiteral("Color temperature"),
                                  {QStringLiteral("D65"), QStringLiteral("CWF "), QStringLiteral("A")}, 3, row);
    temperature_->setObjectName(QString::fromLatin1(desc_.temperatureName));
    temperature_->setItemIndex(ccm::kD65);
    expert_ = new QCheckBox(QStringLiteral("Advanced Mode"), row);
    expert_->setObjectName(QStringLiteral("CheckBoxExpert"));
    h->addWidget(method_);
    h->addWidget(temperature_);
    h->addWidget(expert_);
    h->addStretch(1);
    layout()->addWidget(row);
    connect(method_, &RadioGroup::itemIndexChanged, this, &ColorCorrectionPage::RadioGroupCorrectionMethodClick);
    connect(temperature_, &RadioGroup::itemIndexChanged, this,
            &ColorCorrectionPage::RadioGroup5310ColorTemperatureClick);
    connect(expert_, &QCheckBox::clicked, this, &ColorCorrectionPage::CheckBoxExpertClick);
}

void ColorCorrectionPage::buildParameters() {
    auto* group = new QGroupBox(QStringLiteral("Paramters"), this);
    group->setObjectName(QStringLiteral("GroupBoxParameters"));
    auto* grid = new QGridLayout(group);
    format_ = new RadioGroup(QStringLiteral("Format"),
                             {QStringLiteral("Floating"), QStringLiteral("Dec"), QStringLiteral("Hex")}, 3, group);
    format_->setObjectName(QStringLiteral("RadioGroupFormat"));
    format_->setItemIndex(ccm::kFloating);
    grid->addWidget(format_, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Current matrix:"), group), 1, 0);
    currentLabel_ = new QLabel(QStringLiteral("D65"), group);
    currentLabel_->setObjectName(QStringLiteral("LabelCurrentCorrectionMatrix"));
    grid->addWidget(currentLabel_, 1, 1);
    // Each edit carries its index in kTag and routes Return to eventFilter. Its grid row (2 to 4)
    // and column (1 to 3) follow i / 3 and i % 3.
    for (int i = 0; i < 9; ++i) {
        auto* e = new QLineEdit(QStringLiteral("0"), group);
        e->setObjectName(QString::fromLatin1(kEditNames[i]));
        e->setProperty(kTag, i);
        e->setFixedWidth(80);
        e->installEventFilter(this);
        edits_[i] = e;
        grid->addWidget(e, 2 + i / 3, 1 + i % 3);
    }
    grid->setColumnStretch(4, 1);
    layout()->addWidget(group);
    connect(format_, &RadioGroup::itemIndexChanged, this, &ColorCorrectionPage::RadioGroupFormatClick);
}

void ColorCorrectionPage::buildAuto() {
    auto_ = new QGroupBox(QStringLiteral("Auto"), this);
    auto_->setObjectName(QStringLiteral("GroupBoxAuto"));
    auto* grid = new QGridLayout(auto_);
    target_ = new RadioGroup(QStringLiteral("Target  option"),
                             {QStringLiteral("X-Rite Reference"), QStringLiteral("Input an image as target")}, 2, auto_);
    target_->setObjectName(QStringLiteral("RadioGroupTargetOption"));
    target_->setItemIndex(0);
    grid->addWidget(target_, 0, 0, 1, 3);
    setDefault_ = new QPushButton(QStringLiteral("Set Default"), auto_);
    setDefault_->setObjectName(QStringLiteral("ButtonSetDefault"));
    grab_ = new QPushButton(QStringLiteral("Grab image"), auto_);
    grab_->setObjectName(QStringLiteral("ButtonGrabImage"));
    analysis_ = new QPushButton(QStringLiteral("Analysis"), auto_);
    analysis_->setObjectName(QStringLiteral("ButtonAnalysis"));
    grid->addWidget(setDefault_, 1, 0);
    grid->addWidget(grab_, 1, 1);
    grid->addWidget(analysis_, 1, 2);
    errorDisplay_ = new RadioGroup(QStringLiteral("Color Error display"),
                                   {QStringLiteral("Standard Eab"), QStringLiteral("CIEDE2000")}, 2, auto_);
    errorDisplay_->setObjectName(QStringLiteral("RadioGroupErrorDisplay"));
    errorDisplay_->setItemIndex(kCiede2000Item);
    // Whether the error display is shown comes from the chip descriptor.
    errorDisplay_->setVisible(desc_.errorDisplayShown);
    // The error display and its options share a row, so the page keeps its height.
    grid->addWidget(errorDisplay_, 2, 0, 1, desc_.errorDisplayShown ? 2 : 3);
    errorOptions_ = new QGroupBox(QStringLiteral("Color Error Options"), auto_);
    errorOptions_->setObjectName(QStringLiteral("GroupBoxOptions"));
    auto* opt = new QHBoxLayout(errorOptions_);
    fixSat_ = new QCheckBox(QStringLiteral("Fix saturation"), errorOptions_);
    fixSat_->setObjectName(QStringLiteral("CheckBoxFixSaturation"));
    fixSatEdit_ = new QLineEdit(QStringLiteral("100"), errorOptions_);
    fixSatEdit_->setObjectName(QStringLiteral("LabeledEditFixSat"));
    fixSatEdit_->setFixedWidth(50);
    fixSatEdit_->installEventFilter(this);
    fixSatLabel_ = new QLabel(QStringLiteral("%"), errorOptions_);
    opt->addWidget(fixSat_);
    opt->addWidget(fixSatEdit_);
    opt->addWidget(fixSatLabel_);
    opt->addStretch(1);
    // The percentage edit appears only while Fix saturation is ticked; see
    // CheckBoxFixSaturationClick.
    fixSatEdit_->setVisible(false);
    fixSatLabel_->setVisible(false);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);  // three buttons of one width
    // With the display shown, the options sit beside it in row 2, column 2. With it hidden, they
    // take row 3 across all three columns.
    if (desc_.errorDisplayShown)
        grid->addWidget(errorOptions_, 2, 2);
    else
        grid->addWidget(errorOptions_, 3, 0, 1, 3);
    // The error options stay off until an Analysis in CV mode outside expert mode turns them on.
    disableErrorOptions();
    layout()->addWidget(auto_);

    // The fitting variants, never offered: the CC fit keeps white, the CV fit
    // searches the chroma.
    auto* hidden = new QGroupBox(QStringLiteral("Option"), this);
    hidden->setObjectName(QString::fromLatin1(desc_.optionGroupName));
    auto* hv = new QVBoxLayout(hidden);
    preserveWhite_ = new QCheckBox(QStringLiteral("Preserve the white"), hidden);
    preserveWhite_->setObjectName(QString::fromLatin1(desc_.preserveWhiteName));
    // Though hidden, these states still choose the fit variant in ButtonAnalysisClick: preserve
    // white on for CC, correct with Y off for CV.
    preserveWhite_->setChecked(true);
    correctWithY_ = new QCheckBox(QStringLiteral("Correct with Y"), hidden);
    correctWithY_->setObjectName(QString::fromLatin1(desc_.correctWithYName));
    correctWithY_->setVisible(false);
    hv->addWidget(preserveWhite_);
    hv->addWidget(correctWithY_);
    hidden->setVisible(false);

    connect(target_, &RadioGroup::itemIndexChanged, this, &ColorCorrectionPage::RadioGroupTargetOptionClick);
    connect(setDefault_, &QPushButton::clicked, this, &ColorCorrectionPage::ButtonSetDefaultClick);
    connect(grab_, &QPushButton::clicked, this, &ColorCorrectionPage::ButtonGrabImageClick);
    connect(analysis_, &QPushButton::clicked, this, &ColorCorrectionPage::ButtonAnalysisClick);
    connect(fixSat_, &QCheckBox::clicked, this, &ColorCorrectionPage::CheckBoxFixSaturationClick);
}

// Only Return and Enter are handled here. In the saturation edit they take the new percentage and
// rerun Analysis; in a matrix edit they commit that coefficient. Every other key goes to the base
// filter.
bool ColorCorrectionPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == fixSatEdit_) {
                fixSaturationFraction_ = ccm::fixSaturationFraction(fixSatEdit_->text().toDouble());
                ButtonAnalysisClick();
                return true;
            }
            const QVariant tag = watched->property(kTag);
            if (tag.isValid()) {
                EditCCMKeyPress(tag.toInt());
                return true;
            }
        }
    }
    return TMyIspPropertyPage::eventFilter(watched, event);
}

// ---- life cycle ------------------------------------------------------------

void ColorCorrectionPage::PageOpen(const QString& cfgPath) {
    LoadCfg(cfgPath);
    // Refreshes the label and the edits from the loaded matrices, and sends the current one if a
    // calibration is sending.
    RadioGroup5310ColorTemperatureClick();
    // The error map pops up on refresh only outside expert mode.
    showErrorMap_ = !expert_->isChecked();
    // Between Init and Finish the page stays in calibration (the main window
    // keeps the configuration commands away then).
    if (procedure_->running()) return;
    // Outside a calibration the page opens with Apply and Finish off and sending stopped.
    finish_->setEnabled(false);
    apply_->setEnabled(false);
    sendEnabled = false;
}

void ColorCorrectionPage::LoadCfg(const QString& cfgPath) {
    // The method belongs to the CC/CV radio, so it is carried across the reload rather than taken
    // from what ccm::load returns.
    const int method = model_.method;
    model_ = cfgio::loadSections(cfgPath, [this](const ccm::SectionReader& read) {
        return ccm::load(read, desc_.codes.chip);
    });
    model_.method = method;
}

void ColorCorrectionPage::SaveCfg(const QString& cfgPath) {
    cfgio::saveSectionKeys(cfgPath, ccm::keys(model_, desc_.codes.chip));
}

void ColorCorrectionPage::ApplyAll() {
    // Registers change only during a calibration on a live connection, and the model is not
    // touched here.
    if (!sendEnabled || !connectionUp()) return;
    RegList list;
    for (const analysis::RegWrite& w : ccm::matrixRegisters(ccm::Method(model_.method), current()))
        list.add(w.address, w.value);
    device->WriteRegList(list.data(), list.byteLength());
}

// Hiding sends the page to the back and always reports true, even in the middle of a calibration.
bool ColorCorrectionPage::PageHide() {
    lower();
    return true;
}

void ColorCorrectionPage::startProcedure() {
    // Each of these acts only when the procedure is in the other state, so repeated calls do
    // nothing.
    if (!procedure_->running()) ButtonCCInitClick();
}

void ColorCorrectionPage::endProcedure() { if (procedure_->running()) ButtonCCFinishClick(); }

void ColorCorrectionPage::ButtonCCInitClick() {
    if (!connectionUp()) return;
    // Order matters here. The settings are recorded and overridden, and sendEnabled is set, before
    // RadioGroupCorrectionMethodClick, so that call writes the default matrices and sends the
    // current one.
    kept_.keepAndNeutralise(*device);
    sendEnabled = true;
    procedure_->enter();
    apply_->setEnabled(device->DriverVersionAtLeast(kApplyMajor, kApplyMinor, kApplyPatch));
    RadioGroupCorrectionMethodClick();
}

void ColorCorrectionPage::ButtonCCFinishClick() {
    // The procedure is left and Apply disabled even if Init never sent. The kept settings go back
    // only when sending was on, a device exists and the link is up, and sendEnabled is false
    // afterwards in every case.
    procedure_->leave();
    apply_->setEnabled(false);
    if (!sendEnabled) return;
    if (device && connectionUp()) kept_.restore(*device);
    sendEnabled = false;
}

void ColorCorrectionPage::ButtonApplyClick() {
    if (!sendEnabled || !connectionUp()) return;
    // The driver version is checked again here, and the warning names the camera's version.
    if (!device->DriverVersionAtLeast(kApplyMajor, kApplyMinor, kApplyPatch)) {
        gui::prompter().message(this,
                                QStringLiteral("Apply needs camera driver %1.%2.%3 or later; the camera has %4.")
                                    .arg(kApplyMajor)
                                    .arg(kApplyMinor)
                                    .arg(kApplyPatch)
                                    .arg(QString::fromStdString(device->VersionString())),
                                QStringLiteral("Warning!"), gui::Icon::Warning);
        return;
    }
    // Each method's tables go as one ioctl payload built from all of its matrices. A zero code
    // skips that method.
    for (const auto& [code, method] :
         {std::pair{desc_.codes.ccMatrices, ccm::kCC}, std::pair{desc_.codes.cvMatrices, ccm::kCV}}) {
        if (!code) continue;
        const std::vector<std::uint8_t> payload = ccm::matricesPayload(model_.matrices[method]);
        device->IoctlWrite(code, payload.data(), std::uint32_t(payload.size()));
    }
}

// ---- matrices ----------------------------------------------------------------

void ColorCorrectionPage::display() {
    // A negative radio index is clamped to 0, which is Floating.
    const auto f = ccm::Format(std::max(0, format_->itemIndex()));
    for (int i = 0; i < 9; ++i) edits_[i]->setText(QString::fromStdString(ccm::coefficientText(current()[i], f)));
}

bool ColorCorrectionPage::readControlRegister() {
    std::uint32_t r8 = 0;
    // Returns whether register kControl could be read from a present device, and shows an error
    // box when it could not.
    if (device && device->ReadReg(reg::kControl, r8)) return true;
    gui::prompter().message(this, QString::fromLatin1(kRegisterReadFailed), QStringLiteral("Error"), gui::Icon::Error);
    return false;
}

// The calibration defaults: identity CC and the standard CV in the
// registers and in all six matrices.
void ColorCorrectionPage::writeDefaults() {
    readControlRegister();  // a failed read is told; the writes follow all the same
    // Every matrix of each method is filled with its default, so earlier edits and fits of both
    // methods are replaced.
    for (ccm::Method m : {ccm::kCC, ccm::kCV}) {
        const ccm::Coeffs c = m == ccm::kCC ? ccm::identity() : ccm::cvDefault();
        RegList list;
        for (const analysis::RegWrite& w : ccm::matrixRegisters(m, c)) list.add(w.address, w.value);
        device->WriteRegList(list.data(), list.byteLength());
        model_.matrices[m].fill(c);
    }
    display();
}

void ColorCorrectionPage::disableErrorOptions() {
    errorOptions_->setEnabled(false);
    fixSat_->setEnabled(false);
}

void ColorCorrectionPage::RadioGroupCorrectionMethodClick() {
    // A negative index is clamped to CC. While calibrating, any method change rewrites the default
    // matrices of both methods, in the registers and in the model, before the current one is sent.
    model_.method = std::max(0, method_->itemIndex());
    if (sendEnabled && connectionUp()) writeDefaults();
    disableErrorOptions();
    // Only the fit variant matching the method is made visible, though its group stays hidden.
    preserveWhite_->setVisible(model_.method == ccm::kCC);
    correctWithY_->setVisible(model_.method == ccm::kCV);
    display();
    ApplyAll();
}

void ColorCorrectionPage::RadioGroup5310ColorTemperatureClick() {
    // A negative index falls back to 0, which is D65.
    illuminant_ = std::max(0, temperature_->itemIndex());
    currentLabel_->setText(QString::fromLatin1(kIlluminantNames[illuminant_]));
    disableErrorOptions();
    display();
    ApplyAll();
}

void ColorCorrectionPage::RadioGroupFormatClick() { display(); }

void ColorCorrectionPage::CheckBoxExpertClick() {
    const bool expert = expert_->isChecked();
    // Expert mode keeps the error map from popping up and switches off every automatic control;
    // leaving expert mode turns them back on.
    showErrorMap_ = !expert;
    for (QWidget* w : std::initializer_list<QWidget*>{auto_, setDefault_, grab_, analysis_, target_, errorDisplay_,
                                                      errorOptions_, fixSat_, fixSatEdit_})
        w->setEnabled(!expert);
    // Entering expert mode refreshes the label and the edits and re-sends the current matrix
    // through the colour temperature handler.
    if (expert) RadioGroup5310ColorTemperatureClick();
}

void ColorCorrectionPage::EditCCMKeyPress(int index) {
    const auto f = ccm::Format(std::max(0, format_->itemIndex()));
    const QString text = edits_[index]->text();
    // The trimmed text is parsed in the chosen format. On failure an error is shown, and both the
    // model and the edit are left as they were typed.
    const std::optional<double> v = ccm::typedCoefficient(text.trimmed().toStdString(), f);
    if (!v) {
        gui::prompter().message(this, conversionError(text, f), QStringLiteral("Error"), gui::Icon::Error);
        return;
    }
    current()[index] = *v;
    // On success the edit is rewritten in the format's own text for the parsed value.
    edits_[index]->setText(QString::fromStdString(ccm::coefficientText(*v, f)));
    // Outside expert mode the error map follows each committed coefficient.
    if (!expert_->isChecked()) refreshErrorMap();
    ApplyAll();
}

void ColorCorrectionPage::ButtonSetDefaultClick() {
    // Only during a calibration, and only the matrix current() refers to is reset, unlike
    // writeDefaults which resets every matrix of both methods.
    if (!sendEnabled) return;
    readControlRegister();
    current() = model_.method == ccm::kCV ? ccm::cvDefault() : ccm::identity();
    display();
    ApplyAll();
}

// ---- chart and fit --------------------------------------------------------------

void ColorCorrectionPage::handToViewer(ccm::Patches& target) {
    // Points the shared viewer's patchTarget at one of the page's patch sets: Grab hands it
    // cameraPatches_, and a loaded target image gets targetPatches_.
    tools::colourWindows().FormShowImage->patchTarget = &target;
}

void ColorCorrectionPage::RadioGroupTargetOptionClick() {
    // Reference mode restores the built-in reference patches and re-enables Set Default and Grab.
    // Image mode disables both and asks for an image at once.
    const bool reference = target_->itemIndex() == 0;
    setDefault_->setEnabled(reference);
    grab_->setEnabled(reference);
    if (reference) {
        targetPatches_ = ccm::referencePatches();
        return;
    }
    ButtonLoadImageClick();
}

void ColorCorrectionPage::ButtonLoadImageClick() {
    tools::TFormShowImage* viewer = tools::colourWindows().FormShowImage;
    if (!viewer) return;
    const QString path = gui::prompter().openFile(this, QStringLiteral("Open"), dialogCfgPath(),
                                                  QStringLiteral("Pictures (*.bmp *.jpg *.jpeg *.png *.tif *.tiff)"));
    // A cancelled dialog changes nothing. The viewer is pointed at the target set before loading
    // and is shown only when the image loads.
    if (path.isEmpty()) return;
    handToViewer(targetPatches_);
    if (viewer->LoadImage(path)) {
        viewer->show();
        viewer->raise();
    }
}

void ColorCorrectionPage::ButtonGrabImageClick() {
    const tools::ColourWindows& w = tools::colourWindows();
    const QImage picture = mainWindowPicture();
    // Grabbing needs the viewer and a non-null picture from the main window.
    if (!w.FormShowImage || picture.isNull()) {
        gui::prompter().message(this, QStringLiteral("There is no picture to measure yet: start the preview first."),
                                QStringLiteral("Warning!"), gui::Icon::Warning);
        return;
    }
    handToViewer(cameraPatches_);
    w.FormShowImage->GrabImage(picture);
    w.FormShowImage->show();
    w.FormShowImage->raise();
}

void ColorCorrectionPage::ButtonAnalysisClick() {
    const bool cv = model_.method == ccm::kCV;
    // The R/B ratio is updated only for the current colour temperature, and only when the
    // descriptor enables it and ccm::rbRatioFromWhite returns a value.
    if (desc_.rbRatio)
        if (const auto rb = ccm::rbRatioFromWhite(cameraPatches_)) model_.rbRatio[illuminant_] = *rb;
    const ccm::FitResult fit = cv ? ccm::fitCV(cameraPatches_, targetPatches_, correctWithY_->isChecked())
                                  : ccm::fitCC(cameraPatches_, targetPatches_, preserveWhite_->isChecked());
    // After a CV analysis the error options are enabled outside expert mode, whether or not the
    // fit succeeds.
    if (cv) {
        errorOptions_->setEnabled(!expert_->isChecked());
        fixSat_->setEnabled(!expert_->isChecked());
    }
    if (!fit.ok) {
        // The matrix in use stays: a failed fit must not put a zero matrix
        // (or the last fit of another chart) into the camera.
        gui::prompter().message(this, QString::fromStdString(fit.message), QStringLiteral("Error"), gui::Icon::Error);
        return;
    }
    fittedMatrix_ = fit.m;
    // On success the fit replaces the current matrix, the error map is refreshed, the registers
    // get the matrix while calibrating, and the edits show it.
    current() = fittedMatrix_;
    refreshErrorMap();
    ApplyAll();
    display();
}

void ColorCorrectionPage::CheckBoxFixSaturationClick() {
    fixSaturation_ = fixSat_->isChecked();
    fixSatEdit_->setVisible(fixSaturation_);
    fixSatLabel_->setVisible(fixSaturation_);
    tools::TColorErrorMapForm* map = tools::colourWindows().ColorErrorMapForm;
    // The map is redrawn at once only if it is already visible and expert mode is off.
    if (!expert_->isChecked() && map && map->isVisible()) refreshErrorMap();
}

void ColorCorrectionPage::refreshErrorMap() {
    tools::TColorErrorMapForm* map = tools::colourWindows().ColorErrorMapForm;
    // Once the map exists it is always filled with fresh data, but it is shown and redrawn only
    // when showErrorMap_ is set, which is outside expert mode.
    if (!map) return;
    map->illuminant = illuminant_;
    map->titlePrefix = QString::fromLatin1(ccm::titlePrefix(illuminant_));
    // Fix saturation applies only to CV. In that case the fraction is re-read from the edit, so a
    // typed percentage counts even without Return.
    const bool fix = fixSaturation_ && model_.method == ccm::kCV;
    if (fix) fixSaturationFraction_ = ccm::fixSaturationFraction(fixSatEdit_->text().toDouble());
    const ccm::ErrorMapData d = ccm::errorMapData(ccm::Method(model_.method), current(), cameraPatches_,
                                                  targetPatches_, fix, fixSaturationFraction_);
    map->targetLab = d.target;
    map->cameraLab = d.camera;
    map->useCiede2000 = errorDisplay_->itemIndex() == kCiede2000Item;
    if (!showErrorMap_) return;
    map->show();
    map->raise();
    map->DrawErrorMap();
}

}  // namespace qv::pages
