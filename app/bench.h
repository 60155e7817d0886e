#pragma once
#include "app/options.h"

namespace qv::app {

// qvisptool --bench <seconds>: runs the tool's picture path against an
// in-process simulator and prints frames per second end to end and the
// main thread's milliseconds per frame at zoom 1.0 and 0.5.
int RunBench(const AppOptions& options);

// qvisptool --soak <minutes>: streams from an in-process simulator with the
// tuning window open, applying one page after another every few seconds, and
// prints frames, resident memory and failed requests each minute. Exit 0 when
// the picture stayed live with no failed request and no message.
int RunSoak(const AppOptions& options);

}  // namespace qv::app
