// Home's row of recently read books: every book with a Home record in the
// reader's data folder whose file still exists, newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_formats/grey_picture.h"

namespace orvell_records::recents {

struct Recent {
    std::int64_t modified = 0;  // the Home record's modification time, UTC seconds; 0 when unknown
    std::string digest;         // the record's file name without ".home"
    std::string path;
    std::string title;  // as stored, or the book's file name when blank
    std::string author;
    std::optional<orvell_formats::face::Grey> thumb;  // only for the first entries asked for
    std::uint32_t percent = 0;
    bool new_ = false;  // never set here; callers that set it get the label "New"
    bool finished = false;

    bool operator==(const Recent&) const = default;
};

// The books of home_dir's Home records, newest first (equal times by digest),
// with thumbnails from thumb_dir for the first thumb_count of them.
std::vector<Recent> list(const std::filesystem::path& home_dir, const std::filesystem::path& thumb_dir,
                         std::size_t thumb_count);

// Whether dir/"{digest}.read" says finished=yes.
bool finished(const std::filesystem::path& dir, std::string_view digest);

// The thumbnail at that path; none when missing or not a binary PGM.
std::optional<orvell_formats::face::Grey> thumb_at(const std::filesystem::path& path);

// The trimmed value of the first line with that key in key=value text.
std::optional<std::string> value_of(std::string_view text, std::string_view key);

// ---- Home's book menu ----
//
// data_dir holds the reader's "{digest}.read" and "{digest}.home", cache_dir
// its "{digest}.thumb.pgm". Every failure is one text for the notice line.

using Done = orvell_platform::Result<void>;

// cache_dir/"{digest}.thumb.pgm".
std::filesystem::path thumb_path(const std::filesystem::path& cache_dir, std::string_view digest);

// "Mark as unread": the reading record keeps its pages, seconds and
// sessions (copied as they stand), loses its position and says
// finished=no; then the book is taken off Home's row.
Done mark_unread(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir,
                 std::string_view digest);
// "Mark as finished": the same rewrite with finished=yes.
Done mark_finished(const std::filesystem::path& data_dir, std::string_view digest);
// Writes the "{digest}.home-hidden" marker and removes the Home record and
// the thumbnail (missing ones are fine).
Done hide_from_home(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir,
                    std::string_view digest);

// The carousel's next position: at most eight books; three or more wrap
// round, one or two stop at the ends.
std::size_t carousel_step(std::size_t count, std::size_t index, std::int32_t step);

}  // namespace orvell_records::recents
