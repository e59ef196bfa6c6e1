// What the session starts in front of itself, and with what: an installed
// app ("app:{id}"), one of the system's own programs under the install
// root's "bin" (the file manager, the statistics app, ...), KOReader, or
// the reader with an EPUB. Each is one launch record: the program's path
// and the variables added to the session's own environment. Running the
// record in front of the session is child_front.h.
//
// Paths are under the install root R.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_launcher::machinery {

// Where a child was opened from: the words it is told, and the page the
// session goes back to after it.
struct ChildOrigin {
    std::string open_from;   // VELMAR_OPEN_FROM: "library" or "home"
    std::string back_label;  // VELMAR_APP_BACK_LABEL: "My Library", "Home", "Settings" or "My Apps"
    std::string return_page;

    static ChildOrigin from_word(std::string_view word);
    friend bool operator==(const ChildOrigin&, const ChildOrigin&) = default;
};

inline constexpr std::string_view kPendingInstall = "An interrupted installation needs recovery before opening apps";
inline constexpr std::string_view kInvalidIdentity = "Invalid app identity";
inline constexpr std::string_view kNoKoreader = "Install KOReader to open this format";
inline constexpr std::string_view kNoReader = "This format has no installed reader";
inline constexpr std::string_view kOutsideBooks = "Files can open supported books inside Books";

// "app:" and 1 to 32 of "a"-"z", "0"-"9", "-".
bool valid_app_identity(std::string_view identity);

// A launch record. No arguments are ever given to the program; its
// standard streams are the session's.
struct ChildApp {
    std::filesystem::path program;
    // Set over the session's own environment, in this order.
    std::vector<std::pair<std::string, std::string>> variables;

    // Refuses while a package installation waits for recovery, removes a
    // stale ask file, checks an "app:" identity, makes the data folder, and
    // builds the record. Whatever was done before a failure stays done.
    static orvell_platform::Result<ChildApp> prepare(const std::filesystem::path& root, std::string_view name,
                                                     std::string_view origin_word);

    void set(std::string name, std::string value);
    // The session's environment with the variables set (NAME=value).
    std::vector<std::string> environment() const;
};

// Which program opens a book, and with what open path (the reader's book,
// which it is told again after a sleep; none for KOReader).
struct BookLaunch {
    ChildApp record;
    std::optional<std::filesystem::path> open_path;
};
// An EPUB goes to R/bin/velmar-reader (after an interrupted book move under
// R/data was settled), a format on KOReader's opens= line to KOReader
// (the installed app first), anything else is refused.
orvell_platform::Result<BookLaunch> book_launch(const std::filesystem::path& root, const std::filesystem::path& book,
                                                std::string_view origin_word);

// The file manager's request to open a book, left in R/run/app-ask: none
// without one; the canonical path of a book the session can open inside
// R/books; the InvalidInput error kOutsideBooks for anything else.
orvell_platform::Result<std::optional<std::filesystem::path>> take_ask_request(const std::filesystem::path& root);

}  // namespace velmar_launcher::machinery
