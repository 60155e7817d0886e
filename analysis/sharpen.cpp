/*
 * Converts the 256-byte sharpening block to and from Params and edits its two curves. A single
 * field list, transfer, drives both directions through Io, whose writing flag decides whether each
 * field goes into the block or comes out of it. pack and unpack only set up the working copy and
 * the direction. The curve helpers rebuild the drawn points from x, y and slope, and they
 * recompute the 1/128 slopes when a point moves.
 */
#include "analysis/sharpen.h"

#include <algorithm>
#include <cmath>

namespace qv::analysis::sharpen {

namespace {
// Byte offsets of the block.
constexpr std::size_t kEnable = 0, kUseLpf = 6, kNonlinearEnable = 12, kEdgeWeightEnable = 13;
constexpr std::size_t kGauss = 14, kGaussShift = 64, kReserved65 = 65;
// The coefficient areas follow one another. Filter 0 takes 25 taps (50 bytes, 66..115) and filter
// 1 nine (116..133). Filters 2..5 take five each, 10 bytes apart, so filter 5 ends at 174, where
// the gains begin.
constexpr std::size_t kCoeff0 = 66, kCoeff1 = 116, kCoeff2 = 134, kCoeffStride25 = 10;
constexpr std::size_t kGain = 174, kShift = 186, kTh = 192, kBrightClip = 198, kDarkClip = 204, kPeaking = 210;
constexpr std::size_t kGlobals = 216, kReserved219 = 219, kNonlinearCurve = 220, kEdgeWeightCurve = 238;
constexpr std::size_t kCurveBytes = 18;
static_assert(kEdgeWeightCurve + kCurveBytes == kBlockBytes);

std::size_t coeffOffset(int filter) {
    if (filter == 0) return kCoeff0;
    if (filter == 1) return kCoeff1;
    return kCoeff2 + kCoeffStride25 * std::size_t(filter - 2);
}

// Reads or writes one field, so that pack and unpack share one list of
// fields and cannot drift apart.
struct Io {
    bool writing;
    Block& b;
    void u8(std::size_t at, std::uint8_t& v) {
        if (writing) b[at] = v;
        else v = b[at];
    }
    template <class T>
    void u16(std::size_t at, T& v) {
        if (writing) {
            // Signed values go through uint16_t, so -1 is stored as FF FF and reads back as -1
            // into an int16_t field.
            b[at] = std::uint8_t(std::uint16_t(v));
            b[at + 1] = std::uint8_t(std::uint16_t(v) >> 8);
        } else {
            v = T(std::uint16_t(b[at] | (b[at + 1] << 8)));
        }
    }
    // Curve bytes are four x values, then four y values, then five 16-bit slopes: 18 bytes in all.
    void curve(std::size_t at, Curve& c) {
        for (int i = 0; i < kCurvePoints; ++i) {
            u8(at + i, c.x[i]);
            u8(at + kCurvePoints + i, c.y[i]);
        }
        for (int i = 0; i <= kCurvePoints; ++i) u16(at + 2 * kCurvePoints + 2 * i, c.slope[i]);
    }
};

void transfer(Io& io, Params& p) {
    for (int f = 0; f < kFilters; ++f) {
        Filter& F = p.filters[f];
        io.u8(kEnable + f, F.enable);
        io.u8(kUseLpf + f, F.useLpf);
        for (int k = 0; k < kTaps[f]; ++k) io.u16(coeffOffset(f) + 2 * k, F.coeff[k]);
        io.u16(kGain + 2 * f, F.gain);
        io.u8(kShift + f, F.shift);
        io.u8(kTh + f, F.th);
        io.u8(kBrightClip + f, F.brightClip);
        io.u8(kDarkClip + f, F.darkClip);
        io.u8(kPeaking + f, F.peakingGain);
    }
    io.u8(kNonlinearEnable, p.nonlinearEnable);
    io.u8(kEdgeWeightEnable, p.edgeWeightEnable);
    for (int k = 0; k < kMaxTaps; ++k) io.u16(kGauss + 2 * k, p.gauss[k]);
    io.u8(kGaussShift, p.gaussShift);
    io.u8(kReserved65, p.reserved65);
    io.u8(kGlobals, p.brightHaloClip);
    io.u8(kGlobals + 1, p.darkHaloClip);
    io.u8(kGlobals + 2, p.peakingGain);
    io.u8(kReserved219, p.reserved219);
    io.curve(kNonlinearCurve, p.nonlinear);
    io.curve(kEdgeWeightCurve, p.edgeWeight);
}
}  // namespace

Block pack(const Params& p) {
    Block b{};
    // transfer takes non-const references in both directions, hence the copy of p. unpack copies
    // the block for the same reason, because Io holds a non-const Block&.
    Params copy = p;
    Io io{true, b};
    transfer(io, copy);
    return b;
}

Params unpack(const Block& b) {
    Params p;
    Block copy = b;
    Io io{false, copy};
    transfer(io, p);
    return p;
}

Point endPoint(const Curve& c) {
    const int x3 = c.x[kCurvePoints - 1], y3 = c.y[kCurvePoints - 1];
    // Example: point 4 at (200, 180) with slope 128 rises 55 to (255, 235). Slope 256 would give
    // 290, which is limited to 255.
    const int rise = ((kCurveMax - x3) * int(c.slope[kCurvePoints])) >> 7;
    return {kCurveMax, std::min(kCurveMax, y3 + rise)};
}

std::array<Point, kCurvePoints + 2> points(const Curve& c) {
    std::array<Point, kCurvePoints + 2> p{};
    for (int i = 0; i < kCurvePoints; ++i) p[i + 1] = {c.x[i], c.y[i]};
    p[kCurvePoints + 1] = endPoint(c);
    return p;
}

namespace {
std::uint16_t slopeBetween(Point a, Point b) {
    // A segment that does not move right, or that falls, gets slope 0. Going from (0, 0) to (64,
    // 32) gives 32 x 128 / 64 = 64.
    if (b.x <= a.x) return 0;
    const double s = double(b.y - a.y) * kUnitSlope / double(b.x - a.x);
    return std::uint16_t(std::clamp(std::lround(s), 0l, 65535l));
}
}  // namespace

Curve movePoint(const Curve& c, int i, int x, int y) {
    if (i < 0 || i >= kCurvePoints) return c;
    Curve out = c;
    const auto p = points(c);  // p[i + 1] is point i
    const Point prev = p[i], next = p[i + 2];
    const bool last = i == kCurvePoints - 1;
    // Strictly right of the previous point; strictly left of the next one,
    // except that the last point may sit on the end.
    const int xLo = i == 0 ? 1 : prev.x + 1, xHi = last ? kCurveMax : next.x - 1;
    const int yHi = last ? kCurveMax : next.y;
    // Neighbours one apart in x leave no room, so the curve comes back unchanged.
    if (xLo > xHi) return c;
    out.x[i] = std::uint8_t(std::clamp(x, xLo, xHi));
    // std::max keeps the range valid when the upper neighbour sits below prev.y, since std::clamp
    // needs lo <= hi.
    out.y[i] = std::uint8_t(std::clamp(y, prev.y, std::max(prev.y, yHi)));
    const Point here{out.x[i], out.y[i]};
    out.slope[i] = slopeBetween(prev, here);
    // If point 4 stays short of 255, slope[4] is kept, so the end point follows it along the old
    // slope.
    if (!last) out.slope[i + 1] = slopeBetween(here, next);
    else if (here.x == kCurveMax) out.slope[kCurvePoints] = 0;
    return out;
}

}  // namespace qv::analysis::sharpen
