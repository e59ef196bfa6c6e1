/*
 * Translates a Timer and a clock reading into the texts, flags and ring count the window shows,
 * and computes the wait until the date changes. It only reads the timer, so the caller must tick
 * it first for an expired phase to show as Done.
 */
#include "view/view.h"

#include <algorithm>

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
        // tick has already counted a Done focus, so only an unfinished one adds 1: with completed
        // at 3, a running focus gives 4 and announces minutes[2].
        const std::uint32_t c = t.status == Status::Done ? t.completed : t.completed + 1;
        // At the maximum, c wraps to 0 and would pass for a multiple of 4, though sat_inc keeps
        // completed where it is.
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
    // Rounded up, so the last segment stays lit until 0: of 1500 seconds, 1476 light 60 segments
    // and 1475 light 59.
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

std::int64_t until_midnight_ms(const Now& now) {
    std::int64_t into = (now.wall + now.offset) % 86400;
    // The remainder is negative for times before the epoch. Midnight itself gives a whole day,
    // never 0.
    if (into < 0) into += 86400;
    return (86400 - into) * 1000;
}

}  // namespace velmar_pomodoro
