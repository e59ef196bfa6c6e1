/*
 * Finds the cover picture of an EPUB and hands back its bytes with their size in pixels. The path
 * runs from the archive's container file to the package document, then to the cover reference
 * declared there, which is resolved to a member name and read under a byte budget. If that member
 * is an HTML page, its first image is followed, once. Tag scanning yields views into the text, so
 * the text must outlive them. Damage in the book comes back as an error, while a book that offers
 * no cover to show gives an empty result.
 */
#include "orvell_formats/coverfile.h"

#include <charconv>

#include "orvell_platform/text.h"
#include "orvell_formats/epub.h"

namespace orvell_formats::coverfile {

using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace {

Error damaged(std::string text) { return Error{ErrorKind::InvalidData, std::move(text)}; }

// An attribute of a tag, entities replaced.
std::optional<std::string> attr(std::string_view tag, std::string_view name) {
    auto raw = epub::attribute(tag, name);
    if (!raw) return std::nullopt;
    return epub::unentity(*raw);
}

// Whether a white-space-separated token list holds the token.
bool has_token(std::string_view list, std::string_view token) {
    std::size_t i = 0, start = 0;
    bool in_token = false;
    while (i < list.size()) {
        // Decoding moves i past the character, so its own offset is kept for cutting the token.
        // Tokens are compared whole: "cover-image" is not found in "cover-image-2".
        const std::size_t at = i;
        const char32_t c = orvell_platform::text::decode_utf8(list, i);
        const bool space = orvell_platform::text::is_unicode_space(c);
        if (space && in_token) {
            if (list.substr(start, at - start) == token) return true;
            in_token = false;
        } else if (!space && !in_token) {
            start = at;
            in_token = true;
        }
    }
    // A token that runs to the end of the list has no space after it to close it, so it is
    // compared here.
    return in_token && list.substr(start) == token;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Two characters read as a hexadecimal byte; a "+" may stand before a single digit.
std::optional<std::uint8_t> hex_byte(char a, char b) {
    if (a == '+' && is_hex(b)) return static_cast<std::uint8_t>(b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10);
    if (!is_hex(a) || !is_hex(b)) return std::nullopt;
    // Needs a character that is_hex has passed: digits sort below letters, and | 0x20 folds the
    // letter to lower case. "2F" gives 2 * 16 + 15 = 47, a slash.
    auto v = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    return static_cast<std::uint8_t>(v(a) * 16 + v(b));
}

// Refuses text that cannot be a relative member name: empty, rooted, or holding a backslash or a
// colon. The colon test covers URLs with a scheme as well as drive letters.
bool bad_path_text(std::string_view s) {
    return s.empty() || s.front() == '/' || s.find(':') != std::string_view::npos ||
           s.find('\\') != std::string_view::npos;
}

// Big-endian, as PNG stores it. Each char goes through uint8_t first, since a signed char of 0x80
// or more would spread its sign bit over the higher bytes. The caller checks that at + 3 is in
// range.
std::uint32_t be32(std::string_view s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

std::uint32_t be16(std::string_view s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 8 | std::uint32_t(std::uint8_t(s[at + 1]));
}

bool is_epub(const std::filesystem::path& book) {
    const std::string ext = book.extension().string();  // with its dot, empty for ".epub" alone
    // The dot and four letters make five bytes, which also keeps the indexing in the loop in
    // range. Case is folded, so ".EPUB" passes.
    if (ext.size() != 5) return false;
    if (utf8_error(ext)) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        char c = ext[i + 1];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "epub"[i]) return false;
    }
    return true;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// Returns nothing for valid text, otherwise a sentence saying what is wrong and at which byte. A
// caller therefore treats a value as failure, not success.
std::optional<std::string> utf8_error(std::string_view s) {
    const auto cont = [&](std::size_t i, unsigned lo, unsigned hi) {
        return std::uint8_t(s[i]) >= lo && std::uint8_t(s[i]) <= hi;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t b = std::uint8_t(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int need = 0;
        // Narrowed for four lead bytes: E0 and F0 would otherwise allow overlong forms, ED would
        // allow surrogates and F4 code points above 10FFFF. C0 and C1 can only begin overlong
        // forms, so they match no branch.
        unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
        if (b >= 0xC2 && b <= 0xDF)
            need = 1;
        else if (b == 0xE0)
            need = 2, lo = 0xA0;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
            need = 2;
        else if (b == 0xED)
            need = 2, hi = 0x9F;
        else if (b == 0xF0)
            need = 3, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3)
            need = 3;
        else if (b == 0xF4)
            need = 3, hi = 0x8F;
        else
            return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
        // Running out of text is told apart from a wrong byte: E2 82 at the end is incomplete,
        // while E2 28 is an invalid sequence of 1 byte.
        for (int k = 1; k <= need; ++k) {
            if (i + k >= s.size()) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
            const bool ok = k == 1 ? cont(i + k, lo, hi) : cont(i + k, 0x80, 0xBF);
            if (!ok) return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " + std::to_string(i);
        }
        i += need + 1;
    }
    return std::nullopt;
}

// Gives the next tag whose element name equals name_, compared by exact case and without namespace
// prefix. The view leaves out the angle brackets but keeps the slash of a self-closing tag. pos_
// carries the place between calls; a tag, comment or CDATA section that never closes ends the
// scan.
std::optional<std::string_view> Tags::next() {
    for (;;) {
        const std::size_t open = text_.find('<', pos_);
        if (open == std::string_view::npos) return std::nullopt;
        const std::string_view rest = text_.substr(open);
        // Comments and CDATA are stepped over whole, so a tag written inside one is not taken for
        // markup.
        if (rest.size() >= 4 && rest.substr(0, 4) == "<!--") {
            const std::size_t end = text_.find("-->", open);
            if (end == std::string_view::npos) return std::nullopt;
            pos_ = end + 3;
            continue;
        }
        if (rest.size() >= 9 && rest.substr(0, 9) == "<![CDATA[") {
            const std::size_t end = text_.find("]]>", open);
            if (end == std::string_view::npos) return std::nullopt;
            pos_ = end + 3;
            continue;
        }
        if (open + 1 >= text_.size()) return std::nullopt;
        std::size_t i = open + 1;
        // Inside a quoted value a ">" is plain text, so alt="a > b" does not cut the tag short;
        // only the quote character that opened the value closes it.
        char quote = 0;
        for (; i < text_.size(); ++i) {
            const char c = text_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= text_.size()) return std::nullopt;
        pos_ = i + 1;
        const std::string_view tag = text_.substr(open + 1, i - open - 1);
        // The first white-space-separated word, trailing "/" removed, after its last ":".
        std::size_t word_end = 0;
        for (std::size_t k = 0; k < tag.size();) {
            const char32_t c = orvell_platform::text::decode_utf8(tag, k);
            if (orvell_platform::text::is_unicode_space(c)) break;
            // k already stands after the decoded character, so word_end is the end of the word so
            // far and excludes the space that stops the loop.
            word_end = k;
        }
        // For "<opf:item/>" the word is "opf:item/"; it loses the slash and then the prefix, which
        // leaves "item".
        std::string_view element = tag.substr(0, word_end);
        while (!element.empty() && element.back() == '/') element.remove_suffix(1);
        if (const std::size_t colon = element.rfind(':'); colon != std::string_view::npos) {
            element.remove_prefix(colon + 1);
        }
        if (element == name_) return tag;
    }
}

// Tries three declarations in turn: a manifest item with the cover-image property, the item a
// cover meta points to, and a guide reference of type cover. The href comes back with entities
// replaced but still percent-encoded and relative to the package document, so it has to go through
// resolve before an archive lookup.
std::optional<std::string> declared(std::string_view package) {
    // Collected up front because both the property search and the id search below go through the
    // items.
    std::vector<std::string_view> items;
    for (Tags t(package, "item"); auto tag = t.next();) items.push_back(*tag);

    for (std::string_view item : items) {
        auto props = attr(item, "properties");
        if (props && has_token(*props, "cover-image")) return attr(item, "href");
    }
    for (Tags t(package, "meta"); auto meta = t.next();) {
        auto name = attr(*meta, "name");
        if (!name || *name != "cover") continue;
        if (auto content = attr(*meta, "content")) {
            // The meta's content is the id of a manifest item, not a path, so the item has to be
            // found to get the href.
            for (std::string_view item : items) {
                auto id = attr(item, "id");
                if (id && *id == *content) return attr(item, "href");
            }
        }
        break;  // only the first cover meta counts
    }
    for (Tags t(package, "reference"); auto ref = t.next();) {
        auto type = attr(*ref, "type");
        if (type && has_token(*type, "cover")) return attr(*ref, "href");
    }
    return std::nullopt;
}

// Turns an href into a member name relative to the directory of base_member. From
// "OEBPS/content.opf", "../images/a%20b.jpg" starts with the segment "OEBPS", drops it at "..",
// and ends as "images/a b.jpg". Nothing is returned for an href that is malformed or climbs above
// the archive's root.
std::optional<std::string> resolve(std::string_view base_member, std::string_view href) {
    // The fragment is cut before decoding, so that an encoded %23 remains part of the name.
    href = href.substr(0, href.find('#'));
    if (bad_path_text(href)) return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < href.size(); ++i) {
        if (href[i] != '%') {
            decoded += href[i];
            continue;
        }
        // Both digits must be there: "%4" at the end of the href is refused.
        if (i + 2 >= href.size()) return std::nullopt;
        auto b = hex_byte(href[i + 1], href[i + 2]);
        if (!b) return std::nullopt;
        decoded += static_cast<char>(*b);
        i += 2;
    }
    // Checked again because decoding can bring in what the first check looked for: "%2Fa" becomes
    // "/a" and "%3A" becomes a colon. Decoded bytes may also not form UTF-8.
    if (utf8_error(decoded) || bad_path_text(decoded)) return std::nullopt;

    std::vector<std::string> segments;
    if (const std::size_t slash = base_member.rfind('/'); slash != std::string_view::npos) {
        // The base's own file name is dropped. A base without a slash lies at the root and adds no
        // segments.
        std::string_view base = base_member.substr(0, slash);
        std::size_t pos = 0;
        for (;;) {
            const std::size_t next = base.find('/', pos);
            segments.emplace_back(
                base.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
            if (next == std::string_view::npos) break;
            pos = next + 1;
        }
    }
    std::string_view rest = decoded;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t next = rest.find('/', pos);
        const std::string_view seg =
            rest.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        // Handled after decoding, so "%2E%2E" climbs just as ".." does. Empty segments and "." add
        // nothing.
        if (seg == "..") {
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.emplace_back(seg);
        }
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) out += '/';
        out += segments[i];
    }
    return out;
}

// Returns nothing when the size is acceptable, otherwise the reason for refusing it. A zero side
// is refused too.
std::optional<std::string> too_large(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0)
        return "the picture says it is " + std::to_string(width) + " by " + std::to_string(height) +
               " pixels, which is no picture";
    // Either side alone past the bound also keeps the product from wrapping.
    if (width <= kLargestPicture && height <= kLargestPicture && width * height <= kLargestPicture) return std::nullopt;
    return "the picture is " + std::to_string(width) + " by " + std::to_string(height) + " pixels, more than the " +
           std::to_string(kLargestPicture) + " this reader decodes";
}

// Reads width and height, in that order, from the header of a PNG or JPEG without decoding any
// pixels. Bytes that are neither, or that end too early, give nothing; read uses that to tell a
// picture from a cover page.
std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions(std::string_view b) {
    static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
    // After the 8-byte signature come the chunk's 4-byte length and its name at 12, then the width
    // at 16 and the height at 20.
    if (b.size() >= 16 && b.substr(0, 8) == kPng && b.substr(12, 4) == "IHDR") {
        if (b.size() < 24) return std::nullopt;
        return std::pair{be32(b, 16), be32(b, 20)};
    }
    if (b.size() < 3 || std::uint8_t(b[0]) != 0xFF || std::uint8_t(b[1]) != 0xD8) return std::nullopt;
    // Walks the JPEG segments from just after the start marker. Each round must begin on an 0xFF,
    // and pos moves on by whole segments, so bytes inside a payload are not mistaken for markers.
    std::size_t pos = 2;
    for (;;) {
        if (pos >= b.size() || std::uint8_t(b[pos]) != 0xFF) return std::nullopt;
        // A marker may be preceded by several 0xFF fill bytes; k ends on the marker code itself.
        std::size_t k = pos;
        while (k < b.size() && std::uint8_t(b[k]) == 0xFF) ++k;
        if (k >= b.size()) return std::nullopt;
        const std::uint8_t code = std::uint8_t(b[k]);
        // End of image or start of scan: no frame header was met before the picture data, so there
        // is no size to read.
        if (code == 0xD9 || code == 0xDA) return std::nullopt;
        // These markers stand alone, with no length field behind them, so the next marker follows
        // directly.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            pos = k + 1;
            if (pos >= b.size()) return std::nullopt;
            continue;
        }
        if (k + 3 > b.size()) return std::nullopt;
        const std::uint32_t len = be16(b, k + 1);
        // The length counts its own two bytes, so anything below 2 is malformed. The second test
        // keeps the whole segment within the data.
        if (len < 2 || k + 1 + len > b.size()) return std::nullopt;
        // The start-of-frame codes. C4, C8 and CC lie in the same range but do not introduce a
        // frame, so they are skipped as ordinary segments.
        const bool frame = (code >= 0xC0 && code <= 0xC3) || (code >= 0xC5 && code <= 0xC7) ||
                           (code >= 0xC9 && code <= 0xCB) || (code >= 0xCD && code <= 0xCF);
        if (frame) {
            // Seven bytes cover the length, one of sample precision, and two each for height and
            // width. The height comes first, at k + 4, so the pair is built in swapped order.
            if (len < 7) return std::nullopt;
            return std::pair{be16(b, k + 6), be16(b, k + 4)};
        }
        pos = k + 1 + len;
        if (pos >= b.size()) return std::nullopt;
    }
}

Result<std::string> member(const zip::Archive& archive, const std::filesystem::path& book, std::string_view name,
                           std::uint64_t budget) {
    const zip::Entry* entry = archive.find(name);
    if (!entry) return fail(damaged("missing cover member " + std::string(name)));
    // Both sizes the entry states are compared with the budget before anything is read, so an
    // oversized member costs no read.
    if (entry->size > budget || entry->compressed_size > budget) return fail(damaged("cover member exceeds budget"));
    return zip::Archive::read(book, *entry);
}

// The result has three forms: an error for an archive, member or text that is damaged or missing,
// an empty value when there is no cover to show, and a Cover. A caller must check both layers.
Result<std::optional<Cover>> read(const std::filesystem::path& book) {
    using Outcome = std::optional<Cover>;
    if (!is_epub(book)) return Outcome{};
    auto archive = zip::Archive::open(book);
    if (!archive) return fail(archive.error());

    auto container = member(*archive, book, epub::kContainerPath, kContainerBudget);
    if (!container) return fail(container.error());
    if (auto e = utf8_error(*container)) return fail(damaged(*e));
    const std::optional<std::string> full_path = epub::package_path(*container);
    if (!full_path) return fail(damaged("no EPUB package"));

    auto package = member(*archive, book, *full_path, kPackageBudget);
    if (!package) return fail(package.error());
    if (auto e = utf8_error(*package)) return fail(damaged(*e));
    auto href = declared(*package);
    if (!href) return Outcome{};
    auto where = resolve(*full_path, *href);
    if (!where) return Outcome{};
    auto bytes = member(*archive, book, *where, kPictureBudget);
    if (!bytes) return fail(bytes.error());

    // Content decides before the name does: only bytes that are no PNG or JPEG are considered as a
    // page, and then only with an HTML ending.
    auto size = dimensions(*bytes);
    if (!size) {
        if (!ends_with(*where, ".xhtml") && !ends_with(*where, ".html")) return Outcome{};
        // A cover page: its first picture, named relative to the page itself.
        if (auto e = utf8_error(*bytes)) return fail(damaged(*e));
        std::optional<std::string> src;
        for (Tags t(*bytes, "img"); auto img = t.next();) {
            // An img without src is passed over. src owns its text, so it stays valid when the
            // page's bytes are replaced below.
            if ((src = attr(*img, "src"))) break;
        }
        if (!src) return Outcome{};
        auto picture = resolve(*where, *src);
        if (!picture) return Outcome{};
        // The page's buffer is reused for the picture. Its size is read once more and no further
        // link is followed, so a page that names another page ends as an empty result.
        auto picture_bytes = member(*archive, book, *picture, kPictureBudget);
        if (!picture_bytes) return fail(picture_bytes.error());
        *bytes = std::move(*picture_bytes);
        size = dimensions(*bytes);
    }
    if (!size || too_large(size->first, size->second)) return Outcome{};
    return Outcome{Cover{std::move(*bytes), size->first, size->second}};
}

}  // namespace orvell_formats::coverfile
