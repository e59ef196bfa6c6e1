#include "dozuvurez/util/log.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "orvell_platform_linux/log.h"

namespace dozuvurez::log {
namespace {

int threshold_from_env() {
    const char* v = std::getenv("DOZUVUREZ_LOG");
    if (v == nullptr || *v == '\0') return static_cast<int>(Level::Info);
    if (std::strcmp(v, "off") == 0) return 0;
    if (std::strcmp(v, "error") == 0) return static_cast<int>(Level::Error);
    if (std::strcmp(v, "warn") == 0) return static_cast<int>(Level::Warn);
    if (std::strcmp(v, "debug") == 0 || std::strcmp(v, "trace") == 0) return static_cast<int>(Level::Debug);
    return static_cast<int>(Level::Info);
}

int threshold() {
    static const int t = threshold_from_env();
    return t;
}

std::mutex capture_mu;
Capture* capture_top = nullptr;

// The lines of one kind in the current window.
struct Kind {
    Level level;
    std::string target;
    std::string templ;
    std::chrono::steady_clock::time_point start;
    std::size_t written = 0;
    std::size_t left_out = 0;
};
std::mutex repeats_mu;
// Keyed by where the target and the template live: one call site, one kind.
std::map<std::pair<const char*, const char*>, Kind> repeats;

std::string left_out_line(const Kind& k, std::chrono::steady_clock::time_point now) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - k.start).count();
    return fmt::format("{} more like this in the last {} s: {}", k.left_out, std::max<long long>(secs, 1), k.templ);
}

// Takes the counts of the windows that are over (all of them when `all`),
// to be written outside the lock.
std::vector<std::pair<Kind, std::string>> take_ended(std::chrono::steady_clock::time_point now, bool all) {
    std::vector<std::pair<Kind, std::string>> out;
    for (auto& [key, k] : repeats) {
        if (k.left_out == 0 || (!all && now - k.start < kRepeatWindow)) continue;
        out.emplace_back(k, left_out_line(k, now));
        k.start = now;
        k.written = 0;
        k.left_out = 0;
    }
    return out;
}

}  // namespace

std::string_view level_name(Level level) noexcept {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
    }
    return "INFO";
}

bool enabled(Level level) noexcept {
    if (static_cast<int>(level) <= threshold()) return true;
    std::lock_guard lock(capture_mu);
    return capture_top != nullptr;
}

bool admit(Level level, std::string_view target, std::string_view templ) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<Kind, std::string>> ended;
    bool ok = true;
    {
        std::lock_guard lock(repeats_mu);
        ended = take_ended(now, false);
        auto [it, fresh] = repeats.try_emplace({target.data(), templ.data()});
        Kind& k = it->second;
        if (fresh) k = Kind{level, std::string(target), std::string(templ), now};
        if (now - k.start >= kRepeatWindow) {
            k.start = now;
            k.written = 0;
        }
        if (k.written < kRepeatBurst) {
            ++k.written;
        } else {
            ++k.left_out;
            ok = false;
        }
    }
    for (auto& [k, line] : ended) write(k.level, k.target, std::move(line));
    return ok;
}

void flush_repeats() {
    std::vector<std::pair<Kind, std::string>> ended;
    {
        std::lock_guard lock(repeats_mu);
        ended = take_ended(std::chrono::steady_clock::now(), true);
    }
    for (auto& [k, line] : ended) write(k.level, k.target, std::move(line));
}

void write(Level level, std::string_view target, std::string message) {
    if (static_cast<int>(level) <= threshold()) {
        std::string line = "DozuvUrez: ";
        line += level_name(level);
        line += ' ';
        line += target;
        line += ": ";
        line += message;
        orvell_platform_linux::log::say(line);
    }
    std::lock_guard lock(capture_mu);
    if (capture_top != nullptr) {
        std::lock_guard inner(capture_top->mu_);
        capture_top->records_.push_back(Record{level, std::string(target), std::move(message)});
    }
}

Capture::Capture() {
    {
        std::lock_guard lock(repeats_mu);
        repeats.clear();
    }
    std::lock_guard lock(capture_mu);
    outer_ = capture_top;
    capture_top = this;
}

Capture::~Capture() {
    std::lock_guard lock(capture_mu);
    // Captures end in the reverse order of their start; one that ends out of
    // turn is unlinked wherever it sits.
    if (capture_top == this) {
        capture_top = outer_;
        return;
    }
    for (Capture* c = capture_top; c != nullptr; c = c->outer_) {
        if (c->outer_ == this) {
            c->outer_ = outer_;
            return;
        }
    }
}

std::vector<Record> Capture::records() const {
    std::lock_guard lock(mu_);
    return records_;
}

std::vector<Record> Capture::find(std::string_view prefix, int level) const {
    std::lock_guard lock(mu_);
    std::vector<Record> out;
    for (const auto& r : records_) {
        if (level != 0 && static_cast<int>(r.level) != level) continue;
        if (std::string_view(r.message).starts_with(prefix)) out.push_back(r);
    }
    return out;
}

void Capture::clear() {
    std::lock_guard lock(mu_);
    records_.clear();
}

}  // namespace dozuvurez::log
