#pragma once
// TFormImgCal_LevelMeter: once a second, the mean of R, G, B and luma down
// every ROI column, drawn against the picture column, with the statistics of
// each profile (how the level varies across the ROI's width).
#include "analysis/levelmeter.h"
#include "tools/channelchart.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qv::tools {

class TFormImgCal_LevelMeter : public TChannelChartWindow {
    Q_OBJECT
public:
    explicit TFormImgCal_LevelMeter(QWidget* parent = nullptr);

    QLineEdit *Edit1, *Edit2;  // "Axis Max", "Axis Min"
    QPushButton* BitBtn1;      // "Set"
    QTableWidget* StringGrid1;

    // "Set": the vertical axis fixed to Axis Min .. Axis Max from now on.
    void BitBtn1Click();
    bool axisFixed() const { return axisFixed_; }
    // The figures shown last (not while a compute runs).
    const analysis::LevelMeterResult& result() const;

protected:
    void apply() override;

private:
    struct Job;

    std::shared_ptr<Job> job_;
    bool axisFixed_ = false;
};

}  // namespace qv::tools
