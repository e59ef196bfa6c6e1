// Giving the panel back and taking it again, and leaving the book.
//
// A park saves the page, hands the panel to the launcher and waits with the
// book still laid out; the wake takes the panel back and puts the page on
// the glass; a leave saves everything and ends the reading mode. Park and
// leave save in one order (position, session, face, panel, off-face, conf,
// push): Home's card and the sleep face read their records as soon as the
// panel goes back.
#pragma once

#include <optional>
#include <string>

#include "reading/loop.h"
#include "velmar_ui/device/idlework.h"

namespace velmar_reader::app {

enum class ParkedEnd { Woken, Stop, LauncherGone };

// Waits while the launcher owns the panel: 250 ms sleeps without the
// idle-work lock, until SIGUSR2, a stop, the launcher's end or a lost lock
// (which counts as a stop). `after_reading` is the park of a reader that
// showed its book (it reaps a finished sync push, and renices back to 0
// after tending the second layout).
ParkedEnd parked_wait(Reading& r, bool after_reading);

// The park word for a SIGUSR1 with no park pending: "sleep" under the
// reMarkable session (ORVELL_SLATE_SESSION=1), else "back".
std::string signal_park_reason(const char* slate_session);
// The word for the panel file: "sleep" for a sleep, "back" for every other.
std::string panel_word(const std::string& reason);

// What a park puts away before the hand-over: the open panel, a scrub's
// preview card, and an encyclopedia look-up with its helper. Whether a card
// covered the page (so the frame on the glass is not the page's alone).
bool clear_for_park(Reading& r);

// Park, the parked wait and the wake; an exit status when the reader ends
// instead of coming back.
std::optional<int> park_and_wait(Reading& r, const std::string& reason);

// The leave: the reason's line first, then the saving steps; the status.
int leave(Reading& r, const std::string& line);

// The leave before the book's pages were first counted (a stop while the
// book was being opened, or a count that failed): its place and share read
// are not known yet, so nothing is saved and what the book had saved stays
// as it was.
// The line first; then the panel (when it is open) is given back; status 0.
int leave_unsaved(Reading& r, const std::string& line);

// Stores the position and the sitting: what a reader that must end at once
// (a lost idle-work lock) still owes the book. While the book is counted,
// the position alone (save_place_alone).
void save_page(Reading& r, velmar_ui::hold::Order* order);
// While the book is counted: the engine's position of the page shown, when
// the reader moved from the first frame's page or the place saved since
// (the .pos file, its bars and relayout fields as they were). Whether it
// was written.
bool save_place_alone(Reading& r, velmar_ui::hold::Order* order);

// The restart in place for another book: only returns on failure (with the
// status 1 after logging).
int restart_for(Reading& r, const velmar_ui::hold::Request& request);

}  // namespace velmar_reader::app
