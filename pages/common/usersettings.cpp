#include "pages/common/usersettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace {

struct Row {
    const char* label;
    const char* bar;
    const char* edit;
    cfgio::IntKey key;
    int min, max, initial;
};

// In the order of the rows on the page, which is also the order ApplyAll sends.
constexpr std::array<Row, kUserFieldCount> kRows{{
    {"Brightness", "ScrollBarBrightness", "EditBrightness", {"USER", "brightness", "128"}, 0, 255, 128},
    {"Contrast", "ScrollBarContrast", "EditContrast", {"USER", "contrast", "128"}, 0, 255, 128},
    {"Hue", "ScrollBarHue", "EditHue", {"USER", "hue", "128"}, 0, 255, 128},
    {"Saturation", "ScrollBarSaturation", "EditSaturation", {"USER", "saturation", "128"}, 0, 255, 128},
    {"Sharpness", "ScrollBarSharpness", "EditSharpness", {"USER", "sharpness", "128"}, 0, 255, 128},
    {"Denoise", "ScrollBarDenoise", "EditDenoise", {"USER", "denoise", "128"}, 0, 255, 128},
    {"Target Y", "ScrollBarTargetY", "EditTargetY", {"AE", "target_y", "128"}, 0, 255, 128},
    {"DRC Strength", "ScrollBarDRCStr", "EditDRCStr", {"USER", "drc_strength", "128"}, 0, 255, 128},
    {"Auto DRC", "ScrollBarAutoDRC", "EditAutoDRC", {"AE", "auto_drc", "0"}, 0, 10, 0},
    {"Auto Contrast", nullptr, nullptr, {"AE", "auto_contrast", "0"}, 0, 1, 0},
}};

// The keys are kept in the file in this order.
constexpr std::array<UserField, kUserFieldCount> kFileOrder{
    UserBrightness, UserContrast, UserHue,   UserSaturation, UserSharpness,
    UserDenoise,    UserDrcStrength, UserTargetY, UserAutoDrc,    UserAutoContrast};

}  // namespace

UserSettingsModel::UserSettingsModel(const UserSettingsDesc& desc) : desc_(desc) {
    for (int f = 0; f < kUserFieldCount; ++f) value[f] = kRows[f].initial;
}

void UserSettingsModel::load(const QString& cfgPath) {
    std::vector<cfgio::IntKey> keys;
    std::vector<UserField> fields;
    for (UserField f : kFileOrder) {
        if (!has(f)) continue;
        keys.push_back(kRows[f].key);
        fields.push_back(f);
    }
    std::vector<int32_t> vals(keys.size());
    cfgio::loadInts(cfgPath, keys, vals);
    for (std::size_t i = 0; i < fields.size(); ++i) value[fields[i]] = vals[i];
}

bool UserSettingsModel::save(const QString& cfgPath) const {
    std::vector<cfgio::IntKey> keys;
    std::vector<int32_t> vals;
    for (UserField f : kFileOrder) {
        if (!has(f)) continue;
        keys.push_back(kRows[f].key);
        vals.push_back(value[f]);
    }
    return cfgio::saveInts(cfgPath, keys, vals);
}

UserSettingsPage::UserSettingsPage(const UserSettingsDesc& desc, QWidget* parent)
    : TMyIspPropertyPage(parent), desc_(desc), model_(desc) {
    pageName = QStringLiteral("User Setting");
    resize(587, 496);

    auto* procedure = new QGroupBox(QStringLiteral("Procedure"), this);
    procedure->setObjectName(QStringLiteral("GroupBoxProcedure"));
    auto* dump = new QPushButton(QStringLiteral("Dump Cfg"), procedure);
    dump->setObjectName(QStringLiteral("ButtonSaveCFG"));
    auto* procLayout = new QHBoxLayout(procedure);
    procLayout->addWidget(dump);
    procLayout->addStretch();
    connect(dump, &QPushButton::clicked, this, [this] { DumpCfg(QStringLiteral("User.cfg")); });

    auto* group = new QGroupBox(QStringLiteral("User Setting"), this);
    group->setObjectName(QStringLiteral("GroupBoxUserSetting"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, 100);
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);

    int line = 0;
    for (int f = 0; f < kUserFieldCount; ++f) {
        if (!model_.has(static_cast<UserField>(f))) continue;
        const Row& row = kRows[f];
        auto* label = new QLabel(QString::fromLatin1(row.label), group);
        grid->addWidget(label, line, 0);
        if (f == UserAutoContrast) {
            autoContrast_ = new QCheckBox(QStringLiteral("Enable"), group);
            autoContrast_->setObjectName(QStringLiteral("CheckBoxAutoContrast"));
            grid->addWidget(autoContrast_, line, 1);
            connect(autoContrast_, &QCheckBox::toggled, this, &UserSettingsPage::CheckBoxAutoContrastClick);
        } else {
            auto* bar = new QScrollBar(Qt::Horizontal, group);
            bar->setObjectName(QString::fromLatin1(row.bar));
            bar->setRange(row.min, row.max);
            bar->setPageStep(0);
            bar->setValue(row.initial);
            bar->setFixedWidth(200);
            auto* edit = new QLineEdit(group);
            edit->setObjectName(QString::fromLatin1(row.edit));
            edit->setFixedWidth(41);
            edit->setAlignment(Qt::AlignCenter);
            if (f != UserAutoDrc) edit->setValidator(digits);
            grid->addWidget(bar, line, 1);
            grid->addWidget(edit, line, 2);
            label->setBuddy(edit);
            auto* pair = new ScrollEditPair(bar, edit, this);
            pairs_[f] = pair;
            const auto field = static_cast<UserField>(f);
            connect(pair, &ScrollEditPair::committed, this, [this, field](int v) { commit(field, v); });
        }
        ++line;
    }
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(line, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(procedure);
    layout->addWidget(group, 1);
}

void UserSettingsPage::LoadCfg(const QString& cfgPath) { model_.load(cfgPath); }

void UserSettingsPage::PageOpen(const QString& cfgPath) {
    LoadCfg(cfgPath);
    sendEnabled = false;
    for (int f = 0; f < kUserFieldCount; ++f) {
        if (pairs_[f]) pairs_[f]->setValue(model_.value[f]);
    }
    if (desc_.autoDrcGatesDrcStrength && pairs_[UserDrcStrength]) {
        pairs_[UserDrcStrength]->setEnabled(model_.value[UserAutoDrc] == 0);
    }
    autoContrast_->setChecked(model_.value[UserAutoContrast] != 0);
    sendEnabled = true;
}

void UserSettingsPage::takeControls() {
    for (int f = 0; f < kUserFieldCount; ++f) {
        if (pairs_[f]) model_.value[f] = pairs_[f]->value();
    }
    model_.value[UserAutoContrast] = autoContrast_->isChecked() ? 1 : 0;
}

void UserSettingsPage::SaveCfg(const QString& cfgPath) {
    takeControls();
    model_.save(cfgPath);
}

void UserSettingsPage::ApplyAll() {
    takeControls();
    for (int f = 0; f < kUserFieldCount; ++f) {
        if (model_.has(static_cast<UserField>(f))) sendValue(desc_.codes[f], model_.value[f]);
    }
}

void UserSettingsPage::gateDrcStrength() {
    if (desc_.autoDrcGatesDrcStrength && pairs_[UserDrcStrength])
        pairs_[UserDrcStrength]->setEnabled(model_.value[UserAutoDrc] == 0);
}

void UserSettingsPage::commit(UserField f, int value) {
    model_.value[f] = value;
    sendValue(desc_.codes[f], value);
    if (f == UserAutoDrc) gateDrcStrength();
}

void UserSettingsPage::CheckBoxAutoContrastClick(bool checked) {
    model_.value[UserAutoContrast] = checked ? 1 : 0;
    if (desc_.autoContrastSendsAtOnce) ioctlWriteValue(desc_.codes[UserAutoContrast], model_.value[UserAutoContrast]);
}

}  // namespace qv::pages
