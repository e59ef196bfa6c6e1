// A catalogue's search: the template chosen from an OpenSearch description,
// and a template filled with the user's words.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velmar_launcher::opds {

std::expected<std::string, std::string> parse_opensearch(std::string_view text);
std::expected<std::string, std::string> expand_search_template(std::string_view templ, std::string_view words);
// Letters, digits and "-._~" kept; every other byte as %XX.
std::string percent_encode(std::string_view text);

}  // namespace velmar_launcher::opds
