/*
 * Small text-scanning helpers for EPUB markup that work on string views without an XML parser. A
 * tag is located by element name, an attribute's raw value is cut out of it, and entities are then
 * replaced in that value. Keeping these steps apart matters: quotes and delimiters are found in
 * the raw text, so a replaced entity cannot be taken for markup. Tags come back as views into the
 * scanned text, attribute values as copies.
 */
#include "orvell_formats/epub.h"

#include <cstdint>

#include "orvell_platform/number.h"
#include "orvell_platform/text.h"

namespace orvell_formats::epub {

namespace {

// Characters that can belong to an attribute name; attribute uses this to see whether a match
// starts in the middle of a longer name.
bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Takes the name without "&" and ";". "#65" and "#x41" both give "A", encoded as UTF-8; names
// beyond the five listed give nothing.
std::optional<std::string> entity(std::string_view name) {
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "amp") return "&";
    if (name == "quot") return "\"";
    if (name == "apos") return "'";
    if (name.size() < 2 || name.front() != '#') return std::nullopt;
    std::optional<std::uint32_t> code;
    using orvell_platform::number::parse_unsigned;
    if (name[1] == 'x' || name[1] == 'X')
        code = parse_unsigned<std::uint32_t>(name.substr(2), 16);
    else
        code = parse_unsigned<std::uint32_t>(name.substr(1));
    // Surrogates and values above 0x10FFFF are not characters, so they are refused before
    // encoding.
    if (!code || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return std::nullopt;
    std::string out;
    orvell_platform::text::append_utf8(out, static_cast<char32_t>(*code));
    return out;
}

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Replaces entities in a single pass and does not look at its own output again: "&amp;lt;" becomes
// "&lt;" and stays so. An unknown entity is copied through with its "&" and ";".
std::string unentity(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t amp = s.find('&', pos);
        if (amp == std::string_view::npos) break;
        out.append(s.substr(pos, amp - pos));
        const std::size_t semi = s.find(';', amp + 1);
        if (semi == std::string_view::npos) {
            // With no ";" left there is no further entity, so everything from the "&" on is
            // appended unchanged below.
            pos = amp;
            break;
        }
        if (auto r = entity(s.substr(amp + 1, semi - amp - 1)))
            out += *r;
        else
            out.append(s.substr(amp, semi - amp + 1));
        pos = semi + 1;
    }
    if (pos < s.size()) out.append(s.substr(pos));
    return out;
}

std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    // An empty name would match without moving from forward, and the loop would not end.
    if (name.empty()) return std::nullopt;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = tag.find(name, from);
        if (at == std::string_view::npos) return std::nullopt;
        from = at + name.size();
        // Skips a match that is the tail of a longer name, as "path" in "full-path". A longer name
        // that starts with the match, as "idref" for "id", fails at the "=" test below.
        if (at > 0 && name_char(tag[at - 1])) continue;
        std::size_t i = from;
        while (i < tag.size() && xml_space(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && xml_space(tag[i])) ++i;
        // Only quoted values are read. The value ends at the same kind of quote that opened it, so
        // the other kind may occur inside.
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(tag.substr(i + 1, close - i - 1));
    }
}

// Compares the first word of a tag with a name, ignoring its namespace prefix and ASCII case, so
// "dc:Title" matches "title". The word also ends at a slash, which lets "br/" match "br".
bool name_matches(std::string_view tag, std::string_view name) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < tag.size();) {
        const char32_t c = orvell_platform::text::decode_utf8(tag, i);
        if (c == '/' || orvell_platform::text::is_unicode_space(c)) break;
        end = i;
    }
    std::string_view element = tag.substr(0, end);
    if (const std::size_t colon = element.rfind(':'); colon != std::string_view::npos) {
        element.remove_prefix(colon + 1);
    }
    if (element.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (ascii_lower(element[i]) != ascii_lower(name[i])) return false;
    }
    return true;
}

std::optional<std::string_view> find_tag(std::string_view text, std::string_view name) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t open = text.find('<', pos);
        if (open == std::string_view::npos) return std::nullopt;
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view tag = text.substr(open + 1, close - open - 1);
        pos = close + 1;
        // Declarations, comments, closing tags and processing instructions are not elements to
        // match.
        if (!tag.empty() && (tag.front() == '!' || tag.front() == '/' || tag.front() == '?')) continue;
        if (name_matches(tag, name)) return tag;
    }
}

// The first rootfile decides. Its full-path is a member name counted from the archive's root, so
// it needs no resolving against the container's own directory.
std::optional<std::string> package_path(std::string_view container) {
    auto rootfile = find_tag(container, "rootfile");
    if (!rootfile) return std::nullopt;
    auto raw = attribute(*rootfile, "full-path");
    if (!raw) return std::nullopt;
    return unentity(*raw);
}

}  // namespace orvell_formats::epub
