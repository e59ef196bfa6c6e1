/*
 * Moves the book to another page and brings the glass up to date with it. book::turn steps the
 * engine by one page, even while the book is still being counted. The app functions wrap such a
 * move: they clear what belonged to the old page, update the place, prepare the marks, choose a
 * refresh and draw. The counter they share goes up with each successful move and paces the
 * flashes. For a start at a given place, land_at_position and land_on only set up the surface and
 * the view, and leave showing them to the caller.
 */
#include "reading/turns.h"

#include <chrono>

#include "book/page_count.h"
#include "orvell_platform/text.h"
#include "reading/details_card.h"
#include "reading/marks_flow.h"
#include "reading/page_publish.h"
#include "say.h"
#include "velmar_ui/services/fuse.h"
#include "view/publish.h"

namespace velmar_reader::book {

// Gives true when the page changed, false at the start or end of the book, and an error when the
// engine fails, so a caller can tell a turn with nowhere to go from a broken one.
orvell_platform::Result<bool> turn(crengine::document::Document& doc, bool backward) {
    using orvell_platform::ErrorKind;
    using orvell_platform::fail;
    // The part laid out while the rest is counted: a turn inside it moves
    // there and needs nothing of the rest.
    auto known = doc.laid_out();
    if (!known) return fail(ErrorKind::Other, "the engine lost the page: " + known.error().text());
    if (!known->whole) {
        // Both tests are needed: the first page of a later chapter is also page 1 of its part, but
        // the book has pages before it.
        const bool at_book_start = known->page <= 1 && known->book_page == 1;
        if (backward && at_book_start) return false;
        // On page 12 of a part of 12, a forward turn is not inside (12 < 12 is false) and goes on
        // to the next part; from page 11 it moves to 12 within this one.
        const bool inside = backward ? known->page > 1 : known->page < known->pages;
        if (inside) {
            const std::uint32_t target = backward ? known->page - 1 : known->page + 1;
            if (auto went = doc.go_to_laid_out_page(target); !went)
                return fail(ErrorKind::Other, "the engine would not turn to page " + std::to_string(target) +
                                                  " of the part laid out: " + went.error().text());
            return true;
        }
        // Past it: the next chapter becomes the part laid out, the count
        // going on behind it.
        if (auto went = doc.go_to_next_part(backward)) return *went;
        // Reached when the engine could not move to the next part: the rest is counted before
        // going on, because the steps below work with page numbers of the whole book.
        if (auto counted = count_rest(doc); !counted) return std::unexpected(counted.error());
    }
    auto count = doc.page_count();
    if (!count) return fail(ErrorKind::Other, "the engine lost the page count: " + count.error().text());
    auto current = doc.current_page();
    if (!current) return fail(ErrorKind::Other, "the engine lost the page: " + current.error().text());
    std::uint32_t target = 0;
    // The ends are tested before the target is worked out, so the unsigned subtraction cannot wrap
    // below zero. In a book of 300 pages, forward from 299 gives 300 and forward from 300 gives
    // false.
    if (backward) {
        if (*current <= 1) return false;
        target = *current - 1;
    } else {
        if (*current >= *count) return false;
        target = *current + 1;
    }
    if (auto went = doc.go_to_page(target); !went) {
        return fail(ErrorKind::Other, "the engine would not turn to page " + std::to_string(target) + " of " +
                                          std::to_string(*count) + ": " + went.error().text());
    }
    return true;
}

}  // namespace velmar_reader::book

namespace velmar_reader::app {

namespace {

using Clock = std::chrono::steady_clock;
using orvell_platform::ErrorKind;
using orvell_platform::fail;

constexpr const char* kImageTransition = " (flashed, image transition)";

// What a move leaves behind of the old page: the selection with its
// question and popup, and the note card.
void clear_transient(view::View& view) {
    view.selection.reset();
    // 255 and 2 are the values bare() takes to mean that no question and no popup is up.
    view.ask = 255;
    view.popup = 2;
    view.note_card.reset();
}

// The interval rule of N pages: never on turn 0; every N turns, at most 2
// in dark mode, at least 1.
bool interval_flash(const orvell_records::settings::Refresh& refresh, bool dark, std::uint32_t counter) {
    // With N = 6, turns 6, 12 and 18 flash; in dark mode N is cut to 2 and turns 2, 4 and 6 do.
    // The lower bound of 1 also keeps a page count of 0 from reaching the remainder below.
    if (counter == 0) return false;
    std::uint32_t interval = refresh.page_count();
    if (dark) interval = std::min<std::uint32_t>(interval, 2);
    interval = std::max<std::uint32_t>(interval, 1);
    return counter % interval == 0;
}

// The chapter rule's supplement for dark mode: every second turn flashes even when no chapter
// begins.
bool dark_even(bool dark, std::uint32_t counter) { return dark && counter != 0 && counter % 2 == 0; }

// An empty refresh_marks skips the marks; turn() passes one when they have to wait until the page
// is drawn.
void prepare(const readerui::ReaderWindow& window, view::View& view, const MarksRefresh& refresh_marks) {
    view::prepare_dictionary(window, view);
    if (refresh_marks) refresh_marks();
}

std::string ms(Nanos d) { return std::to_string(whole_ms(d)); }

}  // namespace

// Pictures decide first and flash whatever the setting. Otherwise a chapter setting flashes on a
// chapter change, or on even turns in dark mode, and a page setting follows the interval. With a
// chapter setting, turn 4 inside a chapter is ordinary in light mode and flashes in dark mode.
RefreshChoice turn_refresh(bool pictures, const orvell_records::settings::Refresh& refresh, bool dark,
                           std::uint32_t counter, bool chapter_changed) {
    if (pictures) return {kFlash, kImageTransition};
    const bool flash =
        refresh.is_chapter() ? chapter_changed || dark_even(dark, counter) : interval_flash(refresh, dark, counter);
    if (!flash) return {kOrdinary, {}};
    return {kFlash, " (flashed, every " + refresh.label() + ")"};
}

// Unlike turn_refresh, this takes no account of a chapter change: with a chapter setting in light
// mode a jump flashes only for pictures. An interval flash gets no suffix in the log.
RefreshChoice jump_refresh(bool pictures, const orvell_records::settings::Refresh& refresh, bool dark,
                           std::uint32_t counter) {
    if (pictures) return {kFlash, kImageTransition};
    const bool flash = refresh.is_chapter() ? dark_even(dark, counter) : interval_flash(refresh, dark, counter);
    return {flash ? kFlash : kOrdinary, {}};
}

// True when nothing is laid over the page and no mark is on it. turn() relies on this before it
// tries the fused way, so a new overlay in the view needs its own test here.
bool bare(const view::View& v) {
    return !v.bars && v.panel == 0 && v.sheet == 0 && !v.annot_menu && !v.slider_page && !v.dict_card && !v.note_card &&
           !v.selection && v.popup == 2 && v.page_marks.empty() && !v.bookmarked && v.ask == 255 && !v.question &&
           !v.note_editor.open() && !v.settings_open && !v.settings_menu && v.details_tab == 2 && !v.stats_open;
}

// Turns one page and shows it in one of two ways. The fused way draws the page beside the
// publishing of the view; the plain way draws first, then publishes and blits. A fused attempt
// that does not go through falls back to the plain way with the page already drawn. At an end of
// the book only a line is logged, and the counter and the view stay as they were.
orvell_platform::Status turn(crengine::document::Document& doc, page::Surface& surface, velmar_ui::fb::Framebuffer& fb,
                             const readerui::ReaderWindow& window, ReaderPlatform& frame, view::Pages& pages,
                             view::View& view, const std::vector<chapter::Entry>& contents, bool backward,
                             std::uint32_t& counter, std::uint32_t width, std::uint32_t height,
                             velmar_ui::conf::Conf& conf, const MarksRefresh& refresh_marks) {
    const auto start = Clock::now();
    auto moved = book::turn(doc, backward);
    if (!moved) return std::unexpected(moved.error());
    if (!*moved) {
        say(std::string("already at the ") + (backward ? "beginning" : "end") + " of the book.");
        return {};
    }
    ++counter;
    if (conf.bars) {
        conf.bars = false;
        view.panel = 0;
        view.bars = false;
    }
    view.slider_page.reset();
    clear_transient(view);

    // Both are saved before the new page overwrites them: the chapter to notice a change, the
    // flash because leaving a page with pictures calls for one as much as arriving at one.
    const std::string old_chapter = view.place.chapter;
    const bool old_flash = surface.flash;
    // Where the page is needs the engine's page numbers, not its picture,
    // so it comes first: a turn that may go the fused way publishes the
    // bands' texts and draws the chrome while the page is drawn beside it.
    // The marks on the page need its characters, which its render reads in
    // the same run: a page that may carry one is drawn first and its marks
    // found after, in the same frame, so that the page is run once and the
    // glass is updated once.
    update_where(view, doc, contents);
    const bool chapter_changed = view.place.chapter != old_chapter;
    const bool marks_after = refresh_marks && marks_may_show(doc, view);
    // When a mark may show, the callback is held back here and called after the draw; otherwise it
    // runs now, before anything is published.
    prepare(window, view, marks_after ? MarksRefresh{} : refresh_marks);
    const auto rows = chrome_rows(view);
    // Besides a bare, light view without late marks, the surface must have the size of the glass,
    // and the pages last published must have plain margins and the same top and bottom rows as the
    // new chrome.
    const bool may_fuse = !marks_after && bare(view) && !view.dark && surface.width() == width &&
                          surface.height() == height && pages.margins_paper && pages.top == rows.top &&
                          pages.bottom == rows.bottom;
    bool margins_paper = false;
    // The draw's record taken into the surface; false when it failed.
    const auto take = [&](const orvell_platform::Result<page::PageDraw>& drawn) {
        if (!drawn) return false;
        surface.record = *drawn;
        // A page without a picture map is treated as one with pictures, so an unknown page
        // flashes.
        surface.flash = drawn->picture_count > 0 || drawn->no_picture_map;
        surface.levels_done = false;
        margins_paper = surface.keep_page_box(rows.top, rows.bottom);
        return true;
    };

    Nanos greys{}, composite{}, blit{}, owner{};
    bool done = false;
    RefreshChoice choice;
    if (may_fuse) {
        surface.draw_beside(doc);
        std::optional<orvell_platform::Result<page::PageDraw>> drawn;
        // Collects the page drawn beside, once: the first call waits for the result and takes it
        // into the surface, later calls return the stored one. The fused draw and the check after
        // it can therefore both ask, in either order.
        const auto page = [&]() -> const orvell_platform::Result<page::PageDraw>& {
            if (!drawn) {
                drawn = surface.draw_done();
                (void)take(*drawn);
            }
            return *drawn;
        };
        // A page that goes the fused way has no pictures: its refresh is
        // the old page's and the interval's.
        const RefreshChoice plain = turn_refresh(old_flash, view.refresh, view.dark, counter, chapter_changed);
        view::publish(window, view);
        // The last argument is the final word on fusing, asked once the page can be known: it must
        // have drawn, hold no pictures and have plain margins. This could not be tested in
        // may_fuse, before the draw.
        const Fused fused = draw_and_blit_fused(frame, fb, surface, width, height, plain.kind, rows.top, rows.bottom,
                                                true, [&] { return page() && !surface.flash && margins_paper; });
        // This call also makes sure the draw has been collected when the fused way never asked for
        // it, so the fallback below works on the new page.
        if (!page()) return std::unexpected(page().error());
        if (fused.damage) {
            say(damage_line(*fused.damage, rows.top, rows.bottom));
        } else if (!fused.refused) {
            // The fused call is not given the pages, so this flag records that they lag behind the
            // glass.
            pages.stale = true;
            greys = fused.fuse;
            composite = fused.composite;
            blit = fused.blit;
            owner = fused.owner;
            choice = plain;
            done = true;
        }
    } else if (auto drawn = surface.draw(doc); !take(drawn)) {
        return std::unexpected(drawn.error());
    } else if (marks_after) {
        refresh_marks();
    }
    // Reached after a plain draw, and after a fused attempt that was refused or reported damage.
    // The surface now holds the new page's flash, so the refresh is chosen again from both pages:
    // with N = 6, turn 3 flashes if either has pictures.
    if (!done) {
        choice = turn_refresh(surface.flash || old_flash, view.refresh, view.dark, counter, chapter_changed);
        const Published published = publish_and_blit_timed(frame, fb, window, pages, surface, view, rows.top,
                                                           rows.bottom, width, height, choice.kind, view.dark);
        greys = published.greys;
        composite = published.drawn.composite;
        blit = published.drawn.blit;
        owner = published.drawn.owner;
    }
    say("page " + std::to_string(view.place.page) + ", turn " + std::to_string(counter) + ", " +
        std::to_string(ms_since(start)) + " ms to render and blit" + choice.suffix + " (engine " +
        std::to_string(static_cast<std::uint64_t>(surface.record.render_ms)) + ", greys " + ms(greys) + ", composite " +
        ms(composite) + ", blit " + ms(blit) + ", owner " + ms(owner) + ")");
    // The frame is out: the next page's characters, where a mark needs
    // them, are read while the reader reads this one.
    if (refresh_marks) read_ahead_for_marks(doc, view, backward);
    return {};
}

// Jumps to a page numbered within the whole book. If the engine refuses, the error is returned
// before the counter, the view or the surface is touched.
orvell_platform::Status go_to(crengine::document::Document& doc, page::Surface& surface, velmar_ui::fb::Framebuffer& fb,
                              const readerui::ReaderWindow& window, ReaderPlatform& frame, view::Pages& pages,
                              view::View& view, const std::vector<chapter::Entry>& contents, std::uint32_t target,
                              std::uint32_t& counter, std::uint32_t width, std::uint32_t height,
                              const MarksRefresh& refresh_marks) {
    if (auto went = book::go_to_page_in_book(doc, target); !went) {
        return fail(ErrorKind::Other,
                    "the engine would not go to page " + std::to_string(target) + ": " + went.error().text());
    }
    ++counter;
    clear_transient(view);
    const bool old_flash = surface.flash;
    // Comes before the render so that the characters the marks need can be read in the same run;
    // prepare() then refreshes the marks before the page is published.
    if (refresh_marks) read_with_render_for_marks(doc, view);
    if (auto drawn = surface.render_timed(doc); !drawn) return std::unexpected(drawn.error());
    update_where(view, doc, contents);
    prepare(window, view, refresh_marks);
    const auto rows = chrome_rows(view);
    publish_page_after_marks(window, pages, surface, view, rows.top, rows.bottom);
    const RefreshChoice choice = jump_refresh(surface.flash || old_flash, view.refresh, view.dark, counter);
    draw_and_blit_timed(frame, fb, width, height, choice.kind, view.dark);
    say("jumped to page " + std::to_string(view.place.page) + " of " + std::to_string(view.place.pages) +
        choice.suffix);
    return {};
}

// Follows a link or a stored position. A place that does not resolve is not an error: the page
// stays, the counter and the way back are left alone, and the current page is drawn again.
orvell_platform::Status go_to_position(crengine::document::Document& doc, page::Surface& surface,
                                       velmar_ui::fb::Framebuffer& fb, const readerui::ReaderWindow& window,
                                       ReaderPlatform& frame, view::Pages& pages, view::View& view,
                                       const std::vector<chapter::Entry>& contents, const Place& target,
                                       std::uint32_t& counter, std::uint32_t width, std::uint32_t height,
                                       const MarksRefresh& refresh_marks) {
    // While the book is counted the page left may not have its number in
    // the book yet: the way back is then the caller's to keep.
    const std::optional<std::uint32_t> from = book::page_in_book(doc);
    const auto went = target.kind == Place::Link ? doc.go_to_link(target.text)
                                                 : doc.go_to_position(crengine::document::Position(target.text));
    if (went) {
        // Set only after the move succeeded, from the page read before it; an unknown number
        // clears any earlier way back.
        view.back_page = from;
        ++counter;
    } else {
        say("that place is not in this book any more (" + went.error().text() + "); the page has not moved.");
    }
    // Done after a failed move too, so the redraw takes the old selection or popup off the page
    // that stayed.
    clear_transient(view);
    if (refresh_marks) read_with_render_for_marks(doc, view);
    if (auto drawn = surface.render_timed(doc); !drawn) return std::unexpected(drawn.error());
    update_where(view, doc, contents);
    prepare(window, view, refresh_marks);
    const auto rows = chrome_rows(view);
    publish_page_after_marks(window, pages, surface, view, rows.top, rows.bottom);
    // Flashes whatever the refresh setting, unlike a turn or a jump by page number.
    draw_and_blit_timed(frame, fb, width, height, kFlash, view.dark);
    say("went to page " + std::to_string(view.place.page) + " of " + std::to_string(view.place.pages));
    return {};
}

// Draws the asked place into the surface and updates the view's place, without publishing or
// blitting. Failures are logged, not returned, so the book still opens.
void land_at_position(view::View& view, crengine::document::Document& doc, page::Surface& surface,
                      const std::vector<chapter::Entry>& contents, std::string_view position) {
    const std::string text(position);
    if (auto went = doc.go_to_position(crengine::document::Position(text)); !went) {
        say("the launcher asked for " + orvell_platform::text::quoted(text) + " and this book has no such place (" +
            went.error().text() + "); it is open where it was left instead.");
        return;
    }
    if (auto drawn = surface.render_timed(doc); !drawn) {
        say(drawn.error().text());
        return;
    }
    update_where(view, doc, contents);
    say("opened at " + text + ", which is page " + std::to_string(view.place.page) + " of " +
        std::to_string(view.place.pages));
}

// Only sets the view's state for the asked screen; drawing is left to the caller. A number other
// than 1, 2 or 3 changes nothing and logs nothing.
void land_on(view::View& view, const crengine::document::Document& doc, const std::filesystem::path& book,
             std::uint8_t screen) {
    const char* word = nullptr;
    switch (screen) {
        case 1:
            open_details(view, doc, book);
            word = "details";
            break;
        case 2:
            view.dict_card.reset();
            view.sheet = 2;
            view.annot_page = 0;
            view.annot_menu.reset();
            view.panel = 0;
            word = "annotations";
            break;
        case 3:
            view.details_tab = 2;
            view.stats_open = true;
            word = "stats";
            break;
        default:
            return;
    }
    say(std::string("opened to ") + orvell_platform::text::quoted(word) + ", as the launcher asked");
}

// Finds the position string of origin_page by going there and coming back to saved. Modes other
// than 1 return none without moving. Not finding the origin gives an empty result, but failing to
// return is an error, since the book would be left on the wrong page.
orvell_platform::Result<std::optional<std::string>> origin_position(crengine::document::Document& doc,
                                                                    std::uint8_t mode, std::uint32_t origin_page,
                                                                    const crengine::document::Position& saved) {
    if (mode != 1) return std::optional<std::string>{};
    std::optional<std::string> origin;
    if (book::go_to_page_in_book(doc, origin_page)) {
        if (auto at = doc.position()) origin = at->as_str();
    }
    // Runs whether or not the first move worked, so each path that may have moved the book tries
    // to put it back.
    if (auto back = doc.go_to_position(saved); !back) {
        return fail(ErrorKind::Other, "could not restore the reading position: " + back.error().text());
    }
    return origin;
}

// Gives the page of the contents list that holds the current chapter, counted from 0. With 10 rows
// to a page, an entry at index 23 is on page 2. A capacity of 0 counts as 1 to avoid dividing by
// zero, and a place before the first entry gives page 0.
std::uint32_t page_of_current(const view::View& view) {
    const std::uint32_t rows = std::max<std::uint32_t>(view.toc_capacity(), 1);
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < view.toc.size(); ++i) {
        // The scan does not stop early, so of several entries starting on the same page the last
        // one wins.
        if (view.toc[i].page <= view.place.page) last = i;
    }
    return last ? static_cast<std::uint32_t>(*last / rows) : 0;
}

}  // namespace velmar_reader::app
