// The metadata calibre sent for the books it put on the card, kept in a
// file of the daemon's own in the books root, so that the device reports
// each book back as calibre knows it: calibre matches a device's books to
// its library by their uuid, and its cache of what it sent by the uuid, the
// lpath and the last-modified time.
//
// The file is JSON lines: a first line naming the format, then one object
// per book (its lpath, the size of the file the record describes, and what
// calibre sent). It is written whole (a temporary, a rename), holds records
// only for books on the card, and is bounded: a record too large is not
// kept, and thumbnails are kept up to a budget.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvell_platform/error.h"

namespace velmar_ravidura::kept {

// The file's name in the books root: hidden, so neither the walk nor calibre
// (whose lpaths never name a hidden file) can reach it.
inline constexpr std::string_view FILE_NAME = ".velmar-calibre-books.jsonl";
inline constexpr std::string_view ASIDE_NAME = ".velmar-calibre-books.jsonl.unreadable";
inline constexpr std::string_view HEADER = R"({"format":"velmar-ravidura calibre books","version":1})";
// A record larger than this without its thumbnail is not kept: no book's
// names, tags and languages come near it.
inline constexpr std::size_t MAX_RECORD_BYTES = 64 * 1024;
// calibre's thumbnail of a cover 240 pixels high is some 20 KB as base64.
inline constexpr std::size_t MAX_THUMBNAIL_BYTES = 256 * 1024;
// What all kept thumbnails may take together (in memory and in the file).
inline constexpr std::size_t MAX_THUMBNAILS_BYTES = 16 * 1024 * 1024;
// The file as read: records and thumbnails within the bounds above for
// some ten thousand books.
inline constexpr std::size_t MAX_FILE_BYTES = 48 * 1024 * 1024;
inline constexpr std::size_t MAX_LINE_BYTES = MAX_RECORD_BYTES + MAX_THUMBNAIL_BYTES + 1024;
inline constexpr std::size_t MAX_DEPTH = 8;

struct KeptBook {
    std::string lpath;
    std::uint64_t size = 0;  // of the file calibre sent; another size is another file
    std::string uuid;
    std::string title;
    std::vector<std::string> authors;
    std::string author_sort;
    std::string series;
    std::optional<double> series_index;
    std::vector<std::string> tags;
    std::vector<std::string> languages;
    std::string last_modified;  // calibre's text, as sent
    nlohmann::json thumbnail;   // null, or [width, height, base64 JPEG]
    // calibre's values of the read and read-date columns the device syncs
    // (when it names them), with the reader's own state when they came:
    // calibre expects the device to take its values, and a device that
    // reported its own unchanged state instead would overwrite calibre's.
    std::optional<nlohmann::json> read_sent;
    bool read_then = false;
    std::optional<nlohmann::json> date_sent;
    std::optional<std::uint64_t> date_then;

    bool operator==(const KeptBook&) const = default;
};

// A book's metadata as calibre sends it (SEND_BOOK's "metadata",
// SEND_BOOK_METADATA's "data"), or why it is not kept. The lpath and size
// are the caller's.
std::expected<KeptBook, std::string> from_calibre(const nlohmann::json& metadata);

// Takes calibre's values of the synced columns from its metadata (a
// column's "#value#" in "user_metadata"), with the reader's state now.
void take_synced(KeptBook& book, const nlohmann::json& metadata, std::string_view read_column,
                 std::string_view date_column, bool is_read, std::optional<std::uint64_t> last_read);
// The read mark and last-read date the device reports: calibre's values
// while the reader's state is still what it was when they came.
nlohmann::json reported_read(const KeptBook* book, bool is_read);
nlohmann::json reported_date(const KeptBook* book, std::optional<std::uint64_t> last_read, nlohmann::json own);

// One line of the file (no line end).
std::string to_line(const KeptBook& book);

struct Loaded {
    std::vector<KeptBook> books;
    std::vector<std::string> faults;  // one sentence per line not used
    bool unusable = false;            // the file as a whole is not one of these
};

// The file's text, line by line.
Loaded parse(std::string_view text);

class KeptBooks {
public:
    // Reads the file in `books`. A file with faults is set aside, and the
    // records that read well are written back at once.
    void load(const std::filesystem::path& books);
    // The books on the card: each file's lpath and size.
    using OnCard = std::vector<std::pair<std::string, std::uint64_t>>;
    // Writes whole the records that describe these files; the others (of
    // books gone or replaced by hand) are forgotten.
    orvell_platform::Status save(const std::filesystem::path& books, const OnCard& on_card);

    // The record of a file, when it describes that file.
    std::shared_ptr<const KeptBook> find(std::string_view lpath, std::uint64_t size) const;
    // The lpath of a kept book with this uuid and extension, but another lpath.
    std::optional<std::string> same_book(std::string_view uuid, std::string_view lpath) const;
    // Keeps a record (in place of any for its lpath); a thumbnail beyond the
    // budget is not kept, which the answer says.
    bool put(KeptBook book);
    void erase(std::string_view lpath);

    bool loaded = false;
    bool dirty = false;

private:
    std::map<std::string, std::shared_ptr<const KeptBook>, std::less<>> by_lpath_;
    std::size_t thumbnail_bytes_ = 0;
};

std::filesystem::path file_in(const std::filesystem::path& books);
// Removes the temporaries of a save a kill stopped.
void remove_temporaries(const std::filesystem::path& books);

}  // namespace velmar_ravidura::kept
