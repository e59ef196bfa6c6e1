/*
 * Turns the thumbnail mode's argument list into a width and height, or into the sentence that
 * explains the refusal.
 */
#include "thumbargs/thumbargs.h"

#include <optional>
#include <string_view>

#include "orvell_platform/number.h"

namespace velmar_reader::thumbargs {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

orvell_platform::Result<std::pair<std::uint32_t, std::uint32_t>> bounds(const std::vector<std::string>& args) {
    if (args.size() == 2) return std::pair{kDefaultWidth, kDefaultHeight};
    // A width without a height makes three arguments and is refused here.
    if (args.size() != 4) return fail(ErrorKind::InvalidInput, "Expected BOOK OUT.pgm [WIDTH HEIGHT]");
    const auto w = orvell_platform::number::parse_unsigned<std::uint32_t>(args[2]);
    if (!w) return fail(ErrorKind::InvalidInput, "Invalid cover width");
    const auto h = orvell_platform::number::parse_unsigned<std::uint32_t>(args[3]);
    if (!h) return fail(ErrorKind::InvalidInput, "Invalid cover height");
    // Zero parses as a number and is caught only here, as is 2049. The sentence spells the limit
    // out, so it must change together with kLargest.
    if (*w < 1 || *w > kLargest || *h < 1 || *h > kLargest) {
        return fail(ErrorKind::InvalidInput, "Cover dimensions must be between 1 and 2048 pixels");
    }
    return std::pair{*w, *h};
}

}  // namespace velmar_reader::thumbargs
