/*
 * Takes a title and author, and for FB2 a series, from the start of a book file, or a title and
 * author from its file name alone. The head functions do the reading: they share one loop that
 * takes in pieces until a per-format test says the metadata is whole. The parsers work only on
 * bytes in memory, so they can be handed such a head or a longer text. FB2 is searched as text for
 * tags, not parsed as XML, while MOBI is followed from offset to offset. Metadata that is missing
 * or cut short is no error: its fields keep their defaults.
 */
#include "orvell_formats/bookmeta.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "orvell_formats/decimal_text.h"

#include "orvell_platform/fd.h"
#include "orvell_platform/text.h"

namespace orvell_formats::bookmeta {
namespace {

namespace text = orvell_platform::text;

using epub::entity;
using epub::xml_space;

// Has no bounds check: the caller must know that at + 4 does not pass the end of s.
std::uint32_t be32(std::string_view s, std::uint64_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint32_t(std::uint8_t(s[at + 3]));
}

std::string decoded(std::string_view bytes) { return std::string(text::trim(text::lossy_utf8(bytes))); }

// The region from a tag's "<" to the first closing tag after it, or to the end.
std::string_view region(std::string_view s, const OpenTag& tag, std::string_view closing) {
    // The result still holds the opening tag but not the closing one. In a head cut short the
    // closing tag may be missing, and the rest of the text then serves.
    const std::size_t end = s.find(closing, tag.start);
    return s.substr(tag.start, end == std::string_view::npos ? std::string_view::npos : end - tag.start);
}

// An absent element and an empty one both give the empty string, so callers need only one test.
std::string cleaned(std::string_view s, std::string_view name) {
    auto t = element_text(s, name);
    return t ? clean_text(*t) : std::string();
}

// Reads the file from its start in pieces until enough() says the head is
// whole (it returns the length to keep, or none for more), the file ends
// or kHeadLimit bytes are in.
epub::Result<std::string> read_head(const std::filesystem::path& book,
                                    const std::function<std::optional<std::size_t>(std::string_view)>& enough) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    orvell_platform::UniqueFd fd(::open(book.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return orvell_platform::fail_errno(errno);
    std::string head;
    constexpr std::size_t kPiece = 65536;
    while (head.size() < kHeadLimit) {
        const std::size_t at = head.size();
        head.resize(std::min(kHeadLimit, at + kPiece));
        const ssize_t n = ::read(fd.get(), head.data() + at, head.size() - at);
        if (n < 0 && errno == EINTR) {
            // Takes back the room added for this read; otherwise the next pass would count those
            // zero bytes as file content.
            head.resize(at);
            continue;
        }
        if (n < 0) return orvell_platform::fail_errno(errno);
        head.resize(at + static_cast<std::size_t>(n));
        // The end of the file is a success: the caller gets what there was, even if enough() was
        // never satisfied.
        if (n == 0) break;
        if (auto keep = enough(head)) {
            head.resize(std::min(*keep, head.size()));
            break;
        }
    }
    return head;
}

// How much of a MOBI file mobi() reads, as far as the bytes at hand tell:
// the PalmDB header, then record 0's MOBI header, then its EXTH block.
std::size_t mobi_needed(std::string_view b) {
    const std::uint64_t size = b.size();
    if (size < 82) return 82;
    // Returning size means that more bytes would not help, so reading stops; a result above size
    // asks for more.
    if (b.substr(60, 8) != "BOOKMOBI" || (std::uint8_t(b[76]) << 8 | std::uint8_t(b[77])) == 0) return size;
    const std::uint64_t r = be32(b, 78);
    // The sums are 64-bit, so a damaged 32-bit offset cannot wrap round to a small one. With r =
    // 1000, 1132 bytes are needed. The cap at kHeadLimit lets a head of that length count as
    // enough.
    if (r + 132 > size) return static_cast<std::size_t>(std::min<std::uint64_t>(r + 132, kHeadLimit));
    if (b.substr(r + 16, 4) != "MOBI" || (be32(b, r + 128) & 0x40) == 0) return size;
    const std::uint64_t e = r + 16 + be32(b, r + 20);
    if (e + 12 > size) return static_cast<std::size_t>(std::min<std::uint64_t>(e + 12, kHeadLimit));
    if (b.substr(e, 4) != "EXTH") return size;
    return static_cast<std::size_t>(std::min<std::uint64_t>(e + be32(b, e + 4), kHeadLimit));
}

}  // namespace

// Finds the first opening tag with exactly this name. In "<a/>" the tag "a" gives start 0, end 4
// and empty set.
std::optional<OpenTag> open_tag(std::string_view s, std::string_view name) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t lt = s.find('<', pos);
        if (lt == std::string_view::npos) return std::nullopt;
        pos = lt + 1;
        const std::size_t after = lt + 1 + name.size();
        if (s.substr(lt + 1, name.size()) != name || after >= s.size()) continue;
        const char next = s[after];
        // The name must end here, or "title" would match "<title-info>".
        if (!xml_space(next) && next != '/' && next != '>') continue;
        const std::size_t gt = s.find('>', after);
        if (gt == std::string_view::npos) return std::nullopt;
        return OpenTag{lt, gt + 1, gt > after && s[gt - 1] == '/'};
    }
}

// Nothing when the element is absent or never closed, but an empty string for a self-closed one.
// The text runs to the first closing tag, so an element nested in one of the same name ends it
// early.
std::optional<std::string> element_text(std::string_view s, std::string_view name) {
    auto tag = open_tag(s, name);
    if (!tag) return std::nullopt;
    if (tag->empty) return std::string();
    const std::string closing = "</" + std::string(name) + ">";
    const std::size_t end = s.find(closing, tag->end);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(s.substr(tag->end, end - tag->end));
}

std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (std::size_t from = 0;;) {
        const std::size_t at = tag.find(name, from);
        if (at == std::string_view::npos) return std::nullopt;
        from = at + 1;
        // White space must come before the name, so that "number" is not found inside
        // "data-number".
        if (at == 0 || !xml_space(tag[at - 1])) continue;
        std::size_t i = at + name.size();
        while (i < tag.size() && xml_space(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && xml_space(tag[i])) ++i;
        // An unquoted or unclosed value ends the search; later matches are not tried.
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return clean_text(tag.substr(i + 1, close - i - 1));
    }
}

std::string clean_text(std::string_view s) {
    // Markup first: a ">" with no "<" open before it is text.
    std::string plain;
    std::size_t depth = 0;
    for (char c : s) {
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (depth == 0)
            plain += c;
    }
    // Then entities, so escaped markup stays as text.
    std::string out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == '&') {
            const std::size_t semi = plain.find(';', i + 1);
            // The distance limit lets an entity name have at most 11 characters, so a lone "&" far
            // from a ";" stays text. For "&amp;" at i = 0, semi is 4 and the name is the 3
            // characters between.
            if (semi != std::string::npos && semi - i <= 12) {
                if (auto r = entity(std::string_view(plain).substr(i + 1, semi - i - 1))) {
                    out += *r;
                    // The replacement is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
                    i = semi;
                    continue;
                }
            }
        }
        out += plain[i];
    }
    return text::collapse_spaces(out);
}

// Narrows the text to description and then to title-info before looking up fields, so elements of
// the same name elsewhere in the book are not taken.
BookMeta fb2(std::string_view bytes) {
    BookMeta m;
    const std::string s = text::lossy_utf8(bytes);
    auto description = open_tag(s, "description");
    if (!description) return m;
    const std::string_view desc = region(s, *description, "</description>");
    auto title_info = open_tag(desc, "title-info");
    if (!title_info) return m;
    const std::string_view info = region(desc, *title_info, "</title-info>");

    m.title = cleaned(info, "book-title");
    if (auto author = element_text(info, "author")) {
        std::string last = cleaned(*author, "last-name");
        // The nickname stands in only for a missing last name; the first and middle names are
        // still put before it.
        if (last.empty()) last = cleaned(*author, "nickname");
        for (const std::string& part : {cleaned(*author, "first-name"), cleaned(*author, "middle-name"), last}) {
            if (part.empty()) continue;
            if (!m.author.empty()) m.author += ' ';
            m.author += part;
        }
    }
    if (auto sequence = open_tag(info, "sequence")) {
        const std::string_view tag = info.substr(sequence->start, sequence->end - sequence->start);
        m.series = attribute(tag, "name").value_or("");
        if (auto n = attribute(tag, "number")) m.series_index = detail::parse_u32(text::trim(*n));
    }
    return m;
}

// The title starts as the NUL-padded 32-byte name in the file header, and each early return below
// leaves that as the result.
BookMeta mobi(std::string_view b) {
    BookMeta m;
    if (b.size() < 68 || b.substr(60, 8) != "BOOKMOBI") return m;
    std::string_view name = b.substr(0, 32);
    name = name.substr(0, name.find('\0'));
    m.title = decoded(name);

    const std::uint64_t size = b.size();
    if (size < 78 || (std::uint8_t(b[76]) << 8 | std::uint8_t(b[77])) == 0 || size < 82) return m;
    const std::uint64_t r = be32(b, 78);
    // The size tests come before substr, which throws when its start is past the end; r + 132
    // covers the four flag bytes at r + 128.
    if (r + 20 > size || b.substr(r + 16, 4) != "MOBI" || r + 24 > size || r + 132 > size) return m;
    if ((be32(b, r + 128) & 0x40) == 0) return m;
    // The EXTH block follows the MOBI header, whose length is at r + 20: r = 1000 and a length of
    // 232 give e = 1248.
    const std::uint64_t e = r + 16 + be32(b, r + 20);
    if (e + 12 > size || b.substr(e, 4) != "EXTH") return m;
    const std::uint64_t end = std::min<std::uint64_t>(size, e + be32(b, e + 4));
    const std::uint32_t count = be32(b, e + 8);
    bool have_author = false;
    std::uint64_t pos = e + 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (pos + 8 > end) break;
        const std::uint32_t type = be32(b, pos);
        const std::uint32_t length = be32(b, pos + 4);
        // A record's length counts its own 8-byte head, so 13 means 5 bytes of data. A smaller
        // length than 8 would make length - 8 wrap round.
        if (length < 8 || pos + length > end) break;
        const std::string_view data = b.substr(pos + 8, length - 8);
        // The first author record counts, even a blank one; of the title records the last that is
        // not blank wins.
        if (type == 100 && !have_author) {
            m.author = decoded(data);
            have_author = true;
        } else if (type == 503) {
            std::string t = decoded(data);
            if (!t.empty()) m.title = std::move(t);
        }
        pos += length;
    }
    return m;
}

epub::Result<std::string> fb2_head(const std::filesystem::path& book) {
    constexpr std::string_view kEnd = "</description>";
    std::size_t searched = 0;
    return read_head(book, [&](std::string_view head) -> std::optional<std::size_t> {
        // Steps back by the length of the tag, so one split between two pieces is still found:
        // after 65536 bytes the next search starts at 65522.
        const std::size_t from = searched >= kEnd.size() ? searched - kEnd.size() : 0;
        searched = head.size();
        const std::size_t end = head.find(kEnd, from);
        if (end == std::string_view::npos) return std::nullopt;
        return end + kEnd.size();
    });
}

epub::Result<std::string> mobi_head(const std::filesystem::path& book) {
    return read_head(book, [](std::string_view head) -> std::optional<std::size_t> {
        const std::size_t needed = mobi_needed(head);
        // Each piece can reveal a further offset, so the need is worked out afresh until the head
        // covers it.
        if (needed > head.size()) return std::nullopt;
        return needed;
    });
}

// "Some_Title_-_An_Author.fb2" gives the title "Some Title" and the author "An Author".
// Underscores must turn into spaces before the split, or " - " would not be found; only the first
// one splits, and without one the whole name is the title.
BookMeta from_file_name(std::string_view name) {
    BookMeta m;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    std::string spaced(name);
    for (char& c : spaced) {
        if (c == '_') c = ' ';
    }
    const std::string s = text::collapse_spaces(spaced);
    const std::size_t sep = s.find(" - ");
    if (sep == std::string::npos) {
        m.title = s;
    } else {
        m.title = text::trim(std::string_view(s).substr(0, sep));
        m.author = text::trim(std::string_view(s).substr(sep + 3));
    }
    return m;
}

}  // namespace orvell_formats::bookmeta
