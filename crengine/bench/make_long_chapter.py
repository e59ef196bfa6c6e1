#!/usr/bin/env python3
"""A book of one long chapter and the same text in sixty: the paragraphs of
a real EPUB (Debian's policy manual, as make_long_text.py reads them),
repeated until the text holds SIZE_MB megabytes, in forty-paragraph
sections (a div with a heading each) inside one wrapping div, written as
one XHTML file (a complete works in one file, as the book laid out in
pieces) and as sixty files of the same sections.

usage: make_long_chapter.py SOURCE.epub ONE.epub SIXTY.epub SIZE_MB
"""
import html
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_long_text import paragraphs  # noqa: E402


def sections(paras, size):
    out, held, n = [], 0, 0
    while held < size:
        body = ['<div class="section" id="s%d">' % n, "<h2>Section %d</h2>" % (n + 1)]
        for k in range(40):
            p = paras[(n * 40 + k) % len(paras)]
            body.append("<p>%s</p>" % html.escape(p, quote=False))
            held += len(p.encode("utf-8")) + 7
        body.append("</div>")
        out.append("\n".join(body))
        n += 1
    return out


def write(path, title, files):
    manifest = "".join('<item id="c%d" href="c%d.xhtml" media-type="application/xhtml+xml"/>\n' % (k, k)
                       for k in range(len(files)))
    spine = "".join('<itemref idref="c%d"/>\n' % k for k in range(len(files)))
    opf = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">\n'
           '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>%s</dc:title>'
           '<dc:identifier id="id">%s</dc:identifier><dc:language>en</dc:language></metadata>\n'
           '<manifest>\n%s</manifest>\n<spine>\n%s</spine>\n</package>\n') % (html.escape(title),
                                                                             html.escape(title), manifest, spine)
    with zipfile.ZipFile(path + ".tmp", "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), b"application/epub+zip", compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/container.xml",
                   '<?xml version="1.0"?>\n<container version="1.0" '
                   'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile '
                   'full-path="content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>\n',
                   compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("content.opf", opf, compress_type=zipfile.ZIP_DEFLATED)
        for k, body in enumerate(files):
            z.writestr("c%d.xhtml" % k,
                       '<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
                       '<head><title>%s</title></head><body>\n<div class="book">\n%s\n</div>\n</body></html>\n'
                       % (html.escape(title), body),
                       compress_type=zipfile.ZIP_DEFLATED)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    source, one, sixty, size_mb = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    parts = sections(paragraphs(source), int(size_mb * 1024 * 1024))
    write(one, os.path.basename(one), ["\n".join(parts)])
    write(sixty, os.path.basename(sixty),
          ["\n".join(parts[len(parts) * k // 60:len(parts) * (k + 1) // 60]) for k in range(60)])


if __name__ == "__main__":
    main()
