// MOBI books: their text and pictures as MuPDF extracts them, filepos links
// made into anchors, and their title, authors, language, cover and contents
// from their own headers, as an EPUB made in memory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "mobi_records.h"
#include "converted_epub.h"
#include "mobi_text_encoding.h"
#include "loaders.h"
#include "orvell_platform/text.h"
#include "xml.h"

namespace crengine_shim {

namespace {

using mobi::be32;
using mobi::from_cp1252;

// One entry of a MOBI book's NCX index: where in the text it points, its
// label and its depth.
struct NcxEntry {
    std::size_t offset = 0;
    std::string label;
    int depth = 0;
};

// The book's NCX index (the contents calibre and the readers of these books
// list), read from the records the MOBI header names: the index header
// with its tag table, the entry records, and the records of labels after
// them. Empty when the book has none or it does not read.
std::vector<NcxEntry> ncx_index(std::string_view b, bool utf8) {
    std::vector<NcxEntry> out;
    const mobi::Records records(b);
    const std::string_view r0 = records[0];
    if (r0.size() < 248 || be32(r0, 20) < 232) return out;
    const mobi::Index index = mobi::read_index(records, be32(r0, 244), utf8);
    for (const auto& e : index.entries) {
        if (out.size() >= 100000) break;
        const std::uint32_t offset = e.value(1), label = e.value(3);
        if (offset == 0xFFFFFFFFu || label == 0xFFFFFFFFu) continue;
        NcxEntry entry;
        entry.offset = offset;
        entry.label = orvell_platform::text::collapse_spaces(index.text_at(label));
        entry.depth = int(std::min<std::uint32_t>(e.value(4, 0, 0), 8));
        if (!entry.label.empty()) out.push_back(std::move(entry));
    }
    return out;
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

// Where the markup stops showing anything: the offset after its last
// character outside tags that is not white space, or its last picture.
std::size_t end_of_shown(const std::string& html) {
    std::size_t end = 0;
    bool in_tag = false;
    for (std::size_t k = 0; k < html.size(); ++k) {
        const char c = html[k];
        if (in_tag) {
            if (c == '>') in_tag = false;
        } else if (c == '<') {
            in_tag = true;
            if (html.compare(k, 4, "<img") == 0 || html.compare(k, 4, "<svg") == 0 || html.compare(k, 3, "<hr") == 0)
                end = k + 1;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            end = k + 1;
        }
    }
    return end;
}

}  // namespace

bool load_mobi(mu_engine* mu, const std::string& path, const OpenedFile& file, Book& book, std::string& error) {
    std::string bytes;
    if (!file.read_whole(bytes)) {
        error = "cannot read the file";
        return false;
    }
    const auto facts = mobi::facts_of(bytes);
    if (!facts) {
        error = "not a MOBI book";
        return false;
    }
    if (!mobi::records_sound(bytes)) {
        error = "the MOBI book's record table points outside the file or backwards";
        return false;
    }
    // A KF8 book keeps its files, stylesheets and pictures apart: read as
    // one MOBI text it would show its stylesheets as text after the book.
    if (facts->version >= 8) return load_kf8(bytes, *facts, path, book, error);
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
    // Its text's encoding (encoding.h): what its header says, unless its
    // bytes say otherwise.
    const encoding::RecordText text_encoding = encoding::record_text(
        raw, facts->utf8, std::string_view(bytes).substr(60, 8) == "TEXtREAd", path.substr(path.rfind('/') + 1));
    auto as_utf8 = [&](std::string s) {
        if (text_encoding.again) return text_encoding.reread(std::move(s));
        // MuPDF gives the text as UTF-8 (a cp1252 book's read as cp1252).
        return facts->utf8 || text_encoding.utf8 ? s : from_cp1252(std::move(s));
    };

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
    // A page break after which the book shows nothing (calibre ends its
    // books with one, then a few empty anchors) would leave a blank last
    // page: it is dropped.
    const std::size_t shown_end = end_of_shown(raw);
    for (const char* pagebreak : {"<mbp:pagebreak/>", "<mbp:pagebreak>", "</mbp:pagebreak>"})
        for (std::size_t p = raw.find(pagebreak); p != std::string::npos; p = raw.find(pagebreak, p + 1)) {
            const bool ends = pagebreak[1] == '/' || p >= shown_end;
            edits.push_back(
                {p, p + std::strlen(pagebreak), ends ? "" : "<div style=\"page-break-before: always\"></div>"});
        }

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
            label = orvell_platform::text::collapse_spaces(xml::unescape(as_utf8(label)));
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
    html = as_utf8(std::move(html));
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
