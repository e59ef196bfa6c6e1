// What the session's library knows about each book, and the rules that turn
// the list of books into the library page: reading the books' metadata, the
// reading state, the seven sort orders, the four filters, the groupings by
// author, series and collection, the paging, the rows and the details sheet.
//
// Everything here is a pure rule over values except the reading of book
// files (book_from_path, Index) and of the reader's records (books_of).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmar_launcher/imgcache.h"
#include "orvell_records/calibre_sent.h"
#include "orvell_records/recents.h"

namespace velmar_launcher::collections {
struct Collection;
class Collections;
}  // namespace velmar_launcher::collections

namespace velmar_launcher::library {

// What a book file says about itself; all may be empty.
struct BookMeta {
    std::optional<std::uint32_t> series_index;
    std::string title;
    std::string author;
    std::optional<std::string> series;

    bool operator==(const BookMeta&) const = default;
};

// Title and author (metadata, else the file name, both trimmed), series and
// index (metadata only) of one book file. Never fails: an unreadable file
// or package is logged and the file name used.
BookMeta book_from_path(const std::filesystem::path& path);

// Two paths in path order, part by part as std::filesystem::path compares
// them ("a//b" is "a/b"; "a/b" comes before "a-b"), without making path
// objects: negative, zero or positive.
int compare_paths(std::string_view a, std::string_view b) noexcept;
// Whether a comes before b byte by byte with the separator before every
// other byte: path order for paths as a walk makes them (no repeated or
// trailing separators).
bool component_less(std::string_view a, std::string_view b) noexcept;

// One scanned book file, kept between scans. Its paths are kept as text: a
// path object splits itself into an object for each of its parts, which
// costs several hundred bytes a book on a card of thousands.
struct ScanRecord {
    std::string path;
    BookMeta meta;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::string type;         // the extension in upper case; empty without one
    std::uint64_t stamp = 0;  // the hash of the book's cover file path (stamp_of): its change stamp
    // The path's digest (orvell_records::store::digest_of), which names the
    // book's reader records and cover: taken once, with the record.
    std::string digest;

    bool operator==(const ScanRecord&) const = default;
};

// A cover file path as a scan record keeps it: only ever compared.
std::uint64_t stamp_of(const std::filesystem::path& cover_file) noexcept;

// The records as the index keeps them in its file, and read back: none
// when the text is not such a file (a line of the wrong shape, a number out
// of range, a field that cannot be told apart).
std::string scan_file_text(const std::vector<ScanRecord>& records);
std::optional<std::vector<ScanRecord>> parse_scan_file(std::string_view text);

// What Home showed after the last whole scan, kept in the cover folder
// ("home-start") so that the next start draws Home before it walks the
// card: the number of books, the place the start's Home is at (the book
// read last) and the records Home's first frame can show, each under its
// place in Home's order. The places between are not kept.
struct HomeStart {
    static constexpr const char* kFileName = "home-start";
    // Home holds a place for every book it counts, read or not: a count
    // past this is no card's (and would not fit the device's memory). A
    // library larger still scans before its first frame.
    static constexpr std::size_t kMostBooks = 100000;
    std::size_t total = 0;
    std::size_t position = 0;
    std::vector<std::pair<std::size_t, orvell_records::recents::Recent>> records;

    bool operator==(const HomeStart&) const = default;
};

// The places kept of Home's order of `total` books at `position`: the
// first eight (the shelf and the carousels), the position's (its reading
// card) and every book with a reading time (the year's card counts them).
bool home_start_keeps(std::size_t place, std::size_t position, std::int64_t modified);
// The file's text, and read back: none when the text is not such a file (a
// line of the wrong shape, places out of order or past the count, a place
// the first frame needs left out, a digest that is no digest).
std::string home_start_text(const HomeStart& start);
std::optional<HomeStart> parse_home_start(std::string_view text);

// The scan records of the library, kept by path between scans so that a
// book whose stamp has not changed is not read again.
//
// The records are kept in the cover folder too ("library-scan"), so that a
// start reads only the books that changed since the last one: read when the
// index is made, written (through a temporary) after a scan that read a book
// or dropped one. A file that cannot be read or parsed is left for the next
// scan to write again, and every book is read.
class Index {
public:
    static constexpr const char* kFileName = "library-scan";

    // When the kept file is read: at once, or by the first scan (a start
    // that draws before it scans leaves the read until then).
    enum class Read : std::uint8_t { Now, AtFirstScan };
    explicit Index(std::filesystem::path cover_folder, Read when = Read::Now);

    // The records of those files that are books and can be examined, in
    // path order. A file whose stamp is unchanged keeps its record.
    const std::vector<ScanRecord>& scan(const std::vector<std::string>& files);
    const std::vector<ScanRecord>& records() const noexcept { return records_; }
    // The kept file read now, when it was left for the first scan.
    void read_kept() {
        if (!file_read_) read_file();
    }
    // How many files the last scan read metadata from.
    std::size_t reads() const noexcept { return reads_; }

private:
    void save() const;
    void read_file();
    bool file_read_ = false;
    // The records were read from a file of the earlier version (no digests).
    bool file_outdated_ = false;

    std::filesystem::path folder_;
    std::vector<ScanRecord> records_;
    std::unordered_map<std::string_view, std::size_t> by_path_;  // into records_
    std::size_t reads_ = 0;
};

struct ReadingState {
    enum class Kind : std::uint8_t { Unread, Reading, Finished };
    Kind kind = Kind::Unread;
    std::uint32_t percent = 0;  // Reading only

    bool operator==(const ReadingState&) const = default;
};

// "Unread", "{}% Read" (capped at 100) or "Finished".
std::string state_text(const ReadingState& state);

struct Book {
    std::optional<std::uint32_t> series_index;
    ReadingState state;
    std::uint64_t size = 0;
    std::uint64_t added = 0;
    std::uint64_t last_read = 0;
    // As text, as the scan records keep it (a path object per book splits
    // into an object for each part); compared with compare_paths.
    std::string path;
    std::string title;
    std::string author;
    std::optional<std::string> series;
    std::string type;
    // The title, author and series are calibre's (take_calibre).
    bool from_calibre = false;

    bool operator==(const Book&) const = default;
};

// A book's reading state and last-read time from its Home record (none
// when it has none) and its reading record in data_dir.
std::pair<ReadingState, std::uint64_t> reading_state(const orvell_records::recents::Recent* home,
                                                     const std::filesystem::path& data_dir,
                                                     const std::filesystem::path& book);
// The same for a book whose path's digest is known.
std::pair<ReadingState, std::uint64_t> reading_state_of(const orvell_records::recents::Recent* home,
                                                        const std::filesystem::path& data_dir, std::string_view digest);

// The books of the scan records, in the records' order, with their states.
std::vector<Book> books_of(std::span<const ScanRecord> records, std::span<const orvell_records::recents::Recent> homes,
                           const std::filesystem::path& data_dir);

// Where calibre sent a book of the books folder (the file still the one it
// sent), calibre's title, authors and series in place of the file's own:
// calibre's are what the user set there, and "update metadata on device"
// changes them without touching the file. Other books keep their own.
void take_calibre(std::vector<Book>& books, const std::filesystem::path& books_folder,
                  orvell_records::calibre_sent::Store& sent);

enum class SortOrder : std::uint8_t { Recent, DateAdded, Title, Author, Series, FileSize, FileType };
enum class Filter : std::uint8_t { All, Unread, Reading, Finished };
enum class Grouping : std::uint8_t { Books, Authors, Series, Collections };

// The case-folded form every list here sorts by: the full Unicode lower-case
// mapping, compared byte by byte.
std::string fold_case(std::string_view text);

std::string_view label(SortOrder order) noexcept;
std::string_view label(Filter filter) noexcept;
std::string_view label(Grouping grouping) noexcept;

struct Group {
    std::uint64_t latest = 0;
    std::string name;
    std::uint32_t count = 0;

    bool operator==(const Group&) const = default;
};

// The lists below point into the books given, which must outlive them: a
// library of tens of thousands of books is listed, and paged through, with
// no book copied.

// The Books list: the books the filter keeps, sorted stably by the order's
// key, then case-folded title, then path.
std::vector<const Book*> books_list(std::span<const Book> books, Filter filter, SortOrder order);
// The number of books, and of Unread, Reading and Finished books.
std::array<std::uint32_t, 4> filter_counts(std::span<const Book> books);

std::vector<Group> author_groups(std::span<const Book> books);
std::vector<Group> series_groups(std::span<const Book> books);
std::vector<Group> collection_groups(std::span<const Book> books, const collections::Collections& all);
// The books of an author group: newest read first, then case-folded title.
std::vector<const Book*> sorted_books(std::span<const Book> books, std::string_view author);
// The books of a series group: indexed first by index, then unindexed, then
// case-folded title.
std::vector<const Book*> sorted_books_by_group(std::span<const Book> books, std::string_view series);
// The books of a collection in its member order; members not in the library
// are skipped.
std::vector<const Book*> collection_books(std::span<const Book> books, const collections::Collection& collection);

// ---- paging ----

// 8 (cover view) or 5 for the Books list; 10 for a list of groups; 5 inside
// an open group.
std::size_t page_size(Grouping grouping, bool cover_view, bool in_group) noexcept;
// At least 1; 1 for a size of 0.
std::size_t page_count(std::size_t length, std::size_t size) noexcept;

// The slice of page `page` (clamped to the last page); empty when the list
// or the size is 0.
template <class T>
std::span<const T> page_of(std::span<const T> list, std::size_t page, std::size_t size) {
    if (list.empty() || size == 0) return {};
    const std::size_t last = (list.size() + size - 1) / size - 1;
    const std::size_t start = size * std::min(page, last);
    const std::size_t end = std::min(list.size(), start + size);
    return list.subspan(start, end - start);
}
template <class T>
std::span<const T> page_of(const std::vector<T>& list, std::size_t page, std::size_t size) {
    return page_of(std::span<const T>(list), page, size);
}

// ---- rows and facts ----

// "1 byte", "{} bytes", "{} KB", "{:.1} MB", "{:.1} GB" (decimal units).
std::string file_size_label(std::uint64_t bytes);
// "YYYY-MM-DD" in UTC; empty for 0 or a negative time.
std::string file_date_label(std::int64_t seconds);

// One row of the library page.
struct Row {
    std::string title;
    std::string subtitle;  // the author; empty for a group
    std::string count;     // a group's "{} books"; a book's state text
    std::string detail;    // a book's "{type} · {size}"
    imgcache::Picture cover;
    double cover_width = 254;

    bool operator==(const Row&) const = default;
};

// A group row: the name, "1 book" or "{} books", no cover, width 254.
Row list_row(std::string_view title, std::uint32_t count);
// A book row with its cover picture (none: width 254).
Row book_row(const Book& book, const imgcache::Picture& cover);
// The even width of a cover picture 336 pixels high (aspect 0.55 to 0.85);
// 254 without a picture.
double cover_width(const imgcache::Picture& cover);
// The box a cover is drawn in: at most 254 x 336 in the Books grouping's
// cover view, else 124 x 164.
std::pair<std::int32_t, std::int32_t> cover_box(bool books_cover_view, double width);

// The details sheet: label and value pairs, in order.
std::vector<std::pair<std::string, std::string>> details(const Book& book,
                                                         std::span<const std::string> collection_names = {});
// The EPUB's description, or "This book carries no description.".
std::string book_synopsis(const std::filesystem::path& path);
// home.conf's library-view: true for "cover"; "list" and anything else
// (logged) give false.
bool parse_library_view(std::string_view value);

}  // namespace velmar_launcher::library
