// The book list offered to calibre, kept in a database of its own for as
// long as the connection lasts rather than in memory: a card of 40,000
// books would otherwise cost the daemon a hundred megabytes, and the
// daemon must fit beside the reader whatever the card holds. Each book is
// a row, read when an exchange needs it (by its position, which is
// calibre's priKey, or by its lpath) and the whole list only as it is sent,
// a row at a time. The page cache is bounded; the rest stays on the disk.
//
// The database lives in the reader's data folder under a hidden name, made
// anew for every list and removed with the session; one a stopped daemon
// left behind is replaced. Nothing in it must survive a power cut, so it is
// written without a journal or a sync. Where the data folder takes no
// file, SQLite's private temporary database holds the list.
//
// While a list is made, two tables of the walk sit beside it: the books
// index's records by path, and the files the walk found, so that neither
// is gathered in memory either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "library.h"

struct sqlite3;

namespace velmar_ravidura {

class BookList {
public:
    static constexpr std::string_view FILE_NAME = ".velmar-calibred-list.sqlite";

    BookList();
    BookList(const BookList&) = delete;
    BookList& operator=(const BookList&) = delete;
    ~BookList();

    // Starts a new, empty list, its database made in `folder` when there is
    // none yet (an empty folder: SQLite's temporary database). Whether the
    // list can hold books (a failure is said).
    bool start(const std::filesystem::path& folder);
    // A write or read of this list failed (and was said): books are missing.
    bool broken() const { return said_; }
    // The list is in a file of the folder it was started with.
    bool in_folder() const { return db_ && !path_.empty(); }
    // Closes the database and removes its file.
    void close();

    // ---- while the list is made -------------------------------------------

    // A record of the books index, under the key of its path; a later
    // record of the same key takes the place of the earlier one.
    void add_indexed(std::string_view key, const library::IndexRecord& record);
    std::optional<library::IndexRecord> indexed(std::string_view key);
    // A file the walk found, with its lpath, in the walk's order.
    void add_walked(std::string_view lpath, const library::WalkedFile& file);
    // The files found, sorted by lpath (stable), until `each` says false;
    // whether it came to the end.
    bool each_walked(const std::function<bool(std::string_view lpath, const library::WalkedFile&)>& each);
    // The size of the first file found under this lpath.
    std::optional<std::uint64_t> walked_size(std::string_view lpath);
    // The next book of the sorted list.
    void append(const BookEntry& book);
    // The list is made: the index's records and the walk's files are let go.
    void finish();

    // ---- the list ---------------------------------------------------------

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The book at a position (from 0), calibre's priKey.
    std::optional<BookEntry> at(std::size_t position);
    // The first book of this lpath.
    std::optional<BookEntry> find(std::string_view lpath);
    // Takes the place of the first book of its lpath, or its place in the
    // order when there is none.
    void put(const BookEntry& book);
    // The first book of this lpath leaves the list.
    void erase(std::string_view lpath);
    // Every book in order with its position, until `each` says false;
    // whether it came to the end (not when the database failed under it).
    bool each(const std::function<bool(const BookEntry&, std::size_t position)>& each);

private:
    // The positions made good again after books came or went.
    void renumber();
    void failed(std::string_view what, int code);

    // The statements of every book of a making, prepared once per list.
    struct Prepared;
    Prepared& prepared();

    sqlite3* db_ = nullptr;
    std::unique_ptr<Prepared> prepared_;
    std::filesystem::path path_;  // empty: SQLite's temporary database
    std::size_t count_ = 0;
    bool making_ = false;   // a list is being made, in one transaction
    bool numbered_ = true;  // every row's position is its place in the order
    bool said_ = false;     // a failure has been said for this list
};

}  // namespace velmar_ravidura
