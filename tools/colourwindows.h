#pragma once
// The shared windows of the colour pages: the image viewer they measure a
// chart with and the colour error map they show the result in. The
// application makes them at start-up and installs them here; the pages find
// them here. Without them (a page on its own, as in qvpage) the pages' chart
// commands tell the user.

#include <initializer_list>

#include "analysis/ccm.h"

namespace qv::tools {

class TColorErrorMapForm;
class TFormShowImage;

struct ColourWindows {
    TFormShowImage* FormShowImage = nullptr;
    TColorErrorMapForm* ColorErrorMapForm = nullptr;
};

// Not owned; installing a default ColourWindows removes them.
void setColourWindows(const ColourWindows& windows);
const ColourWindows& colourWindows();

// A page going away takes its patch arrays back from the viewer, which
// outlives it and must not write into arrays that are gone.
void releasePatchTarget(std::initializer_list<const analysis::ccm::Patches*> owned);

}  // namespace qv::tools
