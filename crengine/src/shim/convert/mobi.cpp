// MOBI books: their text and pictures as MuPDF extracts them, filepos links
// made into anchors, and their title, authors, language, cover and contents
// from their own headers, as an EPUB made in memory.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "converted_epub.h"
#include "loaders.h"
#include "orvell_platform/text.h"
#include "xml.h"

namespace crengine_shim {

namespace {

std::uint32_t be32(std::string_view b, std::size_t at) {
    if (at > b.size() || b.size() - at < 4) return 0;
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::uint16_t be16(std::string_view b, std::size_t at) {
    if (at > b.size() || b.size() - at < 2) return 0;
    return std::uint16_t((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}

// Windows-1252 text (a MOBI's other encoding) as UTF-8.
std::string from_cp1252(std::string text) {
    iconv_t cd = ::iconv_open("UTF-8//TRANSLIT", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out(text.size() * 3 + 16, '\0');
    char* in = text.data();
    std::size_t in_left = text.size(), out_left = out.size();
    char* at = out.data();
    while (in_left > 0) {
        if (::iconv(cd, &in, &in_left, &at, &out_left) != std::size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        ++in;  // a byte CP1252 leaves undefined
        --in_left;
    }
    ::iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// What a MOBI book says of itself in its first record: the MOBI header and
// its EXTH records.
struct MobiFacts {
    std::string title, authors, language, description;
    bool utf8 = true;
    std::optional<std::uint32_t> cover;  // picture number, from 0
};

std::optional<MobiFacts> mobi_facts(std::string_view b) {
    if (b.size() >= 78 + 8 && b.substr(60, 8) == "TEXtREAd") {
        // A PalmDOC book: no MOBI header; its title is the database's name
        // at the file's start, in Windows-1252 as its text.
        MobiFacts f;
        f.utf8 = false;
        const std::string_view name = b.substr(0, 32);
        f.title = orvell_platform::text::collapse_spaces(from_cp1252(std::string(name.substr(0, name.find('\0')))));
        return f;
    }
    if (b.size() < 78 + 8 || b.substr(60, 8) != "BOOKMOBI") return std::nullopt;
    const std::size_t r0 = be32(b, 78);
    if (be16(b, 76) < 1 || r0 + 16 + 8 > b.size() || b.substr(r0 + 16, 4) != "MOBI") return std::nullopt;
    MobiFacts f;
    const std::uint32_t header = be32(b, r0 + 20);
    f.utf8 = be32(b, r0 + 28) == 65001;
    auto text = [&](std::string_view raw) { return f.utf8 ? std::string(raw) : from_cp1252(std::string(raw)); };
    const std::uint32_t name_at = be32(b, r0 + 84), name_len = be32(b, r0 + 88);
    if (name_len > 0 && name_at < b.size() - r0 && name_len <= b.size() - r0 - name_at)
        f.title = text(b.substr(r0 + name_at, name_len));
    if ((be32(b, r0 + 128) & 0x40) != 0 && header < b.size() - r0 - 16) {
        std::size_t at = r0 + 16 + header;
        if (b.substr(at, 4) == "EXTH") {
            const std::uint32_t count = be32(b, at + 8);
            at += 12;
            for (std::uint32_t i = 0; i < count && at + 8 <= b.size(); ++i) {
                const std::uint32_t type = be32(b, at), len = be32(b, at + 4);
                if (len < 8 || len > b.size() - at) break;
                const std::string_view data = b.substr(at + 8, len - 8);
                if (type == 100)
                    f.authors += (f.authors.empty() ? "" : "|") + orvell_platform::text::collapse_spaces(text(data));
                else if (type == 103 && f.description.empty())
                    f.description = text(data);
                else if (type == 503)
                    f.title = text(data);
                else if (type == 524 && f.language.empty())
                    f.language = text(data);
                else if (type == 201 && data.size() >= 4)
                    f.cover = be32(data, 0);
                at += len;
            }
        }
    }
    f.title = orvell_platform::text::collapse_spaces(f.title);
    return f;
}

// One entry of a MOBI book's NCX index: where in the text it points, its
// label and its depth.
struct NcxEntry {
    std::size_t offset = 0;
    std::string label;
    int depth = 0;
};

// A forward-encoded number of an index entry: seven bits a byte, the last
// byte marked by its high bit.
std::optional<std::uint32_t> index_number(std::string_view b, std::size_t& at, std::size_t end) {
    std::uint32_t v = 0;
    for (int n = 0; n < 5 && at < end; ++n) {
        const std::uint8_t c = std::uint8_t(b[at++]);
        v = (v << 7) | (c & 0x7F);
        if (c & 0x80) return v;
    }
    return std::nullopt;
}

// The book's NCX index (the contents calibre and the readers of these books
// list), read from the records the MOBI header names: the index header
// with its tag table, the entry records, and the records of labels after
// them. Empty when the book has none or it does not read.
std::vector<NcxEntry> ncx_index(std::string_view b, bool utf8) {
    std::vector<NcxEntry> out;
    const std::size_t records = be16(b, 76);
    auto record = [&](std::size_t n) -> std::string_view {
        if (n >= records) return {};
        const std::size_t at = be32(b, 78 + 8 * n);
        const std::size_t end = n + 1 < records ? be32(b, 78 + 8 * (n + 1)) : b.size();
        if (at > end || end > b.size()) return {};
        return b.substr(at, end - at);
    };
    const std::string_view r0 = record(0);
    if (r0.size() < 248 || be32(r0, 20) < 232) return out;
    const std::uint32_t first = be32(r0, 244);
    if (first == 0xFFFFFFFFu || first == 0 || first >= records) return out;
    const std::string_view head = record(first);
    if (head.size() < 56 || head.substr(0, 4) != "INDX") return out;
    const std::uint32_t head_len = be32(head, 4), entry_records = be32(head, 24), cncx_records = be32(head, 52);
    if (head_len + 12 > head.size() || head.substr(head_len, 4) != "TAGX" || entry_records > 10000 ||
        cncx_records > 1000)
        return out;
    struct Tag {
        std::uint8_t tag, per_entry, mask;
    };
    std::vector<Tag> tags;
    const std::uint32_t tagx_len = be32(head, head_len + 4), control_bytes = be32(head, head_len + 8);
    if (tagx_len < 12 || head_len + tagx_len > head.size() || control_bytes == 0 || control_bytes > 4) return out;
    for (std::size_t t = head_len + 12; t + 4 <= head_len + tagx_len; t += 4)
        tags.push_back({std::uint8_t(head[t]), std::uint8_t(head[t + 1]), std::uint8_t(head[t + 2])});
    // Labels: offset / 0x10000 names the record after the entry records,
    // the rest the place in it, where a forward number gives the length.
    auto label_at = [&](std::uint32_t offset) -> std::string {
        const std::string_view cncx = record(first + 1 + entry_records + offset / 0x10000);
        std::size_t at = offset % 0x10000;
        const auto len = index_number(cncx, at, cncx.size());
        if (!len || *len > cncx.size() - at) return {};
        std::string text(cncx.substr(at, *len));
        return utf8 ? text : from_cp1252(text);
    };
    for (std::uint32_t r = 1; r <= entry_records && out.size() < 100000; ++r) {
        const std::string_view rec = record(first + r);
        if (rec.size() < 28 || rec.substr(0, 4) != "INDX") continue;
        const std::uint32_t idxt = be32(rec, 20), count = be32(rec, 24);
        if (idxt + 4 > rec.size() || rec.substr(idxt, 4) != "IDXT" || count > 65535) continue;
        for (std::uint32_t e = 0; e < count && idxt + 4 + 2 * e + 2 <= rec.size(); ++e) {
            const std::size_t start = be16(rec, idxt + 4 + 2 * e);
            const std::size_t end = e + 1 < count ? be16(rec, idxt + 4 + 2 * (e + 1)) : idxt;
            if (start >= end || end > rec.size()) continue;
            std::size_t at = start + 1 + std::uint8_t(rec[start]);  // past the entry's name
            if (at + control_bytes > end) continue;
            std::size_t control_at = at;
            at += control_bytes;
            NcxEntry entry;
            bool has_offset = false, has_label = false;
            for (const Tag& t : tags) {
                if (t.mask == 0 && t.tag == 0) {  // the end of one control byte's tags
                    ++control_at;
                    continue;
                }
                if (control_at >= start + 1 + std::uint8_t(rec[start]) + control_bytes) break;
                const std::uint8_t c = std::uint8_t(rec[control_at]) & t.mask;
                if (c == 0) continue;
                std::uint32_t values = 0;
                if (c == t.mask && (t.mask & (t.mask - 1)) != 0) {
                    const auto n = index_number(rec, at, end);  // a count given in the entry
                    if (!n) break;
                    values = *n * t.per_entry;
                } else {
                    std::uint8_t m = t.mask, v = c;
                    while (!(m & 1)) m >>= 1, v >>= 1;
                    values = std::uint32_t(v) * t.per_entry;
                }
                for (std::uint32_t k = 0; k < values && k < 64; ++k) {
                    const auto v = index_number(rec, at, end);
                    if (!v) break;
                    if (k != 0) continue;
                    if (t.tag == 1) entry.offset = *v, has_offset = true;
                    if (t.tag == 3) entry.label = label_at(*v), has_label = true;
                    if (t.tag == 4) entry.depth = int(std::min<std::uint32_t>(*v, 8));
                }
            }
            entry.label = orvell_platform::text::collapse_spaces(entry.label);
            if (has_offset && has_label && !entry.label.empty()) out.push_back(std::move(entry));
        }
    }
    return out;
}

// Whether the book's record table can be handed to MuPDF: it takes each
// record's length as the distance to the next record's start and reads
// what is there unchecked, so every start must lie in the file and none
// before the one ahead of it.
bool mobi_records_sound(std::string_view b) {
    const std::size_t count = be16(b, 76);
    if (count == 0 || 78 + 8 * count > b.size()) return false;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t at = be32(b, 78 + 8 * i);
        if (at < 78 + 8 * count || at > b.size() || at < previous) return false;
        previous = at;
    }
    return true;
}

// The digits of a filepos attribute's value at p (quotes allowed), or none.
std::optional<std::size_t> filepos_at(const std::string& html, std::size_t p, std::size_t& end) {
    if (p < html.size() && (html[p] == '"' || html[p] == '\'')) ++p;
    std::size_t q = p;
    while (q < html.size() && std::isdigit(static_cast<unsigned char>(html[q]))) ++q;
    if (q == p || q - p > 10) return std::nullopt;
    end = q < html.size() && (html[q] == '"' || html[q] == '\'') ? q + 1 : q;
    return std::size_t(std::stoull(html.substr(p, q - p)));
}

// Whether offset n of the markup lies between tags, where an anchor fits.
bool between_tags(const std::string& html, std::size_t n) {
    if (n >= html.size()) return false;
    const auto open = html.rfind('<', n == 0 ? 0 : n - 1), close = html.rfind('>', n == 0 ? 0 : n - 1);
    return n == 0 || open == std::string::npos || (close != std::string::npos && close > open) || html[n] == '<';
}

}  // namespace

bool load_mobi(mu_engine* mu, const std::string& path, Book& book, std::string& error) {
    std::string bytes;
    if (!read_file(path, bytes)) {
        error = "cannot read the file";
        return false;
    }
    const auto facts = mobi_facts(bytes);
    if (!facts) {
        error = "not a MOBI book";
        return false;
    }
    if (!mobi_records_sound(bytes)) {
        error = "the MOBI book's record table points outside the file or backwards";
        return false;
    }
    // MuPDF sniffs each picture record's first bytes whatever its length:
    // a short last record must not send it past the end.
    const std::size_t length = bytes.size();
    bytes.append(16, '\0');
    MuArchive archive;
    if (!MuArchive::open_mobi(mu, reinterpret_cast<const unsigned char*>(bytes.data()), length + 16, archive, error))
        return false;
    auto read = [&](const std::string& name, std::string& out) {
        std::string ignored;
        return archive.read(name, out, ignored);
    };
    std::string raw;
    if (!read("index.html", raw)) {
        error = "the MOBI book holds no text";
        return false;
    }

    // filepos links point at byte offsets of the text: each target gets an
    // anchor there, each link an href to it, and recindex pictures a src.
    std::vector<Edit> edits;
    std::vector<std::size_t> targets;
    std::optional<std::size_t> toc_at;
    for (std::size_t p = raw.find("filepos="); p != std::string::npos; p = raw.find("filepos=", p + 1)) {
        std::size_t end = 0;
        const auto n = filepos_at(raw, p + 8, end);
        if (!n) continue;
        edits.push_back({p, end, "href=\"#filepos" + std::to_string(*n) + "\""});
        targets.push_back(*n);
        const auto tag = raw.rfind('<', p);
        if (tag != std::string::npos && raw.compare(tag, 10, "<reference") == 0 &&
            raw.substr(tag, p - tag).find("type=\"toc\"") != std::string::npos)
            toc_at = *n;
    }
    for (std::size_t p = raw.find("recindex="); p != std::string::npos; p = raw.find("recindex=", p + 1)) {
        std::size_t end = 0;
        const auto n = filepos_at(raw, p + 9, end);
        if (!n) continue;
        char name[16];
        std::snprintf(name, sizeof name, "%05zu", *n);
        edits.push_back({p, end, std::string("src=\"") + name + "\""});
    }
    // The NCX index's places get anchors too, for the contents below.
    const std::vector<NcxEntry> ncx = ncx_index(std::string_view(bytes.data(), length), facts->utf8);
    for (const auto& e : ncx)
        if (e.offset < raw.size()) targets.push_back(e.offset);
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (std::size_t n : targets) {
        if (!between_tags(raw, n)) continue;
        const std::string id = "filepos" + std::to_string(n);
        // On the element that starts there, so the place is its text; an
        // empty anchor in front only where no element starts.
        if (raw[n] == '<' && n + 1 < raw.size() && std::isalpha(static_cast<unsigned char>(raw[n + 1]))) {
            std::size_t name_end = n + 1;
            while (name_end < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[name_end])) ||
                                             raw[name_end] == ':' || raw[name_end] == '-'))
                ++name_end;
            const auto gt = raw.find('>', n);
            if (gt != std::string::npos && raw.substr(n, gt - n).find(" id=") == std::string::npos) {
                edits.push_back({name_end, name_end, " id=\"" + id + "\""});
                continue;
            }
        }
        edits.push_back({n, n, "<a id=\"" + id + "\"></a>"});
    }
    // The guide (the book's pointers to its contents and start, read above)
    // is read as HTML into an element that holds the whole book. Inline, as
    // an unknown element is, it has MuPDF lay out pages with nothing on them
    // ahead of the book, pages no place can name; a block, it does not, and
    // the elements (so the places saved in the book) stay as they were.
    if (const auto g = raw.find("<guide>"); g != std::string::npos)
        edits.push_back({g + 6, g + 6, " style=\"display: block\""});
    for (const char* pagebreak : {"<mbp:pagebreak/>", "<mbp:pagebreak>", "</mbp:pagebreak>"})
        for (std::size_t p = raw.find(pagebreak); p != std::string::npos; p = raw.find(pagebreak, p + 1))
            edits.push_back({p, p + std::strlen(pagebreak),
                             pagebreak[1] == '/' ? "" : "<div style=\"page-break-before: always\"></div>"});

    // The contents: the links of the page the guide names as the table of
    // contents, up to the next page break; without a guide, those of a
    // contents page the book opens with (two links or more before its first
    // page break), as books made without calibre's own contents page have.
    std::vector<TocLine> toc;
    auto links_from = [&](std::size_t from) {
        std::vector<TocLine> lines;
        const std::size_t stop = std::min(raw.find("<mbp:pagebreak", from), raw.size());
        for (std::size_t p = raw.find("<a ", from); p != std::string::npos && p < stop; p = raw.find("<a ", p + 1)) {
            const auto gt = raw.find('>', p), close = raw.find("</a>", p);
            const auto fp = raw.find("filepos=", p);
            if (gt == std::string::npos || close == std::string::npos || fp == std::string::npos || fp > gt) continue;
            std::size_t end = 0;
            const auto n = filepos_at(raw, fp + 8, end);
            if (!n) continue;
            std::string label;
            bool in_tag = false;
            for (std::size_t k = gt + 1; k < close; ++k) {
                if (raw[k] == '<')
                    in_tag = true;
                else if (raw[k] == '>')
                    in_tag = false;
                else if (!in_tag)
                    label += raw[k];
            }
            label = orvell_platform::text::collapse_spaces(xml::unescape(facts->utf8 ? label : from_cp1252(label)));
            if (!label.empty()) lines.push_back({1, label, "index.html#filepos" + std::to_string(*n)});
        }
        return lines;
    };
    if (toc_at && *toc_at < raw.size()) toc = links_from(*toc_at);
    if (toc.empty())
        for (const auto& e : ncx)
            if (e.offset < raw.size() && between_tags(raw, e.offset))
                toc.push_back({e.depth + 1, e.label, "index.html#filepos" + std::to_string(e.offset)});
    if (toc.empty() && !toc_at) {
        toc = links_from(0);
        if (toc.size() < 2) toc.clear();
    }

    std::string html = apply_edits(raw, std::move(edits));
    if (!facts->utf8) html = from_cp1252(std::move(html));
    html = xml::xhtml_from_html(html);  // MuPDF reads a book's pages as XHTML

    book.entries.push_back({"index.html", std::move(html)});
    for (std::uint32_t i = 1; i < 10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05u", i);
        std::string picture;
        if (!read(name, picture)) break;
        if (facts->cover && *facts->cover + 1 == i) {
            book.cover = picture;
            book.names_cover = true;
        }
        book.entries.push_back({name, std::move(picture)});
    }
    book.title = facts->title;
    if (book.title.empty()) {
        auto slash = path.rfind('/');
        book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    book.authors = facts->authors;
    book.language = facts->language;
    book.description = facts->description;
    make_epub(book, {"index.html"}, toc);
    return true;
}

}  // namespace crengine_shim
