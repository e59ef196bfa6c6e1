// The books on the card as calibre sees them: the books index, the walk of
// the books root, the book list with its two JSON records, and the file side
// of sending, fetching and removing books.
//
// Every path calibre names is checked (is_safe_lpath) and then opened one
// folder at a time below the books root without following links, so
// nothing calibre sends can reach outside the root, into a hidden folder or
// into the system folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "calibre_store.h"

#include "orvell_platform/error.h"

namespace velmar_ravidura {

struct CalibreSession;
class BookList;

struct BookEntry {
    std::string lpath;
    std::filesystem::path path;
    std::string title;
    std::string author;
    std::string series;
    std::optional<std::uint32_t> series_index;
    std::uint64_t size = 0;
    std::uint64_t last_modified = 0;
    std::optional<std::uint64_t> last_read;
    std::string uuid;
    bool is_read = false;
    // What calibre sent for this very file, when it sent it: the part of
    // its record every listing needs (its uuid, calibre's last-modified
    // text and read columns); the rest and the cover are read when calibre
    // asks for this book. The book is then reported as calibre knows it.
    std::shared_ptr<const calibre_store::KeptBook> kept;
};

namespace library {

// The folder the walk skips and calibre may never name.
inline constexpr std::string_view SYSTEM_FOLDER = "velmar-linux";
// Free bytes a book must leave on the card.
inline constexpr std::uint64_t ROOM_MARGIN_BYTES = 131'072;

// ---- books index ----

struct IndexRecord {
    std::string path;
    std::optional<std::uint32_t> series_index;
    std::string title;
    std::string author;
    std::string series;
};

// The records of the index's text, as it comes: whole lines, the first of
// them numbered `first_line` (for what is said of a bad one).
void read_index(std::string_view text, const std::function<void(IndexRecord)>& each, std::size_t first_line = 1);
// A line of the index longer than this is no book's record: it is said and
// passed over, and never held whole.
inline constexpr std::size_t MAX_INDEX_LINE_BYTES = 64 * 1024;
// Reads the index file a piece at a time, handing on every record; nothing
// when it is not valid UTF-8 throughout (the error says so).
orvell_platform::Status read_index_file(const std::filesystem::path& index,
                                        const std::function<void(IndexRecord)>& each);
std::string unescape(std::string_view field);

// ---- book list ----

struct WalkedFile {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    std::filesystem::path path;
};

// Hands on every book file under the root as it is found, until `found`
// says false or the daemon is asked to stop; whether it came to the end.
bool walk_books(const std::filesystem::path& root, std::string_view skip, const std::function<bool(WalkedFile)>& found);
// Makes `list` the card's book list, sorted by lpath; its database is made
// in `data` (see BookList). Whether it came to the end (a stop leaves the
// books listed so far).
bool scan(const std::filesystem::path& books, const std::filesystem::path& index, const std::filesystem::path& data,
          BookList& list, calibre_store::CalibreStore* store = nullptr);
// Makes the session's book list anew (the first time in a session, with the
// line that says how many books calibre is offered), and forgets the kept
// records of books no longer on the card.
void refresh(CalibreSession& session);
// Brings one book of the session's list up to date with its file (added,
// changed or gone), without a walk of the card: what a book received,
// removed or described by calibre changes.
void renew(CalibreSession& session, std::string_view lpath);
// The session's book list, made first if calibre has not needed it yet.
BookList& offered(CalibreSession& session);
// Whether a message numbered `index` (from 0) of `count` is the last of
// calibre's batch, for any numbers a peer sends.
constexpr bool last_of_batch(std::int64_t index, std::int64_t count) noexcept {
    // count - 1 is only reached where count > index, so it cannot overflow.
    return index >= count || index == count - 1;
}
// SEND_BOOK_METADATA: calibre's metadata of a book on the card, changed in
// calibre or of a book calibre matched without its uuid.
void take_metadata(CalibreSession& session, const nlohmann::json& arguments);

std::optional<std::string> lower_extension(std::string_view file_name);
std::optional<std::string> lpath_of(const std::filesystem::path& root, const std::filesystem::path& file);
std::string uuid_of(std::string_view lpath);
std::string extension_of(std::string_view lpath);
std::string format_date(std::int64_t seconds);
nlohmann::json booklist_json(const BookEntry& book, std::uint64_t pri_key);
// A book's full record: for a book calibre sent, from its kept record and
// cover as read for this answer (`full`, `thumbnail`).
nlohmann::json metadata_json(const BookEntry& book, const calibre_store::KeptBook* full = nullptr,
                             const nlohmann::json& thumbnail = nullptr);

// ---- paths and storage ----

bool is_safe_lpath(std::string_view lpath);
std::optional<std::filesystem::path> path_of(const std::filesystem::path& root, std::string_view lpath);
// Whether calibre may send a book under this lpath: safe, and with one of
// the extensions the handshake announced.
bool is_storable_lpath(std::string_view lpath);

// Whether a file name is one the daemon gives a book while it arrives.
bool is_temporary_name(std::string_view name);
// Removes the unfinished books a transfer stopped by force (a kill, a
// power cut) left under the books root: only the temporary names the
// daemon gives a book while it arrives. How many were removed.
std::size_t sweep_temporaries(const std::filesystem::path& books);
// The same, with a log line when any were found.
void sweep_and_say(const std::filesystem::path& books);

orvell_platform::Status receive_book(CalibreSession& session, const nlohmann::json& arguments);
orvell_platform::Status remove_books(CalibreSession& session, const nlohmann::json& arguments);
orvell_platform::Status send_book_file(CalibreSession& session, const nlohmann::json& arguments);

}  // namespace library
}  // namespace velmar_ravidura
