#include "machinery/request_socket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "orvell_platform_linux/input.h"

namespace velmar_launcher::machinery {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::UniqueFd;

namespace {

// "1" to "86400" in plain decimal digits, written as a number is written:
// no leading zero, so that only one text stands for each request.
std::optional<std::uint32_t> wake_seconds(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || digits.front() == '0') return std::nullopt;
    std::uint32_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v < 1 || v > kLongestWake) return std::nullopt;
    return v;
}

// One datagram, or none once nothing is left. A datagram longer than the
// buffer is reported with its whole length (MSG_TRUNC), so a long one is
// never read as its first bytes.
std::optional<std::pair<std::string, Peer>> receive(int fd) {
    char buf[kRequestBytes];
    Peer from;
    from.length = sizeof from.address;
    const ssize_t n = ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from.address), &from.length);
    if (n < 0) return std::nullopt;
    // A truncated datagram is kept as a text no request has (the buffer
    // with one byte more), so it is refused like any other wrong text.
    const std::size_t kept = std::min(static_cast<std::size_t>(n), sizeof buf);
    std::string text(buf, kept);
    if (static_cast<std::size_t>(n) > sizeof buf) text.push_back('\0');
    return std::make_pair(std::move(text), from);
}

}  // namespace

std::optional<Request> parse_request(std::string_view bytes) {
    Request r;
    std::string text(bytes);
    if (text.starts_with("sleep-off ")) {
        text = "sleep " + text.substr(10);
        r.power_off_after = true;
    }
    if (text == "off" && !r.power_off_after) {
        r.kind = Pending::PowerOff;
        return r;
    }
    if (text == "sleep" && !r.power_off_after) return r;
    if (!text.starts_with("sleep ")) return std::nullopt;
    r.seconds = wake_seconds(std::string_view(text).substr(6));
    if (!r.seconds) return std::nullopt;
    return r;
}

bool Peer::has_path() const {
    return length > static_cast<socklen_t>(offsetof(sockaddr_un, sun_path)) && address.sun_path[0] != '\0';
}

Result<PowerRequests> PowerRequests::listen(const fs::path& root, SteadyNow now) {
    const fs::path path = root / "run/power.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path) return orvell_platform::fail_errno(ENAMETOOLONG);
    std::memcpy(address.sun_path, name.data(), name.size());
    const auto* to = reinterpret_cast<const sockaddr*>(&address);

    // What is at the path, looked at without following a link: a socket of
    // ours that answers is another session's; anything else (a link, a
    // folder, a pipe, a dead or foreign socket) is taken away.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid()) {
            UniqueFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            if (!probe) return orvell_platform::fail_errno(errno);
            if (::connect(probe.get(), to, sizeof address) == 0)
                return orvell_platform::fail(Error(orvell_platform::ErrorKind::AlreadyExists,
                                                   "Power request listener already active", EADDRINUSE));
        }
        std::error_code ec;
        fs::remove_all(path, ec);
        if (ec) return orvell_platform::fail_errno(ec.value());
    } else if (errno != ENOENT) {
        return orvell_platform::fail_errno(errno);
    }

    UniqueFd bound(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!bound) return orvell_platform::fail_errno(errno);
    // The socket is born 0600: a request powers the tablet off, and with a
    // wider umask another user could connect between bind and chmod.
    const mode_t old_mask = ::umask(0177);
    const int rc = ::bind(bound.get(), to, sizeof address);
    const int bind_errno = errno;
    ::umask(old_mask);
    if (rc != 0) return orvell_platform::fail_errno(bind_errno);
    if (::chmod(path.c_str(), 0600) != 0) {
        const int e = errno;
        ::unlink(path.c_str());
        return orvell_platform::fail_errno(e);
    }
    PowerRequests listener(path, std::move(bound), now ? std::move(now) : SteadyNow(steady_now));
    // Nothing can have arrived yet; drained all the same, unanswered work
    // is never left for the first poll.
    while (auto got = receive(listener.fd())) send_reply(listener.fd(), got->second, "error");
    return listener;
}

PowerRequests& PowerRequests::operator=(PowerRequests&& o) noexcept {
    if (this != &o) {
        close();
        path_ = std::move(o.path_);
        socket_ = std::move(o.socket_);
        now_ = std::move(o.now_);
        pending_ = std::move(o.pending_);
    }
    return *this;
}

PowerRequests::~PowerRequests() { close(); }

void PowerRequests::close() {
    if (!socket_) return;
    answer(false);
    std::error_code ec;
    fs::remove(path_, ec);
    socket_.reset();
}

void PowerRequests::send_reply(int fd, const Peer& sender, std::string_view text) {
    if (fd < 0 || !sender.has_path()) return;
    (void)::sendto(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&sender.address), sender.length);
}

Pending PowerRequests::poll() {
    if (pending_ && now_() - pending_->received > kRequestLife) answer(false);
    for (int i = 0; i < kDatagramsPerPoll && socket_; ++i) {
        auto got = receive(socket_.get());
        if (!got) break;
        const auto& [text, from] = *got;
        const auto request = parse_request(text);
        if (!request || pending_) {
            send_reply(socket_.get(), from, "error");
            continue;
        }
        if (!from.has_path()) continue;  // no answer could reach it
        pending_ = PendingRequest{*request, now_(), from};
    }
    return pending_ ? pending_->request.kind : Pending::None;
}

void PowerRequests::answer(bool success) {
    if (!pending_) return;
    const Peer to = pending_->sender;
    pending_.reset();
    send_reply(socket_.get(), to, success ? "ok" : "error");
}

int PowerRequests::deadline_ms() const {
    if (!pending_) return -1;
    const auto end = pending_->received + kRequestLife;
    const auto now = now_();
    if (now >= end) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    return static_cast<int>(std::min<long long>(left, INT32_MAX));
}

bool PowerRequests::await_power_off(orvell_platform_linux::input::Input& input) {
    const auto start = now_();
    for (;;) {
        const Pending p = poll();
        if (p == Pending::PowerOff) return true;
        if (p == Pending::Sleep) answer(false);
        if (!input.poll().empty()) return false;
        const auto spent = now_() - start;
        if (spent >= kRequestLife) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kRequestLife - spent).count();
        const int wait = static_cast<int>(std::clamp<long long>(left, 1, 1000));
        const int fds[1] = {socket_.get()};
        input.wait(std::span<const int>(fds, socket_ ? 1 : 0), wait);
    }
}

}  // namespace velmar_launcher::machinery
