#pragma once
// The camera's side of the wire: command and status blocks, the chip codes the
// agent dispatches on, and the little-endian helpers. The simulator speaks the
// protocol on its own (it shares only the table of code numbers, link/codes.h,
// with the tool's link layer), so it doubles as an independent check of the
// tool's framing; its tests spell the wire bytes out.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link/codes.h"

namespace qv::sim {

inline constexpr std::uint32_t kCommandSignature = 0x43425355u;  // "USBC"
inline constexpr std::uint32_t kStatusSignature = 0x53425355u;   // "USBS"
inline constexpr std::size_t kCommandBlockSize = 24;
inline constexpr std::size_t kStatusBlockSize = 12;

// Direction word of a command block.
enum Direction : std::uint32_t {
    kDirNone = 0,      // not a valid direction, but harmless with length 0
    kDirToCamera = 1,  // host sends `length` bytes
    kDirToHost = 2,    // camera sends `length` bytes
    kDirBoth = 3,      // host sends `length` bytes, camera sends `length` back
};

inline std::uint32_t getLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline void putLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// Copies n bytes. An empty range may come with null pointers (a read of no
// bytes has no buffer), which memcpy must never be given.
inline void copyBytes(void* to, const void* from, std::size_t n) {
    if (n) std::memcpy(to, from, n);
}

struct CommandBlock {
    std::uint32_t signature = kCommandSignature;
    std::uint32_t tag = 0;
    std::uint32_t code = 0;
    std::uint32_t argument = 0;
    std::uint32_t direction = 0;
    std::uint32_t length = 0;

    static CommandBlock parse(const std::uint8_t* p) {
        CommandBlock b;
        b.signature = getLe32(p);
        b.tag = getLe32(p + 4);
        b.code = getLe32(p + 8);
        b.argument = getLe32(p + 12);
        b.direction = getLe32(p + 16);
        b.length = getLe32(p + 20);
        return b;
    }
    void write(std::uint8_t* p) const {
        putLe32(p, signature);
        putLe32(p + 4, tag);
        putLe32(p + 8, code);
        putLe32(p + 12, argument);
        putLe32(p + 16, direction);
        putLe32(p + 20, length);
    }
};

struct StatusBlock {
    std::uint32_t signature = kStatusSignature;
    std::uint32_t tag = 0;
    std::int32_t status = 0;

    void write(std::uint8_t* p) const {
        putLe32(p, signature);
        putLe32(p + 4, tag);
        putLe32(p + 8, std::uint32_t(status));
    }
    static StatusBlock parse(const std::uint8_t* p) {
        StatusBlock s;
        s.signature = getLe32(p);
        s.tag = getLe32(p + 4);
        s.status = std::int32_t(getLe32(p + 8));
        return s;
    }
};

// Driver codes are laid out like ioctl numbers: bits 31..30 direction
// (01 to the driver, 10 from it, 11 both), 29..16 size, 15..8 driver letter,
// 7..0 number. A "get" and its "set" differ only in the direction bits.
inline constexpr std::uint32_t codeDirection(std::uint32_t code) { return code >> 30; }
inline constexpr std::uint32_t codeKey(std::uint32_t code) { return code & 0x3FFFFFFFu; }
inline constexpr std::uint32_t kIocWrite = 1;
inline constexpr std::uint32_t kIocRead = 2;

// The codes and register addresses are the ones in link/codes.h (constants
// only: the simulator links nothing of the tool's link layer), under the
// simulator's own short names.
inline constexpr std::uint32_t kGetChipId = qv::ISP_IOC_GET_CHIP_ID;
inline constexpr std::uint32_t kGetVersion = qv::ISP_IOC_GET_VERSION;
inline constexpr std::uint32_t kSensorReadReg = qv::SENSOR_IOC_READ_REG;
inline constexpr std::uint32_t kSensorWriteReg = qv::SENSOR_IOC_WRITE_REG;

// Codes of the exposure loop and the sensor (both chips).
inline constexpr std::uint32_t kAeGetEnable = qv::AE_IOC_GET_ENABLE;
inline constexpr std::uint32_t kAeGetCurrentY = qv::AE_IOC_GET_CURRENTY;
inline constexpr std::uint32_t kAeSetTargetY = qv::AE_IOC_SET_TARGET_Y;
inline constexpr std::uint32_t kAeSetConvergeTh = qv::AE_IOC_SET_CONVERGE_TH;
inline constexpr std::uint32_t kAeSetSpeed = qv::AE_IOC_SET_SPEED;
inline constexpr std::uint32_t kAeSetEnable = qv::AE_IOC_SET_ENABLE;
inline constexpr std::uint32_t kAeSetAutoDrc = qv::AE_IOC_SET_AUTO_DRC;
inline constexpr std::uint32_t kAeSetAutoContrast = qv::AE_IOC_SET_AUTO_CONTRAST;
inline constexpr std::uint32_t kAeGetMaxGain = qv::AE_IOC_GET_MAX_GAIN;
inline constexpr std::uint32_t kAeSetMaxGain = qv::AE_IOC_SET_MAX_GAIN;
inline constexpr std::uint32_t kSensorGetExposure = qv::SENSOR_IOC_GET_EXPOSURE;
inline constexpr std::uint32_t kSensorGetGain = qv::SENSOR_IOC_GET_GAIN;
inline constexpr std::uint32_t kSensorSetExposure = qv::SENSOR_IOC_SET_EXPOSURE;
inline constexpr std::uint32_t kSensorSetGain = qv::SENSOR_IOC_SET_GAIN;
inline constexpr std::uint32_t kSensorGetMaxGain = qv::SENSOR_IOC_GET_MAX_GAIN;
inline constexpr std::uint32_t kAeGetTargetY = qv::AE_IOC_GET_TARGET_Y;
inline constexpr std::uint32_t kAeGetConvergeTh = qv::AE_IOC_GET_CONVERGE_TH;
inline constexpr std::uint32_t kAeGetSpeed = qv::AE_IOC_GET_SPEED;
inline constexpr std::uint32_t kAeGetParam7 = qv::AE_IOC_GET_PARAM7;
inline constexpr std::uint32_t kAwbSetEnable = qv::AWB_IOC_SET_ENABLE;
inline constexpr std::uint32_t kAwbGetEnable = qv::AWB_IOC_GET_ENABLE;
inline constexpr std::uint32_t kAwbSetGainA = qv::AWB_IOC_SET_GAIN_A;  // three gains, 1024 = 1.0
inline constexpr std::uint32_t kAwbGetGainA = qv::AWB_IOC_GET_GAIN_A;

// ISP registers the device itself uses.
inline constexpr std::uint32_t kRegOutputPath = qv::reg::kOutputPath;
inline constexpr std::uint32_t kRegFrameSize = qv::reg::kFrameSize;

using qv::reg::packFrameSize;

// The codes that differ between the two chip classes.
using qv::AutoAdjustCodes;
using qv::ChipCodes;
inline constexpr const ChipCodes& kChip5330 = qv::kQV5310Codes;
inline constexpr const ChipCodes& kChip5320 = qv::kQV5320Codes;

// The chip class `chip` (0x5330 or 0x5320) names; any other number is taken
// as the QV5310 family's.
inline const ChipCodes& chipCodes(std::uint32_t chip) {
    const ChipCodes* c = qv::chipCodesForId(chip);
    return c ? *c : kChip5330;
}

// The gain-indexed set table and the auto adjust requests of a chip class.
inline const AutoAdjustCodes& autoAdjust(const ChipCodes& c) { return qv::autoAdjustCodes(c.chip); }

}  // namespace qv::sim
