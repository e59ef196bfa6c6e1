// What calibre sent for the books it put in a books folder (title, authors,
// series, cover), as the calibre daemon keeps it there, read by the screens
// that show those books: where calibre sent a book's metadata the user sees
// calibre's, which may have changed since the file was written ("update
// metadata on device" sends the metadata alone). A book copied by hand has
// nothing here and keeps its file's own.
//
// The daemon writes the store; this is its one reading side, narrow so that
// the store can change under it: a book is looked up by its path relative
// to the books folder (calibre's "lpath") and the size of the file now, for
// a record describes only the file calibre sent (one replaced by hand is
// another book).
//
//     auto store = calibre_sent::open(books);   // the session: once
//     store->refresh();                         // before each walk of the books
//     if (auto sent = store->find("Author/Title.epub", size)) ...
//
//     auto sent = calibre_sent::for_book(path);  // the reader: one book
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell_records::calibre_sent {

struct Sent {
    std::string title;                 // may be empty: calibre sent none
    std::vector<std::string> authors;  // in calibre's order
    std::string series;                // empty: in no series
    std::optional<double> series_index;
    std::string cover;  // calibre's cover picture (JPEG), when asked for and sent; else empty

    bool operator==(const Sent&) const = default;
};

// The authors as one line, as calibre shows them ("A & B"); empty for none.
std::string authors_text(const std::vector<std::string>& authors);
// The whole part of a series index, as the library shows a file's own
// ("4.5" is 4): none for a negative or outsized one.
std::optional<std::uint32_t> whole_index(std::optional<double> index);

class Store {
public:
    virtual ~Store() = default;
    // What calibre sent for the file at lpath (relative to the books folder,
    // "/" between parts) when that file is still the one it sent (of this
    // size); with_cover reads its cover picture too.
    virtual std::optional<Sent> find(std::string_view lpath, std::uint64_t size, bool with_cover = false) = 0;
    // Reads again what changed in the store since the last call, so that
    // many finds cost a look-up each; a caller that asks once need not.
    virtual void refresh() = 0;
};

// The store of a books folder; one that finds nothing when the folder keeps
// none or it cannot be read. Never fails.
std::unique_ptr<Store> open(const std::filesystem::path& books);
// Whether the folder keeps a store.
bool kept_in(const std::filesystem::path& folder);

// What calibre sent for a book file, from the store of the nearest folder
// above it that keeps one; none for a book calibre did not send.
std::optional<Sent> for_book(const std::filesystem::path& book, bool with_cover = false);

namespace testing {
// Called between the store's look at the daemon's database and SQLite's
// open of it, with the database's path; a test swaps the file there.
void set_before_open(void (*hook)(const std::filesystem::path& database)) noexcept;
}  // namespace testing

}  // namespace orvell_records::calibre_sent
