// Reading the environment the way every reader of variables in the system
// does: as bytes (paths), or as text, where a value that is not valid UTF-8
// counts as unset.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvell_platform::env {

// The value's bytes, or none when the variable is unset.
std::optional<std::string> bytes(const char* name);

// The value when it is set and valid UTF-8, else none.
std::optional<std::string> text(const char* name);

// The value as a path, taken byte for byte, or none when unset.
std::optional<std::filesystem::path> path(const char* name);

// One variable of the system's own that its programs read or hand to their
// children.
struct Variable {
    std::string_view name;
    std::string_view meaning;
    std::string_view when_unset;
    std::string_view set_by;
};

// Every such variable, the terminal shell's included, in one table.
const std::vector<Variable>& table();

}  // namespace orvell_platform::env
