// The kill tests' child: loads timer.json and presses the main button n
// times, one second apart, saving after each press as the app does.
//
//     pomodoro_save_child PATH N
#include <cstdlib>
#include <string>

#include "game/timer.h"

using namespace velmar_pomodoro::timer;

Now step_now(int k) { return Now{.wall = 100000 + k, .boot = 1000 + k, .offset = 0, .boot_id = "id\n"}; }

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto loaded = load_timer(argv[1], step_now(0));
    if (!loaded || loaded->rejected) return 2;
    Timer t = loaded->timer;
    const int n = std::atoi(argv[2]);
    for (int k = 1; k <= n; ++k) {
        t.toggle(step_now(k));
        if (!save_timer(argv[1], t)) return 3;
    }
    return 0;
}
