// The reading data at start-up: the warnings of a data folder left on the
// built-in state folder, the one-time moves between the older layout and
// this one, and where the reading state lives.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmar_reader::app {

// The state folder a reader uses when nothing names another.
inline constexpr const char* kBuiltInStateDir = "/var/lib/velmar/reader";

// Logs each line (and returns them, in order): the fallback warnings, what
// the move of reading state from the state folder to the data folder and
// the move of pictures the other way say, then the state folder when it is
// not the built-in one.
std::vector<std::string> reading_data_lines(const std::filesystem::path& state_dir,
                                            const std::filesystem::path& data_dir);

}  // namespace velmar_reader::app
