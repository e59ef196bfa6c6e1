// The files app's own changes to the card: a new folder, a listed row
// moved into another folder, and the book move and rename that carry the
// reader's records when the reader data folder is known. Each gives
// success or the one sentence to show.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "browser.h"

namespace velmar_files {

using Outcome = std::expected<void, std::string>;

// Makes the folder `name` in the folder shown.
Outcome make_folder(const Browser& b, std::string_view name);

// Moves the listed row `name` (shown at `index` with stamp `expected` when
// the Move sheet opened) into `destination`. The row is found by its name,
// so a re-read that shifted the rows never moves another one; the last
// step never replaces anything that appeared at the target meanwhile.
Outcome move_row(const Browser& b, std::size_t index, std::string_view name, const fs::path& destination,
                 const Stamp& expected);

// The same move and the rename of a row, wrapped in the book-move journal
// of the reader data folder `reader_data` so the book's records, companion
// and collection lines follow it.
Outcome move_book(const Browser& b, const fs::path& reader_data, std::size_t index, std::string_view name,
                  const fs::path& destination, const Stamp& expected);
// Renames the listed row `name` to `wanted` (velmar_ui::fileops::rename),
// through the journal when reader_data is given.
Outcome rename_row(const Browser& b, const std::optional<fs::path>& reader_data, std::string_view name,
                   std::string_view wanted, const Stamp& expected);

}  // namespace velmar_files
