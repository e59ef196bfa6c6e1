// The long work of a book's open, a step between the loop's turns so that a
// key, a tap and a stop wait for one step at most: the count of the book's
// pages (the rest of a book opened at its page, or laid out again at its
// place), the contents and the page list read in parts once it is counted,
// the relayouts that begin a count, the jumps that wait for the count to
// come to their target, and the start's end that follows the contents.
// The loop takes a step a turn, and its acts call what they need of it (a
// sheet that lists the contents, a jump, a relayout); the book's own count
// below it (book/page_count.h) serves the turns and the park as well.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "book/page_count.h"
#include "crengine/document.h"
#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_reader::app {

struct Reading;

// The contents and the page list read so far (Reading::learning).
struct Learning {
    std::vector<crengine::document::TocEntry> toc;
    std::vector<crengine::document::PageEntry> page_list;
    bool toc_done = false, list_done = false;
    std::uint32_t steps = 0;
    std::uint64_t longest_ms = 0;
};

// A relayout (a retypeset, or a panel turn that lays the book out) under
// way (Reading::relaying): its first page is on the glass, its chapter laid
// out alone, and the rest of the book is counted and its contents placed
// between the loop's turns; what its lines say once it is whole.
struct Relaying {
    enum class Kind : std::uint8_t { Retypeset, PanelTurn } kind = Kind::Retypeset;
    std::chrono::steady_clock::time_point started{}, shown{};
    // The retypeset's stages up to its first page, in milliseconds:
    // position, settings, restore, page, and the first page's draw.
    std::uint64_t position_ms = 0, settings_ms = 0, restore_ms = 0, page_ms = 0, draw_ms = 0;
    // The panel turn's size and its "{since}" words, taken at the turn.
    std::uint32_t width = 0, height = 0;
    std::string since{};
};

// A jump asked for while the book is counted, to a page or a place the
// count has not come to yet (Reading::jump): taken the moment it has.
struct PendingJump {
    std::optional<std::uint32_t> page{};  // a page by its number
    // Where the slider was let go, on its track: the page at that share
    // of the book, known once the whole book is counted.
    std::optional<std::uint32_t> slider_x{};
    std::string place{};  // else a link of the book or a position text
    std::optional<std::uint32_t> way_back{};
    std::chrono::steady_clock::time_point asked{};
};

// ---- the count (long_work.cpp)

// One step of the count (a few tens of milliseconds); once the book is
// counted the page's place in it is published and its contents are read
// on from the next turn (learn_more). The exit status when the book laid
// out to no pages.
std::optional<int> count_more(Reading& r);

// ---- the contents and the page list in parts (contents.cpp)

// How far a part of the contents and the page list came: the view has them
// (Done), more is to be read (More), or a stop came (Stopped).
enum class Learnt { Done, More, Stopped };
// Reads the contents and the page list on for about budget_ms (0: to their
// end); once they are whole they go into the view and the book's
// annotations (read at the start) are placed on their pages.
Learnt learn_some(Reading& r, std::uint32_t budget_ms);
// A step of learn_some from the loop; once the contents are whole the bands
// show them and the start's end follows. The exit status when a stop came.
std::optional<int> learn_more(Reading& r, std::uint32_t budget_ms);
// What needs the whole contents now (their sheet) has the rest learnt
// first, in one go. False when a stop cut it (the loop's next turn then
// leaves).
bool learnt_whole(Reading& r);

// ---- the relayouts, whose rest is counted (relayout.cpp)

// Turns the panel (a no-op when it is turned so already); the window, the
// frame, the surface and the layout follow, and the page is drawn.
void turn_panel_to(Reading& r, velmar_ui::fb::Rotation rotation,
                   std::optional<std::chrono::system_clock::time_point> since);

// Lays the book out again with the view's typography over reader.conf's,
// staying at the same place; the page is drawn at the end of the turn.
void retypeset(Reading& r);

// A relayout whose count has ended and whose contents are placed again:
// the way back and the matches on their new pages, the marks, and its
// lines (the retypeset's three, or the panel turn's).
void relaid(Reading& r);
// The place being read (Reading::place_read), taken from the page shown
// when the reader moved since the last relayout.
crengine::error::Result<crengine::document::Position> place_being_read(Reading& r);
// After a relayout: the page now shown holds the place being read.
void place_shown(Reading& r);

// ---- the jumps, which wait for the count (jumps.cpp)

// A jump to a page (from 1, kept inside the book), drawn as a jump is
// (app::go_to), with `way_back` as the back-to-page band's page after it.
// False when nothing was drawn: the page is the one shown already, the
// engine refused it (logged; the way back is then as it was), or the count
// has not come to it yet (the jump then waits for it, take_jump_when_counted).
bool jump_to_page(Reading& r, std::uint32_t page, std::optional<std::uint32_t> way_back);
// A jump to a link of the book (its href) or a position text (which starts
// with "/"), drawn and logged as a jump to a place is (app::go_to_position).
void jump_to_place(Reading& r, const std::string& target);

// A jump asked for while the book is counted is taken the moment the count
// has come to its target (Reading::jump): once, from the loop, after each
// step of the count.
void take_jump_when_counted(Reading& r);
// The wait for a jump cut by a key, a turn or another jump (the line says
// why); nothing when none waits.
void give_up_jump(Reading& r, const std::string& why);
// The slider let go at `x` on its track while the book is counted: the
// page at that share of the book is gone to once the book is counted.
void jump_by_slider_when_counted(Reading& r, std::uint32_t x, std::optional<std::uint32_t> way_back);

// ---- the start's end (start_end.cpp)

// What the start does once the book is counted and its contents read: its
// cache entry, the sleep faces and progress sync, a part a turn of the
// loop (Reading::ending), so a key waits for one part at most. end_some
// does the next part, and says whether more are left. The powered-off face
// is composed off the loop, at the idle priority, and waited for before the
// last part.
bool end_some(Reading& r);

// What the powered-off face's thread leaves for the loop: whether the face
// is made, and a descriptor that turns readable when it is, which the
// loop's wait polls beside its input, so that while the face is composed
// the loop sleeps rather than turning.
struct OffFaceDone {
    std::atomic<bool> made{false};
    orvell_platform::UniqueFd ready;
    // Called once, on the face's thread, when the face is made.
    void mark();
};
// The start's end has nothing left to do until the face's thread ends, and
// the loop can wait for that end on its descriptor (off_face_ready).
bool awaiting_off_face(const Reading& r);
// The descriptor readable once the face is made, or -1 when there is none.
int off_face_ready(const Reading& r);
// Called on the face's thread before it composes, for the tests that hold
// it there; empty to take it away.
void hold_off_face_for_tests(std::function<void()> hold);

// Waits for the start's end's powered-off face, when it is being composed
// (given up at once on the way out of a stop).
void settle_off_face(Reading& r);

}  // namespace velmar_reader::app
