// The openings a turn carries out after the power actions: the book, the
// app or the built-in terminal a page asked for, once the session is quiet.
// A child in front blocks the loop until it has ended; the session then
// comes back to the page it left, with a notice when the child failed.
#pragma once

#include "machinery/child_front.h"
#include "power_actions.h"

namespace velmar_launcher::slate_session {

struct Session;

// The moments the input is opened again at after a child.
inline constexpr std::string_view kAfterReader = "after the reader exited";
inline constexpr std::string_view kAfterApp = "after an app exited";
inline constexpr std::string_view kOffWhileReader = "a power-off asked for while the reader was in front";
inline constexpr std::string_view kOffWhileApp = "a power-off asked for while an app was in front";

inline constexpr const char* kNoOwnerBooks = "The display owner did not start, so books cannot open in this session.";
inline constexpr const char* kNoOwnerApps = "The display owner did not start, so apps cannot open in this session.";
inline constexpr const char* kBookFailed = "Could not open this book.";
inline constexpr const char* kAppFailed = "Could not open this app. Please try again.";
inline constexpr const char* kAppStopped = "This app stopped unexpectedly. Try opening it again.";
inline constexpr const char* kNoBookYet = "No book yet. Tap one in My Library.";
inline constexpr const char* kFileGone = "That file is no longer available to open.";
inline constexpr const char* kNotInLibrary = "This book is not available in My Library.";

// The opening of a book, then of an app.
ActionEnd openings(Session& session);

// What a child in front needs of the session: its sleep, its power
// requests, the PIN gate after a wake, its display owner.
machinery::RunArgs child_args(Session& session);

}  // namespace velmar_launcher::slate_session
