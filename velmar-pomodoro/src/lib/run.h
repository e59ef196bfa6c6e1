// velmar-pomodoro from start-up to the way out.
#pragma once

namespace velmar_pomodoro {

// The program's exit status: 0 after back or a stop signal with the timer
// saved, 1 after a fatal error (logged).
int run();

}  // namespace velmar_pomodoro
