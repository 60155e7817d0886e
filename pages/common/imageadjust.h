#pragma once
// The image adjustment page ("Color Mapping") both chips share: hue turn and
// saturation of the eight hue areas of the UV plane, edited by dragging the
// areas' markers on a UV picture, by typing, or fitted to a chart measured
// in the image viewer. Between "Init" (automatic adjustments off, unity
// gains, register 8's other picture functions off) and "Apply" (which puts
// those back) every change goes to registers 0x488..0x4A4 at once. The page
// also keeps the colorize, UV offset, contrast mode and posterize keys of
// section IA. The computations are analysis/imageadjust's.
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <array>
#include <memory>

#include "analysis/ccm.h"
#include "analysis/imageadjust.h"
#include "link/codes.h"
#include "pages/common/keptvalues.h"
#include "pages/procedurepage.h"

class QLineEdit;
class QPushButton;

namespace qv::pages {

class InitProcedure;
class RadioGroup;
class TImageUV;

struct ImageAdjustmentDesc {
    const ChipCodes& codes;  // the auto adjust switch
    bool autoContrast;       // Init keeps and clears the auto contrast
};

class ImageAdjustmentPage : public ProcedurePage {
    Q_OBJECT
public:
    ImageAdjustmentPage(const ImageAdjustmentDesc& desc, QWidget* parent);
    ~ImageAdjustmentPage() override;

    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    // During calibration: puts back what Init changed.
    void ApplyAll() override;

    void ButtonInitClick();
    void ButtonApplyClick();
    void ButtonGrabImageClick();
    void ButtonAnalysisClick();
    void RadioGroupTargetOptionClick();
    // The mouse on the UV picture, in its pixels (the picture's events call
    // these; tests call them directly).
    void ImageUVMouseDown(QPoint at);
    void ImageUVMouseMove(QPoint at);
    void ImageUVMouseUp(QPoint at);
    // Enter in EditHue<k+1> / EditSat<k+1>.
    void EditAreaKeyPress(int k, bool hue);
    // While a marker is dragged: the error map follows.
    void Timer1Timer();

    const analysis::ia::Areas& areas() const { return areas_; }
    const analysis::ia::Model& model() const { return model_; }
    analysis::ccm::Patches& cameraPatches() { return cameraPatches_; }
    // Where area k's marker is drawn, in picture pixels.
    QPoint markerAt(int k) const;
    int hovered() const { return hover_; }
    QTimer Timer1;

protected:
    void FillControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startProcedure() override;
    void endProcedure() override;
    void buildProcedure();
    void buildAreas();
    void sendAreas();
    void showAreas();
    void draw();
    int markerNear(QPoint at) const;
    void refreshErrorMap(bool show);

    ImageAdjustmentDesc desc_;
    analysis::ia::Model model_;
    analysis::ia::Areas areas_{};
    analysis::ccm::Patches cameraPatches_{};
    analysis::ccm::Patches targetPatches_;
    KeptValues kept_;
    int drag_ = -1, hover_ = -1;

    QPushButton *init_ = nullptr, *apply_ = nullptr, *grab_ = nullptr, *analysis_ = nullptr;
    RadioGroup* target_ = nullptr;
    TImageUV* imageUV_ = nullptr;
    std::array<QLineEdit*, analysis::ia::kAreas> hueEdits_{}, satEdits_{};
    QLineEdit *hueThres_ = nullptr, *satThres_ = nullptr;
};

}  // namespace qv::pages
