// Base64 (RFC 4648's alphabet, padded) as the peers write it into their
// records: calibre's cover thumbnails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvell_platform {

// The bytes of a padded base64 text; none when its length is not a
// multiple of four, a character is outside the alphabet, or '=' stands
// anywhere but in the last two places. No white space is skipped.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace orvell_platform
