#pragma once
// The colour correction page both chips share: the ISP's 3 x 3 colour
// matrices, CC (camera RGB to corrected RGB) and CV (camera RGB to Y, Cb,
// Cr), one of each per light (D65, CWF, A). The engineer types the nine
// coefficients or has them fitted to a 24-patch chart measured in the image
// viewer; the colour error map shows what is left. The camera changes only
// between "Init" (a neutral ISP: unity gains, neutral hue areas, automatic
// adjustments off) and "Finish", which puts every kept value back.
// The computations are analysis/ccm's; the page gathers, shows and sends.
#include <QString>
#include <array>
#include <memory>

#include "analysis/ccm.h"
#include "link/codes.h"
#include "pages/common/keptvalues.h"
#include "pages/procedurepage.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::pages {

class InitProcedure;
class RadioGroup;

struct ColorCorrectionDesc {
    const ChipCodes& codes;         // the chip's requests; ccMatrices 0: "Apply" sends CV only
    const char* temperatureName;    // RadioGroup5310ColorTemperature / RadioGroup5320...
    const char* optionGroupName;    // GroupBox5310CCOption ...
    const char* preserveWhiteName;  // CheckBox5310CCWPPLS ...
    const char* correctWithYName;   // CheckBox5310CC3DYUV ...
    bool errorDisplayShown;         // "Color Error display" offered (CIEDE2000 stays chosen otherwise)
    bool autoContrast;              // Init keeps and clears the auto contrast
    bool rbRatio;                   // the white balance ratio per light is fitted and saved too
};

class ColorCorrectionPage : public ProcedurePage {
    Q_OBJECT
public:
    ColorCorrectionPage(const ColorCorrectionDesc& desc, QWidget* parent);
    ~ColorCorrectionPage() override;

    void PageOpen(const QString& cfgPath) override;
    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    // The current matrix to the registers of the current method, only during
    // calibration with the connection open.
    void ApplyAll() override;
    bool PageHide() override;

    void ButtonCCInitClick();
    void ButtonCCFinishClick();
    void ButtonApplyClick();
    void ButtonSetDefaultClick();
    void ButtonGrabImageClick();
    void ButtonLoadImageClick();
    void ButtonAnalysisClick();
    void RadioGroupCorrectionMethodClick();
    void RadioGroup5310ColorTemperatureClick();
    void RadioGroupFormatClick();
    void RadioGroupTargetOptionClick();
    void CheckBoxExpertClick();
    void CheckBoxFixSaturationClick();
    // Enter in a coefficient's edit box (index = its Tag, 0..8).
    void EditCCMKeyPress(int index);

    const analysis::ccm::Model& model() const { return model_; }
    const analysis::ccm::Coeffs& currentMatrix() const { return model_.matrices[model_.method][illuminant_]; }
    int illuminant() const { return illuminant_; }
    analysis::ccm::Patches& cameraPatches() { return cameraPatches_; }
    analysis::ccm::Patches& targetPatches() { return targetPatches_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startProcedure() override;
    void endProcedure() override;
    void buildProcedure();
    void buildSelectors();
    void buildParameters();
    void buildAuto();
    analysis::ccm::Coeffs& current() { return model_.matrices[model_.method][illuminant_]; }
    void display();
    void writeDefaults();
    bool readControlRegister();
    void disableErrorOptions();
    void refreshErrorMap();
    void handToViewer(analysis::ccm::Patches& target);

    ColorCorrectionDesc desc_;
    analysis::ccm::Model model_;
    int illuminant_ = analysis::ccm::kD65;
    analysis::ccm::Patches cameraPatches_{};
    analysis::ccm::Patches targetPatches_;
    analysis::ccm::Coeffs fittedMatrix_{};
    bool fixSaturation_ = false;
    float fixSaturationFraction_ = 1.0f;
    bool showErrorMap_ = true;
    KeptValues kept_;

    QPushButton *init_ = nullptr, *apply_ = nullptr, *finish_ = nullptr;
    RadioGroup *method_ = nullptr, *temperature_ = nullptr, *format_ = nullptr, *target_ = nullptr,
               *errorDisplay_ = nullptr;
    QCheckBox *expert_ = nullptr, *fixSat_ = nullptr, *preserveWhite_ = nullptr, *correctWithY_ = nullptr;
    QLabel* currentLabel_ = nullptr;
    std::array<QLineEdit*, 9> edits_{};
    QGroupBox *auto_ = nullptr, *errorOptions_ = nullptr;
    QPushButton *setDefault_ = nullptr, *grab_ = nullptr, *analysis_ = nullptr;
    QLineEdit* fixSatEdit_ = nullptr;
    QLabel* fixSatLabel_ = nullptr;
};

}  // namespace qv::pages
