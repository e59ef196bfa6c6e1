// The system's reader of key=value text files.
//
// Files that a person edited by hand, or that an older or newer build wrote,
// never stop a program: blank and "#" lines are comments and lines without
// "=" are ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvell_formats::conf {

using Pair = std::pair<std::string, std::string>;

// The (key, value) pairs of a text in file order. Each line is trimmed;
// blank and "#" lines are skipped; the rest is split at the first "=" (no
// "=": skipped). The key is trimmed; the value is trimmed of white space and
// then of every '"' at either end.
std::vector<Pair> pairs(std::string_view text);

// The value of the first pair with exactly that key.
std::optional<std::string> value(std::string_view text, std::string_view key);

}  // namespace orvell_formats::conf
