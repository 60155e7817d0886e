#include "tools/colourwindows.h"

namespace qv::tools {

namespace {
ColourWindows& installed() {
    static ColourWindows w;
    return w;
}
}  // namespace

void setColourWindows(const ColourWindows& windows) { installed() = windows; }
const ColourWindows& colourWindows() { return installed(); }

}  // namespace qv::tools
