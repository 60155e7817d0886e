#pragma once
// Editing a curve by its control points with the mouse, shared by the gamma
// page (x 0..4096, y 0..255) and the DRC page's manual F curve (x and y
// 0..n). Points live in an ordered map keyed by their x at insertion; the
// point keyed 0 is the left end (it stays on y = 0) and the point keyed xMax
// the right end (it stays on x = xMax).
//
// A drag goes: move() for every pointer position, release() when the button
// comes up. After each move the caller refits its curve around the dragged
// point with threePoints() and value().
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>

namespace qv::analysis::controlpoints {

struct Space {
    int xMax = 4096;  // x of the right end point
    int yMax = 255;
    int nearX = 50;   // a point is near when |dx| < nearX and |dy| < nearY
    int nearY = 3;
};

// The first point (in key order) near (px, py), or -1.
template <class P>
int findNear(const std::map<int, P>& m, int px, int py, const Space& s, int exceptKey = -2) {
    for (const auto& [key, p] : m) {
        if (key == exceptKey) continue;
        if (std::abs(p.x - px) < s.nearX && std::abs(p.y - py) < s.nearY) return key;
    }
    return -1;
}

struct Bounds {
    int prevX = 0;      // x of the point before (0 for the left end)
    int nextLimit = 0;  // x of the point after, less one
};
template <class P>
Bounds bounds(const std::map<int, P>& m, int key, const Space& s) {
    Bounds b;
    auto it = m.find(key);
    if (it == m.end()) return b;
    if (key == s.xMax) return {s.xMax, s.xMax};
    auto next = std::next(it);
    b.nextLimit = next == m.end() ? s.xMax : next->second.x - 1;
    b.prevX = (key == 0 || it == m.begin()) ? 0 : std::prev(it)->second.x;
    return b;
}

// One drag step to (px, py). The left end keeps y = 0, the right end keeps
// x = xMax, an inner point stays strictly between its neighbours (one code
// away from each, so a fit through three points never divides by zero).
// A point the dragged one comes near is merged: an inner dragged point is
// removed and the one found becomes the dragged point; an end point is never
// removed and absorbs the inner point instead. The dragged point takes
// hoverColour when a merge happened. Returns the dragged key (-1 if absent).
template <class P>
int move(std::map<int, P>& m, int key, int px, int py, const Space& s, std::uint32_t hoverColour) {
    auto it = m.find(key);
    if (it == m.end()) return -1;
    const Bounds b = bounds(m, key, s);
    P& pt = it->second;
    if (key == 0) {
        pt.y = 0;
        pt.x = std::max(b.prevX, std::min(px, b.nextLimit));
    } else if (key == s.xMax) {
        pt.x = s.xMax;
        pt.y = std::max(0, std::min(s.yMax, py));
    } else {
        pt.x = std::max(b.prevX + 1, std::min(px, b.nextLimit));
        pt.y = std::max(0, std::min(s.yMax, py));
    }
    int near = findNear(m, pt.x, pt.y, s, key);
    if ((key == s.xMax && near == 0) || (key == 0 && near == s.xMax)) near = -1;
    if (near >= 0) {
        if (key == 0 || key == s.xMax) {
            m.erase(near);
        } else {
            m.erase(key);
            key = near;
        }
        m[key].colour = hoverColour;
    }
    return key;
}

// Button up: an inner point is keyed again at its final x,
// min(nextLimit - 1, px) but at least prevX + 1, with y limited to 0..yMax.
// End points keep their keys. Every point involved takes normalColour.
// Returns the point's key afterwards.
template <class P>
int release(std::map<int, P>& m, int key, int px, int py, const Space& s, std::uint32_t normalColour) {
    auto it = m.find(key);
    if (it == m.end()) return -1;
    if (key == 0 || key == s.xMax) {
        it->second.colour = normalColour;
        return key;
    }
    const Bounds b = bounds(m, key, s);
    int nx = std::min(b.nextLimit - 1, px);
    if (nx < b.prevX + 1) nx = b.prevX + 1;
    P q = it->second;
    q.x = nx;
    q.y = std::max(0, std::min(s.yMax, py));
    q.colour = normalColour;
    m.erase(it);
    m.insert_or_assign(nx, q);
    return nx;
}

// The three points of the fit around a dragged point: (s, ys), (r, yr),
// (p, yp) with s < r < p. For the right end: the end is p, r the last point
// before it and s the one before r (or (-1, 0)); for the left end: it is s,
// r the next point and p the one after (or (xMax + 1, yr)); otherwise the
// dragged point is r between its neighbours. zeroUpTo is the left end's x
// (the curve is 0 up to it) or -1.
struct Fit {
    double s = 0, ys = 0, r = 0, yr = 0, p = 0, yp = 0;
    int zeroUpTo = -1;
    // The quadratic through the three points at u.
    double value(double u) const {
        const double f = (yr - ys) / (r - s);
        const double h = (yp - yr) / (p - r);
        const double g = (h - f) / (p - s);
        return ys + f * (u - s) + g * (u - s) * (u - r);
    }
};
template <class P>
std::optional<Fit> threePoints(const std::map<int, P>& m, int key, const Space& sp) {
    auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    Fit f;
    if (key == sp.xMax) {
        f.p = it->second.x;
        f.yp = it->second.y;
        const P* rp = nullptr;
        const P* spp = nullptr;
        for (const auto& [k, q] : m)
            if (k != key && q.x < sp.xMax) rp = &q;
        if (!rp) return std::nullopt;
        for (const auto& [k, q] : m)
            if (k != key && q.x < rp->x) spp = &q;
        f.r = rp->x;
        f.yr = rp->y;
        f.s = spp ? spp->x : -1;
        f.ys = spp ? spp->y : 0;
    } else if (key == 0) {
        f.s = it->second.x;
        f.ys = it->second.y;
        auto rn = std::next(it);
        if (rn == m.end()) return std::nullopt;
        f.r = rn->second.x;
        f.yr = rn->second.y;
        auto pn = std::next(rn);
        f.p = pn == m.end() ? sp.xMax + 1 : pn->second.x;
        f.yp = pn == m.end() ? f.yr : pn->second.y;
        f.zeroUpTo = it->second.x;
    } else {
        if (it == m.begin()) return std::nullopt;
        auto sn = std::prev(it);
        auto pn = std::next(it);
        if (pn == m.end()) return std::nullopt;
        f.s = sn->second.x;
        f.ys = sn->second.y;
        f.r = it->second.x;
        f.yr = it->second.y;
        f.p = pn->second.x;
        f.yp = pn->second.y;
    }
    // Coinciding points would divide by zero; the drag bounds keep them
    // apart, this only guards hand-made point sets.
    if (f.r == f.s || f.p == f.r || f.p == f.s) return std::nullopt;
    return f;
}

}  // namespace qv::analysis::controlpoints
