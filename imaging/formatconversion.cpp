// The fast frame converters, compiled once per instruction set by Highway and
// dispatched at run time; this file includes itself once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/formatconversion.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace qv::formatconversion::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Converts `pixels` pixels (an even number) of a packed frame whose pairs do
// not cross rows, that is, any frame of even width taken as one long row.
//
// Each 16-bit lane of the source holds one pixel: its Y in the high byte and
// U (even pixel) or V (odd pixel) in the low byte. Copying the low bytes
// within each 32-bit pair gives every pixel its pair's U and V without
// crossing lanes. The formulas are then rewritten so that every intermediate
// fits in int16, exactly (adding a multiple of 256 before >> 8 is the same as
// adding the multiple's 256th after it):
//   limited: R = Y' + 2E + ((42Y' - 103E + 128) >> 8)
//            G = Y' -  E + ((42Y' - 100D + 48E + 128) >> 8)
//            B = Y' + 2D + ((42Y' + 4D + 128) >> 8)
//   full:    R = Y + E  + ((103E + 128) >> 8)
//            G = Y - E  + ((73E - 88D + 128) >> 8)
//            B = Y + 2D + ((128 - 59D) >> 8)
// The largest magnitude is 42*239 + 12800 + 6096 + 128 = 29062 < 32767.
template <bool kFull, bool kBgr>
void ConvertPairs(const std::uint8_t* HWY_RESTRICT src, std::uint8_t* HWY_RESTRICT dst, std::size_t pixels) {
    std::size_t x = 0;
#if HWY_TARGET != HWY_SCALAR  // one-lane vectors cannot pair bytes; plain code below
    const hn::ScalableTag<std::uint8_t> d8;
    const hn::Repartition<std::uint16_t, decltype(d8)> du16;
    const hn::Repartition<std::int16_t, decltype(d8)> di16;
    const hn::Repartition<std::uint32_t, decltype(d8)> du32;
    const hn::Half<decltype(d8)> d8h;  // one byte per 16-bit lane
    const std::size_t n = hn::Lanes(di16);

    const auto lowByte = hn::Set(du16, 0x00FF);
    const auto lowHalf = hn::Set(du32, 0x0000FFFFu);
    const auto highHalf = hn::Set(du32, 0xFFFF0000u);
    const auto k128 = hn::Set(di16, 128);

    // R, G, B of n pixels in 16-bit lanes, not yet clamped.
    auto convert = [&](const std::uint8_t* p, auto& r, auto& g, auto& b) HWY_ATTR {
        const auto raw = hn::BitCast(du16, hn::LoadU(d8, p));
        const auto y = hn::BitCast(di16, hn::ShiftRight<8>(raw));
        const auto c32 = hn::BitCast(du32, hn::And(raw, lowByte));
        const auto u = hn::BitCast(di16, hn::Or(hn::And(c32, lowHalf), hn::ShiftLeft<16>(c32)));
        const auto v = hn::BitCast(di16, hn::Or(hn::ShiftRight<16>(c32), hn::And(c32, highHalf)));
        const auto d = hn::Sub(u, k128);
        const auto e = hn::Sub(v, k128);
        if constexpr (kFull) {
            r = hn::Add(hn::Add(y, e), hn::ShiftRight<8>(hn::Add(hn::Mul(e, hn::Set(di16, 103)), k128)));
            g = hn::Add(hn::Sub(y, e),
                        hn::ShiftRight<8>(hn::Add(hn::Sub(hn::Mul(e, hn::Set(di16, 73)), hn::Mul(d, hn::Set(di16, 88))), k128)));
            b = hn::Add(hn::Add(y, hn::Add(d, d)), hn::ShiftRight<8>(hn::Sub(k128, hn::Mul(d, hn::Set(di16, 59)))));
        } else {
            const auto yp = hn::Max(hn::Sub(y, hn::Set(di16, 16)), hn::Zero(di16));
            const auto a = hn::Add(hn::Mul(yp, hn::Set(di16, 42)), k128);
            r = hn::Add(hn::Add(yp, hn::Add(e, e)), hn::ShiftRight<8>(hn::Sub(a, hn::Mul(e, hn::Set(di16, 103)))));
            g = hn::Add(hn::Sub(yp, e),
                        hn::ShiftRight<8>(hn::Add(a, hn::Sub(hn::Mul(e, hn::Set(di16, 48)), hn::Mul(d, hn::Set(di16, 100))))));
            b = hn::Add(hn::Add(yp, hn::Add(d, d)), hn::ShiftRight<8>(hn::Add(a, hn::ShiftLeft<2>(d))));
        }
    };
    // Two source vectors give one full vector of bytes per channel.
    auto pack = [&](const auto& lo, const auto& hi) HWY_ATTR {
        return hn::Combine(d8, hn::DemoteTo(d8h, hi), hn::DemoteTo(d8h, lo));  // saturates to 0..255
    };
    for (; x + 2 * n <= pixels; x += 2 * n) {
        hn::Vec<decltype(di16)> r0, g0, b0, r1, g1, b1;
        convert(src + 2 * x, r0, g0, b0);
        convert(src + 2 * (x + n), r1, g1, b1);
        const auto r8 = pack(r0, r1);
        const auto g8 = pack(g0, g1);
        const auto b8 = pack(b0, b1);
        if constexpr (kBgr)
            hn::StoreInterleaved3(b8, g8, r8, d8, dst + 3 * x);
        else
            hn::StoreInterleaved3(r8, g8, b8, d8, dst + 3 * x);
    }
#endif
    // The last pairs that do not fill a vector, in plain code.
    for (; x + 1 < pixels; x += 2) {
        const std::uint8_t* p = src + 2 * x;
        const int du = p[0] - 128, ev = p[2] - 128;
        for (int k = 0; k < 2; ++k) {
            const int yy = p[1 + 2 * k];
            int rr, gg, bb;
            if constexpr (kFull) {
                const int c = 256 * yy;
                rr = (c + 359 * ev + 128) >> 8;
                gg = (c - 88 * du - 183 * ev + 128) >> 8;
                bb = (c + 453 * du + 128) >> 8;
            } else {
                const int c = 298 * (yy > 16 ? yy - 16 : 0);
                rr = (c + 409 * ev + 128) >> 8;
                gg = (c - 100 * du - 208 * ev + 128) >> 8;
                bb = (c + 516 * du + 128) >> 8;
            }
            auto clamp = [](int z) { return std::uint8_t(z < 0 ? 0 : z > 255 ? 255 : z); };
            std::uint8_t* o = dst + 3 * (x + std::size_t(k));
            o[kBgr ? 0 : 2] = clamp(bb);
            o[1] = clamp(gg);
            o[kBgr ? 2 : 0] = clamp(rr);
        }
    }
}

void ConvertFrame(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, int mode) {
    switch (mode) {
    case 0: ConvertPairs<false, false>(src, dst, pixels); break;
    case 1: ConvertPairs<false, true>(src, dst, pixels); break;
    case 2: ConvertPairs<true, false>(src, dst, pixels); break;
    default: ConvertPairs<true, true>(src, dst, pixels); break;
    }
}

}  // namespace qv::formatconversion::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <mutex>

#include "imaging/formatconversion.h"

namespace qv {
namespace formatconversion {

HWY_EXPORT(ConvertFrame);

namespace {

std::mutex& targetMutex() {
    static std::mutex m;
    return m;
}

void convertFast(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool full, bool bgr) {
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    HWY_DYNAMIC_DISPATCH(ConvertFrame)(src, dst, pixels, (full ? 2 : 0) + (bgr ? 1 : 0));
}

inline std::uint8_t clamp8(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

template <bool kFull>
bool scalarWalk(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr) {
    if (!src || !dst || width <= 0 || height <= 0) return false;
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 2;
    std::size_t i = 0;
    std::uint8_t* o = dst;
    for (int row = 0; row < height; ++row) {
        for (int k = 0; k < width; ++k, i += 2, o += 3) {
            const int y = src[i + 1];
            int u, v;
            if ((k & 1) == 0) {
                u = src[i];
                v = i + 2 < bytes ? src[i + 2] : 128;
            } else {
                u = src[i - 2];
                v = src[i];
            }
            const int d = u - 128, e = v - 128;
            int r, g, b;
            if constexpr (kFull) {
                const int c = 256 * y;
                r = (c + 359 * e + 128) >> 8;
                g = (c - 88 * d - 183 * e + 128) >> 8;
                b = (c + 453 * d + 128) >> 8;
            } else {
                const int yp = y - 16 < 0 ? 0 : y - 16;
                const int c = 298 * yp;
                r = (c + 409 * e + 128) >> 8;
                g = (c - 100 * d - 208 * e + 128) >> 8;
                b = (c + 516 * d + 128) >> 8;
            }
            if (bgr) {
                o[0] = clamp8(b);
                o[1] = clamp8(g);
                o[2] = clamp8(r);
            } else {
                o[0] = clamp8(r);
                o[1] = clamp8(g);
                o[2] = clamp8(b);
            }
        }
    }
    return true;
}

}  // namespace

bool ScalarUyvyToBgrLimited(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr) {
    return scalarWalk<false>(src, dst, width, height, bgr);
}

bool ScalarUyvyToBgrFull(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr) {
    return scalarWalk<true>(src, dst, width, height, bgr);
}

std::vector<std::string> AvailableTargets() {
    std::lock_guard<std::mutex> lock(targetMutex());
    std::vector<std::string> names;
    for (std::int64_t t : hwy::SupportedAndGeneratedTargets()) names.emplace_back(hwy::TargetName(t));
    return names;
}

std::string CurrentTarget() {
    std::lock_guard<std::mutex> lock(targetMutex());
    auto targets = hwy::SupportedAndGeneratedTargets();
    return targets.empty() ? std::string() : std::string(hwy::TargetName(targets.front()));
}

bool ForceTarget(const std::string& name) {
    std::lock_guard<std::mutex> lock(targetMutex());
    if (name.empty()) {
        hwy::SetSupportedTargetsForTest(0);
        return true;
    }
    hwy::SetSupportedTargetsForTest(0);
    for (std::int64_t t : hwy::SupportedAndGeneratedTargets()) {
        if (name == hwy::TargetName(t)) {
            hwy::SetSupportedTargetsForTest(t);
            return true;
        }
    }
    return false;
}

}  // namespace formatconversion

bool UyvyToBgrLimited(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr) {
    if (!src || !dst || width <= 0 || height <= 0) return false;
    if (width % 2 != 0) return formatconversion::ScalarUyvyToBgrLimited(src, dst, width, height, bgr);
    formatconversion::convertFast(src, dst, width, height, false, bgr);
    return true;
}

bool UyvyToBgrFull(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr) {
    if (!src || !dst || width <= 0 || height <= 0) return false;
    if (width % 2 != 0) return formatconversion::ScalarUyvyToBgrFull(src, dst, width, height, bgr);
    formatconversion::convertFast(src, dst, width, height, true, bgr);
    return true;
}

}  // namespace qv
#endif  // HWY_ONCE
