/*
 * Holds one process-wide ColourWindows, a static made on first use, which the application installs
 * and the pages read; releasePatchTarget clears the viewer's patchTarget when it points at any
 * given array.
 */
#include "tools/colourwindows.h"

#include "tools/showimageform.h"

namespace qv::tools {

namespace {
ColourWindows& installed() {
    static ColourWindows w;
    return w;
}
}  // namespace

void setColourWindows(const ColourWindows& windows) { installed() = windows; }
const ColourWindows& colourWindows() { return installed(); }

void releasePatchTarget(std::initializer_list<const analysis::ccm::Patches*> owned) {
    TFormShowImage* viewer = installed().FormShowImage;
    if (!viewer) return;
    for (const analysis::ccm::Patches* p : owned)
        if (viewer->patchTarget == p) viewer->patchTarget = nullptr;
}

}  // namespace qv::tools
