#pragma once
#include "app/options.h"

namespace qv::app {

// qvisptool --bench <seconds>: runs the tool's picture path against an
// in-process simulator and prints frames per second end to end and the
// main thread's milliseconds per frame at zoom 1.0 and 0.5.
int RunBench(const AppOptions& options);

}  // namespace qv::app
