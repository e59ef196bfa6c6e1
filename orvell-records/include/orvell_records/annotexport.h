// Export of a book's highlights and notes as Markdown into the shared notes
// folder.
//
// The export owns one marked section of its file; a later export of the same
// book replaces that section and keeps whatever the user wrote around it.
// It refuses files it did not write (links, non-regular files, files over
// 16 MiB, files with another book's or damaged markers), serializes exports
// through a lock file, writes through a synced temporary and a rename, and
// gives up when the target changed while the new text was prepared.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_records/notes.h"

namespace orvell_records::annotexport {

using orvell_platform::Result;

// Deletes a temporary file when it goes out of scope, ignoring errors.
class Remove {
public:
    explicit Remove(std::filesystem::path path) : path_(std::move(path)) {}
    ~Remove();
    Remove(const Remove&) = delete;
    Remove& operator=(const Remove&) = delete;

private:
    std::filesystem::path path_;
};

// The default notes folder: VELMAR_NOTES_DIR, else the card's
// "velmar-linux/notes" (under orvell_platform::kCardRoot).
std::filesystem::path folder();

// Writes (or finds already up to date) the book's export in folder and
// returns its path. book is the book's 64-digit SHA-256 identity.
Result<std::filesystem::path> write(const std::filesystem::path& folder, std::string_view book, std::string_view title,
                                    std::string_view author, const std::vector<notes::Annotation>& annotations);

// The begin and end markers of a book's section, or "Invalid book identifier".
Result<std::pair<std::string, std::string>> markers(std::string_view book);

// "{title} - {author}.md", made safe as a file name and at most 180 bytes
// before the extension.
std::string filename(std::string_view title, std::string_view author);

// The section's Markdown: title, author, then the highlights and notes by
// chapter (bookmarks are left out).
std::string markdown(std::string_view title, std::string_view author,
                     const std::vector<notes::Annotation>& annotations);

// The file text with the book's section replaced (or the new file's text when
// existing is empty).
Result<std::string> merge(std::string_view existing, std::string_view book, std::string_view section);

// Text made safe for Markdown: control characters dropped, Markdown's
// punctuation escaped with a backslash.
std::string plain(std::string_view text);

// Nothing when there is no such file, else its text; links, non-regular
// files, files over 16 MiB and text that is not UTF-8 are refused.
Result<std::optional<std::string>> read_file(const std::filesystem::path& path);

}  // namespace orvell_records::annotexport
