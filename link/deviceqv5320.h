#pragma once
// Kind 1: the QV5320 family (display name "QV5320", chip id 0x5320,
// configuration type "ISP618"). Its register codes carry size 4 but move
// 8 bytes: the transport length decides.
#include "link/deviceisp.h"

namespace qv {

namespace qv5320 {
constexpr std::uint32_t ISP_IOC_GET_FRAME_SIZE = 0x80046380;
constexpr std::uint32_t ISP_IOC_GRAB_FRAME = 0x80046381;
constexpr std::uint32_t ISP_IOC_READ_REG = 0xC0046303;
constexpr std::uint32_t ISP_IOC_WRITE_REG = 0xC0046304;
constexpr std::uint32_t ISP_IOC_READ_REG_LIST = 0xC0046305;
constexpr std::uint32_t ISP_IOC_WRITE_REG_LIST = 0xC0046306;
constexpr std::uint32_t ISP_IOC_GET_CFG_SIZE = 0x80046383;
constexpr std::uint32_t ISP_IOC_GET_CFG = 0x80046384;
constexpr std::uint32_t ISP_IOC_PUT_CFG = 0x40046384;
constexpr std::uint32_t ISP_IOC_LOAD_CFG = 0x40046385;
constexpr std::uint32_t kChipId = 0x5320;
}  // namespace qv5320

extern const IspChipDesc kQV5320Desc;

class TMyIspDevQV5320 : public TMyIspDev {
public:
    TMyIspDevQV5320() : TMyIspDev(kQV5320Desc) {}
};

}  // namespace qv
