// The search sheet's search, run a slice at a time between frames so a long
// book stays responsive: each slice asks the engine for at most 24 further
// matches, each continuing from the last one stored.
#pragma once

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

// What one slice came to.
struct MoreToCome {};
struct Finished {};
struct Stopped {
    std::string message;
};
using SliceOutcome = std::variant<MoreToCome, Finished, Stopped>;

// Starts a search for the view's query (trimmed); an empty query starts
// nothing and leaves the previous results. Whether a search started.
bool start_search(view::View& view);

// One slice of the running search; matches are appended to view.matches.
SliceOutcome search_slice(const crengine::document::Document& doc, view::View& view,
                          const std::vector<chapter::Entry>& chapters);

// What the engine is asked during a slice, so the slice's rules can be
// checked against an engine that misbehaves.
struct Finder {
    // The next match after `from` (from the book's start without one).
    std::function<crengine::error::Result<std::optional<std::string>>(std::string_view query,
                                                                      const std::optional<std::string>& from)>
        next;
    // The page of a position (0 when unknown) and its element's text
    // (empty when unknown).
    std::function<std::uint32_t(const std::string& position)> page_of;
    std::function<std::string(const std::string& position)> text_at;
};
Finder finder_of(const crengine::document::Document& doc);
SliceOutcome search_slice_with(const Finder& finder, view::View& view, const std::vector<chapter::Entry>& chapters);

// What the loop does with a slice's outcome: more leaves the search
// running; finished logs the count and remembers the query in the recent
// searches; stopped logs the message and keeps the matches found so far.
// Whether the search is over.
bool settle_search(view::View& view, const SliceOutcome& outcome);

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
