// Renaming and deleting what a list showed, and the rules a new name must
// pass. The files app and the notes app change the card only through these.
//
// Every operation is handed the stamp the list showed for the item (its
// size and whole modification seconds when the list was drawn) and compares
// it with the item on disk first, so a file changed or replaced behind the
// list's back is never renamed or deleted. Stamps are taken from the entry
// itself, links not followed, the same way the list takes them, so a link
// row compares equal with itself.
//
// Usage:
//   auto s = orvell_records::fileops::stamp(folder / name);          // when listing
//   if (auto r = orvell_records::fileops::rename(folder, name, typed, *s); !r)
//       show(orvell_records::fileops::rename_message(r.error()));
//   if (auto r = orvell_records::fileops::delete_path(folder / name, *s); !r)
//       show(orvell_records::fileops::delete_message(r.error()));
//
// rename never replaces anything: its last step is renameat2 with
// RENAME_NOREPLACE, so a file that appeared under the new name after the
// checks is kept and the rename is refused as Exists. Changing only the
// letter case of one item's own name stays allowed, also on a card that
// ignores case.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvell_records::fileops {

// Size in bytes (0 for a folder) and modification time in whole seconds
// since 1970 (0 when unknown or earlier).
struct Stamp {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    bool operator==(const Stamp&) const = default;
};

struct RenameError {
    enum class Kind : std::uint8_t { Changed, Gone, Empty, LeadingDot, BadCharacter, TrailingDotOrSpace, Exists, Io };
    Kind kind = Kind::Io;
    char32_t character = 0;  // BadCharacter: the first offending character
    std::string text;        // Io: the system error's text ("... (os error N)")
    bool operator==(const RenameError&) const = default;
};

struct DeleteError {
    enum class Kind : std::uint8_t { Changed, Gone, NotEmpty, Io };
    Kind kind = Kind::Io;
    std::string text;  // Io: the system error's text
    bool operator==(const DeleteError&) const = default;
};

// The stamp of the entry at path itself (links not followed); none when it
// cannot be looked up.
std::optional<Stamp> stamp(const std::filesystem::path& path);

// Accepts a new name, or gives Empty (blank once trimmed), LeadingDot,
// BadCharacter (one of " * / : < > ? \ | or a control character, C0, DEL
// or C1) or TrailingDotOrSpace. The name is used exactly as typed.
std::expected<void, RenameError> check_name(std::string_view name);

// The checks of rename without the rename: what it would refuse now (a
// caller that must prepare something before renaming asks first, so the
// user hears the rename's own sentence).
std::expected<void, RenameError> check_rename(const std::filesystem::path& folder, std::string_view current,
                                              std::string_view wanted, const Stamp& expected);

// Renames folder/current to folder/wanted when its stamp is still
// `expected` and wanted passes the rules and clashes (ignoring letter case)
// with no other entry of the folder. Renaming to the same name succeeds and
// touches nothing.
std::expected<void, RenameError> rename(const std::filesystem::path& folder, std::string_view current,
                                        std::string_view wanted, const Stamp& expected);

// Deletes the entry at path when its stamp is still `expected`: a folder
// (the entry itself, not a link to one) only when it is empty, anything
// else, links included, is unlinked.
std::expected<void, DeleteError> delete_path(const std::filesystem::path& path, const Stamp& expected);

// The sentences shown for a refusal.
std::string rename_message(const RenameError& error);
std::string delete_message(const DeleteError& error);
// "Changed", "Gone", "NotEmpty" or "Io(text)", for log lines.
std::string debug_text(const DeleteError& error);

}  // namespace orvell_records::fileops
