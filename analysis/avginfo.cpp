/*
 * Measures colour and noise statistics over a region of a BGR image in one of four modes. Mode 0
 * averages R, G, B, Y, Cb, Cr, H, S and V. Mode 1 gives per-channel standard deviations and a luma
 * noise level from a walk over flat pixels, mode 2 compares a centre patch with four corner
 * patches, and mode 3 gives per-channel SNR from the difference with a previous frame.
 * measureAvgInfo checks the region's size, the mode and the bounds, runs the mode, and then adds
 * the rectangle grid. Modes 0, 1 and 3 load each row into float planes held in out.planes, add
 * eight lanes at a time into float partial sums, and fold these into double accumulators that the
 * mode turns into out's figures and text cells.
 */
#include "analysis/avginfo.h"
#include "analysis/simdrows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The noise walk uses 256-bit vector types inside one translation unit only.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv::analysis {

namespace {

std::string f3(float v) { return format("%.3f", double(v)); }

// ---- luma noise level -------------------------------------------------------

typedef std::int16_t v16 __attribute__((vector_size(32)));
// Sixteen int16 lanes fill one 32-byte v16.
constexpr int kNoiseLanes = 16;

// memcpy makes the 32-byte load valid at any alignment.
__attribute__((always_inline)) inline v16 load16(const std::int16_t* p) {
    v16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// v < 0 yields a per-lane mask, and the ternary selects per lane (GCC vector extensions).
__attribute__((always_inline)) inline v16 vabs(v16 v) { return v < 0 ? -v : v; }

// One row of the noise walk, 16 pixels per step. rows[k] points at image row
// y + k - 2 (clamped), already widened to 16 bits and padded by two clamped
// columns on the left, so that rows[k][x + 2 + dx] is L(x + dx, y + k - 2).
// out[x] = d >> 1 for a flat pixel, -1 for one that is not flat.
__attribute__((target_clones("avx2", "default")))
void noiseRow(const std::int16_t* const* rows, int n, int threshold, std::int16_t* out) {
    // thr holds the threshold in every lane. none is -1 in every lane, the output for pixels that
    // are not flat.
    const v16 thr = v16{} + std::int16_t(threshold);
    const v16 none = v16{} - 1;
    // n is a multiple of 16, so the last step may cover padded columns whose outputs the caller
    // ignores.
    for (int x = 0; x < n; x += kNoiseLanes) {
        // a holds the 5 × 5 windows of 16 neighbouring pixels at once.
        v16 a[5][5];
        for (int dy = 0; dy < 5; ++dy)
            for (int dx = 0; dx < 5; ++dx) a[dy][dx] = load16(rows[dy] + x + dx);
        // a[dy + 2][dx + 2] = a(dx, dy)
        v16 g1 = (a[0][0] + a[0][1] + a[0][2] + a[0][3] + a[1][0] + a[1][1] + a[1][2] + a[2][0] + a[2][1] + a[3][0]) -
                 (a[1][4] + a[2][3] + a[2][4] + a[3][2] + a[3][3] + a[3][4] + a[4][1] + a[4][2] + a[4][3] + a[4][4]);
        // g1 subtracts the ten cells with dx + dy ≥ 5 (0-based in a) from the ten with dx + dy ≤
        // 3, leaving out the anti-diagonal. g2 subtracts the ten cells below the main diagonal
        // from the ten above it. With byte inputs each sum is at most 2550, well inside int16.
        v16 g2 = (a[0][1] + a[0][2] + a[0][3] + a[0][4] + a[1][2] + a[1][3] + a[1][4] + a[2][3] + a[2][4] + a[3][4]) -
                 (a[1][0] + a[2][0] + a[2][1] + a[3][0] + a[3][1] + a[3][2] + a[4][0] + a[4][1] + a[4][2] + a[4][3]);
        // A pixel is flat when the two diagonal gradients together stay under the threshold. The
        // comparison gives -1 in flat lanes and 0 elsewhere.
        v16 flat = (vabs(g1) + vabs(g2)) < thr;
        v16 box = v16{};
        for (int dy = 0; dy < 5; ++dy)
            for (int dx = 0; dx < 5; ++dx) box += a[dy][dx];
        // weights: 4 at the centre, 2 at its four neighbours, 1 elsewhere (sum 32)
        v16 m = (box + 3 * a[2][2] + a[1][2] + a[3][2] + a[2][1] + a[2][3]) >> 5;
        v16 d = v16{};
        for (int dy = 0; dy < 5; ++dy)
            for (int dx = 0; dx < 5; ++dx) d += vabs(a[dy][dx] - m);
        // d applies the same weights to |a - m|, so d >> 1 is 16 times the weighted mean absolute
        // deviation (d / 32 × 16). A window of equal values gives 0.
        d += 3 * vabs(a[2][2] - m) + vabs(a[1][2] - m) + vabs(a[3][2] - m) + vabs(a[2][1] - m) + vabs(a[2][3] - m);
        v16 res = flat ? (d >> 1) : none;
        // Because n is a multiple of 16, the store stays within out's n entries.
        std::memcpy(out + x, &res, sizeof res);
    }
}

}  // namespace

// An empty image gives 0.
std::uint32_t lumaNoiseLevel(const std::uint8_t* luma, int w, int h, int threshold,
                             std::vector<std::int16_t>& scratch) {
    if (w <= 0 || h <= 0) return 0;
    // Width rounded up to whole 16-lane steps: w = 100 gives n = 112.
    const int n = (w + kNoiseLanes - 1) / kNoiseLanes * kNoiseLanes;
    // Each padded row holds 2 left copies, the w pixels, and right copies up to the stride n + 20.
    // The furthest load, at x = n - 16 and dx = 4, reaches index n + 3.
    const std::size_t stride = std::size_t(n) + 4 + kNoiseLanes;
    // The scratch holds h padded rows followed by one output row of n entries. The caller owns it,
    // so repeated calls reuse its storage.
    scratch.resize(stride * std::size_t(h) + std::size_t(n));
    std::int16_t* rowsBase = scratch.data();
    std::int16_t* out = scratch.data() + stride * std::size_t(h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = luma + std::size_t(y) * std::size_t(w);
        std::int16_t* dst = rowsBase + std::size_t(y) * stride;
        // Edges are extended by repeating the first and last pixel, so border windows see clamped
        // neighbours.
        dst[0] = src[0];
        dst[1] = src[0];
        for (int x = 0; x < w; ++x) dst[x + 2] = src[x];
        for (std::size_t x = std::size_t(w) + 2; x < stride; ++x) dst[x] = src[w - 1];
    }
    std::uint32_t total = 0, flat = 0;
    const std::int16_t* rows[5];
    for (int y = 0; y < h; ++y) {
        // Rows are clamped too: at y = 0 the window rows are 0, 0, 0, 1 and 2.
        for (int k = 0; k < 5; ++k) rows[k] = rowsBase + std::size_t(std::clamp(y + k - 2, 0, h - 1)) * stride;
        noiseRow(rows, n, threshold, out);
        std::uint32_t rowTotal = 0, rowFlat = 0;
        // Only the first w outputs are real pixels, and -1 marks pixels that are not flat.
        for (int x = 0; x < w; ++x) {
            const std::int16_t c = out[x];
            if (c >= 0) {
                rowTotal += std::uint32_t(c);
                ++rowFlat;
            }
        }
        // Usual case: the whole row fits under kNoiseTotalLimit and is added at once.
        if (total + rowTotal <= kNoiseTotalLimit) {
            total += rowTotal;
            flat += rowFlat;
            continue;
        }
        // The accumulator saturates inside this row: walk it pixel by pixel
        // to stop exactly where the total first exceeds the limit.
        for (int x = 0; x < w; ++x) {
            if (out[x] < 0) continue;
            ++flat;
            total += std::uint32_t(out[x]);
            if (total > kNoiseTotalLimit) {
                // The total is pinned at the limit, and the pixel that crossed it still counts as
                // flat.
                total = kNoiseTotalLimit;
                break;
            }
        }
        // No later rows are read once the limit is reached, so the result is the average over the
        // pixels walked so far.
        break;
    }
    // The level is total × 16 / flat: a total of 5000 over 400 flat pixels gives 200. With no flat
    // pixel the total is also 0, and the divisor of 1 gives 0. Only the low 16 bits are kept.
    return (total * 16u / std::max<std::uint32_t>(flat, 1u)) & 0xFFFFu;
}

// Five rectangles, each a third of the picture in both directions. The first is offset by a third
// plus one on both axes, and the other four sit at 0 or at two thirds plus up to 2. For 640 × 480
// each is 213 × 160.
std::array<PicRect, 5> vignettingLayout(int picW, int picH) {
    const int w = picW / 3, h = picH / 3;
    return {PicRect{picW / 3 + 1, picH / 3 + 1, w, h}, PicRect{0, 0, w, h}, PicRect{2 * (picW / 3) + 2, 0, w, h},
            PicRect{0, 2 * (picH / 3), w, h}, PicRect{2 * (picW / 3) + 2, 2 * (picH / 3) + 2, w, h}};
}

namespace {

// The second "Total pixels" row shows out.pixelCount, which the mode has already set, and it is
// left out for mode 3. In vignetting mode it counts the five patches rather than the whole region.
void rectGrid(AvgInfoResult& out, int mode) {
    out.rect.redFont = false;
    out.rect.cells = {{"Image Rect", ""},
                      {"Top", format("%ld", long(out.roiTop))},
                      {"Left", format("%ld", long(out.roiLeft))},
                      {"Width", format("%ld", long(out.roiWidth))},
                      {"Height", format("%ld", long(out.roiHeight))},
                      {"Total pixels", format("%ld", long(out.roiWidth) * long(out.roiHeight))}};
    if (mode != 3) out.rect.cells.push_back({"Total pixels", format("%ld", out.pixelCount)});
}

// Means of R, G, B, Y over a rectangle of `image`.
std::array<float, 4> rectMeans(const BgrImage& image, int x0, int y0, int w, int h) {
    // Pixels are stored B, G, R, so p[2] is red. The sums are kept in double.
    double s[4] = {0, 0, 0, 0};
    for (int y = y0; y < y0 + h; ++y) {
        const std::uint8_t* p = image.pixel(x0, y);
        for (int i = 0; i < w; ++i, p += 3) {
            float b = p[0], g = p[1], r = p[2];
            s[0] += r;
            s[1] += g;
            s[2] += b;
            s[3] += lumaF(r, g, b);
        }
    }
    const double n = double(w) * double(h);
    return {float(s[0] / n), float(s[1] / n), float(s[2] / n), float(s[3] / n)};
}

using namespace simd;

// Full eight-lane groups get all ones, and the last group of a row gets laneMask(width - x).
QV_INLINE v8f maskFor(int x, int width) { return x + kLanes <= width ? splat(1.0f) : laneMask(width - x); }

// Y with the 0.299, 0.587 and 0.114 weights.
QV_INLINE v8f lumaV(v8f r, v8f g, v8f b) { return splat(0.299f) * r + splat(0.587f) * g + splat(0.114f) * b; }

// The row kernels add eight lanes at a time into float partial sums and fold
// them into double accumulators every kChunk steps: within a chunk the sums of
// byte values and of their squared differences stay exact in a float, and the
// fractional channels lose nothing that shows in the figures.
constexpr int kChunk = 32;

// Sums of R, G, B, Y, Cb, Cr, H, S, V over one row (acc: 9 x 4 doubles).
QV_SIMD_CLONES
void averageRow(const float* R, const float* G, const float* B, int width, double* acc) {
    // The accumulators are loaded and stored back, so calls for successive rows keep adding into
    // the same acc.
    v4d a[9];
    std::memcpy(a, acc, sizeof a);
    // Each outer step covers kChunk × kLanes = 256 pixels before folding into doubles.
    for (int x0 = 0; x0 < width; x0 += kChunk * kLanes) {
        const int xe = std::min(width, x0 + kChunk * kLanes);
        v8f f[9] = {};
        for (int x = x0; x < xe; x += kLanes) {
            const v8f r = loadF(R + x), g = loadF(G + x), b = loadF(B + x);
            const v8f m = maskFor(x, width);
            const v8f y = lumaV(r, g, b);
            // Cb and Cr carry a +128 offset, so without the mask a black padded lane would still
            // add 128.
            const v8f u = splat(-0.169f) * r - splat(0.331f) * g + splat(0.499f) * b + splat(128.0f);
            const v8f v = splat(0.499f) * r - splat(0.418f) * g - splat(0.0813f) * b + splat(128.0f);
            const v8f mx = vmax(r, vmax(g, b));
            const v8f mn = vmin(r, vmin(g, b));
            const v8f span = mx - mn;
            const auto rMax = r == mx;
            const auto gMax = g == mx;
            // The largest channel picks the hue's numerator and offset, and a red maximum with g <
            // b adds 360 so hue stays in 0..360. Example: r 200, g 100, b 50 gives 60 × 50 / 150 =
            // 20.
            const v8f num = rMax ? g - b : (gMax ? b - r : r - g);
            const v8f off = rMax ? (g >= b ? splat(0.0f) : splat(360.0f)) : (gMax ? splat(120.0f) : splat(240.0f));
            // Substituting 1 avoids a division by zero in grey lanes, whose result the select
            // discards.
            const v8f safeSpan = span == 0.0f ? splat(1.0f) : span;
            const v8f h = span == 0.0f ? splat(0.0f) : splat(60.0f) * num / safeSpan + off;
            const v8f safeMax = mx == 0.0f ? splat(1.0f) : mx;
            // Saturation is 1 - min / max scaled to 0..255. V (f[8]) is the largest channel.
            const v8f sat = mx == 0.0f ? splat(0.0f) : (splat(1.0f) - mn / safeMax) * splat(255.0f);
            f[0] += r;
            f[1] += g;
            f[2] += b;
            f[3] += y;
            f[4] += u * m;  // padded lanes are black: only Cb and Cr are not 0 there
            f[5] += v * m;
            f[6] += h;
            f[7] += sat;
            f[8] += mx;
        }
        // Folds each chunk's float sums into the double accumulators.
        for (int k = 0; k < 9; ++k) addWide(a[k], f[k]);
    }
    std::memcpy(acc, a, sizeof a);
}

// One pass of the spatial-noise statistics over a row: for R, G, B, Y the
// sums of d and d^2 with d = value - c (c: the ROI's first pixel). Shifting
// by a value of the data keeps the variance exact and a uniform ROI at
// exactly zero (acc: 8 x 4 doubles, sums of d then sums of d^2).
QV_SIMD_CLONES
void shiftedSumsRow(const float* R, const float* G, const float* B, int width, const float* c, double* acc) {
    v4d a[8];
    std::memcpy(a, acc, sizeof a);
    // c broadcasts the ROI's first R, G, B and Y to every lane.
    const v8f c0 = splat(c[0]), c1 = splat(c[1]), c2 = splat(c[2]), c3 = splat(c[3]);
    for (int x0 = 0; x0 < width; x0 += kChunk * kLanes) {
        const int xe = std::min(width, x0 + kChunk * kLanes);
        v8f f[8] = {};
        for (int x = x0; x < xe; x += kLanes) {
            const v8f r = loadF(R + x), g = loadF(G + x), b = loadF(B + x);
            const v8f m = maskFor(x, width);
            // The mask zeroes padded lanes, which would otherwise add -c.
            const v8f d0 = (r - c0) * m, d1 = (g - c1) * m, d2 = (b - c2) * m, d3 = (lumaV(r, g, b) - c3) * m;
            f[0] += d0;
            f[1] += d1;
            f[2] += d2;
            f[3] += d3;
            f[4] += d0 * d0;
            f[5] += d1 * d1;
            f[6] += d2 * d2;
            f[7] += d3 * d3;
        }
        for (int k = 0; k < 8; ++k) addWide(a[k], f[k]);
    }
    std::memcpy(acc, a, sizeof a);
}

// Temporal noise over one row: sums of the current R, G, B, Y (acc[0..3])
// and of the squared frame differences (acc[4..7]). Padded lanes hold zeros
// in both frames, so they add nothing.
QV_SIMD_CLONES
void temporalRow(const float* R, const float* G, const float* B, const float* PR, const float* PG, const float* PB,
                 int width, double* acc) {
    v4d a[8];
    std::memcpy(a, acc, sizeof a);
    for (int x0 = 0; x0 < width; x0 += kChunk * kLanes) {
        const int xe = std::min(width, x0 + kChunk * kLanes);
        v8f f[8] = {};
        for (int x = x0; x < xe; x += kLanes) {
            const v8f r = loadF(R + x), g = loadF(G + x), b = loadF(B + x);
            const v8f pr = loadF(PR + x), pg = loadF(PG + x), pb = loadF(PB + x);
            const v8f y = lumaV(r, g, b);
            const v8f dr = r - pr, dg = g - pg, db = b - pb, dy = y - lumaV(pr, pg, pb);
            f[0] += r;
            f[1] += g;
            f[2] += b;
            f[3] += y;
            f[4] += dr * dr;
            f[5] += dg * dg;
            f[6] += db * db;
            f[7] += dy * dy;
        }
        for (int k = 0; k < 8; ++k) addWide(a[k], f[k]);
    }
    std::memcpy(acc, a, sizeof a);
}

// out.planes[0] is reused as the row buffer. Each ROI row is loaded into float planes and added
// into acc.
void modeAverage(const BgrImage& image, const Roi& roi, AvgInfoResult& out) {
    RowPlanes& row = out.planes[0];
    row.reserve(roi.width());
    alignas(32) double acc[9 * 4] = {};
    for (int y = roi.top; y < roi.bottom; ++y) {
        row.load(image.pixel(roi.left, y));
        averageRow(row.r.data(), row.g.data(), row.b.data(), roi.width(), acc);
    }
    const double n = double(roi.width()) * double(roi.height());
    for (int k = 0; k < 9; ++k) {
        v4d v;
        std::memcpy(&v, acc + 4 * k, sizeof v);
        // simd::sum adds the four double lanes, and each mean is that sum over the ROI's pixel
        // count.
        out.mean[std::size_t(k)] = float(simd::sum(v) / n);
    }
    out.pixelCount = long(roi.width()) * long(roi.height());

    static const char* const kLabels[9] = {"Avg. R",  "Avg. G",  "Avg. B",  "Avg. Y", "Avg. Cb",
                                           "Avg. Cr", "Avg. H", "Avg. S", "Avg. V"};
    out.result.cells = {{"Average Color Info", ""}};
    for (int k = 0; k < 9; ++k) out.result.cells.push_back({kLabels[k], f3(out.mean[std::size_t(k)])});
    const float r = out.mean[0], g = out.mean[1], b = out.mean[2];
    // The ratios are shown only when mean G is at least 1, which keeps the divisions away from a
    // zero green.
    if (g >= 1.0f) {
        out.result.cells.push_back({"(R+B)/G", f3((r + b) / g)});
        out.result.cells.push_back({"(R-B)/G", f3((r - b) / g)});
        out.result.cells.push_back({"R/G", f3(r / g)});
        out.result.cells.push_back({"B/G", f3(b / g)});
        out.result.cells.push_back({"R*B/G", f3(b * r / g)});
    }
}

void modeSpatialNoise(const BgrImage& image, const Roi& roi, AvgInfoResult& out) {
    const int w = roi.width(), h = roi.height();
    out.luma.resize(std::size_t(w) * std::size_t(h));
    RowPlanes& row = out.planes[0];
    row.reserve(w);
    // The ROI's first pixel is the shift value c, and first is in B, G, R order.
    const std::uint8_t* first = image.pixel(roi.left, roi.top);
    const float c[4] = {float(first[2]), float(first[1]), float(first[0]), lumaF(first[2], first[1], first[0])};
    alignas(32) double acc[8 * 4] = {};
    for (int y = 0; y < h; ++y) {
        row.load(image.pixel(roi.left, roi.top + y));
        shiftedSumsRow(row.r.data(), row.g.data(), row.b.data(), w, c, acc);
        // Each row is also kept as byte luma for the noise walk below.
        lumaBytes(row.r.data(), row.g.data(), row.b.data(), w, out.luma.data() + std::size_t(y) * std::size_t(w));
    }
    const double n = double(w) * double(h);
    for (int k = 0; k < 4; ++k) {
        v4d v1, v2;
        std::memcpy(&v1, acc + 4 * k, sizeof v1);
        std::memcpy(&v2, acc + 4 * (k + 4), sizeof v2);
        const double s1 = simd::sum(v1), s2 = simd::sum(v2);
        // The mean adds the shift back. Example: values 10 and 12 with c = 10 give s1 = 2, s2 = 4,
        // mean 11, q = 4 - 4/2 = 2 and a deviation of sqrt(2 / 1) ≈ 1.414.
        out.mean[std::size_t(k)] = float(c[k] + s1 / n);
        // q is the sum of squared deviations, and max(0, …) keeps rounding from making it
        // negative. Dividing by n - 1 gives the sample deviation.
        const double q = std::max(0.0, s2 - s1 * s1 / n);
        out.deviation[std::size_t(k)] = float(std::sqrt(q / (n - 1.0)));
    }
    // The noise level walks the byte luma gathered above, using the scratch stored in out.
    out.noiseLevel = lumaNoiseLevel(out.luma.data(), w, h, kNoiseFlatThreshold, out.noiseScratch);
    out.pixelCount = long(w) * long(h);

    out.result.cells = {{"Spatial Noise Info", ""},
                        {"StdDev. Y", f3(out.deviation[3])},
                        {"StdDev. R", f3(out.deviation[0])},
                        {"StdDev. G", f3(out.deviation[1])},
                        {"StdDev. B", f3(out.deviation[2])},
                        {"NoiseLevel. Y", format("%d", int(out.noiseLevel))}};
}

void modeVignetting(const BgrImage& image, const Roi& roi, AvgInfoResult& out) {
    const int w = roi.width(), h = roi.height();
    // Each patch is 1/20 of the ROI on each side.
    const int ph = h / 20, pw = w / 20;
    // The patches are centre, top-left, top-right, bottom-left and bottom-right, relative to the
    // ROI. Example: a 400 × 300 ROI gives 20 × 15 patches, with the centre one at (190, 142).
    const int pos[5][2] = {{int(float(w - pw) / 2.0f), int(float(h - ph) / 2.0f)},
                           {0, 0},
                           {w - pw, 0},
                           {0, h - ph},
                           {w - pw, h - ph}};
    for (int k = 0; k < 5; ++k) {
        AvgPatch& p = out.patches[std::size_t(k)];
        p.x = pos[k][0];
        p.y = pos[k][1];
        p.width = pw;
        p.height = ph;
        p.mean = rectMeans(image, roi.left + p.x, roi.top + p.y, pw, ph);
        // The centre patch shows Y, R, G and B, and the corners show only Y and G.
        if (k == 0)
            p.texts = {format("Y=%.2f", double(p.mean[3])), format("R=%.2f", double(p.mean[0])),
                       format("G=%.2f", double(p.mean[1])), format("B=%.2f", double(p.mean[2]))};
        else
            p.texts = {format("Y=%.2f", double(p.mean[3])), format("G=%.2f", double(p.mean[1]))};
    }
    const auto& c = out.patches[0].mean;
    for (int k = 0; k < 4; ++k) out.mean[std::size_t(k)] = c[std::size_t(k)];
    const float centreR = c[0], centreG = c[1], centreB = c[2], centreY = c[3];
    // worstY and worstG start at the centre (difference 0). Each then takes the corner whose Y or
    // G lies farthest from the centre's by squared difference, and a tie keeps the earlier corner.
    out.worstY = centreY;
    out.worstG = centreG;
    for (int k = 1; k < 5; ++k) {
        const auto& m = out.patches[std::size_t(k)].mean;
        if ((centreY - out.worstY) * (centreY - out.worstY) < (centreY - m[3]) * (centreY - m[3])) out.worstY = m[3];
        if ((centreG - out.worstG) * (centreG - out.worstG) < (centreG - m[1]) * (centreG - m[1])) out.worstG = m[1];
    }
    out.pixelCount = 5L * long(pw) * long(ph);

    const float wy = out.worstY, wg = out.worstG;
    // Relative illumination is centre Y over the worst corner Y: 200 and 160 give 1.250.
    std::string illum = wy == 0.0f ? std::string("None ( Average of corner is 0 )")
                                   : format("I.ref = %.3f ( %.3f / %.3f )", double(centreY / wy), double(centreY),
                                            double(wy));
    auto ratio = [&](float centreC) {
        if (wg == 0.0f) return std::string("None ( Average of corner G is 0 )");
        return format("%.3f ( ( %.3f / %.3f )/( %.3f / %.3f )", double(centreG / wg), double(centreC), double(wg),
                      double(centreC), double(centreG));
    };
    out.result.cells = {{"Vignetting and color uniformity", ""},
                        {"Relative illumination", illum},
                        {"ratio(R/G)", ratio(centreR)},
                        {"ratio(B/G", ratio(centreB)}};
}

void modeTemporalNoise(const BgrImage& cur, int cx, int cy, const BgrImage& prev, int px, int py, int w, int h,
                       AvgInfoResult& out) {
    // planes[0] holds rows of the current frame and planes[1] rows of the previous one.
    RowPlanes& a = out.planes[0];
    RowPlanes& b = out.planes[1];
    a.reserve(w);
    b.reserve(w);
    alignas(32) double acc[8 * 4] = {};
    for (int y = 0; y < h; ++y) {
        a.load(cur.pixel(cx, cy + y));
        b.load(prev.pixel(px, py + y));
        temporalRow(a.r.data(), a.g.data(), a.b.data(), b.r.data(), b.g.data(), b.b.data(), w, acc);
    }
    double s[4], q[4];
    for (int k = 0; k < 4; ++k) {
        v4d v;
        std::memcpy(&v, acc + 4 * k, sizeof v);
        s[k] = simd::sum(v);
        std::memcpy(&v, acc + 4 * (k + 4), sizeof v);
        q[k] = simd::sum(v);
    }
    const double n = double(w) * double(h);
    for (int k = 0; k < 4; ++k) {
        out.mean[std::size_t(k)] = float(s[k] / n);
        // The deviation here is the RMS of the frame difference, not a spread about the mean.
        out.deviation[std::size_t(k)] = float(std::sqrt(q[k] / n));
        out.snr[std::size_t(k)] = 0.0f;
        // The √2 factor relates the RMS of a two-frame difference to one frame's noise when both
        // frames carry independent noise of equal spread. Example: mean 100 and RMS 2 give 20
        // log10(70.71) ≈ 36.99. Identical frames leave the SNR at 0 and show as None.
        if (out.deviation[std::size_t(k)] != 0.0f)
            out.snr[std::size_t(k)] = float(20.0 * std::log10(std::sqrt(2.0) * double(out.mean[std::size_t(k)]) /
                                                              double(out.deviation[std::size_t(k)])));
    }
    out.pixelCount = long(w) * long(h);
    auto text = [&](int k) {
        if (out.deviation[std::size_t(k)] == 0.0f) return std::string("None ( RMS of pixel values is 0 )");
        return f3(out.snr[std::size_t(k)]);
    };
    out.result.cells = {{"Temporal Noise", ""},
                        {"SNR. Y", text(3)},
                        {"SNR. R", text(0)},
                        {"SNR. G", text(1)},
                        {"SNR. B", text(2)}};
}

}  // namespace

// Size is checked before the mode, so a too-small region reports TooSmall even for a mode outside
// 0..3. The patch modes 2 and 3 use kAvgInfoPatchMinSide.
MeasureStatus measureAvgInfo(int mode, const BgrImage& image, const Roi& roi, AvgInfoResult& out,
                             const BgrImage* previous, bool cropped) {
    out.mode = mode;
    out.place(roi);
    const int minSide = (mode == 2 || mode == 3) ? kAvgInfoPatchMinSide : kAvgInfoMinSide;
    if (roi.width() < minSide || roi.height() < minSide) {
        out.result.cells.clear();
        // A too-small region clears the result cells and puts the size message in the rectangle
        // grid.
        out.rect = tooSmallGrid(roi.width(), roi.height(), "Image Rect");
        return MeasureStatus::TooSmall;
    }
    if (mode < 0 || mode > 3) return MeasureStatus::Outside;
    out.result.redFont = false;
    if (mode == 3) {
        // Temporal noise needs a previous frame.
        if (!previous) return MeasureStatus::Outside;
        // When cropped, both images are the region itself, so it is measured from their origin
        // with the region's size.
        const Roi at = cropped ? Roi::fromSize(0, 0, roi.width(), roi.height()) : roi;
        // The region must fit inside both frames.
        if (!roiInside(image, at) || !roiInside(*previous, at)) return MeasureStatus::Outside;
        modeTemporalNoise(image, at.left, at.top, *previous, at.left, at.top, at.width(), at.height(), out);
    } else {
        if (!roiInside(image, roi)) return MeasureStatus::Outside;
        if (mode == 0) modeAverage(image, roi, out);
        else if (mode == 1) modeSpatialNoise(image, roi, out);
        else modeVignetting(image, roi, out);
    }
    // The rectangle grid is added only after a successful measurement, because its pixel count
    // comes from the mode.
    rectGrid(out, mode);
    return MeasureStatus::Ok;
}

}  // namespace qv::analysis
