// The loop's table of actions: what each queued window callback does.
#include <algorithm>

#include "reading/loop.h"
#include "reading/acts_advanced.h"
#include "reading/acts_annot.h"
#include "reading/acts_wiki.h"
#include "reading/details_card.h"
#include "reading/panel_turn.h"
#include "book/aside.h"
#include "book/page_count.h"
#include "book/start.h"
#include "reading/card_flow.h"
#include "reading/long_work/long_work.h"
#include "reading/leaving.h"
#include "reading/lookup_flow.h"
#include "reading/marks_flow.h"
#include "reading/page_publish.h"
#include "reading/park.h"
#include "reading/search_flow.h"
#include "reading/turns.h"
#include "orvell_platform/text.h"
#include "say.h"
#include "velmar_ui/services/bands.h"
#include "orvell_records/settings.h"
#include "orvell_records/store.h"
#include "orvell_records/typography.h"

namespace velmar_reader::app {

namespace {

std::string quoted(const std::string& s) { return orvell_platform::text::quoted(s); }

// Clears the icon panel, the settings sheet with its menu, the slider preview and the picture card
// in one go. It leaves v.sheet, v.bars and the dictionary card alone and does not set r.dirty, so
// a caller has to ask for the repaint itself.
void close_overlays(view::View& v) {
    v.panel = 0;
    v.settings_open = false;
    v.settings_menu.reset();
    // A scrub's card would come back over the page once what opened over it
    // went: it ends with the others, and the page stays where it is.
    v.slider_page.reset();
    v.picture_card.reset();
}

NotesPlace notes_of(const Reading& r) { return {r.book_path, {}}; }

std::int64_t now_seconds() { return clock_now("").first; }

// The pages the slider's card and its steps number: the book's, or while
// it is counted those the count has come past.
std::uint32_t slider_pages(const Reading& r) { return r.counting ? book::pages_known(*r.book->doc) : r.book->pages; }

// Works from the most particular meaning to the most general: first what lies under the finger,
// then the tap zones, then a swipe. Each stage returns once it has an answer, so a link at the
// edge of the page is followed and does not also turn the page.
void page_tapped(Reading& r, const Act::PageTapped& t) {
    view::View& v = *r.view;
    // The tap of the finger that lifts after a long press is the press's.
    if (!r.press.take_tap(v)) return;
    // The qualifier picks the namespace's own page_tapped, which looks at what the page holds; the
    // function of the same name being defined here would otherwise hide it.
    const Tapped tapped = app::page_tapped(*r.book->doc, v, t.press_x, t.press_y, t.release_x, t.release_y);
    switch (tapped.what) {
        case Tapped::Picked:
        case Tapped::NoteCard:
            r.dirty = true;
            return;
        case Tapped::Jump:
            jump_to_place(r, tapped.target);
            return;
        default:
            break;
    }
    // The coordinates are unsigned, so the smaller is taken from the larger on each axis; a plain
    // difference would wrap to a huge number for a finger that moved left or up.
    const std::uint32_t dx = t.press_x > t.release_x ? t.press_x - t.release_x : t.release_x - t.press_x;
    const std::uint32_t dy = t.press_y > t.release_y ? t.press_y - t.release_y : t.release_y - t.press_y;
    // Both bounds allow a drift of up to 24: a finger that went 24 across and 10 down is still a
    // tap, one that went 25 across is measured as a swipe.
    if (dx <= 24 && dy < 25) {
        // The zone is looked up where the finger lifted, not where it landed. A tap with no
        // meaning ends here as well and is never tried as a swipe.
        switch (view::tap_means_at(v.layout, !v.swipe_only, t.release_x, t.release_y, r.width, r.height)) {
            case view::TapPrevious:
                turn_page(r, true);
                return;
            case view::TapNext:
                turn_page(r, false);
                return;
            case view::TapChrome:
                v.bars = !v.bars;
                close_overlays(v);
                say(std::string("the middle third: the bars are ") + (v.bars ? "up" : "away"));
                r.dirty = true;
                return;
            default:
                return;
        }
    }
    switch (view::swipe_means(t.press_x, t.press_y, t.release_x, t.release_y)) {
        case view::SwipePrevious:
            turn_page(r, true);
            return;
        case view::SwipeNext:
            turn_page(r, false);
            return;
        default:
            return;
    }
}

std::optional<int> back_pressed(Reading& r) {
    const std::string place =
        velmar_ui::bands::origin_label(r.open_from.value_or("")) == "Back to My Books" ? "My Library" : "Home";
    // With a launcher the book is not left: the empty result keeps the loop from ending and
    // pending_park carries the request to give up the panel. Without one, the value from leave
    // goes back through act as the loop's ending.
    if (r.launcher) {
        say("Back: giving the panel back and waiting, so " + r.book_path + " is one signal away.");
        r.pending_park = "back";
        return std::nullopt;
    }
    return leave(r, "Back: closing the book and returning to " + place + ".");
}

void icon_pressed(Reading& r, const std::string& key) {
    view::View& v = *r.view;
    const auto icon = view::icon_named(key);
    // An unknown key is only logged; no state changes and no repaint is asked for.
    if (!icon) {
        say("an icon called " + quoted(key) + ", which the bar has not");
        return;
    }
    if (*icon == 3) {
        // The menu is dropped whichever way the sheet goes, so the sheet never comes back with an
        // old menu open over it.
        v.settings_menu.reset();
        v.settings_open = !v.settings_open;
        v.panel = 0;
        say(std::string("Reading settings ") + (v.settings_open ? "is up" : "is away"));
    } else {
        // rotate 1, light 2, aa 3, more 9: one panel at a time.
        const std::uint8_t panel = *icon == 0 ? 1 : *icon == 1 ? 2 : *icon == 2 ? 3 : 9;
        // A long press on Aa arrives as a flag on the reading, followed by the ordinary icon
        // action. The flag is lowered here so the next plain tap opens the panel again, and the
        // early return keeps this press from opening it.
        if (*icon == 2 && r.aa_long) {
            r.aa_long = false;
            // The book's settings, the device's and the pending ones are emptied together.
            // Clearing only the book's would let the device's values show through again, since a
            // shown step is worked out from both.
            v.typography.clear_all();
            v.typography_defaults.clear_all();
            v.typography_pending.clear_all();
            orvell_records::store::save_typography(r.book_path, v.typography);
            say("a long press on Aa: every type setting is back to the publisher's, for this book and for the "
                "device.");
            retypeset(r);
            return;
        }
        // Pressing the icon of the panel that is up puts it away, and any other icon replaces it:
        // with the light panel 2 up, light gives 0 and Aa gives 3. From the face list, panel 4, Aa
        // leads back to 3.
        v.panel = v.panel == panel ? 0 : panel;
    }
    r.dirty = true;
}

// A row of the reading settings: a switch flips, a row with choices opens
// its menu.
void settings_row(Reading& r, orvell_records::settings::Row row) {
    using Row = orvell_records::settings::Row;
    view::View& v = *r.view;
    // A reference into the book's own configuration, so each flip below changes it in place;
    // take_conf at the end then brings the view into line.
    auto& c = r.book->conf;
    switch (row) {
        case Row::Progress:
            c.progress = !c.progress;
            break;
        case Row::AdobePages:
            // Leaves before the flip when the book has no publisher's pages to show, so the row
            // does nothing and the stored choice stays as it was.
            if (!v.publisher_pages_available()) return;
            c.adobe_pages = !c.adobe_pages;
            break;
        case Row::Dark:
            c.dark = !c.dark;
            // Every pixel of the glass turns, the open sheet's with the
            // page's: a partial update would turn only what the window
            // repainted (the row's box).
            r.full_due = true;
            say(std::string("Dark Mode ") + (c.dark ? "on" : "off") +
                ": the frame is inverted before the blit and the panel is asked for the eclipse waveforms, and the "
                "clean comes every " +
                std::to_string(c.refresh.page_count()) + " turns at most.");
            break;
        case Row::Pinch:
            c.pinch = !c.pinch;
            break;
        case Row::EdgeBrightness:
            c.edge_brightness = !c.edge_brightness;
            break;
        default:
            // Pressing the row whose menu is open closes that menu, while any other row's menu
            // takes its place, so there is at most one.
            v.settings_menu = v.settings_menu == row ? std::nullopt : std::optional<Row>(row);
            break;
    }
    take_conf(v, c);
    r.dirty = true;
}

// Applies the choice at the given place in a row's menu. The index comes from the window, so each
// case checks its range before a cast or a lookup, and one out of range leaves the configuration
// untouched. Cases that break share the take_conf at the end.
void menu_picked(Reading& r, orvell_records::settings::Row row, std::uint32_t index) {
    using Row = orvell_records::settings::Row;
    auto& c = r.book->conf;
    switch (row) {
        case Row::Header:
        case Row::Footer: {
            // A band shown or put away moves the page box: the book is laid
            // out again (in steps, from the place read) in the new one.
            if (index > 3) return;
            // Whether each band is shown has to be read before the assignment below, because the
            // comparison after it needs the old state.
            const bool header = book::header_shown(c), footer = book::footer_shown(c);
            (row == Row::Header ? c.header : c.footer) =
                velmar_ui::bands::Value(static_cast<velmar_ui::bands::Value::Kind>(index));
            // This case returns by itself and never reaches the shared take_conf, so the view is
            // given the new value here.
            take_conf(*r.view, c);
            // Changing what a visible band says leaves the page box where it was. Only a band that
            // appears or disappears costs a new layout.
            if (book::header_shown(c) == header && book::footer_shown(c) == footer) return;
            const auto& t = r.book->resolved;
            // These margins serve the log line alone; retypeset is called without them. For a
            // height of 1000 with 50 at the top and 60 at the bottom, the line reads rows 50 to
            // 940.
            const book::Margins m = book::margins_for(t.margin_offset, t.compact, r.width, r.height,
                                                      book::header_shown(c), book::footer_shown(c));
            say("the band moved the page box: rows " + std::to_string(m.top) + " to " +
                std::to_string(r.height - m.bottom) + ", so the book is laid out again");
            retypeset(r);
            return;
        }
        case Row::Refresh: {
            const auto all = orvell_records::settings::Refresh::all();
            // The menu's order is that of Refresh::all(), so the index is looked up there and not
            // cast to a kind.
            if (index >= all.size()) return;
            c.refresh = all[index];
            break;
        }
        case Row::Rotate: {
            // Without automatic rotation the menu lacks kind 0 and its rows begin at kind 1. Index
            // 0 then means kind 1, index 1 means kind 2, and index 2 would be 3 and is refused;
            // with it, indexes 0 to 2 are the kinds themselves.
            const std::uint32_t first = r.view->can_auto_rotate ? 0 : 1;
            if (index + first > 2) return;
            c.rotate = velmar_ui::conf::Rotate(static_cast<velmar_ui::conf::Rotate::Kind>(index + first));
            break;
        }
        case Row::TurnBy:
            if (index > 1) return;
            c.swipe_only = index == 1;
            break;
        default:
            return;
    }
    take_conf(*r.view, c);
}

// A step of the Aa panel's font size, line spacing or margins, set in the
// book's and the device's typography and saved; false when nothing changed.
bool set_type_step(Reading& r, const std::string& key, std::optional<std::uint32_t> dragged, std::int32_t nudge) {
    using orvell_records::typography::Control;
    view::View& v = *r.view;
    const auto kind = view::control_named(key);
    // Only controls 1 to 3 have steps here. The check comes before the cast, so an unknown key or
    // another control changes and saves nothing.
    if (!kind || *kind < 1 || *kind > 3) return false;
    const auto control = static_cast<Control>(*kind);
    // These are counts of steps, numbered from 0, so the last step is 23 for size, 20 for spacing
    // and 8 for margins.
    const std::uint32_t steps = *kind == 1 ? 24 : *kind == 2 ? 21 : 9;
    const std::uint32_t shown = v.typography.shown_step(v.typography_defaults, control);
    // A dragged position wins and the nudge is then ignored. A nudge is added in signed 64-bit
    // arithmetic and clamped: one down from step 0 stays at 0 where unsigned numbers would wrap,
    // and one up from size step 23 stays at 23.
    const std::uint32_t step =
        dragged ? v.geom().aa_step_at(*dragged, steps)
                : static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{shown} + nudge, 0, steps - 1));
    // Whether the book has a value of its own for this control, as opposed to one shown from the
    // device's defaults.
    const bool touched = (*kind == 1 && v.typography.size) || (*kind == 2 && v.typography.spacing) ||
                         (*kind == 3 && v.typography.margins);
    // Landing on the step already shown counts as no change only if the book itself has set it. If
    // step 5 is shown from the defaults and the finger picks 5, the value is still written to the
    // book and the result is true.
    if (step == shown && touched) return false;
    v.typography.set_step(control, step);
    v.typography_defaults.set_step(control, step);
    // Saved at every changed step, even in the middle of a drag; only the costly layout is left to
    // the caller, who decides when it runs.
    orvell_records::store::save_typography(r.book_path, v.typography);
    return true;
}

}  // namespace

// Runs one queued action and returns a value only when the loop should end; an empty result means
// carry on. The alternative held by the action is matched by type at compile time. A return inside
// the lambda leaves only that branch, so act still reaches its own return. Each branch sets
// r.dirty when it wants a repaint, or leaves that to the function it calls.
std::optional<int> act(Reading& r, const Act& a) {
    view::View& v = *r.view;
    std::optional<int> ended;
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Act::PageTapped>) {
                page_tapped(r, x);
            } else if constexpr (std::is_same_v<T, Act::BackPressed>) {
                // Back peels off one layer at a time: while a preview or a picture card is up, the
                // press is spent on it, and only the next one can leave the book.
                if (v.slider_page || v.picture_card) {
                    // Back over a scrub's card puts the card away and stays
                    // on the page the scrub began from.
                    v.slider_page.reset();
                    v.picture_card.reset();
                    // The deadline goes with the card; left set, it would still stand for a
                    // further step of a scrub that is over.
                    r.scrub_due.reset();
                    say("Back: the page preview is away.");
                    r.dirty = true;
                } else {
                    // The one place where ended can receive a value.
                    ended = back_pressed(r);
                }
            } else if constexpr (std::is_same_v<T, Act::IconPressed>) {
                icon_pressed(r, x.key);
            } else if constexpr (std::is_same_v<T, Act::RotateChosen>) {
                const auto rotate = view::rotate_named(x.choice);
                if (!rotate) {
                    say("a rotation called " + quoted(x.choice) + ", which is not one");
                } else {
                    // The choice is put in the view and in the book's configuration and the
                    // automatic rotation setting is written before the panel is turned, so all of
                    // them agree by the time of the turn.
                    v.rotate = *rotate;
                    r.book->conf.rotate = velmar_ui::conf::Rotate(static_cast<velmar_ui::conf::Rotate::Kind>(*rotate));
                    write_auto_rotate(*rotate != 0);
                    turn_panel_to(r, wanted_rotation(*rotate, r.fb->rotation()).first, std::nullopt);
                }
            } else if constexpr (std::is_same_v<T, Act::PanelDismissed>) {
                v.panel = 0;
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::SliderDragged>) {
                // While the book is counted the slider's share of it has no
                // page yet: no card until it has.
                if (r.counting) return;
                // Dragging moves only the preview. The book stays on its page until the release is
                // handled.
                v.slider_page = v.geom().page_at(x.position, r.book->pages);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::SliderReleased>) {
                // The preview card goes with the release, and the book goes to
                // the page it showed: where the slider was let go, or for a
                // tap on the card (or beside it) the page previewed. The page
                // left is the way back. While the book is counted the page at
                // the slider's share of it is gone to once it is.
                const auto here = book::page_in_book(*r.book->doc);
                // Only a release with a position has to wait for the count. One without a position
                // names the page already previewed and goes on below, even while counting.
                if (r.counting && x.position) {
                    v.slider_page.reset();
                    v.picture_card.reset();
                    r.scrub_due.reset();
                    jump_by_slider_when_counted(r, *x.position, here);
                    return;
                }
                // Must be read before the resets below, since a release without a position takes
                // its page from v.slider_page.
                const std::optional<std::uint32_t> previewed =
                    x.position ? std::optional<std::uint32_t>(v.geom().page_at(*x.position, r.book->pages))
                               : v.slider_page;
                v.slider_page.reset();
                v.picture_card.reset();
                r.scrub_due.reset();
                // If there is no page to go to, or the jump is refused, the card still has to
                // vanish from the glass, so the repaint is asked for here.
                if (!previewed || !jump_to_page(r, *previewed, here)) r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::BackToPagePressed>) {
                if (v.back_page) {
                    // Copied out first, so the jump works with a value that does not depend on
                    // what happens to v.back_page meanwhile.
                    const std::uint32_t page = *v.back_page;
                    // No page is handed over as the way back, unlike after a slider release. If
                    // the jump is refused, the remembered page is dropped, so the view stops
                    // offering a page that cannot be reached.
                    if (!jump_to_page(r, page, std::nullopt)) {
                        v.back_page.reset();
                        r.dirty = true;
                    }
                }
            } else if constexpr (std::is_same_v<T, Act::LightChanged>) {
                v.brightness = x.level;
                v.warmth = x.warmth;
                // The view keeps the levels asked for even when the light reports errors; those
                // are logged one by one and change nothing else.
                const auto outcome = velmar_ui::sysfs::set_frontlight(r.light, v.brightness, v.warmth);
                for (const auto& e : outcome.errors) say("the frontlight refused: " + e);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::PanelDragged>) {
                // The book is laid out again when the finger stops (or the
                // next action of another kind comes).
                if (set_type_step(r, x.key, x.value, 0)) {
                    // Each changed step moves the deadline to 650 milliseconds from now, so a drag
                    // across ten steps leads to one layout after the last of them and not to ten.
                    // A drag that stays within one step does not move it.
                    r.retypeset_due = Clock::now() + std::chrono::milliseconds(650);
                    r.dirty = true;
                }
            } else if constexpr (std::is_same_v<T, Act::PanelNudged>) {
                // A nudge is a single finished step, so the book is laid out at once, with no
                // waiting time as for a drag.
                if (set_type_step(r, x.key, std::nullopt, x.step)) retypeset(r);
            } else if constexpr (std::is_same_v<T, Act::JustifyChosen>) {
                // The range is checked before the cast to the enumeration; a mode outside 0 to 2
                // is dropped without a word.
                if (x.mode >= 0 && x.mode <= 2) {
                    const auto j = static_cast<orvell_records::typography::Justification>(x.mode);
                    v.typography.justification = j;
                    v.typography_defaults.justification = j;
                    orvell_records::store::save_typography(r.book_path, v.typography);
                    say("justification: " + std::to_string(x.mode));
                    retypeset(r);
                }
            } else if constexpr (std::is_same_v<T, Act::FaceChosen>) {
                // The index counts the rows of the face page on show, not of the whole list, so
                // the name has to be looked up through the same paging that drew it.
                const auto [rows, more] = v.face_page_rows();
                (void)more;
                if (x.index < rows.size()) {
                    const auto face = orvell_records::typography::Face::of_row(rows[x.index]);
                    v.typography.face = face;
                    v.typography_defaults.face = face;
                    orvell_records::store::save_typography(r.book_path, v.typography);
                    say("font face: " + quoted(rows[x.index]));
                    retypeset(r);
                }
            } else if constexpr (std::is_same_v<T, Act::FaceListToggled>) {
                // Panel 4 is the face list and 3 the Aa panel it belongs to, so the toggle goes
                // back and forth between the two.
                v.panel = v.panel == 4 ? 3 : 4;
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::FaceListPaged>) {
                // Steps forward first and tests afterwards: an empty page means the end was
                // passed, and the list starts over. With two pages the order is 0, 1, then 2 is
                // found empty and becomes 0.
                ++v.face_page;
                if (v.face_page_rows().first.empty()) v.face_page = 0;
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::AdvancedOpened>) {
                advanced_opened(r);
            } else if constexpr (std::is_same_v<T, Act::AdvancedClosed>) {
                advanced_closed(r);
            } else if constexpr (std::is_same_v<T, Act::AdvancedReverted>) {
                advanced_reverted(r);
            } else if constexpr (std::is_same_v<T, Act::AdvancedApplied>) {
                advanced_applied(r);
            } else if constexpr (std::is_same_v<T, Act::AdvancedDragged>) {
                advanced_dragged(r, x.key, x.value);
            } else if constexpr (std::is_same_v<T, Act::AdvancedNudged>) {
                advanced_nudged(r, x.key, x.step);
            } else if constexpr (std::is_same_v<T, Act::AdvancedFaceListToggled>) {
                advanced_face_list_toggled(r);
            } else if constexpr (std::is_same_v<T, Act::AdvancedFaceChosen>) {
                advanced_face_chosen(r, x.index);
            } else if constexpr (std::is_same_v<T, Act::VerticalChosen>) {
                vertical_chosen(r, x.choice);
            } else if constexpr (std::is_same_v<T, Act::MarginsSheetOpened>) {
                // The margins sheet takes the place of the Aa panel, and closing it puts 3 back,
                // so the reader returns to where it was opened.
                v.panel = 7;
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::MarginsSheetClosed>) {
                v.panel = 3;
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::OpenSheet>) {
                // The annotations sheet lists the annotations on their pages:
                // what is left of the contents to learn is learnt first. The
                // contents sheet lists the entries read so far and fills as
                // the rest come, and the search's matches get their chapters
                // once the contents are read: neither waits.
                if (x.sheet == 2 && !learnt_whole(r)) return;
                close_overlays(v);
                v.sheet = x.sheet;
                // The contents open at the page of the list that holds the current entry, not at
                // the list's beginning.
                if (x.sheet == 1) v.toc_page = page_of_current(v);
                if (x.sheet == 3) {
                    // The search sheet gets a fresh keyboard sized for this surface. Its top edge
                    // and key caps are copied to the view, so they must be taken after the new
                    // keyboard is in place.
                    r.keyboard = velmar_ui::keyboard::Keyboard::on_surface("Go", r.width, r.height);
                    v.keyboard_top = view::keyboard_top_of(r.keyboard);
                    v.caps = r.keyboard.caps();
                }
                say(std::string("the ") + (x.sheet == 1 ? "toc" : x.sheet == 2 ? "annot" : "search") + " sheet is up");
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::SheetClosed>) {
                v.sheet = 0;
                v.caps.clear();
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::TabChosen>) {
                if (const auto s = sheets::parse_sheet(x.tab)) {
                    // Switching by tab needs the same full knowledge of the contents as opening
                    // the annotations directly, or this would be a way round that wait.
                    if (*s == sheets::Sheet::Annotations && !learnt_whole(r)) return;
                    v.sheet = static_cast<std::uint8_t>(*s);
                    r.dirty = true;
                }
            } else if constexpr (std::is_same_v<T, Act::SheetPaged>) {
                // Picks the counter of the open sheet by reference, so the assignment below moves
                // that sheet alone and the others keep their pages.
                std::uint32_t& page = v.sheet == 1 ? v.toc_page : v.sheet == 2 ? v.annot_page : v.match_page;
                // A request past the end lands on the last page. The subtraction relies on
                // sheet_pages() being at least 1.
                page = std::min(x.page, v.sheet_pages() - 1);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::TocPicked>) {
                // Turns a row on the visible page into a place in the whole list: on page 2 with
                // 10 rows to a page, row 3 is entry 23. A tap on an empty row of the last page
                // falls past the end and is ignored.
                const std::size_t index = static_cast<std::size_t>(v.toc_page) * v.toc_capacity() + x.index;
                if (index < v.toc.size()) {
                    const auto& item = v.toc[index];
                    say("the table of contents: " + quoted(item.title) + ", page " + std::to_string(item.page));
                    v.sheet = 0;
                    jump_to_place(r, item.position);
                }
            } else if constexpr (std::is_same_v<T, Act::HistoryCleared>) {
                v.recent_searches.clear();
                say("the remembered searches are gone.");
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::DictPaged>) {
                view::page_dictionary(v, x.page);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::DictClosed>) {
                v.dict_card.reset();
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::WikiClosed>) {
                wiki_closed(r);
            } else if constexpr (std::is_same_v<T, Act::WikiMore>) {
                wiki_more(r);
            } else if constexpr (std::is_same_v<T, Act::WikiStepped>) {
                wiki_stepped(r, x.step);
            } else if constexpr (std::is_same_v<T, Act::AnnotMenuOpened>) {
                annot_menu_opened(r, x.menu);
            } else if constexpr (std::is_same_v<T, Act::AnnotMenuPicked>) {
                annot_menu_picked(r, x.index);
            } else if constexpr (std::is_same_v<T, Act::NoteCardDismissed>) {
                note_card_dismissed(v);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::NoteCardActed>) {
                // The card's button may name a place in the book or none; the jump happens only in
                // the first case, the repaint in both.
                if (const auto to = note_card_acted(v)) jump_to_place(r, *to);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::NoteCardTapped>) {
                if (note_card_tapped(v, x.press_x, x.press_y, x.release_x, x.release_y)) r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::HandleDragged>) {
                if (handle_dragged(*r.book->doc, v, x.first, x.x, x.y)) r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::PopupPicked>) {
                const Picked picked = popup_picked(*r.book->doc, v, r.keyboard, static_cast<std::int32_t>(x.index),
                                                   notes_of(r), now_seconds());
                // Popup choices that need nothing more are finished inside popup_picked. A search
                // and an encyclopedia lookup come back as a result, because they are started from
                // here.
                if (picked.what == Picked::SearchInBook)
                    start_search(v);
                else if (picked.what == Picked::SearchWikipedia)
                    look_up_wikipedia(r, picked.text);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::PopupDismissed>) {
                popup_dismissed(v);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::AskAnswered>) {
                // One yes-or-no card serves two questions. The deletion is offered the answer
                // first, and only if it was not about that is it taken as the reply to the other
                // device's page.
                if (!delete_answered(*r.book->doc, v, x.answer, notes_of(r))) {
                    if (x.answer && v.question) {
                        say("continuing from the other device's page.");
                        // The position is copied before the question is reset, because the reset
                        // destroys the string the jump needs.
                        const std::string position = v.question->position;
                        v.question.reset();
                        jump_to_place(r, position);
                        // Comes after the jump, so that what is remembered is the place just
                        // reached and not the one left.
                        book::remember(*r.book->doc, r.book_path, std::nullopt);
                    } else {
                        say("leaving this book where it is.");
                        // Declining names the position that was turned down, so it has to come
                        // before the question is cleared. Without sync the question is simply put
                        // away.
                        if (r.sync && v.question) r.sync->decline(r.book_path, v.question->position);
                        v.question.reset();
                    }
                }
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::NoteClosed>) {
                note_closed(v, r.keyboard);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::BookmarkToggled>) {
                bookmark_toggled(*r.book->doc, v, notes_of(r), now_seconds());
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::KeyTapped>) {
                // A negative key hits nothing, and testing it first also keeps it out of the
                // unsigned cast. The note editor has first claim on a key; only one it does not
                // take is typed into the search.
                if (x.key >= 0 && !note_key(*r.book->doc, v, r.keyboard, static_cast<std::size_t>(x.key), notes_of(r),
                                            now_seconds())) {
                    const auto typed = r.keyboard.press(static_cast<std::size_t>(x.key));
                    if (view::type_key(v.search_query, typed.text)) start_search(v);
                    // Read again after the press, so the caps drawn match the state the keyboard
                    // is in now.
                    v.caps = r.keyboard.caps();
                }
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::SearchEdit>) {
                edit_search(v);
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::RecentPicked>) {
                (void)pick_recent(v, static_cast<std::int32_t>(x.index));
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::ResultPicked>) {
                // An index with no match behind it leaves the sheet open and the book where it is.
                if (const auto match = result_at(v, static_cast<std::int32_t>(x.index))) {
                    v.sheet = 0;
                    v.caps.clear();
                    jump_to_place(r, match->position);
                }
            } else if constexpr (std::is_same_v<T, Act::CardStepped>) {
                if (v.slider_page) {
                    // Pages count from 1, and the sum is signed, so a step of -1 from page 1 gives
                    // 0 and is brought back to 1. At either end the page does not change, and the
                    // card is then not drawn again.
                    const std::int64_t page =
                        std::clamp<std::int64_t>(std::int64_t{*v.slider_page} + x.step, 1, slider_pages(r));
                    if (page != *v.slider_page) {
                        v.slider_page = static_cast<std::uint32_t>(page);
                        // A card that cannot be drawn is only logged: the previewed page has
                        // already moved, and the repaint follows all the same.
                        if (auto shown = show_card(*r.book->doc, card_page(r.card_grey, r.width, r.height),
                                                   CardSize::of(r.width, r.height), *r.window, v, r.width, r.height);
                            !shown)
                            say(shown.error().text());
                        r.dirty = true;
                    }
                }
            } else if constexpr (std::is_same_v<T, Act::SettingsRowPressed>) {
                // Dictionary switches carry their folder in the key, so they are tried before the
                // fixed row names. The toggle gives the new state, or nothing when no such folder
                // is on the shelf.
                if (const auto folder = orvell_records::settings::dict_folder(x.key)) {
                    if (const auto on = r.shelf.toggle(*folder)) {
                        say("the dictionary in " + *folder + " is " + (*on ? "on" : "off") + ".");
                        // The configuration keeps the dictionaries that are off, not those that
                        // are on, and the view's list is rebuilt from the shelf so the row shows
                        // the new state.
                        r.book->conf.dictionary_off = r.shelf.switched_off();
                        v.dictionaries = view::Shelved::of(r.shelf.installed);
                    } else {
                        say("a switch for a dictionary in " + *folder + ", which is not on the shelf.");
                    }
                    r.dirty = true;
                } else if (const auto row = orvell_records::settings::Row::named(x.key)) {
                    settings_row(r, *row);
                } else {
                    say("a settings row called " + quoted(x.key) + ", which there is not");
                }
            } else if constexpr (std::is_same_v<T, Act::SettingsMenuPicked>) {
                if (v.settings_menu) {
                    // The row is copied before the menu is closed, since the menu is the only
                    // record of which row the index belongs to. With no menu up, the pick is
                    // ignored.
                    const auto row = *v.settings_menu;
                    v.settings_menu.reset();
                    menu_picked(r, row, x.index);
                    // Needed even when the index was refused, because the menu has closed either
                    // way.
                    r.dirty = true;
                }
            } else if constexpr (std::is_same_v<T, Act::AnnotPicked>) {
                // The index counts in the order the sheet arranges the annotations, so it is
                // resolved against that same arrangement. The local copy also keeps the chosen
                // entry valid through the jump below.
                const auto arranged = v.arranged();
                const std::size_t index = static_cast<std::size_t>(v.annot_page) * v.geom().annot_capacity() + x.index;
                if (index < arranged.size()) {
                    const auto& a = arranged[index];
                    say("an annotation of " + quoted(a.passage) + " on page " + std::to_string(a.page));
                    v.sheet = 0;
                    jump_to_place(r, a.start);
                }
            } else if constexpr (std::is_same_v<T, Act::PageTouched>) {
                // The press timing, taken before the actions ran.
            } else if constexpr (std::is_same_v<T, Act::IconTouched>) {
                // Only the Aa press timing, taken before the actions ran.
            } else if constexpr (std::is_same_v<T, Act::SliderEnd>) {
                if (x.down) {
                    // Kept for the steps that follow while the end of the slider is held; the
                    // first one is taken at once below.
                    r.scrub_direction = x.direction;
                    if (step_scrub(*r.book->doc, card_page(r.card_grey, r.width, r.height),
                                   CardSize::of(r.width, r.height), *r.window, v, x.direction, r.width, r.height))
                        r.dirty = true;
                    // The next step is due half a second after the press itself, by its own time
                    // stamp and not by the moment it is handled: pressed at 12.0 and handled at
                    // 12.2, it is due at 12.5. The stamp must therefore count on the same clock as
                    // Clock.
                    r.scrub_due = Clock::time_point(std::chrono::seconds(x.at.seconds) +
                                                    std::chrono::nanoseconds(x.at.nanoseconds)) +
                                  std::chrono::milliseconds(500);
                } else {
                    r.scrub_due.reset();
                }
            } else if constexpr (std::is_same_v<T, Act::SettingsClosed>) {
                v.settings_open = false;
                v.settings_menu.reset();
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::SettingsPaged>) {
                // Limited to the last page, which again relies on there being at least one. The
                // menu closes too, since its row belongs to the page being left.
                v.settings_page = std::min(x.page, v.settings_pages() - 1);
                v.settings_menu.reset();
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::SettingsCellChosen>) {
                if (x.index <= 3) {
                    r.book->conf.layout =
                        velmar_ui::zones::Layout(static_cast<velmar_ui::zones::Layout::Kind>(x.index));
                    // Set in the view as well as in the configuration, because page_tapped reads
                    // the zones from the view; the next tap already follows the new layout.
                    v.layout = static_cast<std::uint8_t>(x.index);
                    say("onscreen controls: " + std::string(r.book->conf.layout.word()));
                    r.dirty = true;
                }
            } else if constexpr (std::is_same_v<T, Act::SettingsSegmentChosen>) {
                if (x.index <= 1) {
                    r.book->conf.buttons_inverted = x.index == 1;
                    v.buttons_inverted = x.index == 1;
                    say(std::string("the page keys are ") + (x.index == 1 ? "inverted" : "default"));
                    r.dirty = true;
                }
            } else if constexpr (std::is_same_v<T, Act::MorePicked>) {
                // The More panel closes before anything it opens. Index 0 leads to the details
                // page, and any other index to a hint card, which is panel 10.
                v.panel = 0;
                if (x.index == 0) {
                    open_details(v, *r.book->doc, r.book_path);
                } else {
                    const char* hint = x.index == 1
                                           ? "Press and hold a word to look it up."
                                           : "Tap the middle of the page for the bars, and hold the Aa to undo.";
                    v.panel = 10;
                    // The hint card shows the first hint at step 0, the
                    // other at any later step.
                    v.coach_step = x.index == 1 ? 0 : 1;
                    say(hint);
                }
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::DetailsClosed>) {
                if (v.details_open() || v.stats_open) {
                    // Tab 2 is the value that puts the details page away, as Read now and the
                    // statistics use it too. One close action therefore serves both the details
                    // and the statistics.
                    v.details_tab = 2;
                    v.stats_open = false;
                    r.dirty = true;
                }
            } else if constexpr (std::is_same_v<T, Act::DetailsTabChosen>) {
                if (const auto tab = details::parse_tab(x.tab)) {
                    v.details_tab = static_cast<std::uint8_t>(*tab);
                    // Tabs have different numbers of pages, so the new one starts at its first and
                    // not at the old one's page number.
                    v.details_page = 0;
                    r.dirty = true;
                }
            } else if constexpr (std::is_same_v<T, Act::DetailsPaged>) {
                const std::int64_t page = std::int64_t{v.details_page} + x.step;
                // Worked out in signed 64-bit numbers: a step back from page 0 gives -1 and is
                // held at 0, and a step past the end stays on the last page. The clamp needs
                // detail_pages() to be at least 1, or its bounds would cross.
                v.details_page =
                    static_cast<std::uint32_t>(std::clamp<std::int64_t>(page, 0, std::int64_t{v.detail_pages()} - 1));
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::DetailsReadNow>) {
                v.details_tab = 2;
                v.stats_open = false;
                say("Read now: back to the page.");
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::DetailsMore>) {
                // The statistics take the details page's place: closing
                // them is one tap back to the book.
                v.details_tab = 2;
                v.stats_open = true;
                say("Reading Stats: " + std::to_string(v.book_speed.pages) + " page(s) in " +
                    std::to_string(v.book_speed.seconds) + " second(s) over " + std::to_string(v.book_speed.sessions) +
                    " session(s) in this book");
                r.dirty = true;
            } else if constexpr (std::is_same_v<T, Act::StatsClosed>) {
                if (v.stats_open) {
                    v.stats_open = false;
                    r.dirty = true;
                }
            } else {
                // Acted on by flows this loop does not call yet.
                say("an action of kind " + std::to_string(a.value.index()) + " that this build does not act on yet");
            }
        },
        a.value);
    return ended;
}

}  // namespace velmar_reader::app
