/*
 * Loads and saves the chroma-suppression model, turns it into control points and the register
 * curve, moves one dragged point within its neighbours, and rebuilds the model with integer slopes
 * from the points before packing six register words. kKeys binds each key name to a Model field
 * and its default, so load and keys visit the same thirteen fields in the same order.
 */
#include "analysis/chromasupp.h"

#include <algorithm>
#include <string>

#include "analysis/cfgtext.h"

namespace qv::analysis::cs {

namespace {
struct Key {
    const char* name;
    int Model::*field;
    const char* def;
};
constexpr Key kKeys[] = {
    {"cs_i1", &Model::i1, "16"},         {"cs_i2", &Model::i2, "16"},         {"cs_i3", &Model::i3, "16"},
    {"cs_i4", &Model::i4, "16"},         {"cs_o0", &Model::o0, "16"},         {"cs_o1", &Model::o1, "64"},
    {"cs_o4", &Model::o4, "32"},         {"cs_slope0", &Model::slope0, "0"}, {"cs_slope1", &Model::slope1, "0"},
    {"cs_slope3", &Model::slope3, "0"}, {"cs_slope4", &Model::slope4, "0"}, {"cs_cb_th", &Model::cbTh, "128"},
    {"cs_cr_th", &Model::crTh, "128"},
};
constexpr int kMaxSlope = 0xFFFF;

// ((rise) << 8) / run, 0 over a span of zero width, inside the 16-bit field.
int slope(int rise, int run) {
    if (run <= 0) return 0;
    // A falling span (negative rise) clamps to 0; rise 192 over run 48 gives 49152 / 48 = 1024.
    return std::clamp((rise * 256) / run, 0, kMaxSlope);
}
// Clamps into bits-wide unsigned field: with 8 bits, 300 becomes 255 and -5 becomes 0.
std::uint32_t field(int v, int bits) { return std::uint32_t(std::clamp(v, 0, (1 << bits) - 1)); }
// y at x 255: o4 less the descent over 256 - i4; o4 32, i4 16, slope4 32 gives 32 - (240 x 32 >>
// 8) = 2.
int p5y(const Model& m) { return m.o4 - (((kUnity - m.i4) * m.slope4) >> 8); }
}  // namespace

Model load(const KeyReader& read) {
    Model m;
    // The pointer to member writes the field; a text that is not a number loads as 0.
    for (const Key& k : kKeys) m.*(k.field) = cfgInt(read(k.name, k.def));
    return m;
}

KeyTexts keys(const Model& m) {
    KeyTexts out;
    for (const Key& k : kKeys) out.push_back({k.name, std::to_string(m.*(k.field))});
    return out;
}

Points controlPoints(const Model& m) {
    return {{{0, m.o0}, {m.i1, m.o1}, {m.i2, kUnity}, {m.i3, kUnity}, {m.i4, m.o4}, {kLumaMax, p5y(m)}}};
}

std::array<Point, 9> curve(const Model& m) {
    // Each pair at the same x shows the step between where a slope lands and the next control
    // point; defaults give (16, 16) then (16, 64), a step of 48 because slope0 is 0.
    return {{{0, m.o0},
             {m.i1, ((m.slope0 * m.i1) >> 8) + m.o0},
             {m.i1, m.o1},
             {m.i2, (((m.i2 - m.i1) * m.slope1) >> 8) + m.o1},
             {m.i2, kUnity},
             {m.i3, kUnity},
             {m.i4, kUnity - (((m.i4 - m.i3) * m.slope3) >> 8)},
             {m.i4, m.o4},
             {kLumaMax, p5y(m)}}};
}

Points drag(Points p, int k, Point to) {
    // Where the neighbours leave no room (coinciding input points, as in the
    // default file) the point stays where it is.
    auto within = [](int v, int lo, int hi, int now) { return lo > hi ? now : std::clamp(v, lo, hi); };
    // o1 goes to an 8-bit register field, so dragging cannot raise it past 255.
    const int o1Max = (1 << 8) - 1;
    switch (k) {
        case 0: p[0].y = std::min(std::max(0, to.y), p[1].y - 1); break;
        case 1:
            p[1].y = within(to.y, p[0].y + 1, o1Max, p[1].y);
            p[1].x = within(to.x, 1, p[2].x - 1, p[1].x);
            break;
        // With default i1 = i2 = i3 = 16 the limits are 17..15, so P2 stays put.
        case 2: p[2].x = within(to.x, p[1].x + 1, p[3].x - 1, p[2].x); break;
        case 3: p[3].x = within(to.x, p[2].x + 1, p[4].x - 1, p[3].x); break;
        case 4:
            p[4].x = within(to.x, p[3].x + 1, kLumaMax - 1, p[4].x);
            // P4's height stays above P5 and at most the flat top 256.
            p[4].y = within(to.y, p[5].y + 1, kUnity, p[4].y);
            break;
        case 5: p[5].y = std::min(std::max(0, to.y), p[4].y - 1); break;
        default: break;
    }
    return p;
}

Model fromPoints(const Points& p, int threshold, const Model& before) {
    Model m = before;
    m.i1 = p[1].x;
    m.i2 = p[2].x;
    m.i3 = p[3].x;
    m.i4 = p[4].x;
    m.o0 = p[0].y;
    m.o1 = p[1].y;
    m.o4 = p[4].y;
    // Defaults o0 16, o1 64, i1 16 give (48 x 256) / 16 = 768; slope1 over i2 - i1 = 0 becomes 0.
    m.slope0 = slope(m.o1 - m.o0, m.i1);
    m.slope1 = slope(kUnity - m.o1, m.i2 - m.i1);
    m.slope3 = slope(kUnity - m.o4, m.i4 - m.i3);
    m.slope4 = slope(m.o4 - p[5].y, kLumaMax - m.i4);
    // One threshold feeds both the Cb and Cr fields.
    m.cbTh = m.crTh = threshold;
    return m;
}

std::vector<RegWrite> registers(const Model& m) {
    const std::uint32_t a = kFirstRegister;
    // i1..i4 take one byte each; o0 and o4 are 9 bits wide, o1 8 bits at bit 16.
    return {{a, field(m.i1, 8) | field(m.i2, 8) << 8 | field(m.i3, 8) << 16 | field(m.i4, 8) << 24},
            {a + 4, field(m.o0, 9) | field(m.o1, 8) << 16},
            {a + 8, field(m.o4, 9)},
            {a + 12, field(m.slope0, 16) | field(m.slope1, 16) << 16},
            {a + 16, field(m.slope3, 16) | field(m.slope4, 16) << 16},
            {a + 20, field(m.cbTh, 16) | field(m.crTh, 16) << 16}};
}

}  // namespace qv::analysis::cs
