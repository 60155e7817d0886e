#pragma once
// The average information window's caption per mode. Only "Average Info."
// (mode 0) and "Spatial Noise" (mode 1) name the window; vignetting and
// temporal noise leave the caption the window had (an empty text here).
// Free of Qt so that qvispctl's measure report names the mode the same way.
#include <string_view>

namespace qv::tools {

constexpr std::string_view avgInfoCaption(int mode) {
    switch (mode) {
    case 0: return "Average Info.";
    case 1: return "Spatial Noise";
    default: return {};
    }
}

}  // namespace qv::tools
