#pragma once
// TFormImgCal_VectorScope: every two seconds, the chroma (U, V) of every ROI
// pixel as a dot on the U/V plane, over a background that shows the colour
// of each chroma at medium luma, with a graticule and a zoom of 1x to 8x.
#include <memory>

#include "analysis/vectorscope.h"
#include "tools/measurewindow.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QScrollArea;
class QSlider;

namespace qv::tools {

class TFormImgCal_VectorScope : public TMeasureWindow {
    Q_OBJECT
public:
    explicit TFormImgCal_VectorScope(QWidget* parent = nullptr);

    QScrollArea* ScrollBox1;
    TImageBox* Image1;  // the plane
    QWidget* GridPanel1;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QSlider* TrackBar1;
    QCheckBox* CheckBox1;  // "Draw point with black"
    TImageBox* Image2;     // ROI thumbnail

    // OnChange of the zoom track bar (and OnClick of CheckBox1): the plane at
    // the new zoom, scrolled to its middle, plotted again at once.
    void TrackBar1Change();
    int zoom() const { return zoom_; }
    // The figures shown last (not while a compute runs).
    const analysis::VectorScopeResult& result() const;

protected:
    bool take() override;
    void apply() override;

private:
    struct Job;
    void buildPlane();
    void drawError();

    int zoom_ = analysis::kScopeMinZoom;
    QImage background_;  // 400 x 400, built once
    QImage planeBase_;   // background at the zoom with the graticule, rebuilt on zoom changes
    int planeBaseZoom_ = 0;
    std::shared_ptr<Job> job_;
};

}  // namespace qv::tools
