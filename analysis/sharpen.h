#pragma once
// The QV5320 sharpening block as the driver keeps it: one 256-byte
// little-endian parameter set with six directional filters, a Gaussian
// pre-filter, two piecewise-linear curves and three global values. The page
// reads it whole, edits it and writes it back whole, so unpacking and
// packing keep every byte (the reserved ones too).
#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::analysis::sharpen {

inline constexpr std::size_t kBlockBytes = 256;
using Block = std::array<std::uint8_t, kBlockBytes>;

inline constexpr int kFilters = 6;
inline constexpr int kMaxTaps = 25;
// Filters 0..5 in block order and the taps each one has.
inline constexpr const char* kFilterNames[kFilters] = {"D1 5X5", "D0 3X3", "V0 1X5", "V1 1X5", "H0 5x1", "H1 5x1"};
inline constexpr int kTaps[kFilters] = {25, 9, 5, 5, 5, 5};
// Rows and columns of each filter's kernel (the V filters run down, the H
// filters across).
inline constexpr int kRows[kFilters] = {5, 3, 5, 5, 1, 1};
inline constexpr int kCols[kFilters] = {5, 3, 1, 1, 5, 5};

struct Filter {
    std::array<std::int16_t, kMaxTaps> coeff{};  // the first kTaps[i] are used
    std::uint8_t shift = 0, th = 0, brightClip = 0, darkClip = 0, peakingGain = 0;
    std::int16_t gain = 0;
    std::uint8_t useLpf = 0, enable = 0;
    bool operator==(const Filter&) const = default;
};

// A curve through (0, 0), the four points and an end point at x = 255.
// slope[0] belongs to the segment from the origin to point 1, slope[1..3]
// to the segments between points, slope[4] to the segment after point 4;
// 128 is a unit slope.
inline constexpr int kCurvePoints = 4;
inline constexpr int kUnitSlope = 128;
inline constexpr int kCurveMax = 255;
struct Curve {
    std::array<std::uint8_t, kCurvePoints> x{}, y{};
    std::array<std::uint16_t, kCurvePoints + 1> slope{};
    bool operator==(const Curve&) const = default;
};

struct Params {
    std::array<Filter, kFilters> filters{};
    std::array<std::int16_t, kMaxTaps> gauss{};
    std::uint8_t gaussShift = 0;
    std::uint8_t nonlinearEnable = 0, edgeWeightEnable = 0;
    Curve nonlinear, edgeWeight;
    // The three values the "Standard" tab edits and the configuration keeps.
    std::uint8_t brightHaloClip = 128, darkHaloClip = 128, peakingGain = 16;
    // Bytes 65 and 219: not ours, but written back as read.
    std::uint8_t reserved65 = 0, reserved219 = 0;
    bool operator==(const Params&) const = default;
};

Block pack(const Params& p);
Params unpack(const Block& b);

// ---- curves ----
struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
// The end point at x = 255: point 4 continued by slope[4], limited to the
// curve's 0..255 (the lower end of a segment that starts at point 4 lies on
// the curve, so only the upper limit can bite).
Point endPoint(const Curve& c);
// Origin, the four points and the end point, for drawing.
std::array<Point, kCurvePoints + 2> points(const Curve& c);
// Point i (0..3) moved to (x, y): kept strictly between its neighbours'
// x (the end at 255 counting as one, point 4 may reach it) and between
// their y, so the curve keeps rising; the slopes of the segments on either
// side follow, and a point 4 at x = 255 leaves no segment after it
// (slope[4] = 0). Returns the curve with the point where it landed.
Curve movePoint(const Curve& c, int i, int x, int y);

}  // namespace qv::analysis::sharpen
