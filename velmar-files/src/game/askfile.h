// Handing a chosen file to the program that started the file manager: the
// ask file holds "open=" and the file's full path, no line end, written
// whole through a temporary and a rename.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "orvell_platform/error.h"

namespace velmar_files {

// Why a file may not be handed over: a path holding a control character
// (the session reads the file as one line), one that no longer resolves,
// or one that resolves outside the root (a link leading off the card).
enum class Refusal : std::uint8_t { None, ControlCharacter, Gone, OutsideRoot };
Refusal hand_over_refusal(const std::filesystem::path& root, const std::filesystem::path& path);
// The notice for a refusal at the tap ("the card", or "Books" when the
// session named the root); empty for None.
std::string refusal_notice(Refusal refusal, bool root_is_books);

// Writes "open={path}" to ask_file. A path that hand_over_refusal refuses
// is refused (InvalidInput, a sentence for the log), and nothing is written.
orvell_platform::Status write_ask_file(const std::filesystem::path& ask_file, const std::filesystem::path& root,
                                       const std::filesystem::path& path);

// Leaving with a pending open: writes the ask file named by ask_file (the
// value of VELMAR_ASK_FILE; unset or empty is refused), logs the outcome
// and gives the exit status (0 handed over, 1 otherwise).
int hand_over(const char* ask_file, const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace velmar_files
