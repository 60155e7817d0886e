#pragma once
// The image adjustment ("Color Mapping") computations: the keys of section
// IA, the hue/saturation registers of the eight hue areas, the UV picture's
// geometry, and the fit of the area values to a chart.
//
// Hue areas: the UV plane is cut into eight areas of 45 degrees, area k
// running from 45 k to 45 (k + 1) degrees and centred at 22.5 + 45 k, angles
// measured from +Cb towards +Cr. The camera turns a colour by the hue and
// scales its chroma by the saturation of the two areas whose centres it lies
// between, blended linearly by angle; the fit and the predicted colours
// follow the same rule.
//
// Register 0x488 + 4 k: (saturation << 16) | (hue & 0xFF); hue in signed
// degrees, saturation in 1/128 (128 = x1.0).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/ccm.h"
#include "analysis/reglist.h"
#include "cfg/keys.h"

namespace qv::analysis::ia {

constexpr int kAreas = 8;
constexpr double kAreaDegrees = 45.0;
constexpr int kHueLimit = 45;            // what the fit may turn an area by
constexpr double kMaxSaturation = 255.0 / 128.0;  // the largest storable factor

struct Model {
    std::int32_t contrastMode = 12;
    std::int32_t colorizeU = 12, colorizeV = 12;
    std::int32_t offsetU = 50, offsetV = 26;
    std::array<std::int8_t, kAreas> hue{};
    std::array<std::uint8_t, kAreas> saturation{128, 128, 128, 128, 128, 128, 128, 128};
    std::array<std::int32_t, 4> posterTh{160, 208, 104, 180};
    std::array<std::int32_t, 4> posterY{90, 173, 214, 107};
    bool operator==(const Model&) const = default;
};
Model load(const cfg::KeyReader& read);
cfg::KeyTexts keys(const Model& m);

// The stored saturation of a factor: trunc(f x 128 + 0.5), limited to
// 0..255, so that a factor of 2.0 stores 255 (full saturation) and not 0.
std::uint8_t saturationByte(double factor);
// A typed or dragged hue, limited to the signed byte it is stored in.
std::int8_t hueByte(int degrees);
std::uint32_t areaRegister(int hue, int saturation);
// 0x488..0x4A4, one list.
std::vector<RegWrite> registers(const Model& m);

// One area's working values: hue in whole degrees, saturation as a factor.
struct Area {
    int hue = 0;
    double saturation = 1.0;
    bool operator==(const Area&) const = default;
};
using Areas = std::array<Area, kAreas>;
Areas areasOf(const Model& m);
void storeAreas(const Areas& a, Model& m);

// ---- the UV picture ----
// Centre angle of area k in degrees.
double areaCentre(int k);
// Where an area's marker sits, relative to the picture's centre (y up):
// at its centre angle plus its hue, `radius` x its saturation away.
struct Point {
    double x = 0, y = 0;
};
Point markerPosition(int k, const Area& a, double radius);
// The area values a marker dragged to `p` (relative to the centre, y up)
// gives: hue the angle from the area's centre (limited to the signed byte),
// saturation the distance / radius (limited to 0..kMaxSaturation).
Area areaAt(int k, Point p, double radius);

// ---- prediction and fit ----
// A chroma vector (Cb, Cr around 0) turned and scaled as the camera does.
void adjust(const Areas& a, double& cb, double& cr);
// The patches as the camera shows them with these area values (Y kept).
ccm::Patches adjusted(const ccm::Patches& camera, const Areas& a);

struct FitOptions {
    double hueThreshold = 5;          // an area turned by less than this many degrees stays unturned
    double saturationThreshold = 0.1;  // a factor within this of 1.0 stays 1.0
};
// Hue turn and saturation factor per area that bring the camera patches'
// chroma closest to the target's, in least squares over the coloured
// patches (grey patches and patches with little chroma carry no hue), with
// a gentle pull towards neutral for areas no patch speaks for. Hues are
// whole degrees within +-45, saturations positive and storable.
Areas fit(const ccm::Patches& camera, const ccm::Patches& target, const FitOptions& o);

// A built-in target: the reference chart with its chroma scaled by `factor`
// (Y kept), for a livelier or a calmer rendering.
ccm::Patches scaledChromaTarget(double factor);

}  // namespace qv::analysis::ia
