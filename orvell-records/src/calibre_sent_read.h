// Inside the records library: what the two ways calibre's metadata has been
// kept in a books folder share (a book's record read as what the screens
// show, its cover), and the reader of the earlier file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_records/calibre_kept.h"
#include "orvell_records/calibre_sent.h"

namespace orvell_records::calibre_sent::detail {

// What the screens show of a book's record.
Sent sent_in(const calibre_kept::KeptBook& book);
// A book's record (calibre's metadata as JSON, as the daemon keeps it) as
// the screens show it; none when it is no record within the bounds.
std::optional<Sent> sent_of(std::string_view record);
// The picture of a thumbnail as kept ([width, height, base64]); empty when
// it is not one.
std::string cover_of(std::string_view thumbnail);

std::unique_ptr<Store> open_old_file(const std::filesystem::path& file);

}  // namespace orvell_records::calibre_sent::detail
