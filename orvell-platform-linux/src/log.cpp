#include "orvell_platform_linux/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace orvell_platform_linux::log {

namespace {

// The lines of this thread's Held, while one holds them.
thread_local std::vector<std::string>* t_held = nullptr;

void write_line(const std::string& out) {
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string& tag_storage() {
    static std::string tag = "velmar-launcher2";
    return tag;
}

}  // namespace

void set_tag(std::string_view tag) {
    if (!tag.empty()) tag_storage() = std::string(tag);
}

std::string tag() { return tag_storage(); }

std::string prefix() { return tag_storage() + ": "; }

std::pair<std::uint64_t, std::uint64_t> monotonic() {
    timespec ts{};
    if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return {0, 0};
    std::uint64_t s = ts.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(ts.tv_sec);
    std::uint64_t ms = ts.tv_nsec < 0 ? 0 : static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return {s, ms};
}

std::string line_at(std::uint64_t seconds, std::uint64_t millis) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "[%6llu.%03llu]", static_cast<unsigned long long>(seconds),
                  static_cast<unsigned long long>(millis));
    return buf;
}

std::string line() {
    auto [s, ms] = monotonic();
    return line_at(s, ms);
}

void say(std::string_view text) {
    std::string out = line();
    out.reserve(out.size() + text.size() + 2);
    out += ' ';
    out += text;
    out += '\n';
    if (t_held)
        t_held->push_back(std::move(out));
    else
        write_line(out);
}

Held::Held() : outer_(t_held) { t_held = &lines_; }

Held::~Held() { release(); }

void Held::stop() {
    if (holding_ && t_held == &lines_) t_held = outer_;
    holding_ = false;
}

void Held::release() {
    stop();
    for (const std::string& line : lines_) write_line(line);
    lines_.clear();
}

void Held::drop() {
    stop();
    lines_.clear();
}

}  // namespace orvell_platform_linux::log
