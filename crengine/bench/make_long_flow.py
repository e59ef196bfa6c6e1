#!/usr/bin/env python3
"""The benchmarks' long book of one flow: a real book (Debian's policy
manual, an EPUB) made one FictionBook or one HTML page by pandoc, its body
then repeated until it is as long as the long EPUB (make_long_book.py). The
FictionBook's pictures stay once, after its body, as pandoc wrote them; ids
repeat with the text (a link lands on the first copy).

usage: make_long_flow.py SOURCE.epub OUT.fb2|OUT.html COPIES
"""
import os
import re
import subprocess
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    source, out, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
    fb2 = out.endswith(".fb2")
    made = subprocess.run(["pandoc", source, "-s", "-t", "fb2" if fb2 else "html", "-o", "-"],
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
