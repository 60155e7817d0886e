#include "pages/qv5310/qv5310_topform.h"

namespace qv::pages {

const UserSettingsDesc kQV5310UserSettings{
    .codes = {0x40046940,   // ISP_IOC_SET_BRIGHTNESS
              0x40046941,   // ISP_IOC_SET_CONTRAST
              0x40046942,   // ISP_IOC_SET_HUE
              0x40046943,   // ISP_IOC_SET_SATURATION
              0x40046945,   // ISP_IOC_SET_SHARPNESS
              0x40046944,   // ISP_IOC_SET_DENOISE
              0x40046502,   // AE_IOC_SET_TARGET_Y
              0x40046956,   // ISP_IOC_SET_DRC_STRENGTH
              0x40046519,   // AE_IOC_SET_AUTO_DRC
              0x4004651A},  // AE_IOC_SET_AUTO_CONTRAST
    .autoDrcGatesDrcStrength = true,
    .autoContrastSendsAtOnce = true,
};

}  // namespace qv::pages
