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
