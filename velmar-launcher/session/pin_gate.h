// The PIN gate over the session's own window and panel, which start-up, a
// wake under the loop and a child handing the panel back after a sleep all
// pass through.
#pragma once

#include <string_view>

#include "orvell_platform/error.h"

namespace velmar_launcher::slate_session {

struct Session;

// The moment the input is opened again at for the gate.
inline constexpr std::string_view kForGate = "for the PIN gate";

// The PIN gate on the session's window and panel; returns at once when the
// lock is off.
orvell_platform::Status pass_pin_gate(Session& session);

}  // namespace velmar_launcher::slate_session
