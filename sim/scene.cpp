/*
 * Draws the lab scenes into a per-pixel linear reflectance buffer and reports where the chart and
 * the high-dynamic-range scene put their targets, so code that measures a region reads the same
 * pixels that were drawn. Chart geometry comes from one layout helper that both chartPatchRect and
 * renderScene use. renderScene sizes the buffer itself, lays down a base level for the whole frame
 * and then overwrites rectangles in order, so later shapes win where they overlap. sceneName and
 * parseScene convert between the enum and its text names.
 */
#include "sim/scene.h"

#include <algorithm>
#include <cmath>

namespace qv::sim {

const char* sceneName(Scene s) {
    switch (s) {
        case Scene::Chart: return "chart";
        case Scene::Grey: return "grey";
        case Scene::Flat: return "flat";
        case Scene::Dark: return "dark";
        case Scene::Pattern: return "pattern";
        case Scene::Hdr: return "hdr";
    }
    // Reached only for a value outside the named enumerators, since the switch handles each of
    // them.
    return "?";
}

bool parseScene(const std::string& n, Scene& out) {
    static const std::pair<const char*, Scene> names[] = {
        {"chart", Scene::Chart}, {"grey", Scene::Grey}, {"gray", Scene::Grey},
        {"flat", Scene::Flat},   {"dark", Scene::Dark}, {"pattern", Scene::Pattern}, {"hdr", Scene::Hdr},
    };
    // Matching is exact and case-sensitive; both "grey" and "gray" give Scene::Grey, and when
    // nothing matches, out is left untouched.
    for (auto& [s, v] : names)
        if (n == s) {
            out = v;
            return true;
        }
    return false;
}

namespace {
// Chart area: the left 64 % of the frame from 8 % to 72 %, rows from 8 % to 70 %.
void chartArea(int W, int H, float& x0, float& y0, float& cw, float& ch) {
    // The chart spans 64 % of the width and 62 % of the height, split into 6 columns and 4 rows,
    // giving one cell per patch.
    x0 = W * 0.08f;
    y0 = H * 0.08f;
    cw = W * 0.64f / 6;
    ch = H * 0.62f / 4;
}
}  // namespace

Rect chartPatchRect(int i, int W, int H) {
    float x0, y0, cw, ch;
    chartArea(W, H, x0, y0, cw, ch);
    // Example, 640 x 480 and i = 7: cw = 68.27 and ch = 74.4, so col 1, row 1; x = lround(51.2 +
    // 76.46) = 128, y = lround(38.4 + 83.33) = 122, w = 52, h = 57.
    int col = i % 6, row = i / 6;
    // Patches fill 76 % of their cell; the gaps show the surround.
    Rect r;
    r.x = int(std::lround(x0 + cw * (col + 0.12f)));
    r.y = int(std::lround(y0 + ch * (row + 0.12f)));
    r.w = std::max(1, int(std::lround(cw * 0.76f)));
    r.h = std::max(1, int(std::lround(ch * 0.76f)));
    return r;
}

Rect chartRampRect(int W, int H) {
    // Positions and sizes are truncated, not rounded, and each size is at least 1, so even a tiny
    // frame gives a non-empty rectangle.
    return {int(W * 0.08f), int(H * 0.78f), std::max(1, int(W * 0.64f)), std::max(1, int(H * 0.12f))};
}

Rect chartEdgeRect(int W, int H) {
    return {int(W * 0.78f), int(H * 0.20f), std::max(1, int(W * 0.16f)), std::max(1, int(H * 0.50f))};
}

Rect hdrWindowRect(int W, int H) {
    return {int(W * 0.55f), int(H * 0.12f), std::max(1, int(W * 0.35f)), std::max(1, int(H * 0.45f))};
}

Rect hdrRoomRect(int W, int H) {
    return {int(W * 0.04f), int(H * 0.58f), std::max(1, int(W * 0.22f)), std::max(1, int(H * 0.32f))};
}

namespace {
// The room: dark walls with a picture and a cupboard, and the window with
// the bright day behind its cross bars.
void renderHdr(int W, int H, std::vector<float>& refl) {
    // Everything starts at the room level; the fills below overwrite it in order, so the bars
    // drawn last stay dark across the bright window.
    std::fill(refl.begin(), refl.end(), kHdrRoomLevel);
    auto fillRect = [&](Rect r, float v) {
        // Each rectangle is clipped to the frame, so any part outside it is skipped rather than
        // written out of range.
        for (int y = std::max(0, r.y); y < std::min(H, r.y + r.h); ++y)
            for (int x = std::max(0, r.x); x < std::min(W, r.x + r.w); ++x)
                for (int c = 0; c < 3; ++c) refl[(std::size_t(y) * W + x) * 3 + c] = v;
    };
    fillRect({int(W * 0.10f), int(H * 0.20f), int(W * 0.12f), int(H * 0.25f)}, 0.15f);  // the picture
    fillRect({int(W * 0.30f), int(H * 0.30f), int(W * 0.10f), int(H * 0.50f)}, 0.03f);  // the cupboard
    const Rect win = hdrWindowRect(W, H);
    fillRect(win, kHdrWindowLevel);
    // Bars are 1 pixel per 160 of width, at least 1: a 640-wide frame gives 4-pixel bars, centred
    // on the window's middle column and row.
    const int bar = std::max(1, W / 160);
    fillRect({win.x + win.w / 2 - bar / 2, win.y, bar, win.h}, 0.10f);
    fillRect({win.x, win.y + win.h / 2 - bar / 2, win.w, bar}, 0.10f);
}
}  // namespace

void renderScene(Scene s, int W, int H, std::vector<float>& refl) {
    // Sized here, so callers may pass an empty vector; every scene below writes every element, so
    // earlier contents never show through.
    refl.resize(std::size_t(W) * H * 3);
    auto fill = [&](float v) { std::fill(refl.begin(), refl.end(), v); };
    switch (s) {
        case Scene::Grey: fill(kSurroundReflectance); return;
        case Scene::Flat: fill(kWhiteReflectance); return;
        case Scene::Dark: fill(0.0f); return;
        case Scene::Pattern: fill(kSurroundReflectance); return;
        case Scene::Hdr: renderHdr(W, H, refl); return;
        case Scene::Chart: break;
    }
    // Only the chart gets here; this surround level remains in the gaps between patches and around
    // the ramp and the edge.
    fill(kSurroundReflectance);
    auto put = [&](int x, int y, float r, float g, float b) {
        float* p = refl.data() + (std::size_t(y) * W + x) * 3;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    for (int i = 0; i < kChartPatchCount; ++i) {
        Rect r = chartPatchRect(i, W, H);
        float c[3];
        // Chart entries are 8-bit sRGB code values, so they are scaled to 0..1 and linearised to
        // match the buffer.
        for (int k = 0; k < 3; ++k) c[k] = srgbToLinear(kColourChart[i][k] / 255.0f);
        for (int y = std::max(0, r.y); y < std::min(H, r.y + r.h); ++y)
            for (int x = std::max(0, r.x); x < std::min(W, r.x + r.w); ++x) put(x, y, c[0], c[1], c[2]);
    }
    Rect ramp = chartRampRect(W, H);
    for (int y = std::max(0, ramp.y); y < std::min(H, ramp.y + ramp.h); ++y)
        for (int x = std::max(0, ramp.x); x < std::min(W, ramp.x + ramp.w); ++x) {
            // Even steps in sRGB code values from black to white.
            float t = float(x - ramp.x) / std::max(1, ramp.w - 1);
            // t runs from 0 in the first column to 1 in the last, so values span 0.005 to 0.905
            // and the black end stays just above zero.
            float v = srgbToLinear(t) * kWhiteReflectance + 0.005f;
            put(x, y, v, v, v);
        }
    Rect e = chartEdgeRect(W, H);
    // A dark/light edge tilted by about 5 degrees, anti-aliased by coverage.
    const float tilt = std::tan(5.0f * 3.14159265f / 180.0f);
    const float cx = e.x + e.w * 0.5f, cy = e.y + e.h * 0.5f;
    for (int y = std::max(0, e.y); y < std::min(H, e.y + e.h); ++y)
        for (int x = std::max(0, e.x); x < std::min(W, e.x + e.w); ++x) {
            // The edge's crossing point for this row's centre moves about 0.087 pixel per row,
            // which gives the slant.
            float edgeX = cx + (y + 0.5f - cy) * tilt;
            // The pixel covers x to x + 1. With edgeX = 10.3, pixel 10 gets 0.7, pixel 9 clamps to
            // 0 (dark) and pixel 11 clamps to 1 (light).
            float cov = std::clamp(x + 1.0f - edgeX, 0.0f, 1.0f);  // share of the light side
            float v = kEdgeDark + (kWhiteReflectance - kEdgeDark) * cov;
            put(x, y, v, v, v);
        }
}

}  // namespace qv::sim
