#!/bin/sh
# Makes the books of this folder with independent tools: calibre's
# ebook-convert (MOBI, FictionBook, EPUB) and pandoc (Markdown, EPUB,
# FictionBook), from a Greek text written here and from Debian's project
# history (debian-history) in English, German, Russian, Japanese and
# Korean. The results are committed, so the tests need neither tool.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
H=/usr/share/doc/debian-history/docs

/usr/bin/python3 - "$tmp/greek.md" <<'PY'
import random, sys
random.seed(7)
s = ["Η θάλασσα ήταν ήσυχη εκείνο το πρωί και ο ήλιος έλαμπε πάνω από τα βουνά.",
     "Ο γέρος ψαράς κάθισε στην άκρη της βάρκας και κοίταξε το νερό για πολλή ώρα.",
     "Κανείς δεν ήξερε πότε θα γύριζε το καράβι από το μακρινό ταξίδι του.",
     "Τα παιδιά έτρεχαν στην αμμουδιά και φώναζαν τα ονόματα των φίλων τους.",
     "Η γιαγιά έλεγε ιστορίες για τους παλιούς καιρούς, όταν το χωριό ήταν μεγαλύτερο.",
     "Στο καφενείο της πλατείας οι άντρες συζητούσαν για τον καιρό και τη σοδειά.",
     "Ένα ελαφρύ αεράκι έφερνε τη μυρωδιά του θυμαριού από τους λόφους.",
     "Όταν έπεσε η νύχτα, τα φώτα των σπιτιών άναψαν ένα ένα σαν αστέρια.",
     "Η δασκάλα άνοιξε το βιβλίο και διάβασε δυνατά το πρώτο κεφάλαιο.",
     "Ο δρόμος προς το μοναστήρι ήταν στενός, πέτρινος και γεμάτος στροφές."]
out = ["---", "title: Το χωριό δίπλα στη θάλασσα", "author: Δοκιμαστικός Συγγραφέας", "lang: el", "---", ""]
for c in range(1, 9):
    out += ["# Κεφάλαιο %d" % c, ""]
    for p in range(14):
        out += [" ".join(random.choice(s) for _ in range(random.randint(2, 7))), ""]
open(sys.argv[1], "w").write("\n".join(out))
PY
cp "$tmp/greek.md" greek-pandoc.md
# The same with a contents list of links at its top, as a README has.
/usr/bin/python3 - greek-pandoc.md greek-contents.md <<'PY'
import sys
head, body = open(sys.argv[1]).read().split("---\n", 2)[1:]
toc = "\n".join("- [Κεφάλαιο %d](#κεφάλαιο-%d)" % (c, c) for c in range(1, 9))
open(sys.argv[2], "w").write("---\n" + head + "---\n\n" + toc + "\n" + body)
PY
pandoc greek-pandoc.md -o greek-pandoc.epub
pandoc greek-pandoc.md -s -t fb2 -o greek-pandoc.fb2
for f in mobi fb2 epub; do ebook-convert greek-pandoc.epub "greek-calibre.$f" >/dev/null; done
ebook-convert greek-pandoc.epub greek-calibre-toc-first.mobi --mobi-toc-at-start >/dev/null
ebook-convert greek-contents.md greek-contents-calibre.mobi >/dev/null
pandoc "$H/detailed.en.html" -t markdown -o history-en-pandoc.md
for l in en ru ja; do pandoc "$H/detailed.$l.html" -t gfm -o "history-$l.md"; done
for b in en.mobi de.mobi ja.mobi en.fb2 ru.fb2 ko.fb2; do
    ebook-convert "$H/detailed.${b%.*}.html" "history-${b%.*}-calibre.${b#*.}" >/dev/null
done

# Books whose places once led to other pages at the Kobo's page size, and
# AZW3 (KF8) books. The policy manual's chapter on maintainer scripts,
# whose procedures repeat their words, as calibre MOBI and AZW3; the
# Russian project history as calibre MOBI (a table row split between
# pages); the Greek book through calibre from Markdown; a calibre MOBI of
# 1,200 short chapters with its long contents list at the start; the
# project history in English and the Greek book (with a picture, a
# stylesheet and an embedded font) as calibre AZW3.
P=/usr/share/doc/debian-policy/policy.epub
unzip -q -o "$P" ch-maintainerscripts.xhtml -d "$tmp/policy"
ebook-convert "$tmp/policy/ch-maintainerscripts.xhtml" policy-scripts-calibre.mobi --max-levels 0 >/dev/null
ebook-convert "$tmp/policy/ch-maintainerscripts.xhtml" policy-scripts-calibre.azw3 --max-levels 0 >/dev/null
ebook-convert "$H/detailed.ru.html" history-ru-calibre.mobi >/dev/null
ebook-convert "$H/detailed.en.html" history-en-calibre.azw3 >/dev/null
ebook-convert greek-pandoc.md greek-md-calibre.mobi >/dev/null
/usr/bin/python3 - "$tmp/chapters.md" <<'PY'
import sys
out = ["---", "title: Twelve Hundred Chapters", "---", ""]
for c in range(1, 1201):
    out += ["# Chapter %d" % c, "", "Short text of chapter %d, a line or two." % c, ""]
open(sys.argv[1], "w").write("\n".join(out))
PY
ebook-convert "$tmp/chapters.md" chapters-calibre.mobi --mobi-toc-at-start >/dev/null
cp ../picture.png "$tmp/picture.png"
printf 'body { font-family: "DejaVu Serif"; }\nh1 { color: #333; page-break-before: always; }\n' > "$tmp/greek.css"
sed 's/^# Κεφάλαιο 2$/![Εικόνα](picture.png)\n\n# Κεφάλαιο 2/' greek-pandoc.md > "$tmp/greek-picture.md"
(cd "$tmp" && pandoc greek-picture.md --css greek.css -o greek-styled.epub)
ebook-convert "$tmp/greek-styled.epub" greek-styled-calibre.azw3 --embed-all-fonts --subset-embedded-fonts >/dev/null

# Persian and Vietnamese books written here, through pandoc's EPUB and
# calibre's, as the handbook's translations come.
for l in fa vi; do
    /usr/bin/python3 - "$l" "$tmp/$l.md" <<'PY'
import random, sys
random.seed(11)
texts = {
 "fa": ["دریا آن روز صبح آرام بود و خورشید بر فراز کوه‌ها می‌درخشید.",
        "ماهیگیر پیر در لبهٔ قایق نشست و مدتی طولانی به آب خیره شد.",
        "هیچ‌کس نمی‌دانست کشتی کی از سفر دور و دراز خود باز می‌گردد.",
        "بچه‌ها در ساحل می‌دویدند و نام دوستانشان را فریاد می‌زدند.",
        "مادربزرگ از روزگاران قدیم قصه می‌گفت، وقتی روستا بزرگ‌تر بود.",
        "در قهوه‌خانهٔ میدان مردها دربارهٔ هوا و محصول گفت‌وگو می‌کردند.",
        "نسیمی ملایم بوی آویشن را از تپه‌ها می‌آورد.",
        "وقتی شب فرا رسید، چراغ‌های خانه‌ها یکی‌یکی مانند ستاره روشن شدند."],
 "vi": ["Biển sáng hôm ấy rất êm và mặt trời chiếu sáng trên những ngọn núi.",
        "Ông lão đánh cá ngồi ở mép thuyền và nhìn xuống nước rất lâu.",
        "Không ai biết khi nào con tàu sẽ trở về sau chuyến đi xa.",
        "Bọn trẻ chạy trên bãi cát và gọi tên những người bạn của mình.",
        "Bà kể chuyện về những ngày xưa, khi ngôi làng còn lớn hơn.",
        "Trong quán cà phê ở quảng trường, những người đàn ông bàn về thời tiết và mùa màng.",
        "Một làn gió nhẹ mang mùi cỏ xạ hương từ những ngọn đồi.",
        "Khi đêm xuống, đèn trong các ngôi nhà lần lượt sáng lên như những vì sao."]}
word = {"fa": "فصل", "vi": "Chương"}
lang = sys.argv[1]
s = texts[lang]
out = ["---", "title: %s %s" % (word[lang], lang), "lang: %s" % lang, "---", ""]
for c in range(1, 13):
    out += ["# %s %d" % (word[lang], c), ""]
    for p in range(16):
        out += [" ".join(random.choice(s) for _ in range(random.randint(2, 8))), ""]
    out += ["1. %s" % random.choice(s), "2. %s" % random.choice(s), ""]
open(sys.argv[2], "w").write("\n".join(out))
PY
    pandoc "$tmp/$l.md" -o "$tmp/$l.epub"
    ebook-convert "$tmp/$l.epub" "handbook-$l-calibre.epub" --no-default-epub-cover >/dev/null
done

# pandoc's FictionBook of a Markdown manual whose chapters end in examples
# (an empty line after each), and of a Markdown file without a title, whose
# body begins with its first chapter.
/usr/bin/python3 - "$tmp/manual.md" <<'PY'
import random, sys
random.seed(5)
words = ("the package system keeps every file of a package in its own place and records which package owns it "
         "so that upgrades replace them cleanly").split()
def sentence(n):
    s = " ".join(random.choice(words) for _ in range(n))
    return s[0].upper() + s[1:] + "."
def para():
    return " ".join(sentence(random.randint(6, 18)) for _ in range(random.randint(2, 6)))
out = ["---", "title: A Markdown Manual", "author: Test Writer", "lang: en", "---", ""]
for c in range(1, 41):
    out += ["# Chapter %d" % c, ""] + [x for _ in range(random.randint(2, 6)) for x in (para(), "")]
    out += ["## Section %d.1" % c, ""] + [x for _ in range(random.randint(1, 4)) for x in (para(), "")]
    if c % 3 == 0:
        out += ["> " + sentence(12), ""]
    out += ["```", "$ command --option %d" % c] + ["line %d of the example" % k for k in range(random.randint(1, 6))]
    out += ["```", ""]
open(sys.argv[1], "w").write("\n".join(out))
PY
pandoc "$tmp/manual.md" -s -t fb2 -o manual-pandoc.fb2
sed '1,5d' "$tmp/manual.md" | head -60 > "$tmp/untitled.md"
pandoc "$tmp/untitled.md" -s -t fb2 -o untitled-pandoc.fb2

# Books that say things of themselves: footnotes and a numbered list in
# DOCX and RTF by pandoc and by LibreOffice, and a PDF with a title, an
# author and an outline (LibreOffice, from pandoc's DOCX).
cat > "$tmp/notes.md" <<'MD'
# Chapter one

Text with a note.[^1] And another one.[^2]

1. First item
2. Second item
3. Third item

Closing paragraph.

[^1]: The first footnote's text.
[^2]: The second footnote, longer.
MD
pandoc "$tmp/notes.md" -o notes-pandoc.docx
pandoc "$tmp/notes.md" -s -o notes-pandoc.rtf
(cd "$tmp" && cp "$OLDPWD/notes-pandoc.docx" notes.docx && soffice --headless --convert-to rtf notes.docx >/dev/null 2>&1 &&
    soffice --headless --convert-to 'docx:MS Word 2007 XML' --outdir lo notes.docx >/dev/null 2>&1)
cp "$tmp/notes.rtf" notes-libreoffice.rtf
cp "$tmp/lo/notes.docx" notes-libreoffice.docx
cat > "$tmp/features.md" <<'MD'
---
title: Features of a Test Book
author: Ada Tester
---

# First chapter

Some text of the first chapter.

## A section

More text of the section.

```{=openxml}
<w:p><w:r><w:br w:type="page"/></w:r></w:p>
```

# Second chapter

The second chapter's text.
MD
pandoc "$tmp/features.md" -o "$tmp/features.docx"
(cd "$tmp" && soffice --headless --convert-to pdf features.docx >/dev/null 2>&1)
cp "$tmp/features.pdf" features-libreoffice.pdf

# A paragraph MuPDF's layout never finishes at a narrow page: one Arabic
# run of 71 letters joined by middle dots, under pandoc's default
# stylesheet (overflow-wrap: break-word), as HTML and CHM.
/usr/bin/python3 - "$tmp/arabic.md" <<'PY'
import sys
words = ["العربية", "الحاسوب", "البرمجيات", "المستخدم", "التوثيق", "الشبكة", "النظام", "الحزمة", "الملفات", "والأدوات"]
open(sys.argv[1], "w").write("---\ntitle: كتاب\nlang: ar\n---\n\n# عنوان\n\n" + "·".join(words) +
                             "\n\nفقرة قصيرة بعدها.\n")
PY
pandoc "$tmp/arabic.md" -s -o arabic-run-pandoc.html
mkdir -p "$tmp/chm"
cp arabic-run-pandoc.html "$tmp/chm/index.html"
cat > "$tmp/chm/book.hhp" <<'HHP'
[OPTIONS]
Compiled file=arabic-run-chmcmd.chm
Default topic=index.html
Title=Arabic run

[FILES]
index.html
HHP
(cd "$tmp/chm" && chmcmd book.hhp >/dev/null)
cp "$tmp/chm/arabic-run-chmcmd.chm" .

# Fonts carried obfuscated: a book with a font obfuscated by the IDPF's
# algorithm, made here from the format, and calibre's EPUB made of it,
# which carries the font obfuscated by Adobe's algorithm.
/usr/bin/python3 - "$tmp/idpf.epub" /usr/share/fonts/truetype/noto/NotoMono-Regular.ttf <<'PY'
import hashlib, sys, zipfile
out, font_path = sys.argv[1], sys.argv[2]
uid = "urn:uuid:0c5bd3c6-0a3e-4f6e-9d7a-3f2b8c1d4e5f"
key = hashlib.sha1(uid.encode()).digest()
font = bytearray(open(font_path, "rb").read())
for i in range(min(1040, len(font))):
    font[i] ^= key[i % 20]
opf = f"""<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="uid">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
<dc:title>A Book in Its Own Face</dc:title><dc:creator>Font Tester</dc:creator><dc:language>en</dc:language>
<dc:identifier id="uid" opf:scheme="uuid">{uid}</dc:identifier></metadata>
<manifest><item id="c" href="text.xhtml" media-type="application/xhtml+xml"/>
<item id="s" href="style.css" media-type="text/css"/>
<item id="f" href="fonts/mono.ttf" media-type="application/x-font-truetype"/>
<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/></manifest>
<spine toc="ncx"><itemref idref="c"/></spine></package>"""
ncx = f"""<?xml version="1.0" encoding="UTF-8"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><head><meta name="dtb:uid" content="{uid}"/></head>
<docTitle><text>A Book in Its Own Face</text></docTitle><navMap><navPoint id="n" playOrder="1"><navLabel><text>Text</text></navLabel>
<content src="text.xhtml"/></navPoint></navMap></ncx>"""
css = """@font-face { font-family: "Book Mono"; src: url(fonts/mono.ttf); }
.own { font-family: "Book Mono"; font-size: 2em; }"""
text = """<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>A Book in Its Own Face</title><link rel="stylesheet" href="style.css" type="text/css"/></head>
<body><h1>Its own face</h1><p class="own">Every letter of this line is drawn in the book's own monospaced face.</p>
<p>The line above is drawn with the book's own font.</p></body></html>"""
enc = """<?xml version="1.0" encoding="UTF-8"?>
<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
<enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.idpf.org/2008/embedding"/>
<enc:CipherData><enc:CipherReference URI="OEBPS/fonts/mono.ttf"/></enc:CipherData></enc:EncryptedData></encryption>"""
container = """<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>"""
with zipfile.ZipFile(out, "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
    for name, data in [("META-INF/container.xml", container), ("META-INF/encryption.xml", enc),
                       ("OEBPS/content.opf", opf), ("OEBPS/toc.ncx", ncx), ("OEBPS/style.css", css),
                       ("OEBPS/text.xhtml", text), ("OEBPS/fonts/mono.ttf", bytes(font))]:
        z.writestr(name, data, zipfile.ZIP_DEFLATED)
PY
cp "$tmp/idpf.epub" obfuscated-idpf.epub
ebook-convert obfuscated-idpf.epub obfuscated-calibre.epub >/dev/null
