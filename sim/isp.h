#pragma once
// The ISP stages of the simulated camera, in pipeline order. Each stage holds
// the values the tool wrote for it and does nothing until they are written
// (the user controls are neutral at their default of 128).
#include <array>
#include <cstdint>
#include <vector>

#include "sim/colour.h"

namespace qv::sim {

// Black level: offsets added to R, Gr, Gb, B before anything else
// (registers 0x108 and 0x10C, 12-bit two's complement pairs).
struct BlackLevelStage {
    bool set = false;
    int ob[4] = {0, 0, 0, 0};
    void fromRegisters(std::uint32_t r108, std::uint32_t r10c);
    // Offset for the channel of a pixel (c 0 R, 1 G, 2 B) on row parity `oddRow`.
    int offset(int c, bool oddRow) const {
        if (!set) return 0;
        return c == 0 ? ob[0] : c == 2 ? ob[3] : (oddRow ? ob[2] : ob[1]);
    }
};

// Lens shading correction: a gain per channel on a coarse grid over the
// frame, bilinearly interpolated. Unity until a table is set.
struct LensShadingStage {
    static constexpr int kGrid = 17;
    bool set = false;
    std::array<std::vector<float>, 3> gain;  // kGrid * kGrid per channel
    void setTable(const std::array<std::vector<float>, 3>& g) {
        gain = g;
        set = true;
    }
    float at(int c, float u, float v) const;  // u, v in 0..1
};

// White balance gains. With the automatic mode on (the camera's default) the
// gains follow the grey world of the pixels inside the white zone; with it off
// the gains last written are used (unity until written).
struct WhiteBalanceStage {
    bool automatic = true;
    bool manualSet = false;
    Rgb manual{1, 1, 1};
    Rgb current{1, 1, 1};  // the gains in force after the last render
    Rgb gains() const { return automatic ? current : (manualSet ? manual : Rgb{1, 1, 1}); }
};

// Colour matrix (registers 0x438..0x448: nine coefficients x 256, 12-bit two's
// complement, packed in pairs). Identity until written.
struct ColourMatrixStage {
    bool set = false;
    Mat3 m{1, 0, 0, 0, 1, 0, 0, 0, 1};
    void fromRegisters(const std::uint32_t regs[5]);
};

// Gamma: 12-bit linear in, 8-bit out. A default sRGB-like curve until a table
// is written (32 points over 16 segments: registers 0x3E4..0x3F4 and
// 0x1800..0x183C, decoded by the model).
struct GammaStage {
    bool set = false;
    std::vector<float> lut;  // 4097 entries, input code 0..4096 -> 0..255
    GammaStage();
    void setPoints(const std::vector<std::pair<int, int>>& points);  // (x 0..4096, value 0..255)
    float apply(float lin01) const {
        float x = lin01 <= 0 ? 0 : lin01 >= 1 ? 4096.0f : lin01 * 4096.0f;
        int i = int(x);
        if (i >= 4096) return lut[4096];
        float f = x - i;
        return lut[i] + (lut[i + 1] - lut[i]) * f;
    }
    // Output change per unit of linear input at lin01.
    float slope(float lin01) const;
};

// RGB to YCbCr (registers 0x44C..0x45C, coefficients x 256 packed in pairs);
// the standard full-range matrix until written.
struct YcbcrStage {
    bool set = false;
    Mat3 m{76 / 256.f, 150 / 256.f, 30 / 256.f, -44 / 256.f, -84 / 256.f, 128 / 256.f,
           128 / 256.f, -108 / 256.f, -20 / 256.f};
    void fromRegisters(const std::uint32_t regs[5]);
};

// The end-user picture controls, 0..255 with 128 neutral.
struct UserControlsStage {
    int brightness = 128, contrast = 128, hue = 128, saturation = 128, sharpness = 128, denoise = 128;
    float contrastGain() const { return contrast / 128.0f; }
    float saturationGain() const { return saturation / 128.0f; }
    float hueRadians() const { return (hue - 128) / 128.0f * 3.14159265f / 3; }  // +-60 degrees
    float sharpenAmount() const { return (sharpness - 128) / 64.0f; }           // -2..+2
    float noiseScale() const { return 1.5f - denoise / 256.0f; }                 // 1.5 .. 0.5
};

// Sign-extends a 12-bit two's complement field.
inline int s12(std::uint32_t v) {
    v &= 0xFFF;
    return v & 0x800 ? int(v) - 0x1000 : int(v);
}

}  // namespace qv::sim
