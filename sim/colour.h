#pragma once
// Colour truth of the simulated lab: the reference colours of the 24-patch
// chart, the light sources and the sensor's spectral response. Calibration
// tests compare what the tool measures against these.
#include <array>
#include <string>

#include "link/colourchart.h"

namespace qv::sim {

using Rgb = std::array<float, 3>;
using Mat3 = std::array<float, 9>;  // row-major

// The names of the lab chart's patches (link/colourchart.h), in its order.
extern const char* const kChartNames[kChartPatchCount];

float srgbToLinear(float v01);
float linearToSrgb(float lin01);

// Chromaticity of a light of correlated colour temperature `kelvin`
// (2000..10000): the Planckian locus below 4000 K, the daylight locus above.
void cctToXy(float kelvin, float& x, float& y);
// Colour of a light in linear sRGB, scaled so that D65 gives (1, 1, 1).
Rgb lightRgb(float x, float y);

enum class Illuminant { D65, CWF, A, Cct };
struct Light {
    Illuminant kind = Illuminant::D65;
    float kelvin = 6504;  // used when kind is Cct, reported for the others
    Rgb rgb() const;
    std::string name() const;
    static Light named(Illuminant k) {
        Light l;
        l.kind = k;
        l.kelvin = k == Illuminant::A ? 2856.0f : k == Illuminant::CWF ? 4150.0f : 6504.0f;
        return l;
    }
};

// Linear sRGB scene light to the sensor's raw R, G, B (before exposure and
// gain): a small CMOS sensor's channel sensitivities and crosstalk. Not the
// identity, so white balance and the colour matrix have real work to do.
const Mat3& sensorMatrix();

inline Rgb mul(const Mat3& m, const Rgb& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

}  // namespace qv::sim
