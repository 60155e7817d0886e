// The fast frame converters, compiled once per instruction set by Highway and
// dispatched at run time; this file includes itself once per target.
#undef HWY_TARGET_INCLUDE
// The path must reach this file through the include directories, because foreach_target
// re-includes it by this name for each target; moving or renaming the file means changing it here.
#define HWY_TARGET_INCLUDE "imaging/formatconversion.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#if HWY_ARCH_X86
#include <immintrin.h>
#endif

// Code between this and HWY_AFTER_NAMESPACE is compiled with the current target's instruction-set
// attributes; lambdas inside that run vector code still need HWY_ATTR.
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

// Pixel pairs one at a time (heads and tails of the vector loops).
template <bool kFull, bool kBgr>
HWY_INLINE void PlainPairs(const std::uint8_t* HWY_RESTRICT src, std::uint8_t* HWY_RESTRICT dst, std::size_t pixels) {
    // Steps one whole pair at a time; with an odd count the final pixel is never written, so
    // callers must pass even counts.
    std::size_t x = 0;
    for (; x + 1 < pixels; x += 2) {
        const std::uint8_t* p = src + 2 * x;
        // A pair's bytes are U, Y0, V, Y1; both pixels use the same centred U (du) and V (ev).
        const int du = p[0] - 128, ev = p[2] - 128;
        for (int k = 0; k < 2; ++k) {
            const int yy = p[1 + 2 * k];
            int rr, gg, bb;
            if constexpr (kFull) {
                // Full range: the coefficients are scaled by 256 and the +128 rounds; yy = 128
                // with neutral chroma gives (32768 + 128) >> 8 = 128.
                const int c = 256 * yy;
                rr = (c + 359 * ev + 128) >> 8;
                gg = (c - 88 * du - 183 * ev + 128) >> 8;
                bb = (c + 453 * du + 128) >> 8;
            } else {
                // Limited range: Y below 16 counts as 16, which the vector paths match with a
                // saturating or clamped subtraction; yy = 235 with neutral chroma gives (298 * 219
                // + 128) >> 8 = 255, and yy = 16 gives 0.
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

#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
// Hand-scheduled x86 kernel for AVX2 (also run by the AVX-512 target): the
// same int16 formulas as below, with the source loaded so that one packus
// gives bytes in pixel order, and the three-way byte interleave done per
// 128-bit block with fixed shuffles. 32 pixels per step.
struct Avx2Tables {
    // These are pshufb masks. An entry with its high bit set (-128) writes zero, so three shuffled
    // channels can be ORed into one block. pshufb indexes only within each 128-bit lane, so each
    // lane builds the 48 output bytes of its own 16 pixels.
    alignas(32) std::int8_t pick[3][3][32];  // [output block A/B/C][channel][byte]
    alignas(32) std::int8_t u[32], v[32];
    constexpr Avx2Tables() : pick{}, u{}, v{} {
        for (int out = 0; out < 3; ++out)
            for (int ch = 0; ch < 3; ++ch)
                for (int j = 0; j < 32; ++j) {
                    // Output byte pos belongs to pixel pos / 3, channel pos % 3; out = 1, j = 5
                    // gives pos 21, the first channel of pixel 7.
                    const int pos = out * 16 + (j & 15);  // byte within the block's 48 output bytes
                    pick[out][ch][j] = pos % 3 == ch ? std::int8_t(pos / 3) : std::int8_t(-128);
                }
        for (int j = 0; j < 32; ++j) {
            // The low byte of each 16-bit lane picks the U (byte pair) or the V (byte pair + 2) of
            // its pixel pair, and the high byte is zeroed, giving a zero-extended value. For j = 6
            // (pixel 3), pair is 4, so U comes from byte 4 and V from byte 6.
            const int pair = (j & 15) / 4 * 4;
            u[j] = (j & 1) ? std::int8_t(-128) : std::int8_t(pair);
            v[j] = (j & 1) ? std::int8_t(-128) : std::int8_t(pair + 2);
        }
    }
};
// Built at compile time; the alignas(32) members are what allow the aligned loads below.
inline constexpr Avx2Tables kAvx2Tables{};

template <bool kFull>
HWY_INLINE void Avx2Rgb(__m256i raw, __m256i& r, __m256i& g, __m256i& b) {
    const __m256i k128 = _mm256_set1_epi16(128);
    // The logical shift leaves Y, the high byte, zero-extended in each lane.
    const __m256i y = _mm256_srli_epi16(raw, 8);
    const __m256i d = _mm256_sub_epi16(_mm256_shuffle_epi8(raw, _mm256_load_si256(reinterpret_cast<const __m256i*>(kAvx2Tables.u))), k128);
    const __m256i e = _mm256_sub_epi16(_mm256_shuffle_epi8(raw, _mm256_load_si256(reinterpret_cast<const __m256i*>(kAvx2Tables.v))), k128);
    if constexpr (kFull) {
        r = _mm256_add_epi16(_mm256_add_epi16(y, e),
                             _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(e, _mm256_set1_epi16(103)), k128), 8));
        g = _mm256_add_epi16(_mm256_sub_epi16(y, e),
                             _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(e, _mm256_set1_epi16(73)),
                                                                                 _mm256_mullo_epi16(d, _mm256_set1_epi16(88))),
                                                                k128), 8));
        b = _mm256_add_epi16(_mm256_add_epi16(y, _mm256_add_epi16(d, d)),
                             _mm256_srai_epi16(_mm256_sub_epi16(k128, _mm256_mullo_epi16(d, _mm256_set1_epi16(59))), 8));
    } else {
        // The saturating subtraction sends Y below 16 to 0, matching the clamp in PlainPairs.
        const __m256i yp = _mm256_subs_epu16(y, _mm256_set1_epi16(16));
        const __m256i a = _mm256_add_epi16(_mm256_mullo_epi16(yp, _mm256_set1_epi16(42)), k128);
        r = _mm256_add_epi16(_mm256_add_epi16(yp, _mm256_add_epi16(e, e)),
                             _mm256_srai_epi16(_mm256_sub_epi16(a, _mm256_mullo_epi16(e, _mm256_set1_epi16(103))), 8));
        g = _mm256_add_epi16(_mm256_sub_epi16(yp, e),
                             _mm256_srai_epi16(_mm256_add_epi16(a, _mm256_sub_epi16(_mm256_mullo_epi16(e, _mm256_set1_epi16(48)),
                                                                                    _mm256_mullo_epi16(d, _mm256_set1_epi16(100)))), 8));
        b = _mm256_add_epi16(_mm256_add_epi16(yp, _mm256_add_epi16(d, d)),
                             _mm256_srai_epi16(_mm256_add_epi16(a, _mm256_slli_epi16(d, 2)), 8));
    }
}

template <bool kFull, bool kBgr>
HWY_INLINE std::size_t ConvertAvx2(const std::uint8_t* HWY_RESTRICT src, std::uint8_t* HWY_RESTRICT dst, std::size_t pixels) {
    auto table = [](int out, int ch) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(kAvx2Tables.pick[out][ch])); };
    const __m256i a0 = table(0, 0), a1 = table(0, 1), a2 = table(0, 2);
    const __m256i b0 = table(1, 0), b1 = table(1, 1), b2 = table(1, 2);
    const __m256i c0 = table(2, 0), c1 = table(2, 1), c2 = table(2, 2);
    std::size_t x = 0;
    // Stops with x a multiple of 32; the caller converts the remaining pixels.
    for (; x + 32 <= pixels; x += 32) {
        const std::uint8_t* p = src + 2 * x;
        // Builds a 256-bit vector from two unaligned 16-byte loads, with lo in the low lane and hi
        // in the high lane.
        auto load2 = [](const std::uint8_t* lo, const std::uint8_t* hi) {
            return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
        };
        // Pixels 0-7 | 16-23 and 8-15 | 24-31: packus then yields 0-15 | 16-31.
        const __m256i s0 = load2(p, p + 32), s1 = load2(p + 16, p + 48);
        __m256i r0, g0, bb0, r1, g1, bb1;
        Avx2Rgb<kFull>(s0, r0, g0, bb0);
        Avx2Rgb<kFull>(s1, r1, g1, bb1);
        // packus saturates each 16-bit result to 0..255, the only clamping this path needs.
        const __m256i r8 = _mm256_packus_epi16(r0, r1);
        const __m256i g8 = _mm256_packus_epi16(g0, g1);
        const __m256i b8 = _mm256_packus_epi16(bb0, bb1);
        // BGR output only needs the outer channels swapped; green stays in the middle.
        const __m256i first = kBgr ? b8 : r8, third = kBgr ? r8 : b8;
        const __m256i A = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(first, a0), _mm256_shuffle_epi8(g8, a1)),
                                          _mm256_shuffle_epi8(third, a2));
        const __m256i B = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(first, b0), _mm256_shuffle_epi8(g8, b1)),
                                          _mm256_shuffle_epi8(third, b2));
        const __m256i C = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(first, c0), _mm256_shuffle_epi8(g8, c1)),
                                          _mm256_shuffle_epi8(third, c2));
        // The low lanes of A, B and C hold the 48 bytes of pixels 0-15, and the high lanes those
        // of pixels 16-31, which gives this store order.
        __m128i* o = reinterpret_cast<__m128i*>(dst + 3 * x);
        _mm_storeu_si128(o + 0, _mm256_castsi256_si128(A));
        _mm_storeu_si128(o + 1, _mm256_castsi256_si128(B));
        _mm_storeu_si128(o + 2, _mm256_castsi256_si128(C));
        _mm_storeu_si128(o + 3, _mm256_extracti128_si256(A, 1));
        _mm_storeu_si128(o + 4, _mm256_extracti128_si256(B, 1));
        _mm_storeu_si128(o + 5, _mm256_extracti128_si256(C, 1));
    }
    return x;
}
#endif


#if HWY_TARGET == HWY_AVX3
// AVX-512 with VBMI (Ice Lake and later, Zen 4): 64 pixels per step, the
// three-way byte interleave done by two byte permutes per 64 output bytes.
struct VbmiTables {
    alignas(64) std::int8_t u[64], v[64];
    alignas(64) std::int8_t pick01[3][64], pick2[3][64];
    std::uint64_t mask2[3];
    constexpr VbmiTables() : u{}, v{}, pick01{}, pick2{}, mask2{} {
        for (int j = 0; j < 64; ++j) {
            const int pair = (j & 15) / 4 * 4;
            u[j] = (j & 1) ? std::int8_t(-128) : std::int8_t(pair);
            v[j] = (j & 1) ? std::int8_t(-128) : std::int8_t(pair + 2);
        }
        // packus of pixels 0-31 and 32-63 leaves 128-bit block k holding
        // pixels 8k..8k+7 then 32+8k..32+8k+7; the permutes undo that.
        auto byteOf = [](int px) { return px < 32 ? 16 * (px / 8) + px % 8 : 16 * ((px - 32) / 8) + 8 + (px - 32) % 8; };
        for (int out = 0; out < 3; ++out) {
            for (int j = 0; j < 64; ++j) {
                const int pos = out * 64 + j, px = byteOf(pos / 3), ch = pos % 3;
                // permutex2var indexes 128 bytes across two sources: indices of 64 and above pick
                // from g8, lower ones from first. Bytes of the third channel are then replaced
                // from third wherever mask2 has a bit. Example: out = 1, j = 0 is pos 64, pixel
                // 21, green; byteOf(21) = 37, so the index is 101.
                pick01[out][j] = std::int8_t(ch == 1 ? 64 + px : px);
                pick2[out][j] = std::int8_t(px);
                if (ch == 2) mask2[out] |= std::uint64_t(1) << j;
            }
        }
    }
};
inline constexpr VbmiTables kVbmiTables{};

template <bool kFull>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void Avx512Rgb(__m512i raw, __m512i& r, __m512i& g, __m512i& b) {
    const __m512i k128 = _mm512_set1_epi16(128);
    const __m512i y = _mm512_srli_epi16(raw, 8);
    const __m512i d = _mm512_sub_epi16(_mm512_shuffle_epi8(raw, _mm512_load_si512(kVbmiTables.u)), k128);
    const __m512i e = _mm512_sub_epi16(_mm512_shuffle_epi8(raw, _mm512_load_si512(kVbmiTables.v)), k128);
    if constexpr (kFull) {
        r = _mm512_add_epi16(_mm512_add_epi16(y, e),
                             _mm512_srai_epi16(_mm512_add_epi16(_mm512_mullo_epi16(e, _mm512_set1_epi16(103)), k128), 8));
        g = _mm512_add_epi16(_mm512_sub_epi16(y, e),
                             _mm512_srai_epi16(_mm512_add_epi16(_mm512_sub_epi16(_mm512_mullo_epi16(e, _mm512_set1_epi16(73)),
                                                                                 _mm512_mullo_epi16(d, _mm512_set1_epi16(88))),
                                                                k128), 8));
        b = _mm512_add_epi16(_mm512_add_epi16(y, _mm512_add_epi16(d, d)),
                             _mm512_srai_epi16(_mm512_sub_epi16(k128, _mm512_mullo_epi16(d, _mm512_set1_epi16(59))), 8));
    } else {
        const __m512i yp = _mm512_subs_epu16(y, _mm512_set1_epi16(16));
        const __m512i a = _mm512_add_epi16(_mm512_mullo_epi16(yp, _mm512_set1_epi16(42)), k128);
        r = _mm512_add_epi16(_mm512_add_epi16(yp, _mm512_add_epi16(e, e)),
                             _mm512_srai_epi16(_mm512_sub_epi16(a, _mm512_mullo_epi16(e, _mm512_set1_epi16(103))), 8));
        g = _mm512_add_epi16(_mm512_sub_epi16(yp, e),
                             _mm512_srai_epi16(_mm512_add_epi16(a, _mm512_sub_epi16(_mm512_mullo_epi16(e, _mm512_set1_epi16(48)),
                                                                                    _mm512_mullo_epi16(d, _mm512_set1_epi16(100)))), 8));
        b = _mm512_add_epi16(_mm512_add_epi16(yp, _mm512_add_epi16(d, d)),
                             _mm512_srai_epi16(_mm512_add_epi16(a, _mm512_slli_epi16(d, 2)), 8));
    }
}

template <bool kFull, bool kBgr>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t ConvertVbmi(const std::uint8_t* HWY_RESTRICT src,
                                                                               std::uint8_t* HWY_RESTRICT dst,
                                                                               std::size_t pixels) {
    __m512i pick01[3], pick2[3];
    for (int k = 0; k < 3; ++k) {
        pick01[k] = _mm512_load_si512(kVbmiTables.pick01[k]);
        pick2[k] = _mm512_load_si512(kVbmiTables.pick2[k]);
    }
    std::size_t x = 0;
    for (; x + 64 <= pixels; x += 64) {
        const std::uint8_t* p = src + 2 * x;
        // s0 holds pixels 0-31 and s1 pixels 32-63; 64 pixels make 192 output bytes, which are
        // three full 64-byte stores.
        const __m512i s0 = _mm512_loadu_si512(p), s1 = _mm512_loadu_si512(p + 64);
        __m512i r0, g0, b0, r1, g1, b1;
        Avx512Rgb<kFull>(s0, r0, g0, b0);
        Avx512Rgb<kFull>(s1, r1, g1, b1);
        const __m512i r8 = _mm512_packus_epi16(r0, r1);
        const __m512i g8 = _mm512_packus_epi16(g0, g1);
        const __m512i b8 = _mm512_packus_epi16(b0, b1);
        const __m512i first = kBgr ? b8 : r8, third = kBgr ? r8 : b8;
        std::uint8_t* o = dst + 3 * x;
        for (int k = 0; k < 3; ++k) {
            const __m512i t = _mm512_permutex2var_epi8(first, pick01[k], g8);
            _mm512_storeu_si512(o + 64 * k, _mm512_mask_permutexvar_epi8(t, kVbmiTables.mask2[k], pick2[k], third));
        }
    }
    return x;
}

inline bool CpuHasVbmi() {
    // Queried once; the static keeps the answer for every later frame.
    static const bool has = __builtin_cpu_supports("avx512vbmi");
    return has;
}
#endif

template <bool kFull, bool kBgr>
void ConvertPairs(const std::uint8_t* HWY_RESTRICT src, std::uint8_t* HWY_RESTRICT dst, std::size_t pixels) {
    std::size_t x = 0;
#if HWY_TARGET == HWY_AVX3
    if (CpuHasVbmi()) {
        // 64-byte stores that each fill one cache line are much cheaper than
        // stores across lines: first convert the few pixels (at most 62) that
        // bring the destination to a line boundary, when an even count can.
        const std::size_t head = std::size_t((0 - reinterpret_cast<std::uintptr_t>(dst)) * 43u) & 63u;  // 3 * 43 = 1 mod 64
        // An odd head would split a pair, and at least one full 64-pixel step must follow; if
        // either condition fails, the destination is not aligned first.
        if ((head & 1) == 0 && head + 64 <= pixels) {
            PlainPairs<kFull, kBgr>(src, dst, head);
            x = head;
        }
        // Each stage converts what it can from x and returns how many pixels it did, leaving fewer
        // than 64 here and fewer than 32 after the AVX2 stage for the stages below.
        x += ConvertVbmi<kFull, kBgr>(src + 2 * x, dst + 3 * x, pixels - x);
    }
#endif
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
    x += ConvertAvx2<kFull, kBgr>(src + 2 * x, dst + 3 * x, pixels - x);
#endif
#if HWY_TARGET != HWY_SCALAR  // one-lane vectors cannot pair bytes; plain code below
    const hn::ScalableTag<std::uint8_t> d8;
    const hn::Repartition<std::uint16_t, decltype(d8)> du16;
    const hn::Repartition<std::int16_t, decltype(d8)> di16;
    const hn::Repartition<std::uint32_t, decltype(d8)> du32;
    const hn::Half<decltype(d8)> d8h;  // one byte per 16-bit lane
    // n is both the int16 lane count and the number of pixels in one source vector, because each
    // pixel takes two bytes; d8 has 2n lanes.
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
        // Per pixel pair, c32 holds the even pixel's low byte in its low half and the odd pixel's
        // in its high half. u copies the low half into both halves and v copies the high half, so
        // each pixel lane gets its pair's chroma.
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
            // Max with zero gives the same Y' as the saturating subtraction in the x86 kernels.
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
        // Combine takes the upper half first, so lo's pixels come first in the result.
        return hn::Combine(d8, hn::DemoteTo(d8h, hi), hn::DemoteTo(d8h, lo));  // saturates to 0..255
    };
    // Consumes 2n pixels per step: two source vectors of n pixels each.
    for (; x + 2 * n <= pixels; x += 2 * n) {
        hn::Vec<decltype(di16)> r0, g0, b0, r1, g1, b1;
        convert(src + 2 * x, r0, g0, b0);
        convert(src + 2 * (x + n), r1, g1, b1);
        const auto r8 = pack(r0, r1);
        const auto g8 = pack(g0, g1);
        const auto b8 = pack(b0, b1);
        // StoreInterleaved3 writes 3 * Lanes(d8) bytes as consecutive triplets, with the first
        // argument leading each triplet.
        if constexpr (kBgr)
            hn::StoreInterleaved3(b8, g8, r8, d8, dst + 3 * x);
        else
            hn::StoreInterleaved3(r8, g8, b8, d8, dst + 3 * x);
    }
#endif
    // The last pairs that do not fill a vector, in plain code.
    PlainPairs<kFull, kBgr>(src + 2 * x, dst + 3 * x, pixels - x);
}

// Bit 1 of mode selects full range and bit 0 selects BGR, matching convertFast; any value other
// than 0, 1 or 2 takes full-range BGR.
void ConvertFrame(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, int mode) {
    switch (mode) {
    case 0: ConvertPairs<false, false>(src, dst, pixels); break;
    case 1: ConvertPairs<false, true>(src, dst, pixels); break;
    case 2: ConvertPairs<true, false>(src, dst, pixels); break;
    default: ConvertPairs<true, true>(src, dst, pixels); break;
    }
}

}  // namespace qv::formatconversion::HWY_NAMESPACE
// Closes the region opened by HWY_BEFORE_NAMESPACE; the code after it is compiled only once, under
// HWY_ONCE.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <mutex>

#include "imaging/formatconversion.h"

namespace qv {
namespace formatconversion {

// Builds the per-target table of ConvertFrame that HWY_DYNAMIC_DISPATCH chooses from at run time.
HWY_EXPORT(ConvertFrame);

namespace {

// A function-local static, so it exists before its first use; only the three target functions
// below lock it.
std::mutex& targetMutex() {
    static std::mutex m;
    return m;
}

void convertFast(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool full, bool bgr) {
    // The product is taken in size_t, so a large width times height does not overflow int; the
    // frame is read as one packed run of 2 * pixels bytes.
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    HWY_DYNAMIC_DISPATCH(ConvertFrame)(src, dst, pixels, (full ? 2 : 0) + (bgr ? 1 : 0));
}

inline std::uint8_t clamp8(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

template <bool kFull>
bool scalarWalk(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr) {
    // Rejects null buffers and non-positive sizes before any byte is read.
    if (!src || !dst || width <= 0 || height <= 0) return false;
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 2;
    std::size_t i = 0;
    std::uint8_t* o = dst;
    for (int row = 0; row < height; ++row) {
        // i keeps counting across rows, so rows must be packed with no padding, while the pair
        // parity k restarts with each row.
        for (int k = 0; k < width; ++k, i += 2, o += 3) {
            const int y = src[i + 1];
            int u, v;
            if ((k & 1) == 0) {
                u = src[i];
                // In an even column, the pair's V is the next pixel's low byte. In the last column
                // of an odd-width row, that byte belongs to the next row's first pixel. Only at
                // the end of the frame, where the byte would lie past the buffer, is the neutral
                // 128 used: width 3, height 1 gives bytes = 6, and at i = 4 V is 128.
                v = i + 2 < bytes ? src[i + 2] : 128;
            } else {
                // In an odd column, U sits in the previous pixel's low byte and V in the pixel's
                // own.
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

// Lists the targets that are both compiled into this binary and allowed on this CPU, as restricted
// by ForceTarget.
std::vector<std::string> AvailableTargets() {
    std::lock_guard<std::mutex> lock(targetMutex());
    std::vector<std::string> names;
    for (std::int64_t t : hwy::SupportedAndGeneratedTargets()) names.emplace_back(hwy::TargetName(t));
    return names;
}

std::string CurrentTarget() {
    std::lock_guard<std::mutex> lock(targetMutex());
    auto targets = hwy::SupportedAndGeneratedTargets();
    // Empty when no target is listed; otherwise the first entry of the same list AvailableTargets
    // returns.
    return targets.empty() ? std::string() : std::string(hwy::TargetName(targets.front()));
}

bool ForceTarget(const std::string& name) {
    std::lock_guard<std::mutex> lock(targetMutex());
    if (name.empty()) {
        // An empty name clears any forced target and returns to normal detection.
        hwy::SetSupportedTargetsForTest(0);
        return true;
    }
    // Cleared first so the search below sees every supported target, not only one forced earlier;
    // an unknown name leaves the forcing cleared and returns false.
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
    // The vector paths pair pixels by flat index across the whole frame; with an odd width that
    // parity would flip on alternate rows, so odd widths take the per-row walk. An even width also
    // makes the pixel count even, as PlainPairs requires.
    if (width % 2 != 0) return formatconversion::ScalarUyvyToBgrLimited(src, dst, width, height, bgr);
    formatconversion::convertFast(src, dst, width, height, false, bgr);
    return true;
}

bool UyvyToBgrFull(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr) {
    if (!src || !dst || width <= 0 || height <= 0) return false;
    // Same split between paths as UyvyToBgrLimited, with the full-range formulas.
    if (width % 2 != 0) return formatconversion::ScalarUyvyToBgrFull(src, dst, width, height, bgr);
    formatconversion::convertFast(src, dst, width, height, true, bgr);
    return true;
}

}  // namespace qv
#endif  // HWY_ONCE
