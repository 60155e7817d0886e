#pragma once
// The chroma suppression page both chips share: the luma-dependent chroma
// gain curve dragged on a chart by its six control points, and the chroma
// magnitude threshold. Every change goes to registers 0x4D0..0x4E4 at once
// and switches the stage on (register 8 bit 30).
#include <QPointF>

#include "analysis/chromasupp.h"
#include "pages/propertypagebase.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace qv::pages {

class ScrollEditPair;

class ChromaSuppressionPage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    explicit ChromaSuppressionPage(QWidget* parent);

    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    void ApplyAll() override;

    // The pointer on the chart, in chart units (what the mouse events on
    // the chart map to; tests call them directly).
    void Chart0MouseDown(QPointF at);
    void Chart0MouseMove(QPointF at);
    void Chart0MouseUp(QPointF at);

    const analysis::cs::Model& model() const { return model_; }
    const analysis::cs::Points& points() const { return points_; }
    int dragged() const { return drag_; }

protected:
    void FillControls() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int pointNear(QPointF at) const;
    void setHover(int k);
    void moveDragged(QPointF at);
    void draw();

    analysis::cs::Model model_;
    analysis::cs::Points points_{};
    int drag_ = -1, hover_ = -1;
    bool open_ = false;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLineSeries* gain_ = nullptr;
    QScatterSeries* controls_ = nullptr;
    QLabel* selected_ = nullptr;
    ScrollEditPair* threshold_ = nullptr;
};

}  // namespace qv::pages
