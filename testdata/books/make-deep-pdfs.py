#!/usr/bin/env python3
"""Two PDFs 100,000 deep, made at test time into OUT_DIR (some 30 MB), and
one whose outline loops.

deep-outline.pdf: three pages of words and an outline whose every entry is
the only child of the one before, DEPTH entries in all (entry N is titled
"Entry N" and leads to page 1 + N % 3).

deep-forms.pdf: three pages of words; the second page draws a form that
draws a form, DEPTH forms nested (each one's resources hold the next).
The first and third pages draw their words alone.

looping-outline.pdf: the three pages and an outline of twelve entries side
by side, "Entry 1" to "Entry 12", the last one's next entry the first again.

usage: make-deep-pdfs.py OUT_DIR [DEPTH]
"""
import os
import sys


def write_pdf(path, objects):
    """objects: the bodies of objects 1..N, object 1 the catalog."""
    with open(path, "wb") as f:
        out = bytearray(b"%PDF-1.4\n")
        offsets = []
        for number, body in enumerate(objects, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
        out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
        f.write(out)


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def words(n):
    return b"BT /F1 24 Tf 72 720 Td (Page %d of words) Tj ET" % n


# Objects shared by both books: 1 catalog, 2 pages, 3..5 pages, 6 font,
# 7..9 the pages' contents.
def pages(catalog_extra, second_resources=b"", second_contents=None):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + b">>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
    ]
    for n in range(3):
        extra = second_resources if n == 1 else b""
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                       b"/Resources << /Font << /F1 6 0 R >> " + extra + b">> /Contents %d 0 R >>" % (7 + n))
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for n in range(3):
        contents = second_contents if n == 1 and second_contents is not None else words(n + 1)
        objects.append(stream(contents))
    return objects


def deep_outline(path, depth):
    first = 11  # object 10 is the outline root, entries from 11
    objects = pages(b"/Outlines 10 0 R /PageMode /UseOutlines ")
    objects.append(b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (first, first, depth))
    for i in range(depth):
        number = first + i
        parent = 10 if i == 0 else number - 1
        kids = b"/First %d 0 R /Last %d 0 R /Count %d " % (number + 1, number + 1, depth - i - 1) if i + 1 < depth else b""
        objects.append(b"<< /Title (Entry %d) /Parent %d 0 R %s/Dest [%d 0 R /XYZ 0 842 0] >>" %
                       (i + 1, parent, kids, 3 + (i + 1) % 3))
    write_pdf(path, objects)


def looping_outline(path, entries=12):
    first = 11
    objects = pages(b"/Outlines 10 0 R /PageMode /UseOutlines ")
    objects.append(b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" %
                   (first, first + entries - 1, entries))
    for i in range(entries):
        after = first + (i + 1) % entries
        objects.append(b"<< /Title (Entry %d) /Parent 10 0 R /Next %d 0 R /Dest [%d 0 R /XYZ 0 842 0] >>" %
                       (i + 1, after, 3 + (i + 1) % 3))
    write_pdf(path, objects)


def deep_forms(path, depth):
    first = 10  # forms from object 10; form N's resources hold form N+1
    objects = pages(b"", b"/XObject << /X %d 0 R >> " % first,
                    words(2) + b" q /X Do Q")
    for i in range(depth):
        number = first + i
        if i + 1 < depth:
            body = b"q 1 0 0 1 0 0 cm /X Do Q"
            res = b"/Resources << /XObject << /X %d 0 R >> >> " % (number + 1)
        else:
            body = b"0 0 m 10 10 l S"
            res = b""
        objects.append(stream(body, b"/Type /XObject /Subtype /Form /BBox [0 0 595 842] " + res))
    write_pdf(path, objects)


def main():
    out = sys.argv[1]
    depth = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    os.makedirs(out, exist_ok=True)
    deep_outline(os.path.join(out, "deep-outline.pdf"), depth)
    deep_forms(os.path.join(out, "deep-forms.pdf"), depth)
    looping_outline(os.path.join(out, "looping-outline.pdf"))


if __name__ == "__main__":
    main()
