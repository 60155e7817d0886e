/*
 * Builds a vector scope. Each pixel of a region is turned from RGB into Y, U and V with fixed
 * weights and placed on a square plane whose half-width is Umax and half-height is Vmax, with its
 * luma kept as a grey byte. scopePlane sets the plane for a zoom, and measureVectorScope stores
 * that plane in the result, then converts the region row by row through one of two row kernels
 * that must agree dot for dot with scopeDot. countScopeDots then merges dots that share a plane
 * pixel, while scopeBackground and scopeGraticule supply the colour field and the axis marks.
 */
#include "analysis/vectorscope.h"

#include <algorithm>

#include <immintrin.h>

namespace qv::analysis {

namespace {
// NaN and anything at or below zero give 0, because the test is !(v > 0). For example, 127.5 gives
// 127 and 300.0 gives 255.
std::uint8_t clampByte(float v) {
    // Truncate toward zero, then clamp.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return std::uint8_t(int(v));
}
}  // namespace

// The plane grows with the zoom: at zoom 2 it is 800 square with its centre at 400 and a tick step
// of 0.05. sx and sy map U = ±Umax and V = ±Vmax onto the plane's edges.
ScopePlane scopePlane(int zoom) {
    ScopePlane p;
    p.zoom = std::clamp(zoom, kScopeMinZoom, kScopeMaxZoom);
    p.planeW = kScopeBase * p.zoom;
    p.planeH = kScopeBase * p.zoom;
    p.centreX = p.planeW / 2;
    p.centreY = p.planeH / 2;
    p.sx = float(p.centreX) / kScopeUmax;
    p.sy = float(p.centreY) / kScopeVmax;
    p.step = 0.1f / float(p.zoom);
    return p;
}

// This inverts the YUV weights of scopeDot. With Y = 0.5 and U = V = 0, every channel is 127.5,
// which truncates to 127.
Rgb8 chromaColour(float y, float u, float v) {
    float r = y + 1.13983f * v;
    float g = y - 0.39465f * u - 0.5806f * v;
    float b = y + 2.03211f * u;
    return Rgb8{clampByte(r * 255.0f), clampByte(g * 255.0f), clampByte(b * 255.0f)};
}

// The background is kScopeBase square at every zoom. Row 0 holds V = +Vmax, and column 0 holds U =
// -Umax, so pixel (200, 200) sits at U = V = 0.
BgrImage scopeBackground() {
    BgrImage img(kScopeBase, kScopeBase);
    const float du = 2.0f * kScopeUmax / float(kScopeBase);
    const float dv = 2.0f * kScopeVmax / float(kScopeBase);
    for (int i = 0; i < kScopeBase; ++i) {
        float v = kScopeVmax - float(i) * dv;
        std::uint8_t* p = img.row(i);
        for (int j = 0; j < kScopeBase; ++j, p += 3) {
            float u = -kScopeUmax + float(j) * du;
            Rgb8 c = chromaColour(0.5f, u, v);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return img;
}

// Marks come in pairs for each step. U gets a vertical mark right of the centre, then its mirror
// on the left. V gets a mark below the centre, which is negative V since plane y grows downwards,
// then its mirror above. At step zero only the first U mark keeps a label. At zoom 1 this gives 5
// U and 7 V steps, 24 ticks in all.
std::vector<ScopeTick> scopeGraticule(const ScopePlane& plane) {
    std::vector<ScopeTick> ticks;
    const float cx = float(plane.centreX), cy = float(plane.centreY);
    // The marks walk outwards by repeated addition of the step, as drawn.
    for (float p = 0.0f; p < kScopeUmax; p += plane.step) {
        ScopeTick t;
        t.vertical = true;
        t.x = int(cx + p * plane.sx);
        t.y = plane.centreY;
        t.label = format("%.2f", double(p));
        t.textX = t.x - 10;
        t.textY = plane.centreY + 10;
        ticks.push_back(t);
        ScopeTick n = t;
        n.x = int(cx - p * plane.sx);
        n.textX = n.x - 10;
        n.label = p != 0.0f ? format("-%.2f", double(p)) : std::string();
        ticks.push_back(n);
    }
    for (float q = 0.0f; q < kScopeVmax; q += plane.step) {
        ScopeTick t;
        t.vertical = false;
        t.x = plane.centreX;
        t.y = int(cy + q * plane.sy);
        t.label = q != 0.0f ? format("-%.2f", double(q)) : std::string();
        t.textX = plane.centreX + 15;
        t.textY = t.y - 5;
        ticks.push_back(t);
        ScopeTick n = t;
        n.y = int(cy - q * plane.sy);
        n.label = q != 0.0f ? format("%.2f", double(q)) : std::string();
        n.textY = n.y - 5;
        ticks.push_back(n);
    }
    return ticks;
}

// U moves the dot right and V moves it up, hence the subtraction from centreY, and int() truncates
// toward zero. For saturated red at zoom 1, x = trunc(200 - 67.49) = 132.
ScopeDot scopeDot(const ScopePlane& plane, int r8, int g8, int b8) {
    const float k = 1.0f / 255.0f;
    float r = float(r8) * k, g = float(g8) * k, b = float(b8) * k;
    float y = 0.299f * r + 0.587f * g + 0.114f * b;
    float u = -0.14713f * r - 0.28886f * g + 0.436f * b;
    float v = 0.615f * r - 0.51499f * g - 0.10001f * b;
    ScopeDot d;
    d.x = std::int16_t(int(float(plane.centreX) + u * plane.sx));
    d.y = std::int16_t(int(float(plane.centreY) - v * plane.sy));
    d.grey = clampByte(y * 255.0f);
    return d;
}

namespace {

// The dots of one row, eight at a time: the same float operations in the same
// order as scopeDot, so every dot lands on the same plane pixel.
__attribute__((target("avx2"))) void scopeRowAvx2(const float* R, const float* G, const float* B, int width,
                                                  const ScopePlane& plane, std::int16_t* xs, std::int16_t* ys,
                                                  std::uint8_t* greys) {
    const __m256 k = _mm256_set1_ps(1.0f / 255.0f);
    const __m256 cx = _mm256_set1_ps(float(plane.centreX)), cy = _mm256_set1_ps(float(plane.centreY));
    const __m256 sx = _mm256_set1_ps(plane.sx), sy = _mm256_set1_ps(plane.sy);
    const __m256 wyr = _mm256_set1_ps(0.299f), wyg = _mm256_set1_ps(0.587f), wyb = _mm256_set1_ps(0.114f);
    // The G and B weights are held positive and subtracted, so each lane evaluates scopeDot's
    // expressions in the same order.
    const __m256 wur = _mm256_set1_ps(-0.14713f), wug = _mm256_set1_ps(0.28886f), wub = _mm256_set1_ps(0.436f);
    const __m256 wvr = _mm256_set1_ps(0.615f), wvg = _mm256_set1_ps(0.51499f), wvb = _mm256_set1_ps(0.10001f);
    const __m256 c255 = _mm256_set1_ps(255.0f);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256 r = _mm256_mul_ps(_mm256_loadu_ps(R + x), k);
        const __m256 g = _mm256_mul_ps(_mm256_loadu_ps(G + x), k);
        const __m256 b = _mm256_mul_ps(_mm256_loadu_ps(B + x), k);
        const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wyr, r), _mm256_mul_ps(wyg, g)), _mm256_mul_ps(wyb, b));
        const __m256 u = _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(wur, r), _mm256_mul_ps(wug, g)), _mm256_mul_ps(wub, b));
        const __m256 v = _mm256_sub_ps(_mm256_sub_ps(_mm256_mul_ps(wvr, r), _mm256_mul_ps(wvg, g)), _mm256_mul_ps(wvb, b));
        // cvtt truncates toward zero, matching scopeDot's int().
        const __m256i px = _mm256_cvttps_epi32(_mm256_add_ps(cx, _mm256_mul_ps(u, sx)));
        const __m256i py = _mm256_cvttps_epi32(_mm256_sub_ps(cy, _mm256_mul_ps(v, sy)));
        const __m256i gi = _mm256_cvttps_epi32(_mm256_mul_ps(y, c255));
        // packs: saturating narrow; the lanes come out per 128-bit half.
        const __m128i x16 = _mm_packs_epi32(_mm256_castsi256_si128(px), _mm256_extracti128_si256(px, 1));
        const __m128i y16 = _mm_packs_epi32(_mm256_castsi256_si128(py), _mm256_extracti128_si256(py, 1));
        const __m128i g16 = _mm_packs_epi32(_mm256_castsi256_si128(gi), _mm256_extracti128_si256(gi, 1));
        // Only the low 8 bytes, the eight greys, are stored below.
        const __m128i g8 = _mm_packus_epi16(g16, g16);  // clamps to 0..255
        _mm_storeu_si128(reinterpret_cast<__m128i*>(xs + x), x16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + x), y16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(greys + x), g8);
    }
    // The float planes hold whole byte values, so int() recovers them exactly for the tail handled
    // by scopeDot.
    for (; x < width; ++x) {
        ScopeDot d = scopeDot(plane, int(R[x]), int(G[x]), int(B[x]));
        xs[x] = d.x;
        ys[x] = d.y;
        greys[x] = d.grey;
    }
}

void scopeRowScalar(const float* R, const float* G, const float* B, int width, const ScopePlane& plane,
                    std::int16_t* xs, std::int16_t* ys, std::uint8_t* greys) {
    for (int x = 0; x < width; ++x) {
        ScopeDot d = scopeDot(plane, int(R[x]), int(G[x]), int(B[x]));
        xs[x] = d.x;
        ys[x] = d.y;
        greys[x] = d.grey;
    }
}

}  // namespace

// The region and plane are stored before any check, so a failed call still carries them, and the
// caption keeps its earlier text.
MeasureStatus measureVectorScope(const BgrImage& image, const Roi& roi, int zoom, VectorScopeResult& out) {
    out.place(roi);
    out.plane = scopePlane(zoom);
    // Each side needs at least 4 pixels.
    if (roi.width() <= 3 || roi.height() <= 3) {
        out.errorText = format("  Error: Width(%d) or Height(%d) is too small!", roi.width(), roi.height());
        return MeasureStatus::TooSmall;
    }
    if (!roiInside(image, roi)) return MeasureStatus::Outside;
    out.errorText.clear();
    const std::size_t n = std::size_t(roi.width()) * std::size_t(roi.height());
    out.dotX.resize(n);
    out.dotY.resize(n);
    out.dotGrey.resize(n);
    out.planes.reserve(roi.width());
    // out.planes is refilled for every row, and row y's dots start at index y × width.
    for (int y = 0; y < roi.height(); ++y) {
        out.planes.load(image.pixel(roi.left, roi.top + y));
        const std::size_t at = std::size_t(y) * std::size_t(roi.width());
        (simd::haveAvx2() ? scopeRowAvx2 : scopeRowScalar)(out.planes.r.data(), out.planes.g.data(),
                                                            out.planes.b.data(), roi.width(), out.plane,
                                                            out.dotX.data() + at, out.dotY.data() + at,
                                                            out.dotGrey.data() + at);
    }
    // The product is taken in long, so a 16×12 region reads "Total 192 points".
    out.caption = format("Vector Scope - Total %ld points", long(roi.width()) * long(roi.height()));
    return MeasureStatus::Ok;
}

// Dot indices are sorted by y, then x. The stable sort keeps equal positions in region order, so
// each run merges into one entry whose grey comes from the last such pixel. An empty result gives
// an empty list.
std::vector<ScopeDotCount> countScopeDots(const VectorScopeResult& result) {
    std::vector<ScopeDotCount> out;
    const std::size_t n = result.dotCount();
    if (n == 0) return out;
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
    const auto& xs = result.dotX;
    const auto& ys = result.dotY;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (ys[a] != ys[b]) return ys[a] < ys[b];
        return xs[a] < xs[b];
    });
    for (std::uint32_t i : order) {
        if (out.empty() || out.back().x != xs[i] || out.back().y != ys[i]) out.push_back({xs[i], ys[i], 0, 0});
        out.back().count++;
        out.back().grey = result.dotGrey[i];  // stable order: the last pixel drawn wins
    }
    return out;
}

// The label uses the zoom as passed, without clamping, so 9 gives "Zoom : 9x".
std::string scopeZoomLabel(int zoom) { return format("Zoom : %dx", zoom); }

}  // namespace qv::analysis
