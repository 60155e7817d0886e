#include "pages/common/autoexposure.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/prompter.h"
#include "link/codes.h"
#include "pages/common/cfgio.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

const AutoExposureDesc kAutoExposureCodes{
    .getCurrentY = AE_IOC_GET_CURRENTY,
    .getExposure = SENSOR_IOC_GET_EXPOSURE,
    .getMaxGain = SENSOR_IOC_GET_MAX_GAIN,
    .getGain = SENSOR_IOC_GET_GAIN,
    .setSpeed = AE_IOC_SET_SPEED,
    .setConvergeTh = AE_IOC_SET_CONVERGE_TH,
};

namespace {
constexpr cfgio::IntKey kKeys[] = {{"AE", "speed", "128"}, {"AE", "converge_th", "10"}};
}

void AutoExposureModel::load(const QString& cfgPath) {
    int32_t v[2];
    cfgio::loadInts(cfgPath, kKeys, v);
    speed = static_cast<uint32_t>(v[0]);
    convergeTh = static_cast<uint32_t>(v[1]);
}

bool AutoExposureModel::save(const QString& cfgPath) const {
    const int32_t v[2] = {static_cast<int32_t>(speed), static_cast<int32_t>(convergeTh)};
    return cfgio::saveInts(cfgPath, kKeys, v);
}

AeReadings FormatAeReadings(int32_t currentY, uint32_t exposure, uint32_t gain, int32_t maxGain) {
    return {QString::number(currentY), QString::asprintf("%.1f", exposure * 0.1),
            QString::asprintf("%.1f", gain / 64.0), QString::asprintf("%.1f", maxGain / 64.0)};
}

namespace {
QLineEdit* readOut(QWidget* parent, const char* name, bool readOnly) {
    auto* e = new QLineEdit(QStringLiteral("0"), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignCenter);
    e->setReadOnly(readOnly);
    e->setFixedWidth(80);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
    e->setPalette(p);
    return e;
}

ScrollEditPair* pairRow(QWidget* parent, QGridLayout* grid, int line, const char* label, const char* barName,
                        const char* editName, int min, int max, QObject* owner) {
    grid->addWidget(new QLabel(QString::fromLatin1(label), parent), line, 0);
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(barName));
    bar->setRange(min, max);
    bar->setPageStep(0);
    bar->setValue(min);
    bar->setFixedWidth(200);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(editName));
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedWidth(41);
    grid->addWidget(bar, line, 1);
    grid->addWidget(edit, line, 2);
    return new ScrollEditPair(bar, edit, owner);
}
}  // namespace

AutoExposurePage::AutoExposurePage(const AutoExposureDesc& desc, QWidget* parent)
    : TMyIspPropertyPage(parent), desc_(desc) {
    pageName = QStringLiteral("Auto Exposure");
    resize(598, 592);

    auto* info = new QGroupBox(QStringLiteral("Information"), this);
    info->setObjectName(QStringLiteral("GroupBox1"));
    auto* infoGrid = new QGridLayout(info);
    infoGrid->setHorizontalSpacing(12);
    refresh_ = new QCheckBox(QStringLiteral("Auto Refresh"), info);
    refresh_->setObjectName(QStringLiteral("CheckBoxRefresh"));
    infoGrid->addWidget(refresh_, 0, 0, 1, 2);
    currentY_ = readOut(info, "EditCurrentY", true);
    exposure_ = readOut(info, "EditExposure", false);
    gain_ = readOut(info, "EditGain", false);
    maxGain_ = readOut(info, "EditMaxGain", true);
    infoGrid->addWidget(new QLabel(QStringLiteral("Current Y"), info), 1, 0);
    infoGrid->addWidget(currentY_, 1, 1);
    infoGrid->addWidget(new QLabel(QStringLiteral("Exposure"), info), 2, 0);
    infoGrid->addWidget(exposure_, 2, 1);
    infoGrid->addWidget(new QLabel(QStringLiteral("Gain"), info), 3, 0);
    infoGrid->addWidget(gain_, 3, 1);
    // The gain limit is read with every poll but not offered.
    auto* maxGainLabel = new QLabel(QStringLiteral("Max Gain"), info);
    maxGainLabel->setObjectName(QStringLiteral("LabelMaxGain"));
    infoGrid->addWidget(maxGainLabel, 4, 0);
    infoGrid->addWidget(maxGain_, 4, 1);
    maxGainLabel->hide();
    maxGain_->hide();
    infoGrid->setColumnStretch(2, 1);

    auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
    settings->setObjectName(QStringLiteral("GroupBox2"));
    auto* setGrid = new QGridLayout(settings);
    setGrid->setHorizontalSpacing(12);
    setGrid->setVerticalSpacing(10);
    speed_ = pairRow(settings, setGrid, 0, "AE Speed", "ScrollBarAESpeed", "EditAESpeed", 0, 128, this);
    converge_ = pairRow(settings, setGrid, 1, "Converge TH", "ScrollBarConverge", "EditConverge", 5, 20, this);
    auto* save = new QPushButton(QStringLiteral("Dump Cfg"), settings);
    save->setObjectName(QStringLiteral("ButtonSave"));
    setGrid->addWidget(save, 2, 0);
    setGrid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(settings);
    layout->addStretch(1);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(2000);
    connect(timer_, &QTimer::timeout, this, &AutoExposurePage::Timer1Timer);
    connect(refresh_, &QCheckBox::toggled, this, &AutoExposurePage::CheckBoxRefreshClick);
    connect(save, &QPushButton::clicked, this, [this] { DumpCfg(QStringLiteral("AE.cfg")); });
    connect(speed_, &ScrollEditPair::committed, this, [this](int v) {
        if (!sendEnabled) return;
        model_.speed = static_cast<uint32_t>(v);
        ioctlWriteValue(desc_.setSpeed, v);
    });
    connect(converge_, &ScrollEditPair::committed, this, [this](int v) {
        if (!sendEnabled) return;
        model_.convergeTh = static_cast<uint32_t>(v);
        ioctlWriteValue(desc_.setConvergeTh, v);
    });
}

void AutoExposurePage::LoadCfg(const QString& cfgPath) { model_.load(cfgPath); }

void AutoExposurePage::PageOpen(const QString& cfgPath) {
    LoadCfg(cfgPath);
    sendEnabled = false;
    speed_->setValue(static_cast<int>(model_.speed));
    converge_->setValue(static_cast<int>(model_.convergeTh));
    sendEnabled = true;
}

void AutoExposurePage::SaveCfg(const QString& cfgPath) { model_.save(cfgPath); }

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
    if (!connectionUp()) return;
    int32_t currentY = 0, exposure = 0, maxGain = 0, gain = 0;
    const bool ok = ioctlReadValue(desc_.getCurrentY, currentY) && ioctlReadValue(desc_.getExposure, exposure) &&
                    ioctlReadValue(desc_.getMaxGain, maxGain) && ioctlReadValue(desc_.getGain, gain);
    if (!ok) {
        timer_->stop();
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
