#!/usr/bin/env python3
"""The benchmarks' long plain text and the same text as an EPUB: the
paragraphs of a real EPUB (Debian's policy manual), each one line of the
text with a blank line after it, repeated until the text holds SIZE_MB
megabytes. The EPUB holds the same paragraphs, one <p> each, in chapters of
about 64 KB of text ending at a paragraph (as a book of that text would
have chapters), so MuPDF, which does not read plain text, lays out the same
words. With locale:LANG for the source, the paragraphs are five each of the
translations in the language's message catalogs (/usr/share/locale/LANG)
that are sentences of it, and the EPUB says its language.

usage: make_long_text.py SOURCE.epub|locale:LANG OUT.txt OUT.epub SIZE_MB
"""
import gettext
import glob
import html
import os
import re
import sys
import zipfile

BLOCK = re.compile(r"<(p|li|h[1-6]|dt|dd|pre)\b[^>]*>(.*?)</\1>", re.S | re.I)
TAG = re.compile(r"<[^>]+>")


def paragraphs(source):
    with zipfile.ZipFile(source) as z:
        container = z.read("META-INF/container.xml").decode("utf-8")
        opf_name = re.search(r'full-path="([^"]+)"', container).group(1)
        opf = z.read(opf_name).decode("utf-8")
        opf_dir = os.path.dirname(opf_name)
        hrefs = {}
        for item in re.finditer(r"<item\b[^>]*>", opf):
            tag = item.group(0)
            hrefs[re.search(r'\bid="([^"]+)"', tag).group(1)] = re.search(r'\bhref="([^"]+)"', tag).group(1)
        spine = re.search(r"<spine\b[^>]*>(.*?)</spine>", opf, re.S).group(1)
        out = []
        for ident in re.findall(r'\bidref="([^"]+)"', spine):
            text = z.read(os.path.join(opf_dir, hrefs[ident])).decode("utf-8", "replace")
            for m in BLOCK.finditer(text):
                words = " ".join(html.unescape(TAG.sub(" ", m.group(2))).split())
                if words:
                    out.append(words)
    return out


def catalog_paragraphs(lang):
    """Paragraphs of five translations each: those of the language's
    catalogs that are sentences of it (more than half their characters
    beyond ASCII, no format directives, markup or line ends)."""
    sentences = []
    for mo in sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % lang)):
        with open(mo, "rb") as f:
            try:
                catalog = gettext.GNUTranslations(f)._catalog
            except (OSError, UnicodeDecodeError):
                continue
        for key, text in sorted(catalog.items(), key=lambda kv: str(kv[0])):
            if not key or len(text) < 12 or re.search(r"[%\\{}<>&_\n\t|$]", text):
                continue
            if sum(ord(c) >= 0x80 for c in text) * 2 >= len(text):
                sentences.append(text)
    if len(sentences) < 100:
        sys.exit("make_long_text.py: too few %s translations in /usr/share/locale/%s" % (lang, lang))
    return [" ".join(sentences[k:k + 5]) for k in range(0, len(sentences), 5)]


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    source, txt, epub, size_mb = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    # The language, in the package and (for a language's own text) on each
    # chapter, as a tool writes a book in it.
    if source.startswith("locale:"):
        lang = source[len("locale:"):]
        paras = catalog_paragraphs(lang)
        named = ' lang="%s" xml:lang="%s"' % (lang, lang)
    else:
        lang, named = "en", ""
        paras = paragraphs(source)
    want = int(size_mb * 1024 * 1024)
    lines, size = [], 0
    while size < want:
        for p in paras:
            lines.append(p)
            size += len(p.encode("utf-8")) + 2
            if size >= want:
                break
    with open(txt + ".tmp", "w", encoding="utf-8") as f:
        for line in lines:
            f.write(line + "\n\n")
    os.replace(txt + ".tmp", txt)

    chapters, current, held = [], [], 0
    for line in lines:
        current.append("<p>%s</p>" % html.escape(line, quote=False))
        held += len(line.encode("utf-8"))
        if held >= 64 * 1024:
            chapters.append(current)
            current, held = [], 0
    if current:
        chapters.append(current)
    title = os.path.basename(txt)
    manifest = "".join('<item id="c%d" href="c%d.xhtml" media-type="application/xhtml+xml"/>\n' % (k, k)
                       for k in range(len(chapters)))
    spine = "".join('<itemref idref="c%d"/>\n' % k for k in range(len(chapters)))
    opf = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">\n'
           '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>%s</dc:title>'
           '<dc:identifier id="id">long-text</dc:identifier><dc:language>%s</dc:language></metadata>\n'
           '<manifest>\n%s</manifest>\n<spine>\n%s</spine>\n</package>\n') % (html.escape(title), lang, manifest,
                                                                                  spine)
    with zipfile.ZipFile(epub + ".tmp", "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), b"application/epub+zip", compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/container.xml",
                   '<?xml version="1.0"?>\n<container version="1.0" '
                   'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile '
                   'full-path="content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>\n',
                   compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("content.opf", opf, compress_type=zipfile.ZIP_DEFLATED)
        for k, body in enumerate(chapters):
            z.writestr("c%d.xhtml" % k,
                       '<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml"%s>'
                       "<head><title>%s</title></head><body>\n%s\n</body></html>\n" % (named, html.escape(title),
                                                                                         "\n".join(body)),
                       compress_type=zipfile.ZIP_DEFLATED)
    os.replace(epub + ".tmp", epub)


if __name__ == "__main__":
    main()
