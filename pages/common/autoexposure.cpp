/*
 * Builds the auto exposure page. An Information group shows values polled from the device, and a
 * Settings group has two sliders bound to AutoExposureModel and sent with the descriptor's ioctl
 * codes. The model is read and written through the cfgio key table, so LoadCfg and SaveCfg touch
 * only the two AE keys. Polling runs on a 2000 ms timer while Auto Refresh is ticked, and it
 * follows PageShow and PageHide through autoRefresh_. Each tick reads four values, formats them
 * with FormatAeReadings and fills the edits, and a failed read stops polling and unticks the box.
 */
#include "pages/common/autoexposure.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/prompter.h"
#include "link/codes.h"
#include "pages/common/cfgio.h"
#include "pages/pagekit.h"

namespace qv::pages {

// The codes the page is built with: four reads for each poll and one write for each slider.
const AutoExposureDesc kAutoExposureCodes{
    .getCurrentY = AE_IOC_GET_CURRENTY,
    .getExposure = SENSOR_IOC_GET_EXPOSURE,
    .getMaxGain = SENSOR_IOC_GET_MAX_GAIN,
    .getGain = SENSOR_IOC_GET_GAIN,
    .setSpeed = AE_IOC_SET_SPEED,
    .setConvergeTh = AE_IOC_SET_CONVERGE_TH,
};

namespace {
using M = AutoExposureModel;
// Both keys live in section AE and are handled in table order. A missing key converts its default
// text, so a fresh file gives speed 128 and convergeTh 10, the same as the model's initializers.
constexpr cfgio::KeyOf<M, uint32_t> kKeys[] = {{"AE", "speed", "128", &M::speed},
                                               {"AE", "converge_th", "10", &M::convergeTh}};
constexpr SliderRow kSpeedRow{"AE Speed", "ScrollBarAESpeed", "EditAESpeed", 0, 128, 0};
constexpr SliderRow kConvergeRow{"Converge TH", "ScrollBarConverge", "EditConverge", 5, 20, 5};
constexpr int kPollMs = 2000;
}  // namespace

void AutoExposureModel::load(const QString& cfgPath) { cfgio::loadKeys(cfgPath, kKeys, *this); }

bool AutoExposureModel::save(const QString& cfgPath) const { return cfgio::saveKeys(cfgPath, kKeys, *this); }

// Exposure is shown in tenths and the gains in 64ths, each with one decimal: exposure 1234 gives
// "123.4", gain 96 gives "1.5" and maxGain 640 gives "10.0". currentY is shown as it was read.
AeReadings FormatAeReadings(int32_t currentY, uint32_t exposure, uint32_t gain, int32_t maxGain) {
    return {QString::number(currentY), QString::asprintf("%.1f", exposure * 0.1),
            QString::asprintf("%.1f", gain / 64.0), QString::asprintf("%.1f", maxGain / 64.0)};
}

AutoExposurePage::AutoExposurePage(const AutoExposureDesc& desc, QWidget* parent)
    : TMyIspPropertyPage(parent), desc_(desc) {
    pageName = QStringLiteral("Auto Exposure");
    resize(598, 592);

    auto* info = new QGroupBox(QStringLiteral("Information"), this);
    info->setObjectName(QStringLiteral("GroupBox1"));
    RowGrid infoRows(info);
    refresh_ = infoRows.check(nullptr, "CheckBoxRefresh", "Auto Refresh");
    currentY_ = infoRows.value("Current Y", "EditCurrentY");
    exposure_ = infoRows.value("Exposure", "EditExposure", true);
    gain_ = infoRows.value("Gain", "EditGain", true);
    maxGain_ = infoRows.value("Max Gain", "EditMaxGain");
    // The gain limit is read with every poll but not offered.
    QLabel* maxGainLabel = infoRows.labelOf(infoRows.lines() - 1);
    maxGainLabel->setObjectName(QStringLiteral("LabelMaxGain"));
    maxGainLabel->hide();
    maxGain_->hide();
    infoRows.finish();

    auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
    settings->setObjectName(QStringLiteral("GroupBox2"));
    RowGrid setRows(settings);
    // A commit goes through the model and the device's IoctlWrite, only while
    // sendEnabled is set.
    bind(setRows.slider(kSpeedRow), ref(model_.speed), {desc_.setSpeed, Route::Ioctl});
    bind(setRows.slider(kConvergeRow), ref(model_.convergeTh), {desc_.setConvergeTh, Route::Ioctl});
    setRows.add(nullptr, dumpCfgButton(settings, "ButtonSave", QStringLiteral("AE.cfg")), 0);
    setRows.finish();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(settings);
    layout->addStretch(1);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &AutoExposurePage::Timer1Timer);
    connect(refresh_, &QCheckBox::toggled, this, &AutoExposurePage::CheckBoxRefreshClick);
}

// The timer runs only while the page is shown and Auto Refresh is on; autoRefresh_ carries the
// box's state across hide and show.
bool AutoExposurePage::PageHide() {
    if (autoRefresh_) timer_->stop();
    return TMyIspPropertyPage::PageHide();
}

void AutoExposurePage::PageShow() {
    if (autoRefresh_) timer_->start();
    TMyIspPropertyPage::PageShow();
}

void AutoExposurePage::CheckBoxRefreshClick(bool checked) {
    if (checked)
        timer_->start();
    else
        timer_->stop();
    autoRefresh_ = checked;
}

void AutoExposurePage::Timer1Timer() {
    // Closing the tuning window only hides it, without PageHide; a hidden
    // page does not poll (nor report a failed poll from behind the scenes).
    if (!isVisible()) return;
    // Without a connection the tick is skipped quietly, and the shown values stay as they were.
    if (!connectionUp()) return;
    int32_t currentY = 0, exposure = 0, maxGain = 0, gain = 0;
    // The reads stop at the first failure, leaving the later variables at 0, and nothing is shown
    // in that case.
    const bool ok = ioctlReadValue(desc_.getCurrentY, currentY) && ioctlReadValue(desc_.getExposure, exposure) &&
                    ioctlReadValue(desc_.getMaxGain, maxGain) && ioctlReadValue(desc_.getGain, gain);
    if (!ok) {
        timer_->stop();
        // If the box was ticked, unticking it emits toggled and runs CheckBoxRefreshClick. That
        // also clears autoRefresh_, so PageShow does not restart polling.
        refresh_->setChecked(false);
        gui::prompter().message(QStringLiteral("AE_IOC_GET_CURRENTY is failed\n"), QStringLiteral("Error"),
                                gui::Icon::Error);
        return;
    }
    const AeReadings r = FormatAeReadings(currentY, static_cast<uint32_t>(exposure), static_cast<uint32_t>(gain),
                                          maxGain);
    exposure_->setText(r.exposure);
    currentY_->setText(r.currentY);
    gain_->setText(r.gain);
    maxGain_->setText(r.maxGain);
}

}  // namespace qv::pages
