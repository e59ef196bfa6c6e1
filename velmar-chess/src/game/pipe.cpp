#include "game/pipe.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmar_chess::chesspipe {

namespace child = orvell_platform_linux::child;
using orvell_platform::Error;

namespace {

auto refuse(std::string sentence) { return orvell_platform::fail(Error::other(std::move(sentence))); }

// The system's own words for an error number, as the app's lines quote them.
std::string reason(int code) { return std::strerror(code); }

// UTF-8 with every ill-formed part made one U+FFFD: a valid sequence cut
// short counts as one part, so a character split between two reads comes
// out as one replacement from each read.
void append_lossy(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        int len = 0;
        unsigned char lo = 0x80, hi = 0xbf;  // the second byte's range
        if (b0 < 0x80)
            len = 1;
        else if (b0 >= 0xc2 && b0 <= 0xdf)
            len = 2;
        else if (b0 >= 0xe0 && b0 <= 0xef) {
            len = 3;
            if (b0 == 0xe0) lo = 0xa0;
            if (b0 == 0xed) hi = 0x9f;
        } else if (b0 >= 0xf0 && b0 <= 0xf4) {
            len = 4;
            if (b0 == 0xf0) lo = 0x90;
            if (b0 == 0xf4) hi = 0x8f;
        }
        std::size_t good = len ? 1 : 0;
        while (good > 0 && good < static_cast<std::size_t>(len) && i + good < s.size()) {
            const auto b = static_cast<unsigned char>(s[i + good]);
            const bool fits = good == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xbf);
            if (!fits) break;
            ++good;
        }
        if (len && good == static_cast<std::size_t>(len)) {
            out.append(s.substr(i, good));
            i += good;
        } else {
            out += "\xEF\xBF\xBD";
            i += good ? good : 1;
        }
    }
}

// The whole of `bytes`: a short write goes on with the rest, an interrupted
// one is tried again; the error number of a write that failed, else 0.
int write_all(int fd, std::string_view bytes) {
    for (std::string_view part = bytes; !part.empty();) {
        const ssize_t n = ::write(fd, part.data(), part.size());
        if (n > 0) {
            part.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n == 0 ? EIO : errno;
        }
    }
    return 0;
}

}  // namespace

void LineBuffer::feed(std::string_view chunk, std::vector<std::string>& lines) {
    append_lossy(pending_, chunk);
    // Whole lines leave pending_ after every read, so what it holds is at
    // most one line's start; past the limit that line is dropped.
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
        if (skipping_) {
            skipping_ = false;
            continue;
        }
        std::string_view line(pending_.data() + start, nl - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
    }
    pending_.erase(0, start);
    if (pending_.size() > kLineLimit) {
        pending_.clear();
        skipping_ = true;
    }
}

Pipe& Pipe::operator=(Pipe&& other) noexcept {
    if (this != &other) {
        close();
        child_ = std::move(other.child_);
        in_ = std::move(other.in_);
        out_ = std::move(other.out_);
        pid_ = std::exchange(other.pid_, -1);
        buffer_ = std::move(other.buffer_);
        ready_ = std::move(other.ready_);
        closed_ = std::exchange(other.closed_, true);
    }
    return *this;
}

Pipe::~Pipe() { close(); }

Result<Pipe> Pipe::spawn(const std::string& program, const std::string& dir) {
    child::Command plan{.argv = {program, "--xboard"}, .dir = dir};
    plan.input_pipe = true;
    plan.out = child::Stream::Capture;
    plan.err = child::Stream::Inherit;
    auto started = child::start(plan);
    if (!started) {
        const int code = started.error().os_code;
        return refuse(program + " would not start: " + (code ? reason(code) : started.error().text()));
    }
    Pipe p;
    p.pid_ = started->pid();
    p.in_ = started->take_input();
    p.out_ = started->take_output();
    p.child_ = std::move(*started);
    if (!p.out_) return refuse("the engine has no output");
    const int flags = ::fcntl(p.out_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(p.out_.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
        // The child is let go as it is: neither killed nor waited for here.
        p.in_.reset();
        p.out_.reset();
        p.child_.release();
        p.closed_ = true;
        return refuse("the engine's pipe would not go non-blocking");
    }
    return p;
}

Status Pipe::send(std::string_view text) {
    if (!in_) return refuse("the engine's input has already been closed");
    // The line and its end in one write, so that an engine reading as the
    // line comes never sees half of it.
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text).push_back('\n');
    if (const int code = write_all(in_.get(), line))
        return refuse("could not say " + std::string(text) + " to the engine: " + reason(code));
    return {};
}

Status Pipe::write_raw(std::string_view bytes) {
    if (!in_) return refuse("the engine's input has already been closed");
    if (const int code = write_all(in_.get(), bytes)) return refuse("could not write to the engine: " + reason(code));
    return {};
}

std::optional<std::size_t> Pipe::unread() const {
    if (!in_) return std::nullopt;
    int n = 0;
    if (::ioctl(in_.get(), FIONREAD, &n) != 0 || n < 0) return std::nullopt;
    return static_cast<std::size_t>(n);
}

std::optional<std::size_t> Pipe::capacity() const {
    if (!in_) return std::nullopt;
    const int size = ::fcntl(in_.get(), F_GETPIPE_SZ);
    if (size <= 0) return std::nullopt;
    return static_cast<std::size_t>(size);
}

Result<std::vector<std::string>> Pipe::read_lines() {
    std::vector<std::string> lines = std::move(ready_);
    ready_.clear();
    if (!out_) return lines;
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(out_.get(), buf, sizeof buf);
        if (n > 0) {
            buffer_.feed(std::string_view(buf, static_cast<std::size_t>(n)), lines);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        // The lines completed before the failure come with the next call.
        const int code = errno;
        ready_ = std::move(lines);
        return refuse("could not read the engine: " + reason(code));
    }
    return lines;
}

bool Pipe::running() {
    if (closed_) return false;
    if (!child_.running() || child_.pump()) {
        closed_ = true;
        return false;
    }
    return true;
}

void Pipe::close() {
    // The input goes even when the engine was already found dead, so that
    // later sends say so plainly.
    in_.reset();
    if (closed_) return;
    // Dropping the child kills its group and reaps it.
    child_ = child::Child{};
    closed_ = true;
}

}  // namespace velmar_chess::chesspipe
