// The running step of a set-time job: "/bin/date -u -s TEXT" sets the
// system clock, then "/usr/sbin/hwclock -w -u -f /dev/rtc0" copies it into
// the real-time clock so that it survives a power-off. Each tool runs as a
// child of the session without blocking its loop: start begins one step,
// poll (once per loop turn) finishes it, hands the outcome to the clock
// model and starts whatever step the model queued next.
//
//     clock_jobs::start(slot, page, velmar_ui::clock::date_text(moment));
//     ... every loop turn:
//     if (clock_jobs::poll(slot, page)) show the clock page again;
//
// One step at a time: a request while a step runs is dropped, not queued.
// A tool still running 10 seconds after its start is killed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "modules/view.h"
#include "velmar_ui/device/clock.h"

namespace velmar_launcher::modules::clock_jobs {

inline constexpr std::chrono::seconds kLimit{10};
inline constexpr std::string_view kTimedOut = "The clock operation timed out. Please try again.";

struct Slot {
    std::optional<velmar_ui::clock::Tool> child;  // none: idle
    std::optional<std::string> step;              // the time text, or none for the clock chip's write
    std::chrono::steady_clock::time_point started{};
    SteadyNow now = steady_now;

    bool running() const { return child.has_value(); }
};

// Starts the date step with a time text, or the real-time-clock write
// without one. Nothing when a step runs already.
void start(Slot& slot, velmar_ui::clock::Page& page, std::optional<std::string> text);

// Whether a step finished during this call (the caller shows the clock
// page again then).
bool poll(Slot& slot, velmar_ui::clock::Page& page);

}  // namespace velmar_launcher::modules::clock_jobs
