// What a turn of the loop carries out once the input was handled: a
// restart, a power-off or a sleep (the power page's flags, the power key, a
// request on the power socket), then the opening of a book, an app or the
// built-in terminal that a page asked for. Each waits until the session is
// quiet; a sleep and a child in front block the loop until they are over.
//
// Also the PIN gate over the session's own window and panel, which start-up,
// a wake under the loop and a child handing the panel back after a sleep
// all pass through.
#pragma once

#include "orvell_platform_linux/input.h"

#include <string_view>

#include "machinery/child_front.h"
#include "orvell_platform/error.h"

namespace velmar_launcher::slate_session {

struct Session;

// The moments the input is opened again at around sleeps and children.
inline constexpr std::string_view kAfterSuspend = "after a suspend";
inline constexpr std::string_view kAfterGateOnResume = "after the PIN gate on a resume";
inline constexpr std::string_view kAfterReader = "after the reader exited";
inline constexpr std::string_view kAfterApp = "after an app exited";
inline constexpr std::string_view kOffWhileReader = "a power-off asked for while the reader was in front";
inline constexpr std::string_view kOffWhileApp = "a power-off asked for while an app was in front";
inline constexpr std::string_view kForGate = "for the PIN gate";

inline constexpr const char* kNoOwnerBooks = "The display owner did not start, so books cannot open in this session.";
inline constexpr const char* kNoOwnerApps = "The display owner did not start, so apps cannot open in this session.";
inline constexpr const char* kBookFailed = "Could not open this book.";
inline constexpr const char* kAppFailed = "Could not open this app. Please try again.";
inline constexpr const char* kAppStopped = "This app stopped unexpectedly. Try opening it again.";
inline constexpr const char* kNoBookYet = "No book yet. Tap one in My Library.";
inline constexpr const char* kFileGone = "That file is no longer available to open.";
inline constexpr const char* kNotInLibrary = "This book is not available in My Library.";

// How the power actions or the openings left the turn.
struct ActionEnd {
    enum class Kind : std::uint8_t {
        Go,       // the turn goes on to its render and wait
        EndTurn,  // the next turn begins at once
        EndLoop,  // the loop ends with `status`
    };
    Kind kind = Kind::Go;
    orvell_platform::Status status;
};

// Nothing runs that a power action must wait for.
bool quiet_for_power(const Session& session);
// Nothing runs that an opening must wait for (a clock or weather job does
// not hold one back).
bool quiet_for_opening(const Session& session);

// The power actions, then the openings.
ActionEnd power_actions(Session& session);
ActionEnd openings(Session& session);

// The input opened again at a named moment (the session's own opener).
orvell_platform::Status reopen_input(Session& session, std::string_view moment);

// The PIN gate on the session's window and panel; returns at once when the
// lock is off.
orvell_platform::Status pass_pin_gate(Session& session);

// What a child in front needs of the session: its sleep, its power
// requests, the PIN gate after a wake, its display owner.
machinery::RunArgs child_args(Session& session);

// The PIN page's callbacks of the window.
void wire_pin(Session& session);


}  // namespace velmar_launcher::slate_session
