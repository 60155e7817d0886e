#pragma once
// The lab scenes in front of the simulated camera, as reflectance in linear
// sRGB (0..1) per pixel. Rendered once per change of scene or frame size.
#include <string>
#include <vector>

#include "sim/colour.h"

namespace qv::sim {

enum class Scene {
    Chart,    // 24-patch colour chart on a mid-grey surround, grey ramp, slanted edge
    Grey,     // uniform mid-grey chart
    Flat,     // flat field: uniform white
    Dark,     // covered lens
    Pattern,  // moving test pattern (bypasses the sensor and ISP model)
    Hdr,      // a dark room with a bright window: far more range than the sensor holds
};

const char* sceneName(Scene s);
bool parseScene(const std::string& name, Scene& out);

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the chart scene puts things on a width x height frame. Patches are
// numbered 0..23 row by row; each is drawn well inside its cell, so a region
// drawn over a patch is easy to hit.
Rect chartPatchRect(int index, int width, int height);
Rect chartRampRect(int width, int height);   // grey ramp, black at the left to white
Rect chartEdgeRect(int width, int height);   // slanted edge target: dark left, light right

// Where the high-dynamic-range scene puts its bright window and a stretch
// of dark wall well away from it.
Rect hdrWindowRect(int width, int height);
Rect hdrRoomRect(int width, int height);
inline constexpr float kHdrWindowLevel = 8.0f;  // the daylight outside, against a white card in the room
inline constexpr float kHdrRoomLevel = 0.06f;

inline constexpr float kSurroundReflectance = 0.18f;  // mid-grey
inline constexpr float kWhiteReflectance = 0.90f;
inline constexpr float kEdgeDark = 0.04f;

// Fills `refl` (width * height * 3 floats, linear sRGB reflectance).
void renderScene(Scene s, int width, int height, std::vector<float>& refl);

}  // namespace qv::sim
