#include "reading/act.h"

#include <time.h>

namespace velmar_reader::app {

Instant Instant::now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Instant{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

}  // namespace velmar_reader::app
