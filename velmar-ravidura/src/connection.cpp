/*
 * Opens a TCP connection to calibre without blocking, then sends and receives over it. connect_to
 * starts the connect on a non-blocking socket, polls until it settles and hands over a blocking
 * one, so set_read_timeout is what bounds read_some, while write_all asks for non-blocking sends
 * and does its own waiting. The connect and a stalled write look at STOP_REQUESTED; read_some does
 * not, so its caller must do so between retries.
 */
#include "connection.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "lib.h"

namespace velmar_ravidura {

using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;
using orvell_platform::Result;
using orvell_platform::Status;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kSlice = 100ms;

Error stopping() { return Error{ErrorKind::Interrupted, "the daemon is stopping"}; }

}  // namespace

Connection::~Connection() {
    // Runs before fd_ closes the socket. Linger switched on with a time of 0 makes that close drop
    // unsent bytes and send a reset.
    if (fd_ && abort_) {
        linger l{1, 0};
        (void)::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
}

// Meant for the errors of read_some: the error of stopping() is of kind Interrupted too, so asking
// this about a failed connect or write would turn a stop into a retry.
bool is_retry(const Error& e) noexcept {
    return e.kind == ErrorKind::TimedOut || e.kind == ErrorKind::WouldBlock || e.kind == ErrorKind::Interrupted;
}

Result<Connection> Connection::connect_to(const sockaddr_in& address, std::chrono::milliseconds limit) {
    orvell_platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fail_errno(errno);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A connect cut short by a signal goes on in the background, as one in progress does, so
        // both are waited for below.
        if (errno != EINPROGRESS && errno != EINTR) return fail_errno(errno);
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (STOP_REQUESTED.load()) return fail(stopping());
            pollfd p{fd.get(), POLLOUT, 0};
            const int n = ::poll(&p, 1, static_cast<int>(kSlice.count()));
            if (n < 0 && errno != EINTR) return fail_errno(errno);
            if (n > 0) break;
            if (Clock::now() >= deadline) return fail_errno(ETIMEDOUT);
        }
        // poll also wakes for a refused connection; only SO_ERROR tells that from success.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return fail_errno(errno);
        if (err != 0) return fail_errno(err);
    }
    // Back to blocking: reads are bounded by their time-out, writes poll.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return Connection(std::move(fd));
}

Status Connection::set_read_timeout(std::chrono::milliseconds timeout) {
    // 1500 ms becomes 1 s and 500000 us. A time-out of 0 would mean no limit at all to the kernel.
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return fail_errno(errno);
    return {};
}

void Connection::set_no_delay() {
    int one = 1;
    (void)::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Result<std::size_t> Connection::read_some(std::span<char> out) {
    // `out` must not be empty: a read of no bytes returns 0 as well, which callers take for the
    // peer's close.
    const ssize_t n = ::recv(fd_.get(), out.data(), out.size(), 0);
    if (n < 0) {
        const int e = errno;
        // A receive time-out reports EAGAIN; name it what it is.
        if (e == EAGAIN || e == EWOULDBLOCK) return fail(Error{ErrorKind::TimedOut, "timed out", e});
        return fail_errno(e);
    }
    return static_cast<std::size_t>(n);
}

Status Connection::write_all(std::string_view bytes) {
    auto last_progress = Clock::now();
    while (!bytes.empty()) {
        // MSG_DONTWAIT keeps the blocking socket from waiting here, and MSG_NOSIGNAL turns a
        // closed peer into EPIPE instead of a SIGPIPE.
        const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            last_progress = Clock::now();
            continue;
        }
        if (n == 0) return fail(Error{ErrorKind::BrokenPipe, "the connection took no bytes"});
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail_errno(errno);
        if (STOP_REQUESTED.load()) return fail(stopping());
        // Measured from the last byte taken, not from the start: with a limit of 30 s, a long
        // write may last for minutes as long as no single gap reaches 30 s.
        if (Clock::now() - last_progress >= limits_.write_stall)
            return fail(Error{ErrorKind::TimedOut, "calibre stopped taking bytes", ETIMEDOUT});
        pollfd p{fd_.get(), POLLOUT, 0};
        (void)::poll(&p, 1, static_cast<int>(kSlice.count()));
    }
    return {};
}

}  // namespace velmar_ravidura
