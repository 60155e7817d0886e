#pragma once
// The camera's side of the wire: command and status blocks, the chip codes the
// agent dispatches on, and the little-endian helpers. The simulator speaks the
// protocol on its own (it does not share code with the tool's link layer), so
// it doubles as an independent check of the tool's framing.
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Requests every chip answers the same way.
inline constexpr std::uint32_t kGetChipId = 0x80040000u;
inline constexpr std::uint32_t kGetVersion = 0x80040001u;
inline constexpr std::uint32_t kSensorReadReg = 0xC0087301u;
inline constexpr std::uint32_t kSensorWriteReg = 0xC0087302u;

// Codes of the exposure loop and the sensor (both chips).
inline constexpr std::uint32_t kAeGetEnable = 0x80046500u;
inline constexpr std::uint32_t kAeGetCurrentY = 0x80046501u;
inline constexpr std::uint32_t kAeSetTargetY = 0x40046502u;
inline constexpr std::uint32_t kAeSetConvergeTh = 0x40046503u;
inline constexpr std::uint32_t kAeSetSpeed = 0x40046504u;
inline constexpr std::uint32_t kAeSetEnable = 0x40046500u;
inline constexpr std::uint32_t kAeSetAutoDrc = 0x40046519u;
inline constexpr std::uint32_t kAeSetAutoContrast = 0x4004651Au;
inline constexpr std::uint32_t kSensorGetExposure = 0x80047303u;
inline constexpr std::uint32_t kSensorGetGain = 0x80047304u;
inline constexpr std::uint32_t kSensorSetExposure = 0x40047303u;
inline constexpr std::uint32_t kSensorSetGain = 0x40047304u;
inline constexpr std::uint32_t kSensorGetMaxGain = 0x8004730Bu;
inline constexpr std::uint32_t kAeGetTargetY = 0x80046502u;
inline constexpr std::uint32_t kAeGetConvergeTh = 0x80046503u;
inline constexpr std::uint32_t kAeGetSpeed = 0x80046504u;
inline constexpr std::uint32_t kAeGetParam7 = 0x80046507u;
inline constexpr std::uint32_t kAwbSetEnable = 0x40047700u;
inline constexpr std::uint32_t kAwbGetEnable = 0x80047700u;
inline constexpr std::uint32_t kAwbSetGainA = 0x400C7708u;  // three gains, 1024 = 1.0
inline constexpr std::uint32_t kAwbGetGainA = 0x800C7708u;

// ISP registers the device itself uses.
inline constexpr std::uint32_t kRegOutputPath = 0x0C;  // bits 14..12: 7 raw, otherwise YUV
inline constexpr std::uint32_t kRegFrameSize = 0x10;   // (w-1) bits 12..0, (h-1) bits 28..16

inline constexpr std::uint32_t packFrameSize(int w, int h) {
    return (std::uint32_t(w - 1) & 0x1FFFu) | ((std::uint32_t(h - 1) & 0x1FFFu) << 16);
}

// The codes that differ between the two chip classes.
struct ChipCodes {
    std::uint32_t chipId;
    const char* ispType;  // INFO/ISP of the chip's configuration files
    const char* loadPath; // camera path named by the load request
    std::uint32_t getFrameSize, grabFrame;
    std::uint32_t readReg, writeReg, readRegList, writeRegList;
    std::uint32_t getCfgSize, getCfg, putCfg, loadCfg;
    // User picture controls, in the order brightness, contrast, hue,
    // saturation, denoise, sharpness.
    std::uint32_t brightness, contrast, hue, saturation, denoise, sharpness;
    // Colour (CC) and conversion (CV) matrices for D65, CWF and A: 27 signed
    // 16-bit coefficients x 256 each; 0 where the chip has no such request.
    std::uint32_t ccMatrices, cvMatrices;
    // Lens shading parameter block (segment shift, centres, slopes, tables),
    // in force while ISP register 8 bit 8 is set.
    std::uint32_t lscParam;
};

inline constexpr ChipCodes kChip5330{
    0x5330, "ISP610", "/tmp/isp610_tmp.cfg",
    0x80046907u, 0x80046908u,
    0xC0086903u, 0xC0086904u, 0xC0046905u, 0xC0046906u,
    0x8004690Du, 0x8004690Eu, 0x4004690Fu, 0x40046909u,
    0x40046940u, 0x40046941u, 0x40046942u, 0x40046943u, 0x40046944u, 0x40046945u,
    0x4004694Eu, 0x4004694Fu,
    0x4004693Cu,
};
inline constexpr ChipCodes kChip5320{
    0x5320, "ISP618", "/tmp/isp618_tmp.cfg",
    0x80046380u, 0x80046381u,
    0xC0046303u, 0xC0046304u, 0xC0046305u, 0xC0046306u,
    0x80046383u, 0x80046384u, 0x40046384u, 0x40046385u,
    0x40046D01u, 0x40046D02u, 0x40046D03u, 0x40046D04u, 0x40046D05u, 0x40046D06u,
    0u, 0x40046D81u,
    0x40046806u,
};

inline const ChipCodes& chipCodes(std::uint32_t chip) {
    return chip == 0x5320 ? kChip5320 : kChip5330;
}

}  // namespace qv::sim
