// Shared pieces of the runtime and front-end tests: the standard synthetic
// waveform, updates built from a level function, and a log catcher.
#pragma once

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "swtcon/logging.h"
#include "swtcon/runtime.h"
#include "swtcon/waveform.h"
#include "swtcon/wbf.h"
#include "wbf_builder.h"

namespace swtcon::testing {

// The panel's frame period. The simulated panel keeps its own time, so how
// fast this machine generates frames never decides what is checked.
inline constexpr std::uint32_t kPanelTick = 11761;

inline const Waveforms& standard_waveforms() {
    static const Waveforms w = *Waveforms::build(*Wbf::check(standard_wbf().build()), kModeEntries);
    return w;
}

// Full table of a driving mode (1 = Du, 2 = Gc16, ...) at range 0.
inline std::shared_ptr<const Lut> full_table(int file_mode) { return standard_waveforms().modes[file_mode].full[0]; }
inline std::shared_ptr<const Lut> partial_table(int file_mode) {
    return standard_waveforms().modes[file_mode].partial[0];
}

using LevelFn = std::function<unsigned(unsigned row, unsigned col)>;

inline Update make_update(unsigned row_first, unsigned row_last, unsigned col_first, unsigned col_last,
                          const LevelFn& level, std::shared_ptr<const Lut> table) {
    Update u;
    u.row_first = static_cast<std::uint16_t>(row_first);
    u.row_last = static_cast<std::uint16_t>(row_last);
    u.col_first = static_cast<std::uint16_t>(col_first);
    u.col_last = static_cast<std::uint16_t>(col_last);
    u.stride = col_last - col_first + 1;
    u.image.resize(std::size_t(row_last - row_first + 1) * u.stride);
    for (unsigned r = row_first; r <= row_last; ++r)
        for (unsigned c = col_first; c <= col_last; ++c)
            u.image[std::size_t(r - row_first) * u.stride + (c - col_first)] = static_cast<std::uint8_t>(level(r, c));
    u.table = std::move(table);
    return u;
}

// Collects the facade's lines while alive, at the given level.
class LogCatcher {
public:
    explicit LogCatcher(logging::Level level = logging::Level::Info) {
        logging::set_max_level(level);
        logging::set_sink([this](logging::Level, std::string_view, std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(text);
        });
    }
    ~LogCatcher() {
        logging::set_max_level(logging::Level::Off);
        logging::set_sink({});
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool has(std::string_view text) const {
        auto l = lines();
        return std::any_of(l.begin(), l.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Polls until the condition holds or the time is up.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// Hooks that refuse real-time priority (as this machine's containers do)
// and record the names of the threads started.
struct RecordingHooks {
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> started = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<std::string>> fifo_roles = std::make_shared<std::vector<std::string>>();

    RuntimeHooks hooks(std::function<void(std::string_view role)> on_fifo = {}) const {
        RuntimeHooks h = RuntimeHooks::system();
        auto sys_spawn = h.spawn;
        h.spawn = [m = mutex, s = started, sys_spawn](const std::string& name, std::function<void()> body) {
            {
                std::lock_guard lock(*m);
                s->push_back(name);
            }
            return sys_spawn(name, std::move(body));
        };
        h.set_fifo = [m = mutex, r = fifo_roles, on_fifo](std::uint32_t, std::string_view role) {
            {
                std::lock_guard lock(*m);
                r->emplace_back(role);
            }
            if (on_fifo) on_fifo(role);
            return EPERM;
        };
        return h;
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(*mutex);
        return *started;
    }
    std::vector<std::string> roles() const {
        std::lock_guard lock(*mutex);
        return *fifo_roles;
    }
};

}  // namespace swtcon::testing
