// One fuzz target: a parser of outside bytes, handed one input. Each
// target file defines fuzz_one; replay_main.cpp gives it the inputs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvell_fuzz {

// Hands one input to the parser under test. Whatever the parser answers is
// fine; a crash, a hang or a sanitizer report is the finding.
void fuzz_one(std::string_view bytes);

// A scratch file holding the bytes, for parsers that read from a path. The
// name ends in extension (".epub", ".chm", ...), which some parsers go by.
std::filesystem::path as_file(std::string_view bytes, std::string_view extension);

}  // namespace orvell_fuzz
