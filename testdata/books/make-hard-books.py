#!/usr/bin/env python3
"""Books a reader cannot read right, made at test time into OUT_DIR.

A PDF locked by a user password and one with an owner password only
(mutool create, then qpdf --encrypt), and three-page books whose second page
cannot be drawn: a CBZ whose second picture is a PNG declaring 60,000 x
60,000 pixels (its header written here; the data is one row), a CBZ whose
second PNG is damaged (its data is no zlib stream), a PDF whose second page
sits in a page tree that holds itself, and an EPUB whose second chapter
shows the damaged PNG. Their first and third pages draw.

usage: make-hard-books.py OUT_DIR
"""
import os
import struct
import subprocess
import sys
import zipfile
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rows):
    head = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", rows) + chunk(b"IEND", b"")


def grey_ramp(width, height):
    rows = b"".join(b"\x00" + bytes(x * 255 // width for x in range(width)) for _ in range(height))
    return png(width, height, zlib.compress(rows))


def cbz(path, second):
    page = grey_ramp(200, 300)
    with zipfile.ZipFile(path, "w") as z:
        for name, data in (("01.png", page), ("02.png", second), ("03.png", page)):
            z.writestr(name, data)


def epub(path, picture):
    chapter = ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head>'
               "<title>%s</title></head><body>%s</body></html>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        z.writestr("META-INF/container.xml",
                   '<?xml version="1.0"?><container version="1.0" '
                   'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile '
                   'full-path="content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>')
        z.writestr("content.opf",
                   '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
                   '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Pictures</dc:title>'
                   '</metadata><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>'
                   '<item id="b" href="b.xhtml" media-type="application/xhtml+xml"/>'
                   '<item id="c" href="c.xhtml" media-type="application/xhtml+xml"/>'
                   '<item id="p" href="p.png" media-type="image/png"/></manifest>'
                   '<spine><itemref idref="a"/><itemref idref="b"/><itemref idref="c"/></spine></package>')
        z.writestr("a.xhtml", chapter % ("One", "<p>The first page of words.</p>"))
        z.writestr("b.xhtml", chapter % ("Two", '<p><img src="p.png" alt="a picture"/></p>'))
        z.writestr("c.xhtml", chapter % ("Three", "<p>The third page of words.</p>"))
        z.writestr("p.png", picture)


def looping_pdf(path):
    # Three pages counted; the second is a page tree node whose one kid is
    # itself, so that page is never found.
    text = b"BT /F1 24 Tf 72 720 Td (A page of words) Tj ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R] /Count 3 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 7 0 R >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        b"/Contents 7 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Pages /Kids [6 0 R] /Count 1 >>",
        b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream",
    ]
    out, offsets = b"%PDF-1.4\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    page = os.path.join(out, "page.txt")
    with open(page, "w") as f:
        f.write("%%MediaBox 0 0 595 842\n%%Font Helv Helvetica\nBT /Helv 24 Tf 72 720 Td (Words behind a password) Tj ET\n")
    plain = os.path.join(out, "plain.pdf")
    subprocess.run(["mutool", "create", "-o", plain, page, page, page, page, page], check=True)
    subprocess.run(["qpdf", "--encrypt", "USER", "OWNER", "256", "--", plain, os.path.join(out, "locked.pdf")],
                   check=True)
    subprocess.run(["qpdf", "--encrypt", "", "OWNER", "256", "--", plain, os.path.join(out, "owner-only.pdf")],
                   check=True)
    huge = png(60000, 60000, zlib.compress(b"\x00" + b"\x80" * 60000))
    good = grey_ramp(400, 400)
    damaged = good[:33] + chunk(b"IDAT", b"\x13" * 40) + chunk(b"IEND", b"")
    cbz(os.path.join(out, "huge-picture.cbz"), huge)
    cbz(os.path.join(out, "damaged-picture.cbz"), damaged)
    looping_pdf(os.path.join(out, "looping-tree.pdf"))
    epub(os.path.join(out, "damaged-picture.epub"), damaged)


if __name__ == "__main__":
    main()
