// velmar-pomodoro from start-up to the way out.
#pragma once

#include "velmar_ui/toolkit/app_platform.h"

#include "lib/app.h"

namespace velmar_pomodoro {

// Renders the window and sends it: the whole frame (waveform 2, 9 in dark
// mode), or only the rows that changed (257, or 10), the parts inside the
// screen's two-tone zones in two tones. Whether an update went out.
bool send_update(velmar_ui::toolkit::AppPlatform& platform, Redraw kind, bool dark, bool settings_open);

// The program's exit status: 0 after back or a stop signal with the timer
// saved, 1 after a fatal error (logged).
int run();

}  // namespace velmar_pomodoro
