// The search sheet's search, run a slice at a time between the loop's turns
// so that a long book stays responsive: each slice asks the engine for at
// most 24 further matches, each continuing from the last one stored, and
// gives the engine only the slice's time, so that a word the book lacks is
// looked for over many slices too (the engine goes on where it stopped).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "chapter/chapter.h"
#include "crengine/document.h"
#include "sheets/sheets.h"
#include "view/view.h"

namespace velmar_reader::app {

inline constexpr std::size_t kMatchesPerSlice = 24;
// A slice's time, about that of a step of the count: a key or a stop waits
// about that long behind it. While the book is counted, the slices and the
// count's steps take the loop's turns in turn.
inline constexpr std::uint32_t kSearchSliceMs = 40;
// The most matches a search lists. Each costs its page and its text, and is
// kept: a word of a letter or two in a long book has hundreds of thousands,
// more time and memory than the device has and more than anyone pages
// through.
inline constexpr std::size_t kMostMatches = 2000;

// What one slice came to.
struct MoreToCome {};
struct Finished {};
struct Stopped {
    std::string message;
};
using SliceOutcome = std::variant<MoreToCome, Finished, Stopped>;

// What a slice may do: how long it may take, and whether the book's pages
// and its contents are known (a book still being counted or having its
// contents read), so that a match's chapter can be found. A match found
// before then is listed without its chapter, which it gets once they are.
struct SlicePace {
    std::uint32_t budget_ms = kSearchSliceMs;
    bool chapters_known = true;
};

// Starts a search for the view's query (trimmed); an empty query starts
// nothing and leaves the previous results. Whether a search started.
bool start_search(view::View& view);

// One slice of the running search; matches are appended to view.matches.
SliceOutcome search_slice(const crengine::document::Document& doc, view::View& view,
                          const std::vector<chapter::Entry>& chapters, const SlicePace& pace = {});

// What the engine is asked during a slice, so the slice's rules can be
// checked against an engine that misbehaves.
struct Finder {
    // A part of the search for the next match after `from` (from the book's
    // start without one), going on where the part before stopped (`at`),
    // for about budget_ms.
    std::function<crengine::error::Result<crengine::document::Document::FindPart>(
        std::string_view query, const std::optional<std::string>& from, std::optional<std::uint32_t> at,
        std::uint32_t budget_ms)>
        next;
    // The page of a position (0 when unknown) and its element's text
    // (empty when unknown).
    std::function<std::uint32_t(const std::string& position)> page_of;
    std::function<std::string(const std::string& position)> text_at;
};
Finder finder_of(const crengine::document::Document& doc);
SliceOutcome search_slice_with(const Finder& finder, view::View& view, const std::vector<chapter::Entry>& chapters,
                               const SlicePace& pace = {});

// Matches listed without their chapter yet.
bool matches_unplaced(const view::View& view);
// Gives the matches listed without their chapter theirs, until the
// deadline (at least one); whether any got one.
bool place_matches(const Finder& finder, view::View& view, const std::vector<chapter::Entry>& chapters,
                   std::chrono::steady_clock::time_point deadline);

// What the loop does with a slice's outcome: more leaves the search
// running; finished logs the count and remembers the query in the recent
// searches; stopped logs the message and keeps the matches found so far.
// Whether the search is over.
bool settle_search(view::View& view, const SliceOutcome& outcome);

// The loop's turn of the search: a slice of a running one, settled, or,
// once the chapters are known, the chapters of the matches found before.
// Whether the sheet's view changed (matches, their chapters, the end).
bool search_turn(const crengine::document::Document& doc, view::View& view, const std::vector<chapter::Entry>& chapters,
                 const SlicePace& pace);
bool search_turn_with(const Finder& finder, view::View& view, const std::vector<chapter::Entry>& chapters,
                      const SlicePace& pace);

// A remembered search run again (an index past the list is ignored);
// whether a search started.
bool pick_recent(view::View& view, std::int32_t index);
// The search field opened for typing again: only with the search sheet up
// and no search running, the searched flag and the matches are dropped.
void edit_search(view::View& view);
// The match of a row of the shown result page, logged as "a result in
// {chapter}"; none past the list.
std::optional<sheets::Match> result_at(const view::View& view, std::int32_t row);

}  // namespace velmar_reader::app
