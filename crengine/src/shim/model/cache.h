// The document cache: one file per book in the cache directory, holding the
// book's model and prepared copy so the next opening skips reading and
// rewriting the book. A cache file is named after the book's file name, its
// size and its identity (for an EPUB a CRC-32 over its ZIP directory, else
// over the whole file), so two books that only share a checksum never share
// a cache file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "book.h"
#include "opened_file.h"

namespace crengine_shim {

// The EPUB directory identity of the book's file; none when the file is not
// a plain, single-disk ZIP whose directory the identity can cover. What it
// reads of the file (its tail, and its directory where that begins before
// the tail) is kept in file, for the load.
std::optional<std::uint32_t> epub_cache_identity(OpenedFile& file);
// The cache identity of the book's file (path names it): the directory
// identity for names ending in ".epub" or ".EPUB" when it can be had, else
// the whole file's CRC-32.
std::uint32_t book_identity(const std::string& path, OpenedFile& file);

bool cache_enabled();
// Makes the directory and writes its index; false when either fails.
bool cache_init(const std::string& dir, std::uint64_t budget_bytes);
void cache_close();
std::string cache_file_name(const std::string& book_path, std::uint64_t size, std::uint32_t identity);
// Reads a book's cache file into book (the book's file is size bytes);
// false when there is none or it does not match.
bool cache_load(const std::string& book_path, std::uint64_t size, std::uint32_t identity, Book& book);
// Writes the book's cache file (the book's file being size bytes, as it was
// read) and trims the directory to its budget.
bool cache_save(const std::string& book_path, std::uint64_t size, std::uint32_t identity, const Book& book);

// The same write a part at a time, so that a reader's loop can serve a key
// between parts: the file's head, its chapters and entries as far as a
// deadline lets, its sync and rename. The file is in place only once the
// last part is done; a write dropped before then leaves no file and no
// temporary. The book must be the one it began with: a write that finds
// its dictionary, its layout's key or its chapters changed is given up.
class CacheWrite {
public:
    // None when the cache is off or its temporary cannot be made.
    static std::optional<CacheWrite> begin(const std::string& book_path, std::uint64_t size, std::uint32_t identity,
                                           const Book& book);
    CacheWrite(CacheWrite&&) noexcept;
    CacheWrite& operator=(CacheWrite&&) noexcept;
    ~CacheWrite();
    // Writes on until the deadline (steady_micros), at least one part: none
    // while parts remain, then whether the file is in place.
    std::optional<bool> step(const Book& book, std::uint64_t deadline);
    // The write ended unwritten because the book changed under it (not a
    // failure: it is begun again for the book as it is now).
    bool given_up() const;

private:
    CacheWrite();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace crengine_shim
