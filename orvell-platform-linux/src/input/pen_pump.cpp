/*
 * Reads the pen node on a thread of its own, so that records are collected and stamped while the
 * main loop is busy. The thread appends to a queue shared under a mutex and sends a byte over a
 * socket pair when the queue stops being empty; drain() takes the whole queue. A second socket
 * pair carries the request to stop, which the destructor sends before it joins the thread.
 */
#include "orvell_platform_linux/input/pen_pump.h"

#include <linux/input.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "orvell_platform_linux/input/stamp.h"
#include "orvell_platform_linux/wakelock.h"

namespace orvell_platform_linux::input::pen_pump {
namespace {

using orvell_platform::UniqueFd;

// Records are read in the machine's own input_event size.
constexpr std::size_t kBatch = 64;

void run(UniqueFd pen, UniqueFd stop_rx, UniqueFd wake_tx, std::shared_ptr<Queue> queue) {
    ::pthread_setname_np(::pthread_self(), "pen-input");
    input_event buf[kBatch];
    // Kept across batches, so that stamps do not run backwards from one read to the next.
    std::optional<Instant> last;
    for (;;) {
        // The pen node is what keeps the device awake while writing, not
        // the main loop's wake-up.
        const std::pair<int, wakelock::Mark> marks[] = {{pen.get(), wakelock::Mark::WakeSource},
                                                        {stop_rx.get(), wakelock::Mark::Plain}};
        auto ready = wakelock::wait(marks, -1);
        if (ready.empty()) continue;
        bool stop = false;
        for (int fd : ready) stop = stop || fd == stop_rx.get();
        if (stop) break;
        ssize_t n = ::read(pen.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            break;
        }
        const std::size_t count = static_cast<std::size_t>(n) / sizeof(input_event);
        const Instant read = std::chrono::steady_clock::now();
        bool was_empty;
        {
            std::lock_guard lock(queue->mutex);
            was_empty = queue->records.empty();
            for (std::size_t i = 0; i < count; ++i) {
                const Instant at = stamp_of(buf[i].input_event_sec, buf[i].input_event_usec, read, last);
                if (queue->records.size() >= kQueueLimit) {
                    // A full queue is emptied, not trimmed: SYN_DROPPED goes in first, so the
                    // reader learns that records are lost before it sees the newer ones.
                    queue->records.clear();
                    queue->records.push_back({{EV_SYN, SYN_DROPPED, 0}, at});
                }
                queue->records.push_back({{buf[i].type, buf[i].code, buf[i].value}, at});
            }
            // One wake-up per batch the main loop has not yet seen.
            if (was_empty) {
                const char one = 1;
                (void)::send(wake_tx.get(), &one, 1, MSG_NOSIGNAL);
            }
        }
    }
}

}  // namespace

orvell_platform::Result<Pump> Pump::open(UniqueFd pen_fd) {
    int wake[2];
    // Non-blocking at both ends: drain() reads until nothing is left, and the thread sends while
    // it holds the queue's mutex.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, wake) != 0) {
        return orvell_platform::fail_errno(errno);
    }
    UniqueFd wake_rx(wake[0]), wake_tx(wake[1]);
    int stop[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stop) != 0) return orvell_platform::fail_errno(errno);
    UniqueFd stop_rx(stop[0]), stop_tx(stop[1]);

    Pump p;
    p.queue_ = std::make_shared<Queue>();
    try {
        // The thread owns its descriptors and shares the queue, so neither depends on where the
        // Pump is moved afterwards.
        p.thread_ = std::thread(run, std::move(pen_fd), std::move(stop_rx), std::move(wake_tx), p.queue_);
    } catch (const std::system_error& e) {
        return orvell_platform::fail_errno(e.code().value());
    }
    p.wake_rx_ = std::move(wake_rx);
    p.stop_tx_ = std::move(stop_tx);
    return p;
}

Pump::~Pump() {
    if (!thread_.joinable()) return;
    // MSG_NOSIGNAL matters when the thread has ended and closed its end: the send then fails
    // instead of raising SIGPIPE.
    const char one = 1;
    // The thread may have ended by itself already (the node went away).
    (void)::send(stop_tx_.get(), &one, 1, MSG_NOSIGNAL);
    thread_.join();
}

std::vector<Stamped> Pump::drain() {
    char buf[32];
    // The bytes go before the records. In the other order, a batch queued after the swap could
    // have its byte swallowed here, and its records would wait with no wake-up. This way the worst
    // case is a wake-up that finds the queue empty.
    while (::read(wake_rx_.get(), buf, sizeof buf) > 0) {
    }
    std::vector<Stamped> out;
    std::lock_guard lock(queue_->mutex);
    out.swap(queue_->records);
    return out;
}

}  // namespace orvell_platform_linux::input::pen_pump
