// A book of chapters listed in its contents, made at test time (python3
// writes it), for searches whose matches are known: where each lies, under
// which chapter.
#pragma once

#include <filesystem>
#include <string>

#include "long_book.h"

namespace reader_test {

// `chapters` chapters named "Chapter 1" on in the contents, each
// `paragraphs` paragraphs of words (a few pages) with `lanterns` lines "A
// lantern in chapter N." in its middle: a word found a known number of times, each match under its own
// chapter. None when python3 could not make it.
inline std::filesystem::path chaptered_book(const std::filesystem::path& dir, int chapters, int lanterns = 1,
                                            int paragraphs = 12) {
    const std::filesystem::path script = dir / "chaptered.py", book = dir / "chaptered.epub";
    orvell_testing::spill(script, R"(import sys, zipfile
out, n, lanterns, paragraphs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
words = "amber basil cedar delta ember fable garnet harbor ivory juniper kestrel meadow".split()
)" + std::string(kZipStart) +
                                      R"(items, refs, points = [], [], []
for c in range(1, n + 1):
    paras = ["<p>" + " ".join(words[(c + p + k) % len(words)] for k in range(80)) + ".</p>" for p in range(paragraphs)]
    paras[6:6] = ["<p>A lantern in chapter %d.</p>" % c] * lanterns
    z.writestr("c%d.xhtml" % c, '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
               "<head><title>Chapter %d</title></head><body><h1 id='h'>Chapter %d</h1>%s</body></html>"
               % (c, c, "".join(paras)))
    items.append('<item id="c%d" href="c%d.xhtml" media-type="application/xhtml+xml"/>' % (c, c))
    refs.append('<itemref idref="c%d"/>' % c)
    points.append('<navPoint id="n%d" playOrder="%d"><navLabel><text>Chapter %d</text></navLabel>'
                  '<content src="c%d.xhtml"/></navPoint>' % (c, c, c, c))
z.writestr("toc.ncx", '<?xml version="1.0" encoding="utf-8"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" '
           'version="2005-1"><head><meta name="dtb:uid" content="chaptered"/></head><docTitle><text>Chapters'
           "</text></docTitle><navMap>%s</navMap></ncx>" % "".join(points))
z.writestr("book.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0" '
           'unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Chapters'
           '</dc:title><dc:identifier id="id">chaptered</dc:identifier><dc:language>en</dc:language></metadata>'
           '<manifest><item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>%s</manifest>'
           '<spine toc="ncx">%s</spine></package>' % ("".join(items), "".join(refs)))
z.close()
)");
    if (!orvell_testing::run("python3 " + orvell_testing::sh(script.string()) + " " +
                             orvell_testing::sh(book.string()) + " " + std::to_string(chapters) + " " +
                             std::to_string(lanterns) + " " + std::to_string(paragraphs)))
        return {};
    return book;
}

}  // namespace reader_test
