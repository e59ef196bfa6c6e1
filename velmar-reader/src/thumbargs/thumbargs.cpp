#include "thumbargs/thumbargs.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace velmar_reader::thumbargs {

namespace {

std::optional<std::uint32_t> number(std::string_view s)
{
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> bounds(const std::vector<std::string>& args)
{
    if (args.size() == 2) return std::pair{kDefaultWidth, kDefaultHeight};
    if (args.size() != 4) return std::unexpected<std::string>("Expected BOOK OUT.pgm [WIDTH HEIGHT]");
    const auto w = number(args[2]);
    if (!w) return std::unexpected<std::string>("Invalid cover width");
    const auto h = number(args[3]);
    if (!h) return std::unexpected<std::string>("Invalid cover height");
    if (*w < 1 || *w > kLargest || *h < 1 || *h > kLargest) {
        return std::unexpected<std::string>("Cover dimensions must be between 1 and 2048 pixels");
    }
    return std::pair{*w, *h};
}

}  // namespace velmar_reader::thumbargs
