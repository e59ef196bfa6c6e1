#include "reading/long_work/long_work.h"

#include <algorithm>
#include <utility>

#include "reading/loop.h"
#include "reading/turns.h"
#include "say.h"

namespace velmar_reader::app {

namespace {

// A jump that waits for the count: the header says it is coming.
void wait_for_the_count(Reading& r, PendingJump jump, const std::string& what) {
    give_up_jump(r, "another jump was asked for");
    jump.asked = Clock::now();
    r.jump = std::move(jump);
    r.view->coming = "Going to " + what + "\u2026";
    r.dirty = true;
    say("the jump to " + what + " waits for the count to come to it; a key or a turn gives it up");
}

}  // namespace

bool jump_to_page(Reading& r, std::uint32_t page, std::optional<std::uint32_t> way_back) {
    auto& doc = *r.book->doc;
    // While the book is counted a page the count has not come to is gone
    // to once it has.
    const auto known = doc.laid_out();
    if (r.counting && known && !known->whole) {
        page = std::max<std::uint32_t>(page, 1);
        if (page > known->counted) {
            wait_for_the_count(r, PendingJump{.page = page, .way_back = way_back}, "page " + std::to_string(page));
            return false;
        }
    } else {
        page = std::clamp<std::uint32_t>(page, 1, std::max<std::uint32_t>(r.book->pages, 1));
    }
    if (const auto current = book::page_in_book(doc); current && *current == page) return false;
    // The band offers the way back in the jump's own publish.
    const auto was = std::exchange(r.view->back_page, way_back);
    const std::uint32_t before = r.turns;
    if (auto went = go_to(doc, *r.surface, *r.fb, *r.window, *r.platform, *r.images, *r.view, r.chapters, page, r.turns,
                          r.width, r.height, marks_refresh(r));
        !went) {
        // Refused before it moved: as it was. A page that moved and would
        // not draw is drawn again by the loop.
        say(went.error().text());
        if (r.turns == before) r.view->back_page = was;
        return false;
    }
    return true;
}

void jump_to_place(Reading& r, const std::string& target) {
    auto& doc = *r.book->doc;
    // While the book is counted a place in a chapter the count has not
    // come to is gone to once it has: its page then has its number.
    if (r.counting) {
        if (const auto counted = doc.counted(crengine::document::Position(target)); counted && !*counted) {
            wait_for_the_count(r, PendingJump{.place = target}, "that place");
            return;
        }
    }
    // A page left before the count came to it has no number yet: the way
    // back is kept as its place, and offered once the book is counted.
    const bool numbered = book::page_in_book(doc).has_value();
    std::optional<crengine::document::Position> left;
    if (!numbered) {
        if (auto at = doc.position()) left = *at;
    }
    const std::uint32_t before = r.turns;
    const Place place{!target.empty() && target.front() == '/' ? Place::Position : Place::Link, target};
    if (auto went = go_to_position(doc, *r.surface, *r.fb, *r.window, *r.platform, *r.images, *r.view, r.chapters,
                                   place, r.turns, r.width, r.height, marks_refresh(r));
        !went) {
        say(went.error().text());
    }
    if (r.turns != before && left) r.back_place = std::move(left);
}

namespace {

// The share of the book the slider stands at, x on its track, in whole
// per cent (the track as Geom::page_at measures it).
std::uint32_t slider_percent(const view::View& v, std::uint32_t x) {
    constexpr std::uint32_t kTrackStart = 152, kTrackEnds = 306;
    if (v.width <= kTrackEnds) return 0;
    const std::uint32_t along = std::clamp(x, kTrackStart, v.width - kTrackEnds + kTrackStart) - kTrackStart;
    return along * 100 / (v.width - kTrackEnds);
}

std::string jump_words(const view::View& v, const PendingJump& j) {
    if (j.page) return "page " + std::to_string(*j.page);
    if (j.slider_x) return std::to_string(slider_percent(v, *j.slider_x)) + " % of the book";
    return "that place";
}

}  // namespace

void jump_by_slider_when_counted(Reading& r, std::uint32_t x, std::optional<std::uint32_t> way_back) {
    PendingJump j{.slider_x = x, .way_back = way_back};
    const std::string what = jump_words(*r.view, j);
    wait_for_the_count(r, std::move(j), what);
}

void give_up_jump(Reading& r, const std::string& why) {
    if (!r.jump) return;
    const std::string what = jump_words(*r.view, *r.jump);
    r.jump.reset();
    r.view->coming.reset();
    r.dirty = true;
    say("the jump to " + what + " is given up: " + why + ".");
}

void take_jump_when_counted(Reading& r) {
    if (!r.jump) return;
    auto& doc = *r.book->doc;
    const auto known = doc.laid_out();
    if (!known) return;
    // A page the count has passed, a place in a chapter it has passed, the
    // slider's share once the whole book is counted.
    bool ready = known->whole && !r.counting;
    if (!ready && r.jump->page) ready = *r.jump->page <= known->counted;
    if (!ready && !r.jump->page && !r.jump->slider_x)
        ready = doc.counted(crengine::document::Position(r.jump->place)).value_or(true);
    if (!ready) return;
    const PendingJump jump = *r.jump;
    r.jump.reset();
    r.view->coming.reset();
    say("the count has come to the jump's target, " + std::to_string(ms_between(jump.asked, Clock::now())) +
        " ms after it was asked");
    if (jump.slider_x) {
        if (!jump_to_page(r, r.view->geom().page_at(*jump.slider_x, r.book->pages), jump.way_back)) r.dirty = true;
    } else if (jump.page) {
        if (!jump_to_page(r, *jump.page, jump.way_back)) r.dirty = true;
    } else {
        jump_to_place(r, jump.place);
    }
}

}  // namespace velmar_reader::app
