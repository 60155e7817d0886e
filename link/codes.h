#pragma once
// Every number the tool and the simulator exchange with the camera, written
// once: the driver codes, the ISP register addresses and a table of what the
// two chip families do differently. Constants only (no code to link), so the
// simulator, the analysis cores and the command-line tool include it without
// depending on the rest of link/.
//
// Driver codes are laid out like ioctl numbers: bits 31..30 direction
// (01 to the driver, 10 from it, 11 both), 29..16 payload size, 15..8 driver
// letter, 7..0 number. A "get" and its "set" differ only in the direction
// bits. The transport length, not the size field, decides how many bytes
// travel.
#include <cstdint>

namespace qv {

// The two chip families. QV5310 also stands for the QV5330, whose chip id it
// answers with.
enum class Chip { QV5310, QV5320 };

// ---------------------------------------------------------------------------
// Codes both families share.

// Identity of the camera.
inline constexpr std::uint32_t ISP_IOC_GET_CHIP_ID = 0x80040000;
inline constexpr std::uint32_t ISP_IOC_GET_VERSION = 0x80040001;  // 16/8/8 major.minor.patch

// The exposure loop.
inline constexpr std::uint32_t AE_IOC_GET_ENABLE = 0x80046500;
inline constexpr std::uint32_t AE_IOC_SET_ENABLE = 0x40046500;
inline constexpr std::uint32_t AE_IOC_GET_CURRENTY = 0x80046501;
inline constexpr std::uint32_t AE_IOC_GET_TARGET_Y = 0x80046502;
inline constexpr std::uint32_t AE_IOC_SET_TARGET_Y = 0x40046502;
inline constexpr std::uint32_t AE_IOC_GET_CONVERGE_TH = 0x80046503;
inline constexpr std::uint32_t AE_IOC_SET_CONVERGE_TH = 0x40046503;
inline constexpr std::uint32_t AE_IOC_GET_SPEED = 0x80046504;
inline constexpr std::uint32_t AE_IOC_SET_SPEED = 0x40046504;
inline constexpr std::uint32_t AE_IOC_GET_PARAM7 = 0x80046507;
inline constexpr std::uint32_t AE_IOC_GET_AUTO_DRC = 0x80046519;
inline constexpr std::uint32_t AE_IOC_SET_AUTO_DRC = 0x40046519;
inline constexpr std::uint32_t AE_IOC_GET_AUTO_CONTRAST = 0x8004651A;
inline constexpr std::uint32_t AE_IOC_SET_AUTO_CONTRAST = 0x4004651A;
inline constexpr std::uint32_t AE_IOC_GET_MAX_GAIN = 0x80046509;  // the loop's gain limit, 1/64 steps
inline constexpr std::uint32_t AE_IOC_SET_MAX_GAIN = 0x40046509;
inline constexpr std::uint32_t AE_IOC_GET_ISP_GAIN_LIMIT = 0x8004651D;  // 1/128 steps, 0 = none

// White balance.
inline constexpr std::uint32_t AWB_IOC_GET_ENABLE = 0x80047700;
inline constexpr std::uint32_t AWB_IOC_SET_ENABLE = 0x40047700;
inline constexpr std::uint32_t AWB_IOC_GET_GAIN_A = 0x800C7708;  // three gains, 1024 = 1.0
inline constexpr std::uint32_t AWB_IOC_SET_GAIN_A = 0x400C7708;
inline constexpr std::uint32_t AWB_IOC_GET_GAIN_B = 0x800C7709;  // the second triple, same layout
inline constexpr std::uint32_t AWB_IOC_SET_GAIN_B = 0x400C7709;

// The sensor.
inline constexpr std::uint32_t SENSOR_IOC_READ_REG = 0xC0087301;
inline constexpr std::uint32_t SENSOR_IOC_WRITE_REG = 0xC0087302;
inline constexpr std::uint32_t SENSOR_IOC_GET_EXPOSURE = 0x80047303;
inline constexpr std::uint32_t SENSOR_IOC_SET_EXPOSURE = 0x40047303;
inline constexpr std::uint32_t SENSOR_IOC_GET_GAIN = 0x80047304;
inline constexpr std::uint32_t SENSOR_IOC_SET_GAIN = 0x40047304;
inline constexpr std::uint32_t SENSOR_IOC_GET_MAX_GAIN = 0x8004730B;

// QV5320 only: parameter blocks and switches of its own stages.
// Contrast enhancement: seven 32-bit values (block counts, blend, threshold, strength).
inline constexpr std::uint32_t ISP_IOC_SET_CE_PARAM = 0x40046810;
// Colour interpolation: three 16-bit values (edge threshold, frequency threshold, blend).
inline constexpr std::uint32_t ISP_IOC_GET_CI_PARAM = 0x80046814;
inline constexpr std::uint32_t ISP_IOC_SET_CI_PARAM = 0x40046814;
// Sharpening: the 256-byte block of six directional filters, pre-filter,
// curves and global values (analysis/sharpen.h has its layout).
inline constexpr std::uint32_t ISP_IOC_GET_SHARPEN_PARAM = 0x80046851;
inline constexpr std::uint32_t ISP_IOC_SET_SHARPEN_PARAM = 0x40046851;
inline constexpr std::uint32_t ISP_IOC_SET_SWITCH3C = 0x4004683C;  // 0 while tuning, 1 otherwise
inline constexpr std::uint32_t ISP_IOC_GET_FUNC44 = 0x80046D44;
inline constexpr std::uint32_t ISP_IOC_SET_FUNC44 = 0x40046D44;

// ---------------------------------------------------------------------------
// ISP registers (byte addresses) that more than one part of the tool or the
// simulator reads or writes.
namespace reg {
inline constexpr std::uint32_t kControl = 0x08;        // bit 8: lens shading on
inline constexpr std::uint32_t kOutputPath = 0x0C;     // bits 14..12: 7 raw, otherwise YUV
inline constexpr std::uint32_t kFrameSize = 0x10;      // (w-1) bits 12..0, (h-1) bits 28..16
inline constexpr std::uint32_t kBlackLevel = 0x108;    // two, 12-bit two's complement pairs
inline constexpr std::uint32_t kLscCentres = 0x1C0;    // four, y << 16 | x in pixels
inline constexpr std::uint32_t kLscShift = 0x1D0;      // segment shift in bits 31..24
inline constexpr std::uint32_t kLscSlopes = 0x1F0;     // four planes x four pairs
inline constexpr std::uint32_t kAwbZone = 0x2EC;       // eight: the AWB white zone (Y, (R+B)/G,
inline constexpr std::uint32_t kAwbZoneLast = 0x308;   // (R-B)/G, R/G, B/G pairs, product min, max, 255)
inline constexpr std::uint32_t kInit254 = 0x254;       // a pair calibration "Init" sets;
inline constexpr std::uint32_t kInit258 = 0x258;       // bit 12 of 0x258 chooses its values
inline constexpr std::uint32_t kGammaIndex = 0x3E4;    // five: start fields, then exponents
inline constexpr std::uint32_t kGammaExponents = 0x3F4;
inline constexpr std::uint32_t kColourMatrix = 0x438;  // five: nine coefficients x 256, 12-bit pairs
inline constexpr std::uint32_t kYuvMatrix = 0x44C;     // five: RGB to YCbCr, 12-bit pairs
inline constexpr std::uint32_t kHueAreas = 0x488;      // eight: saturation << 16 | hue & 0xFF
inline constexpr std::uint32_t kHueAreaCount = 8;
inline constexpr std::uint32_t kLscTables = 0x1000;    // four planes, 0x200 apart
inline constexpr std::uint32_t kLscTableStride = 0x200;
inline constexpr std::uint32_t kGammaValues = 0x1800;  // sixteen, two 16-bit values each
inline constexpr std::uint32_t kGammaValuesLast = 0x183C;
inline constexpr std::uint32_t kMatrixRegs = 5;        // registers in kColourMatrix / kYuvMatrix
inline constexpr std::uint32_t kDrcFIndex = 0x3B0;    // four: F index words, one byte each
inline constexpr std::uint32_t kDrcAIndex = 0x3C0;    // four: A index words, one byte each
inline constexpr std::uint32_t kDrcStrength = 0x3D0;  // bits 0..9
inline constexpr std::uint32_t kDrcFValues = 0x1900;  // 32 F table values
inline constexpr std::uint32_t kDrcAValues = 0x1980;  // 32 A table values
inline constexpr std::uint32_t kDrcTablePoints = 32;  // values in each DRC table
// Noise and defect stages the gain-indexed tuning writes directly (QV5310).
inline constexpr std::uint32_t kDpcMode = 0x0C;       // bit 0 (shares kOutputPath)
inline constexpr std::uint32_t kDpcStrength = 0x124;  // th1 bits 0..11, th2 bits 28..30
inline constexpr std::uint32_t kDpcn = 0x128;         // bits 0..7
inline constexpr std::uint32_t kRawNr = 0x12C;        // T1..T4, then the order word
inline constexpr std::uint32_t kCtkNr = 0x140;        // T1..T4, then the order word (bits 0..15)
inline constexpr std::uint32_t kCiNr = 0x430;         // T1..T4 one byte each; 0x434 the order word
inline constexpr std::uint32_t kHbLuma = 0x1B00;      // eight: 64 four-bit weights
inline constexpr std::uint32_t kHbChroma = 0x1B20;    // eight: 64 four-bit weights
inline constexpr std::uint32_t kSharpen = 0x4C8;      // bits 0..7: strength
inline constexpr std::uint32_t kNrOrder = 0x4321;     // the order word of the threshold stages

// kOutputPath, bits 14..12: what the image connection carries.
inline constexpr std::uint32_t kOutputPathMask = 7u << 12;
inline constexpr std::uint32_t kOutputRaw = 7u << 12;  // 2-byte raw Bayer
inline constexpr std::uint32_t kOutputYuv = 1u << 12;  // YUV 4:2:2, for previewing
inline constexpr bool outputIsRaw(std::uint32_t v) { return (v & kOutputPathMask) == kOutputRaw; }

// kFrameSize: (w-1) in bits 12..0, (h-1) in bits 28..16.
inline constexpr std::uint32_t kFrameDimMask = 0x1FFF;
inline constexpr std::uint32_t packFrameSize(int w, int h) {
    return (std::uint32_t(w - 1) & kFrameDimMask) | ((std::uint32_t(h - 1) & kFrameDimMask) << 16);
}
inline constexpr int frameWidth(std::uint32_t v) { return int(v & kFrameDimMask) + 1; }
inline constexpr int frameHeight(std::uint32_t v) { return int((v >> 16) & kFrameDimMask) + 1; }
}  // namespace reg

// Bit 8 of reg::kControl: the lens shading correction is on.
inline constexpr std::uint32_t kLscEnableBit = 0x100;

// ---------------------------------------------------------------------------
// What the two families do differently. 0 stands for a request the chip does
// not have.
struct ChipCodes {
    Chip chip;
    std::uint32_t chipId;     // the one id ISP_IOC_GET_CHIP_ID answers
    const char* displayName;  // the name the tool shows
    const char* ispType;      // INFO/ISP of the chip's configuration files
    const char* loadPath;     // where the camera keeps an uploaded file (19 chars + NUL)

    // Frames, registers, configuration files (ISP_IOC_GET_FRAME_SIZE ...).
    // The QV5320's register codes carry size 4 but move 8 bytes.
    std::uint32_t getFrameSize, grabFrame;
    std::uint32_t readReg, writeReg, readRegList, writeRegList;
    std::uint32_t getCfgSize, getCfg, putCfg, loadCfg;

    // User picture controls (ISP_IOC_SET_BRIGHTNESS ... ISP_IOC_SET_SHARPNESS).
    std::uint32_t brightness, contrast, hue, saturation, denoise, sharpness;

    // Colour (CC) and conversion (CV) matrices for D65, CWF and A: 27 signed
    // 16-bit coefficients x 256 each (ISP_IOC_SET_CC_MATRICES / _CV_).
    std::uint32_t ccMatrices, cvMatrices;
    // Lens shading parameter block (ISP_IOC_SET_LSC_PARAM), in force while
    // kLscEnableBit of reg::kControl is set.
    std::uint32_t lscParam;

    // Settings calibrations save, clear and restore.
    std::uint32_t getSensorMode, setSensorMode;    // ISP_IOC_GET/SET_SENSOR_MODE
    std::uint32_t getDrcStrength, setDrcStrength;  // ISP_IOC_GET/SET_DRC_STRENGTH
    std::uint32_t getAdjustEnable, setAdjustEnable;  // ISP_IOC_GET/SET_ADJUST_ENABLE
    std::uint32_t getFunc48, setFunc48;            // ISP_IOC_GET/SET_FUNC48
    std::uint32_t getFunc4B, setFunc4B;            // ISP_IOC_GET/SET_FUNC4B (the gamma calibration clears it)
    // Hue (signed degrees) and saturation (128 = x1) of the eight hue areas,
    // eight bytes each although the size field says 4
    // (ISP_IOC_GET/SET_HUE_AREAS, ISP_IOC_GET/SET_SAT_AREAS).
    std::uint32_t getHueAreas, setHueAreas;
    std::uint32_t getSatAreas, setSatAreas;
};

inline constexpr ChipCodes kQV5310Codes{
    .chip = Chip::QV5310,
    .chipId = 0x5330,
    .displayName = "QV5330",
    .ispType = "ISP610",
    .loadPath = "/tmp/isp610_tmp.cfg",
    .getFrameSize = 0x80046907,
    .grabFrame = 0x80046908,
    .readReg = 0xC0086903,
    .writeReg = 0xC0086904,
    .readRegList = 0xC0046905,
    .writeRegList = 0xC0046906,
    .getCfgSize = 0x8004690D,
    .getCfg = 0x8004690E,
    .putCfg = 0x4004690F,
    .loadCfg = 0x40046909,
    .brightness = 0x40046940,
    .contrast = 0x40046941,
    .hue = 0x40046942,
    .saturation = 0x40046943,
    .denoise = 0x40046944,
    .sharpness = 0x40046945,
    .ccMatrices = 0x4004694E,
    .cvMatrices = 0x4004694F,
    .lscParam = 0x4004693C,
    .getSensorMode = 0x80046946,
    .setSensorMode = 0x40046946,
    .getDrcStrength = 0x80046956,
    .setDrcStrength = 0x40046956,
    .getAdjustEnable = 0x80046947,
    .setAdjustEnable = 0x40046947,
    .getFunc48 = 0x80046948,
    .setFunc48 = 0x40046948,
    .getFunc4B = 0x8004694B,
    .setFunc4B = 0x4004694B,
    .getHueAreas = 0x8004695C,
    .setHueAreas = 0x4004695C,
    .getSatAreas = 0x8004695D,
    .setSatAreas = 0x4004695D,
};

inline constexpr ChipCodes kQV5320Codes{
    .chip = Chip::QV5320,
    .chipId = 0x5320,
    .displayName = "QV5320",
    .ispType = "ISP618",
    .loadPath = "/tmp/isp618_tmp.cfg",
    .getFrameSize = 0x80046380,
    .grabFrame = 0x80046381,
    .readReg = 0xC0046303,
    .writeReg = 0xC0046304,
    .readRegList = 0xC0046305,
    .writeRegList = 0xC0046306,
    .getCfgSize = 0x80046383,
    .getCfg = 0x80046384,
    .putCfg = 0x40046384,
    .loadCfg = 0x40046385,
    .brightness = 0x40046D01,
    .contrast = 0x40046D02,
    .hue = 0x40046D03,
    .saturation = 0x40046D04,
    .denoise = 0x40046D05,
    .sharpness = 0x40046D06,
    .ccMatrices = 0,
    .cvMatrices = 0x40046D81,
    .lscParam = 0x40046806,
    .getSensorMode = 0x80046D08,
    .setSensorMode = 0x40046D08,
    .getDrcStrength = 0x8004680B,
    .setDrcStrength = 0x4004680B,
    .getAdjustEnable = 0x80046D41,
    .setAdjustEnable = 0x40046D41,
    .getFunc48 = 0x8004770C,
    .setFunc48 = 0x4004770C,
    .getFunc4B = 0x80046D42,
    .setFunc4B = 0x40046D42,
    .getHueAreas = 0x80046819,
    .setHueAreas = 0x40046819,
    .getSatAreas = 0x8004681A,
    .setSatAreas = 0x4004681A,
};

// ---------------------------------------------------------------------------
// Gain-indexed tuning ("auto adjust"): for each of nine gain levels the
// driver keeps one set of values and applies the set of the level the sensor
// gain reaches while ISP_IOC_SET_ADJUST_ENABLE is 1.

inline constexpr int kAdjLevels = 9;

// The set table (ISP_IOC_SET_ADJ_PARAM): 32-bit words, each field nine words
// (one per level) from the word given, -1 for a field the chip lacks; the
// black level is 27 words, (r, g, b) per level.
struct AdjTableLayout {
    std::uint32_t code;
    int words;
    int gainTh, blc, nlRaw, nlCtk, nlCi, gammaIdx, spLvl, saturationLvl;
    int dpcTh1, dpcTh2, dpcMode, dpcDpcn, nlHbl, nlHbc;   // QV5310 family
    int nlDpc, ceLvl, spNrLvl, spClipLvl, tmnrLvl;        // QV5320
};

// The post noise reduction block (ISP_IOC_SET_MRNR_PARAM, 62 words):
// G1_Y_Freq[4], G1_Y_Tone[4], G1_C[4], G2_Y, G2_C, Y_Nr_Str[4], C_Nr_Str[4],
// then the current level's Y[32], Cb[4], Cr[4].
inline constexpr int kMrnrWords = 62;
inline constexpr int kMrnrYNrStr = 14, kMrnrY = 22, kMrnrCb = 54, kMrnrCr = 58;

struct AutoAdjustCodes {
    AdjTableLayout table;
    std::uint32_t setMrnr;     // ISP_IOC_SET_MRNR_PARAM
    std::uint32_t getIspGain;  // ISP_IOC_GET_ISP_GAIN, 1/128 steps
    // QV5310: temporal NR requests (ISP_IOC_SET_TMNR_VAR: 12 bytes, Y var,
    // C var, C var; _LEARN 1 while Y var learns; _EDGE_TH); the other values
    // go to registers. 0 on the QV5320.
    std::uint32_t setTmnrVar, setTmnrLearn, setTmnrEdgeTh;
    // QV5320: one request per value instead of register writes, each taking
    // the value as the set table holds it. 0 on the QV5310, which sends only
    // the saturation this way (ISP_IOC_SET_SATURATION).
    std::uint32_t setDpc, setRawNr, setCtk, setCiNr, setSharpen, setSharpenNr, setContrast, setSaturation,
        setTmnr;
    // QV5320: Init and Finish switch the exposure loop on (AE_IOC_SET_ENABLE 1).
    bool aeOnAtInitAndFinish;
};

inline constexpr AutoAdjustCodes kQV5310AutoAdjust{
    .table = {.code = 0x4004694D, .words = 150, .gainTh = 0, .blc = 9, .nlRaw = 36, .nlCtk = 45, .nlCi = 54,
              .gammaIdx = 141, .spLvl = 117, .saturationLvl = 126, .dpcTh1 = 63, .dpcTh2 = 72, .dpcMode = 81,
              .dpcDpcn = 90, .nlHbl = 99, .nlHbc = 108, .nlDpc = -1, .ceLvl = -1, .spNrLvl = -1,
              .spClipLvl = -1, .tmnrLvl = -1},
    .setMrnr = 0x4004696C,
    .getIspGain = 0x8004695A,
    .setTmnrVar = 0x40046955,
    .setTmnrLearn = 0x40046954,
    .setTmnrEdgeTh = 0x4004695B,
    .setDpc = 0, .setRawNr = 0, .setCtk = 0, .setCiNr = 0, .setSharpen = 0, .setSharpenNr = 0,
    .setContrast = 0, .setSaturation = kQV5310Codes.saturation, .setTmnr = 0,
    .aeOnAtInitAndFinish = false,
};

inline constexpr AutoAdjustCodes kQV5320AutoAdjust{
    .table = {.code = 0x40046D80, .words = 135, .gainTh = 0, .blc = 9, .nlRaw = 45, .nlCtk = 54, .nlCi = 63,
              .gammaIdx = 72, .spLvl = 99, .saturationLvl = 90, .dpcTh1 = -1, .dpcTh2 = -1, .dpcMode = -1,
              .dpcDpcn = -1, .nlHbl = -1, .nlHbc = -1, .nlDpc = 36, .ceLvl = 81, .spNrLvl = 108,
              .spClipLvl = 117, .tmnrLvl = 126},
    .setMrnr = 0x4004683E,
    .getIspGain = 0x80046807,
    .setTmnrVar = 0, .setTmnrLearn = 0, .setTmnrEdgeTh = 0,
    .setDpc = 0x40046DC8,
    .setRawNr = 0x40046DC9,
    .setCtk = 0x40046DCA,
    .setCiNr = 0x40046DCB,
    .setSharpen = 0x40046DCD,
    .setSharpenNr = 0x40046DCE,
    .setContrast = 0x40046DD1,
    .setSaturation = 0x40046D3F,
    .setTmnr = 0x40046811,
    .aeOnAtInitAndFinish = true,
};

inline constexpr const ChipCodes& chipCodes(Chip chip) {
    return chip == Chip::QV5320 ? kQV5320Codes : kQV5310Codes;
}

inline constexpr const AutoAdjustCodes& autoAdjustCodes(Chip chip) {
    return chip == Chip::QV5320 ? kQV5320AutoAdjust : kQV5310AutoAdjust;
}

// The table of the family whose chip id is `id`, or nullptr for an id no
// family answers with.
inline constexpr const ChipCodes* chipCodesForId(std::uint32_t id) {
    if (id == kQV5310Codes.chipId) return &kQV5310Codes;
    if (id == kQV5320Codes.chipId) return &kQV5320Codes;
    return nullptr;
}

}  // namespace qv
