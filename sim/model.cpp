#include "sim/model.h"

#include "analysis/lsc.h"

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
    if (width != width_ || height != height_) sceneDirty_ = true;
    width_ = width;
    height_ = height;
    raw_ = raw;
    pattern_.clear();
    shade_.clear();
    updateLensShading();  // its gains are sampled at pixel positions
    dirty_ = true;
}

void Model::setScene(Scene s) {
    if (s == scene_) return;
    scene_ = s;
    sceneDirty_ = dirty_ = true;
}
void Model::setLight(const Light& l) {
    light_ = l;
    dirty_ = true;
}
void Model::setLightLevel(float level) {
    level_ = std::clamp(level, 0.0f, 1000.0f);
    dirty_ = true;
}
void Model::setLensCap(bool on) {
    lensCap_ = on;
    dirty_ = true;
}
void Model::setNoise(bool on) { noise_ = on; }

float Model::shading(int c, float u, float v) const {
    float du = u - kAxisU, dv = (v - kAxisV) * height_ / std::max(1, width_);
    // Normalised so the far corner of a 16:9 frame sits near r = 1.
    float r2 = (du * du + dv * dv) / 0.33f;
    return 1.0f / (1.0f + kShadeA[c] * r2 + kShadeB[c] * r2 * r2);
}

void Model::renderClean() {
    if (sceneDirty_) {
        renderScene(scene_, width_, height_, refl_);
        sceneDirty_ = false;
    }
    const int W = width_, H = height_;
    const std::size_t N = std::size_t(W) * H;
    clean_.resize(N * 2);
    amp_.resize(N * 2);

    Rgb L = light_.rgb();
    const float lv = lensCap_ ? 0.0f : level_;
    for (auto& c : L) c *= lv;
    const Mat3& S = sensorMatrix();
    if (shade_.size() != N * 3) {
        // The module's fall-off depends only on the frame size.
        shade_.resize(N * 3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                for (int c = 0; c < 3; ++c)
                    shade_[(std::size_t(y) * W + x) * 3 + c] = shading(c, (x + 0.5f) / W, (y + 0.5f) / H);
    }
    const float gainX = sensor_.gain / 64.0f;
    const float expo = sensor_.exposure * kSignalPerTenthMs * gainX;  // full-scale share per unit light
    const float eScale = kDnPerElectron * gainX;                        // DN per electron
    const float readDn2 = (kReadNoiseE * eScale) * (kReadNoiseE * eScale);

    auto sensorDn = [&](std::size_t i, int x, int y, float dn[3], float sig[3]) {
        const float* p = refl_.data() + i * 3;
        Rgb cam = mul(S, Rgb{p[0] * L[0], p[1] * L[1], p[2] * L[2]});
        const float* sh = shade_.data() + i * 3;
        const bool odd = y & 1;
        const int blk[3] = {sensor_.black[0], odd ? sensor_.black[2] : sensor_.black[1], sensor_.black[3]};
        for (int c = 0; c < 3; ++c) {
            sig[c] = std::max(0.0f, cam[c] * expo * sh[c] * kFullScale);
            dn[c] = std::min(kFullScale, sig[c] + blk[c]);
        }
    };

    if (raw_) {
        double sumG = 0;
        std::size_t nG = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::size_t i = std::size_t(y) * W + x;
                float dn[3], sig[3];
                sensorDn(i, x, y, dn, sig);
                // R G / G B with R at the top left.
                int c = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
                if (c == 1) {
                    sumG += sig[1] / kFullScale;
                    ++nG;
                }
                clean_[i] = std::uint16_t(dn[c] * 16 + 0.5f);
                float sd = std::sqrt(eScale * std::min(sig[c], kFullScale) + readDn2);
                amp_[i] = std::uint16_t(std::min(65535.0f, sd * 16));
            }
        ae_.currentY = gamma_.apply(nG ? float(sumG / nG) : 0.0f);
        return;
    }

    // Pass 1: sensor to linear RGB (black level, lens shading), white-zone statistics.
    lin_.resize(N * 3);
    ycc_planes_.resize(N * 5);
    float* sigma = ycc_planes_.data() + 3 * N;
    double wsum[3] = {0, 0, 0};
    std::size_t wcount = 0;
    for (int y = 0; y < H; ++y) {
        const bool odd = y & 1;
        for (int x = 0; x < W; ++x) {
            std::size_t i = std::size_t(y) * W + x;
            float dn[3], sig[3];
            sensorDn(i, x, y, dn, sig);
            float* l = lin_.data() + i * 3;
            float lg[3] = {1, 1, 1};
            if (lsc_.set) {
                float u = (x + 0.5f) / W, v = (y + 0.5f) / H;
                for (int c = 0; c < 3; ++c) lg[c] = lsc_.at(c, u, v);
            }
            for (int c = 0; c < 3; ++c) {
                int off = blc_.offset(c, odd);
                l[c] = (dn[c] + off) / (kFullScale + off) * lg[c];
            }
            sigma[i] = std::sqrt(eScale * sig[1] + readDn2) / (kFullScale + blc_.offset(1, odd)) * lg[1];
            if ((x & 3) == 0 && (y & 3) == 0 && l[1] > 0.02f && l[0] < 0.95f && l[1] < 0.95f &&
                l[2] < 0.95f && whiteZone().inside(l[0] / l[1], l[2] / l[1])) {
                for (int c = 0; c < 3; ++c) wsum[c] += l[c];
                ++wcount;
            }
        }
    }
    if (wb_.automatic && wcount > 0 && wsum[0] > 0 && wsum[2] > 0)
        wb_.current = {float(wsum[1] / wsum[0]), 1.0f, float(wsum[1] / wsum[2])};

    // Pass 2: white balance, colour matrix, gamma, YCbCr, user controls.
    const Rgb g = wb_.gains();
    if (ccTable_) {
        ccm_.m = blendForLight(ccSet_);
        ccm_.set = true;
    }
    if (cvTable_) {
        ycc_.m = blendForLight(cvSet_);
        ycc_.set = true;
    }
    const float con = user_.contrastGain(), bri = float(user_.brightness - 128);
    const float sat = user_.saturationGain(), hr = user_.hueRadians();
    const float ch = std::cos(hr) * sat, sh = std::sin(hr) * sat;
    const float nscale = user_.noiseScale();
    float* Yp = ycc_planes_.data();
    float* Cb = Yp + N;
    float* Cr = Yp + 2 * N;
    double sumY = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const float* l = lin_.data() + i * 3;
        Rgb rgb{l[0] * g[0], l[1] * g[1], l[2] * g[2]};
        if (ccm_.set) rgb = mul(ccm_.m, rgb);
        Rgb o{gamma_.apply(rgb[0]), gamma_.apply(rgb[1]), gamma_.apply(rgb[2])};
        Rgb yc = mul(ycc_.m, o);
        sumY += yc[0];
        float yv = (yc[0] - 128.0f) * con + 128.0f + bri;
        float cb = yc[1], cr = yc[2];
        Yp[i] = yv;
        Cb[i] = 128.0f + cb * ch - cr * sh;
        Cr[i] = 128.0f + cb * sh + cr * ch;
        // Output noise: the sensor's noise carried through gain and gamma.
        sigma[i] = gamma_.slope(l[1] * g[1]) * sigma[i] * g[1] * con * nscale;
    }
    ae_.currentY = float(sumY / double(N));

    // Sharpness: unsharp mask of the luma (negative amounts soften).
    const float amount = user_.sharpenAmount();
    if (amount != 0.0f && W >= 3 && H >= 3) {
        float* tmp = ycc_planes_.data() + 4 * N;
        std::memcpy(tmp, Yp, N * sizeof(float));
        for (int y = 1; y < H - 1; ++y)
            for (int x = 1; x < W - 1; ++x) {
                std::size_t i = std::size_t(y) * W + x;
                float blur = (tmp[i - W - 1] + tmp[i - W] + tmp[i - W + 1] + tmp[i - 1] + tmp[i] +
                              tmp[i + 1] + tmp[i + W - 1] + tmp[i + W] + tmp[i + W + 1]) / 9.0f;
                Yp[i] = tmp[i] + amount * (tmp[i] - blur);
            }
    }

    // Pack as U, Y0, V, Y1 in fixed point with the noise amplitude of each sample.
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

Mat3 Model::blendForLight(const Mat3 set[3]) const {
    // The light is judged by the red gain white balance needs: the sensor's
    // white under D65, CWF and A mark the three matrices; between two of them
    // the coefficients are blended linearly, beyond the ends the end one holds.
    auto whiteRg = [](Illuminant k) {
        Rgb w = mul(sensorMatrix(), Light::named(k).rgb());
        return w[0] / w[1];
    };
    static const float rg[3] = {whiteRg(Illuminant::D65), whiteRg(Illuminant::CWF), whiteRg(Illuminant::A)};
    const Rgb g = wb_.gains();
    const float r = g[0] > 0 ? 1.0f / g[0] : rg[0];
    int a = 0, b = 1;
    float t = 0;
    if (r <= rg[0]) {
        t = 0;
    } else if (r >= rg[2]) {
        a = 1;
        b = 2;
        t = 1;
    } else {
        a = r < rg[1] ? 0 : 1;
        b = a + 1;
        t = (r - rg[a]) / (rg[b] - rg[a]);
    }
    Mat3 m;
    for (int i = 0; i < 9; ++i) m[i] = set[a][i] * (1 - t) + set[b][i] * t;
    return m;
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
    if (dirty_) {
        renderClean();
        dirty_ = false;
    }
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
    const double total = double(sensor_.exposure) * sensor_.gain / 64.0 * f;
    const int e = std::clamp(int(std::lround(total)), sensor_.minExposure, sensor_.maxExposure);
    const int g = std::clamp(int(std::lround(total / e * 64.0)), 64, sensor_.maxGain);
    if (e != sensor_.exposure || g != sensor_.gain) {
        sensor_.exposure = e;
        sensor_.gain = g;
        dirty_ = true;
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
    const std::string before = stateKey();
    onValueImpl(code, p, n);
    if (stateKey() != before) dirty_ = true;
}

std::string Model::stateKey() const {
    std::string k;
    auto add = [&](const void* p, std::size_t n) { k.append(static_cast<const char*>(p), n); };
    add(&user_, sizeof user_);
    add(&ae_.enabled, sizeof ae_.enabled);
    add(&ae_.targetY, sizeof ae_.targetY);
    add(&sensor_.exposure, sizeof sensor_.exposure);
    add(&sensor_.gain, sizeof sensor_.gain);
    add(&wb_.automatic, sizeof wb_.automatic);
    add(&wb_.manualSet, sizeof wb_.manualSet);
    add(wb_.manual.data(), sizeof(float) * 3);
    add(&ccTable_, sizeof ccTable_);
    add(&cvTable_, sizeof cvTable_);
    add(ccSet_, sizeof ccSet_);
    add(cvSet_, sizeof cvSet_);
    return k;
}

void Model::onValueImpl(std::uint32_t code, const std::uint8_t* p, std::size_t n) {
    const std::int32_t v = le32s(p, n);
    const ChipCodes& k = *codes_;
    auto u8 = [](std::int32_t x) { return std::clamp(x, 0, 255); };
    if (code == k.brightness) user_.brightness = u8(v);
    else if (code == k.contrast) user_.contrast = u8(v);
    else if (code == k.hue) user_.hue = u8(v);
    else if (code == k.saturation) user_.saturation = u8(v);
    else if (code == k.sharpness) user_.sharpness = u8(v);
    else if (code == k.denoise) user_.denoise = u8(v);
    else if (code == kAeSetEnable) ae_.enabled = v != 0;
    else if (code == kAeSetTargetY) ae_.targetY = u8(v);
    else if (code == kAeSetSpeed) ae_.speed = std::clamp(v, 0, 128);
    else if (code == kAeSetConvergeTh) ae_.convergeTh = std::clamp(v, 0, 255);
    else if (code == kSensorSetExposure) sensor_.exposure = std::clamp(v, sensor_.minExposure, sensor_.maxExposure);
    else if (code == kSensorSetGain) sensor_.gain = std::clamp(v, 64, sensor_.maxGain);
    else if (code == kAwbSetEnable) wb_.automatic = v != 0;
    else if ((k.ccMatrices && code == k.ccMatrices) || (k.cvMatrices && code == k.cvMatrices)) {
        if (n < 54) return;
        Mat3* set = code == k.ccMatrices ? ccSet_ : cvSet_;
        for (int m = 0; m < 3; ++m)
            for (int i = 0; i < 9; ++i) {
                const std::uint8_t* q = p + 2 * (m * 9 + i);
                set[m][i] = float(std::int16_t(std::uint16_t(q[0] | (q[1] << 8)))) / 256.0f;
            }
        (code == k.ccMatrices ? ccTable_ : cvTable_) = true;
    }
    else if (k.lscParam && code == k.lscParam) {
        if (n < analysis::kLscParamBlockSize) return;
        lscBlock_.assign(p, p + analysis::kLscParamBlockSize);
        updateLensShading();
        dirty_ = true;
    }
    else if (code == kAwbSetGainA) {
        if (n < 12) return;
        for (int c = 0; c < 3; ++c) wb_.manual[c] = std::max(0, le32s(p + 4 * c, 4)) / 1024.0f;
        wb_.manualSet = true;
    } else {
        return;  // stored by the camera, no effect on the picture
    }
}

void Model::onRegister(std::uint32_t address, std::uint32_t value) {
    if (address == reg::kControl) {
        const bool on = (value & kLscEnableBit) != 0;
        if (on == lscOn_) return;
        lscOn_ = on;
        updateLensShading();
    } else if (address == reg::kBlackLevel || address == reg::kBlackLevel + 4) {
        (address == reg::kBlackLevel ? r108_ : r10c_) = value;
        blc_.fromRegisters(r108_, r10c_);
    } else if ((address >= reg::kGammaIndex && address <= reg::kGammaExponents) ||
               (address >= reg::kGammaValues && address <= reg::kGammaValuesLast)) {
        if (address & 3) return;
        if (address <= reg::kGammaExponents) {
            gammaIndex_[(address - reg::kGammaIndex) / 4] = value;
            if (address == reg::kGammaExponents) gammaExpSet_ = true;
        } else {
            gammaValues_[(address - reg::kGammaValues) / 4] = value;
            gammaValSet_ = true;
        }
        if (!gammaExpSet_ || !gammaValSet_) return;
        // 16 segments of 256 input codes; segment s holds 2^e points, e from
        // register 0x3F4, its first point at the start index of 0x3E4..0x3F0.
        std::vector<std::pair<int, int>> pts;
        for (int seg = 0; seg < 16; ++seg) {
            const int e = int(gammaIndex_[4] >> (2 * seg)) & 3, n = 1 << e;
            const int start = int(gammaIndex_[seg / 4] >> (8 * (seg % 4))) & 31;
            for (int k = 1; k <= n; ++k) {
                const int idx = start + k - 1;
                if (idx >= 32) break;
                const int v = int(gammaValues_[idx / 2] >> (16 * (idx % 2))) & 0xFFFF;
                pts.push_back({256 * seg + (256 / n) * k, std::min(v, 255)});
            }
        }
        gamma_.setPoints(pts);
    } else if (address >= reg::kColourMatrix && address < reg::kYuvMatrix + 4 * reg::kMatrixRegs && (address & 3) == 0) {
        regs_[(address - reg::kColourMatrix) / 4] = value;
        if (address < reg::kColourMatrix + 4 * reg::kMatrixRegs) {
            ccm_.fromRegisters(regs_);
            ccTable_ = false;
        } else {
            ycc_.fromRegisters(regs_ + 5);
            cvTable_ = false;
        }
    } else {
        return;
    }
    dirty_ = true;
}

void Model::updateLensShading() {
    if (!lscOn_ || lscBlock_.empty() || width_ <= 1 || height_ <= 1) {
        lsc_ = LensShadingStage{};
        return;
    }
    analysis::LscModel m = analysis::lscDefaultModel();  // no elliptic term: the block does not carry it
    if (!analysis::lscParseParamBlock(lscBlock_.data(), lscBlock_.size(), m)) return;
    // The ISP's gain (8.8) of each colour's own Bayer position (r, gr, b),
    // sampled on the stage's grid.
    constexpr int kPos[3] = {0, 1, 3};
    constexpr int N = LensShadingStage::kGrid;
    std::array<std::vector<float>, 3> g;
    for (int c = 0; c < 3; ++c) {
        g[c].resize(N * N);
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                const int x = std::min(((i * (width_ - 1) / (N - 1)) & ~1) | (kPos[c] & 1), width_ - 1);
                const int y = std::min(((j * (height_ - 1) / (N - 1)) & ~1) | (kPos[c] >> 1), height_ - 1);
                g[c][j * N + i] = float(analysis::lscGainAt(m, width_, height_, x, y)) / 256.0f;
            }
    }
    lsc_.setTable(g);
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
        case kAwbGetEnable: return one(wb_.automatic);
        case kAwbGetGainA: {
            Rgb g = wb_.gains();
            std::uint8_t b[12];
            for (int c = 0; c < 3; ++c) putLe32(b + 4 * c, std::uint32_t(std::lround(g[c] * 1024)));
            std::memcpy(out, b, std::min<std::size_t>(12, len));
            return true;
        }
    }
    const ChipCodes& k = *codes_;
    const std::uint32_t key = codeKey(code);
    if (codeDirection(code) != kIocRead) return false;
    if (key == codeKey(k.brightness)) return one(user_.brightness);
    if (key == codeKey(k.contrast)) return one(user_.contrast);
    if (key == codeKey(k.hue)) return one(user_.hue);
    if (key == codeKey(k.saturation)) return one(user_.saturation);
    if (key == codeKey(k.sharpness)) return one(user_.sharpness);
    if (key == codeKey(k.denoise)) return one(user_.denoise);
    return false;
}

// What the driver holds before the tool writes a value: the colour
// interpolation stage's power-on thresholds (edge 64, frequency 0, blend 8).
void Model::defaultValue(std::uint32_t code, std::uint8_t* out, std::size_t len) const {
    if (codes_->chip == Chip::QV5320 && code == ISP_IOC_GET_CI_PARAM) {
        const std::uint8_t power_on[6] = {64, 0, 0, 0, 8, 0};
        std::memcpy(out, power_on, std::min(len, sizeof power_on));
    }
}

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
            if (key == "brightness") u8(user_.brightness);
            else if (key == "contrast") u8(user_.contrast);
            else if (key == "hue") u8(user_.hue);
            else if (key == "saturation") u8(user_.saturation);
            else if (key == "sharpness") u8(user_.sharpness);
            else if (key == "denoise") u8(user_.denoise);
        } else if (section == "AE") {
            if (key == "target_y") u8(ae_.targetY);
            else if (key == "speed" && num(val, v)) ae_.speed = std::clamp(v, 0, 128);
            else if (key == "converge_th" && num(val, v)) ae_.convergeTh = std::clamp(v, 0, 255);
            else if (key == "max_gain" && num(val, v)) sensor_.maxGain = std::clamp(v, 64, 64 * 256);
            else if (key == "max_exposure" && num(val, v)) sensor_.maxExposure = std::clamp(v, 1, 100000);
            else if (key == "enable" && num(val, v)) ae_.enabled = v != 0;
        } else if (section == "AWB") {
            if (key == "enable" && num(val, v)) wb_.automatic = v != 0;
        } else if (section == "CO") {
            if (key == "ob") {
                int ob[4] = {0, 0, 0, 0}, k = 0;
                std::istringstream items(val);
                std::string item;
                while (k < 4 && std::getline(items, item, ',')) num(item, ob[k++]);
                if (k == 4) {
                    for (int c = 0; c < 4; ++c) blc_.ob[c] = std::clamp(ob[c], -2048, 2047);
                    blc_.set = true;
                }
            }
        }
    }
    sensor_.gain = std::clamp(sensor_.gain, 64, sensor_.maxGain);
    sensor_.exposure = std::clamp(sensor_.exposure, sensor_.minExposure, sensor_.maxExposure);
    dirty_ = true;
}

std::string Model::status() const {
    std::ostringstream o;
    Rgb g = wb_.gains();
    o << "scene=" << sceneName(scene_) << " light=" << light_.name() << " cct=" << int(light_.kelvin)
      << " level=" << level_ << " cap=" << (lensCap_ ? "on" : "off") << " exposure=" << sensor_.exposure
      << " gain=" << sensor_.gain << " max_gain=" << sensor_.maxGain << " current_y=" << std::lround(ae_.currentY)
      << " target_y=" << ae_.targetY << " converged=" << (ae_.converged ? 1 : 0) << " wb=" << g[0] << ","
      << g[1] << "," << g[2] << " size=" << width_ << "x" << height_ << " output=" << (raw_ ? "raw" : "yuv");
    return o.str();
}

}  // namespace qv::sim
