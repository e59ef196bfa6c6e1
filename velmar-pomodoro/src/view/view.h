// What the focus timer's window shows, worked out from the timer: the view
// record's rows, the dial's ring of 60 segments, the two-tone zones of the
// screen, and how long the loop may wait.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pomodoro_window/window_view.h"
#include "game/timer.h"
#include "velmar_ui/twotone.h"

namespace velmar_pomodoro {

using ui::TimerView;
using timer::Now;
using timer::Timer;

// Copies the timer into the view: phase, countdown, day's count, ring,
// status line, main button, the "Next:" line and the three durations.
void update_view(TimerView& view, const Timer& timer, const Now& now);

// "Next: 5 minutes of rest" and the like.
std::string next_text(const Timer& timer);

// The path of ring segment i (0 to 59) in a 720 x 720 box: a 4-degree arc
// of radius 336 about (360, 360), starting at 6i - 89 degrees clockwise
// from the positive x axis.
std::string ring_segment_path(int index);
std::vector<std::string> ring_segment_paths();

// The rectangles painted in two tones on a fast update of a W x H window.
velmar_ui::twotone::Zones timer_zones(std::uint32_t width, std::uint32_t height, bool settings_open);

// Milliseconds until the next local midnight.
std::int64_t until_midnight_ms(const Now& now);

}  // namespace velmar_pomodoro
