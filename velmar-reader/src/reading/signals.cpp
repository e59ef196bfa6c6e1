#include "reading/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "orvell_platform_linux/signal_mask.h"
#include "orvell_platform_linux/way_out.h"
#include "say.h"

namespace velmar_reader::app {

namespace {

// Lock-free one-byte flags: the only thing a handler may touch.
struct Flags {
    std::atomic<std::uint8_t> woken{0}, park{0}, stop{0};
};
Flags g_flags;
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

bool take(std::atomic<std::uint8_t>& flag) { return flag.exchange(0, std::memory_order_seq_cst) != 0; }

// The wake pipe: both ends non-blocking and closed at an exec. A full pipe
// drops the byte, which is fine: the loop wakes for the bytes already there
// and reads the flags.
int g_wake_read = -1;
std::atomic<int> g_wake_write{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void poke() {
    const int saved = errno;
    const int fd = g_wake_write.load(std::memory_order_seq_cst);
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

void on_stop(int) {
    // From here every wait of the way out is cut to fit the stop.
    orvell_platform_linux::way_out::begin();
    g_flags.stop.store(1, std::memory_order_seq_cst);
    poke();
}
void on_park(int) {
    g_flags.park.store(1, std::memory_order_seq_cst);
    poke();
}
void on_wake(int) {
    g_flags.woken.store(1, std::memory_order_seq_cst);
    poke();
}

int signal_wake_fd() { return g_wake_read; }

void drain_signal_wake() {
    if (g_wake_read < 0) return;
    char buf[64];
    while (::read(g_wake_read, buf, sizeof buf) > 0) {
    }
}

void open_signals() { orvell_platform_linux::signal_mask::open({SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}); }

bool install_signal_handlers() {
    // A start in a process an earlier start ran in (a test program's) begins
    // with none of that start's signals: its stop, park and wake, the bytes
    // they wrote, and the way out its stop began would end this one at its
    // first wait. Forgotten before the handlers go in, so that a signal for
    // this start is kept.
    g_flags.stop.store(0, std::memory_order_seq_cst);
    g_flags.park.store(0, std::memory_order_seq_cst);
    g_flags.woken.store(0, std::memory_order_seq_cst);
    drain_signal_wake();
    orvell_platform_linux::way_out::forget();
    if (g_wake_read < 0) {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
            g_wake_read = ends[0];
            g_wake_write.store(ends[1], std::memory_order_seq_cst);
        } else {
            const int e = errno;
            say(std::string("could not make the signal wake pipe: ") + std::strerror(e) +
                ". A signal is seen at the loop's next turn.");
        }
    }
    struct Hook {
        int signal;
        void (*handler)(int);
    };
    constexpr Hook hooks[] = {
        {SIGTERM, &on_stop}, {SIGINT, &on_stop}, {SIGHUP, &on_stop}, {SIGUSR1, &on_park}, {SIGUSR2, &on_wake},
    };
    bool all = true;
    for (const Hook& h : hooks) {
        struct sigaction action {};
        action.sa_handler = h.handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        if (::sigaction(h.signal, &action, nullptr) != 0) {
            const int e = errno;
            say("could not install the handler for signal " + std::to_string(h.signal) + ": " + std::strerror(e) +
                ". A kill will not save the page.");
            all = false;
        }
    }
    open_signals();
    return all;
}

bool take_stop() { return take(g_flags.stop); }
bool take_park() { return take(g_flags.park); }
bool take_wake() { return take(g_flags.woken); }

std::optional<std::uint64_t> seconds_since_epoch(std::chrono::system_clock::time_point now) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (s <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(s);
}

std::optional<std::uint64_t> started_now() { return seconds_since_epoch(std::chrono::system_clock::now()); }

std::string since_the_write(std::optional<std::chrono::system_clock::time_point> write,
                            std::chrono::system_clock::time_point now) {
    if (!write || *write > now) return "no daemon write to measure from";
    return std::to_string(whole_ms(now - *write)) + " ms from the daemon's write";
}

}  // namespace velmar_reader::app
