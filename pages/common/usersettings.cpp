/*
 * Keeps up to ten 32-bit user settings in a model and shows them as rows on one page. The chip
 * description decides which settings exist: a zero driver code drops that setting's key, row and
 * send. Each row is bound to a model member together with its driver code. Saving and applying
 * first copy the widgets into the model. The Auto DRC value can enable or disable the DRC strength
 * row.
 */
#include "pages/common/usersettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/pagekit.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace {

using M = UserSettingsModel;

// Ties one field to its configuration key (with the model member it fills) and to its row.
struct Setting {
    UserField field;
    cfgio::KeyOf<M> key;
    SliderRow row;  // no bar name: the row is a check box
};

// In row order, which is also the order ApplyAll sends and the keys are written.
const Setting kSettings[] = {
    {UserBrightness, {"USER", "brightness", "128", &M::brightness},
     {"Brightness", "ScrollBarBrightness", "EditBrightness", 0, 255, 128, true}},
    {UserContrast, {"USER", "contrast", "128", &M::contrast},
     {"Contrast", "ScrollBarContrast", "EditContrast", 0, 255, 128, true}},
    {UserHue, {"USER", "hue", "128", &M::hue}, {"Hue", "ScrollBarHue", "EditHue", 0, 255, 128, true}},
    {UserSaturation, {"USER", "saturation", "128", &M::saturation},
     {"Saturation", "ScrollBarSaturation", "EditSaturation", 0, 255, 128, true}},
    {UserSharpness, {"USER", "sharpness", "128", &M::sharpness},
     {"Sharpness", "ScrollBarSharpness", "EditSharpness", 0, 255, 128, true}},
    {UserDenoise, {"USER", "denoise", "128", &M::denoise},
     {"Denoise", "ScrollBarDenoise", "EditDenoise", 0, 255, 128, true}},
    {UserTargetY, {"AE", "target_y", "128", &M::targetY},
     {"Target Y", "ScrollBarTargetY", "EditTargetY", 0, 255, 128, true}},
    {UserDrcStrength, {"USER", "drc_strength", "128", &M::drcStrength},
     {"DRC Strength", "ScrollBarDRCStr", "EditDRCStr", 0, 255, 128, true}},
    {UserAutoDrc, {"AE", "auto_drc", "0", &M::autoDrc}, {"Auto DRC", "ScrollBarAutoDRC", "EditAutoDRC", 0, 10, 0}},
    {UserAutoContrast, {"AE", "auto_contrast", "0", &M::autoContrast}, {"Auto Contrast", nullptr, nullptr, 0, 1, 0}},
};

}  // namespace

// keys_ keeps the order of kSettings, so load and save handle the settings in row order.
UserSettingsModel::UserSettingsModel(const UserSettingsDesc& desc) {
    for (const Setting& s : kSettings) {
        // A setting with code 0 gets no key. The file never touches it, and it keeps its default.
        if (desc.codes[s.field] != 0) keys_.push_back(s.key);
    }
}

void UserSettingsModel::load(const QString& cfgPath) { cfgio::loadKeys(cfgPath, keys_, *this); }

bool UserSettingsModel::save(const QString& cfgPath) const { return cfgio::saveKeys(cfgPath, keys_, *this); }

UserSettingsPage::UserSettingsPage(const UserSettingsDesc& desc, QWidget* parent)
    : TMyIspPropertyPage(parent), desc_(desc), model_(desc) {
    pageName = QStringLiteral("User Setting");
    resize(587, 496);

    QGroupBox* procedure = procedureGroup(this);
    addToGroup(procedure, dumpCfgButton(procedure, "ButtonSaveCFG", QStringLiteral("User.cfg")));

    auto* group = new QGroupBox(QStringLiteral("User Setting"), this);
    group->setObjectName(QStringLiteral("GroupBoxUserSetting"));
    RowGrid grid(group);
    for (const Setting& s : kSettings) {
        const uint32_t code = desc_.codes[s.field];
        if (code == 0) continue;
        // Binds the row to the member named by the key's member pointer.
        ValueRef value = ref(model_.*(s.key.member));
        // A row with no bar name is the auto contrast check box.
        if (!s.row.barName) {
            QCheckBox* box = grid.check(s.row.label, "CheckBoxAutoContrast", "Enable");
            // Recorded only on the QV5320: the next ApplyAll sends it.
            bind(box, value, {code, desc_.autoContrastSendsAtOnce ? Route::IoctlAlways : Route::Keep});
            continue;
        }
        ScrollEditPair* pair = grid.slider(s.row);
        bind(pair, value, {code});
        if (s.field == UserDrcStrength) drcStrength_ = pair;
        // Committing Auto DRC re-checks whether the DRC strength row stays enabled.
        if (s.field == UserAutoDrc) connect(pair, &ScrollEditPair::committed, this, [this] { gateDrcStrength(); });
    }
    grid.finish();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(procedure);
    layout->addWidget(group, 1);
}

void UserSettingsPage::FillControls() {
    TMyIspPropertyPage::FillControls();
    // Runs after the fill, so the gating matches the loaded autoDrc.
    gateDrcStrength();
}

void UserSettingsPage::SaveCfg(const QString& cfgPath) {
    // The file gets the widgets' current values, not older model values.
    TakeControls();
    model_.save(cfgPath);
}

void UserSettingsPage::ApplyAll() {
    TakeControls();
    SendBound();
}

void UserSettingsPage::gateDrcStrength() {
    // Only chips with the flag and a DRC strength row are affected. For example, autoDrc 3
    // disables the row and 0 enables it.
    if (desc_.autoDrcGatesDrcStrength && drcStrength_) drcStrength_->setEnabled(model_.autoDrc == 0);
}

}  // namespace qv::pages
