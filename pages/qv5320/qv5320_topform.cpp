#include "pages/qv5320/qv5320_topform.h"

namespace qv::pages {

const UserSettingsDesc kQV5320UserSettings{
    .codes = {0x40046D01,   // ISP_IOC_SET_BRIGHTNESS
              0x40046D02,   // ISP_IOC_SET_CONTRAST
              0x40046D03,   // ISP_IOC_SET_HUE
              0x40046D04,   // ISP_IOC_SET_SATURATION
              0x40046D06,   // ISP_IOC_SET_SHARPNESS
              0x40046D05,   // ISP_IOC_SET_DENOISE
              0x40046502,   // AE_IOC_SET_TARGET_Y
              0,            // no DRC strength on this chip
              0x40046519,   // AE_IOC_SET_AUTO_DRC
              0x4004651A},  // AE_IOC_SET_AUTO_CONTRAST
    .autoDrcGatesDrcStrength = false,
    .autoContrastSendsAtOnce = false,
};

}  // namespace qv::pages
