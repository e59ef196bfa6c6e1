#!/bin/sh
# Makes the small test books and pictures of this folder. Needs pandoc,
# mutool (mupdf-tools) and python3 with PIL; the results are committed, so
# the tests do not need these tools.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 - "$tmp" <<'PY'
import sys
from PIL import Image, ImageDraw
tmp = sys.argv[1]
# A cover of 600 x 800 with a dark frame, and pictures for the fitting tests.
im = Image.new("RGB", (600, 800), (255, 255, 255))
d = ImageDraw.Draw(im)
d.rectangle([0, 0, 599, 799], outline=(0, 0, 0), width=20)
d.rectangle([200, 300, 400, 500], fill=(40, 40, 40))
im.save(f"{tmp}/cover.png")
pic = Image.new("RGB", (400, 300), (255, 255, 255))
d = ImageDraw.Draw(pic)
d.rectangle([0, 0, 199, 299], fill=(0, 0, 0))
pic.save("picture.png")
pic.save("picture.jpg", quality=90)
# The same picture stored a quarter turn left with Exif orientation 6:
# upright it is 400 wide and 300 high again.
exif = Image.Exif()
exif[0x0112] = 6
pic.transpose(Image.Transpose.ROTATE_90).save("picture-orient6.jpg", quality=90, exif=exif.tobytes())
with open("picture.gif", "wb") as f:
    pic.convert("P").save(f, "GIF")
PY

cat > "$tmp/small.md" <<'MD'
---
title: Small Book
author: Test Author
lang: en-GB
---

# One

Hello world paragraph with some text to read. A second sentence follows it.

| a | b |
|---|---|
| one | two |

# Two

![](picture.png)

# Three

Second chapter text, ending here.
MD
cp picture.png "$tmp/"
(cd "$tmp" && pandoc small.md --epub-cover-image=cover.png -o small.epub)
cp "$tmp/small.epub" small.epub
(cd "$tmp" && pandoc small.md -s -t fb2 -o small.fb2)
cp "$tmp/small.fb2" small.fb2
printf 'Plain text book.\nIts second line.\n\nA paragraph after a blank line.\n' > small.txt
cat > small.html <<'HTML'
<html><head><title>Small Page</title></head><body><h1>A page</h1><p>Some text of a page.</p></body></html>
HTML
printf 'BT /F1 24 Tf 72 700 Td (Hello PDF) Tj ET\n' > "$tmp/page.txt"
mutool create -o small.pdf "$tmp/page.txt"

# Sample books for the position checks: chapters with nested sections,
# footnotes, a table, a picture, lists and quotes, made by pandoc and by
# calibre from the same text.
/usr/bin/python3 - "$tmp" <<'PY'
import sys
tmp = sys.argv[1]
words = ("river lantern quiet morning harbour garden letters distant hollow silver autumn window "
         "reading engine panel chapter stone bridge meadow candle whisper orchard valley").split()
x = 11
def word():
    global x
    x = (x * 1103515245 + 12345) % (1 << 31)
    return words[(x >> 16) % len(words)]
def para(n):
    out = []
    for i in range(n):
        w = word()
        out.append(w.capitalize() if i == 0 else w)
    return " ".join(out) + "."
md = ["---", "title: Sample Book", "author: Test Author", "lang: en", "---", ""]
note = 1
for c in range(1, 6):
    md += [f"# Chapter {c}", "", para(40) + f" A remark[^n{note}] follows.", ""]
    md += [f"[^n{note}]: Footnote {note} says something about the {word()}.", ""]
    note += 1
    for s in range(1, 3):
        md += [f"## Section {c}.{s}", "", para(60), "", f"### Book {c}.{s}.1", "", para(50), ""]
        md += ["> " + para(30), "", "- " + para(8), "- " + para(8), ""]
        md += [para(45) + " Some *emphasis* and **strong** words and a wo*r*d split.", ""]
    if c == 2:
        md += ["| name | colour | weight |", "|------|--------|--------|",
               "| stone | grey | heavy |", "| candle | white | light |", ""]
    if c == 3:
        md += ["![A picture](picture.png)", ""]
    md += [para(70), ""]
open(f"{tmp}/sample.md", "w").write("\n".join(md))
PY
cp picture.png "$tmp/"
(cd "$tmp" && pandoc sample.md -o sample-pandoc.epub && ebook-convert sample.md sample-calibre.epub >/dev/null 2>&1)
cp "$tmp/sample-pandoc.epub" "$tmp/sample-calibre.epub" .
(cd "$tmp" && pandoc sample.md -s -t fb2 -o sample.fb2)
cp "$tmp/sample.fb2" .

# A Word 97 document (needs LibreOffice's soffice).
cat > "$tmp/letter.html" <<'HTML'
<html><head><meta charset="utf-8"><title>A Letter</title></head><body>
<h1>A Letter</h1>
<p>Dear reader, this is the first paragraph of a small document, with café and naïve words.</p>
<p>The second paragraph has <b>bold</b> and <i>italic</i> words,<br>and a line break.</p>
<h2>Closing</h2>
<p>Kind regards, the writer.</p>
</body></html>
HTML
(cd "$tmp" && soffice --headless --convert-to 'doc:MS Word 97' letter.html >/dev/null 2>&1)
cp "$tmp/letter.doc" .

# A PDF of four pages of text (needs LibreOffice's soffice).
/usr/bin/python3 - "$tmp" <<'PY'
import random, sys
words = "river lantern quiet morning harbour garden letters distant hollow silver autumn window".split()
random.seed(2)
paras = "".join("<p>" + " ".join(random.choice(words) for _ in range(120)) + ".</p>\n" for _ in range(14))
open(sys.argv[1] + "/pages.html", "w").write("<html><head><meta charset='utf-8'><title>Pages</title></head><body>"
                                              "<h1>Fixed Pages</h1>" + paras + "<p>The final zeppelin line.</p></body></html>")
PY
(cd "$tmp" && soffice --headless --convert-to pdf pages.html >/dev/null 2>&1)
cp "$tmp/pages.pdf" .
