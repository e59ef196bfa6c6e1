#!/usr/bin/env python3
"""The benchmarks' long book: a real EPUB (Debian's policy manual) whose
chapters are repeated until it is about 4000 pages at 1264 x 1680 and 32
pixels. Each repetition is a set of chapter files of its own beside the
originals (so their links to styles and pictures still resolve), listed in
the manifest and read in the spine after the book's own chapters; the
contents, styles and pictures are the book's.

usage: make_long_book.py SOURCE.epub OUT.epub COPIES
"""
import os
import re
import sys
import zipfile


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    source, out, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with zipfile.ZipFile(source) as z:
        names = z.namelist()
        files = {n: z.read(n) for n in names}
    container = files["META-INF/container.xml"].decode("utf-8")
    opf_name = re.search(r'full-path="([^"]+)"', container).group(1)
    opf = files[opf_name].decode("utf-8")
    opf_dir = os.path.dirname(opf_name)

    manifest = {}
    for item in re.finditer(r"<item\b[^>]*>", opf):
        tag = item.group(0)
        ident = re.search(r'\bid="([^"]+)"', tag).group(1)
        href = re.search(r'\bhref="([^"]+)"', tag).group(1)
        manifest[ident] = (tag, href)
    spine_match = re.search(r"(<spine\b[^>]*>)(.*?)(</spine>)", opf, re.S)
    spine_ids = re.findall(r'<itemref\b[^>]*\bidref="([^"]+)"', spine_match.group(2))

    added_items, added_refs = [], []
    for k in range(2, copies + 1):
        for ident in spine_ids:
            tag, href = manifest[ident]
            folder, base = os.path.split(href)
            new_href = os.path.join(folder, "r%02d-%s" % (k, base))
            new_id = "%s-r%02d" % (ident, k)
            files[os.path.join(opf_dir, new_href)] = files[os.path.join(opf_dir, href)]
            new_tag = tag.replace('id="%s"' % ident, 'id="%s"' % new_id).replace(
                'href="%s"' % href, 'href="%s"' % new_href)
            # The navigation document is read once: its copies are plain chapters.
            new_tag = re.sub(r'\s*properties="nav"', "", new_tag)
            added_items.append("    " + new_tag)
            added_refs.append('    <itemref idref="%s" />' % new_id)

    opf = opf.replace("</manifest>", "\n".join(added_items) + "\n  </manifest>", 1)
    opf = opf.replace(spine_match.group(3), "\n".join(added_refs) + "\n  " + spine_match.group(3), 1)
    files[opf_name] = opf.encode("utf-8")

    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), files.pop("mimetype", b"application/epub+zip"),
                   compress_type=zipfile.ZIP_STORED)
        for name in names:
            if name in files:
                z.writestr(name, files.pop(name), compress_type=zipfile.ZIP_DEFLATED)
        for name in sorted(files):
            z.writestr(name, files[name], compress_type=zipfile.ZIP_DEFLATED)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
