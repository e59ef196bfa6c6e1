// The notes as Markdown files in one folder: where a note's title lives (a
// front-matter block or a first heading), how a changed title is written
// back, how a new note's file is named, how the folder is listed and
// sorted, and how a note is written without ever leaving half a note.
// No state of its own; all offsets are byte offsets into UTF-8 text.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_notes::notestore {

struct FrontMatter {
    std::string title;
    std::size_t title_start = 0;
    std::size_t title_end = 0;  // past the title line's ending
    std::size_t end = 0;        // past the closing line's ending
};

struct NoteEntry {
    std::uint64_t modified = 0;
    std::uint64_t size = 0;
    std::string name;
    std::string title;
    std::string preview;
    friend bool operator==(const NoteEntry&, const NoteEntry&) = default;
};

std::optional<std::string> ensure_folder(const std::filesystem::path& folder);
orvell_platform::Result<std::vector<NoteEntry>> list_notes(const std::filesystem::path& folder);
bool is_note_name(std::string_view name);
std::string note_file_name(std::string_view typed);

std::optional<FrontMatter> front_matter(std::string_view text);
std::optional<std::pair<std::size_t, std::size_t>> heading_line(std::string_view text);
bool is_blank_or_comment(std::string_view line);
std::optional<std::string_view> first_content_line(std::string_view text);
std::string_view heading_text(std::string_view line);
std::string title_of(std::string_view text, std::string_view name);
std::string preview_of(std::string_view text);
std::size_t body_start(std::string_view text);
std::string_view body(std::string_view text);
std::string reading_text(std::string_view text);
std::expected<std::string, std::string> set_title(std::string_view text, std::string_view title);
std::string default_note_text();
std::string slug(std::string_view title);
std::string dated_stem(std::uint64_t seconds);
std::string unique_name(std::string_view stem, const std::vector<std::string>& taken);
std::string new_note_name(std::string_view text, std::uint64_t seconds, const std::vector<std::string>& taken);
// Writes through a fresh hidden temporary of a short name of its own (made
// exclusively, links not followed, synced) and one rename; the message on
// failure, with the temporary gone. With `replace` false an existing file of
// that name is never replaced: the write is refused and `clashed` set, so
// the caller can pick the next free name.
std::optional<std::string> write_note(const std::filesystem::path& folder, std::string_view name, std::string_view text,
                                      bool replace = true, bool* clashed = nullptr);

// The hidden temporary a save writes first: ".velmar-notes-{pid}-{n}.tmp",
// short whatever the note's name. temporary_writer gives the process number
// of a name of that form, none for any other name.
inline constexpr const char* kTempHead = ".velmar-notes-";
inline constexpr const char* kTempTail = ".tmp";
std::string temporary_name(pid_t pid, std::uint64_t n);
std::optional<pid_t> temporary_writer(std::string_view name);
// Removes the temporaries of saves that never reached their rename (the
// app was killed in between), each a whole copy of a text nobody will
// rename now; those of a notes app still running are left to it. Each
// removal is logged. How many went.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder);

// The largest note that is opened (the reader's export writes no larger).
inline constexpr std::size_t max_note_bytes = 16u << 20;
// How much of each note the list reads for its title and preview.
inline constexpr std::size_t list_prefix_bytes = 64u << 10;

}  // namespace velmar_notes::notestore
