/*
 * Unblocks the listed signals for the calling thread only; the rest of its mask stays as it was.
 */
#include "orvell_platform_linux/signal_mask.h"

#include <pthread.h>
#include <signal.h>

namespace orvell_platform_linux::signal_mask {

void open(std::initializer_list<int> which) noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int s : which) sigaddset(&set, s);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace orvell_platform_linux::signal_mask
