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

#include "game/browser.h"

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

// move_row's refusals without the move.
Outcome check_move(const Browser& b, std::size_t index, std::string_view name, const fs::path& destination,
                   const Stamp& expected);

// A change made through the book-move journal: success with what the
// journal's recovery had to say (empty unless it kept something in two
// versions, see orvell_records::relocation::Recovered), or the sentence to show.
using Settled = std::expected<std::string, std::string>;

// The same move and the rename of a row, wrapped in the book-move journal
// of the reader data folder `reader_data` so the book's records, companion
// and collection lines follow it. The plain operation's own refusals come
// first, in its own words; a refusal of the journal says which action
// did not happen ("The book was not moved: ", "The book was not renamed: ").
Settled move_book(const Browser& b, const fs::path& reader_data, std::size_t index, std::string_view name,
                  const fs::path& destination, const Stamp& expected);
// Renames the listed row `name` to `wanted` (orvell_records::fileops::rename),
// through the journal when reader_data is given.
Settled rename_row(const Browser& b, const std::optional<fs::path>& reader_data, std::string_view name,
                   std::string_view wanted, const Stamp& expected);

}  // namespace velmar_files
