// What a turn of the loop carries out first once the input was handled: a
// restart, a power-off or a sleep (the power page's flags, the power key, a
// request on the power socket), once the session is quiet; a sleep blocks
// the loop until it is over. The openings (openings.h) follow.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "orvell_platform/error.h"

namespace velmar_launcher::slate_session {

struct Session;

// The moments the input is opened again at around sleeps and children.
inline constexpr std::string_view kAfterSuspend = "after a suspend";
inline constexpr std::string_view kAfterGateOnResume = "after the PIN gate on a resume";

// How the power actions or the openings left the turn.
struct ActionEnd {
    enum class Kind : std::uint8_t {
        Go,       // the turn goes on to its render and wait
        EndTurn,  // the next turn begins at once
        EndLoop,  // the loop ends with `status`
    };
    Kind kind = Kind::Go;
    orvell_platform::Status status;

    static ActionEnd go() { return {}; }
    static ActionEnd end_turn() { return {Kind::EndTurn, {}}; }
    static ActionEnd end_loop(orvell_platform::Status status) { return {Kind::EndLoop, std::move(status)}; }
};

// The power actions.
ActionEnd power_actions(Session& session);

// The input opened again at a named moment (the session's own opener). The
// input it replaces, if any, is kept unread in `replaced_inputs` until the
// turn's frame has been sent.
orvell_platform::Status reopen_input(Session& session, std::string_view moment);

}  // namespace velmar_launcher::slate_session
