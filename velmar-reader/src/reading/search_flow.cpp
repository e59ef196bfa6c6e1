/*
 * Runs a book search in short steps whose whole state lives in the view: the query, the matches,
 * the point the engine goes on from and how many matches have their chapter. start_search resets
 * that state; search_turn then runs one slice through a Finder and passes its outcome to
 * settle_search, which clears the searching flag once the search is over. A slice resumes from the
 * last stored match together with search_goes_on_at, so the matches must stay in place while a
 * search runs. matches_placed splits the list: matches before it have had their chapter looked up,
 * those from it on still wait.
 */
#include "reading/search_flow.h"

#include <algorithm>

#include "orvell_platform/text.h"
#include "say.h"
#include "velmar_ui/services/geom.h"
#include "orvell_formats/words.h"

namespace velmar_reader::app {

namespace {

// In double quotes and escaped, as every query and chapter title is logged.
std::string q(std::string_view s) { return orvell_platform::text::quoted(s); }

constexpr std::size_t kExcerptWidth = 76;

using Clock = std::chrono::steady_clock;

}  // namespace

// A query of nothing but blanks returns before any field is touched. Otherwise the trimmed text
// replaces the query, so the engine, the log and the recent searches all get the same form.
bool start_search(view::View& view) {
    const std::string query(orvell_platform::text::trim(view.search_query));
    if (query.empty()) return false;
    view.search_query = query;
    view.matches.clear();
    view.matches_placed = 0;
    view.search_goes_on_at.reset();
    view.searching = true;
    view.searched = false;
    view.match_page = 0;
    say("searching this book for " + q(query));
    return true;
}

// The three functions hold the document by reference, so a Finder must not outlive it.
Finder finder_of(const crengine::document::Document& doc) {
    using crengine::document::Position;
    Finder f;
    f.next = [&doc](std::string_view query, const std::optional<std::string>& from, std::optional<std::uint32_t> at,
                    std::uint32_t budget_ms) {
        std::optional<Position> after;
        if (from) after.emplace(*from);
        return doc.find_part(query, after, true, at, budget_ms);
    };
    f.page_of = [&doc](const std::string& position) { return doc.position_page(Position(position)).value_or(0); };
    f.text_at = [&doc](const std::string& position) {
        return doc.position_text(Position(position)).value_or(std::string());
    };
    return f;
}

SliceOutcome search_slice(const crengine::document::Document& doc, view::View& view,
                          const std::vector<chapter::Entry>& chapters, const SlicePace& pace) {
    return search_slice_with(finder_of(doc), view, chapters, pace);
}

bool matches_unplaced(const view::View& view) { return view.matches_placed < view.matches.size(); }

namespace {

std::string chapter_of(const Finder& finder, const view::View& view, const std::vector<chapter::Entry>& chapters,
                       const std::string& position) {
    return chapter::locate(chapters, finder.page_of(position), view.place.pages).title;
}

}  // namespace

bool place_matches(const Finder& finder, view::View& view, const std::vector<chapter::Entry>& chapters,
                   Clock::time_point deadline) {
    bool placed = false;
    // The counter is brought back within the list first, in case the list has become shorter than
    // it.
    view.matches_placed = std::min(view.matches_placed, view.matches.size());
    // The deadline counts only after one match is placed, so each call makes progress: with 10
    // matches, 4 placed and the time already gone, the match at index 4 gets its chapter and the
    // counter becomes 5.
    while (matches_unplaced(view) && (!placed || Clock::now() < deadline)) {
        sheets::Match& match = view.matches[view.matches_placed++];
        match.chapter = chapter_of(finder, view, chapters, match.position);
        placed = true;
    }
    return placed;
}

SliceOutcome search_slice_with(const Finder& finder, view::View& view, const std::vector<chapter::Entry>& chapters,
                               const SlicePace& pace) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(pace.budget_ms);
    // The waiting chapters spend the same time as the search, since the deadline is set before
    // them.
    if (pace.chapters_known) (void)place_matches(finder, view, chapters, deadline);
    for (std::size_t i = 0; i < kMatchesPerSlice; ++i) {
        // The engine is asked at least once a slice, so the search moves.
        const auto now = Clock::now();
        if (i > 0 && now >= deadline) return MoreToCome{};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        std::optional<std::string> last;
        if (!view.matches.empty()) last = view.matches.back().position;
        // The time left can be below zero when placing overran: 55 ms spent of 40 leaves -15,
        // which the clamp turns into 0 before the unsigned cast could make it huge.
        auto part = finder.next(view.search_query, last, view.search_goes_on_at,
                                static_cast<std::uint32_t>(std::clamp<long long>(left, 0, pace.budget_ms)));
        if (!part) {
            view.search_goes_on_at.reset();
            return Stopped{"the engine refused the search: " + part.error().text()};
        }
        view.search_goes_on_at = part->goes_on_at;
        // The time ran out before the next match: the next slice goes on.
        if (part->goes_on_at) return MoreToCome{};
        // With no point to go on from and no match either, the engine has reached the end of the
        // book.
        if (!part->found) return Finished{};
        const std::string& position = part->found->as_str();
        // A faulty engine that answers the same place again would keep the
        // loop searching for ever.
        if (last && position == *last)
            return Stopped{"the engine gave the same place twice for " + q(view.search_query) + ", at " + position};
        // Checked before the append, so exactly 2000 matches can still finish normally; it is the
        // 2001st found that stops the search.
        if (view.matches.size() >= kMostMatches)
            return Stopped{q(view.search_query) + " has more than " + std::to_string(kMostMatches) +
                           " matches in this book; the first " + std::to_string(kMostMatches) + " are listed"};
        sheets::Match match;
        match.position = position;
        // A match's chapter comes from its page, which a book still being
        // counted does not know: it gets it once the book is counted and
        // its contents read, in order with the matches before it.
        const bool placeable = pace.chapters_known && !matches_unplaced(view);
        if (placeable) match.chapter = chapter_of(finder, view, chapters, position);
        match.excerpt = orvell_formats::words::snippet(finder.text_at(position), view.search_query, kExcerptWidth);
        view.matches.push_back(std::move(match));
        // The counter may jump to the end only when nothing was waiting. With 10 matches and 6
        // placed, an 11th is added without a chapter and the counter stays at 6; moving it to 11
        // would leave four matches without theirs for good.
        if (placeable) view.matches_placed = view.matches.size();
    }
    // A full slice reports more even if its last match was the book's last; the next slice finds
    // that out.
    return MoreToCome{};
}

bool settle_search(view::View& view, const SliceOutcome& outcome) {
    // Returns before any change, so the stored point to go on from survives into the next slice.
    if (std::holds_alternative<MoreToCome>(outcome)) return false;
    view.searching = false;
    view.searched = true;
    view.search_goes_on_at.reset();
    if (const auto* stopped = std::get_if<Stopped>(&outcome)) {
        say("the search stopped: " + stopped->message);
        return true;
    }
    say(q(view.search_query) + ": " + std::to_string(view.matches.size()) + " match(es)");
    sheets::remember(view.recent_searches, view.search_query);
    return true;
}

bool search_turn_with(const Finder& finder, view::View& view, const std::vector<chapter::Entry>& chapters,
                      const SlicePace& pace) {
    if (!view.searching) {
        if (!pace.chapters_known) return false;
        return place_matches(finder, view, chapters, Clock::now() + std::chrono::milliseconds(pace.budget_ms));
    }
    const std::size_t found = view.matches.size(), placed = view.matches_placed;
    // The slice's end (a stop or the count of matches) is logged as it
    // settles.
    const bool over = settle_search(view, search_slice_with(finder, view, chapters, pace));
    // Comparing the two counters is enough to see a change, as a slice only appends matches and
    // fills in chapters; one that merely moved the engine on reports none.
    return over || view.matches.size() != found || view.matches_placed != placed;
}

bool search_turn(const crengine::document::Document& doc, view::View& view, const std::vector<chapter::Entry>& chapters,
                 const SlicePace& pace) {
    return search_turn_with(finder_of(doc), view, chapters, pace);
}

bool pick_recent(view::View& view, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= view.recent_searches.size()) return false;
    view.search_query = view.recent_searches[static_cast<std::size_t>(index)];
    return start_search(view);
}

void edit_search(view::View& view) {
    // Clearing the matches under a running search would take away the position its next slice
    // continues from.
    if (view.sheet != 3 || view.searching) return;
    view.searched = false;
    view.matches.clear();
    view.matches_placed = 0;
}

std::optional<sheets::Match> result_at(const view::View& view, std::int32_t row) {
    if (row < 0) return std::nullopt;
    std::uint32_t per_page = view.geom().search_capacity();
    if (per_page < 2) per_page = 1;
    // With 8 rows a page, row 3 of page 2 (counted from 0) is index 19, which needs at least 20
    // matches. A capacity of 0 counts as 1, or each page would start at index 0.
    const std::size_t index = std::size_t{view.match_page} * per_page + static_cast<std::size_t>(row);
    if (index >= view.matches.size()) return std::nullopt;
    const sheets::Match& match = view.matches[index];
    say("a result in " + q(match.chapter));
    return match;
}

}  // namespace velmar_reader::app
