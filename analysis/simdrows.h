#pragma once
// Small helpers for the measurement loops: a picture row split into float
// planes, and 8-lane vector types (GCC vector extensions). The loops that use
// them are compiled twice (AVX2 and baseline) and picked at run time, so the
// same code runs on any x86-64 and uses the wide registers where present.
#include <cstdint>
#include <cstring>
#include <vector>

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv::analysis::simd {

typedef float v8f __attribute__((vector_size(32)));
typedef std::int32_t v8i __attribute__((vector_size(32)));
typedef double v4d __attribute__((vector_size(32)));
typedef float v4f __attribute__((vector_size(16)));

constexpr int kLanes = 8;

#define QV_SIMD_CLONES __attribute__((target_clones("avx2", "default")))
#define QV_INLINE __attribute__((always_inline)) inline

QV_INLINE v8f loadF(const float* p) {
    v8f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
QV_INLINE void storeF(float* p, v8f v) { std::memcpy(p, &v, sizeof v); }
QV_INLINE v8f splat(float x) { return v8f{} + x; }
QV_INLINE v8f vmax(v8f a, v8f b) { return a > b ? a : b; }
QV_INLINE v8f vmin(v8f a, v8f b) { return a < b ? a : b; }

// Adds the eight floats of v, widened to double, to acc (two 4-lane halves).
QV_INLINE void addWide(v4d& acc, v8f v) {
    const v4f lo = __builtin_shufflevector(v, v, 0, 1, 2, 3);
    const v4f hi = __builtin_shufflevector(v, v, 4, 5, 6, 7);
    acc += __builtin_convertvector(lo, v4d) + __builtin_convertvector(hi, v4d);
}
inline double sum(v4d v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// True when the AVX2 paths may run (the CPU has them and no test forced the
// portable paths with forceScalar(true)).
bool haveAvx2();
void forceScalar(bool on);

// Splits n B, G, R pixels into three float planes (8 pixels per step where
// the CPU allows). Reads exactly 3 * n bytes.
void splitRow(const std::uint8_t* bgr, int n, float* r, float* g, float* b);

// out[i] = trunc(0.299f r + 0.587f g + 0.114f b) for i < n.
void lumaBytes(const float* r, const float* g, const float* b, int n, std::uint8_t* out);

// One picture row as three float planes R, G, B, padded with zeros to a
// multiple of 8 lanes.
struct RowPlanes {
    std::vector<float> r, g, b;
    int width = 0, padded = 0;

    void reserve(int w) {
        width = w;
        padded = (w + kLanes - 1) / kLanes * kLanes;
        if (int(r.size()) < padded) {
            r.assign(std::size_t(padded), 0.0f);
            g.assign(std::size_t(padded), 0.0f);
            b.assign(std::size_t(padded), 0.0f);
        }
        for (int i = w; i < padded; ++i) r[std::size_t(i)] = g[std::size_t(i)] = b[std::size_t(i)] = 0.0f;
    }
    // Splits `width` pixels of B, G, R bytes into the planes.
    void load(const std::uint8_t* bgr) { splitRow(bgr, width, r.data(), g.data(), b.data()); }
};

// Lane mask for the last block of a row: 1.0 in lanes below `valid`, else 0.
QV_INLINE v8f laneMask(int valid) {
    v8f m;
    for (int k = 0; k < kLanes; ++k) m[k] = k < valid ? 1.0f : 0.0f;
    return m;
}

}  // namespace qv::analysis::simd
