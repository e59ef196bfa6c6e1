/*
 * Keeps one process-wide set of limits behind a mutex, read and replaced only whole.
 */
#include "network/timings.h"

#include <mutex>

namespace velmar_dozuvurez::network {

namespace {
std::mutex mu;
Timings current;
}  // namespace

Timings timings() {
    std::lock_guard lock(mu);
    // The copy is made before the lock is released.
    return current;
}

void set_timings(const Timings& t) {
    std::lock_guard lock(mu);
    current = t;
}

}  // namespace velmar_dozuvurez::network
