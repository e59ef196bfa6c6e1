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
