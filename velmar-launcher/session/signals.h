// The session's stop: SIGINT and SIGTERM set the process-wide stop flag (the
// one value written from outside the loop) and make a descriptor readable,
// so that the loop's wait ends at once rather than at its time-out.
#pragma once

#include "orvell_platform/error.h"

namespace velmar_launcher::slate_session {

// Installs both handlers; the system's error when either cannot be.
orvell_platform::Status install_stop_signals();

// Readable after a stop signal; -1 before the handlers are installed.
int stop_wake_fd();
// Empties it (the flag stays set).
void drain_stop_wake();

bool stop_asked();

}  // namespace velmar_launcher::slate_session
