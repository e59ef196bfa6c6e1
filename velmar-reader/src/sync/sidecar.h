// The reader's side of sharing the position with KOReader through its
// sidecar: written when the reader parks or leaves, offered when a book
// opens if KOReader wrote it later than the reader's own state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmar_reader::sync {

// Writes the position and the percentage of page of pages into the book's
// sidecar; an empty position does nothing. Failures are logged.
void sidecar_write(const std::filesystem::path& book, std::string_view position, std::uint32_t page,
                   std::uint32_t pages, std::uint32_t version);

// The sidecar's position when the sidecar is newer, in whole seconds, than
// the reader's own state file for the book in data_dir.
std::optional<std::string> sidecar_ahead(const std::filesystem::path& book, const std::filesystem::path& data_dir);

}  // namespace velmar_reader::sync
