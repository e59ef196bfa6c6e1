#include "thumbargs/thumbargs.h"

#include <optional>
#include <string_view>

#include "orvell_platform/number.h"

namespace velmar_reader::thumbargs {

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> bounds(const std::vector<std::string>& args)
{
    if (args.size() == 2) return std::pair{kDefaultWidth, kDefaultHeight};
    if (args.size() != 4) return std::unexpected<std::string>("Expected BOOK OUT.pgm [WIDTH HEIGHT]");
    const auto w = orvell_platform::number::parse_unsigned<std::uint32_t>(args[2]);
    if (!w) return std::unexpected<std::string>("Invalid cover width");
    const auto h = orvell_platform::number::parse_unsigned<std::uint32_t>(args[3]);
    if (!h) return std::unexpected<std::string>("Invalid cover height");
    if (*w < 1 || *w > kLargest || *h < 1 || *h > kLargest) {
        return std::unexpected<std::string>("Cover dimensions must be between 1 and 2048 pixels");
    }
    return std::pair{*w, *h};
}

}  // namespace velmar_reader::thumbargs
