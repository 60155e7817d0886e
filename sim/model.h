#pragma once
// The picture side of the simulated camera: a lab scene under a light, a
// sensor (black level, lens shading, exposure, gain, noise, 12-bit output) with
// its auto-exposure loop, and the ISP stages that turn the values the tool
// writes into a visible change.
//
// Speed: the clean picture is rendered once per change of any setting; each
// frame then only adds noise (from a table, at a per-frame offset derived from
// the seed and the frame number) and packs the output. Per-frame work
// allocates nothing.
//
// Not thread-safe; the Camera serialises calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/colour.h"
#include "sim/isp.h"
#include "sim/protocol.h"
#include "sim/scene.h"

namespace qv::sim {

struct SensorState {
    int exposure = 100;     // 0.1 ms units (the tool shows exposure / 10)
    int gain = 64;          // 1/64 steps, 64 = 1x
    int maxGain = 1024;     // 16x
    int maxExposure = 333;  // one frame at 30 fps
    int minExposure = 1;
    int black[4] = {252, 256, 256, 260};  // R, Gr, Gb, B in 12-bit codes
};

struct AeState {
    bool enabled = true;
    int targetY = 128;
    int speed = 128;     // 0..128
    int convergeTh = 10; // 5..20
    float currentY = 0;  // mean luma of the last frame
    bool converged = false;
};

class Model {
public:
    explicit Model(std::uint64_t seed, const ChipCodes& codes = kChip5330);

    void setOutput(int width, int height, bool raw);
    int width() const { return width_; }
    int height() const { return height_; }
    bool raw() const { return raw_; }
    std::size_t frameBytes() const { return std::size_t(width_) * height_ * 2; }

    // Writes one frame (frameBytes() bytes) for sequence number `seq`, then
    // lets the exposure loop take one step.
    void renderFrame(std::uint8_t* out, std::uint32_t seq);

    // The tool's side: configuration files, driver values and registers.
    void applyCfg(const std::vector<std::uint8_t>& cfg);
    void onValue(std::uint32_t code, const std::uint8_t* p, std::size_t n);
    void onRegister(std::uint32_t address, std::uint32_t value);
    bool liveValue(std::uint32_t code, std::uint8_t* out, std::size_t len) const;
    void defaultValue(std::uint32_t code, std::uint8_t* out, std::size_t len) const;

    // The lab's side: what is in front of the camera.
    void setScene(Scene s);
    Scene scene() const { return scene_; }
    void setLight(const Light& l);
    const Light& light() const { return light_; }
    void setLightLevel(float level);  // 1 = the lab's normal light
    float lightLevel() const { return level_; }
    void setLensCap(bool on);
    bool lensCap() const { return lensCap_; }
    void setNoise(bool on);  // off: clean frames (for tests of exact values)

    const SensorState& sensor() const { return sensor_; }
    const AeState& ae() const { return ae_; }
    Rgb wbGains() const { return wb_.gains(); }

    // Stages, for tests and for page issues that add their wire decoding.
    BlackLevelStage& blackLevel() { return blc_; }
    LensShadingStage& lensShading() { return lsc_; }
    WhiteBalanceStage& whiteBalance() { return wb_; }
    ColourMatrixStage& colourMatrix() { return ccm_; }
    GammaStage& gamma() { return gamma_; }
    YcbcrStage& ycbcr() { return ycc_; }
    UserControlsStage& user() { return user_; }
    void invalidate() { dirty_ = true; }

    std::string status() const;

private:
    void renderClean();
    void renderPattern(std::uint8_t* out, std::uint32_t seq);
    void buildPattern();
    void stepAe();
    void onValueImpl(std::uint32_t code, const std::uint8_t* p, std::size_t n);
    std::string stateKey() const;
    float shading(int c, float u, float v) const;
    void updateLensShading();

    std::uint64_t seed_;
    const ChipCodes* codes_;
    int width_ = 0, height_ = 0;
    bool raw_ = false;
    bool dirty_ = true, sceneDirty_ = true;
    bool noise_ = true;

    Scene scene_ = Scene::Chart;
    Light light_;
    float level_ = 1.0f;
    bool lensCap_ = false;

    SensorState sensor_;
    AeState ae_;
    BlackLevelStage blc_;
    LensShadingStage lsc_;
    WhiteBalanceStage wb_;
    ColourMatrixStage ccm_;
    GammaStage gamma_;
    YcbcrStage ycc_;
    UserControlsStage user_;
    std::uint32_t regs_[16] = {};  // 0x438..0x474 shadow (colour and YCbCr matrices)
    std::uint32_t r108_ = 0, r10c_ = 0;
    // The last lens shading parameter block and register 8's enable bit: the
    // correction gains follow the block's radial tables while the bit is set.
    std::vector<std::uint8_t> lscBlock_;
    bool lscOn_ = false;
    // Per-light matrices (D65, CWF, A) sent in one request; the ISP blends the
    // two nearest the light it sees. The later of these and the registers wins.
    bool ccTable_ = false, cvTable_ = false;
    Mat3 ccSet_[3]{}, cvSet_[3]{};
    Mat3 blendForLight(const Mat3 set[3]) const;
    std::uint32_t gammaIndex_[5] = {};    // 0x3E4..0x3F0 start fields, 0x3F4 exponents
    std::uint32_t gammaValues_[16] = {};  // 0x1800..0x183C, two 16-bit values each
    bool gammaExpSet_ = false, gammaValSet_ = false;

    std::vector<float> refl_;         // scene reflectance, 3 per pixel
    std::vector<float> shade_;        // lens fall-off, 3 per pixel
    std::vector<float> lin_;          // sensor-linear RGB after black level and shading
    std::vector<float> ycc_planes_;   // Y, Cb, Cr planes
    std::vector<std::uint16_t> clean_;  // output samples, fixed point (see .cpp)
    std::vector<std::uint16_t> amp_;    // noise amplitude per output sample
    std::vector<std::int8_t> noiseTable_;
    std::vector<std::uint8_t> pattern_;
};

}  // namespace qv::sim
