#pragma once
// TFormImgCal_VectorScope: every two seconds, the chroma (U, V) of every ROI
// pixel as a dot on the U/V plane, over a background that shows the colour
// of each chroma at medium luma, with a graticule and a zoom of 1x to 8x.
#include <cstdint>
#include <vector>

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
    const analysis::VectorScopeResult& result() const { return result_; }

protected:
    void refresh() override;

private:
    void buildPlane();
    void plot();
    void drawError();

    int zoom_ = analysis::kScopeMinZoom;
    QImage background_;  // 400 x 400, built once
    QImage planeBase_;   // background at the zoom with the graticule, rebuilt on zoom changes
    int planeBaseZoom_ = 0;
    analysis::VectorScopeResult result_;
    // Dots that land on the same plane position are stamped once, in the
    // grey of the last pixel there: lastGrey_ holds grey + 1 per position.
    std::vector<std::uint16_t> lastGrey_;
    std::vector<std::uint32_t> touched_;
};

}  // namespace qv::tools
