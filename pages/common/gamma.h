#pragma once
// The gamma page both chips share: the tone curve of the ISP as a 32-point
// table, in three formats (BT.709, sRGB, Manual) for each sensor mode, the
// Manual curve shaped by three parameters or by dragging control points on
// the chart. The computations are analysis/gamma's; the page gathers input,
// shows and sends.
#include <QPointF>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "analysis/gamma.h"
#include "link/codes.h"
#include "pages/procedurepage.h"

class QGroupBox;
class QPushButton;

namespace qv::pages {

class InitProcedure;
class RadioGroup;
class ScrollEditPair;
class CurveChart;

struct GammaDesc {
    const ChipCodes& codes;  // sensor mode, adjust enable, FUNC4B
    bool autoContrast;       // Init saves, clears and restores the auto contrast
};

class GammaPage : public ProcedurePage {
    Q_OBJECT
public:
    enum Mode { kLinear = 0, kWdr = 1 };

    GammaPage(const GammaDesc& desc, QWidget* parent);
    ~GammaPage() override;

    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    // The current context's table of its current format, as one register list.
    void ApplyAll() override;

    void ButtonInitClick();
    void ButtonRestoreClick();
    void ButtonResetClick();

    // Control-point editing in chart values (what the chart's mouse does);
    // `onCurve` says the pointer is on the drawn Manual curve (a press there
    // adds a point).
    void chartPress(QPointF value, bool onCurve);
    void chartMove(QPointF value);
    void chartRelease(QPointF value);

    const analysis::gamma::Context& context(int mode) const { return contexts_[mode]; }
    int currentMode() const { return mode_; }
    int draggedKey() const { return dragged_; }
    CurveChart* chart() const { return chart_; }

protected:
    void FillControls() override;

private:
    void startProcedure() override;
    void endProcedure() override;
    analysis::gamma::Context& ctx() { return contexts_[mode_]; }
    void sensorModeSwitch(int index);
    void formatSwitch(int format);
    void parametersChanged();
    void showParameterTexts();
    void redraw();
    void selectQuietly(RadioGroup* group, int index);

    GammaDesc desc_;
    std::array<analysis::gamma::Context, 2> contexts_;
    int mode_ = kLinear;
    bool updating_ = false;
    bool inInit_ = false;
    int dragged_ = -1;
    int hovered_ = -1;
    struct Saved {
        int32_t mode = 0, adjustEnable = 0, autoDrc = 0, autoContrast = 0, func4B = 0;
    } saved_;

    RadioGroup* dataFormat_ = nullptr;
    RadioGroup* format_ = nullptr;
    QGroupBox* adjust_ = nullptr;
    ScrollEditPair* gamma_ = nullptr;
    ScrollEditPair* black_ = nullptr;
    ScrollEditPair* contrast_ = nullptr;
    QPushButton* init_ = nullptr;
    QPushButton* restore_ = nullptr;
    CurveChart* chart_ = nullptr;
};

}  // namespace qv::pages
