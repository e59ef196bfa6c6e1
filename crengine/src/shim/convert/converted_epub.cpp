/*
 * Turns loose entries held in a Book into an EPUB that exists only in memory, changing the Book in
 * place. The single-document path wraps a body in one XHTML file and joins the general path with
 * no contents given, which makes the headings supply them. The general path writes the package and
 * NCX as strings, passes the chapters through prepared_chapter, and only then adds its own
 * entries. Title and language go into the package, so a caller sets them, along with the entries,
 * beforehand.
 */
#include "converted_epub.h"

#include <algorithm>
#include <string>
#include <vector>

#include "direction.h"
#include "loaders.h"
#include "orvell_formats/epub.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// Matches the lowercased ending, so "A.JPG" counts as a JPEG. Anything not listed, such as the
// fonts "resource00001.ttf" or ".otf" of a KF8 book, is declared as plain bytes.
std::string media_type_of(const std::string& name) {
    const std::string n = lower(name);
    auto ends = [&](const char* e) { return n.ends_with(e); };
    if (ends(".xhtml") || ends(".html") || ends(".htm")) return "application/xhtml+xml";
    if (ends(".css")) return "text/css";
    if (ends(".png")) return "image/png";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".gif")) return "image/gif";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".bmp")) return "image/bmp";
    return "application/octet-stream";
}

// Contents made of the chapters' headings (h1 to h3), for a book whose
// own contents name nothing: without them the engine could only list the
// chapter files by their ids. A heading without an id is given one.
std::vector<TocLine> heading_contents(Book& book, const std::vector<std::string>& chapters) {
    std::vector<TocLine> toc;
    // Counts across all chapters rather than within one, so no two made ids are the same.
    int made = 0;
    for (const auto& c : chapters) {
        auto e = std::find_if(book.entries.begin(), book.entries.end(), [&](const Entry& x) { return x.name == c; });
        // A chapter name without an entry is passed over and adds no lines.
        if (e == book.entries.end()) continue;
        const std::string& text = e->bytes;
        std::string out;
        std::size_t copied = 0;
        xml::Scanner s(text);
        xml::Token t;
        // Zero means no heading is open; otherwise it is the open heading's number, and other
        // headings are ignored until the end tag of that same number.
        int level = 0;
        std::size_t inner = 0;
        std::string id;
        while (s.next(t)) {
            if (t.kind != xml::Kind::Start && t.kind != xml::Kind::End) continue;
            const std::string n = xml::local_name(t.name);
            const bool heading = n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '3';
            if (t.kind == xml::Kind::Start && heading && !t.self_closing && level == 0) {
                level = n[1] - '0';
                inner = t.end;
                id = xml::attr(t, "id");
                if (id.empty()) {
                    id = "orvell-h" + std::to_string(++made);
                    // The text up to the insertion point is copied with the new attribute after
                    // it, and copied moves there, so several insertions in one chapter need a
                    // single pass and the scanned text stays unchanged.
                    out.append(text, copied, t.attr_insert - copied);
                    out += " id=\"" + id + "\"";
                    copied = t.attr_insert;
                }
            } else if (t.kind == xml::Kind::End && heading && level == n[1] - '0') {
                std::string label;
                bool in_tag = false;
                for (std::size_t k = inner; k < t.begin; ++k) {
                    if (text[k] == '<')
                        in_tag = true;
                    else if (text[k] == '>')
                        in_tag = false;
                    else if (!in_tag)
                        label += text[k];
                }
                // Entities are decoded only after the tags are dropped, so "a &lt;b" keeps its "<"
                // instead of losing the rest as a tag.
                label = collapse(xml::unescape(label));
                if (!label.empty()) toc.push_back({level, label, c + "#" + id});
                level = 0;
            }
        }
        // Zero means every heading found had its own id, so the bytes stay as they are. The swap
        // waits until here because text and the scanner still refer to the old bytes.
        if (copied > 0) {
            out.append(text, copied, std::string::npos);
            e->bytes = std::move(out);
        }
    }
    return toc;
}

}  // namespace

void make_epub(Book& book, const std::vector<std::string>& chapters, const std::vector<TocLine>& given) {
    book.format = Format::Epub;
    // Runs before the chapters are prepared below, so the ids put into headings are already in the
    // bytes handed on.
    const std::vector<TocLine> toc = given.empty() ? heading_contents(book, chapters) : given;
    std::string opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"id\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
        xml::escape(book.title) + "</dc:title><dc:identifier id=\"id\">orvell</dc:identifier>";
    if (!book.language.empty()) opf += "<dc:language>" + xml::escape(book.language) + "</dc:language>";
    opf += "</metadata>\n<manifest>\n<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    int n = 0;
    std::vector<std::pair<std::string, std::string>> ids;
    // The package, NCX, container and mimetype entries are not in the list yet, so the manifest
    // names just the book's own files, as i0, i1 and so on.
    for (const auto& e : book.entries) {
        std::string id = "i" + std::to_string(n++);
        ids.emplace_back(e.name, id);
        opf += "<item id=\"" + id + "\" href=\"" + xml::escape(e.name) + "\" media-type=\"" + media_type_of(e.name) +
               "\"/>\n";
    }
    opf += "</manifest>\n<spine toc=\"ncx\">\n";
    for (const auto& c : chapters)
        for (const auto& [name, id] : ids)
            if (name == c) opf += "<itemref idref=\"" + id + "\"/>\n";
    opf += "</spine>\n</package>\n";

    std::string ncx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head/>"
        "<docTitle><text>" +
        xml::escape(book.title) + "</text></docTitle><navMap>\n";
    int open = 0, order = 0;
    for (const auto& t : toc) {
        // A line may go at most one level deeper than the one before: levels 1, 3, 1 become 1, 2,
        // 1, and the last closes two navPoints before opening its own. A level below 1 counts as
        // 1.
        int level = std::clamp(t.level, 1, open + 1);
        while (open >= level) {
            ncx += "</navPoint>\n";
            --open;
        }
        ncx += "<navPoint id=\"p" + std::to_string(++order) + "\"><navLabel><text>" + xml::escape(t.title) +
               "</text></navLabel><content src=\"" + xml::escape(t.href) + "\"/>\n";
        ++open;
    }
    while (open-- > 0) ncx += "</navPoint>\n";
    ncx += "</navMap></ncx>\n";

    // The chapters link the engine stylesheet, as an EPUB's do.
    for (auto& e : book.entries)
        if (std::find(chapters.begin(), chapters.end(), e.name) != chapters.end())
            e.bytes = prepared_chapter(e.name, e.bytes, rtl_language(book.language));
    // The EPUB container format wants mimetype as the first file, hence the insertion at the
    // front.
    book.entries.insert(book.entries.begin(), {"mimetype", "application/epub+zip"});
    book.entries.push_back({std::string(orvell_formats::epub::kContainerPath),
                            "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                            "full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
                            "</container>\n"});
    // This name has to match the container's full-path, as toc.ncx has to match the href in the
    // manifest.
    book.entries.push_back({"content.opf", opf});
    book.entries.push_back({"toc.ncx", ncx});
    book.spine.clear();
    for (const auto& c : chapters) book.spine.push_back({c});
}

void make_converted_epub(Book& book, const std::vector<std::string>& chapters) { make_epub(book, chapters, {}); }

// The body goes in unescaped, so it must already be well-formed XHTML, while the title is plain
// text. An empty title becomes the file's name: "/books/a.doc" gives "a.doc".
void make_single_document_epub(Book& book, const std::string& path, const std::string& body) {
    if (book.title.empty()) {
        const auto slash = path.rfind('/');
        book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
        xml::escape(book.title) + "</title></head><body>\n" + body + "</body></html>\n";
    book.entries.push_back({"document.xhtml", std::move(x)});
    make_converted_epub(book, {"document.xhtml"});
}

}  // namespace crengine_shim
