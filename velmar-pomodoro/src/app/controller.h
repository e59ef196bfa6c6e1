// The focus timer's loop state between passes, apart from the panel and the
// toolkit: the timer and its file, the notice, the confirmation and the
// settings sheet, the queued action codes, and what the next redraw must
// be. app.cpp drives it from the shared app loop; the tests drive it alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "view/view.h"
#include "game/timer.h"

namespace velmar_pomodoro {

inline constexpr const char* kStartOver = "Start over? Your current session will not count as completed.";
inline constexpr const char* kUnreadable = "Saved timer could not be read. Starting fresh.";
inline constexpr const char* kCannotSave = "Could not save timer. Check card storage.";

// "velmar-pomodoro: " and the text on standard error.
void say(const std::string& text);

enum class Redraw : std::uint8_t { None, Fast, Full };

struct Controller {
    Timer timer;
    std::filesystem::path path;
    std::string message;
    std::string confirm_text;
    bool settings_open = false;
    std::optional<timer::Phase> pending;
    std::vector<int> queue;
    // The time left at the last redraw; none before the first.
    std::optional<std::uint32_t> last_shown;
    bool dirty = true;
    bool full = true;
    // The tick or an action changed the timer in this pass.
    bool changed = false;
    // This pass's tick has just turned a running timer Done.
    bool ran_out = false;

    // The pass's tick: a new local day or a phase's end logs the state line
    // and asks for a full redraw.
    void tick(const Now& now);
    // Applies the queued codes in order; true when one of them leaves.
    bool drain(const Now& now);
    bool apply(int code, const Now& now);
    void choose_phase(timer::Phase phase);
    void step_length(int sign);
    void answer(bool start_over);
    // Saves after a changed pass; a failure sets the notice and is logged.
    void save_if_changed();
    // After a wake: requests from before the sleep are dropped and the
    // confirmation is gone.
    void resumed();
    // The kind of redraw this pass sends. `minute_passed`: a minute since
    // the last full update; `forced`: the shell asks for a full one.
    Redraw choose(const Now& now, bool minute_passed, bool forced);
    // The view for a redraw: the loop's own rows, then the timer's.
    void fill(TimerView& view, const Now& now) const;
    // The wait's time-out in ms.
    std::int64_t wait_ms(const Now& now, bool orientation_seen) const;
};

}  // namespace velmar_pomodoro
