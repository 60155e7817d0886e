#pragma once
// TFormImgCal_Histogram: once a second, how often each level 0..255 occurs
// in R, G, B and luma over the ROI, with the highest bin of each channel.
#include "analysis/histogram.h"
#include "tools/channelchart.h"

class QTableWidget;

namespace qv::tools {

class TFormImgCal_Histogram : public TChannelChartWindow {
    Q_OBJECT
public:
    explicit TFormImgCal_Histogram(QWidget* parent = nullptr);

    QTableWidget* StringGrid2;

    // The figures shown last (not while a compute runs).
    const analysis::HistogramResult& result() const;

protected:
    void apply() override;

private:
    struct Job;
    std::shared_ptr<Job> job_;
};

}  // namespace qv::tools
