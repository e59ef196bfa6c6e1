// The reader's annotation logic: a long press selects a word, the handles
// widen or narrow it, the pop-up turns it into a highlight, a note or a
// search; a tap on a highlight brings it back with its own menu; a tap on a
// link jumps or opens the note card; the bookmark switch marks the page.
// Every change of the list is written to the book's annotations file at
// once. The event loop calls these with the state it owns (document, view,
// shelf, keyboard); nothing here keeps state of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chapter/chapter.h"
#include "crengine/document.h"
#include "dict/shelf.h"
#include "links/links.h"
#include "velmar_ui/services/geom.h"
#include "velmar_ui/services/keyboard.h"
#include "orvell_records/notes.h"
#include "view/view.h"

namespace velmar_reader::app {

// ---- the engine, with its refusals logged and turned into "nothing"

struct WordAt {
    std::string start, end, text;
    bool operator==(const WordAt&) const = default;
};
std::optional<WordAt> word_at(const crengine::document::Document& doc, std::uint32_t x, std::uint32_t y);
std::optional<links::Anchor> link_at(const crengine::document::Document& doc, std::uint32_t x, std::uint32_t y);
std::optional<std::string> range_text(const crengine::document::Document& doc, const std::string& start,
                                      const std::string& end);
// The boxes of the range on the shown page (negative engine numbers become
// 0); empty when the range is not on the page.
std::vector<velmar_ui::geom::Rect> rects_of(const crengine::document::Document& doc, const std::string& start,
                                            const std::string& end);

// ---- annotation operations

// Selects the word under the point and looks it up; true when a selection
// was made.
bool press_and_hold(const crengine::document::Document& doc, view::View& view, dict::Shelf& shelf, std::uint32_t x,
                    std::uint32_t y);
// Appends an annotation of the selection (the selection stays: callers
// clear it); its index, or none without a usable selection.
std::optional<std::uint32_t> make_annotation(view::View& view, orvell_records::notes::Kind kind, std::string note,
                                             std::int64_t created);
// Drops the selection, the pop-up, a pending delete question and the note
// card.
void clear_selection(view::View& view);
// The marks of the shown page and the selection's boxes, after a page
// change, a relayout or a change of the list.
void refresh_marks(const crengine::document::Document& doc, view::View& view);
// Whether refresh_marks may find a mark on the shown page, from the marks'
// pages alone: false only where it asks nothing of the page's characters.
bool marks_may_show(const crengine::document::Document& doc, const view::View& view);
// After a turn's frame is on the glass: the characters of the page the
// next turn in the same way shows, read now where a highlight or a note
// reaches onto it (begun there or before), so that its frame waits for no
// second run of a fixed book's page.
void read_ahead_for_marks(const crengine::document::Document& doc, const view::View& view, bool backward);
// Before a jump's render (a page no read ahead reached): where a mark on
// the page landed on needs its characters, the render reads them in the
// run that draws it, so that the frame waits for no second run of a fixed
// book's page.
void read_with_render_for_marks(const crengine::document::Document& doc, const view::View& view);
// Each annotation's page and chapter in the current layout.
void resolve_notes(const crengine::document::Document& doc, std::vector<orvell_records::notes::Annotation>& annotations,
                   const std::vector<chapter::Entry>& contents, std::uint32_t page_count);
// Writes the whole list to the book's annotations file (in the data
// folder, or in `dir` for the _in form) through a temporary file and a
// rename; a failure is logged and the list stays in memory. True when
// written.
bool write_notes(std::string_view book, const std::vector<orvell_records::notes::Annotation>& annotations);
bool write_notes_in(const std::filesystem::path& dir, std::string_view book,
                    const std::vector<orvell_records::notes::Annotation>& annotations);
// Opens the note card for a note or an outside link; true when it opened.
bool open_note_card(const crengine::document::Document& doc, view::View& view, const links::Anchor& anchor,
                    links::Kind kind);

// ---- what the loop's actions do

// The book whose annotations file is written, and its folder: the data
// folder when empty.
struct NotesPlace {
    std::string book;
    std::filesystem::path dir;
};
bool write_notes(const NotesPlace& place, const std::vector<orvell_records::notes::Annotation>& annotations);

// Closes the note editor and stores what was typed (created: the clock's
// seconds for a new note); the keyboard's action key goes back to "Go" and
// the keyboard goes down.
void save_note(view::View& view, velmar_ui::keyboard::Keyboard& keyboard, const NotesPlace& notes,
               std::int64_t created);

// The long press: Act::PageTouched records and forgets the finger; the
// loop asks `due` on every pass and, when it answers a point, runs
// press_and_hold there. The tap the lifting finger then reports is
// swallowed (take_tap answers false once).
//
// Every moment is the finger's own (the input's stamps), so a loop that
// hands a press, its moves and its lift over in one pass still sees how
// long the finger stayed and whether it strayed: a finger lifted after 800
// ms in place is owed its long press at the next `due`, and its tap is the
// press's.
struct PressHold {
    using Clock = std::chrono::steady_clock;
    struct Down {
        std::uint32_t x = 0, y = 0;
        Clock::time_point at;
        std::optional<Clock::time_point> lifted;  // a lift the long press is owed for
    };
    std::optional<Down> down;
    // When a finger last went 25 pixels or more from where it landed.
    std::optional<Clock::time_point> strayed;
    // When a second finger last landed beside it.
    std::optional<Clock::time_point> pinched;
    bool swallow_tap = false;

    void touched(bool finger_down, std::uint32_t x, std::uint32_t y, Clock::time_point at);
    // The finger that landed at (x0, y0) is at (x, y) at `at`: 25 pixels or
    // more from there on either axis ends its hold.
    void moved(std::uint32_t x0, std::uint32_t y0, std::uint32_t x, std::uint32_t y, Clock::time_point at);
    // A second finger landed at `at`: the touch is a pinch, never a hold,
    // however still its fingers are.
    void pinch(Clock::time_point at);
    // The point to select at when the finger has been down 800 ms with
    // nothing over the page; the record is cleared then.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> due(const view::View& view, Clock::time_point now);
    // Milliseconds until the hold is due (for the loop's wait), none
    // without a finger down.
    std::optional<std::uint64_t> ms_left(Clock::time_point now) const;
    // False for the one tap that follows a long press, or that ends a
    // finger owed one with nothing over the page.
    bool take_tap(const view::View& view);

private:
    // The finger went nowhere between its landing and `until`.
    bool still(Clock::time_point until) const;
};

// Act::HandleDragged: true when the selection changed.
bool handle_dragged(const crengine::document::Document& doc, view::View& view, bool first, std::uint32_t x,
                    std::uint32_t y);

// Act::PageTapped on the page.
struct Tapped {
    enum What : std::uint8_t {
        NotATap = 0,   // moved too far: a swipe, the loop judges it
        Picked = 1,    // a mark was hit: the selection stands for it
        Jump = 2,      // go to `target` (a link inside the book)
        NoteCard = 3,  // the note card opened (or a note that names nothing)
        Page = 4,      // nothing here: the tap zones decide
    };
    What what = Page;
    std::string target;
    bool operator==(const Tapped&) const = default;
};
Tapped page_tapped(const crengine::document::Document& doc, view::View& view, std::uint32_t x0, std::uint32_t y0,
                   std::uint32_t x1, std::uint32_t y1);

// Act::PopupPicked.
struct Picked {
    enum What : std::uint8_t {
        Nothing = 0,
        SearchInBook = 1,     // start the search with `text` (sheet, query and keyboard are set)
        SearchWikipedia = 2,  // start the encyclopedia look-up with `text`
    };
    What what = Nothing;
    std::string text;
    bool operator==(const Picked&) const = default;
};
Picked popup_picked(const crengine::document::Document& doc, view::View& view, velmar_ui::keyboard::Keyboard& keyboard,
                    std::int32_t row, const NotesPlace& notes, std::int64_t now);
// Act::PopupDismissed.
void popup_dismissed(view::View& view);
// Act::AskAnswered when a delete question is pending; false when none is
// (the answer is then the sync question's).
bool delete_answered(const crengine::document::Document& doc, view::View& view, bool yes, const NotesPlace& notes);
// Act::KeyTapped while the note editor is open: true when the key was the
// editor's (the action key saves).
bool note_key(const crengine::document::Document& doc, view::View& view, velmar_ui::keyboard::Keyboard& keyboard,
              std::size_t key, const NotesPlace& notes, std::int64_t now);
// Act::NoteClosed.
void note_closed(view::View& view, velmar_ui::keyboard::Keyboard& keyboard);
// Act::BookmarkToggled.
void bookmark_toggled(const crengine::document::Document& doc, view::View& view, const NotesPlace& notes,
                      std::int64_t now);
// Act::NoteCardActed: the position to go to, none for the address card.
std::optional<std::string> note_card_acted(view::View& view);
// Act::NoteCardTapped: true when the card's page changed.
bool note_card_tapped(view::View& view, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1);
// Act::NoteCardDismissed.
void note_card_dismissed(view::View& view);

}  // namespace velmar_reader::app
