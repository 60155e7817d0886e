#pragma once
// The ISP stages of the simulated camera, in pipeline order. Each stage holds
// the values the tool wrote for it, decodes its own registers (a register
// write goes to every stage; the one whose window holds the address keeps it
// and decodes the window again in fromRegisters) and does nothing until they
// are written (the user controls are neutral at their default of 128).
//
// Stages compare by value: the model snapshots them around a request and only
// a real change costs a new render.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/codes.h"
#include "sim/colour.h"

namespace qv::sim {

// Sign-extends a 12-bit two's complement field.
inline int s12(std::uint32_t v) {
    v &= 0xFFF;
    return v & 0x800 ? int(v) - 0x1000 : int(v);
}

// Black level: offsets added to R, Gr, Gb, B before anything else
// (registers 0x108 and 0x10C, 12-bit two's complement pairs). The sum stops
// at 0, and what remains is stretched back to the full range (a code of
// full scale + offset becomes full scale): with the lens covered, the
// picture shows the sensor's black plus the (negative) offset until that reaches
// the black, and stays black beyond it.
struct BlackLevelStage {
    static constexpr std::uint32_t kRegRGr = reg::kBlackLevel, kRegGbB = reg::kBlackLevel + 4;
    bool set = false;
    int ob[4] = {0, 0, 0, 0};
    std::uint32_t regs[2] = {};

    bool writeRegister(std::uint32_t address, std::uint32_t value);
    void fromRegisters();
    // Offset for the channel of a pixel (c 0 R, 1 G, 2 B) on row parity `oddRow`.
    int offset(int c, bool oddRow) const {
        if (!set) return 0;
        return c == 0 ? ob[0] : c == 2 ? ob[3] : (oddRow ? ob[2] : ob[1]);
    }
    bool operator==(const BlackLevelStage&) const = default;
};

// Lens shading correction: a gain per channel on a grid over the frame,
// bilinearly interpolated. The gains come from the parameter block the tool
// sends (radial tables along eight directions from each Bayer position's
// optical centre) while register 8 bit 8 enables the stage; unity otherwise.
struct LensShadingStage {
    static constexpr int kGrid = 65;
    static constexpr std::uint32_t kRegEnable = reg::kControl, kEnableBit = kLscEnableBit;
    static constexpr std::size_t kBlockSize = 2148;

    // Older QV5310 drivers take the same tables as registers: 0x1C0..0x1CC
    // the centres of r, gr, gb, b in pixels (y << 16 | x, 13 bits each),
    // 0x1D0 the segment shift in bits 31..24, 0x1F0..0x22C the slopes (two
    // 10-bit values a register, lower index first), 0x1000..0x17FC the gain
    // tables (per position 128 registers: for each pair of segments s, s + 1
    // the eight directions, gain s in bits 0..11, s + 1 in bits 16..27).
    // Whichever form came last is in force.
    static constexpr int kCentreRegs = 4, kSlopeRegs = 16, kTableRegs = 512;

    bool set = false;
    std::array<std::vector<float>, 3> gain;  // kGrid * kGrid per channel (R, G, B)
    std::vector<std::uint8_t> block;         // the last parameter block
    bool fromRegs = false;                   // the registers came after the block
    // A change (a block, a register list of hundreds of registers, the
    // enable bit, the frame size) is worked out once, before the next frame.
    bool pending = false;
    std::array<std::uint32_t, kCentreRegs> centreRegs{};
    std::uint32_t shiftReg = 0;
    std::array<std::uint32_t, kSlopeRegs> slopeRegs{};
    std::vector<std::uint32_t> tableRegs = std::vector<std::uint32_t>(kTableRegs, 0);
    bool enabled = false;
    int width = 0, height = 0;

    // A table set directly (tests): replaces whatever the block gave.
    void setTable(const std::array<std::vector<float>, 3>& g) {
        gain = g;
        set = true;
        pending = false;
    }
    bool setBlock(const std::uint8_t* p, std::size_t n);  // false: too short, ignored
    bool writeRegister(std::uint32_t address, std::uint32_t value);
    void setFrameSize(int w, int h);
    // Gain of channel c at u, v in 0..1 of the frame.
    float at(int c, float u, float v) const;
    // Gains of channel c along the row at v, at the centres of `w` pixels.
    void row(int c, float v, int w, float* out) const;
    bool operator==(const LensShadingStage&) const = default;

    // Works the gains out from what changed since; the model calls it before
    // it renders.
    void refresh();

private:
    void fromBlock();
    bool writeTableRegister(std::uint32_t address, std::uint32_t value);
    // The block the registers describe (centres normalised to this frame).
    std::vector<std::uint8_t> registerBlock() const;
};

// White balance gains. With the automatic mode on (the camera's default) the
// gains follow the grey world of the pixels inside the white zone; with it off
// the gains last written are used (unity until written).
//
// The white zone is the camera's own band around its sensor's white points
// until the zone registers are written (or a configuration file gives the
// zone's keys). From then on the zone is what they describe, tested on the
// statistics the camera gathers for white balance: the picture after black
// level and shading, through the gamma curve, before the gains and the colour
// matrix, in 8 bits, as the picture shows with white balance off and a
// neutral matrix. A pixel is white when its Y and its ratios R/G, B/G,
// (R+B)/G, (R-B)/G and (R/G)x(B/G) all lie within their bounds; the gains
// make the mean of the white pixels grey. When no pixel is white, the gains
// of the AUTO scene apply.
//
// Registers 0x2EC..0x308: 0x2EC max Y << 16 | min Y; then the (R+B)/G,
// (R-B)/G, R/G and B/G bounds as max << 16 | min (signed 16-bit, x 128);
// 0x300 and 0x304 the product's min and max (x 128); 0x308 holds 255.
struct WhiteBalanceStage {
    static constexpr std::uint32_t kFirstReg = reg::kAwbZone, kLastReg = reg::kAwbZoneLast;
    static constexpr int kZoneRegs = int((kLastReg - kFirstReg) / 4 + 1);
    bool automatic = true;
    bool manualSet = false;
    Rgb manual{1, 1, 1};
    Rgb current{1, 1, 1};  // the gains in force after the last render
    bool zoneSet = false;
    std::uint32_t regs[kZoneRegs] = {};
    Rgb autoScene{119 / 128.0f, 1, 262 / 128.0f};  // the AUTO scene's gains (power-on values)

    Rgb gains() const { return automatic ? current : (manualSet ? manual : Rgb{1, 1, 1}); }
    bool writeRegister(std::uint32_t address, std::uint32_t value);
    // Whether the 8-bit statistics values r, g, b are white by the registers' zone.
    bool white(float r, float g, float b) const;
    bool operator==(const WhiteBalanceStage&) const = default;
};

// A 3 x 3 matrix the ISP takes from five registers (nine coefficients x 256,
// 12-bit two's complement, packed in pairs) or from a set of three, one per
// light (D65, CWF, A: 27 signed 16-bit coefficients x 256 in one request),
// blended for the light white balance sees. The later of the two wins.
struct MatrixStage {
    enum class Source { Default, Registers, PerLight };
    Source source = Source::Default;
    Mat3 fallback{};  // until written
    Mat3 regMatrix{};
    std::array<Mat3, 3> perLight{};
    std::uint32_t regs[5] = {};

    bool writeRegister(std::uint32_t first, std::uint32_t address, std::uint32_t value);
    void fromRegisters();
    bool setPerLight(const std::uint8_t* p, std::size_t n);  // false: too short, ignored
    // The matrix in force when white balance needs a red gain of `redGain`.
    Mat3 matrix(float redGain) const;
    bool operator==(const MatrixStage&) const = default;
};

// Colour interpolation (QV5320) by the 6-byte block of ISP_IOC_SET_CI_PARAM:
// the edge threshold, the frequency threshold and the frequency blend, 16
// bits each. Off (a perfect demosaic) until a block is written; then the
// colours of each pixel are rebuilt from the Bayer mosaic (R G / G B, R at
// the top left): green at a red or blue site along the direction of the
// smaller gradient where the two gradients (12-bit codes) differ by more
// than the edge threshold, from both directions otherwise; red and blue
// from their neighbours, plus blend/16 of green's detail where that detail
// exceeds the frequency threshold (codes).
struct ColourInterpolationStage {
    static constexpr std::size_t kBlockSize = 6;
    static constexpr int kBlendUnit = 16;
    bool set = false;
    int edgeTh = 0, freqTh = 0, blend = 0;
    bool setBlock(const std::uint8_t* p, std::size_t n);  // false: too short, ignored
    bool operator==(const ColourInterpolationStage&) const = default;
};

// Dynamic range compression: a local gain on the linear sensor data, 12-bit.
// The A table is the gain by the mean level of a pixel's neighbourhood (16
// segments of 256 codes), relative to the gain of the brightest
// neighbourhood, which keeps its level; left of its first point the first
// point's value holds. The lift saturates towards full scale (level x with
// gain g becomes x g / (1 + x (g - 1))), so it never clips a pixel. The F
// table is then the global tone curve over the lifted level (log segments
// of 256, 256, 512, 1024 and 2048 codes). The strength (bits 0..9 of
// register 0x3D0, 255 = all of it) scales both. Registers: F index
// 0x3B0..0x3BC and values 0x1900..0x197C, A index 0x3C0..0x3CC and values
// 0x1980..0x19FC. An index byte holds the segment's first point number in
// bits 0..4 and its exponent (2^e points) in bits 5..7; a point sits at the
// right end of its piece. Off until both tables and a strength are
// written. (The pre-gamma table the page also writes is kept by the camera
// without effect here.)
struct DrcStage {
    static constexpr int kMax = 4095;
    static constexpr int kGrid = 16;  // neighbourhood blocks across and down
    static constexpr int kFullStrength = 255;
    static constexpr std::uint32_t kStrengthMask = 0x3FF;
    std::uint32_t fIndex[4] = {}, aIndex[4] = {};
    std::uint32_t fValues[reg::kDrcTablePoints] = {}, aValues[reg::kDrcTablePoints] = {};
    bool fSet = false, aSet = false;
    int strength = 0;
    std::vector<float> f, a;  // kMax + 1 entries: the tone curve in codes, the gain table as written

    bool writeRegister(std::uint32_t address, std::uint32_t value);
    bool on() const { return fSet && aSet && strength > 0; }
    // The gain on a pixel of linear level x (1 = full scale) whose
    // neighbourhood has the mean level `local`.
    float gain(float x, float local) const;
    bool operator==(const DrcStage&) const = default;

private:
    void fromRegisters();
};

// Colour matrix: registers 0x438..0x448; identity until written.
struct ColourMatrixStage : MatrixStage {
    static constexpr std::uint32_t kFirstReg = reg::kColourMatrix;
    ColourMatrixStage() { fallback = regMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
    bool writeRegister(std::uint32_t address, std::uint32_t value) {
        return MatrixStage::writeRegister(kFirstReg, address, value);
    }
};

// RGB to YCbCr: registers 0x44C..0x45C; the standard full-range matrix until
// written.
struct YcbcrStage : MatrixStage {
    static constexpr std::uint32_t kFirstReg = reg::kYuvMatrix;
    YcbcrStage() {
        fallback = regMatrix = {76 / 256.f,  150 / 256.f,  30 / 256.f, -44 / 256.f, -84 / 256.f,
                                128 / 256.f, 128 / 256.f, -108 / 256.f, -20 / 256.f};
    }
    bool writeRegister(std::uint32_t address, std::uint32_t value) {
        return MatrixStage::writeRegister(kFirstReg, address, value);
    }
};

// Gamma: 12-bit linear in, 8-bit out. A default sRGB-like curve until a table
// is written: 32 points over 16 segments of 256 input codes. Registers
// 0x3E4..0x3F0 hold the index of each segment's first point (one byte per
// segment), 0x3F4 the point count of each segment as a power of two (two bits
// per segment), 0x1800..0x183C the 32 output values (two 16-bit values each).
struct GammaStage {
    static constexpr std::uint32_t kRegStart = reg::kGammaIndex, kRegExponents = reg::kGammaExponents;
    static constexpr std::uint32_t kRegValues = reg::kGammaValues, kRegValuesLast = reg::kGammaValuesLast;
    bool set = false;
    std::vector<float> lut;  // 4097 entries, input code 0..4096 -> 0..255
    std::uint32_t index[5] = {};    // 0x3E4..0x3F4
    std::uint32_t values[16] = {};  // 0x1800..0x183C
    bool indexSet = false, valuesSet = false;

    GammaStage();
    bool writeRegister(std::uint32_t address, std::uint32_t value);
    void fromRegisters();
    void setPoints(const std::vector<std::pair<int, int>>& points);  // (x 0..4096, value 0..255)
    float apply(float lin01) const {
        float x = lin01 <= 0 ? 0 : lin01 >= 1 ? 4096.0f : lin01 * 4096.0f;
        int i = int(x);
        if (i >= 4096) return lut[4096];
        float f = x - i;
        return lut[i] + (lut[i + 1] - lut[i]) * f;
    }
    // Output change per unit of linear input at lin01.
    float slope(float lin01) const;
    // How steep the curve is in relative terms where it gives `out` (0..255):
    // d ln(out) / d ln(in), 1 for a linear table, about 0.45 for the default.
    float logSlopeAt(float out) const;
    bool operator==(const GammaStage&) const = default;
};

// Raw noise reduction: noise up to a threshold in sensor codes is removed,
// so the output noise of a pixel whose sensor noise is sigma codes becomes
// sigma^2 / sqrt(sigma^2 + T^2). T is the first of the four thresholds in
// registers 0x12C..0x138 (0x13C holds the order word 0x4321; the QV5320
// takes T itself by its raw NR request). With the driver's auto adjust on
// (the camera's default), the gain-indexed set table decides instead: the
// set of the highest level whose gain threshold the sensor gain reaches
// (below the first threshold, level 0) gives T (QV5310 family: nl_raw x 301
// >> 16; QV5320: nl_raw itself), the saturation (saturation_lvl, 128 = x1)
// and a sharpening amount (sp_lvl / 32 on the QV5310 family, / 64 on the
// QV5320, added to the user control's unsharp mask). Off until written.
struct NoiseReductionStage {
    static constexpr std::uint32_t kFirstReg = reg::kRawNr, kLastReg = reg::kRawNr + 16;
    static constexpr int kLevels = kAdjLevels;
    std::uint32_t regs[5] = {};
    bool autoAdjust = true;
    bool tableSet = false;
    bool rawIsThreshold = false;  // QV5320: nl_raw is T
    float sharpenUnit = 32;
    int gainTh[kLevels] = {};
    int nlRaw[kLevels] = {};
    int spLvl[kLevels] = {};   // 0 where the table was too short to hold them
    int satLvl[kLevels] = {};  // 128 where the table was too short

    // The driver's gain thresholds before a set table arrives: those of the
    // gains 1.5x, 2x, 4x ... 256x.
    static constexpr int kPowerOnGainTh[kLevels] = {96, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};

    bool writeRegister(std::uint32_t address, std::uint32_t value);
    // The set table in `chip`'s layout; a table too short for the gain
    // thresholds and nl_raw is ignored, one too short for the later fields
    // leaves them neutral.
    bool setTable(const std::uint8_t* p, std::size_t n, Chip chip);
    // The level whose set is in force at `sensorGain`, or -1 when none is.
    int activeLevel(int sensorGain) const;
    // The level a gain selects, whether or not a set is in force: the
    // highest whose threshold it reaches (level 0 below the first), by the
    // table's thresholds or, before one arrives, the power-on ones.
    int levelOf(int gain) const;
    float threshold(int sensorGain) const;  // in 12-bit sensor codes
    float saturation(int sensorGain) const;  // x1 = 1
    float sharpenAmount(int sensorGain) const;
    bool operator==(const NoiseReductionStage&) const = default;
};

// Post noise reduction by the block of ISP_IOC_SET_MRNR_PARAM (62 words,
// link/codes.h): an edge-preserving filter on the luma. Each luma sample
// moves towards those of its eight neighbours whose difference from it looks
// like noise (at most the threshold); a larger difference (an edge, a
// detail) takes no part, so edges stay sharp. The threshold is kSigmas times
// the noise level of the finest band at the sample's tone (the band's eight
// Y levels in 1/64 code sit at the tones 15 + 32 k, straight between them);
// the strength is that band's Y_Nr_Str in 1/16 (16: the sample becomes the
// mean of itself and the neighbours that take part, all of them counted).
// The coarser bands, the chroma levels and the frequency and tone weights
// are kept by the camera without effect here.
//
// The driver keeps one block per gain level. A block received is filed
// under the level being tuned: while auto adjust is off, the level a gain at
// the exposure loop's limit selects (the auto adjust page tunes a level by
// limiting the gain to its threshold); while it is on, the level the live
// gain selects. With auto adjust on, the block of the level the live gain
// selects is in force (none while no block was filed for it); with it off,
// the last block received. Off until a block or a configuration's MRNR keys
// arrive.
struct PostNrStage {
    static constexpr int kLevels = kAdjLevels, kTones = 8;
    static constexpr int kNoiseUnit = 64;     // noise levels per code
    static constexpr int kStrengthUnit = 16;  // Y_Nr_Str of the full filter
    static constexpr float kSigmas = 3.0f;
    struct Block {
        bool set = false;
        std::array<int, kTones> y{};  // the finest band's Y noise levels, 1/64 code
        int strength = 0;             // 1/16
        // The threshold in codes at luma `tone` (0..255).
        float threshold(float tone) const;
        float weight() const;  // 0..1
        bool operator==(const Block&) const = default;
    };
    Block last;
    std::array<Block, kLevels> levels{};

    // The block's words into `level`'s set and the last block; false for a
    // block too short (ignored).
    bool setBlock(const std::uint8_t* p, std::size_t n, int level);
    // The block in force, or nullptr: `level` is the one the live gain selects.
    const Block* inForce(bool autoAdjust, int level) const;
    bool operator==(const PostNrStage&) const = default;
};

// Hue and saturation by hue area: eight areas of the UV plane, area k centred
// at 22.5 + 45 k degrees, angles measured from +Cb towards +Cr (area 0 holds
// blue-magenta, 2 red-magenta, 3 red-yellow ... 6 green-cyan). Register
// 0x488 + 4 k: bits 0..7 the hue turn in degrees (signed, positive turns
// towards +Cr), bits 16..23 the saturation (128 = x1). Between area centres
// both are blended linearly. Neutral until one of the registers is written.
// The driver reaches the same areas with two 8-byte requests, one byte per
// area: the hues (signed) and the saturations.
struct HueSaturationStage {
    static constexpr std::uint32_t kFirstReg = reg::kHueAreas;
    static constexpr int kAreas = int(reg::kHueAreaCount);
    static constexpr std::uint32_t kNeutral = 128u << 16;
    bool set = false;
    std::uint32_t regs[kAreas] = {};

    bool writeRegister(std::uint32_t address, std::uint32_t value);
    // The driver's requests: one byte per area into the hue (bits 0..7) or
    // the saturation (bits 16..23); false for a payload shorter than 8 bytes.
    bool setAreaBytes(const std::uint8_t* p, std::size_t n, int shift);
    // What the driver answers: the hue or saturation bytes of the areas.
    void areaBytes(std::uint8_t* out, std::size_t n, int shift) const;
    int hue(int area) const { return int(std::int8_t(std::uint8_t(regs[area]))); }
    int saturation(int area) const { return int((regs[area] >> 16) & 0xFF); }
    // Turns and scales one chroma vector (cb, cr around 0).
    void apply(float& cb, float& cr) const;
    bool operator==(const HueSaturationStage&) const = default;
};

// Chroma suppression: a gain on chroma by the pixel's luma (256 = x1), applied
// to pixels whose chroma magnitude squared, (Cb-128)^2 + (Cr-128)^2, is at most
// the threshold, while register 8 bit 30 is set. Registers: 0x4D0 input points
// i1..i4 (one byte each), 0x4D4 o0 (bits 0..8) and o1 (bits 16..23), 0x4D8 o4
// (bits 0..8), 0x4DC slope0 | slope1 << 16, 0x4E0 slope3 | slope4 << 16
// (8.8), 0x4E4 the Cb threshold | the Cr threshold << 16 (the larger is used).
// The curve: o0 rising by slope0 up to i1; o1 rising by slope1 from i1 up to
// 256 at i2; 256 from i2 to i3; falling by slope3 from i3 to i4; o4 falling by
// slope4 from i4; limited to 0..511.
struct ChromaSuppressionStage {
    static constexpr std::uint32_t kFirstReg = 0x4D0, kLastReg = 0x4E4;
    static constexpr std::uint32_t kRegEnable = 8, kEnableBit = 1u << 30;
    bool enabled = false;
    std::uint32_t regs[6] = {};

    bool writeRegister(std::uint32_t address, std::uint32_t value);
    bool active() const { return enabled; }
    int gain(int luma) const;  // 256 = x1
    int threshold() const;
    bool operator==(const ChromaSuppressionStage&) const = default;
};

// Contrast enhancement (QV5320) by the 28-byte block of
// ISP_IOC_SET_CE_PARAM: seven 32-bit values, the block counts across of its
// two grids, then down, the blend, the threshold and the strength. The
// luma's local mean is taken on both grids (interpolated between block
// centres) and blended, blend/255 of the first grid's; a pixel's distance
// from that mean beyond the threshold is raised by strength/128. Off until
// a block is written.
struct ContrastStage {
    static constexpr std::size_t kBlockSize = 28;
    static constexpr int kMaxBlocks = 16;
    static constexpr float kBlendUnit = 255.0f, kStrengthUnit = 128.0f;
    bool set = false;
    int across[2] = {1, 1}, down[2] = {1, 1};
    float blend = 0, threshold = 0, gain = 0;
    bool setBlock(const std::uint8_t* p, std::size_t n);  // false: too short, ignored
    bool operator==(const ContrastStage&) const = default;
};

// Sharpening (QV5320) by the 256-byte block of ISP_IOC_SET_SHARPEN_PARAM;
// off until a block is written. Six directional high-pass filters (5 x 5,
// 3 x 3, two 1 x 5 down, two 5 x 1 across) run on the luma, or on the luma
// after the Gaussian pre-filter where a filter's use-LPF flag is set. Each
// response is scaled by gain >> shift, cored by TH, scaled by its peaking
// gain (16 = x1) and clipped to its bright / dark halo clips; the sum is
// shaped by the nonlinear gain curve and weighted by the edge weight curve
// where those are enabled, scaled by the global peaking gain and clipped to
// the global halo clips, and added to the luma.
struct SharpenStage {
    static constexpr std::size_t kBlockSize = 256;
    static constexpr int kFilters = 6, kRadius = 2, kSide = 5;
    struct Filter {
        bool on = false, lpf = false;
        float k[kSide * kSide] = {};  // coefficients on the 5 x 5 neighbourhood, row-major
        float scale = 0, th = 0, bright = 0, dark = 0;  // gain >> shift x peaking, coring, clips
        bool operator==(const Filter&) const = default;
    };
    bool set = false;
    Filter filters[kFilters];
    float gauss[kSide * kSide] = {};  // normalised by its shift
    float peaking = 1, bright = 0, dark = 0;
    bool nonlinearOn = false, edgeWeightOn = false;
    float nonlinear[256] = {}, edgeWeight[256] = {};  // the curves at each input code

    bool setBlock(const std::uint8_t* p, std::size_t n);  // false: too short, ignored
    bool usesLpf() const;
    // The detail added to the luma at a pixel; `luma` and `lpf` point at the
    // pixel in planes `stride` wide with kRadius pixels around it.
    float detail(const float* luma, const float* lpf, int stride) const;
    bool operator==(const SharpenStage&) const = default;
};

// The end-user picture controls, 0..255 with 128 neutral.
struct UserControlsStage {
    int brightness = 128, contrast = 128, hue = 128, saturation = 128, sharpness = 128, denoise = 128;
    float contrastGain() const { return contrast / 128.0f; }
    float saturationGain() const { return saturation / 128.0f; }
    float hueRadians() const { return (hue - 128) / 128.0f * 3.14159265f / 3; }  // +-60 degrees
    float sharpenAmount() const { return (sharpness - 128) / 64.0f; }           // -2..+2
    float noiseScale() const { return 1.5f - denoise / 256.0f; }                 // 1.5 .. 0.5
    bool operator==(const UserControlsStage&) const = default;
};

// Every stage, in pipeline order.
struct IspStages {
    BlackLevelStage blc;
    LensShadingStage lsc;
    NoiseReductionStage nr;
    ColourInterpolationStage ci;
    DrcStage drc;
    WhiteBalanceStage wb;
    ColourMatrixStage ccm;
    GammaStage gamma;
    YcbcrStage ycc;
    HueSaturationStage hueSat;
    ChromaSuppressionStage chromaSupp;
    ContrastStage ce;
    SharpenStage sharpen;
    PostNrStage postNr;  // on each frame's luma, its noise included
    UserControlsStage user;

    // Offers a register write to every stage (register 8 holds the enables of
    // several); false when none keeps it.
    bool writeRegister(std::uint32_t address, std::uint32_t value);
    bool operator==(const IspStages&) const = default;
};

}  // namespace qv::sim
