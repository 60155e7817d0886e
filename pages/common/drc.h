#pragma once
// The dynamic range compression page both chips share: the ISP's local tone
// mapping for 12-, 16- and 20-bit data. Three curves (F global tone, A local
// gain shown as "G", PG pre-gamma) are computed from a few parameters and
// compressed into 32-point tables; with the background window grid, the
// variance threshold, the strength and the chip's coefficients they go to
// the ISP registers. analysis/drc does the computing; the page gathers the
// values, shows the curves and sends.
#include <QPointF>
#include <array>
#include <cstdint>
#include <memory>

#include "analysis/drc.h"
#include "link/codes.h"
#include "pages/procedurepage.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qv::pages {

class CurveChart;
class InitProcedure;
class RadioGroup;
class ScrollEditPair;

struct DrcDesc {
    const ChipCodes& codes;  // adjust enable
    bool autoContrast;       // Init saves, clears and restores the auto contrast
    bool globalGammaCombo;   // "Standard" shows the "Global Gamma" group with its mode box
    int height;              // form height
};

class DrcPage : public ProcedurePage {
    Q_OBJECT
public:
    enum Context { kLinear = 0, kWdr = 1 };

    DrcPage(const DrcDesc& desc, QWidget* parent);
    ~DrcPage() override;

    void PageOpen(const QString& cfgPath) override;
    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    // Recompute, then every DRC register in the ISP's order.
    void ApplyAll() override;

    void ButtonInitClick();
    void ButtonRestoreClick();

    // Manual F editing on the chart, in curve codes.
    void chartPress(QPointF value, bool onCurve);
    void chartMove(QPointF value);
    void chartRelease(QPointF value);

    const analysis::drc::Context& context(int which) const { return contexts_[which]; }
    int width() const { return width_; }
    int current() const { return width_ == 12 ? kLinear : kWdr; }
    const analysis::drc::Curves& curves() const { return curves_; }

private:
    void startProcedure() override;
    void endProcedure() override;
    analysis::drc::Context& ctx() { return contexts_[current()]; }
    Chip chip() const { return desc_.codes.chip; }
    int readWidth();
    void widthChange(int index);
    void showContext();
    bool takeControls();
    bool recompute();
    void previewCurves();
    void redraw();
    void fitTabsToCurrent();
    void standardChanged();
    void manualFChanged(bool on);
    void runOps(const std::vector<analysis::drc::RegOp>& ops);

    DrcDesc desc_;
    std::array<analysis::drc::Context, 2> contexts_;
    std::array<bool, 2> loaded_{false, false};
    analysis::drc::Curves curves_;
    int width_ = 12;
    bool showing_ = false;
    int dragged_ = -1;
    struct Saved {
        int32_t adjustEnable = 0, autoContrast = 0, autoDrc = 0;
    } saved_;

    QTabWidget* tabs_ = nullptr;
    ScrollEditPair* fDeltaBar_ = nullptr;
    ScrollEditPair* aDeltaBar_ = nullptr;
    ScrollEditPair* aMinBar_ = nullptr;
    ScrollEditPair* virtualStrength_ = nullptr;
    QComboBox* globalGamma_ = nullptr;
    RadioGroup* dataFormat_ = nullptr;
    QLineEdit* imgW_ = nullptr;
    QLineEdit* imgH_ = nullptr;
    QLineEdit* divW_ = nullptr;
    QLineEdit* divH_ = nullptr;
    QLineEdit* preGammaText_ = nullptr;
    ScrollEditPair* preGamma_ = nullptr;
    ScrollEditPair* pgBlack_ = nullptr;
    ScrollEditPair* pgContrast_ = nullptr;
    QCheckBox* manualF_ = nullptr;
    QLineEdit* fDelta_ = nullptr;
    ScrollEditPair* fContrast_ = nullptr;
    QLineEdit* aDelta_ = nullptr;
    QLineEdit* aMin_ = nullptr;
    ScrollEditPair* strength_ = nullptr;
    ScrollEditPair* intBlend_ = nullptr;
    ScrollEditPair* intVarTh_ = nullptr;
    std::array<QLineEdit*, 3> qCoeff_{};
    RadioGroup* curveSel_ = nullptr;
    QPushButton* init_ = nullptr;
    QPushButton* restore_ = nullptr;
    CurveChart* chart_ = nullptr;
};

}  // namespace qv::pages
