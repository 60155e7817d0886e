/*
 * Row kernels for the measurement loops, each with an AVX2 body and a portable one. splitRow and
 * lumaBytes call haveAvx2 on every call. haveAvx2 combines a CPU check made once with the
 * forceScalar switch, so a test can switch between the two bodies and compare their output.
 */
#include "analysis/simdrows.h"

#include <immintrin.h>

namespace qv::analysis::simd {

namespace {
// Set only by forceScalar and read on every dispatch.
bool g_forceScalar = false;

// target("avx2") lets this body use AVX2 intrinsics in a file built for baseline x86-64. It must
// only be reached after haveAvx2 has returned true.
__attribute__((target("avx2"))) void splitRowAvx2(const std::uint8_t* bgr, int n, float* r, float* g, float* b) {
    int i = 0;
    // Eight pixels are 24 bytes: two overlapping 16-byte loads (bytes 0..15
    // and 8..23) hold them; each colour's eight bytes come from one shuffle
    // of each load (0x80 lanes give zero), then widen to 32 bits and convert.
    const __m128i bLo = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i bHi = _mm_setr_epi8(-128, -128, -128, -128, -128, -128, 10, 13, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i gLo = _mm_setr_epi8(1, 4, 7, 10, 13, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i gHi = _mm_setr_epi8(-128, -128, -128, -128, -128, 8, 11, 14, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i rLo = _mm_setr_epi8(2, 5, 8, 11, 14, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m128i rHi = _mm_setr_epi8(-128, -128, -128, -128, -128, 9, 12, 15, -128, -128, -128, -128, -128, -128, -128, -128);
    // The second load reads bytes 8..23 of the group, so a whole group of eight pixels must
    // remain. The test i + 8 <= n keeps every load inside the 3n bytes, and the leftover pixels go
    // one by one below.
    for (; i + 8 <= n; i += 8, bgr += 24) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 8));
        const __m128i vb = _mm_or_si128(_mm_shuffle_epi8(lo, bLo), _mm_shuffle_epi8(hi, bHi));
        const __m128i vg = _mm_or_si128(_mm_shuffle_epi8(lo, gLo), _mm_shuffle_epi8(hi, gHi));
        const __m128i vr = _mm_or_si128(_mm_shuffle_epi8(lo, rLo), _mm_shuffle_epi8(hi, rHi));
        // _mm256_cvtepu8_epi32 widens only the low eight bytes, which is where the shuffles placed
        // each colour's eight values.
        _mm256_storeu_ps(b + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(vb)));
        _mm256_storeu_ps(g + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(vg)));
        _mm256_storeu_ps(r + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(vr)));
    }
    for (; i < n; ++i, bgr += 3) {
        b[i] = float(bgr[0]);
        g[i] = float(bgr[1]);
        r[i] = float(bgr[2]);
    }
}

void splitRowScalar(const std::uint8_t* bgr, int n, float* r, float* g, float* b) {
    for (int i = 0; i < n; ++i, bgr += 3) {
        b[i] = float(bgr[0]);
        g[i] = float(bgr[1]);
        r[i] = float(bgr[2]);
    }
}
__attribute__((target("avx2"))) void lumaBytesAvx2(const float* r, const float* g, const float* b, int n,
                                                   std::uint8_t* out) {
    const __m256 wr = _mm256_set1_ps(0.299f), wg = _mm256_set1_ps(0.587f), wb = _mm256_set1_ps(0.114f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wr, _mm256_loadu_ps(r + i)),
                                                     _mm256_mul_ps(wg, _mm256_loadu_ps(g + i))),
                                       _mm256_mul_ps(wb, _mm256_loadu_ps(b + i)));
        // Truncates toward zero, as the scalar line does. The two packs then narrow 32 to 16 to 8
        // bits with saturation, and the low eight bytes carry the eight results in order.
        const __m256i yi = _mm256_cvttps_epi32(y);
        const __m128i y16 = _mm_packs_epi32(_mm256_castsi256_si128(yi), _mm256_extracti128_si256(yi, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(y16, y16));
    }
    for (; i < n; ++i) out[i] = std::uint8_t(int(0.299f * r[i] + 0.587f * g[i] + 0.114f * b[i]));
}
}  // namespace

void lumaBytes(const float* r, const float* g, const float* b, int n, std::uint8_t* out) {
    if (haveAvx2()) {
        lumaBytesAvx2(r, g, b, n, out);
        return;
    }
    for (int i = 0; i < n; ++i) out[i] = std::uint8_t(int(0.299f * r[i] + 0.587f * g[i] + 0.114f * b[i]));
}

bool haveAvx2() {
    // The function-local static runs the CPU query once, on first use.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes && !g_forceScalar;
}

void forceScalar(bool on) { g_forceScalar = on; }

void splitRow(const std::uint8_t* bgr, int n, float* r, float* g, float* b) {
    if (haveAvx2()) splitRowAvx2(bgr, n, r, g, b);
    else splitRowScalar(bgr, n, r, g, b);
}

}  // namespace qv::analysis::simd
