#!/usr/bin/env python3
"""Writes page_keys.h: each page's key of the session window's page table
(the VELMAR_PAGE rows of the window's and the features' properties.def) as a
plain constant, for the machinery below the window, which compares the page
words children are opened from and come back to.

Usage: page_keys.py --out FILE TABLE...

The constant of VELMAR_PAGE(get_books, "get-books") is kGetBooks, the name
the window's enumeration gives it (ui::Page::GetBooks).
"""
import argparse
import os
import re
import sys

# A page row may go on with its roles (open=..., entry=yes) after the key.
ROW = re.compile(r'^\s*VELMAR_PAGE\(\s*([a-z][a-z0-9_]*)\s*,\s*"([^"]*)"\s*(?:\)|,)')


def camel(name):
    return "".join(part[:1].upper() + part[1:] for part in name.split("_"))


def rows(tables):
    seen_names, seen_keys, out = {}, {}, []
    for table in tables:
        with open(table, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = ROW.match(line)
                if not m:
                    continue
                name, key = m.groups()
                where = "%s:%d" % (table, number)
                if name in seen_names:
                    raise SystemExit("%s: the page %s is also named at %s" % (where, name, seen_names[name]))
                if key in seen_keys:
                    raise SystemExit("%s: the key \"%s\" is also %s's" % (where, key, seen_keys[key]))
                seen_names[name], seen_keys[key] = where, name
                out.append((name, key))
    return out


def header(pages):
    h = ["// Written by page_keys.py from the VELMAR_PAGE rows; edit the tables.\n",
         "#pragma once\n\n#include <string_view>\n\n",
         "namespace velmar_launcher::page_keys {\n\n",
         "// Each page's key, as the window's rows hold it (ui::key of the page of\n",
         "// the same name).\n"]
    for name, key in pages:
        h.append('inline constexpr std::string_view k%s = "%s";\n' % (camel(name), key))
    h.append("\n}  // namespace velmar_launcher::page_keys\n")
    return "".join(h)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("tables", nargs="+")
    a = ap.parse_args()
    text = header(rows(a.tables))
    old = None
    if os.path.exists(a.out):
        with open(a.out, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        os.makedirs(os.path.dirname(a.out), exist_ok=True)
        with open(a.out, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
