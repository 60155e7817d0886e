#include "sim/model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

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
constexpr int kRawShift = 4;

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

struct WhiteZone {
    // The sensor's white points from 2000 K to 10000 K, as (R/G, B/G).
    std::vector<std::pair<float, float>> locus;
    WhiteZone() {
        for (float T = 2000; T <= 10000; T += 250) {
            float x, y;
            cctToXy(T, x, y);
            Rgb s = mul(sensorMatrix(), lightRgb(x, y));
            locus.push_back({s[0] / s[1], s[2] / s[1]});
        }
    }
    // Inside when close to the locus (a band of +-0.08 around it).
    bool inside(float r, float b) const {
        float best = 1e9f;
        for (std::size_t i = 0; i + 1 < locus.size(); ++i) {
            float ax = locus[i].first, ay = locus[i].second;
            float dx = locus[i + 1].first - ax, dy = locus[i + 1].second - ay;
            float t = std::clamp(((r - ax) * dx + (b - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            float ex = ax + t * dx - r, ey = ay + t * dy - b;
            best = std::min(best, ex * ex + ey * ey);
        }
        return best < 0.08f * 0.08f;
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

float Model::shading(int c, float u, float v) const {
    float du = u - kAxisU, dv = (v - kAxisV) * height_ / std::max(1, width_);
    // Normalised so the far corner of a 16:9 frame sits near r = 1.
    float r2 = (du * du + dv * dv) / 0.33f;
    return 1.0f / (1.0f + kShadeA[c] * r2 + kShadeB[c] * r2 * r2);
}

void Model::renderClean() {
    if (stale_ == Pass::Scene) renderScene(scene_, width_, height_, refl_);
    if (stale_ <= Pass::Light) lightPass();
    const std::size_t N = std::size_t(width_) * height_;
    clean_.resize(N * 2);
    amp_.resize(N * 2);
    if (raw_) {
        rawPass();
    } else {
        statisticsPass();
        colourPass();
        sharpenPass();
        packPass();
    }
    stale_ = Pass::Clean;
}

// The light that reaches each pixel through the lens (its fall-off included),
// in the sensor's raw colours, as a share of full scale per unit of exposure.
void Model::lightPass() {
    const int W = width_, H = height_;
    Rgb L = light_.rgb();
    const float lv = lensCap_ ? 0.0f : level_;
    for (auto& c : L) c *= lv;
    const Mat3& S = sensorMatrix();
    irr_.resize(std::size_t(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = (std::size_t(y) * W + x) * 3;
            const float* p = refl_.data() + i;
            const Rgb cam = mul(S, Rgb{p[0] * L[0], p[1] * L[1], p[2] * L[2]});
            for (int c = 0; c < 3; ++c) irr_[i + c] = cam[c] * shading(c, (x + 0.5f) / W, (y + 0.5f) / H);
        }
}

// The sensor at the current exposure and gain: signal and output codes of a
// pixel, and the noise the signal carries.
struct Model::Response {
    float expo;     // full-scale share per unit light
    float eScale;   // DN per electron
    float readDn2;  // read noise variance in DN^2
    int black[4];
    // Signal (without black level) and output code of channel c.
    void at(const float* irr, bool oddRow, float sig[3], float dn[3]) const {
        const int blk[3] = {black[0], oddRow ? black[2] : black[1], black[3]};
        for (int c = 0; c < 3; ++c) {
            sig[c] = std::max(0.0f, irr[c] * expo * kFullScale);
            dn[c] = std::min(kFullScale, sig[c] + blk[c]);
        }
    }
    float noiseDn(float sig) const { return std::sqrt(eScale * sig + readDn2); }
};

Model::Response Model::response() const {
    Response r;
    const float gainX = sensor_.gain / 64.0f;
    r.expo = sensor_.exposure * kSignalPerTenthMs * gainX;
    r.eScale = kDnPerElectron * gainX;
    r.readDn2 = (kReadNoiseE * r.eScale) * (kReadNoiseE * r.eScale);
    std::copy(sensor_.black, sensor_.black + 4, r.black);
    return r;
}

// Raw output: the Bayer mosaic (R G / G B, R at the top left) in 12-bit codes;
// the exposure loop meters the green samples.
void Model::rawPass() {
    const int W = width_, H = height_;
    const Response rs = response();
    double sumG = 0;
    std::size_t nG = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            float dn[3], sig[3];
            rs.at(irr_.data() + i * 3, y & 1, sig, dn);
            const int c = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
            if (c == 1) {
                sumG += sig[1] / kFullScale;
                ++nG;
            }
            clean_[i] = std::uint16_t(dn[c] * (1 << kRawShift) + 0.5f);
            amp_[i] = std::uint16_t(std::min(65535.0f, rs.noiseDn(std::min(sig[c], kFullScale)) * 16));
        }
    ae_.currentY = isp_.gamma.apply(nG ? float(sumG / nG) : 0.0f);
}

namespace {
// Black level and lens shading: a sensor code to linear 0..1.
struct Linearise {
    const BlackLevelStage& blc;
    const LensShadingStage& lsc;
    int W, H;
    void at(const float dn[3], int x, int y, float l[3], float& lg1) const {
        float lg[3] = {1, 1, 1};
        if (lsc.set) {
            const float u = (x + 0.5f) / W, v = (y + 0.5f) / H;
            for (int c = 0; c < 3; ++c) lg[c] = lsc.at(c, u, v);
        }
        for (int c = 0; c < 3; ++c) {
            const int off = blc.offset(c, y & 1);
            l[c] = (dn[c] + off) / (kFullScale + off) * lg[c];
        }
        lg1 = lg[1];
    }
};
}  // namespace

// Automatic white balance: the grey world of the pixels inside the white zone,
// sampled on every fourth pixel of every fourth row.
void Model::statisticsPass() {
    if (!isp_.wb.automatic) return;
    const int W = width_, H = height_;
    const Response rs = response();
    const Linearise lin{isp_.blc, isp_.lsc, W, H};
    double wsum[3] = {0, 0, 0};
    std::size_t wcount = 0;
    for (int y = 0; y < H; y += 4)
        for (int x = 0; x < W; x += 4) {
            float dn[3], sig[3], l[3], lg1;
            rs.at(irr_.data() + (std::size_t(y) * W + x) * 3, y & 1, sig, dn);
            lin.at(dn, x, y, l, lg1);
            if (l[1] > 0.02f && l[0] < 0.95f && l[1] < 0.95f && l[2] < 0.95f &&
                whiteZone().inside(l[0] / l[1], l[2] / l[1])) {
                for (int c = 0; c < 3; ++c) wsum[c] += l[c];
                ++wcount;
            }
        }
    if (wcount > 0 && wsum[0] > 0 && wsum[2] > 0)
        isp_.wb.current = {float(wsum[1] / wsum[0]), 1.0f, float(wsum[1] / wsum[2])};
}

// White balance, colour matrix, gamma, YCbCr and the user controls, into the
// Y, Cb, Cr planes with the output noise of each pixel.
void Model::colourPass() {
    const int W = width_, H = height_;
    const std::size_t N = std::size_t(W) * H;
    ycc_planes_.resize(N * 5);
    const Response rs = response();
    const Linearise lin{isp_.blc, isp_.lsc, W, H};
    const UserControlsStage& u = isp_.user;
    const GammaStage& gm = isp_.gamma;
    const Rgb g = isp_.wb.gains();
    const Mat3 ccm = isp_.ccm.matrix(g[0]), ycc = isp_.ycc.matrix(g[0]);
    const float con = u.contrastGain(), bri = float(u.brightness - 128);
    const float sat = u.saturationGain(), hr = u.hueRadians();
    const float ch = std::cos(hr) * sat, sh = std::sin(hr) * sat;
    const float nscale = u.noiseScale();
    float* Yp = ycc_planes_.data();
    float* Cb = Yp + N;
    float* Cr = Yp + 2 * N;
    float* sigma = Yp + 3 * N;
    double sumY = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            float dn[3], sig[3], l[3], lg1;
            rs.at(irr_.data() + i * 3, y & 1, sig, dn);
            lin.at(dn, x, y, l, lg1);
            const Rgb rgb = mul(ccm, Rgb{l[0] * g[0], l[1] * g[1], l[2] * g[2]});
            const Rgb o{gm.apply(rgb[0]), gm.apply(rgb[1]), gm.apply(rgb[2])};
            const Rgb yc = mul(ycc, o);
            sumY += yc[0];
            Yp[i] = (yc[0] - 128.0f) * con + 128.0f + bri;
            Cb[i] = 128.0f + yc[1] * ch - yc[2] * sh;
            Cr[i] = 128.0f + yc[1] * sh + yc[2] * ch;
            // Output noise: the sensor's noise carried through gain and gamma.
            const float s = rs.noiseDn(sig[1]) / (kFullScale + isp_.blc.offset(1, y & 1)) * lg1;
            sigma[i] = gm.slope(l[1] * g[1]) * s * g[1] * con * nscale;
        }
    ae_.currentY = float(sumY / double(N));
}

// Sharpness: unsharp mask of the luma (negative amounts soften).
void Model::sharpenPass() {
    const int W = width_, H = height_;
    const std::size_t N = std::size_t(W) * H;
    const float amount = isp_.user.sharpenAmount();
    if (amount == 0.0f || W < 3 || H < 3) return;
    float* Yp = ycc_planes_.data();
    float* tmp = Yp + 4 * N;
    std::memcpy(tmp, Yp, N * sizeof(float));
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            std::size_t i = std::size_t(y) * W + x;
            float blur = (tmp[i - W - 1] + tmp[i - W] + tmp[i - W + 1] + tmp[i - 1] + tmp[i] + tmp[i + 1] +
                          tmp[i + W - 1] + tmp[i + W] + tmp[i + W + 1]) / 9.0f;
            Yp[i] = tmp[i] + amount * (tmp[i] - blur);
        }
}

// Packs as U, Y0, V, Y1 in fixed point with the noise amplitude of each sample.
void Model::packPass() {
    const int W = width_, H = height_;
    const std::size_t N = std::size_t(W) * H;
    const float* Yp = ycc_planes_.data();
    const float* Cb = Yp + N;
    const float* Cr = Yp + 2 * N;
    const float* sigma = Yp + 3 * N;
    const float sat = isp_.user.saturationGain();
    auto fix = [](float v) { return std::uint16_t(std::clamp(v, 0.0f, 255.0f) * (1 << kYuvShift) + 0.5f); };
    // Capped at 255 (a noise of 16 codes) so the per-frame loop runs in 16 bits.
    auto amp = [](float s) { return std::uint16_t(std::clamp(s * 16.0f, 0.0f, 255.0f)); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x + 1 < W; x += 2) {
            std::size_t i = std::size_t(y) * W + x;
            std::uint16_t* o = clean_.data() + i * 2;
            std::uint16_t* a = amp_.data() + i * 2;
            o[0] = fix((Cb[i] + Cb[i + 1]) * 0.5f);
            o[1] = fix(Yp[i]);
            o[2] = fix((Cr[i] + Cr[i + 1]) * 0.5f);
            o[3] = fix(Yp[i + 1]);
            float cs = 0.5f * (sigma[i] + sigma[i + 1]) * 0.6f * sat;
            a[0] = amp(cs);
            a[1] = amp(sigma[i]);
            a[2] = amp(cs);
            a[3] = amp(sigma[i + 1]);
        }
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
                out[k] = std::uint8_t(std::clamp(c[k] >> kYuvShift, 0, 255));
            }
        }
        stepAe();
        return;
    }
    // In runs that do not wrap around the noise table, so the loops stay simple
    // enough for the compiler to vectorise.
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = std::min(n - i, kNoiseSize - off);
        const std::int8_t* t = nt + off;
        const std::uint16_t* ci = c + i;
        const std::uint16_t* ai = a + i;
        if (raw_) {
            std::uint8_t* o = out + i * 2;
            for (std::size_t k = 0; k < run; ++k) {
                int v = ci[k] + ((int(t[k]) * int(ai[k])) >> 5);
                v = std::clamp(v >> kRawShift, 0, 4095);
                o[k * 2] = std::uint8_t(v);
                o[k * 2 + 1] = std::uint8_t(v >> 8);
            }
        } else {
            // 16-bit lanes: clean <= 255 * 64, amplitude <= 255, noise <= 127.
            std::uint8_t* o = out + i;
            for (std::size_t k = 0; k < run; ++k) {
                std::int16_t nz = std::int16_t(std::int16_t(t[k]) * std::int16_t(ai[k]));
                std::int16_t v = std::int16_t(std::int16_t(ci[k]) + std::int16_t(nz >> 3));
                v = std::int16_t(v >> kYuvShift);
                o[k] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
        i += run;
        off = 0;
    }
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
    // Luma is roughly the square root of light, so the light must change by
    // about the square of the luma ratio; the speed scales the step.
    const float f = std::pow(ratio, 2.0f * std::max(ae_.speed, 1) / 128.0f);
    // The loop keeps its exposure (times gain) in fractions: the sensor takes
    // whole steps of 0.1 ms and 1/64, so at low speeds a step rounded to the
    // sensor would be lost and the loop would stop short of its target. A
    // setting written from outside starts the loop again from the sensor.
    if (sensor_.exposure != ae_.sentExposure || sensor_.gain != ae_.sentGain)
        ae_.level = double(sensor_.exposure) * sensor_.gain / 64.0;
    ae_.level = std::clamp(ae_.level * f, double(sensor_.minExposure),
                           double(sensor_.maxExposure) * sensor_.maxGain / 64.0);
    const int e = std::clamp(int(std::lround(ae_.level)), sensor_.minExposure, sensor_.maxExposure);
    const int g = std::clamp(int(std::lround(ae_.level / e * 64.0)), 64, sensor_.maxGain);
    ae_.sentExposure = e;
    ae_.sentGain = g;
    if (e != sensor_.exposure || g != sensor_.gain) {
        sensor_.exposure = e;
        sensor_.gain = g;
        stale(Pass::Frame);
    }
}

namespace {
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
    else if (code == kAwbSetGainA && n >= 12) {
        for (int c = 0; c < 3; ++c) isp_.wb.manual[c] = std::max(0, le32s(p + 4 * c, 4)) / 1024.0f;
        isp_.wb.manualSet = true;
    }
    // Anything else is stored by the camera and has no effect on the picture.
}

void Model::onRegister(std::uint32_t address, std::uint32_t value) {
    const IspStages before = isp_;
    if (isp_.writeRegister(address, value) && !(isp_ == before)) stale(Pass::Frame);
}

bool Model::liveValue(std::uint32_t code, std::uint8_t* out, std::size_t len) const {
    auto one = [&](std::int64_t v) {
        std::uint8_t b[4];
        putLe32(b, std::uint32_t(v));
        std::memcpy(out, b, std::min<std::size_t>(4, len));
        return true;
    };
    switch (code) {
        case kAeGetCurrentY: return one(std::lround(ae_.currentY));
        case kSensorGetExposure:
        case kAeGetParam7: return one(sensor_.exposure);
        case kSensorGetGain: return one(sensor_.gain);
        case kSensorGetMaxGain: return one(sensor_.maxGain);
        case kAeGetEnable: return one(ae_.enabled);
        case kAeGetTargetY: return one(ae_.targetY);
        case kAeGetSpeed: return one(ae_.speed);
        case kAeGetConvergeTh: return one(ae_.convergeTh);
        case kAwbGetEnable: return one(isp_.wb.automatic);
        case kAwbGetGainA: {
            Rgb g = isp_.wb.gains();
            std::uint8_t b[12];
            for (int c = 0; c < 3; ++c) putLe32(b + 4 * c, std::uint32_t(std::lround(g[c] * 1024)));
            std::memcpy(out, b, std::min<std::size_t>(12, len));
            return true;
        }
    }
    const ChipCodes& k = *codes_;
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

void Model::defaultValue(std::uint32_t, std::uint8_t*, std::size_t) const {}

// A small INI reader: the camera applies the keys it knows and ignores the rest.
void Model::applyCfg(const std::vector<std::uint8_t>& cfg) {
    std::string text(cfg.begin(), cfg.end()), section, line;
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
    sensor_.gain = std::clamp(sensor_.gain, 64, sensor_.maxGain);
    sensor_.exposure = std::clamp(sensor_.exposure, sensor_.minExposure, sensor_.maxExposure);
    stale(Pass::Frame);
}

std::string Model::status() const {
    std::ostringstream o;
    Rgb g = isp_.wb.gains();
    o << "scene=" << sceneName(scene_) << " light=" << light_.name() << " cct=" << int(light_.kelvin)
      << " level=" << level_ << " cap=" << (lensCap_ ? "on" : "off") << " exposure=" << sensor_.exposure
      << " gain=" << sensor_.gain << " max_gain=" << sensor_.maxGain << " current_y=" << std::lround(ae_.currentY)
      << " target_y=" << ae_.targetY << " converged=" << (ae_.converged ? 1 : 0) << " wb=" << g[0] << ","
      << g[1] << "," << g[2] << " size=" << width_ << "x" << height_ << " output=" << (raw_ ? "raw" : "yuv");
    return o.str();
}

}  // namespace qv::sim
