// The collections the user makes: named lists of books kept in
// "collections.tab" in the data folder, which may also be edited by hand
// while the device is off. Reading is tolerant (bad lines are logged and
// skipped); the file is always written whole through "collections.tab.new".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_launcher::collections {

inline constexpr std::string_view kFileName = "collections.tab";
// The largest collections file read: far above any real library (thousands
// of books in many collections), far below what would hold up the library.
inline constexpr std::size_t kMaxFileBytes = 8u << 20;

struct Collection {
    std::uint64_t created = 0;
    std::string name;
    std::vector<std::filesystem::path> members;

    bool operator==(const Collection&) const = default;
};

enum class NameCheck : std::uint8_t { Empty = 0, Taken = 1, TooLong = 2, BadCharacter = 3, Acceptable = 255 };

// The collection editor's sentence for a check; empty for Acceptable.
std::string_view message(NameCheck check) noexcept;

class Collections {
public:
    std::vector<Collection> items;

    const Collection* find(std::string_view name) const;
    NameCheck create(std::string_view name, std::uint64_t created);
    NameCheck rename(std::string_view old_name, std::string_view new_name);
    bool remove(std::string_view name);
    bool set_member(std::string_view name, const std::filesystem::path& path, bool add);

    bool operator==(const Collections&) const = default;
};

// Checks a name (trimmed first) against the rules and the collections.
NameCheck check_name(const Collections& all, std::string_view name);

// The file's text; never fails.
Collections parse(std::string_view text);
// The file's text as written.
std::string render(const Collections& all);
// Writes data_dir/"collections.tab" whole; otherwise the error of the step
// that failed, its sentence naming the step and the file.
orvell_platform::Status save(const Collections& all, const std::filesystem::path& data_dir);

}  // namespace velmar_launcher::collections
