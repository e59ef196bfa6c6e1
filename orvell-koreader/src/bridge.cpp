#include "bridge.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "display.h"
#include "velmar_ui/panel/fb.h"

namespace orvell_koreader {
namespace {

namespace fb = velmar_ui::fb;

std::atomic<std::uint32_t> g_pending{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the signal handler needs a lock-free word");

// One display per thread: KOReader draws from the thread that initialised
// the bridge, and a call from any other thread finds nothing to draw on.
// The display goes with the thread.
thread_local std::optional<fb::Framebuffer> t_display;

extern "C" void on_lifecycle_signal(int sig) {
    const std::uint32_t bit = sig == SIGUSR1 ? kSigUsr1 : sig == SIGUSR2 ? kSigUsr2 : kSigTerm;
    g_pending.fetch_or(bit, std::memory_order_relaxed);
}

// Asks for SIGKILL when the parent goes, so KOReader never outlives the
// session. The parent read on both sides of the request catches a parent
// that died in between (the request would then be bound to init's life).
bool bind_to_parent() {
    const pid_t before = ::getppid();
    const int rc = ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t after = ::getppid();
    return rc == 0 && before != 1 && before == after;
}

bool install_handlers() {
    for (int sig : {SIGUSR1, SIGUSR2, SIGTERM}) {
        struct sigaction sa {};
        sa.sa_handler = on_lifecycle_signal;
        sigemptyset(&sa.sa_mask);
        // Restarted: the session's signals arrive while KOReader reads and
        // writes its files, and a write cut short by EINTR can end a save
        // half-way. Poll and the like still wake, so the loop still sees
        // the pending bits at once.
        sa.sa_flags = SA_RESTART;
        if (::sigaction(sig, &sa, nullptr) != 0) return false;
    }
    return true;
}

// x + n stays within limit without overflowing, and n is at least one.
bool span_fits(std::uint32_t x, std::uint32_t n, std::uint32_t limit) { return n >= 1 && x <= limit && n <= limit - x; }

}  // namespace

void say(std::string_view message) noexcept {
    static constexpr std::string_view kPrefix = "orvell-koreader: ";
    iovec parts[3] = {{const_cast<char*>(kPrefix.data()), kPrefix.size()},
                      {const_cast<char*>(message.data()), message.size()},
                      {const_cast<char*>("\n"), 1}};
    ssize_t n;
    do {
        n = ::writev(STDERR_FILENO, parts, 3);
    } while (n < 0 && errno == EINTR);
}

std::int32_t init(const orvell_platform::DeviceProfile* profile) {
    if (!profile) {
        say(kUnsupportedDevice);
        return -1;
    }
    if (!profile->storage_policy) {
        say(kNotSupervised);
        return -1;
    }
    if (!bind_to_parent()) {
        say(kNotBound);
        return -1;
    }
    if (!install_handlers()) {
        say(kNoHandler);
        return -1;
    }
    return resume(profile);
}

std::int32_t resume(const orvell_platform::DeviceProfile* profile) {
    auto display = open_display(profile);
    if (!display) {
        say(display.error().message);
        return -1;
    }
    t_display = std::move(*display);
    return 0;
}

void close() noexcept { t_display.reset(); }

std::int32_t width() { return t_display ? static_cast<std::int32_t>(t_display->logical_size().x) : 0; }

std::int32_t height() { return t_display ? static_cast<std::int32_t>(t_display->logical_size().y) : 0; }

std::int32_t update(const std::uint16_t* pixels, std::uint32_t length, std::uint32_t x, std::uint32_t y,
                    std::uint32_t w, std::uint32_t h, std::int32_t flag) {
    if (!t_display) {
        say(kParked);
        return -1;
    }
    fb::Framebuffer& display = *t_display;
    const fb::Point logical = display.logical_size();
    const std::uint64_t whole = std::uint64_t{display.xres()} * display.yres();
    const bool aligned = reinterpret_cast<std::uintptr_t>(pixels) % alignof(std::uint16_t) == 0;
    if (!pixels || !aligned || length != whole || !span_fits(x, w, logical.x) || !span_fits(y, h, logical.y)) {
        say(kInvalid);
        return -1;
    }
    const bool full = flag != 0;
    const fb::UpdateSpec update{fb::kWaveformAuto, full ? 1u : 0u, true};
    const auto marker = display.paint(update, [&](fb::Paint& p) {
        if (full) {
            p.frame(pixels, length, logical.x);
        } else {
            p.rect_quantised(pixels, length, logical.x, x, y, w, h, velmar_ui::twotone::Quantise::Off);
        }
    });
    if (!marker) {
        say(kNotAccepted);
        return -1;
    }
    if (fb::panel_fault_seen()) {
        say(kPanelFault);
        return -1;
    }
    return static_cast<std::int32_t>(*marker);
}

std::int32_t wait(std::uint32_t marker) {
    if (marker == 0) return 0;
    if (!t_display) {
        say(kParked);
        return -1;
    }
    for (;;) {
        auto done = t_display->wait_for_update(marker);
        if (done) return 0;
        // The EPDC wait is a plain ioctl, which a signal can interrupt.
        if (done.error().os_code == EINTR) continue;
        say(done.error().message);
        return -1;
    }
}

std::uint32_t take_signals() noexcept { return g_pending.exchange(0, std::memory_order_relaxed); }

}  // namespace orvell_koreader
