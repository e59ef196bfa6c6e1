// Whether a reader that stayed resident may serve an open request with the
// document it still holds.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmar_reader::resident {

// The book file as it was when the reader opened it.
struct FileStamp {
    std::int64_t mtime_sec = 0, mtime_nsec = 0;
    std::int64_t ctime_sec = 0, ctime_nsec = 0;
    std::uint64_t dev = 0, ino = 0, size = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file (links followed), or none.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

// True when the request names the open book by an equal path and the file
// has not changed since it was opened.
bool reusable(const std::filesystem::path& open, const std::optional<FileStamp>& stamp,
              const std::filesystem::path& requested);

}  // namespace velmar_reader::resident
