// The focus timer's timer.json: read, written back and read again to the
// same timer; a timer that reads is ticked and toggled at odd instants.
#include <cstdlib>
#include <limits>

#include "fuzz.h"
#include "game/timer.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using namespace velmar_pomodoro::timer;
    const Now now{1765972800, 1000, 3600, "id\n"};
    auto t = Timer::from_json(bytes, now);
    if (!t) return;
    auto again = Timer::from_json(t->to_json(), now);
    if (!again || !(*again == *t)) std::abort();
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    for (const Now& n : {now, Now{big, big, big, "id\n"}, Now{-big, -big, -big, "other\n"}}) {
        t->tick(n);
        if (t->remaining(n) > t->total) std::abort();
        (void)t->clock_text(n);
        t->toggle(n);
    }
}
