// The key lookup of the saved puzzle's text.
#pragma once

#include <optional>
#include <string_view>

namespace velmar_sudoku::sudokugame {

// The value of the first line that, trimmed of white space, starts with key
// and "=", itself trimmed; none when no line does. Keys compare exactly: a
// blank before "=" makes another key. A carriage return before a line feed
// belongs to the line break.
std::optional<std::string_view> value_of(std::string_view text, std::string_view key);

}  // namespace velmar_sudoku::sudokugame
