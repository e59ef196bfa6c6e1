#include "reading/long_work/long_work.h"

#include "book/start.h"
#include "modes/app.h"
#include "reading/acts_advanced.h"
#include "reading/acts_wiki.h"
#include "reading/draw.h"
#include "reading/loop.h"
#include "reading/marks_flow.h"
#include "reading/page_publish.h"
#include "reading/panel_turn.h"
#include "reading/turns.h"
#include "say.h"
#include "view/publish.h"

namespace velmar_reader::app {

namespace {

// The way back after a jump as a place of the book, for a relayout that
// renumbers the pages: the one kept already, or the back band's page's
// start, gone to and come back from.
orvell_platform::Result<std::optional<crengine::document::Position>> way_back_as_place(
    Reading& r, const crengine::document::Position& at) {
    if (r.back_place) return r.back_place;
    if (!r.view->back_page) return std::optional<crengine::document::Position>{};
    auto origin = origin_position(*r.book->doc, 1, *r.view->back_page, at);
    if (!origin) return std::unexpected(origin.error());
    if (!*origin) return std::optional<crengine::document::Position>{};
    return std::optional(crengine::document::Position(**origin));
}

// A relayout has its first page on the glass, its chapter laid out alone:
// the rest is counted between the loop's turns from here, and what holds
// page numbers of the old layout waits for the new ones (the bands name
// the book, the way back is kept as a place, a jump to a page by its old
// number is given up).
void relayout_began(Reading& r, Relaying relaying, const std::optional<crengine::document::Position>& back) {
    view::View& v = *r.view;
    r.counting = true;
    r.count_began = Clock::now();
    r.count_steps = 0;
    r.count_longest_ms = 0;
    r.learning.reset();
    r.relaying = std::move(relaying);
    r.back_place = back;
    v.back_page.reset();
    if (r.jump && r.jump->page) give_up_jump(r, "the book is laid out again, its pages numbered anew");
    r.chapters.clear();
    v.publisher_labels.clear();
    v.toc_coming = true;
    // The second layout still has the old typography: it owes a layout.
    if (r.aside.kind == turn::Second::LaidOut) r.aside = turn::Second::owes(r.aside.size);
}

// What the first page of a relayout says: its page in its chapter, and
// that the rest is counted.
std::string shown_words(const Reading& r, std::uint64_t ms) {
    const auto known = r.book->doc->laid_out();
    if (!known || known->whole)
        return "page " + std::to_string(r.view->place.page) + " of " + std::to_string(r.view->place.pages) +
               " on the glass in " + std::to_string(ms) + " ms";
    return "page " + std::to_string(known->page) + " of the " + std::to_string(known->pages) +
           " of its chapter on the glass in " + std::to_string(ms) +
           " ms, and the rest of the book is counted between the loop's turns";
}

// The retypeset's own steps up to its first page; its error is the reason
// nothing was laid out again (the reader keeps the page it had).
orvell_platform::Status retypeset_steps(Reading& r) {
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    const auto started = Clock::now();
    // Where the reader is, and the way back after a jump as a place of the
    // book: both stay where they were in the text, whatever page they fall
    // on afterwards. The place is the one the last move showed, not the
    // start of the page an earlier relayout left: that page begins before
    // it, and each relayout would creep back by part of a page. A count
    // under way (the open's, an earlier relayout's) begins again at the
    // new type, and contents being read are placed again.
    const auto at = place_being_read(r);
    if (!at)
        return orvell_platform::fail(orvell_platform::ErrorKind::Other,
                                     "the engine lost the position: " + at.error().text());
    auto back = way_back_as_place(r, *at);
    if (!back) return std::unexpected(back.error());
    const auto positioned = Clock::now();

    (void)doc.storage_traffic(true);
    (void)doc.render_phases(true);
    r.book->conf.typography = v.typography_defaults;
    r.book->typography = v.typography;
    // While the Advanced sheet is open the page previews its draft.
    r.book->resolved = typography_laid_out(v).resolve(v.typography_defaults, r.book->settings.fallback_face);
    if (auto applied = book::apply(doc, r.book->resolved, r.book->settings.font_px, r.width, r.height,
                                   book::header_shown(r.book->conf), book::footer_shown(r.book->conf));
        !applied)
        return applied;
    // The place's chapter alone; the rest is counted by the loop.
    if (auto laid = doc.lay_out_at(*at); !laid)
        return orvell_platform::fail(orvell_platform::ErrorKind::Other,
                                     "the book laid out to no pages in the new typography: " + laid.error().text());
    const auto set = Clock::now();

    if (auto back_to = doc.go_to_position(*at); !back_to)
        say("the page moved in the re-layout and the engine could not find it again (" + back_to.error().text() +
            "); the book is where the reflow left it.");
    const auto restored = Clock::now();

    if (auto drawn = r.surface->render_timed(doc); !drawn) return std::unexpected(drawn.error());
    const auto paged = Clock::now();

    relayout_began(r,
                   Relaying{.kind = Relaying::Kind::Retypeset,
                            .started = started,
                            .position_ms = ms_between(started, positioned),
                            .settings_ms = ms_between(positioned, set),
                            .restore_ms = ms_between(set, restored),
                            .page_ms = ms_between(restored, paged)},
                   *back);
    update_where(v, doc, r.chapters);
    place_shown(r);
    view::prepare_dictionary(*r.window, v);
    refresh_marks(doc, v);
    const auto rows = chrome_rows(v);
    publish_wiki_card(r);
    publish_page_after_marks(*r.window, *r.images, *r.surface, v, rows.top, rows.bottom);
    cut_after_pane(r);
    draw_and_blit_timed(*r.platform, *r.fb, r.width, r.height, kFlash, v.dark);
    r.dirty = false;
    r.full_due = false;
    const auto drawn = Clock::now();
    r.relaying->draw_ms = ms_between(paged, drawn);
    r.relaying->shown = drawn;
    say("the page holding the place read is laid out again at " +
        std::to_string(book::font_pixels(r.book->resolved.font_size, r.book->settings.font_px)) +
        " px: " + shown_words(r, ms_between(started, drawn)));
    return {};
}

}  // namespace

void relaid(Reading& r) {
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    const Relaying relaying = *r.relaying;
    r.relaying.reset();
    const auto mapped = Clock::now();
    // The way back and the search matches on their new pages; the
    // annotations were placed with the contents.
    place_again(doc, v, r.chapters, r.back_place);
    r.back_place.reset();
    update_where(v, doc, r.chapters);
    const auto noted = Clock::now();
    view::prepare_dictionary(*r.window, v);
    refresh_marks(doc, v);
    const auto rows = chrome_rows(v);
    publish_page_after_marks(*r.window, *r.images, *r.surface, v, rows.top, rows.bottom);
    const auto drawn = Clock::now();

    const auto traffic = doc.storage_traffic(false).value_or(NodeStorageTraffic{});
    const auto phases = doc.render_phases(false).value_or(RenderPhases{});
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    if (relaying.kind == Relaying::Kind::PanelTurn) {
        say("turned to a " + n(relaying.width) + "x" + n(relaying.height) + " surface, " + n(r.book->pages) +
            " pages, " + relaying.since + " and " + n(ms_between(relaying.started, drawn)) +
            " ms of relayout, drawn once with the settled page: " + n(phases.stylesMicros / 1000) + " ms of styles, " +
            n(phases.methodsMicros / 1000) + " ms of render methods, " + n(phases.formatMicros / 1000) +
            " ms of formatter, " + n(phases.pagesMicros / 1000) + " ms of pages, " +
            n((traffic.writeMicros + traffic.readMicros) / 1000) + " ms of storage (" + n(traffic.writes) +
            " chunks out, " + n(traffic.reads) + " in)");
        return;
    }
    say("reflow storage: " + n((traffic.writeMicros + traffic.readMicros) / 1000) + "ms, " + n(traffic.writes) +
        " writes, " + n(traffic.reads) + " reads; resident=" + n(status_kb("VmRSS:")) + "KB");
    // maps: from the first page on the glass to the contents placed again
    // (the count and the contents, in parts between the loop's turns).
    say("reflow stages: position=" + n(relaying.position_ms) + "ms settings=" + n(relaying.settings_ms) +
        "ms restore=" + n(relaying.restore_ms) + "ms page=" + n(relaying.page_ms) +
        "ms maps=" + n(ms_between(relaying.shown, mapped)) + "ms notes=" + n(ms_between(mapped, noted)) +
        "ms draw=" + n(relaying.draw_ms + ms_between(noted, drawn)) +
        "ms; engine styles=" + n(phases.stylesMicros / 1000) + "ms methods=" + n(phases.methodsMicros / 1000) +
        "ms format=" + n(phases.formatMicros / 1000) + "ms pages=" + n(phases.pagesMicros / 1000) + "ms");
    const auto& t = r.book->resolved;
    const book::Margins m = book::margins_for(t.margin_offset, t.compact, r.width, r.height,
                                              book::header_shown(r.book->conf), book::footer_shown(r.book->conf));
    say("laid out again at " + n(book::font_pixels(t.font_size, r.book->settings.font_px)) + " px, leading " +
        n(t.line_spacing) + " %, page rows " + n(m.top) + " to " + n(r.height - m.bottom) + " (" +
        (t.compact ? "compact" : "kobo") + " box), page " + n(v.place.page) + " of " + n(v.place.pages) + ", " +
        n(ms_between(relaying.started, drawn)) + " ms");
}

crengine::error::Result<crengine::document::Position> place_being_read(Reading& r) {
    auto& doc = *r.book->doc;
    auto at = doc.position();
    if (!at) return at;
    // The page shown is known by where it starts: its number changes while
    // the book is counted (its chapter's, then the book's).
    if (r.place_read && r.place_read->shown == at->as_str() && r.place_read->turns == r.turns) return r.place_read->at;
    r.place_read = Reading::PlaceRead{*at, at->as_str(), r.turns};
    return at;
}

void place_shown(Reading& r) {
    if (!r.place_read) return;
    const auto shown = r.book->doc->position();
    r.place_read->shown = shown ? shown->as_str() : std::string();
    r.place_read->turns = r.turns;
}

void retypeset(Reading& r) {
    r.retypeset_due.reset();
    if (auto done = retypeset_steps(r); !done)
        say("the book was not laid out again (" + done.error().text() + "); the page stays as it was.");
}

void turn_panel_to(Reading& r, velmar_ui::fb::Rotation rotation,
                   std::optional<std::chrono::system_clock::time_point> since) {
    if (rotation == r.fb->rotation()) return;
    const auto place = place_being_read(r);
    const auto began = Clock::now();
    auto turned =
        turn_panel(*r.fb, rotation, *r.platform, *r.window, *r.surface, *r.images, *r.book->doc, *r.view, r.chapters,
                   r.aside, since, marks_refresh(r), place ? std::optional(*place) : std::nullopt, r.back_place);
    if (!turned) {
        say(turned.error().text());
        return;
    }
    if (turned->counted_from) {
        // Laid out again at the place's chapter: the rest is counted, and
        // the turn says what it came to once it is.
        relayout_began(r,
                       Relaying{.kind = Relaying::Kind::PanelTurn,
                                .started = began,
                                .shown = Clock::now(),
                                .width = turned->width,
                                .height = turned->height,
                                .since = turned->counted_from->since},
                       turned->counted_from->back);
        update_where(*r.view, *r.book->doc, r.chapters);
        say("the panel turned to " + std::to_string(turned->width) + "x" + std::to_string(turned->height) +
            ", and the page holding the place read is laid out again: " +
            shown_words(r, ms_between(began, Clock::now())));
    }
    if (turned->contents_owed) {
        // The contents and the page list on the new pages, a part a turn;
        // the bands name the book meanwhile.
        r.chapters.clear();
        r.view->publisher_labels.clear();
        r.view->toc_coming = true;
        r.learning.emplace();
        update_where(*r.view, *r.book->doc, r.chapters);
    }
    place_shown(r);
    r.width = turned->width;
    r.height = turned->height;
    // The keyboard's keys are laid out for the panel's new shape.
    r.keyboard.width = r.width;
    r.keyboard.height = r.height;
    r.view->keyboard_top = view::keyboard_top_of(r.keyboard);
    if (!r.view->caps.empty()) r.view->caps = r.keyboard.caps();
    show_page(r, true);
}

}  // namespace velmar_reader::app
