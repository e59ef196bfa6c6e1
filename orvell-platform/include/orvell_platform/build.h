// Facts of this build that the programs read at run time.
#pragma once

#include <cstdint>

namespace orvell_platform {

// The seconds since 1970 at which this build was made (SOURCE_DATE_EPOCH
// when the build was given one). No clock that reads earlier can be right:
// before it, the time is not shown. VELMAR_BUILD_EPOCH, when the
// environment sets it, stands in its place.
std::int64_t build_epoch();

}  // namespace orvell_platform
