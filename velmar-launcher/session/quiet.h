// What a power action or an opening waits out: the jobs still running that
// a sleep, a power-off or a child in front would cut off.
#pragma once

namespace velmar_launcher::slate_session {

struct Session;

// Nothing runs that an opening must wait for (a clock or weather job does
// not hold one back).
bool quiet_for_opening(const Session& session);
// Nothing runs that a power action must wait for.
bool quiet_for_power(const Session& session);

}  // namespace velmar_launcher::slate_session
