/*
 * Filters log lines by level and hands each one to the installed sink, or writes it to standard
 * error when there is none. The level is an atomic that can be tested without a lock; the sink is
 * guarded by a mutex.
 */
#include "swtcon/logging.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

namespace swtcon::logging {
namespace {

std::atomic<int> g_level{static_cast<int>(Level::Off)};

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

Sink& sink_slot() {
    static Sink s;
    return s;
}

void default_sink(Level level, std::string_view target, std::string_view text) {
    std::string line = "swtcon ";
    line += name(level);
    line += ' ';
    line += target;
    line += ": ";
    line += text;
    line += '\n';
    // One write, so lines of the two threads never interleave.
    [[maybe_unused]] auto n = ::write(2, line.data(), line.size());
}

}  // namespace

void set_max_level(Level level) { g_level.store(static_cast<int>(level)); }

Level max_level() noexcept { return static_cast<Level>(g_level.load()); }

bool enabled(Level level) noexcept {
    // The explicit test keeps a line given level Off from passing the comparison when the maximum
    // is Off too.
    return level != Level::Off && static_cast<int>(level) <= g_level.load(std::memory_order_relaxed);
}

void set_sink(Sink sink) {
    std::lock_guard lock(sink_mutex());
    sink_slot() = std::move(sink);
}

void emit(Level level, std::string_view target, std::string_view text) {
    if (!enabled(level)) return;
    // The mutex stays held while the sink runs, so a sink must neither log an enabled line nor
    // call set_sink.
    std::lock_guard lock(sink_mutex());
    if (sink_slot())
        sink_slot()(level, target, text);
    else
        default_sink(level, target, text);
}

std::string_view name(Level level) noexcept {
    switch (level) {
        case Level::Off:
            return "off";
        case Level::Error:
            return "error";
        case Level::Warn:
            return "warn";
        case Level::Info:
            return "info";
        case Level::Debug:
            return "debug";
    }
    return "?";
}

}  // namespace swtcon::logging
