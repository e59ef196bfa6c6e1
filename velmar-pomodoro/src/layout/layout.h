// Where the focus timer's parts lie on the window: the dial's ring of 60
// segments and the rectangles painted in two tones while the clock runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar_ui/panel/twotone.h"

namespace velmar_pomodoro {

// The path of ring segment i (0 to 59) in a 720 x 720 box: a 4-degree arc
// of radius 336 about (360, 360), starting at 6i - 89 degrees clockwise
// from the positive x axis.
std::string ring_segment_path(int index);
std::vector<std::string> ring_segment_paths();

// The rectangles painted in two tones on a fast update of a W x H window.
velmar_ui::twotone::Zones timer_zones(std::uint32_t width, std::uint32_t height, bool settings_open);

}  // namespace velmar_pomodoro
