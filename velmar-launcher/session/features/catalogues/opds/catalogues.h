// The catalogues the Get books page offers, kept in "catalogues.tab" in the
// session's data folder: at most eight, four shipped with the device.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_launcher::opds {

struct Catalogue {
    std::string name;
    std::string url;
    friend bool operator==(const Catalogue&, const Catalogue&) = default;
};

inline constexpr std::size_t max_catalogues = 8;

// The comment block that begins the file.
extern const std::string_view catalogues_header;

// The catalogues the device ships with, in order.
std::vector<Catalogue> default_catalogues();

// The saved list, or the shipped one when the file is missing or cannot be
// read; bad lines are logged and skipped. Never fails.
std::vector<Catalogue> load_catalogues(const std::filesystem::path& data);
// The file written whole; a failure sentence, or nothing.
std::optional<std::string> save_catalogues(const std::filesystem::path& data, const std::vector<Catalogue>& list);

// Nothing, or why the text is no address a catalogue can have.
std::optional<std::string> check_address(std::string_view text);
// The host without its "www." prefixes; the trimmed address without a host.
std::string catalogue_name_for(std::string_view address);

// Field escaping of the file: tab, line feed, carriage return, backslash.
std::string escape_field(std::string_view text);
std::string unescape_field(std::string_view text);

}  // namespace velmar_launcher::opds
