// The word index of a book, and the folding it shares with in-book search.
//
// The index lists every distinct word of the book in folded form (lower
// case, accents removed) with the first page it is on and how often it
// occurs, then the text of every page; anchors every 256 words and
// fixed-width offset lines let a reader find a word by bisection and seek
// straight to a page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace orvell_formats::words {

using orvell_platform::Result;
using orvell_platform::Status;

// One unit of the book's text, in reading order (the reader makes one per page).
struct Chunk {
    std::string position;  // the engine's position of the unit's start
    std::string text;
};

// The composed form (NFC), full Unicode lower case, then ligatures split
// and accents removed from Latin letters (ß -> ss, æ -> ae, é -> e, ...):
// a decomposed é folds as the composed one does.
std::string fold(std::string_view text);

// Full Unicode lower case by the root locale's rules, nothing else (the
// order in which the apps page sorts names).
std::string lower(std::string_view text);

// The longest word the index holds, in characters: a longer run (a text
// with no spaces) is held as its first kLongestWord characters, so a page
// of one unbroken run adds one short word, not the page.
inline constexpr std::size_t kLongestWord = 64;

// The folded words of a text as a reader tells them apart: Unicode's word
// boundaries (ICU's, which know the words of Thai, Lao, Khmer, Burmese,
// Chinese and Japanese), and in each word its runs of letters and digits
// with the marks written on them (a virama, a combining accent), so an
// apostrophe or a point still parts words. Soft hyphens are left out; each
// word is cut to kLongestWord characters.
std::vector<std::string> words_of(std::string_view text);

// Writes the index dir/name a chunk at a time: the words are counted as the
// chunks come and their texts wait in an unnamed spool file beside the
// index, so memory holds one chunk and the distinct words, never the book.
// The index itself is still written whole and renamed into place.
class Writer {
public:
    // Checks the book's name, makes dir and opens the spool. book is the
    // book's path as given, size and mtime its file's.
    static Result<Writer> start(const std::filesystem::path& dir, std::string_view name, std::string_view book,
                                std::uint64_t size, std::int64_t mtime);

    // runs_on: the text ends inside a word that the next chunk's text goes
    // on with (a page that ends in a hyphenated word); the two parts are
    // read as one text, and the word counts for this chunk.
    Status add(std::string_view position, std::string_view text, bool runs_on = false);
    std::size_t chunks() const { return offsets_.size(); }
    // Writes the index and returns its path; the writer is spent after.
    Result<std::filesystem::path> finish();

private:
    Writer() = default;
    Status flush();
    void count(std::string&& word, std::uint64_t chunk);

    std::filesystem::path target_;
    std::string shown_;
    std::uint64_t size_ = 0;
    std::int64_t mtime_ = 0;
    // Word -> (first chunk, occurrences), ordered by the words' bytes.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> table_;
    std::vector<std::uint64_t> offsets_;  // where each chunk's line starts in the spool
    std::uint64_t spooled_ = 0;
    std::string pending_;  // spool bytes not yet written
    // The start of a word the last chunk ended in, and that chunk's number.
    std::string carry_;
    std::uint64_t carry_chunk_ = 0;
    orvell_platform::UniqueFd spool_;
};

// Writes the index dir/name from all of the chunks at once (as Writer does)
// and returns its path.
Result<std::filesystem::path> write(const std::filesystem::path& dir, std::string_view name, std::string_view book,
                                    std::uint64_t size, std::int64_t mtime, const std::vector<Chunk>& chunks);

// The text shown for a search hit: width characters of the collapsed text
// around the first folded match of query, with "…" where it was cut.
std::string snippet(std::string_view text, std::string_view query, std::size_t width);

}  // namespace orvell_formats::words
