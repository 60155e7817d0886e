#pragma once
// Lens shading correction: calibration from a flat field, the correction the
// ISP applies (simulated with its integer arithmetic), the display demosaic,
// the parameter block and register lists, and the keys of section "LS".
//
// Bayer positions and colours. Everything stored or sent is indexed by the
// pixel's position in its 2 x 2 cell, named as for an RGGB sensor:
// position 0 "r" (even x, even y), 1 "gr" (odd x, even y), 2 "gb" (even x,
// odd y), 3 "b" (odd x, odd y). The calibration works by colour (0 R, 1 Gr,
// 2 Gb, 3 B; Gr is the green on red rows). The start pixel (0 R, 1 Gr, 2 Gb,
// 3 B: the colour of pixel (0, 0)) links the two: the colour at position p
// is p XOR startPixel.
//
// Directions (screen orientation, y down): 0 left, 1 top-left corner, 2 up,
// 3 top-right corner, 4 right, 5 bottom-right corner, 6 down, 7 bottom-left
// corner. Corner directions aim at the actual image corners.
//
// Fixed point: gains are 8.8 (256 = 1.0); samples of the correction are 20-bit
// (8-bit value << 12); centres are normalised so that 1024 = image width (x)
// or height (y).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/reglist.h"
#include "link/codes.h"
#include "imaging/image.h"

namespace qv::analysis {

constexpr int kLscPositions = 4;
constexpr int kLscDirections = 8;
constexpr int kLscSegments = 32;
constexpr int kLscTableSize = kLscDirections * kLscSegments;  // 256, direction-major
constexpr const char* kLscSection = "LS";
// The largest picture the page accepts (its working buffers hold 16,000,000 pixels).
constexpr long kLscMaxPixels = 16000000;
// The smallest: the centre search's windows are W/32 x H/32 around each point,
// so a narrower or lower picture would measure no level at all.
constexpr int kLscMinSide = 32;

// The calibration's own messages (the page shows them as they are).
constexpr const char* kLscNoImage = "Please load an image first!";
constexpr const char* kLscCentreError = "Center coordinate value are error!";
constexpr const char* kLscTooLarge = "The picture is larger than 16000000 pixels";
constexpr const char* kLscTooSmall = "The picture is smaller than 32 x 32 pixels";

using LscTable = std::array<std::uint16_t, kLscTableSize>;  // index = direction * 32 + segment
using LscSlopes = std::array<std::uint16_t, kLscDirections>;

// The page's model, indexed by position (r, gr, gb, b). This is what the cfg
// keys, the parameter block and the register lists carry.
struct LscModel {
    int segrds = 15;                                  // segment of a pixel = d^2 >> segrds
    std::array<std::array<std::int32_t, 2>, 4> centre{};  // x, y normalised to 1024
    std::array<LscSlopes, 4> mxtn{};                  // 8.8 slopes locating the corner diagonals
    std::array<LscTable, 4> rdsparam{};               // gain tables, 8.8
    int adjust = 0;                                   // lsc_adjust: elliptic term strength of the preview
    std::array<std::int32_t, 5> vepm{};               // kx, x0, ky, y0, offset
    int enable = 0;                                   // bit 8 of ISP register 8

    bool operator==(const LscModel&) const = default;
};

// The defaults of section "LS" (what a file without the keys gives).
LscModel lscDefaultModel();

// Reads the keys of section "LS" (missing keys keep their defaults; list
// items beyond the given ones keep the default values).
LscModel lscLoadKeys(const KeyReader& read);
// The keys in the page's writing order: enable, lsc_ctr_r/gr/gb/b
// ("%d, %d"), lsc_segrds, lsc_mxtn_* ("%d" then ",%d"), lsc_rdsparam_* ("%d,"
// per value, a trailing comma), lsc_adjust, lsc_vepm.
KeyTexts lscSaveKeys(const LscModel& model);

inline int lscPositionAt(int x, int y) { return (x & 1) | ((y & 1) << 1); }
inline int lscColourAt(int startPixel, int x, int y) { return lscPositionAt(x, y) ^ (startPixel & 3); }
// The position where colour c lies (the same XOR: the table is its own inverse).
inline int lscPositionOfColour(int startPixel, int colour) { return colour ^ (startPixel & 3); }

// Reduces a picture to its Bayer mosaic under the start pixel: R sites keep R,
// Gr and Gb sites G, B sites B. W x H bytes, rows top to bottom.
std::vector<std::uint8_t> lscRemosaic(const BgrImage& image, int startPixel);

// What steers an analysis.
struct LscOptions {
    int startPixel = 0;   // colour of pixel (0, 0): 0 R, 1 Gr, 2 Gb, 3 B
    bool manual = false;  // false: default setting, true: manual setting
    int centerType = 4;   // centre marker: 0 R, 1 G, 2 B, 3 all, 4 automatic
    int smooth = 1;       // radial smoothing kernel: 0 three taps, 1 five taps
    std::array<int, 8> weights{100, 100, 100, 100, 100, 100, 100, 100};  // per direction (percent, 50..100)
    int segRadius = 0;    // segment shift; 0 chooses it from the Gr centre
    // Typed centres in picture pixels: R, both greens, B. Used in the manual
    // setting with a marker other than automatic.
    std::array<int, 2> editR{0, 0}, editG{0, 0}, editB{0, 0};
};
// The weight edits clamp on Enter: below 50 gives 50, above 100 gives 100.
int lscClampWeight(int percent);

// The centre edit boxes filled from the model after "Grab Image": position
// r's centre for the R pair, gr's for G, b's for B, each
// min(trunc(normalised * W / 1024), W - 1) (likewise with H).
struct LscCentreEdits {
    std::array<int, 2> r{0, 0}, g{0, 0}, b{0, 0};
};
LscCentreEdits lscCentreEdits(const LscModel& model, int W, int H);
// A centre typed into an edit box and confirmed with Enter: 0 or below
// becomes 1, limit (W for x, H for y) or above becomes limit - 1.
int lscClampCentreEdit(int value, int limit);

// The calibration of one flat field, indexed by colour (R, Gr, Gb, B).
struct LscCalibration {
    bool ok = false;
    std::string error;  // "Center coordinate value are error!" for a manual centre of 0 or below
    int shift = 0;      // segment shift used for every colour
    int band = 0;       // half-width of the sampling bands in pixels
    std::array<std::array<int, 2>, 4> pixelCentre{};  // optical centre in pixels
    std::array<std::array<std::int32_t, 2>, 4> centre{};  // normalised to 1024
    std::array<int, 4> level{};                       // L[c]: the flat level at the centre
    std::array<LscSlopes, 4> mxtn{};
    std::array<LscTable, 4> table{};
    // Samples per colour, direction and segment (diagnostics; the JSON shows it).
    std::array<std::array<std::uint32_t, kLscTableSize>, 4> count{};
};

// Fills the entries of a gain table that received no samples (0). The empty
// segments after a direction's outermost measured one (beyond the picture's
// edge) follow the rise of the neighbouring directions that measured them
// (scaled to meet the direction's last measured gain), or, without such a
// neighbour, the line through the direction's two outermost measured gains;
// both kept within 1 .. the table's largest measured gain. Every other empty
// entry takes the next non-zero entry after it in table order, so a whole run
// of empty segments is filled. A table without any sample stays 0.
void lscFillEmptySegments(LscTable& table);

// Calibrates a W x H mosaic (bytes). options.segRadius > 0 forces the shift.
LscCalibration lscCalibrate(const std::uint8_t* mosaic, int W, int H, const LscOptions& options);

// The ISP's divider: numerator / denominator with its shifting and masking.
// bits20 false: 8-bit mode (zero denominator 255, numerator masked to 16 bits);
// true: 20-bit mode (zero denominator 4095, numerator masked to 20 bits).
std::int32_t lscIspDivide(std::int64_t numerator, std::int64_t denominator, bool bits20);

// The ISP's correction of 20-bit samples (W x H, mosaic order) with the
// model's tables, position by position (pixel (x, y) uses the tables of its
// position). enable false copies the samples. Output clamped to 0..0xFFFFF.
void lscCorrect(const std::uint32_t* in, std::uint32_t* out, int W, int H, const LscModel& model, bool enable = true);

// The gain (8.8) the ISP applies at pixel (x, y) (radial tables blended over
// the pixel's octant, times the elliptic term / 256); for tests and charts.
std::int64_t lscGainAt(const LscModel& model, int W, int H, int x, int y);

// The display demosaic: a W x H mosaic of bytes to a colour picture.
BgrImage lscDemosaic(const std::uint8_t* mosaic, int W, int H, int startPixel);

// What one "Analysis" produces.
struct LscAnalysis {
    bool ok = false;
    std::string error;  // "Please load an image first!" or "Center coordinate value are error!"
    int width = 0, height = 0;
    LscCalibration calibration;
    // The centre edit boxes afterwards: pixel centres of the colours at
    // positions r (R edits), gr (G edits) and b (B edits).
    std::array<int, 2> editR{0, 0}, editG{0, 0}, editB{0, 0};
    BgrImage source;     // the demosaiced flat field ("Image")
    BgrImage corrected;  // the preview of the ISP's correction ("Result")
    std::vector<std::uint32_t> correctedSamples;  // 20-bit, mosaic order
};

// Runs the whole analysis of a grabbed picture: re-mosaic, calibration,
// storing the results in `model` by position (segrds, centre, mxtn, rdsparam;
// adjust, vepm and enable are kept), the display picture and the preview of
// the correction. On failure the model keeps its previous tables; with a bad
// manual centre the segment shift becomes options.segRadius, as on the page.
// `progress` (when given) hears the share done, 0..100, after each stage; it
// is called on the thread that runs the analysis.
LscAnalysis lscAnalyse(const BgrImage& image, const LscOptions& options, LscModel& model,
                       const std::function<void(int percent)>& progress = {});

// ---- what goes to the camera -------------------------------------------------

constexpr std::size_t kLscParamBlockSize = 2148;
// segment shift (1 byte), 3 reserved zero bytes, centres r, gr, gb, b (x, y as
// signed 32-bit), mxtn r, gr, gb, b (8 x u16 each), rdsparam r, gr, gb, b
// (256 x u16 each, direction-major); little-endian, no padding.
std::vector<std::uint8_t> lscParamBlock(const LscModel& model);
// The camera's side: reads a parameter block into the model's segment shift,
// centres, slopes and tables (adjust, vepm and enable are left as they are).
// False, model untouched, when fewer than kLscParamBlockSize bytes arrive.
bool lscParseParamBlock(const std::uint8_t* data, std::size_t size, LscModel& model);


// Driver codes and Init values that differ between the two pages.
struct LscChipCodes {
    std::uint32_t setParam;                    // parameter block request
    std::uint32_t getSensorMode, setSensorMode;
    std::uint32_t getDrcStrength, setDrcStrength;
    std::uint32_t getAdjustEnable, setAdjustEnable;
    std::uint32_t getFunc48, setFunc48;
    bool touchesAutoContrast;                  // QV5320 leaves auto contrast alone
    bool versionDependent;                     // QV5310: register lists below driver 1.2.3
};
LscChipCodes lscChipCodes(Chip chip);
// The codes both pages share (AE_IOC_..., AWB_IOC_...) and kLscEnableBit
// are in link/codes.h.

// The register writes of "Init" after the driver values are shared with the
// white balance page: calibrationInitRegisters(chip, InitPage::LensShading,
// ...) in analysis/ispinit.h.

// The four register lists of the QV5310 page for drivers below 1.2.3: the
// first holds register 8 (| 0x100), 0x1D0 (shift << 24 | low 24 bits of its
// current value), the centres in pixels at 0x1C0..0x1CC, the mxtn pairs at
// 0x1F0..0x22C and the r table at 0x1000; the gr, gb and b tables follow at
// 0x1200, 0x1400 and 0x1600 (one register per segment pair and direction).
std::vector<std::vector<RegWrite>> lscRegisterLists(const LscModel& model, int W, int H, std::uint32_t reg8,
                                                    std::uint32_t reg1d0);

// How "Apply" reaches the camera. driverVersion = major * 100 + minor * 10 + patch.
struct LscApplyPlan {
    bool setEnableBit = true;   // read register 8, OR 0x100, write (before the block)
    bool useParamBlock = true;  // send paramBlock with paramCode
    std::uint32_t paramCode = 0;
    std::vector<std::uint8_t> paramBlock;
    std::vector<std::vector<RegWrite>> lists;  // when !useParamBlock (lists carry register 8 themselves)
};
LscApplyPlan lscApplyPlan(Chip chip, int driverVersion, const LscModel& model, int W, int H, std::uint32_t reg8,
                          std::uint32_t reg1d0);

}  // namespace qv::analysis
