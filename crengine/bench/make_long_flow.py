#!/usr/bin/env python3
"""The benchmarks' long book of one flow: a real book (Debian's policy
manual, an EPUB) made one FictionBook or one HTML page by pandoc, its body
then repeated until it is as long as the long EPUB (make_long_book.py). The
FictionBook's pictures stay once, after its body, as pandoc wrote them; ids
repeat with the text (a link lands on the first copy). Arguments after
COPIES go to pandoc (--shift-heading-level-by=1 -M title= -M pagetitle=T
make an HTML page whose headings begin at h2, as Sphinx's and pandoc's
pages often do).

usage: make_long_flow.py SOURCE.epub OUT.fb2|OUT.html COPIES [PANDOC-ARG...]
"""
import os
import re
import subprocess
import sys


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    source, out, copies, more = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    fb2 = out.endswith(".fb2")
    made = subprocess.run(["pandoc", source, "-s", "-t", "fb2" if fb2 else "html", *more, "-o", "-"],
                          check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")
    # The first body's content, as a whole: its start tag's end to its end tag.
    start = re.search(r"<body\b[^>]*>", made)
    end = made.index("</body>", start.end())
    body = made[start.end():end]
    text = made[:start.end()] + body * copies + made[end:]
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
