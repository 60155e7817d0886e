#pragma once
// The user settings page ("User Setting") both chips share: brightness,
// contrast, hue, saturation, sharpness, denoise, exposure target, automatic
// DRC and automatic contrast, plus the DRC strength where the chip has it.
// Each setting is one 32-bit value per driver request.
#include <array>
#include <cstdint>

#include "pages/common/cfgio.h"
#include "pages/propertypagebase.h"

class QCheckBox;

namespace qv::pages {

class ScrollEditPair;

enum UserField {
    UserBrightness,
    UserContrast,
    UserHue,
    UserSaturation,
    UserSharpness,
    UserDenoise,
    UserTargetY,
    UserDrcStrength,
    UserAutoDrc,
    UserAutoContrast,
    kUserFieldCount
};

// What the chips do differently on this page.
struct UserSettingsDesc {
    // Driver code per field; 0 means the chip has no such setting (its row,
    // its key and its send are left out).
    std::array<uint32_t, kUserFieldCount> codes;
    // Committing Auto DRC enables the DRC strength controls only at 0.
    bool autoDrcGatesDrcStrength;
    // Ticking "Auto Contrast" sends at once, even while the page fills.
    bool autoContrastSendsAtOnce;
};

// The page's keys and values, without widgets.
class UserSettingsModel {
public:
    explicit UserSettingsModel(const UserSettingsDesc& desc);
    void load(const QString& cfgPath);
    bool save(const QString& cfgPath) const;
    bool has(UserField f) const { return desc_.codes[f] != 0; }

    std::array<int32_t, kUserFieldCount> value{};

private:
    const UserSettingsDesc& desc_;
};

class UserSettingsPage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    UserSettingsPage(const UserSettingsDesc& desc, QWidget* parent);

    void PageOpen(const QString& cfgPath) override;
    void LoadCfg(const QString& cfgPath) override;
    void SaveCfg(const QString& cfgPath) override;
    void ApplyAll() override;

    const UserSettingsModel& model() const { return model_; }

private:
    void commit(UserField f, int value);
    void takeControls();
    void gateDrcStrength();
    void CheckBoxAutoContrastClick(bool checked);

    const UserSettingsDesc& desc_;
    UserSettingsModel model_;
    std::array<ScrollEditPair*, kUserFieldCount> pairs_{};
    QCheckBox* autoContrast_ = nullptr;
};

}  // namespace qv::pages
