#include "pages/qv5320/qv5320_topform.h"

#include "link/codes.h"

namespace qv::pages {

// The page has no DRC strength row on this chip (0 leaves it out).
const UserSettingsDesc kQV5320UserSettings{
    .codes = {kQV5320Codes.brightness, kQV5320Codes.contrast, kQV5320Codes.hue, kQV5320Codes.saturation,
              kQV5320Codes.sharpness, kQV5320Codes.denoise, AE_IOC_SET_TARGET_Y, 0,
              AE_IOC_SET_AUTO_DRC, AE_IOC_SET_AUTO_CONTRAST},
    .autoDrcGatesDrcStrength = false,
    .autoContrastSendsAtOnce = false,
};

}  // namespace qv::pages
