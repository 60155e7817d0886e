#include "sim/isp.h"

#include <algorithm>
#include <cmath>

namespace qv::sim {

void BlackLevelStage::fromRegisters(std::uint32_t r108, std::uint32_t r10c) {
    ob[0] = s12(r108);
    ob[1] = s12(r108 >> 16);
    ob[2] = s12(r10c);
    ob[3] = s12(r10c >> 16);
    set = true;
}

float LensShadingStage::at(int c, float u, float v) const {
    if (!set) return 1.0f;
    const auto& g = gain[c];
    float x = std::clamp(u, 0.0f, 1.0f) * (kGrid - 1), y = std::clamp(v, 0.0f, 1.0f) * (kGrid - 1);
    int x0 = std::min(int(x), kGrid - 2), y0 = std::min(int(y), kGrid - 2);
    float fx = x - x0, fy = y - y0;
    auto G = [&](int i, int j) { return g[j * kGrid + i]; };
    return (G(x0, y0) * (1 - fx) + G(x0 + 1, y0) * fx) * (1 - fy) +
           (G(x0, y0 + 1) * (1 - fx) + G(x0 + 1, y0 + 1) * fx) * fy;
}

namespace {
void unpackPairs(const std::uint32_t regs[5], float out[10]) {
    for (int i = 0; i < 5; ++i) {
        out[2 * i] = s12(regs[i]) / 256.0f;
        out[2 * i + 1] = s12(regs[i] >> 16) / 256.0f;
    }
}
}  // namespace

void ColourMatrixStage::fromRegisters(const std::uint32_t regs[5]) {
    float v[10];
    unpackPairs(regs, v);
    for (int i = 0; i < 9; ++i) m[i] = v[i];
    set = true;
}

void YcbcrStage::fromRegisters(const std::uint32_t regs[5]) {
    float v[10];
    unpackPairs(regs, v);
    for (int i = 0; i < 9; ++i) m[i] = v[i];
    set = true;
}

GammaStage::GammaStage() : lut(4097) {
    for (int i = 0; i <= 4096; ++i) lut[i] = 255.0f * linearToSrgb(i / 4096.0f);
}

void GammaStage::setPoints(const std::vector<std::pair<int, int>>& pts) {
    // Piecewise linear through (0, 0) and the points, in increasing x.
    std::vector<std::pair<int, int>> p = {{0, 0}};
    for (auto q : pts)
        if (q.first > p.back().first) p.push_back(q);
    if (p.back().first < 4096) p.push_back({4096, p.back().second});
    for (std::size_t k = 0; k + 1 < p.size(); ++k)
        for (int x = p[k].first; x <= p[k + 1].first; ++x) {
            float t = float(x - p[k].first) / float(p[k + 1].first - p[k].first);
            lut[x] = p[k].second + (p[k + 1].second - p[k].second) * t;
        }
    set = true;
}

float GammaStage::slope(float lin01) const {
    int i = std::clamp(int(lin01 * 4096.0f), 0, 4096 - 16);
    return (lut[i + 16] - lut[i]) / 16.0f * 4096.0f;
}

}  // namespace qv::sim
