// What the focus timer's window shows, worked out from the timer: the view
// record's rows and how long the loop may wait (where the parts lie is
// layout/layout.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pomodoro_window/window_view.h"
#include "game/timer.h"

namespace velmar_pomodoro {

using timer::Now;
using timer::Timer;
using ui::TimerView;

// Copies the timer into the view: phase, countdown, day's count, ring,
// status line, main button, the "Next:" line and the three durations.
void update_view(TimerView& view, const Timer& timer, const Now& now);

// "Next: 5 minutes of rest" and the like.
std::string next_text(const Timer& timer);

// Milliseconds until the next local midnight.
std::int64_t until_midnight_ms(const Now& now);

}  // namespace velmar_pomodoro
