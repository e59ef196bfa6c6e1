#include "orvell_platform_linux/signals.h"

#include <signal.h>

namespace orvell_platform_linux::signals {

void ignore_broken_pipes() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Fails only for a signal number that does not exist.
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace orvell_platform_linux::signals
