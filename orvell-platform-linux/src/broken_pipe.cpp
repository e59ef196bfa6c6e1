#include "orvell_platform_linux/broken_pipe.h"

#include <signal.h>

namespace orvell_platform_linux::broken_pipe {

void ignore() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Fails only for a signal number that does not exist.
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace orvell_platform_linux::broken_pipe
