// The count of a book's pages in steps, as every part of the reader sees
// it: how long a step is, the rest counted in one go where nothing else can
// be done, and the page numbers while the book is still counted.
#pragma once

#include <cstdint>
#include <optional>

#include "crengine/document.h"
#include "orvell_platform/error.h"

namespace velmar_reader::book {

// Counts whatever of the book is left to count, in steps, looking between
// them for a stop: its error when one came (the book then stays as it was,
// counted as far as it came).
orvell_platform::Status count_rest(crengine::document::Document& doc);

// How long one step of the count is: a stop or a key waits at most this
// (and the one chapter the step is in).
inline constexpr std::uint32_t kCountStepMs = 40;

// One step of the count where nothing is drawn (a parked reader): true
// while more is left to count. Its end, or its failure, is the caller's to
// take up where it draws (the reading loop's count_more).
bool count_on(crengine::document::Document& doc);

// Page numbers of the book while it may still be counted (a book opened at
// its page, or laid out again from its place): the page shown by its
// number in the book (none while the count has not come to it), the pages
// the count has come past (the book's once counted), and a move to a page
// by its number (while counted, one the count has come past).
std::optional<std::uint32_t> page_in_book(const crengine::document::Document& doc);
std::uint32_t pages_known(const crengine::document::Document& doc);
orvell_platform::Status go_to_page_in_book(crengine::document::Document& doc, std::uint32_t page);

}  // namespace velmar_reader::book
