#pragma once
// TFormImgCal_AvgInfo: one window for four measurements of the ROI, chosen
// by the mode the main window opens it with: 0 average colour, 1 spatial
// noise, 2 vignetting (corner patches against the centre), 3 temporal noise
// (the ROI of two consecutive frames). Refreshed once a second.
#include "analysis/avginfo.h"
#include "tools/measurewindow.h"

class QTableWidget;

namespace qv::tools {

class TFormImgCal_AvgInfo : public TMeasureWindow {
    Q_OBJECT
public:
    explicit TFormImgCal_AvgInfo(QWidget* parent = nullptr);

    QWidget* GridPanel1;
    TImageBox *Image2, *Image1, *Image3;  // left, middle (thumbnail), right
    QTableWidget* StringGridResult;
    QTableWidget* StringGridRect;

    // Stores the source and the mode (0..3) and clears the pictures; true.
    // The caller sets the caption (modes 0 and 1 only).
    bool Init(TMeasureSource* source, int mode);
    int mode() const { return mode_; }
    const analysis::AvgInfoResult& result() const { return result_; }

protected:
    void refresh() override;

private:
    analysis::MeasureStatus measure(const analysis::Roi& roi);
    void drawThumbnailOf(const analysis::Roi& roi);
    void drawVignetting();
    void showTooSmall();

    int mode_ = 0;
    analysis::AvgInfoResult result_;
    BgrImage crops_[2];  // mode 3: latest and previous ROI crop
};

}  // namespace qv::tools
