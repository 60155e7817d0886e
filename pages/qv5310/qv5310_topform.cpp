/*
 * Describes the QV5310 user settings page: its ten request codes, with Auto DRC gating the DRC
 * strength row and Auto Contrast sent when ticked.
 */
#include "pages/qv5310/qv5310_topform.h"

#include "link/codes.h"

namespace qv::pages {

const UserSettingsDesc kQV5310UserSettings{
    .codes = {kQV5310Codes.brightness, kQV5310Codes.contrast, kQV5310Codes.hue, kQV5310Codes.saturation,
              kQV5310Codes.sharpness, kQV5310Codes.denoise, AE_IOC_SET_TARGET_Y, kQV5310Codes.setDrcStrength,
              AE_IOC_SET_AUTO_DRC, AE_IOC_SET_AUTO_CONTRAST},
    .autoDrcGatesDrcStrength = true,
    .autoContrastSendsAtOnce = true,
};

}  // namespace qv::pages
