// The annotations file of a book: highlights, notes and bookmarks, one per
// line, six TAB-separated fields, readable and editable by hand.
//
// This module turns text into records and records into text; where the file
// lives and how it is replaced on disk belongs to the per-book store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"

namespace orvell_records::notes {

using orvell_platform::Result;

enum class Kind : std::uint8_t { Highlight = 0, Note = 1, Bookmark = 2 };

// The word a kind has in the file: "highlight", "note" or "bookmark".
std::string_view word(Kind kind) noexcept;

struct Annotation {
    Kind kind = Kind::Highlight;
    std::string start;         // the engine's position of the passage's start; never empty
    std::string end;           // never empty, also for bookmarks
    std::int64_t created = 0;  // seconds since the Unix epoch, UTC
    std::string passage;       // the selected text; may hold tabs and newlines
    std::string note;          // the user's note
    std::string chapter;       // filled in at run time, never stored
    std::uint32_t page = 0;    // filled in at run time, never stored; 0: not known yet

    Annotation clone() const { return *this; }
    bool operator==(const Annotation&) const = default;
};

// The annotation list's filter.
enum class Filter : std::uint8_t { All = 0, Highlights = 1, Notes = 2, Bookmarks = 3 };

// The menu's label of a filter: "All", "Highlights", "Notes", "Bookmarks".
std::string_view label(Filter filter) noexcept;

// Escaping of the passage and note fields: backslash, TAB and newline as
// \\, \t and \n; everything else, carriage return included, as it is.
std::string escape(std::string_view text);
Result<std::string> unescape(std::string_view field);

// The whole file: the seven header lines, then one line per annotation.
std::string render(const std::vector<Annotation>& list);

// One line without its line end.
Result<Annotation> parse_line(std::string_view line);

// The tolerant reader: bad lines are reported on standard error with label
// and line number, and left out.
std::vector<Annotation> parse(std::string_view text, std::string_view label);

// The strict reader: the first bad line is the error ("Annotation line N: ...").
Result<std::vector<Annotation>> parse_strict(std::string_view text);

// Whether two annotations are one mark: the same kind over the same range,
// with the same passage and note (when each was made does not count). Two
// notes on one passage with other words are two marks.
bool same_mark(const Annotation& a, const Annotation& b) noexcept;

// Leaves the first of each mark in the list and drops its twins after it,
// keeping the list's order; how many were dropped.
std::size_t drop_twins(std::vector<Annotation>& list);

// Copies of the annotations that pass the filter, by page (by_location) or
// newest first, equal keys in file order.
std::vector<Annotation> arrange(const std::vector<Annotation>& list, Filter filter, bool by_location);

// The date text of a list row: "TODAY", "YESTERDAY" or "7 MARCH 2024", in
// the local zone given by utc_offset (seconds east of UTC).
std::string when(std::int64_t created, std::int64_t now, std::int32_t utc_offset);

}  // namespace orvell_records::notes
