#include "app/bench.h"

namespace qv::app {
int RunBench(const AppOptions&) { return 0; }
}  // namespace qv::app
