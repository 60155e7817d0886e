/*
 * Computes the simulated lab's colour reference: the sRGB transfer curves, the chromaticity of a
 * colour temperature, a light colour normalised to D65 and to unit luminance, named illuminants,
 * and a fixed sensor response matrix. Light::rgb sends each kind through lightRgb and uses cctToXy
 * only for Cct lights. sensorMatrix is built once, on its first call.
 */
#include "sim/colour.h"

#include <algorithm>
#include <cmath>

namespace qv::sim {

// The array is sized by kChartPatchCount, so listing more names than that would not compile.
const char* const kChartNames[kChartPatchCount] = {
    "dark skin", "light skin", "blue sky", "foliage", "blue flower", "bluish green",
    "orange", "purplish blue", "moderate red", "purple", "yellow green", "orange yellow",
    "blue", "green", "red", "yellow", "magenta", "cyan",
    "white", "neutral 8", "neutral 6.5", "neutral 5", "neutral 3.5", "black",
};

float srgbToLinear(float v) {
    // Uses the linear segment below 0.04045 and the 2.4 power curve above it.
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}
float linearToSrgb(float l) {
    // Out-of-range light saturates before encoding; for example, 1.5 encodes as 1.0 and -0.2 as 0.
    l = std::clamp(l, 0.0f, 1.0f);
    return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

void cctToXy(float T, float& x, float& y) {
    // Temperatures outside 1667..25000 K are clamped to that range before either formula is used.
    T = std::clamp(T, 1667.0f, 25000.0f);
    if (T >= 4000.0f) {
        // CIE daylight locus.
        double t = T, t2 = t * t, t3 = t2 * t;
        // Two daylight polynomials are used, split at 7000 K; y is then derived from x by one
        // quadratic.
        double xd = T <= 7000.0f ? -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063
                                 : -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.237040;
        x = float(xd);
        y = float(-3.0 * xd * xd + 2.87 * xd - 0.275);
        return;
    }
    // Cubic approximation of the Planckian locus.
    double t = T, t2 = t * t, t3 = t2 * t;
    double xc = -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910;
    double yc;
    // The cubic for y switches at 2222 K.
    if (T <= 2222.0f)
        yc = -1.1063814 * xc * xc * xc - 1.34811020 * xc * xc + 2.18555832 * xc - 0.20219683;
    else
        yc = -0.9549476 * xc * xc * xc - 1.37418593 * xc * xc + 2.09137015 * xc - 0.16748867;
    x = float(xc);
    y = float(yc);
}

Rgb lightRgb(float x, float y) {
    auto raw = [](float x, float y) -> Rgb {
        // Builds XYZ with Y = 1 from the chromaticity, then applies the XYZ-to-linear-sRGB matrix.
        float X = x / y, Y = 1.0f, Z = (1.0f - x - y) / y;
        return {3.2406f * X - 1.5372f * Y - 0.4986f * Z, -0.9689f * X + 1.8758f * Y + 0.0415f * Z,
                0.0557f * X - 0.2040f * Y + 1.0570f * Z};
    };
    // The static is computed once. Dividing by it makes D65 itself come out as (1, 1, 1), whose
    // luminance 0.2126+0.7152+0.0722 is exactly 1.
    static const Rgb d65 = raw(0.31271f, 0.32902f);
    Rgb c = raw(x, y);
    Rgb out;
    // Negative channels from lights outside the sRGB gamut are clamped to 0.
    for (int i = 0; i < 3; ++i) out[i] = std::max(0.0f, c[i] / d65[i]);
    // Keep the light's luminance at 1 so a change of colour is not a change of level.
    float lum = 0.2126f * out[0] + 0.7152f * out[1] + 0.0722f * out[2];
    for (auto& v : out) v /= lum;
    return out;
}

Rgb Light::rgb() const {
    switch (kind) {
        case Illuminant::D65: return lightRgb(0.31271f, 0.32902f);
        case Illuminant::CWF: return lightRgb(0.37208f, 0.37529f);  // cool white fluorescent
        case Illuminant::A: return lightRgb(0.44757f, 0.40745f);
        case Illuminant::Cct: {
            float x, y;
            cctToXy(kelvin, x, y);
            return lightRgb(x, y);
        }
    }
    // Reached only for a kind outside the enum; it returns neutral white.
    return {1, 1, 1};
}

std::string Light::name() const {
    switch (kind) {
        case Illuminant::D65: return "D65";
        case Illuminant::CWF: return "CWF";
        case Illuminant::A: return "A";
        // The temperature is truncated, so 6504.7 K is named "6504K".
        case Illuminant::Cct: return std::to_string(int(kelvin)) + "K";
    }
    return "?";
}

const Mat3& sensorMatrix() {
    // Channel sensitivities (green strongest, as on most small sensors) times
    // the crosstalk between neighbouring colour filters.
    static const Mat3 m = [] {
        // Row i is scaled by sens[i]; for example, r[0] = 0.52 × 0.80 = 0.416.
        const float sens[3] = {0.52f, 1.0f, 0.68f};
        const float mix[9] = {0.80f, 0.26f, -0.06f,
                              0.14f, 0.76f, 0.10f,
                              0.02f, 0.30f, 0.68f};
        Mat3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i * 3 + j] = sens[i] * mix[i * 3 + j];
        return r;
    }();
    return m;
}

}  // namespace qv::sim
