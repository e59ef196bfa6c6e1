/*
 * Splits a text into its PEM blocks and decodes each body to bytes. parse goes line by line and
 * keeps the label of the open block as its state: without one it looks only for a BEGIN marker,
 * with one it collects lines until the END marker. decode then runs on the joined body, so the
 * length of the lines does not matter. The first error ends the parse and drops the blocks already
 * found.
 */
#include "game/pem.h"

#include <fmt/format.h>

#include <array>
#include <optional>

namespace velmar_dozuvurez::pem {

namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

// The label of a marker line ("-----BEGIN X-----" with prefix kBegin).
std::optional<std::string_view> marker(std::string_view line, std::string_view prefix) {
    // A BEGIN line has at least 11 + 5 = 16 characters, which gives an empty label; with fewer,
    // the length computed below would wrap around.
    if (!line.starts_with(prefix) || !line.ends_with(kDashes) || line.size() < prefix.size() + kDashes.size())
        return std::nullopt;
    return line.substr(prefix.size(), line.size() - prefix.size() - kDashes.size());
}

int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard base64 with padding; no other characters.
std::optional<std::string> decode(std::string_view b64) {
    // An empty body passes and decodes to an empty string.
    if (b64.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(b64.size() / 4 * 3);
    for (std::size_t i = 0; i < b64.size(); i += 4) {
        std::array<int, 4> v{};
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = b64[i + k];
            if (c == '=') {
                // Padding only at the very end, and only in the last two places.
                if (i + 4 != b64.size() || k < 2) return std::nullopt;
                ++pad;
                v[k] = 0;
                continue;
            }
            // No data may follow padding within a group: "QQ=A" is refused here at its last
            // character.
            if (pad > 0) return std::nullopt;
            v[k] = value_of(c);
            if (v[k] < 0) return std::nullopt;
        }
        // Four 6-bit values make 24 bits: "TWFu" is 19, 22, 5, 46, or 0x4d616e, the three bytes
        // "Man". Each "=" drops one byte from the end, so "TQ==" gives only "M".
        unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
        out += static_cast<char>((n >> 16) & 0xff);
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
        if (pad < 1) out += static_cast<char>(n & 0xff);
    }
    return out;
}

}  // namespace

dozuvurez::Result<std::vector<Block>> parse(std::string_view text) {
    std::vector<Block> blocks;
    std::optional<std::string> open;
    std::string body;
    std::size_t line_no = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos);
        // A last line without a line end is still handled; npos + 1 would wrap to 0 and start the
        // text over.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++line_no;
        // Must come before the marker tests, which need the dashes at the very end of the line.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!open) {
            if (auto label = marker(line, kBegin)) open = std::string(*label);
            continue;
        }
        if (auto label = marker(line, kEnd)) {
            if (*label != *open)
                return dozuvurez::fail(fmt::format("line {}: END {} closes BEGIN {}", line_no, *label, *open));
            auto der = decode(body);
            if (!der) return dozuvurez::fail(fmt::format("line {}: the {} block is not base64", line_no, *open));
            blocks.push_back({std::move(*open), std::move(*der)});
            // Moving the string out leaves the optional engaged, so without the reset the block
            // would still count as open.
            open.reset();
            body.clear();
            continue;
        }
        if (line.starts_with(kBegin))
            return dozuvurez::fail(fmt::format("line {}: a block begins inside the {} block", line_no, *open));
        // The line is not checked here: a stray character shows only when the body is decoded, so
        // the error names the line of the END marker.
        body += line;
    }
    if (open) return dozuvurez::fail(fmt::format("the {} block has no END line", *open));
    return blocks;
}

}  // namespace velmar_dozuvurez::pem
