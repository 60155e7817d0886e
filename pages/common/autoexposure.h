#pragma once
// The auto exposure page both chips share: it polls the exposure loop's
// current Y, the sensor's exposure, gain and gain limit every 2000 ms while
// "Auto Refresh" is ticked and the page is shown, and sets the AE speed and
// the convergence threshold.
#include <cstdint>

#include "pages/propertypagebase.h"

class QCheckBox;
class QLineEdit;
class QTimer;

namespace qv::pages {

struct AutoExposureDesc {
    uint32_t getCurrentY;   // AE_IOC_GET_CURRENTY
    uint32_t getExposure;   // SENSOR_IOC_GET_EXPOSURE
    uint32_t getMaxGain;    // SENSOR_IOC_GET_MAX_GAIN
    uint32_t getGain;       // SENSOR_IOC_GET_GAIN
    uint32_t setSpeed;      // AE_IOC_SET_SPEED
    uint32_t setConvergeTh; // AE_IOC_SET_CONVERGE_TH
};

// Both chips use the same exposure and sensor drivers.
extern const AutoExposureDesc kAutoExposureCodes;

// The page's keys, without widgets.
struct AutoExposureModel {
    uint32_t speed = 128;
    uint32_t convergeTh = 10;
    void load(const QString& cfgPath);
    bool save(const QString& cfgPath) const;
};

// What one poll shows, formatted.
struct AeReadings {
    QString currentY, exposure, gain, maxGain;
};
AeReadings FormatAeReadings(int32_t currentY, uint32_t exposure, uint32_t gain, int32_t maxGain);

class AutoExposurePage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    AutoExposurePage(const AutoExposureDesc& desc, QWidget* parent);

    void LoadCfg(const QString& cfgPath) override { model_.load(cfgPath); }
    // The model as read or committed: a value the scroll bar clamped on
    // showing is written as it was read until the user commits one.
    void SaveCfg(const QString& cfgPath) override { model_.save(cfgPath); }
    // This page sends only when a control commits.
    void ApplyAll() override {}
    bool PageHide() override;
    void PageShow() override;

    // One poll, what Timer1 runs every 2000 ms (tests call it directly).
    void Timer1Timer();
    QTimer* timer() const { return timer_; }
    bool autoRefresh() const { return autoRefresh_; }
    const AutoExposureModel& model() const { return model_; }

private:
    void CheckBoxRefreshClick(bool checked);

    const AutoExposureDesc& desc_;
    AutoExposureModel model_;
    bool autoRefresh_ = false;
    QTimer* timer_ = nullptr;
    QCheckBox* refresh_ = nullptr;
    QLineEdit* currentY_ = nullptr;
    QLineEdit* exposure_ = nullptr;
    QLineEdit* gain_ = nullptr;
    QLineEdit* maxGain_ = nullptr;
};

}  // namespace qv::pages
