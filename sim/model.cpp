#include "sim/model.h"

#include "sim/lightbox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace qv::sim {

namespace {

// Sensor constants.
constexpr float kSignalPerTenthMs = 0.012f;  // full-scale share per 0.1 ms for a 100 % grey at level 1
constexpr float kDnPerElectron = 0.41f;      // conversion gain at 1x (full well ~10000 e-)
constexpr float kReadNoiseE = 3.0f;          // read noise in electrons
constexpr float kFullScale = 4095.0f;

// Noise table: Gaussian with sigma 32, clipped to the int8 range (4 sigma).
constexpr std::size_t kNoiseBits = 20;
constexpr std::size_t kNoiseSize = std::size_t(1) << kNoiseBits;
constexpr int kNoiseSigma = 32;

// Fixed point of the clean output: YUV samples in 1/64 code, raw samples in
// 1/16 code; noise amplitudes in 1/16 code of the output.
constexpr int kYuvShift = 6;
constexpr int kYuvHalf = 1 << (kYuvShift - 1);  // output codes are rounded, not truncated
// Frames of this many pixels or more render in two halves at once (two cores).
constexpr std::size_t kParallelPixels = 640 * 480;
constexpr int kRawShift = 4;

// The gamma table's input codes, and the steps of the colour pass's finer
// copy of it (looked up without interpolation).
constexpr int kGammaCodes = 4096;
constexpr int kGammaSteps = 4 * kGammaCodes;

// The per-pixel loops are built twice, for AVX2 and for any x86-64, and the
// wider one is picked at run time. Neither uses FMA, so every machine renders
// the same frames.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QV_SIM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QV_SIM_VECTOR_CLONES
#endif

// The sum of n floats in 8 independent lanes (added in a fixed order, so the
// loop vectorises and the result is the same on every machine).
QV_SIM_VECTOR_CLONES
double laneSum(const float* v, int n) {
    float lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int x = 0;
    for (; x + 8 <= n; x += 8)
        for (int l = 0; l < 8; ++l) lane[l] += v[x + l];
    for (int l = 0; x < n; ++x, ++l) lane[l] += v[x];
    double sum = 0;
    for (const float f : lane) sum += f;
    return sum;
}

std::uint64_t splitmix(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Lens shading of the module: radial fall-off around an off-centre optical
// axis, a little stronger in red and weaker in blue.
constexpr float kAxisU = 0.53f, kAxisV = 0.47f;
constexpr float kShadeA[3] = {0.62f, 0.52f, 0.46f};
constexpr float kShadeB[3] = {0.30f, 0.26f, 0.22f};

// Eight colour bars for the test pattern, in Y, U, V.
constexpr std::uint8_t kBars[8][3] = {
    {235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
    {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128},
};

// The white zone: colours close to the sensor's white points from 2000 K to
// 10000 K, as (R/G, B/G), within a band of +-0.08. Looked up in a table of
// cells (the band is ten cells wide) so the statistics cost no more than a
// load per sample.
struct WhiteZone {
    static constexpr float kBand = 0.08f;
    static constexpr float kMaxRatio = 4.0f;
    static constexpr int kCells = 512;  // per axis, over 0..kMaxRatio
    std::vector<std::uint8_t> cell;

    WhiteZone() : cell(kCells * kCells, 0) {
        std::vector<std::pair<float, float>> locus;
        for (float T = 2000; T <= 10000; T += 250) {
            float x, y;
            cctToXy(T, x, y);
            Rgb s = mul(sensorMatrix(), lightRgb(x, y));
            locus.push_back({s[0] / s[1], s[2] / s[1]});
        }
        // Each segment marks the cells whose centres lie within the band.
        constexpr float kStep = kMaxRatio / kCells;
        for (std::size_t i = 0; i + 1 < locus.size(); ++i) {
            const auto [ax, ay] = locus[i];
            const float dx = locus[i + 1].first - ax, dy = locus[i + 1].second - ay;
            auto cellOf = [](float v) { return std::clamp(int(v / kStep), 0, kCells - 1); };
            for (int cy = cellOf(std::min(ay, ay + dy) - kBand); cy <= cellOf(std::max(ay, ay + dy) + kBand); ++cy)
                for (int cx = cellOf(std::min(ax, ax + dx) - kBand); cx <= cellOf(std::max(ax, ax + dx) + kBand); ++cx) {
                    const float r = (cx + 0.5f) * kStep, b = (cy + 0.5f) * kStep;
                    const float t = std::clamp(((r - ax) * dx + (b - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
                    const float ex = ax + t * dx - r, ey = ay + t * dy - b;
                    if (ex * ex + ey * ey < kBand * kBand) cell[std::size_t(cy) * kCells + cx] = 1;
                }
        }
    }
    bool inside(float r, float b) const {
        if (!(r >= 0 && r < kMaxRatio && b >= 0 && b < kMaxRatio)) return false;
        return cell[std::size_t(b * (kCells / kMaxRatio)) * kCells + std::size_t(r * (kCells / kMaxRatio))] != 0;
    }
};

const WhiteZone& whiteZone() {
    static const WhiteZone z;
    return z;
}

}  // namespace

Model::Model(std::uint64_t seed, const ChipCodes& codes) : seed_(seed), codes_(&codes) {
    noiseTable_.resize(kNoiseSize);
    std::uint64_t s = seed ^ 0xA5A5A5A5u;
    for (std::size_t i = 0; i < kNoiseSize; i += 2) {
        // Box-Muller on two uniforms.
        double u1 = (double(splitmix(s) >> 11) + 1.0) / 9007199254740993.0;
        double u2 = double(splitmix(s) >> 11) / 9007199254740992.0;
        double r = std::sqrt(-2.0 * std::log(u1));
        double a = r * std::cos(2 * M_PI * u2) * kNoiseSigma, b = r * std::sin(2 * M_PI * u2) * kNoiseSigma;
        noiseTable_[i] = std::int8_t(std::clamp(std::lround(a), -127l, 127l));
        noiseTable_[i + 1] = std::int8_t(std::clamp(std::lround(b), -127l, 127l));
    }
}

void Model::setOutput(int width, int height, bool raw) {
    if (width == width_ && height == height_ && raw == raw_) return;
    if (width != width_ || height != height_) stale(Pass::Scene);
    width_ = width;
    height_ = height;
    raw_ = raw;
    pattern_.clear();
    isp_.lsc.setFrameSize(width, height);
    stale(Pass::Frame);
}

void Model::setScene(Scene s) {
    if (s == scene_) return;
    scene_ = s;
    stale(Pass::Scene);
}
void Model::setLight(const Light& l) {
    light_ = l;
    stale(Pass::Light);
}
void Model::setLightLevel(float level) {
    level_ = std::clamp(level, 0.0f, 1000.0f);
    stale(Pass::Light);
}
void Model::setLensCap(bool on) {
    lensCap_ = on;
    stale(Pass::Light);
}
void Model::setNoise(bool on) { noise_ = on; }

void Model::setLightBoxLevels(const std::array<int, 4>& levels) {
    box_.present = true;
    box_.levels = levels;
    const BoxLight b = boxLight(levels);
    if (b.level > 0) {
        Light l;
        l.kind = Illuminant::Cct;
        l.kelvin = b.kelvin;
        setLight(l);
    }
    setLightLevel(b.level);
}

float Model::shading(int c, float u, float v) const {
    float du = u - kAxisU, dv = (v - kAxisV) * height_ / std::max(1, width_);
    // Normalised so the far corner of a 16:9 frame sits near r = 1.
    float r2 = (du * du + dv * dv) / 0.33f;
    return 1.0f / (1.0f + kShadeA[c] * r2 + kShadeB[c] * r2 * r2);
}

void Model::renderClean() {
    isp_.lsc.refresh();
    if (stale_ == Pass::Scene) renderScene(scene_, width_, height_, refl_);
    if (stale_ <= Pass::Light) lightPass();
    const std::size_t N = std::size_t(width_) * height_;
    clean_.resize(N * 2);
    amp_.resize(N * 2);
    if (raw_) {
        rawPass();
    } else {
        demosaicPass();
        statisticsPass();
        drcPass();
        colourPass();
        contrastPass();
        sharpenPass();
    }
    postNrPass();
    stale_ = Pass::Clean;
}

// The light that reaches each pixel through the lens (its fall-off included),
// in the sensor's raw colours, as a share of full scale per unit of exposure:
// three planes, R, G and B.
void Model::lightPass() {
    const int W = width_, H = height_;
    const std::size_t N = std::size_t(W) * H;
    Rgb L = light_.rgb();
    const float lv = lensCap_ ? 0.0f : level_;
    for (auto& c : L) c *= lv;
    const Mat3& S = sensorMatrix();
    irr_.resize(N * 3);
    ++lightPasses_;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            const float* p = refl_.data() + i * 3;
            const Rgb cam = mul(S, Rgb{p[0] * L[0], p[1] * L[1], p[2] * L[2]});
            for (int c = 0; c < 3; ++c) irr_[c * N + i] = cam[c] * shading(c, (x + 0.5f) / W, (y + 0.5f) / H);
        }
}

// The sensor at the current exposure and gain: signal and output codes of a
// pixel, and the noise the signal carries.
struct Model::Response {
    float expoFs;   // signal in codes per unit light
    float eScale;   // DN per electron
    float readDn2;  // read noise variance in DN^2
    int black[4];
    // The sensor's black level of channel c (0 R, 1 G, 2 B) on a row.
    float blackOf(int c, bool oddRow) const { return float(c == 0 ? black[0] : c == 2 ? black[3] : black[oddRow ? 2 : 1]); }
    // Signal (without black level) and output code of one channel.
    float signal(float irr) const { return std::max(0.0f, irr * expoFs); }
    float code(float sig, float blk) const { return std::min(kFullScale, sig + blk); }
    float noiseDn(float sig) const { return std::sqrt(eScale * sig + readDn2); }
};

Model::Response Model::response() const {
    Response r;
    const float gainX = sensor_.gain / 64.0f;
    r.expoFs = sensor_.exposure * kSignalPerTenthMs * gainX * kFullScale;
    r.eScale = kDnPerElectron * gainX;
    r.readDn2 = (kReadNoiseE * r.eScale) * (kReadNoiseE * r.eScale);
    std::copy(sensor_.black, sensor_.black + 4, r.black);
    return r;
}

// Raw output: the Bayer mosaic (R G / G B, R at the top left) in 12-bit codes;
// the exposure loop meters the green samples.
void Model::rawPass() {
    const int W = width_, H = height_;
    const std::size_t N = std::size_t(W) * H;
    const Response rs = response();
    double sumG = 0;
    std::size_t nG = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            const int c = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
            const float sig = rs.signal(irr_[c * N + i]);
            if (c == 1) {
                sumG += sig / kFullScale;
                ++nG;
            }
            clean_[i] = std::uint16_t(rs.code(sig, rs.blackOf(c, y & 1)) * (1 << kRawShift) + 0.5f);
            amp_[i] = std::uint16_t(std::min(65535.0f, rs.noiseDn(std::min(sig, kFullScale)) * 16));
        }
    ae_.currentY = isp_.gamma.apply(nG ? float(sumG / nG) : 0.0f);
}

// Automatic white balance: the grey world of the pixels inside the white zone,
// sampled on every fourth pixel of every fourth row, after black level and
// lens shading. The camera's own zone is a band around the sensor's white
// points in linear ratios; the zone of the registers is tested on the 8-bit
// statistics values (see WhiteBalanceStage).
Model::StatisticsInputs Model::statisticsInputs() const {
    return {lightPasses_, width_, height_, sensor_, isp_.blc, isp_.lsc, isp_.gamma, isp_.wb};
}

void Model::statisticsPass() {
    WhiteBalanceStage& wb = isp_.wb;
    if (!wb.automatic) return;
    if (statisticsValid_ && statisticsFor_ == statisticsInputs()) return;
    const int W = width_, H = height_;
    const std::size_t N = std::size_t(W) * H;
    const Response rs = response();
    const BlackLevelStage& blc = isp_.blc;
    // The white samples of the sampled rows from y0 (a multiple of 4) up to y1.
    struct Sums {
        double w[3] = {0, 0, 0};
        std::size_t count = 0;
    };
    const auto rowsFrom = [&](int y0, int y1) {
        Sums s;
        for (int y = y0; y < y1; y += 4)
            for (int x = 0; x < W; x += 4) {
                const std::size_t i = std::size_t(y) * W + x;
                const float u = (x + 0.5f) / W, v = (y + 0.5f) / H;
                float l[3];
                for (int c = 0; c < 3; ++c) {
                    const int off = blc.offset(c, y & 1);
                    const float dn = rs.code(rs.signal(irr_[c * N + i]), rs.blackOf(c, y & 1));
                    l[c] = std::max(dn + off, 0.0f) / (kFullScale + off) * isp_.lsc.at(c, u, v);
                }
                if (!(l[1] > 0.02f && l[0] < 0.95f && l[1] < 0.95f && l[2] < 0.95f)) continue;
                const bool white = wb.zoneSet ? wb.white(isp_.gamma.apply(l[0]), isp_.gamma.apply(l[1]),
                                                         isp_.gamma.apply(l[2]))
                                              : whiteZone().inside(l[0] / l[1], l[2] / l[1]);
                if (white) {
                    for (int c = 0; c < 3; ++c) s.w[c] += l[c];
                    ++s.count;
                }
            }
        return s;
    };
    Sums all;
    if (N >= kParallelPixels) {  // the lower half on a thread of its own
        const int half = (H / 8) * 4;
        Sums lower;
        std::thread worker([&] { lower = rowsFrom(half, H); });
        all = rowsFrom(0, half);
        worker.join();
        for (int c = 0; c < 3; ++c) all.w[c] += lower.w[c];
        all.count += lower.count;
    } else {
        all = rowsFrom(0, H);
    }
    const double* wsum = all.w;
    if (all.count > 0 && wsum[0] > 0 && wsum[2] > 0)
        wb.current = {float(wsum[1] / wsum[0]), 1.0f, float(wsum[1] / wsum[2])};
    else if (wb.zoneSet)
        wb.current = wb.autoScene;
    statisticsFor_ = statisticsInputs();
    statisticsValid_ = true;
}

// What the colour pass needs for every pixel, worked out once per render.
struct Model::ColourSetup {
    Response rs;
    float black[2][3];      // sensor black level by row parity
    float off[2][3];        // ISP black level offsets by row parity
    float scale[2][3];      // 1 / (full scale + offset)
    float m[9];             // colour matrix times the white balance gains
    float greenGain;        // for the noise: the gain the green channel sees
    float noiseGain;        // green gain x contrast x denoise
    float out[9], yOffset;  // YCbCr with contrast, brightness, hue and saturation
    float meter[3];         // the YCbCr matrix's Y row: what the exposure loop meters
    float chromaNoise;      // chroma noise relative to luma noise
    float nrT2;             // raw noise reduction threshold squared, in sensor codes
    bool chroma;            // hue areas or chroma suppression at work
    const float* hueSat;    // hue areas: (cb, cr) for integer chroma, or nullptr
    float suppress[256];    // chroma suppression gain by luma
    int suppressTh;         // ... up to this chroma magnitude squared, -1 when off
    std::vector<float> lut;    // gamma at kGammaSteps steps over the input range
    std::vector<float> slope;  // gamma slope per input code
};

Model::ColourSetup Model::colourSetup() {
    ColourSetup k;
    k.rs = response();
    for (int odd = 0; odd < 2; ++odd)
        for (int c = 0; c < 3; ++c) {
            k.black[odd][c] = k.rs.blackOf(c, odd);
            k.off[odd][c] = float(isp_.blc.offset(c, odd));
            k.scale[odd][c] = 1.0f / (kFullScale + k.off[odd][c]);
        }
    const UserControlsStage& u = isp_.user;
    const Rgb g = isp_.wb.gains();
    const Mat3 ccm = isp_.ccm.matrix(g[0]), ycc = isp_.ycc.matrix(g[0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) k.m[r * 3 + c] = ccm[r * 3 + c] * g[c];
    k.greenGain = g[1];
    const float con = u.contrastGain(), hr = u.hueRadians();
    const float sat = u.saturationGain() * isp_.nr.saturation(sensor_.gain);
    const float ch = std::cos(hr) * sat, sh = std::sin(hr) * sat;
    k.noiseGain = g[1] * con * u.noiseScale();
    // Y = (Y0 - 128) x contrast + 128 + brightness; Cb, Cr turned by the hue
    // and scaled by the saturation, around 128.
    for (int c = 0; c < 3; ++c) {
        k.meter[c] = ycc[c];
        k.out[c] = ycc[c] * con;
        k.out[3 + c] = ycc[3 + c] * ch - ycc[6 + c] * sh;
        k.out[6 + c] = ycc[3 + c] * sh + ycc[6 + c] * ch;
    }
    k.yOffset = 128.0f - 128.0f * con + float(u.brightness - 128);
    k.chromaNoise = 0.6f * sat;
    const float T = isp_.nr.threshold(sensor_.gain);
    k.nrT2 = T * T;
    k.hueSat = isp_.hueSat.set ? hueSatTable().data() : nullptr;
    k.suppressTh = isp_.chromaSupp.active() ? isp_.chromaSupp.threshold() : -1;
    for (int y = 0; y < 256; ++y) k.suppress[y] = isp_.chromaSupp.gain(y) / 256.0f;
    k.chroma = k.hueSat || k.suppressTh >= 0;
    const GammaStage& gm = isp_.gamma;
    k.lut.resize(kGammaSteps + 1);
    for (int i = 0; i <= kGammaSteps; ++i) k.lut[i] = gm.apply(float(i) / kGammaSteps);
    k.slope.resize(kGammaCodes + 1);
    for (int i = 0; i <= kGammaCodes; ++i) k.slope[i] = gm.slope(float(i) / kGammaCodes);
    return k;
}

namespace {
// By value, not by reference as std::min and std::max: a loop of these
// vectorises.
inline float maxf(float a, float b) { return a > b ? a : b; }
inline float minf(float a, float b) { return a < b ? a : b; }
inline float clamp01(float v) { return minf(maxf(v, 0.0f), 1.0f); }
inline std::uint16_t fixYuv(float v) { return std::uint16_t(minf(maxf(v, 0.0f), 255.0f) * (1 << kYuvShift) + 0.5f); }
// Capped at 255 (a noise of 16 codes) so the per-frame loop runs in 16 bits.
inline std::uint16_t fixAmp(float s) { return std::uint16_t(minf(maxf(s * 16.0f, 0.0f), 255.0f)); }
}  // namespace

// Black level, lens shading, white balance, colour matrix, gamma, YCbCr and
// the user controls, row by row, packed as U, Y0, V, Y1 in fixed point with
// the noise amplitude of each sample. With sharpening the luma is also kept
// for the sharpen pass.
// The colour pass's row buffers.
struct Model::Row {
    float* t[3];    // gamma inputs (table steps) of R, G, B; then Y, Cb, Cr
    float* slopeIn; // the green's gamma slope input
    float* noise;   // output noise of the luma
    float* lsc[3];  // lens shading gains; then the metered luma in lsc[0]
    float* drc;     // dynamic range compression gains
};

void Model::colourPass() {
    const int W = width_, H = height_;
    const std::size_t N = std::size_t(W) * H;
    const ColourSetup k = colourSetup();
    const bool keepLuma = sharpening() || isp_.ce.set;
    if (keepLuma) luma_.resize(N);
    // Rows are independent: large frames render their lower half on a second thread.
    const auto rowsFrom = [&](int y0, int y1, std::vector<float>& store) {
        const Row r = rowBuffers(store);
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            sum += colourRow(y, k, r, keepLuma ? luma_.data() + std::size_t(y) * W : nullptr);
        return sum;
    };
    double sumY = 0;
    if (N >= kParallelPixels) {
        const int half = H / 2;
        double lower = 0;
        std::thread worker([&] { lower = rowsFrom(half, H, rows2_); });
        sumY = rowsFrom(0, half, rows_);
        worker.join();
        sumY += lower;
    } else {
        sumY = rowsFrom(0, H, rows_);
    }
    ae_.currentY = float(sumY / double(N));
}


Model::Row Model::rowBuffers() { return rowBuffers(rows_); }

Model::Row Model::rowBuffers(std::vector<float>& store) const {
    const int W = width_;
    store.resize(std::size_t(W) * kRowBuffers);
    float* b = store.data();
    return {{b, b + W, b + 2 * W}, b + 3 * W, b + 4 * W, {b + 5 * W, b + 6 * W, b + 7 * W}, b + 8 * W};
}

double Model::colourRow(int y, const ColourSetup& k, const Row& r, float* luma) {
    sensorRow(y, k, r);
    const double sum = outputRow(k, r);
    if (k.chroma) chromaRow(k, r.t[0], r.t[1], r.t[2]);
    if (luma) std::copy(r.t[0], r.t[0] + width_, luma);
    packRow(y, k, r);
    return sum;
}

namespace {
// The constants of one row of the sensor loop, by value.
struct SensorConsts {
    float E, e, rd2, nr2;  // signal per unit light, DN per electron, read noise^2, NR threshold^2
    float b[3], o[3], c[3];  // sensor black, ISP black offset, 1 / (full scale + offset)
    float m[9];              // colour matrix x white balance
    float gg, ng;            // green gain; noise gain
};

// A free function over restrict pointers, so the compiler vectorises it.
QV_SIM_VECTOR_CLONES
void sensorLoop(int W, SensorConsts k, const float* __restrict i0, const float* __restrict i1,
                const float* __restrict i2, const float* __restrict g0, const float* __restrict g1,
                const float* __restrict g2, const float* __restrict dg, float* __restrict t0, float* __restrict t1,
                float* __restrict t2, float* __restrict ts, float* __restrict nz) {
    constexpr float kCodes = float(kGammaCodes), kSteps = float(kGammaSteps);
    for (int x = 0; x < W; ++x) {
        const float s0 = maxf(i0[x] * k.E, 0.0f), s1 = maxf(i1[x] * k.E, 0.0f), s2 = maxf(i2[x] * k.E, 0.0f);
        // The black level stage cannot take a code below 0: an offset beyond
        // the sensor's black leaves a dark pixel at 0.
        const float l0 = maxf(minf(s0 + k.b[0], kFullScale) + k.o[0], 0.0f) * k.c[0] * g0[x] * dg[x];
        const float l1 = maxf(minf(s1 + k.b[1], kFullScale) + k.o[1], 0.0f) * k.c[1] * g1[x] * dg[x];
        const float l2 = maxf(minf(s2 + k.b[2], kFullScale) + k.o[2], 0.0f) * k.c[2] * g2[x] * dg[x];
        t0[x] = clamp01(k.m[0] * l0 + k.m[1] * l1 + k.m[2] * l2) * kSteps + 0.5f;
        t1[x] = clamp01(k.m[3] * l0 + k.m[4] * l1 + k.m[5] * l2) * kSteps + 0.5f;
        t2[x] = clamp01(k.m[6] * l0 + k.m[7] * l1 + k.m[8] * l2) * kSteps + 0.5f;
        ts[x] = clamp01(l1 * k.gg) * kCodes;
        // Sensor noise in codes, less what the raw noise reduction removes.
        const float var = k.e * s1 + k.rd2;
        nz[x] = var / std::sqrt(var + k.nr2) * k.c[1] * g1[x] * dg[x] * k.ng;
    }
}
}  // namespace

// Dynamic range compression's neighbourhoods: the mean green level (1 = full
// scale) of each block of a DrcStage::kGrid square grid over the frame,
// sampled on every second pixel of every second row.
void Model::drcPass() {
    constexpr int G = DrcStage::kGrid;
    drcMeans_.assign(G * G, 0.0f);
    if (!isp_.drc.on() || width_ < G || height_ < G) return;
    const int W = width_, H = height_;
    const Response rs = response();
    const float* green = irr_.data() + std::size_t(W) * H;
    std::vector<int> count(G * G, 0);
    for (int y = 0; y < H; y += 2)
        for (int x = 0; x < W; x += 2) {
            const int b = (y * G / H) * G + x * G / W;
            drcMeans_[b] += std::min(1.0f, rs.signal(green[std::size_t(y) * W + x]) / kFullScale);
            ++count[b];
        }
    for (int b = 0; b < G * G; ++b) drcMeans_[b] /= float(std::max(1, count[b]));
}

// The gains of one row: each pixel's green level against the mean of its
// neighbourhood, interpolated between the block centres; 1 while the stage
// is off.
void Model::drcRow(int y, const Response& rs, const float* green, float* gain) const {
    constexpr int G = DrcStage::kGrid;
    const int W = width_;
    if (!isp_.drc.on() || drcMeans_.size() != std::size_t(G * G) || width_ < G || height_ < G) {
        std::fill(gain, gain + W, 1.0f);
        return;
    }
    const float v = std::clamp((y + 0.5f) * G / height_ - 0.5f, 0.0f, G - 1.0f);
    const int v0 = std::min(int(v), G - 2);
    const float fv = v - v0;
    float line[G];
    for (int i = 0; i < G; ++i) line[i] = drcMeans_[v0 * G + i] * (1 - fv) + drcMeans_[(v0 + 1) * G + i] * fv;
    for (int x = 0; x < W; ++x) {
        const float u = std::clamp((x + 0.5f) * G / W - 0.5f, 0.0f, G - 1.0f);
        const int u0 = std::min(int(u), G - 2);
        const float level = std::min(1.0f, rs.signal(green[x]) / kFullScale);
        // A pixel brighter than its neighbourhood is judged by its own level:
        // the edge of a bright window is not lifted as if it sat in the dark
        // room beside it (no bright halo).
        const float local = std::max(level, line[u0] + (line[u0 + 1] - line[u0]) * (u - u0));
        gain[x] = isp_.drc.gain(level, local);
    }
}

// Sensor, black level, shading, gains and colour matrix, up to the gamma's
// inputs.
void Model::sensorRow(int y, const ColourSetup& k, const Row& r) const {
    const int W = width_;
    const std::size_t N = std::size_t(W) * height_, at = std::size_t(y) * W;
    for (int c = 0; c < 3; ++c) isp_.lsc.row(c, (y + 0.5f) / height_, W, r.lsc[c]);
    const int odd = y & 1;
    SensorConsts s{k.rs.expoFs, k.rs.eScale, k.rs.readDn2, k.nrT2, {}, {}, {}, {}, k.greenGain, k.noiseGain};
    for (int c = 0; c < 3; ++c) {
        s.b[c] = k.black[odd][c];
        s.o[c] = k.off[odd][c];
        s.c[c] = k.scale[odd][c];
    }
    std::copy(k.m, k.m + 9, s.m);
    const float* i0 = (irrCi_.size() == irr_.size() && isp_.ci.set ? irrCi_ : irr_).data() + at;
    drcRow(y, k.rs, i0 + N, r.drc);
    sensorLoop(W, s, i0, i0 + N, i0 + 2 * N, r.lsc[0], r.lsc[1], r.lsc[2], r.drc, r.t[0], r.t[1], r.t[2], r.slopeIn,
               r.noise);
}

Rgb Model::gammaInput(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || raw_ || scene_ == Scene::Pattern) return {0, 0, 0};
    if (stale_ != Pass::Clean) renderClean();
    const ColourSetup k = colourSetup();
    const Row r = rowBuffers();
    sensorRow(y, k, r);
    Rgb in;
    for (int c = 0; c < 3; ++c) in[c] = (r.t[c][x] - 0.5f) / kGammaSteps;  // the row holds table steps, rounded
    return in;
}

namespace {
// The constants of the output loop, by value.
struct OutputConsts {
    float y[3], u[3], v[3], yo;  // the output matrix and the luma offset
    float e[3];                  // the metered luma's weights
};

// Gamma (table look-ups) and the output matrix over one row; the metered
// luma of each pixel goes to meter.
QV_SIM_VECTOR_CLONES
void outputLoop(int W, OutputConsts k, const float* __restrict lut, const float* __restrict slope,
                const float* __restrict ts, float* __restrict t0, float* __restrict t1, float* __restrict t2,
                float* __restrict nz, float* __restrict meter) {
    for (int x = 0; x < W; ++x) {
        // The table inputs carry their rounding.
        const float a = lut[int(t0[x])], b = lut[int(t1[x])], c = lut[int(t2[x])];
        meter[x] = k.e[0] * a + k.e[1] * b + k.e[2] * c;
        t0[x] = k.y[0] * a + k.y[1] * b + k.y[2] * c + k.yo;
        t1[x] = 128.0f + k.u[0] * a + k.u[1] * b + k.u[2] * c;
        t2[x] = 128.0f + k.v[0] * a + k.v[1] * b + k.v[2] * c;
        nz[x] *= slope[int(ts[x])];
    }
}

// U, Y0, V, Y1 of each pixel pair in fixed point, and the noise amplitude of each sample.
QV_SIM_VECTOR_CLONES
void packLoop(int W, float chromaNoise, const float* __restrict Y, const float* __restrict cb,
              const float* __restrict cr, const float* __restrict nz, std::uint16_t* __restrict out,
              std::uint16_t* __restrict amp) {
    for (int x = 0; x + 1 < W; x += 2) {
        out[2 * x] = fixYuv((cb[x] + cb[x + 1]) * 0.5f);
        out[2 * x + 1] = fixYuv(Y[x]);
        out[2 * x + 2] = fixYuv((cr[x] + cr[x + 1]) * 0.5f);
        out[2 * x + 3] = fixYuv(Y[x + 1]);
        const std::uint16_t cs = fixAmp(0.5f * (nz[x] + nz[x + 1]) * chromaNoise);
        amp[2 * x] = cs;
        amp[2 * x + 1] = fixAmp(nz[x]);
        amp[2 * x + 2] = cs;
        amp[2 * x + 3] = fixAmp(nz[x + 1]);
    }
}
}  // namespace

// Gamma and the output matrix; returns the sum of the metered luma.
double Model::outputRow(const ColourSetup& k, const Row& r) const {
    OutputConsts o;
    for (int c = 0; c < 3; ++c) {
        o.y[c] = k.out[c];
        o.u[c] = k.out[3 + c];
        o.v[c] = k.out[6 + c];
        o.e[c] = k.meter[c];
    }
    o.yo = k.yOffset;
    float* meter = r.lsc[0];  // the lens shading gains are used up by now
    outputLoop(width_, o, k.lut.data(), k.slope.data(), r.slopeIn, r.t[0], r.t[1], r.t[2], r.noise, meter);
    return laneSum(meter, width_);
}

void Model::packRow(int y, const ColourSetup& k, const Row& r) {
    const std::size_t at = std::size_t(y) * width_ * 2;
    packLoop(width_, k.chromaNoise, r.t[0], r.t[1], r.t[2], r.noise, clean_.data() + at, amp_.data() + at);
}

// Hue areas, then chroma suppression, on one row of Y, Cb, Cr.
void Model::chromaRow(const ColourSetup& k, const float* Y, float* cb, float* cr) const {
    for (int x = 0; x < width_; ++x) {
        float b = cb[x] - 128.0f, r = cr[x] - 128.0f;
        if (k.hueSat) {
            const int i = std::clamp(int(b + 128.5f), 0, 255), j = std::clamp(int(r + 128.5f), 0, 255);
            const float* m = k.hueSat + 2 * (j * 256 + i);
            b = m[0];
            r = m[1];
        }
        if (k.suppressTh >= 0 && b * b + r * r <= float(k.suppressTh)) {
            const float g = k.suppress[std::clamp(int(Y[x] + 0.5f), 0, 255)];
            b *= g;
            r *= g;
        }
        cb[x] = b + 128.0f;
        cr[x] = r + 128.0f;
    }
}

// The hue areas' mapping of every integer chroma vector, kept until the
// stage's registers change.
const std::vector<float>& Model::hueSatTable() {
    if (hueSatFor_ == isp_.hueSat && !hueSatTable_.empty()) return hueSatTable_;
    hueSatTable_.resize(256 * 256 * 2);
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i) {
            float b = float(i - 128), r = float(j - 128);
            isp_.hueSat.apply(b, r);
            hueSatTable_[2 * (j * 256 + i)] = b;
            hueSatTable_[2 * (j * 256 + i) + 1] = r;
        }
    hueSatFor_ = isp_.hueSat;
    return hueSatTable_;
}

// Colour interpolation: the colours rebuilt from the Bayer mosaic of the
// light on the sensor the way the camera's demosaic does it with the
// block's thresholds (codes at the current exposure). The two-pixel border
// keeps its full colours.
void Model::demosaicPass() {
    constexpr int R = 2;
    const ColourInterpolationStage& ci = isp_.ci;
    if (!ci.set || width_ < 4 * R || height_ < 4 * R) return;
    const int W = width_, H = height_;
    const std::size_t N = std::size_t(W) * H;
    const float codes = response().expoFs;  // codes per unit of light
    irrCi_ = irr_;
    auto site = [](int x, int y) { return (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2); };
    auto raw = [&](int x, int y) { return irr_[site(x, y) * N + std::size_t(y) * W + x]; };
    float* out[3] = {irrCi_.data(), irrCi_.data() + N, irrCi_.data() + 2 * N};
    // Green first: red and blue take green's detail from it.
    for (int y = R; y < H - R; ++y)
        for (int x = R; x < W - R; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            if (site(x, y) == 1) continue;
            const float c = raw(x, y);
            const float lh = 2 * c - raw(x - 2, y) - raw(x + 2, y), lv = 2 * c - raw(x, y - 2) - raw(x, y + 2);
            const float gh = std::fabs(raw(x - 1, y) - raw(x + 1, y)) + std::fabs(lh);
            const float gv = std::fabs(raw(x, y - 1) - raw(x, y + 1)) + std::fabs(lv);
            const float h = (raw(x - 1, y) + raw(x + 1, y)) / 2 + lh / 4;
            const float v = (raw(x, y - 1) + raw(x, y + 1)) / 2 + lv / 4;
            out[1][i] = std::max(0.0f, std::fabs(gh - gv) * codes > float(ci.edgeTh) ? (gh < gv ? h : v) : (h + v) / 2);
        }
    // Red and blue: the mean of the nearest sites of their colour (beside,
    // above and below, or on the diagonals), plus blend/16 of green's detail
    // against those sites where it exceeds the frequency threshold.
    const float w = float(ci.blend) / ColourInterpolationStage::kBlendUnit;
    for (int c : {0, 2})
        for (int y = R; y < H - R; ++y)
            for (int x = R; x < W - R; ++x) {
                if (site(x, y) == c) continue;
                const std::size_t i = std::size_t(y) * W + x;
                const bool across = site(x + 1, y) == c, down = site(x, y + 1) == c;
                const int n = across || down ? 2 : 4;
                const int dx[4] = {across ? -1 : down ? 0 : -1, across ? 1 : down ? 0 : 1, -1, 1};
                const int dy[4] = {across ? 0 : down ? -1 : -1, across ? 0 : down ? 1 : -1, 1, 1};
                float mc = 0, mg = 0;
                for (int k = 0; k < n; ++k) {
                    mc += raw(x + dx[k], y + dy[k]);
                    mg += out[1][std::size_t(y + dy[k]) * W + x + dx[k]];
                }
                mc /= float(n);
                mg /= float(n);
                const float detail = out[1][i] - mg;
                out[c][i] = std::max(0.0f, mc + (std::fabs(detail) * codes > float(ci.freqTh) ? w * detail : 0.0f));
            }
}

namespace {
// A grid's block means at (u, v) in block units, interpolated between the
// block centres.
float gridAt(const std::vector<float>& m, int across, int down, float u, float v) {
    auto axis = [](float t, int n, int& t0, float& f) {
        t = std::clamp(t - 0.5f, 0.0f, float(n - 1));
        t0 = std::min(int(t), std::max(0, n - 2));
        f = n > 1 ? t - float(t0) : 0.0f;
    };
    int u0, v0;
    float fu, fv;
    axis(u, across, u0, fu);
    axis(v, down, v0, fv);
    const int u1 = std::min(u0 + 1, across - 1), v1 = std::min(v0 + 1, down - 1);
    auto at = [&](int i, int j) { return m[std::size_t(j) * across + i]; };
    return (at(u0, v0) * (1 - fu) + at(u1, v0) * fu) * (1 - fv) + (at(u0, v1) * (1 - fu) + at(u1, v1) * fu) * fv;
}
}  // namespace

// Contrast enhancement on the luma: each pixel's distance from the blended
// local means of the two block grids, beyond the threshold, raised by the
// gain.
void Model::contrastPass() {
    const ContrastStage& ce = isp_.ce;
    if (!ce.set || luma_.size() != std::size_t(width_) * height_) return;
    const int W = width_, H = height_;
    std::vector<float> means[2];
    for (int g = 0; g < 2; ++g) {
        const int a = ce.across[g], d = ce.down[g];
        means[g].assign(std::size_t(a) * d, 0.0f);
        std::vector<int> count(std::size_t(a) * d, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t b = std::size_t(y * d / H) * a + x * a / W;
                means[g][b] += luma_[std::size_t(y) * W + x];
                ++count[b];
            }
        for (std::size_t b = 0; b < means[g].size(); ++b) means[g][b] /= float(std::max(1, count[b]));
    }
    const int packed = W & ~1;  // an odd frame's last column is not sent
    for (int y = 0; y < H; ++y) {
        std::uint16_t* out = clean_.data() + std::size_t(y) * W * 2;
        for (int x = 0; x < W; ++x) {
            float& Y = luma_[std::size_t(y) * W + x];
            const float m0 = gridAt(means[0], ce.across[0], ce.down[0], (x + 0.5f) * ce.across[0] / W,
                                    (y + 0.5f) * ce.down[0] / H);
            const float m1 = gridAt(means[1], ce.across[1], ce.down[1], (x + 0.5f) * ce.across[1] / W,
                                    (y + 0.5f) * ce.down[1] / H);
            const float d = Y - (ce.blend * m0 + (1 - ce.blend) * m1);
            if (std::fabs(d) > ce.threshold) Y += ce.gain * (d - std::copysign(ce.threshold, d));
            if (x < packed) out[2 * x + 1] = fixYuv(Y);
        }
    }
}

bool Model::sharpening() const {
    constexpr int kSide = SharpenStage::kSide;
    const float amount = isp_.user.sharpenAmount() + isp_.nr.sharpenAmount(sensor_.gain);
    return (amount != 0.0f || isp_.sharpen.set) && width_ >= kSide && height_ >= kSide;
}

// The sharpening block's Gaussian pre-filter over the luma; the two-pixel
// border keeps its luma.
const float* Model::lowPass() {
    constexpr int R = SharpenStage::kRadius, S = SharpenStage::kSide;
    const int W = width_, H = height_;
    lpf_ = luma_;
    const float* g = isp_.sharpen.gauss;
    for (int y = R; y < H - R; ++y)
        for (int x = R; x < W - R; ++x) {
            const float* p = luma_.data() + std::size_t(y) * W + x;
            float v = 0;
            for (int j = 0; j < S; ++j)
                for (int i = 0; i < S; ++i) v += g[j * S + i] * p[(j - R) * W + i - R];
            lpf_[std::size_t(y) * W + x] = v;
        }
    return lpf_.data();
}

// Sharpness: the user control's unsharp mask of the luma with a 3 x 3 box
// (negative amounts soften), plus the sharpening block's detail where the
// block is written; the frame's border keeps its luma.
void Model::sharpenPass() {
    if (!sharpening()) return;
    const int W = width_, H = height_;
    constexpr int R = SharpenStage::kRadius;
    const float amount = isp_.user.sharpenAmount() + isp_.nr.sharpenAmount(sensor_.gain);
    const SharpenStage& block = isp_.sharpen;
    const float* lpf = block.set && block.usesLpf() ? lowPass() : luma_.data();
    rows_.resize(std::size_t(W) * kRowBuffers);
    float* col = rows_.data();  // three-row column sums
    const int packed = W & ~1;  // an odd frame's last column is not sent
    for (int y = 1; y < H - 1; ++y) {
        const float* a = luma_.data() + std::size_t(y - 1) * W;
        const float* b = a + W;
        const float* c = b + W;
        for (int x = 0; x < W; ++x) col[x] = a[x] + b[x] + c[x];
        std::uint16_t* out = clean_.data() + std::size_t(y) * W * 2;
        const bool blockRow = block.set && y >= R && y < H - R;
        for (int x = 1; x < std::min(W - 1, packed); ++x) {
            const float blur = (col[x - 1] + col[x] + col[x + 1]) / 9.0f;
            float v = b[x] + amount * (b[x] - blur);
            if (blockRow && x >= R && x < W - R) v += block.detail(b + x, lpf + (b + x - luma_.data()), W);
            out[2 * x + 1] = fixYuv(v);
        }
    }
}

// Post noise reduction: the block in force, and each luma sample's
// threshold by its tone. The tone is the sample's level before the noise:
// what the camera's filter reads from the neighbourhood's mean.
void Model::postNrPass() {
    const PostNrStage::Block* b =
        raw_ ? nullptr : isp_.postNr.inForce(isp_.nr.autoAdjust, isp_.nr.levelOf(sensor_.gain));
    postNrOn_ = b != nullptr && width_ >= 3 && height_ >= 3;
    if (!postNrOn_) return;
    constexpr int kNine = 9;  // a sample and its eight neighbours
    postNrWeight_ = std::int16_t(b->weight() * 131072.0f / kNine + 0.5f);
    std::uint8_t th[256];
    for (int t = 0; t < 256; ++t) th[t] = std::uint8_t(std::min(255.0f, b->threshold(float(t)) + 0.5f));
    const std::size_t N = std::size_t(width_) * height_;
    postNrTh_.resize(N);
    for (std::size_t i = 0; i < N; ++i) postNrTh_[i] = th[std::min(255, clean_[2 * i + 1] >> kYuvShift)];
}

namespace {
// A UYVY frame read two bytes at a time: chroma in the low byte, luma in the high.
using SamplePair = std::uint16_t __attribute__((may_alias));
constexpr int kLumaShift = 8;

// The luma of a UYVY row.
QV_SIM_VECTOR_CLONES
void lumaOf(const std::uint8_t* row, int W, std::int16_t* __restrict y) {
    const SamplePair* p = reinterpret_cast<const SamplePair*>(row);
    for (int x = 0; x < W; ++x) y[x] = std::int16_t(p[x] >> kLumaShift);
}

// One row of the post noise reduction over the luma rows a (above), b and c
// (below) as they were before the filter: each sample moves towards the
// neighbours within its threshold by a share of their differences: weight
// / 131072 (at most 1/9: the whole way to the mean of nine). The first and last samples keep
// theirs. Free functions over restrict pointers in 16 bits, so they
// vectorise.
QV_SIM_VECTOR_CLONES
void postNrRow(int W, const std::int16_t* __restrict a, const std::int16_t* __restrict b,
               const std::int16_t* __restrict c, const std::uint8_t* __restrict th, std::int16_t weight,
               std::int16_t* __restrict out) {
    for (int x = 1; x < W - 1; ++x) {
        const std::int16_t centre = b[x], t = th[x], u = std::int16_t(-t);
        auto noise = [&](std::int16_t v) {
            const std::int16_t d = std::int16_t(v - centre);
            return std::int16_t(d <= t && d >= u ? d : 0);
        };
        const std::int16_t sum =
            std::int16_t(noise(a[x - 1]) + noise(a[x]) + noise(a[x + 1]) + noise(b[x - 1]) + noise(b[x + 1]) +
                         noise(c[x - 1]) + noise(c[x]) + noise(c[x + 1]));
        // sum x weight / 131072 rounded, by the high half of a 16-bit product.
        const std::int16_t twice = std::int16_t((std::int32_t(sum) * weight) >> 16);
        // A mix of the sample and its neighbours: never outside 0..255.
        out[x] = std::int16_t(centre + ((twice + 1) >> 1));
    }
}

QV_SIM_VECTOR_CLONES
void putLuma(std::uint8_t* row, int W, const std::int16_t* __restrict y) {
    SamplePair* p = reinterpret_cast<SamplePair*>(row);
    for (int x = 1; x < W - 1; ++x)
        p[x] = std::uint16_t((p[x] & 0xFF) | (std::uint16_t(y[x]) << kLumaShift));
}

// Rows y0 .. y1 - 1 of a UYVY frame, given the luma of rows y0 - 1 and y1
// as they were before the filter; `buf` holds four rows of scratch.
void postNrRows(std::uint8_t* out, int W, int y0, int y1, const std::int16_t* above, const std::int16_t* below,
                const std::uint8_t* th, std::int16_t weight, std::int16_t* buf) {
    const std::size_t rowBytes = std::size_t(W) * 2;
    std::int16_t* r[3] = {buf, buf + W, buf + 2 * W};
    std::int16_t* filtered = buf + 3 * W;
    std::copy(above, above + W, r[0]);
    lumaOf(out + std::size_t(y0) * rowBytes, W, r[1]);
    for (int y = y0; y < y1; ++y) {
        const std::int16_t* next = below;
        if (y + 1 < y1) {
            lumaOf(out + std::size_t(y + 1) * rowBytes, W, r[2]);
            next = r[2];
        }
        postNrRow(W, r[0], r[1], next, th + std::size_t(y) * W, weight, filtered);
        putLuma(out + std::size_t(y) * rowBytes, W, filtered);
        std::int16_t* done = r[0];
        r[0] = r[1];
        r[1] = r[2];
        r[2] = done;
    }
}
}  // namespace

// The filter on a frame's luma, noise included; the first and last rows
// keep theirs. Large frames filter their lower half on a second thread:
// the rows where the halves meet are read before either half changes.
void Model::postNrFrame(std::uint8_t* out) {
    const int W = width_, H = height_;
    const std::size_t rowBytes = std::size_t(W) * 2, w = std::size_t(W);
    const bool split = std::size_t(W) * H >= kParallelPixels;
    const int half = split ? H / 2 : H - 1;
    constexpr int kScratchRows = 4, kEdgeRows = 4;
    postNrRows_.resize(w * (2 * kScratchRows + kEdgeRows));
    std::int16_t* edge = postNrRows_.data() + 2 * kScratchRows * w;
    const int edgeRow[kEdgeRows] = {0, half - 1, half, H - 1};
    for (int e = 0; e < kEdgeRows; ++e) lumaOf(out + std::size_t(edgeRow[e]) * rowBytes, W, edge + std::size_t(e) * w);
    const std::uint8_t* th = postNrTh_.data();
    if (!split) {
        postNrRows(out, W, 1, H - 1, edge, edge + 3 * w, th, postNrWeight_, postNrRows_.data());
        return;
    }
    std::thread worker([&] {
        postNrRows(out, W, half, H - 1, edge + w, edge + 3 * w, th, postNrWeight_, postNrRows_.data() + kScratchRows * w);
    });
    postNrRows(out, W, 1, half, edge, edge + 2 * w, th, postNrWeight_, postNrRows_.data());
    worker.join();
}

void Model::buildPattern() {
    const int pw = width_ * 2;
    pattern_.assign(std::size_t(pw) * height_ * 2, 0);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = pattern_.data() + std::size_t(y) * pw * 2;
        const bool ramp = y >= height_ * 2 / 3;
        for (int x = 0; x + 1 < pw; x += 2) {
            int xf = x % width_;
            std::uint8_t Y, U, V;
            if (ramp) {
                Y = std::uint8_t(16 + (219 * xf) / std::max(1, width_ - 1));
                U = V = 128;
            } else {
                const auto& b = kBars[std::min(7, xf * 8 / std::max(1, width_))];
                Y = b[0];
                U = b[1];
                V = b[2];
            }
            if (raw_) {
                int r = std::clamp(int(Y + 1.402 * (V - 128)), 0, 255) << 4;
                int gg = std::clamp(int(Y - 0.344 * (U - 128) - 0.714 * (V - 128)), 0, 255) << 4;
                int bl = std::clamp(int(Y + 1.772 * (U - 128)), 0, 255) << 4;
                int a = (y & 1) ? gg : r, c = (y & 1) ? bl : gg;
                row[x * 2] = std::uint8_t(a);
                row[x * 2 + 1] = std::uint8_t(a >> 8);
                row[x * 2 + 2] = std::uint8_t(c);
                row[x * 2 + 3] = std::uint8_t(c >> 8);
            } else {
                row[x * 2] = U;
                row[x * 2 + 1] = Y;
                row[x * 2 + 2] = V;
                row[x * 2 + 3] = Y;
            }
        }
    }
}

// The moving test pattern: a window onto a pattern two frames wide, shifted by
// eight pixels per frame.
void Model::renderPattern(std::uint8_t* out, std::uint32_t seq) {
    if (pattern_.empty()) buildPattern();
    const std::size_t rowBytes = std::size_t(width_) * 2;
    const std::size_t span = std::size_t(std::max(2, width_ & ~1));
    const std::size_t shift = (std::size_t(seq) * 8 % span) * 2;
    for (int y = 0; y < height_; ++y)
        std::memcpy(out + y * rowBytes, pattern_.data() + std::size_t(y) * rowBytes * 2 + shift, rowBytes);
}

namespace {
// A clean picture with its noise: raw samples as 12-bit codes in two bytes ...
QV_SIM_VECTOR_CLONES
void noisyRaw(const std::int8_t* __restrict t, const std::uint16_t* __restrict c, const std::uint16_t* __restrict a,
              std::uint8_t* __restrict o, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        int v = c[k] + ((int(t[k]) * int(a[k])) >> 5);
        v = std::clamp(v >> kRawShift, 0, 4095);
        o[k * 2] = std::uint8_t(v);
        o[k * 2 + 1] = std::uint8_t(v >> 8);
    }
}

// ... and YUV samples in 16-bit lanes: clean <= 255 * 64, amplitude <= 255, noise <= 127.
QV_SIM_VECTOR_CLONES
void noisyYuv(const std::int8_t* __restrict t, const std::uint16_t* __restrict c, const std::uint16_t* __restrict a,
              std::uint8_t* __restrict o, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        std::int16_t nz = std::int16_t(std::int16_t(t[k]) * std::int16_t(a[k]));
        std::int16_t v = std::int16_t(std::int16_t(c[k]) + std::int16_t(nz >> 3));
        v = std::int16_t((v + kYuvHalf) >> kYuvShift);
        o[k] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}
}  // namespace

void Model::renderFrame(std::uint8_t* out, std::uint32_t seq) {
    if (scene_ == Scene::Pattern) {
        renderPattern(out, seq);
        return;
    }
    if (stale_ != Pass::Clean) renderClean();
    const std::size_t n = raw_ ? std::size_t(width_) * height_ : std::size_t(width_) * height_ * 2;
    std::uint64_t s = seed_ * 0x2545F4914F6CDD1Dull + seq;
    std::size_t off = std::size_t(splitmix(s)) & (kNoiseSize - 1);
    const std::int8_t* nt = noiseTable_.data();
    const std::uint16_t* c = clean_.data();
    const std::uint16_t* a = amp_.data();
    if (!noise_) {
        for (std::size_t k = 0; k < n; ++k) {
            if (raw_) {
                int v = std::clamp(c[k] >> kRawShift, 0, 4095);
                out[k * 2] = std::uint8_t(v);
                out[k * 2 + 1] = std::uint8_t(v >> 8);
            } else {
                out[k] = std::uint8_t(std::clamp((c[k] + kYuvHalf) >> kYuvShift, 0, 255));
            }
        }
        if (postNrOn_) postNrFrame(out);
        stepAe();
        return;
    }
    // In runs that do not wrap around the noise table, so the loops stay simple
    // enough for the compiler to vectorise.
    const auto addNoise = [&](std::size_t i, std::size_t end, std::size_t off) {
        while (i < end) {
            const std::size_t run = std::min(end - i, kNoiseSize - off);
            const std::int8_t* t = nt + off;
            const std::uint16_t* ci = c + i;
            const std::uint16_t* ai = a + i;
            if (raw_) noisyRaw(t, ci, ai, out + i * 2, run);
            else noisyYuv(t, ci, ai, out + i, run);
            i += run;
            off = 0;
        }
    };
    if (std::size_t(width_) * height_ >= kParallelPixels) {  // the second half on a thread of its own
        const std::size_t half = n / 2;
        std::thread worker([&] { addNoise(half, n, (off + half) & (kNoiseSize - 1)); });
        addNoise(0, half, off);
        worker.join();
    } else {
        addNoise(0, n, off);
    }
    if (postNrOn_) postNrFrame(out);
    stepAe();
}

void Model::stepAe() {
    if (!ae_.enabled) return;
    const float err = float(ae_.targetY) - ae_.currentY;
    if (std::fabs(err) <= float(ae_.convergeTh)) {
        ae_.converged = true;
        return;
    }
    ae_.converged = false;
    const float ratio = std::clamp(float(ae_.targetY) / std::max(ae_.currentY, 1.0f), 0.125f, 8.0f);
    // Luma follows light through the gamma curve: near the metered level a
    // change of light by a factor k changes luma by about k^s (s the curve's
    // relative slope there: about 0.45 for the default, 1 for a linear
    // table), so the light must change by the luma ratio to the power 1/s;
    // the speed scales the step.
    const float s = isp_.gamma.logSlopeAt(ae_.currentY);
    const float f = std::pow(ratio, std::max(ae_.speed, 1) / 128.0f / s);
    // The loop keeps its exposure (times gain) in fractions: the sensor takes
    // whole steps of 0.1 ms and 1/64, so at low speeds a step rounded to the
    // sensor would be lost and the loop would stop short of its target. A
    // setting written from outside starts the loop again from the sensor.
    if (sensor_.exposure != ae_.sentExposure || sensor_.gain != ae_.sentGain)
        ae_.level = double(sensor_.exposure) * sensor_.gain / 64.0;
    const int gainCap = aeMaxGain();
    ae_.level = std::clamp(ae_.level * f, double(sensor_.minExposure),
                           double(sensor_.maxExposure) * gainCap / 64.0);
    const int e = std::clamp(int(std::lround(ae_.level)), sensor_.minExposure, sensor_.maxExposure);
    const int g = std::clamp(int(std::lround(ae_.level / e * 64.0)), 64, gainCap);
    ae_.sentExposure = e;
    ae_.sentGain = g;
    if (e != sensor_.exposure || g != sensor_.gain) {
        sensor_.exposure = e;
        sensor_.gain = g;
        stale(Pass::Frame);
    }
}

// The gain the exposure loop may use: its own limit within the sensor's, at
// least 1x.
int Model::aeMaxGain() const {
    const int cap = ae_.maxGain > 0 ? std::min(ae_.maxGain, sensor_.maxGain) : sensor_.maxGain;
    return std::max(64, cap);
}

namespace {
// Where the driver's hue and saturation bytes sit in a hue area's register.
constexpr int kHueShift = 0, kSaturationShift = 16;

std::int32_t le32s(const std::uint8_t* p, std::size_t n) {
    return n >= 4 ? std::int32_t(getLe32(p)) : 0;
}
}  // namespace

void Model::onValue(std::uint32_t code, const std::uint8_t* p, std::size_t n) {
    // Pages send the same value again and again (every ApplyAll); only a real
    // change costs a new render.
    const SensorState sensor = sensor_;
    const IspStages isp = isp_;
    onValueImpl(code, p, n);
    if (!(sensor_ == sensor) || !(isp_ == isp)) stale(Pass::Frame);
}

void Model::onValueImpl(std::uint32_t code, const std::uint8_t* p, std::size_t n) {
    const std::int32_t v = le32s(p, n);
    const ChipCodes& k = *codes_;
    UserControlsStage& user = isp_.user;
    auto u8 = [](std::int32_t x) { return std::clamp(x, 0, 255); };
    if (code == k.brightness) user.brightness = u8(v);
    else if (code == k.contrast) user.contrast = u8(v);
    else if (code == k.hue) user.hue = u8(v);
    else if (code == k.saturation) user.saturation = u8(v);
    else if (code == k.sharpness) user.sharpness = u8(v);
    else if (code == k.denoise) user.denoise = u8(v);
    else if (code == kAeSetEnable) ae_.enabled = v != 0;
    else if (code == kAeSetTargetY) ae_.targetY = u8(v);
    else if (code == kAeSetSpeed) ae_.speed = std::clamp(v, 0, 128);
    else if (code == kAeSetConvergeTh) ae_.convergeTh = std::clamp(v, 0, 255);
    else if (code == kSensorSetExposure) sensor_.exposure = std::clamp(v, sensor_.minExposure, sensor_.maxExposure);
    else if (code == kSensorSetGain) sensor_.gain = std::clamp(v, 64, sensor_.maxGain);
    else if (code == kAwbSetEnable) isp_.wb.automatic = v != 0;
    else if (k.ccMatrices && code == k.ccMatrices) isp_.ccm.setPerLight(p, n);
    else if (k.cvMatrices && code == k.cvMatrices) isp_.ycc.setPerLight(p, n);
    else if (k.lscParam && code == k.lscParam) isp_.lsc.setBlock(p, n);
    else if (code == k.setHueAreas) isp_.hueSat.setAreaBytes(p, n, kHueShift);
    else if (code == k.setSatAreas) isp_.hueSat.setAreaBytes(p, n, kSaturationShift);
    else if (code == k.setAdjustEnable) isp_.nr.autoAdjust = v != 0;
    else if (code == kAeSetMaxGain) ae_.maxGain = std::max(0, v);
    else if (code == autoAdjust(k).table.code) isp_.nr.setTable(p, n, k.chip);
    else if (code == autoAdjust(k).setMrnr) isp_.postNr.setBlock(p, n, postNrFilingLevel());
    else if (autoAdjust(k).setRawNr && code == autoAdjust(k).setRawNr) isp_.nr.regs[0] = std::uint32_t(std::max(0, v));
    else if (k.chip == Chip::QV5320 && code == ISP_IOC_SET_SHARPEN_PARAM) isp_.sharpen.setBlock(p, n);
    else if (k.chip == Chip::QV5320 && code == ISP_IOC_SET_CE_PARAM) isp_.ce.setBlock(p, n);
    else if (k.chip == Chip::QV5320 && code == ISP_IOC_SET_CI_PARAM) isp_.ci.setBlock(p, n);
    else if (code == kAwbSetGainA && n >= 12) {
        for (int c = 0; c < 3; ++c) isp_.wb.manual[c] = std::max(0, le32s(p + 4 * c, 4)) / 1024.0f;
        isp_.wb.manualSet = true;
    }
    // Anything else is stored by the camera and has no effect on the picture.
}

// The level a post NR block is filed under (see PostNrStage).
int Model::postNrFilingLevel() const {
    const bool tuning = !isp_.nr.autoAdjust && ae_.maxGain > 0;
    return isp_.nr.levelOf(tuning ? ae_.maxGain : sensor_.gain);
}

void Model::onRegister(std::uint32_t address, std::uint32_t value) {
    const IspStages before = isp_;
    if (isp_.writeRegister(address, value) && !(isp_ == before)) stale(Pass::Frame);
}

bool Model::liveValue(std::uint32_t code, std::uint8_t* out, std::size_t len) const {
    auto one = [&](std::int64_t v) {
        std::uint8_t b[4];
        putLe32(b, std::uint32_t(v));
        copyBytes(out, b, std::min<std::size_t>(4, len));
        return true;
    };
    switch (code) {
        case kAeGetCurrentY: return one(std::lround(ae_.currentY));
        case kSensorGetExposure:
        case kAeGetParam7: return one(sensor_.exposure);
        case kSensorGetGain: return one(sensor_.gain);
        case kSensorGetMaxGain: return one(sensor_.maxGain);
        case kAeGetMaxGain: return one(aeMaxGain());
        case kAeGetEnable: return one(ae_.enabled);
        case kAeGetTargetY: return one(ae_.targetY);
        case kAeGetSpeed: return one(ae_.speed);
        case kAeGetConvergeTh: return one(ae_.convergeTh);
        case kAwbGetEnable: return one(isp_.wb.automatic);
        case kAwbGetGainA: {
            Rgb g = isp_.wb.gains();
            std::uint8_t b[12];
            for (int c = 0; c < 3; ++c) putLe32(b + 4 * c, std::uint32_t(std::lround(g[c] * 1024)));
            copyBytes(out, b, std::min<std::size_t>(12, len));
            return true;
        }
    }
    const ChipCodes& k = *codes_;
    if (code == k.getAdjustEnable) return one(isp_.nr.autoAdjust);
    if (code == k.getHueAreas || code == k.getSatAreas) {
        isp_.hueSat.areaBytes(out, len, code == k.getHueAreas ? kHueShift : kSaturationShift);
        return true;
    }
    const std::uint32_t key = codeKey(code);
    if (codeDirection(code) != kIocRead) return false;
    const UserControlsStage& u = isp_.user;
    if (key == codeKey(k.brightness)) return one(u.brightness);
    if (key == codeKey(k.contrast)) return one(u.contrast);
    if (key == codeKey(k.hue)) return one(u.hue);
    if (key == codeKey(k.saturation)) return one(u.saturation);
    if (key == codeKey(k.sharpness)) return one(u.sharpness);
    if (key == codeKey(k.denoise)) return one(u.denoise);
    return false;
}

namespace {
// The sharpening block the QV5320's driver starts with: the 3 x 3 and the
// four directional filters on, a binomial pre-filter, straight curves (both
// off) and the global clips at 128 with a peaking gain of 1.
std::array<std::uint8_t, SharpenStage::kBlockSize> powerOnSharpenBlock() {
    std::array<std::uint8_t, SharpenStage::kBlockSize> b{};
    auto put16 = [&](std::size_t at, int v) {
        b[at] = std::uint8_t(v);
        b[at + 1] = std::uint8_t(unsigned(v) >> 8);
    };
    const int binomial[5] = {1, 4, 6, 4, 1};
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) put16(14 + 2 * (5 * j + i), binomial[j] * binomial[i]);
    b[64] = 8;  // the binomial kernel sums to 256
    const int laplace3[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    for (int k = 0; k < 9; ++k) put16(116 + 2 * k, laplace3[k]);
    const int line5[5] = {-1, -2, 6, -2, -1};
    for (int f = 2; f < 6; f += 2)  // one vertical, one horizontal
        for (int k = 0; k < 5; ++k) put16(134 + 10 * (f - 2) + 2 * k, line5[k]);
    for (int f = 0; f < 6; ++f) {
        b[f] = f == 1 || f == 2 || f == 4;
        put16(174 + 2 * f, 16);  // gain 16 >> shift 4: x1
        b[186 + f] = 4;
        b[192 + f] = 2;    // coring
        b[198 + f] = 64;   // halo clips
        b[204 + f] = 64;
        b[210 + f] = 4;    // a quarter of each response
    }
    b[216] = 128;
    b[217] = 128;
    b[218] = 16;
    for (std::size_t at : {std::size_t(220), std::size_t(238)}) {
        const int xs[4] = {64, 128, 192, 255};
        for (int i = 0; i < 4; ++i) b[at + i] = b[at + 4 + i] = std::uint8_t(xs[i]);
        for (int i = 0; i < 4; ++i) put16(at + 8 + 2 * i, 128);
    }
    return b;
}
}  // namespace

// What the driver holds before the tool writes a value: the colour
// interpolation stage's power-on thresholds (edge 64, frequency 0, blend 8)
// and the sharpening block it starts with.
void Model::defaultValue(std::uint32_t code, std::uint8_t* out, std::size_t len) const {
    if (codes_->chip != Chip::QV5320) return;
    if (code == ISP_IOC_GET_CI_PARAM) {
        const std::uint8_t power_on[6] = {64, 0, 0, 0, 8, 0};
        copyBytes(out, power_on, std::min(len, sizeof power_on));
    } else if (code == ISP_IOC_GET_SHARPEN_PARAM) {
        const auto block = powerOnSharpenBlock();
        copyBytes(out, block.data(), std::min(len, block.size()));
    }
}

// A small INI reader: the camera applies the keys it knows and ignores the rest.
void Model::applyCfg(const std::vector<std::uint8_t>& cfg) {
    std::string text(cfg.begin(), cfg.end()), section, line;
    int th[12] = {};
    bool thGiven = false;
    // Post NR: the finest band of each level's Y noise levels, and its strength.
    constexpr int kDefaultNrStrength = 11;
    std::array<std::array<int, PostNrStage::kTones>, kAdjLevels> nrY{};
    std::array<bool, kAdjLevels> nrGiven{};
    int nrStrength = kDefaultNrStrength;
    std::istringstream in(text);
    auto num = [](const std::string& s, int& out) {
        char* end = nullptr;
        long v = std::strtol(s.c_str(), &end, 0);
        if (end == s.c_str()) return false;
        out = int(std::clamp(v, -1000000l, 1000000l));
        return true;
    };
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == ';' || line[b] == '#') continue;
        line = line.substr(b);
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), val = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        int v = 0;
        auto u8 = [&](int& field) {
            if (num(val, v)) field = std::clamp(v, 0, 255);
        };
        if (section == "USER") {
            if (key == "brightness") u8(isp_.user.brightness);
            else if (key == "contrast") u8(isp_.user.contrast);
            else if (key == "hue") u8(isp_.user.hue);
            else if (key == "saturation") u8(isp_.user.saturation);
            else if (key == "sharpness") u8(isp_.user.sharpness);
            else if (key == "denoise") u8(isp_.user.denoise);
        } else if (section == "AE") {
            if (key == "target_y") u8(ae_.targetY);
            else if (key == "speed" && num(val, v)) ae_.speed = std::clamp(v, 0, 128);
            else if (key == "converge_th" && num(val, v)) ae_.convergeTh = std::clamp(v, 0, 255);
            else if (key == "max_gain" && num(val, v)) sensor_.maxGain = std::clamp(v, 64, 64 * 256);
            else if (key == "max_exposure" && num(val, v)) sensor_.maxExposure = std::clamp(v, 1, 100000);
            else if (key == "enable" && num(val, v)) ae_.enabled = v != 0;
        } else if (section == "AWB") {
            if (key == "enable" && num(val, v)) isp_.wb.automatic = v != 0;
            else if (key.rfind("awb_th", 0) == 0 && num(key.substr(6), v) && v >= 0 && v < 12 && num(val, th[v]))
                thGiven = true;
            else if ((key == "R_gain" || key == "B_gain") && num(val, v) && v > 0)
                isp_.wb.autoScene[key[0] == 'R' ? 0 : 2] = v / 128.0f;  // the first item: the AUTO scene
        } else if (section == "MRNR") {
            const std::string levelKey = "Y_NoiseLevel_";
            if (key.rfind(levelKey, 0) == 0 && num(key.substr(levelKey.size()), v) && v >= 0 && v < kAdjLevels) {
                std::istringstream items(val);
                std::string item;
                int k = 0;
                while (k < PostNrStage::kTones && std::getline(items, item, ',') && num(item, nrY[std::size_t(v)][std::size_t(k)])) ++k;
                nrGiven[std::size_t(v)] = k == PostNrStage::kTones;
            } else if (key == "Y_Nr_Str") {
                num(val, nrStrength);
            }
        } else if (section == "CO") {
            if (key == "ob") {
                int ob[4] = {0, 0, 0, 0}, k = 0;
                std::istringstream items(val);
                std::string item;
                while (k < 4 && std::getline(items, item, ',')) num(item, ob[k++]);
                if (k == 4) {
                    for (int c = 0; c < 4; ++c) isp_.blc.ob[c] = std::clamp(ob[c], -2048, 2047);
                    isp_.blc.set = true;
                }
            }
        }
    }
    if (thGiven) setWhiteZone(th);
    for (int l = 0; l < kAdjLevels; ++l)
        if (nrGiven[std::size_t(l)]) isp_.postNr.levels[std::size_t(l)] = {true, nrY[std::size_t(l)], nrStrength};
    sensor_.gain = std::clamp(sensor_.gain, 64, sensor_.maxGain);
    sensor_.exposure = std::clamp(sensor_.exposure, sensor_.minExposure, sensor_.maxExposure);
    stale(Pass::Frame);
}

// The zone keys awb_th0..awb_th11 of a configuration file, into the zone
// registers as the camera's driver loads them.
void Model::setWhiteZone(const int (&th)[12]) {
    auto pair = [&](int lo, int hi) { return (std::uint32_t(th[hi]) & 0xFFFF) << 16 | (std::uint32_t(th[lo]) & 0xFFFF); };
    const std::uint32_t words[WhiteBalanceStage::kZoneRegs] = {
        pair(0, 1), pair(2, 3), pair(4, 5), pair(6, 7), pair(8, 9),
        std::uint32_t(th[10]) & 0x7FFFFF, std::uint32_t(th[11]) & 0x7FFFFF, 255};
    for (int i = 0; i < WhiteBalanceStage::kZoneRegs; ++i)
        isp_.wb.writeRegister(WhiteBalanceStage::kFirstReg + 4 * std::uint32_t(i), words[i]);
}

std::string Model::status() const {
    std::ostringstream o;
    Rgb g = isp_.wb.gains();
    o << "scene=" << sceneName(scene_) << " light=" << light_.name() << " cct=" << int(light_.kelvin)
      << " level=" << level_ << " cap=" << (lensCap_ ? "on" : "off") << " exposure=" << sensor_.exposure
      << " gain=" << sensor_.gain << " max_gain=" << sensor_.maxGain << " current_y=" << std::lround(ae_.currentY)
      << " target_y=" << ae_.targetY << " converged=" << (ae_.converged ? 1 : 0) << " wb=" << g[0] << ","
      << g[1] << "," << g[2] << " size=" << width_ << "x" << height_ << " output=" << (raw_ ? "raw" : "yuv");
    if (box_.present) {
        const auto& l = box_.levels;
        o << " box=" << l[0] << "," << l[1] << "," << l[2] << "," << l[3]
          << " box_cct=" << std::lround(boxLight(l).kelvin) << " box_malformed=" << box_.malformed;
    }
    return o.str();
}

}  // namespace qv::sim
