/*
 * Turns a stop signal into a flag and a byte in a pipe whose read end the loop can wait on. The
 * pipe is made before the handlers, and only once: a repeated install just sets the handlers
 * again.
 */
#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "modules/power_states.h"
#include "machinery/stop_flag.h"
#include "orvell_platform_linux/way_out.h"

namespace velmar_launcher::slate_session {

namespace {

std::atomic<int> wake_write{-1};
int wake_read = -1;

void on_stop(int) {
    // write can change errno, and the handler may have interrupted code that is about to read it.
    const int saved = errno;
    // From here every wait of the way out is cut to fit the stop.
    orvell_platform_linux::way_out::begin();
    // Set before the byte is written, so a loop woken by the pipe finds the flag already up.
    machinery::stop_flag().store(true, std::memory_order_seq_cst);
    const int fd = wake_write.load();
    if (fd >= 0) {
        const char byte = 1;
        (void)::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

orvell_platform::Status install_stop_signals() {
    if (wake_read < 0) {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return orvell_platform::fail_errno(errno);
        wake_read = fds[0];
        wake_write.store(fds[1]);
    }
    struct sigaction sa {};
    sa.sa_handler = &on_stop;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM}) {
        if (::sigaction(sig, &sa, nullptr) != 0) return orvell_platform::fail_errno(errno);
    }
    return {};
}

int stop_wake_fd() { return wake_read; }

void drain_stop_wake() {
    if (wake_read < 0) return;
    char buf[64];
    // The pipe is non-blocking, so once empty it ends this loop with an error return instead of
    // hanging.
    while (::read(wake_read, buf, sizeof buf) > 0) {
    }
}

bool stop_asked() { return machinery::stop_flag().load(std::memory_order_seq_cst); }

}  // namespace velmar_launcher::slate_session
