/*
 * Drives the panel by starting an outside bridge program as a child and exchanging newline-ended
 * text lines with it over a Unix socket pair. open checks the surface, starts the child and waits
 * for its READY line; update and sync then send a word with a marker and block until the matching
 * OK. DONE lines can come between replies or later, and send and wait_done both take them off the
 * same socket and keep the marker in last_done_. Pixels do not cross the socket: the bridge gets a
 * path to the surface's descriptor. While bridge_ is empty the panel is parked, and requests fail.
 */
#include "orvell_panels/paper_pure.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "orvell_platform/env.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/way_out.h"

namespace orvell_platform_linux::paper_pure {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::Result;
using orvell_platform::Status;
using Clock = std::chrono::steady_clock;
namespace child = orvell_platform_linux::child;

namespace {

// The longest allowed line and its newline take kMaxReplyBytes + 1 bytes, so a peek that fills
// this buffer without finding a newline proves the line is too long.
constexpr std::size_t kPeekBytes = kMaxReplyBytes + 2;

Error parked() { return Error::other("Paper Pure panel is parked"); }

// The bridge with one argument, through the child runner: standard input is
// stdin_fd when given (else the null device), standard output and error are
// the session's. It lives as long as the panel, whichever thread drives the
// panel then, so it is not tied to the thread that starts it; QUIT or the
// group kill ends it.
child::Command bridge_spec(const BridgeCommand& cmd, const std::string& argument, int stdin_fd) {
    // The single argument is either the surface path, for a running bridge, or "--check", for the
    // preflight.
    child::Command plan{.argv = {cmd.program.string(), argument}};
    std::vector<std::string> changes;
    for (const auto& [name, value] : cmd.env) changes.push_back(name + "=" + value);
    plan.env = child::environment_with(changes);
    plan.input_fd = stdin_fd;
    plan.out = child::Stream::Inherit;
    plan.err = child::Stream::Inherit;
    plan.die_with_parent = false;
    return plan;
}

// A start failure says the program and the reason, as the bridge's errors do.
Error start_error(const Error& e, const fs::path& program) {
    return e.os_code != 0 ? Error::from_errno(e.os_code, program.string()) : e;
}

// "exit status: N" or "signal: N".
std::string describe_end(const child::Outcome& o) {
    if (o.signal != 0) return "signal: " + std::to_string(o.signal);
    return "exit status: " + std::to_string(o.status);
}

// send may take only part of the line, so the loop carries on from the bytes already taken.
// MSG_NOSIGNAL turns a bridge that has gone away into an EPIPE error instead of a SIGPIPE that
// could end the session.
Status write_line(int fd, const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return orvell_platform::fail_errno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

// Takes a raw status as waitpid fills it in, not an exit code: on Linux 256 reads "exit status: 1"
// and 9 reads "signal: 9". The last line covers states that are neither, such as a stopped child.
std::string describe_exit(int status) {
    if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// The second variable is asked only when the first gives nothing. A relative path is refused, so
// the program that runs does not depend on the working directory.
Result<fs::path> bridge_path() {
    auto p = orvell_platform::env::path("ORVELL_VENDOR_BRIDGE");
    if (!p) p = orvell_platform::env::path("ORVELL_PAPER_PURE_BRIDGE");
    if (!p) return fail(ErrorKind::NotFound, "ORVELL_VENDOR_BRIDGE is unset");
    if (!p->is_absolute()) return fail(ErrorKind::InvalidInput, "bridge path must be absolute");
    return *p;
}

// The library path goes into the child's environment changes only; this process keeps its own
// LD_LIBRARY_PATH.
BridgeCommand bridge_command(const fs::path& path) {
    BridgeCommand c{path, {}};
    if (auto libs = orvell_platform::env::bytes("ORVELL_VENDOR_LIBRARY_PATH"))
        c.env.emplace_back("LD_LIBRARY_PATH", *libs);
    return c;
}

// Three outcomes: a marker for a DONE line, an empty optional for any other line, and an error for
// a DONE line with a bad number. "DONE 12" and "DONE +12" give 12, "OK 12" gives empty, "DONE 0"
// and "DONE 12x" fail.
Result<std::optional<std::uint32_t>> parse_done(std::string_view line) {
    constexpr std::string_view kDone = "DONE ";
    if (line.substr(0, kDone.size()) != kDone) return std::optional<std::uint32_t>{};
    std::string_view digits = line.substr(kDone.size());
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    auto invalid = [] { return fail(ErrorKind::InvalidData, "invalid completion marker"); };
    // Ten digits are enough for UINT32_MAX (4294967295) and cannot overflow the 64-bit sum, so the
    // range test after the loop still sees the true value: 9999999999 is refused there rather than
    // wrapped.
    if (digits.empty() || digits.size() > 10) return invalid();
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return invalid();
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v == 0 || v > UINT32_MAX) return invalid();
    return std::optional<std::uint32_t>(static_cast<std::uint32_t>(v));
}

// Runs the bridge once to its end, with no socket and no surface, so it can be called without an
// open panel. A program that will not start and one that ends badly give different errors.
Result<std::string> preflight() {
    auto path = bridge_path();
    if (!path) return fail(path.error());
    auto done = child::run(bridge_spec(bridge_command(*path), "--check", -1));
    if (!done) return fail(start_error(done.error(), *path));
    if (!done->succeeded()) return fail(ErrorKind::Other, "vendor bridge preflight: " + describe_end(*done));
    return path->string() + ": installed vendor library verified";
}

Result<std::shared_ptr<PaperPureBridge>> PaperPureBridge::open(int surface_fd, std::uint8_t* map, std::size_t length,
                                                               Limits limits) {
    if (!map || length != kSurfaceBytes) return fail(ErrorKind::InvalidInput, "Paper Pure surface geometry");
    auto path = bridge_path();
    if (!path) return fail(path.error());
    std::shared_ptr<PaperPureBridge> b(new PaperPureBridge(*path, surface_fd, map, length, limits));
    // start has already emptied bridge_ if the handshake failed, and then this quit returns at
    // once.
    if (auto s = b->start(); !s) {
        (void)b->quit();
        return fail(s.error());
    }
    return b;
}

PaperPureBridge::~PaperPureBridge() { (void)quit(); }

Status PaperPureBridge::start() {
    if (bridge_) return {};
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return orvell_platform::fail_errno(errno);
    orvell_platform::UniqueFd ours(pair[0]);
    orvell_platform::UniqueFd theirs(pair[1]);

    // The bridge opens the surface through this process's /proc entry, so surface_fd_ must still
    // be open here when the bridge gets to it.
    const std::string surface = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(surface_fd_);
    auto started = child::start(bridge_spec(bridge_command(path_), surface, theirs.get()));
    if (!started) return fail(start_error(started.error(), path_));
    // Our copy of the child's end has to go: while it stayed open, the bridge's exit would never
    // show up as end of stream on our side.
    theirs.reset();

    // read_reply works on bridge_, so the child and the stream must be in place before the
    // greeting can be read.
    bridge_.emplace();
    bridge_->pid = started->pid();
    bridge_->child = std::move(*started);
    bridge_->stream = std::move(ours);
    auto ready = read_reply();
    if (ready && *ready == "READY 4") {
        last_done_ = 0;
        return {};
    }
    // Moving the child out first leaves the object parked whatever the shutdown below brings, and
    // a later quit has nothing to do.
    Running r = std::move(*bridge_);
    bridge_.reset();
    (void)write_line(r.stream.get(), "QUIT\n");
    (void)wait_exit(r);
    const std::string shown = ready ? orvell_platform::text::quoted(*ready) : ready.error().text();
    return fail(ErrorKind::TimedOut, "Paper Pure bridge startup: " + shown);
}

// Reads up to the newline and drops it. One byte is taken at a time so that nothing behind the
// newline leaves the socket; a DONE line that follows stays there for the next read or for
// wait_done's peek.
Result<std::string> PaperPureBridge::read_reply() {
    if (!bridge_) return fail(parked());
    const int fd = bridge_->stream.get();
    // On a stop's way out no longer than what is left of it.
    const auto deadline = Clock::now() + way_out::bound(limits_.reply);
    std::string line;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return fail(ErrorKind::TimedOut, "Paper Pure bridge reply timed out");
        // The socket time-out is set again before each byte with what is left of the deadline, so
        // a bridge that trickles bytes cannot stretch the limit. With 2.5 s left, tv_sec is 2 and
        // tv_usec 500000.
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        if (left.count() < 1) left = std::chrono::microseconds(1);  // zero would mean no limit at all
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
        tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n == 0) return fail(ErrorKind::UnexpectedEof, "failed to fill whole buffer");
        if (n < 0) {
            if (errno == EINTR) continue;
            // The socket blocks, so this is its read time-out running out.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return fail(ErrorKind::TimedOut, "Paper Pure bridge reply timed out");
            return orvell_platform::fail_errno(errno);
        }
        if (byte == '\n') break;
        // Tested after the newline check, so a line of exactly kMaxReplyBytes passes and one more
        // byte fails.
        if (line.size() == kMaxReplyBytes) return fail(ErrorKind::InvalidData, "oversized bridge reply");
        line.push_back(byte);
    }
    if (!orvell_platform::text::is_valid_utf8(line))
        return fail(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
    return line;
}

// Blocks until the bridge answers "OK" with the same number. DONE lines met on the way are
// recorded and skipped, and the reply limit starts afresh for each line. Failures past the parked
// check come back as TimedOut, whatever their cause.
Status PaperPureBridge::send(std::string_view word, std::uint32_t marker) {
    if (!bridge_) return fail(parked());
    auto failed = [](const Error& e) { return fail(ErrorKind::TimedOut, "Paper Pure bridge: " + e.text()); };
    const std::string number = std::to_string(marker);
    if (auto w = write_line(bridge_->stream.get(), std::string(word) + " " + number + "\n"); !w)
        return failed(w.error());
    for (;;) {
        auto line = read_reply();
        if (!line) return failed(line.error());
        auto done = parse_done(*line);
        if (!done) return failed(done.error());
        if (*done) {
            last_done_ = **done;
            continue;
        }
        if (*line != "OK " + number) return failed(Error::invalid_data("Paper Pure marker mismatch"));
        return {};
    }
}

Result<std::uint32_t> PaperPureBridge::update(Rect r, std::uint32_t waveform, std::uint32_t mode) {
    // left and top are tested before the subtractions, which therefore cannot wrap, and no sum of
    // two large values is formed. With left 1400, a width of 4 fits and 5 is refused.
    if (r.width == 0 || r.height == 0 || r.left > 1403 || r.width > 1404 - r.left || r.top > 1871 ||
        r.height > 1872 - r.top)
        return fail(ErrorKind::InvalidInput, "Paper Pure update outside surface");
    // Mode 1 wins over the waveform: mode 1 with waveform 1 sends FULL, mode 0 with waveform 1
    // sends FAST. The rectangle is only checked; the line carries just the word and the marker.
    const std::string_view word = mode == 1 ? "FULL" : waveform == 1 ? "FAST" : "UPDATE";
    const std::uint32_t marker = next_marker(last_issued_);
    if (auto s = send(word, marker); !s) return fail(s.error());
    // Recorded only after the OK, so a refused update leaves wait_done comparing against the last
    // accepted marker.
    last_issued_ = marker;
    return marker;
}

// Never blocks: it takes the DONE lines already waiting, at most eight passes a call, and tells
// whether the newest accepted update has finished. It answers true when nothing has been issued
// yet.
Result<bool> PaperPureBridge::wait_done() {
    if (!bridge_) return fail(parked());
    if (auto ended = poll_exit(*bridge_))
        return fail(ErrorKind::Other, "Paper Pure helper exited " + describe_end(*ended));
    const int fd = bridge_->stream.get();
    for (int attempt = 0; attempt < 8; ++attempt) {
        char buf[kPeekBytes];
        // Peeking leaves a half-arrived line on the socket for a later call. Only a complete line
        // that parses as DONE is taken off below.
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return orvell_platform::fail_errno(errno);
        }
        if (n == 0) return fail(ErrorKind::Other, "Paper Pure bridge closed");
        const auto* newline = static_cast<const char*>(std::memchr(buf, '\n', static_cast<std::size_t>(n)));
        if (!newline) {
            if (static_cast<std::size_t>(n) < kPeekBytes) break;
            return fail(ErrorKind::InvalidData, "oversized bridge completion");
        }
        const std::string_view line(buf, static_cast<std::size_t>(newline - buf));
        std::optional<std::uint32_t> marker;
        if (orvell_platform::text::is_valid_utf8(line)) {
            if (auto d = parse_done(line); d) marker = *d;
        }
        if (!marker) return fail(ErrorKind::InvalidData, "invalid bridge completion");
        // Take the line and its newline off the socket.
        const std::size_t take = line.size() + 1;
        char sink[kPeekBytes];
        std::size_t got = 0;
        while (got < take) {
            const ssize_t m = ::recv(fd, sink, take - got, MSG_DONTWAIT);
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) return orvell_platform::fail_errno(m < 0 ? errno : EIO);
            got += static_cast<std::size_t>(m);
        }
        last_done_ = *marker;
    }
    return last_issued_ == 0 || last_done_ == last_issued_;
}

// Only the newest marker can be synced; zero and older ones are refused before anything is sent.
Status PaperPureBridge::sync(std::uint32_t marker) {
    if (marker == 0 || marker != last_issued_) return fail(ErrorKind::InvalidInput, "unknown Paper Pure marker");
    return send("SYNC", marker);
}

// The buffer must match the surface size exactly; any other size ends the process rather than
// copying part of a frame.
void PaperPureBridge::snapshot(std::span<std::uint8_t> buffer) const {
    if (buffer.size() != length_) {
        std::fprintf(stderr, "a Paper Pure snapshot needs %zu bytes, not %zu\n", length_, buffer.size());
        std::abort();
    }
    std::memcpy(buffer.data(), map_, length_);
}

// A second call finds bridge_ empty and succeeds, so the destructor can follow an explicit quit. A
// failed QUIT write is ignored because wait_exit settles the result, and the stream stays open
// until that wait is over.
Status PaperPureBridge::quit() {
    if (!bridge_) return {};
    Running r = std::move(*bridge_);
    bridge_.reset();
    (void)write_line(r.stream.get(), "QUIT\n");
    auto result = wait_exit(r);
    r.stream.reset();
    return result;
}

// The outcome is kept in r.ended, so the runner is not pumped again once it has reported the end.
std::optional<child::Outcome> PaperPureBridge::poll_exit(Running& r) {
    if (!r.ended) r.ended = r.child.pump();
    return r.ended;
}

// Polls every 20 ms. The exit is looked at before the deadline, so a child that has already ended
// is reported as such even when no time is left; otherwise the runner is told to end it.
Status PaperPureBridge::wait_exit(Running& r) {
    const auto deadline = Clock::now() + way_out::bound(limits_.exit);
    for (;;) {
        if (auto ended = poll_exit(r)) {
            if (ended->succeeded()) return {};
            return fail(ErrorKind::Other, "Paper Pure helper exited " + describe_end(*ended));
        }
        if (Clock::now() >= deadline) {
            (void)r.child.end();
            return fail(ErrorKind::TimedOut, "Paper Pure panel shutdown timed out");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace orvell_platform_linux::paper_pure
