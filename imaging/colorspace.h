#pragma once
// Colour-space helpers for pixel readouts, the colour pages and the colour
// error map. Pure functions; results come back through the output parameters.
//
// Number types are part of the behaviour: RgbToYuv and RgbToHsv compute in
// 32-bit floats, the others in 64-bit floats. Every float that becomes a byte
// is truncated toward zero, then clamped to 0..255.
// Luma is always Y = 0.299 R + 0.587 G + 0.114 B.
#include <cstdint>

namespace qv {

inline constexpr float kLumaR = 0.299f;
inline constexpr float kLumaG = 0.587f;
inline constexpr float kLumaB = 0.114f;

// r, g, b in 0..255 -> y in 0..255, u and v centred on 128.
void RgbToYuv(float r, float g, float b, float& y, float& u, float& v);
void YuvToRgb(double y, double u, double v, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);
// h in degrees 0..360, s and v in 0..255.
void RgbToHsv(int r, int g, int b, float& h, float& s, float& v);

// sRGB bytes <-> CIE XYZ (D65, scale 0..100) <-> CIE L*a*b* (white 95.047, 100, 108.883).
void RgbToXyz(std::uint8_t r, std::uint8_t g, std::uint8_t b, double& x, double& y, double& z);
void XyzToRgb(double x, double y, double z, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);
void XyzToLab(double x, double y, double z, double& L, double& a, double& b);
void LabToXyz(double L, double a, double b, double& x, double& y, double& z);
void RgbToLab(std::uint8_t r, std::uint8_t g, std::uint8_t b, double& L, double& a, double& bb);
void LabToRgb(double L, double a, double b, std::uint8_t& r, std::uint8_t& g, std::uint8_t& bb);

struct Lab {
    double L = 0, a = 0, b = 0;
};

// Colour differences between two L*a*b* colours: CIE76 (Euclidean distance)
// and CIEDE2000 (with kL = kC = kH = 1).
double DeltaE76(const Lab& c1, const Lab& c2);
double DeltaE2000(const Lab& c1, const Lab& c2);

}  // namespace qv
