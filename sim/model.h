#pragma once
// The picture side of the simulated camera: a lab scene under a light, a
// sensor (black level, lens shading, exposure, gain, noise, 12-bit output) with
// its auto-exposure loop, and the ISP stages that turn the values the tool
// writes into a visible change.
//
// Speed: the clean picture is rendered in passes (scene, light on the sensor,
// sensor and ISP) and each pass runs again only when something it depends on
// changes; a setting the tool commits re-runs only the sensor and ISP pass.
// Each frame then only adds noise (from a table, at a per-frame offset derived
// from the seed and the frame number) and packs the output. Per-frame work
// allocates nothing.
//
// Not thread-safe; the Camera serialises calls.
#include <cstddef>
#include <algorithm>
#include <array>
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
    bool operator==(const SensorState&) const = default;
};

struct AeState {
    bool enabled = true;
    int targetY = 128;
    int speed = 128;     // 0..128
    int convergeTh = 10; // 5..20
    float currentY = 0;  // mean luma of the last frame
    bool converged = false;
    int maxGain = 0;     // the loop's own gain limit (1/64 steps), 0: the sensor's maximum
    double level = 0;    // exposure x gain / 64 the loop aims at, in fractions
    int sentExposure = -1, sentGain = -1;  // what the loop last gave the sensor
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
    // The light box (sim/lightbox.h): its levels light the lab with the
    // colour temperature and level of their mix; status shows them.
    struct LightBoxState {
        bool present = false;
        std::array<int, 4> levels{};
        int malformed = 0;
    };
    void setLightBoxPresent() { box_.present = true; }
    void setLightBoxLevels(const std::array<int, 4>& levels);
    void lightBoxMalformed() { ++box_.malformed; }
    const LightBoxState& lightBox() const { return box_; }

    const SensorState& sensor() const { return sensor_; }
    const AeState& ae() const { return ae_; }
    Rgb wbGains() const { return isp_.wb.gains(); }

    // Stages, for tests and for page issues that add their wire decoding.
    IspStages& stages() { return isp_; }
    BlackLevelStage& blackLevel() { return isp_.blc; }
    LensShadingStage& lensShading() { return isp_.lsc; }
    WhiteBalanceStage& whiteBalance() { return isp_.wb; }
    ColourMatrixStage& colourMatrix() { return isp_.ccm; }
    GammaStage& gamma() { return isp_.gamma; }
    DrcStage& drc() { return isp_.drc; }
    YcbcrStage& ycbcr() { return isp_.ycc; }
    UserControlsStage& user() { return isp_.user; }
    // After changing a stage directly: the next frame runs the ISP again.
    void invalidate() { stale(Pass::Frame); }
    // What the gamma stage takes in at pixel (x, y) of the picture: linear
    // R, G, B after black level, shading, dynamic range compression, white
    // balance and colour matrix, 1 being the stage's full scale. The lab's
    // ground truth for closed-loop measurements; zero on raw output.
    Rgb gammaInput(int x, int y);

    std::string status() const;

private:
    // The render passes, in order. A change makes its own pass and every later
    // one stale; the earlier results are kept (the scene's reflectance, the
    // light on the sensor at unit exposure).
    enum class Pass { Scene, Light, Frame, Clean };
    void stale(Pass p) { stale_ = std::min(stale_, p); }
    void renderClean();
    void lightPass();
    void rawPass();
    void statisticsPass();
    void drcPass();
    void demosaicPass();
    void contrastPass();
    void colourPass();
    struct ColourSetup;
    ColourSetup colourSetup();
    struct Row;
    Row rowBuffers();
    Row rowBuffers(std::vector<float>& store) const;
    double colourRow(int y, const ColourSetup& k, const Row& r, float* luma);
    void sensorRow(int y, const ColourSetup& k, const Row& r) const;
    double outputRow(const ColourSetup& k, const Row& r) const;
    void packRow(int y, const ColourSetup& k, const Row& r);
    void chromaRow(const ColourSetup& k, const float* Y, float* cb, float* cr) const;
    const std::vector<float>& hueSatTable();
    bool sharpening() const;
    const float* lowPass();
    void sharpenPass();
    void postNrPass();
    void postNrFrame(std::uint8_t* out);
    int postNrFilingLevel() const;
    struct Response;
    void drcRow(int y, const Response& rs, const float* green, float* gain) const;
    Response response() const;
    void renderPattern(std::uint8_t* out, std::uint32_t seq);
    void buildPattern();
    void stepAe();
    int aeMaxGain() const;
    void onValueImpl(std::uint32_t code, const std::uint8_t* p, std::size_t n);
    void setWhiteZone(const int (&th)[12]);
    float shading(int c, float u, float v) const;

    std::uint64_t seed_;
    const ChipCodes* codes_;
    int width_ = 0, height_ = 0;
    bool raw_ = false;
    Pass stale_ = Pass::Scene;
    bool noise_ = true;

    Scene scene_ = Scene::Chart;
    Light light_;
    float level_ = 1.0f;
    bool lensCap_ = false;
    LightBoxState box_;

    SensorState sensor_;
    AeState ae_;
    IspStages isp_;

    // What the last white balance statistics were taken from (the white
    // balance stage as the pass left it): a pass over the same is skipped,
    // so a change of a later stage does not count the white samples again.
    struct StatisticsInputs {
        std::uint64_t light = 0;  // lightPasses_ then
        int width = 0, height = 0;
        SensorState sensor;
        BlackLevelStage blc;
        LensShadingStage lsc;
        GammaStage gamma;
        WhiteBalanceStage wb;
        bool operator==(const StatisticsInputs&) const = default;
    };
    StatisticsInputs statisticsInputs() const;
    bool statisticsValid_ = false;
    StatisticsInputs statisticsFor_;
    std::uint64_t lightPasses_ = 0;  // irr_ renewed so many times

    std::vector<float> refl_;   // scene reflectance, 3 per pixel
    std::vector<float> irr_;    // sensor signal at unit exposure (light, lens fall-off): R, G, B planes
    std::vector<float> irrCi_;  // irr_ through the camera's demosaic, while colour interpolation is set
    std::vector<float> drcMeans_;  // DRC neighbourhood means, DrcStage::kGrid squared
    std::vector<float> luma_;   // Y before sharpening, while sharpening is on
    std::vector<float> lpf_;    // luma_ through the sharpening block's pre-filter
    static constexpr int kRowBuffers = 9;
    std::vector<float> rows_;   // the colour pass's row buffers
    std::vector<float> rows2_;  // the second half's, rendered on a thread of its own
    std::vector<float> hueSatTable_;  // see hueSatTable()
    HueSaturationStage hueSatFor_;
    std::vector<std::uint16_t> clean_;  // output samples, fixed point (see .cpp)
    std::vector<std::uint16_t> amp_;    // noise amplitude per output sample
    std::vector<std::int8_t> noiseTable_;
    std::vector<std::uint8_t> pattern_;
    // Post noise reduction, while a block is in force: each luma sample's
    // threshold in codes, the strength (131072 / 9 = the whole way to the
    // mean of nine), and
    // row buffers (three rolling rows per half, then the rows where the two
    // halves meet, taken before either is filtered).
    bool postNrOn_ = false;
    std::int16_t postNrWeight_ = 0;
    std::vector<std::uint8_t> postNrTh_;
    std::vector<std::int16_t> postNrRows_;
};

}  // namespace qv::sim
