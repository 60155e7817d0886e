#pragma once
// The user settings page ("User Setting") both chips share: brightness,
// contrast, hue, saturation, sharpness, denoise, exposure target, automatic
// DRC and automatic contrast, plus the DRC strength where the chip has it.
// Each setting is one 32-bit value per driver request.
#include <array>
#include <cstdint>
#include <vector>

#include "pages/common/cfgio.h"
#include "pages/propertypagebase.h"

class QCheckBox;

namespace qv::pages {

class ScrollEditPair;

// The page's settings, in row order (also the order ApplyAll sends).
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

// What the chips do differently.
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
struct UserSettingsModel {
    explicit UserSettingsModel(const UserSettingsDesc& desc);
    void load(const QString& cfgPath);
    bool save(const QString& cfgPath) const;

    int32_t brightness = 128, contrast = 128, hue = 128, saturation = 128, sharpness = 128, denoise = 128;
    int32_t targetY = 128, drcStrength = 128, autoDrc = 0, autoContrast = 0;

private:
    // The chip's keys (a setting it lacks has none).
    std::vector<cfgio::KeyOf<UserSettingsModel>> keys_;
};

class UserSettingsPage : public TMyIspPropertyPage {
    Q_OBJECT
public:
    UserSettingsPage(const UserSettingsDesc& desc, QWidget* parent);

    void LoadCfg(const QString& cfgPath) override { model_.load(cfgPath); }
    void SaveCfg(const QString& cfgPath) override;
    void ApplyAll() override;

    const UserSettingsModel& model() const { return model_; }

protected:
    void FillControls() override;

private:
    void gateDrcStrength();

    const UserSettingsDesc& desc_;
    UserSettingsModel model_;
    ScrollEditPair* drcStrength_ = nullptr;
};

}  // namespace qv::pages
