#pragma once
// TColorErrorMapForm: the colour errors of the 24 chart patches on the a*b*
// plane. The colour pages write the reference and camera colours, the light
// and the family of differences, then call DrawErrorMap; the window plots
// both sets over a painted a*b* background with an arrow from each camera
// colour to its reference, and prints the figures analysis/colorerror
// computes. One window serves the whole program and keeps its data between
// uses.
#include <QString>
#include <QWidget>

#include "analysis/ccm.h"
#include "analysis/colorerror.h"

class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QScatterSeries;
class QValueAxis;

namespace qv::tools {

class TAbPlaneItem;
class TArrowsItem;

class TColorErrorMapForm : public QWidget {
    Q_OBJECT
public:
    explicit TColorErrorMapForm(QWidget* parent = nullptr);
    ~TColorErrorMapForm() override;

    analysis::ccm::LabSet targetLab, cameraLab;
    int illuminant = 0;  // 0 D65, 1 CWF, 2 A
    QString titlePrefix = QStringLiteral("D65_");
    bool useCiede2000 = true;

    // Computes the figures, plots the points and arrows, sets the axes and
    // the labels.
    void DrawErrorMap();
    void CheckBoxShowIdealClick();

    const analysis::colorerror::Figures& figures() const { return figures_; }
    QChart* chart() const { return chart_; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QLabel* figureLabel(const char* name, int y);
    void layoutBackground();
    void placeFigures();
    void paintPlane();

    analysis::colorerror::Figures figures_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QValueAxis* axisA_ = nullptr;
    QValueAxis* axisB_ = nullptr;
    QScatterSeries* ideal_ = nullptr;
    QScatterSeries* sample_ = nullptr;
    TAbPlaneItem* plane_ = nullptr;
    TArrowsItem* arrows_ = nullptr;
    QLabel *meanChroma_ = nullptr, *deltaCabCorr_ = nullptr, *deltaCab_ = nullptr, *deltaEab_ = nullptr,
           *accuracyRef_ = nullptr;
    QCheckBox* showIdeal_ = nullptr;
};

}  // namespace qv::tools
