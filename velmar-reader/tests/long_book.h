// A book of many parts of plain words, made at test time (python3 writes
// it), for what only a long book shows: a count that takes a while, page
// numbers in the tens.
#pragma once

#include <filesystem>
#include <string>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace reader_test {

// The head of the scripts below: the EPUB's ZIP opened at argv[1], its
// mimetype and its container written.
inline constexpr const char* kZipStart = R"(z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", compress_type=zipfile.ZIP_STORED)
z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container version="1.0" '
           'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="book.opf" '
           'media-type="application/oebps-package+xml"/></rootfiles></container>')
)";

// The book the script made at `book` with the number it is given; none
// when python3 would not make it.
inline std::filesystem::path python_book(const std::filesystem::path& script, const std::filesystem::path& book,
                                         int number) {
    if (!orvell_testing::run("python3 " + orvell_testing::sh(script.string()) + " " +
                             orvell_testing::sh(book.string()) + " " + std::to_string(number)))
        return {};
    return book;
}

// `parts` parts named "Part 1" on, each long enough for pages of its own
// to turn through; none when it could not be made.
inline std::filesystem::path long_book(const std::filesystem::path& dir, int parts) {
    namespace fs = std::filesystem;
    const fs::path script = dir / "long_book.py", book = dir / "long.epub";
    orvell_testing::spill(script, R"(import sys, zipfile
out, n = sys.argv[1], int(sys.argv[2])
words = ("amber basil cedar delta ember fable garnet harbor ivory juniper kestrel lantern meadow nectar orchid "
         "pepper quartz raven saffron thistle umber velvet willow yarrow zephyr").split()
)" + std::string(kZipStart) + R"(items, refs = [], []
for c in range(n):
    paras = "".join("<p>" + " ".join(words[(c * 7 + p * 3 + k) % len(words)] for k in range(90)) + ".</p>"
                    for p in range(60))
    z.writestr("c%d.xhtml" % c, '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
               "<head><title>Part %d</title></head><body><h1>Part %d</h1>%s</body></html>" % (c + 1, c + 1, paras))
    items.append('<item id="c%d" href="c%d.xhtml" media-type="application/xhtml+xml"/>' % (c, c))
    refs.append('<itemref idref="c%d"/>' % c)
z.writestr("book.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0" '
           'unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>A Long Count'
           '</dc:title><dc:identifier id="id">long-count</dc:identifier><dc:language>en</dc:language></metadata>'
           "<manifest>%s</manifest><spine>%s</spine></package>" % ("".join(items), "".join(refs)))
z.close()
)");
    return python_book(script, book, parts);
}

// A book of one chapter holding `entries` short sections, each a heading
// and a line, and contents that list every heading: what only a long
// contents list shows, each entry placed on its page in a chapter of
// thousands of pages' worth of boxes. None when it could not be made.
inline std::filesystem::path long_contents_book(const std::filesystem::path& dir, int entries) {
    namespace fs = std::filesystem;
    const fs::path script = dir / "long_contents.py", book = dir / "long-contents.epub";
    orvell_testing::spill(script, R"(import sys, zipfile
out, n = sys.argv[1], int(sys.argv[2])
)" + std::string(kZipStart) + R"(body = "".join('<h2 id="s%d">Section %d</h2><p>The short text of section %d, a line or two.</p>' % (c, c, c)
               for c in range(1, n + 1))
z.writestr("text.xhtml", '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
           "<head><title>Sections</title></head><body>%s</body></html>" % body)
points = "".join('<navPoint id="n%d" playOrder="%d"><navLabel><text>Section %d</text></navLabel>'
                 '<content src="text.xhtml#s%d"/></navPoint>' % (c, c, c, c) for c in range(1, n + 1))
z.writestr("toc.ncx", '<?xml version="1.0" encoding="utf-8"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" '
           'version="2005-1"><head><meta name="dtb:uid" content="long-contents"/></head><docTitle><text>Sections'
           "</text></docTitle><navMap>%s</navMap></ncx>" % points)
z.writestr("book.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0" '
           'unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Sections'
           '</dc:title><dc:identifier id="id">long-contents</dc:identifier><dc:language>en</dc:language></metadata>'
           '<manifest><item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
           '<item id="text" href="text.xhtml" media-type="application/xhtml+xml"/></manifest>'
           '<spine toc="ncx"><itemref idref="text"/></spine></package>')
z.close()
)");
    return python_book(script, book, entries);
}

}  // namespace reader_test
