// Base64 (RFC 4648's alphabet, padded) as the peers write it into their
// records (calibre's cover thumbnails) and as books carry their pictures
// (a FictionBook's binaries, broken into lines).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvell_platform {

// Whether ASCII white space (space, tab, line feed, vertical tab, form
// feed, carriage return) between the characters is passed over: a book's
// pictures are written in lines, a record's field is one run. A book's
// text may also leave the last group's padding out.
enum class Base64Spaces { refused, skipped };

// The bytes of a base64 text; none when one of its characters (white space
// aside, where it is skipped) is outside the alphabet, '=' stands anywhere
// but in the last two places, or the characters are not a multiple of four
// (where white space is skipped: their last group is a lone character, or
// it is padded only in part).
std::optional<std::string> from_base64(std::string_view text, Base64Spaces spaces = Base64Spaces::refused);

// Whether from_base64 would decode the text, without the bytes.
bool is_base64(std::string_view text, Base64Spaces spaces = Base64Spaces::refused);

}  // namespace orvell_platform
