#pragma once
// The sharpness page (QV5320): the ISP's sharpening block, read whole by
// "Init" once auto adjust is off, edited, and written whole by "Apply".
// "Standard" edits the three global values the configuration keeps;
// "Enhanced" (which the tuning window hides) edits the rest of the block:
// the six directional filters, the Gaussian pre-filter and the two curves,
// dragged on their charts. Nothing is sent before "Apply".
#include <QPointF>
#include <array>
#include <memory>

#include "analysis/sharpen.h"
#include "pages/propertypagebase.h"

class QCheckBox;
class QComboBox;
class QLineSeries;
class QScatterSeries;
class QTableWidget;
class QTimer;

namespace qv::pages {

class CurveChart;
class InitProcedure;
class ScrollEditPair;

class SharpnessPage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    explicit SharpnessPage(QWidget* parent);
    ~SharpnessPage() override;

    // Loads the global values; the controls show the block only after "Init".
    void PageOpen(const QString& cfgPath) override;
    void LoadCfg(const QString& cfgPath) override;
    // The block goes by "Apply" and the global values by "Dump Cfg" only.
    void SaveCfg(const QString&) override {}
    void ApplyAll() override {}
    bool IsInInitMode() override;
    void SetInitMode(bool enter) override;

    // Init switches auto adjust off and lets the camera settle before the
    // block is read (SettleTimerTimer, which tests call directly).
    void ButtonInitClick();
    void SettleTimerTimer();
    void ButtonApplyClick();
    void ButtonFinishClick();
    QTimer* settleTimer() const { return settle_; }

    // Curve editing on the charts, in curve codes (0 nonlinear gain, 1 edge weight).
    enum CurveId { kNonlinear = 0, kEdgeWeight = 1 };
    void curvePress(int curve, QPointF value);
    void curveMove(int curve, QPointF value);
    void curveRelease(int curve, QPointF value);

    const analysis::sharpen::Params& params() const { return params_; }

protected:
    void DumpKeys(const QString& path) override;
    void FillControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* standardTab();
    QWidget* enhancedTab();
    QWidget* filterTab();
    QWidget* gaussTab();
    QWidget* curvesTab();
    QTableWidget* kernelGrid(const char* name, QWidget* parent);
    void showKernel(QTableWidget* grid, const std::int16_t* coeff, int rows, int cols);
    void kernelEdited(QTableWidget* grid, int row, int col);
    void drawCurve(int curve);
    analysis::sharpen::Curve& curve(int id);
    analysis::sharpen::Filter& filter() { return params_.filters[filter_]; }

    analysis::sharpen::Params params_;
    int filter_ = 0;   // the filter the "Enhanced" controls show
    int dragged_ = -1; // the curve point being dragged
    std::int32_t savedAdjust_ = 0;
    bool open_ = false;

    QTimer* settle_ = nullptr;
    std::unique_ptr<InitProcedure> procedure_;
    ScrollEditPair* darkHaloClip_ = nullptr;
    QComboBox* filterBox_ = nullptr;
    QTableWidget* coeffGrid_ = nullptr;
    QTableWidget* gaussGrid_ = nullptr;
    std::array<CurveChart*, 2> charts_{};
    std::array<QLineSeries*, 2> lines_{};
    std::array<QScatterSeries*, 2> marks_{};
};

}  // namespace qv::pages
