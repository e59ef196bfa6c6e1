#include "reading/marks_flow.h"

#include <algorithm>
#include <cstdlib>

#include "details/details.h"
#include "orvell_platform/text.h"
#include "reading/lookup_flow.h"
#include "say.h"
#include "select/select.h"
#include "orvell_records/store.h"
#include "velmar_ui/services/zones.h"

namespace velmar_reader::app {

namespace text = orvell_platform::text;
using crengine::document::Document;
using crengine::document::Position;
using orvell_records::notes::Annotation;
using orvell_records::notes::Kind;

namespace {

std::string at(std::uint32_t x, std::uint32_t y) { return std::to_string(x) + "," + std::to_string(y); }

// The delete question's word for its kind.
std::string_view ask_word(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return "highlight";
        case 1:
            return "annotation";
        case 2:
            return "bookmark";
        default:
            return "annotation";
    }
}

// The pop-up's items in each state that offers any.
std::vector<select::Item> items_of(std::uint8_t popup) {
    using I = select::Item;
    switch (popup) {
        case 3:
            return {I::Highlight, I::AddNote, I::Search};
        case 4:
            return {I::RemoveHighlight, I::AddNote, I::Search};
        case 5:
            return {I::DeleteAnnotation, I::EditNote, I::Search};
        case 6:
            return {I::Back, I::SearchInBook, I::SearchWikipedia, I::SearchWeb};
        default:
            return {};
    }
}

std::string_view item_word(select::Item item) {
    using I = select::Item;
    switch (item) {
        case I::Highlight:
            return "highlight";
        case I::AddNote:
            return "add-note";
        case I::RemoveHighlight:
            return "remove-highlight";
        case I::DeleteAnnotation:
            return "delete-annotation";
        case I::EditNote:
            return "edit-note";
        case I::Search:
            return "search";
        case I::Back:
            return "back";
        case I::SearchInBook:
            return "search-in-book";
        case I::SearchWikipedia:
            return "search-wikipedia";
        case I::SearchWeb:
            return "search-the-web";
    }
    return "";
}

// The pop-up a selection that stands for an annotation brings: its note
// decides between the highlight's menu and the note's.
std::uint8_t popup_for(const view::View& view, std::uint32_t index) {
    return index < view.annotations.size() && !view.annotations[index].note.empty() ? 5 : 4;
}

void keyboard_down(view::View& view, velmar_ui::keyboard::Keyboard& keyboard) {
    keyboard.label = "Go";
    view.caps.clear();
}

constexpr std::string_view kNoBrowser = "Web browser: work in progress. Coming in a future release.";

// The bookmarks of the page shown: those whose place lies on it, from where
// it starts to where the next page starts. A bookmark stands where its
// page started when it was made, so one made at another size (or in a
// layout since changed) lies inside the page that now holds its words
// rather than at its start. While the book is counted the page is the part
// laid out's, and so is the bookmark's; the page numbers on file are a
// layout's that may be gone.
std::vector<std::size_t> bookmarks_shown(const Document& doc, const view::View& view) {
    std::vector<std::size_t> found;
    // The page's place is the engine's reading of the page's characters, a
    // second run of a fixed book's page before its frame goes out: asked
    // only of a bookmark whose page the engine cannot say. A bookmark at
    // the page's own place is on the page (its place and its page go round
    // the same way), so the bookmark's page decides wherever it is known.
    std::optional<crengine::error::Result<Position>> starts;
    const auto known = doc.laid_out();
    const bool counting = known && !known->whole;
    const auto shown = counting ? crengine::error::Result<std::uint32_t>(known->page) : doc.current_page();
    for (std::size_t i = 0; i < view.annotations.size(); ++i) {
        const Annotation& a = view.annotations[i];
        if (a.kind != Kind::Bookmark) continue;
        // Placed on its page in this layout, one far from the page shown is
        // not asked of the engine: finding a place parses its chapter, and
        // this is asked at every turn.
        if (shown && !counting && a.page != 0 && (a.page > *shown + 1 || a.page + 1 < *shown)) continue;
        if (shown) {
            const auto page =
                counting ? doc.laid_out_page_of(Position(a.start)) : doc.position_page(Position(a.start));
            if (page) {
                if (*page == *shown) found.push_back(i);
                continue;
            }
        }
        if (!starts) starts = doc.position();
        if (*starts && a.start == (*starts)->as_str()) found.push_back(i);
    }
    return found;
}

}  // namespace

// ---- the engine -------------------------------------------------------------

std::optional<WordAt> word_at(const Document& doc, std::uint32_t x, std::uint32_t y) {
    auto w = doc.word_at(x, y);
    if (!w) {
        say("the engine would not look at " + at(x, y) + " (" + w.error().text() + ").");
        return std::nullopt;
    }
    if (!*w) return std::nullopt;
    return WordAt{(*w)->start.as_str(), (*w)->end.as_str(), (*w)->text};
}

std::optional<links::Anchor> link_at(const Document& doc, std::uint32_t x, std::uint32_t y) {
    auto l = doc.link_at(x, y);
    if (!l) {
        say("the engine would not look for a link at " + at(x, y) + " (" + l.error().text() + ").");
        return std::nullopt;
    }
    if (!*l) return std::nullopt;
    return links::Anchor::of(**l);
}

std::optional<std::string> range_text(const Document& doc, const std::string& start, const std::string& end) {
    auto t = doc.range_text(Position(start), Position(end));
    if (!t) {
        say("the engine would not quote that range (" + t.error().text() + ").");
        return std::nullopt;
    }
    return std::move(*t);
}

std::vector<velmar_ui::geom::Rect> rects_of(const Document& doc, const std::string& start, const std::string& end) {
    // The engine can answer boxes for a range that ends before the shown
    // page (a whole page of them when the range is in an earlier chapter),
    // so a range that the engine's own pages put elsewhere has none here.
    // Where it cannot place either end, its boxes decide. While the book
    // is counted the pages are those of the part laid out, so the page
    // shown asks nothing of the count.
    const auto known = doc.laid_out();
    const bool counting = known && !known->whole;
    const auto page_of = [&](const std::string& at) {
        return counting ? doc.laid_out_page_of(Position(at)) : doc.position_page(Position(at));
    };
    const auto shown = counting ? crengine::error::Result<std::uint32_t>(known->page) : doc.current_page();
    const auto first = page_of(start);
    const auto last = page_of(end);
    if (shown && first && last && (*first > *shown || *last < *shown)) return {};
    auto boxes = doc.select(Position(start), Position(end));
    if (!boxes) {
        say("the engine would not place a mark (" + boxes.error().text() + "); it is not drawn.");
        return {};
    }
    std::vector<velmar_ui::geom::Rect> out;
    out.reserve(boxes->size());
    for (const auto& b : *boxes) out.push_back(select::clamped(b.x, b.y, b.w, b.h));
    return out;
}

// ---- annotation operations ----------------------------------------------------

bool press_and_hold(const Document& doc, view::View& view, dict::Shelf& shelf, std::uint32_t x, std::uint32_t y) {
    const auto word = word_at(doc, x, y);
    if (!word) {
        say("a long press at " + at(x, y) + ", which is not on a word.");
        return false;
    }
    auto boxes = rects_of(doc, word->start, word->end);
    if (boxes.empty()) {
        say(text::quoted(word->text) + " is under the finger but not on this page.");
        return false;
    }
    say("a long press at " + at(x, y) + ": " + text::quoted(word->text) + ", " + std::to_string(boxes.size()) +
        " line(s)");
    view.selection = select::Mark{std::nullopt, word->start, word->end, word->text, std::move(boxes), x};
    view.popup = 3;
    look_up_selection(view, shelf);
    return true;
}

std::optional<std::uint32_t> make_annotation(view::View& view, Kind kind, std::string note, std::int64_t created) {
    if (!view.selection || view.selection->start.empty() || view.selection->end.empty()) return std::nullopt;
    // The book holds each mark once: the same words highlighted again (or
    // noted again in the same words) are the mark it has.
    Annotation a;
    a.kind = kind;
    a.start = view.selection->start;
    a.end = view.selection->end;
    a.passage = view.selection->text;
    a.note = std::move(note);
    for (std::size_t i = 0; i < view.annotations.size(); ++i)
        if (orvell_records::notes::same_mark(view.annotations[i], a)) return static_cast<std::uint32_t>(i);
    a.created = created;
    a.chapter = view.place.chapter;
    a.page = view.place.page;
    view.annotations.push_back(std::move(a));
    return static_cast<std::uint32_t>(view.annotations.size() - 1);
}

void clear_selection(view::View& view) {
    view.selection.reset();
    view.popup = 2;
    view.ask = 255;
    view.ask_index = 0;
    view.note_card.reset();
}

bool marks_may_show(const Document& doc, const view::View& view) {
    if (view.selection) return true;
    const auto known = doc.laid_out();
    // While the book is counted the marks' pages are the part laid out's,
    // found only by asking.
    if (known && !known->whole) return !view.annotations.empty();
    const auto shown = doc.current_page();
    if (!shown) return !view.annotations.empty();
    return std::any_of(view.annotations.begin(), view.annotations.end(), [&](const Annotation& a) {
        return a.page == 0 || (a.page <= *shown + 1 && a.page + 1 >= *shown);
    });
}

void refresh_marks(const Document& doc, view::View& view) {
    view.page_marks.clear();
    // The corner says what the bookmark switch would take away.
    view.bookmarked = !bookmarks_shown(doc, view).empty();
    // While the book is counted the annotations are not on their pages yet:
    // each is placed in the part laid out (those outside it are on no page
    // near this one), so a page opened where it was left shows its marks.
    const auto known = doc.laid_out();
    const bool counting = known && !known->whole;
    const std::uint32_t shown = counting ? known->page : view.place.page;
    for (std::size_t i = 0; i < view.annotations.size(); ++i) {
        const Annotation& a = view.annotations[i];
        if (a.kind == Kind::Bookmark) continue;
        std::uint32_t page = a.page;
        if (counting) {
            const auto in_part = doc.laid_out_page_of(Position(a.start));
            if (!in_part) continue;
            page = *in_part;
        } else if (page == 0) {
            // Read from the file and not placed yet (a book laid out whole
            // at its open has its first frame before its contents are
            // read): its page is asked of the layout.
            const auto placed = doc.position_page(Position(a.start));
            if (!placed) continue;
            page = *placed;
        }
        const std::uint32_t gap = page > shown ? page - shown : shown - page;
        if (gap > 1) continue;
        auto boxes = rects_of(doc, a.start, a.end);
        if (!boxes.empty()) view.page_marks.push_back({static_cast<std::uint32_t>(i), std::move(boxes)});
    }
    if (view.selection) view.selection->boxes = rects_of(doc, view.selection->start, view.selection->end);
}

namespace {

// Whether the frame of `page` of a fixed book laid out whole draws marks
// from its characters: those refresh_marks boxes there, placed within a
// page of it, whose range reaches onto it. A fixed book's place names its
// page without a run of it, so where a mark ends is asked freely.
bool page_needs_characters(const Document& doc, const view::View& view, std::uint32_t page) {
    const auto page_of = [&](const std::string& at) -> std::optional<std::uint32_t> {
        const auto found = doc.position_page(Position(at));
        return found ? std::optional(*found) : std::nullopt;
    };
    return std::any_of(view.annotations.begin(), view.annotations.end(), [&](const Annotation& a) {
        if (a.kind == Kind::Bookmark) return false;
        const auto first = a.page != 0 ? std::optional(a.page) : page_of(a.start);
        if (!first || *first > page + 1 || *first + 1 < page) return false;
        if (*first == page) return true;
        const auto last = page_of(a.end);
        return !last || (*first <= page && *last >= page);
    });
}

// A fixed book laid out whole: only its marks are on their pages, and only
// its pages are read apart from their render.
bool fixed_and_whole(const Document& doc) {
    const auto known = doc.laid_out();
    const auto fixed = doc.fixed_pages();
    return known && known->whole && fixed && *fixed;
}

}  // namespace

void read_ahead_for_marks(const Document& doc, const view::View& view, bool backward) {
    if (!fixed_and_whole(doc)) return;
    const auto known = doc.laid_out();
    const auto shown = doc.current_page();
    if (!known || !shown || (backward && *shown <= 1) || (!backward && *shown >= known->pages)) return;
    const std::uint32_t next = backward ? *shown - 1 : *shown + 1;
    if (!page_needs_characters(doc, view, next)) return;
    if (auto read = doc.read_page_characters(next); !read)
        say("the engine would not read page " + std::to_string(next) + " ahead (" + read.error().text() +
            "); its marks are found when it is shown.");
}

void read_with_render_for_marks(const Document& doc, const view::View& view) {
    if (!fixed_and_whole(doc)) return;
    const auto shown = doc.current_page();
    if (!shown || !page_needs_characters(doc, view, *shown)) return;
    if (auto asked = doc.read_characters_in_render(); !asked)
        say("the engine would not read page " + std::to_string(*shown) + "'s characters as it draws it (" +
            asked.error().text() + "); its marks run it again.");
}

void resolve_notes(const Document& doc, std::vector<Annotation>& annotations,
                   const std::vector<chapter::Entry>& contents, std::uint32_t page_count) {
    for (Annotation& a : annotations) {
        auto page = doc.position_page(Position(a.start));
        if (!page) {
            say("an annotation names a place this book no longer has (" + page.error().text() +
                "); it is listed at the beginning.");
            continue;
        }
        a.page = *page;
        a.chapter = chapter::locate(contents, *page, page_count).title;
    }
}

bool write_notes_in(const std::filesystem::path& dir, std::string_view book,
                    const std::vector<Annotation>& annotations) {
    if (auto saved = orvell_records::store::save_notes_in(dir, book, annotations); !saved) {
        say(saved.error().text() + ". That annotation is only in memory.");
        return false;
    }
    say(std::to_string(annotations.size()) + " annotation(s) written to " +
        orvell_records::store::notes_file_for_in(dir, book).string());
    return true;
}

bool write_notes(std::string_view book, const std::vector<Annotation>& annotations) {
    return write_notes_in(orvell_records::store::data_dir(), book, annotations);
}

bool write_notes(const NotesPlace& place, const std::vector<Annotation>& annotations) {
    return place.dir.empty() ? write_notes(place.book, annotations)
                             : write_notes_in(place.dir, place.book, annotations);
}

void save_note(view::View& view, velmar_ui::keyboard::Keyboard& keyboard, const NotesPlace& notes,
               std::int64_t created) {
    if (!view.note_editor.open()) return;
    const select::Editor editor = std::exchange(view.note_editor, select::Editor{});
    keyboard_down(view, keyboard);
    std::string typed(text::trim(editor.text));
    if (editor.mode == select::Editor::Editing && editor.index < view.annotations.size()) {
        Annotation& a = view.annotations[editor.index];
        a.note = std::move(typed);
        say("the note on " + text::quoted(a.passage) + " is saved.");
    } else if (auto made = make_annotation(view, Kind::Note, std::move(typed), created)) {
        say("a note on " + text::quoted(view.annotations[*made].passage) + ", " +
            std::to_string(view.annotations.size()) + " in this book.");
    } else {
        say("there is nothing selected to note.");
    }
    write_notes(notes, view.annotations);
    clear_selection(view);
}

bool open_note_card(const Document& doc, view::View& view, const links::Anchor& anchor, links::Kind kind) {
    std::string body, target;
    if (kind == links::Kind::Away) {
        body = anchor.href;
    } else {
        if (anchor.nodes.empty()) return false;
        target = anchor.nodes.front().position;
        auto t = doc.position_text(Position(target));
        if (!t) {
            say("the engine would not read that note (" + t.error().text() + ").");
            return false;
        }
        body = std::move(*t);
    }
    const std::string_view trimmed = text::trim(body);
    const auto geom = view.geom();
    const std::size_t per_line = std::max<std::size_t>(8, std::size_t{geom.notecard_column().width} * 58 / 1119);
    std::vector<details::Line> lines =
        trimmed.empty() ? std::vector<details::Line>{} : details::wrap(trimmed, per_line);
    if (lines.empty()) {
        say(anchor.href + " names nothing that can be read.");
        return false;
    }
    const std::uint32_t per_card = std::max<std::uint32_t>(1, geom.notecard_lines());
    const std::size_t cards = std::max<std::size_t>(1, (lines.size() + per_card - 1) / per_card);
    say("the note card: " + std::to_string(lines.size()) + " line(s), " + std::to_string(cards) + " card(s)");
    clear_selection(view);
    view.dict_card.reset();
    view::NoteCard card;
    card.lines = std::move(lines);
    card.target = std::move(target);
    card.page = 0;
    card.kind = static_cast<std::uint8_t>(kind);
    view.note_card = std::move(card);
    return true;
}

// ---- the actions ------------------------------------------------------------------

namespace {

constexpr auto kHold = std::chrono::milliseconds(800);

// Nothing over the page that a long press would reach through.
bool page_is_bare(const view::View& view) {
    return view.sheet == 0 && !view.note_editor.open() && view.popup == 2 && !view.note_card;
}

}  // namespace

void PressHold::touched(bool finger_down, std::uint32_t x, std::uint32_t y, Clock::time_point when) {
    if (finger_down) {
        down = Down{x, y, when, std::nullopt};
        // A new touch: whatever tap a former long press was owed is gone,
        // and so is an older finger's straying (this one's own moves may
        // have been seen already, in the same pass).
        swallow_tap = false;
        if (strayed && *strayed < when) strayed.reset();
        if (pinched && *pinched < when) pinched.reset();
    } else if (down && !down->lifted && when - down->at >= kHold && still(when)) {
        // Held long enough, though no pass came round while it was down.
        down->lifted = when;
    } else {
        down.reset();
    }
}

void PressHold::moved(std::uint32_t x0, std::uint32_t y0, std::uint32_t x, std::uint32_t y, Clock::time_point at) {
    const auto far = [](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) >= 25; };
    if (far(x, x0) || far(y, y0)) strayed = at;
}

void PressHold::pinch(Clock::time_point at) { pinched = at; }

bool PressHold::still(Clock::time_point until) const {
    const auto within = [&](const std::optional<Clock::time_point>& t) { return t && *t >= down->at && *t <= until; };
    return !down || (!within(strayed) && !within(pinched));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> PressHold::due(const view::View& view, Clock::time_point now) {
    if (!down) return std::nullopt;
    const bool lifted = down->lifted.has_value();
    if (!still(down->lifted.value_or(now)) || (lifted && !page_is_bare(view))) {
        down.reset();
        return std::nullopt;
    }
    if (!page_is_bare(view)) return std::nullopt;
    if (!lifted && now - down->at < kHold) return std::nullopt;
    const std::pair<std::uint32_t, std::uint32_t> point{down->x, down->y};
    down.reset();
    // A finger already lifted had its tap swallowed by take_tap.
    swallow_tap = !lifted;
    return point;
}

std::optional<std::uint64_t> PressHold::ms_left(Clock::time_point now) const {
    if (!down) return std::nullopt;
    if (down->lifted) return 1;
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(now - down->at).count();
    return held >= 800 ? 1 : static_cast<std::uint64_t>(800 - held);
}

bool PressHold::take_tap(const view::View& view) {
    if (down && down->lifted && still(*down->lifted) && page_is_bare(view)) return false;
    return !std::exchange(swallow_tap, false);
}

bool handle_dragged(const Document& doc, view::View& view, bool first, std::uint32_t x, std::uint32_t y) {
    if (!view.selection || view.selection->annotation) return false;
    const auto word = word_at(doc, x, y);
    if (!word) return false;
    select::Mark& sel = *view.selection;
    const std::string start = first ? word->start : sel.start;
    const std::string end = first ? sel.end : word->end;
    if (start == sel.start && end == sel.end) return false;
    std::string quoted = range_text(doc, start, end).value_or(sel.text);
    auto boxes = rects_of(doc, start, end);
    if (boxes.empty()) return false;
    sel.start = start;
    sel.end = end;
    sel.text = std::move(quoted);
    sel.boxes = std::move(boxes);
    return true;
}

Tapped page_tapped(const Document& doc, view::View& view, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                   std::uint32_t y1) {
    const std::uint32_t across = x1 > x0 ? x1 - x0 : x0 - x1;
    const std::uint32_t down = y1 > y0 ? y1 - y0 : y0 - y1;
    if (across > 24 || down >= 25) return {Tapped::NotATap, {}};
    const std::uint32_t x = x1, y = y1;
    if (auto i = select::hit(view.page_marks, x, y); i && *i < view.annotations.size()) {
        const Annotation& a = view.annotations[*i];
        std::vector<velmar_ui::geom::Rect> boxes;
        for (const auto& shown : view.page_marks)
            if (shown.index == *i) boxes = shown.boxes;
        view.selection = select::Mark{*i, a.start, a.end, a.passage, std::move(boxes), x};
        view.popup = popup_for(view, *i);
        return {Tapped::Picked, {}};
    }
    if (auto link = link_at(doc, x, y)) {
        const links::Kind kind = link->kind();
        say("a " + std::string(links::word(kind)) + " link at " + at(x, y) + ": " + link->href);
        if (kind == links::Kind::Jump) return {Tapped::Jump, link->href};
        open_note_card(doc, view, *link, kind);
        return {Tapped::NoteCard, {}};
    }
    return {Tapped::Page, {}};
}

Picked popup_picked(const Document& doc, view::View& view, velmar_ui::keyboard::Keyboard& keyboard, std::int32_t row,
                    const NotesPlace& notes, std::int64_t now) {
    const std::vector<select::Item> items = items_of(view.popup);
    if (row < 0 || static_cast<std::size_t>(row) >= items.size()) return {};
    const select::Item item = items[static_cast<std::size_t>(row)];
    say("the popup: " + std::string(item_word(item)));
    using I = select::Item;
    switch (item) {
        case I::Highlight:
            if (make_annotation(view, Kind::Highlight, {}, now)) {
                write_notes(notes, view.annotations);
                clear_selection(view);
                refresh_marks(doc, view);
            } else {
                say("there is nothing selected to highlight.");
            }
            return {};
        case I::AddNote:
        case I::EditNote: {
            if (!view.selection) return {};
            select::Editor editor;
            if (const auto i = view.selection->annotation) {
                editor.mode = select::Editor::Editing;
                editor.index = *i;
                if (*i < view.annotations.size()) editor.text = view.annotations[*i].note;
            } else {
                editor.mode = select::Editor::Adding;
            }
            editor.passage = view.selection->text;
            view.note_editor = std::move(editor);
            view.popup = 2;
            view.dict_card.reset();
            keyboard.label = "Save";
            view.caps = keyboard.caps();
            return {};
        }
        case I::RemoveHighlight:
        case I::DeleteAnnotation: {
            if (!view.selection || !view.selection->annotation) return {};
            const std::uint32_t i = *view.selection->annotation;
            if (i >= view.annotations.size()) return {};
            const Annotation& a = view.annotations[i];
            view.ask = a.kind == Kind::Bookmark ? 2 : !a.note.empty() ? 1 : 0;
            view.ask_index = i;
            view.popup = 2;
            view.dict_card.reset();
            return {};
        }
        case I::Search:
            view.popup = 6;
            return {};
        case I::Back:
            if (!view.selection || !view.selection->annotation)
                view.popup = 3;
            else
                view.popup = popup_for(view, *view.selection->annotation);
            return {};
        case I::SearchInBook: {
            if (!view.selection) return {};
            std::string query = view.selection->text;
            view.search_query = query;
            clear_selection(view);
            view.dict_card.reset();
            view.matches.clear();
            view.match_page = 0;
            view.sheet = 3;
            keyboard.label = "Go";
            return {Picked::SearchInBook, std::move(query)};
        }
        case I::SearchWikipedia: {
            if (!view.selection) return {};
            std::string wanted = view.selection->text;
            clear_selection(view);
            view.dict_card.reset();
            return {Picked::SearchWikipedia, std::move(wanted)};
        }
        case I::SearchWeb:
            view.popup = 1;
            say(std::string(kNoBrowser));
            return {};
    }
    return {};
}

void popup_dismissed(view::View& view) {
    if (view.popup == 2 && !view.selection) return;
    clear_selection(view);
    view.dict_card.reset();
}

bool delete_answered(const Document& doc, view::View& view, bool yes, const NotesPlace& notes) {
    if (view.ask == 255) return false;
    const std::uint8_t kind = std::exchange(view.ask, 255);
    const std::uint32_t index = std::exchange(view.ask_index, 0);
    const std::string word(ask_word(kind));
    if (yes && index < view.annotations.size()) {
        const std::string passage = view.annotations[index].passage;
        view.annotations.erase(view.annotations.begin() + index);
        say("the " + word + " of " + text::quoted(passage) + " is gone.");
        write_notes(notes, view.annotations);
    } else {
        say("the " + word + " is kept.");
    }
    clear_selection(view);
    refresh_marks(doc, view);
    return true;
}

bool note_key(const Document& doc, view::View& view, velmar_ui::keyboard::Keyboard& keyboard, std::size_t key,
              const NotesPlace& notes, std::int64_t now) {
    if (!view.note_editor.open()) return false;
    const velmar_ui::keyboard::Typed typed = keyboard.press(key);
    if (typed.relayout) view.caps = keyboard.caps();
    if (view::type_key(view.note_editor.text, typed.text)) {
        save_note(view, keyboard, notes, now);
        refresh_marks(doc, view);
    }
    return true;
}

void note_closed(view::View& view, velmar_ui::keyboard::Keyboard& keyboard) {
    const bool was_open = view.note_editor.open();
    view.note_editor = select::Editor{};
    clear_selection(view);
    keyboard_down(view, keyboard);
    if (was_open) say("the note was not saved.");
}

void bookmark_toggled(const Document& doc, view::View& view, const NotesPlace& notes, std::int64_t now) {
    const std::uint32_t page = view.place.page;
    // The corner takes away every bookmark it stands for: a page may hold
    // two made at other sizes, and one tap leaves it bare.
    if (const auto found = bookmarks_shown(doc, view); !found.empty()) {
        for (auto i = found.rbegin(); i != found.rend(); ++i)
            view.annotations.erase(view.annotations.begin() + static_cast<std::ptrdiff_t>(*i));
        say("page " + std::to_string(page) + " is not bookmarked now.");
    } else {
        auto where = doc.position();
        if (!where) {
            say("the engine would not say where this page starts (" + where.error().text() +
                "), so it cannot be bookmarked.");
            return;
        }
        Annotation a;
        a.kind = Kind::Bookmark;
        a.start = where->as_str();
        a.end = where->as_str();
        a.created = now;
        a.chapter = view.place.chapter;
        a.page = page;
        view.annotations.push_back(std::move(a));
        say("page " + std::to_string(page) + " is bookmarked.");
    }
    write_notes(notes, view.annotations);
    refresh_marks(doc, view);
}

std::optional<std::string> note_card_acted(view::View& view) {
    if (!view.note_card) return std::nullopt;
    std::string target = std::move(view.note_card->target);
    view.note_card.reset();
    if (target.empty()) {
        say("the address card is away.");
        return std::nullopt;
    }
    say("Go to note: " + target);
    return target;
}

bool note_card_tapped(view::View& view, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    if (!view.note_card) return false;
    const std::uint32_t pages = view.notecard_pages();
    if (pages < 2) return false;
    const auto swipe = velmar_ui::zones::swipe_up_down(static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                                                       static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1));
    if (!swipe) return false;
    std::uint32_t& page = view.note_card->page;
    const std::uint32_t before = page;
    if (*swipe == velmar_ui::zones::Swipe::Up)
        page = std::min(page + 1, pages - 1);
    else
        page = page > 0 ? page - 1 : 0;
    return page != before;
}

void note_card_dismissed(view::View& view) { view.note_card.reset(); }

}  // namespace velmar_reader::app
