#include "converted_epub.h"

#include <algorithm>
#include <string>
#include <vector>

#include "loaders.h"
#include "orvell_formats/epub.h"
#include "xml.h"

namespace crengine_shim {

namespace {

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

}  // namespace

void make_epub(Book& book, const std::vector<std::string>& chapters, const std::vector<TocLine>& toc) {
    book.format = Format::Epub;
    std::string opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"id\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
        xml::escape(book.title) + "</dc:title><dc:identifier id=\"id\">orvell</dc:identifier>";
    if (!book.language.empty()) opf += "<dc:language>" + xml::escape(book.language) + "</dc:language>";
    opf += "</metadata>\n<manifest>\n<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    int n = 0;
    std::vector<std::pair<std::string, std::string>> ids;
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
            e.bytes = prepared_chapter(e.name, e.bytes);
    book.entries.insert(book.entries.begin(), {"mimetype", "application/epub+zip"});
    book.entries.push_back({std::string(orvell_formats::epub::kContainerPath),
                            "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                            "full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
                            "</container>\n"});
    book.entries.push_back({"content.opf", opf});
    book.entries.push_back({"toc.ncx", ncx});
    book.spine.clear();
    for (const auto& c : chapters) book.spine.push_back({c});
}

void make_converted_epub(Book& book, const std::vector<std::string>& chapters) { make_epub(book, chapters, {}); }

}  // namespace crengine_shim
