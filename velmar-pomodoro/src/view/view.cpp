#include "view/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace velmar_pomodoro {

using timer::Phase;
using timer::Status;

std::string next_text(const Timer& t) {
    std::uint32_t n = 0;
    const char* kind = "rest";
    if (t.phase != Phase::Focus) {
        n = t.minutes[0];
        kind = "focus";
    } else {
        // The focus being counted: the one under way, or the one just done.
        const bool wraps = t.status != Status::Done && t.completed == UINT32_MAX;
        const std::uint32_t c = t.status == Status::Done ? t.completed : t.completed + 1;
        n = !wraps && c % 4 == 0 ? t.minutes[2] : t.minutes[1];
    }
    return "Next: " + std::to_string(n) + (n == 1 ? " minute of " : " minutes of ") + kind;
}

void update_view(TimerView& view, const Timer& t, const Now& now) {
    view.is_focus = t.phase == Phase::Focus;
    view.phase_label = timer::label(t.phase);
    view.time_text = t.clock_text(now);
    view.today_text = std::to_string(t.today);
    view.ready = t.status == Status::Ready;
    const std::uint64_t r = t.remaining(now);
    view.ring_lit = t.total == 0 ? 0 : static_cast<int>((r * 60 + t.total - 1) / t.total);
    switch (t.status) {
    case Status::Ready:
        view.status_text = "Ready when you are";
        view.main_label = "Start";
        break;
    case Status::Running:
        view.status_text = t.phase == Phase::Focus ? "Time for one thing" : "Time to rest";
        view.main_label = "Pause";
        break;
    case Status::Paused:
        view.status_text = "Paused";
        view.main_label = "Resume";
        break;
    case Status::Done:
        view.status_text = t.phase == Phase::Focus ? "Focus complete" : "Break complete";
        view.main_label = t.phase == Phase::Focus ? "Start break" : "Start focus";
        break;
    }
    view.next_text = next_text(t);
    view.durations.clear();
    for (std::uint32_t m : t.minutes) view.durations.push_back(std::to_string(m) + " min");
}

std::string ring_segment_path(int i) {
    const double a1 = (6.0 * i - 89.0) * std::numbers::pi / 180.0;
    const double a2 = (6.0 * i - 85.0) * std::numbers::pi / 180.0;
    char buf[128];
    std::snprintf(buf, sizeof buf, "M %.3f %.3f A 336 336 0 0 1 %.3f %.3f", 360 + 336 * std::cos(a1),
                  360 + 336 * std::sin(a1), 360 + 336 * std::cos(a2), 360 + 336 * std::sin(a2));
    return buf;
}

std::vector<std::string> ring_segment_paths() {
    std::vector<std::string> out;
    for (int i = 0; i < 60; ++i) out.push_back(ring_segment_path(i));
    return out;
}

velmar_ui::twotone::Zones timer_zones(std::uint32_t w, std::uint32_t h, bool settings_open) {
    velmar_ui::twotone::Zones zones(velmar_ui::twotone::shipped());
    const auto sub = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0u; };
    if (settings_open) {
        zones.add({64, 280, sub(w, 128), sub(h, 330)});
        return zones;
    }
    const bool wide = w > h;
    const std::uint32_t d = wide ? 630 : 720;
    const std::uint32_t x = wide ? 84 : sub(w, 720) / 2;
    const std::uint32_t y = wide ? 439 : 407;
    zones.add({64, 267, sub(w, 128), 100});
    zones.add({x + (d - 400) / 2, y + d * 22 / 100, 400, 70});
    zones.add({x + (d - 500) / 2, y + d * 34 / 100, 500, 190});
    zones.add({x + (d - 400) / 2, y + d * 3 / 4, 400, 62});
    if (wide) zones.add({794, 524, sub(w, 878), 400});
    else zones.add({64, 1159, sub(w, 128), 400});
    return zones;
}

std::int64_t until_midnight_ms(const Now& now) {
    std::int64_t into = (now.wall + now.offset) % 86400;
    if (into < 0) into += 86400;
    return (86400 - into) * 1000;
}

}  // namespace velmar_pomodoro
