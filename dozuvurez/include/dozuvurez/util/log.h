// The library's log: one line per event on standard error, with a level and
// a target that names the module that wrote it ("dozuvurez::multicast").
//
//     log::warn("dozuvurez::multicast", "Could not send multicast message to {}: {}", to, err.chain());
//
// Lines read "DozuvUrez: WARN dozuvurez::multicast: Could not send ...", after
// the system's time stamp. DOZUVUREZ_LOG chooses the least level written
// (error, warn, info, debug or off; info when unset). A capture (tests, or an
// app that shows the lines elsewhere) sees every event whatever the level.
//
// Lines of one kind (one call site: its target and template) are written at
// most kRepeatBurst times in kRepeatWindow; the rest are counted, and the
// count is written once the window is over, as
// "{n} more like this in the last {s} s: {template}". A peer that makes the
// server fail thousands of times a second gets a few lines, not a full card.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dozuvurez::log {

enum class Level { Error = 1, Warn = 2, Info = 3, Debug = 4 };

std::string_view level_name(Level level) noexcept;

struct Record {
    Level level;
    std::string target;
    std::string message;
};

inline constexpr std::size_t kRepeatBurst = 100;
inline constexpr std::chrono::seconds kRepeatWindow{10};

// Whether an event of this level goes anywhere (a line or a capture).
bool enabled(Level level) noexcept;

// Whether this line of its kind is written now (false: it is counted).
bool admit(Level level, std::string_view target, std::string_view templ);
// Writes the counts of the kinds whose lines were left out (at a stop).
void flush_repeats();

void write(Level level, std::string_view target, std::string message);

template <class... A>
void emit(Level level, std::string_view target, fmt::format_string<A...> f, A&&... args) {
    if (!enabled(level)) return;
    const fmt::string_view templ = f;
    if (!admit(level, target, std::string_view(templ.data(), templ.size()))) return;
    write(level, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    emit(Level::Error, target, f, std::forward<A>(a)...);
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    emit(Level::Warn, target, f, std::forward<A>(a)...);
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    emit(Level::Info, target, f, std::forward<A>(a)...);
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
    emit(Level::Debug, target, f, std::forward<A>(a)...);
}

// Every event written while it lives, in order, from every thread. Captures
// nest; the innermost one sees the events, and the lines still go to
// standard error by the level rule. A new capture starts the counts of
// repeated lines afresh, so what it sees does not depend on the lines before
// it.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Record> records() const;
    // The events whose message starts with prefix (at any level when level
    // is 0).
    std::vector<Record> find(std::string_view prefix, int level = 0) const;
    std::size_t count(std::string_view prefix, int level = 0) const { return find(prefix, level).size(); }
    void clear();

private:
    friend void write(Level, std::string_view, std::string);
    mutable std::mutex mu_;
    std::vector<Record> records_;
    Capture* outer_ = nullptr;
};

}  // namespace dozuvurez::log
