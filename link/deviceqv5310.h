#pragma once
// Kind 0: the QV5310 family (display name "QV5330", chip id 0x5330,
// configuration type "ISP610").
#include "link/deviceisp.h"

namespace qv {

namespace qv5310 {
constexpr std::uint32_t ISP_IOC_GET_FRAME_SIZE = 0x80046907;
constexpr std::uint32_t ISP_IOC_GRAB_FRAME = 0x80046908;
constexpr std::uint32_t ISP_IOC_READ_REG = 0xC0086903;
constexpr std::uint32_t ISP_IOC_WRITE_REG = 0xC0086904;
constexpr std::uint32_t ISP_IOC_READ_REG_LIST = 0xC0046905;
constexpr std::uint32_t ISP_IOC_WRITE_REG_LIST = 0xC0046906;
constexpr std::uint32_t ISP_IOC_GET_CFG_SIZE = 0x8004690D;
constexpr std::uint32_t ISP_IOC_GET_CFG = 0x8004690E;
constexpr std::uint32_t ISP_IOC_PUT_CFG = 0x4004690F;
constexpr std::uint32_t ISP_IOC_LOAD_CFG = 0x40046909;
constexpr std::uint32_t kChipId = 0x5330;
}  // namespace qv5310

extern const IspChipDesc kQV5310Desc;

class TMyIspDevQV5310 : public TMyIspDev {
public:
    TMyIspDevQV5310() : TMyIspDev(kQV5310Desc) {}
};

}  // namespace qv
