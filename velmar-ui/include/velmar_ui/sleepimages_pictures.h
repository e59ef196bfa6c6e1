// The user's sleep pictures: which prepared picture is shown now, choosing
// the next one at sleep, and keeping the prepared set in step with the
// picture folder.
//
// A picture folder D holds the user's PNG, JPEG and PGM files; the hidden
// working folder D/.orvell-sleep holds their panel-sized 1264 x 1680 PGMs,
// each named by the content stamp of its source, and the small files
// "current" (the stamp of the picture shown now) and "last" (the SHA-256 of
// the path of the source shown last). Failures are only ever an empty
// result: nothing is logged here.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace velmar_ui::sleepimages {

// An identifier file: exactly 64 hexadecimal characters (either case), no
// line end; nothing for anything else or when the file cannot be read.
std::optional<std::string> read_id(const std::filesystem::path& path);

// The picture shown now: its stamp and its prepared PGM.
struct Selected {
    std::string id;
    std::filesystem::path file;

    bool operator==(const Selected&) const = default;
};

// Nothing when the folder or its working folder is a symbolic link, when
// "current" holds no identifier, or its PGM is not a regular file.
std::optional<Selected> selected(const std::filesystem::path& folder);

}  // namespace velmar_ui::sleepimages
