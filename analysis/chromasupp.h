#pragma once
// Chroma suppression: the luma-dependent chroma gain curve of six control
// points, its integer slopes and its registers 0x4D0..0x4E4 (both chips).
// A gain of 256 leaves chroma unchanged.
#include <array>
#include <vector>

#include "analysis/reglist.h"

namespace qv::analysis::cs {

struct Model {
    int i1 = 16, i2 = 16, i3 = 16, i4 = 16;  // input points (luma)
    int o0 = 16, o1 = 64, o4 = 32;           // outputs at 0, i1 and i4
    int slope0 = 0, slope1 = 0, slope3 = 0, slope4 = 0;  // 8.8
    int cbTh = 128, crTh = 128;               // chroma magnitude threshold (Cb^2 + Cr^2)
};

Model load(const KeyReader& read);
KeyTexts keys(const Model& m);

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
inline constexpr int kPoints = 6;
using Points = std::array<Point, kPoints>;
inline constexpr int kUnity = 256;    // the flat top of the curve
inline constexpr int kLumaMax = 255;

// P0 = (0, o0), P1 = (i1, o1), P2 = (i2, 256), P3 = (i3, 256), P4 = (i4, o4),
// P5 = (255, o4 - ((256 - i4) * slope4 >> 8)).
Points controlPoints(const Model& m);
// The nine points of the curve the registers give; the vertical steps at
// i1, i2 and i4 show where the integer slopes miss the control points.
std::array<Point, 9> curve(const Model& m);

// Point k moved towards `to`, limited so that the curve stays ordered (and
// o1 inside its 8-bit field).
Points drag(Points p, int k, Point to);
// The model the points and the threshold give, with the four slopes: a
// span of zero width has slope 0, a slope outside its 16-bit field is
// clamped to 0..0xFFFF.
Model fromPoints(const Points& p, int threshold, const Model& before);

// 0x4D0 i1..i4, 0x4D4 o0 | o1 << 16, 0x4D8 o4, 0x4DC slope0 | slope1 << 16,
// 0x4E0 slope3 | slope4 << 16, 0x4E4 cb threshold | cr threshold << 16; each
// value clamped to its field (a file value outside it never spills over).
std::vector<RegWrite> registers(const Model& m);

inline constexpr std::uint32_t kFirstRegister = 0x4D0;
inline constexpr std::uint32_t kEnableBit = 1u << 30;  // of register 8

}  // namespace qv::analysis::cs
