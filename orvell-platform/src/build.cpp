#include "orvell_platform/build.h"

namespace orvell_platform {

// Given on this file's command line alone, so a new value rebuilds only it.
std::int64_t build_epoch() { return ORVELL_BUILD_EPOCH; }

}  // namespace orvell_platform
