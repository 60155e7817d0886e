#pragma once
// TFormImgCal_AvgInfo: one window for four measurements of the ROI, chosen
// by the mode the main window opens it with: 0 average colour, 1 spatial
// noise, 2 vignetting (corner patches against the centre), 3 temporal noise
// (the ROI of two consecutive frames). Refreshed once a second.
#include <QString>
#include <memory>

#include "analysis/avginfo.h"
#include "tools/avginfocaption.h"
#include "tools/measurewindow.h"

class QTableWidget;

namespace qv::tools {

// avgInfoCaption as a window title.
inline QString avgInfoTitle(int mode) {
    const std::string_view c = avgInfoCaption(mode);
    return QString::fromUtf8(c.data(), qsizetype(c.size()));
}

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
    // The figures shown last (not while a compute runs).
    const analysis::AvgInfoResult& result() const;

protected:
    bool take() override;
    void apply() override;

private:
    struct Job;
    void showTooSmall();
    void drawPatchTexts();

    int mode_ = 0;
    std::shared_ptr<Job> job_;
};

}  // namespace qv::tools
