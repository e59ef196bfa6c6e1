// Inside the records library: what the two ways calibre's metadata has been
// kept in a books folder share (a book's record read as JSON, its cover),
// and the reader of the earlier file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_records/calibre_sent.h"

namespace orvell_records::calibre_sent::detail {

// The daemon's bounds: a record of 64 KiB without its thumbnail, a
// thumbnail of 256 KiB (kept as calibre's [width, height, base64 JPEG]).
inline constexpr std::size_t kMaxRecord = 64 * 1024;
inline constexpr std::size_t kMaxThumbnail = 256 * 1024 + 64;

// The earlier version's file, read where the daemon has not yet carried it
// over into its database.
inline constexpr std::string_view kOldFileName = ".velmar-calibre-books.jsonl";

// A book's record (calibre's metadata as JSON) within the bounds, its
// thumbnail left out; none when it is no object or nests too deep.
std::optional<Sent> sent_of(std::string_view record);
// The picture of a thumbnail as kept ([width, height, base64]); empty when
// it is not one.
std::string cover_of(std::string_view thumbnail);

std::unique_ptr<Store> open_old_file(const std::filesystem::path& file);

}  // namespace orvell_records::calibre_sent::detail
