#!/usr/bin/env python3
"""Writes a program's window model, its callbacks and its C++ handle from the
window's tables (properties.def, callbacks.def, derived.def).

The tables are rows of the form NAME(arguments), one property or callback a
row; everything else (comments, blank lines) is ignored. Property rows:

  VELMAR_TEXT(name, "default"[, alias...])    text (QString)
  VELMAR_LENGTH(name, default[, alias...])    length in logical pixels (float)
  VELMAR_INT(name, default[, alias...])       32-bit signed integer
  VELMAR_FLOAT(name, default[, alias...])     float without unit
  VELMAR_BOOL(name, default[, alias...])      true or false
  VELMAR_IMAGE(name[, alias...])              a picture (QImage), none at first
  VELMAR_TEXTS(name[, alias...])              a list of texts (QStringList)
  VELMAR_ROWS(Record, name[, alias...])       a list of rows (RowList of Record)
  VELMAR_VALUE(Type, name[, alias...])        one value of a C++ type with == that
                                              QML knows (a registered value type,
                                              QList<double>), value-initialised
  VELMAR_ALIAS(alias, name)                   one more name for a property
  VELMAR_WRITER(who)                          the writer of the rows below it
  VELMAR_PAGE(name, "key")                    a page of the window (with --pages)
  VELMAR_PANEL(name, "key")                   a panel shown over the pages (with --pages)
Derived rows (the program computes them, see recompute_derived):
  VELMAR_DERIVED(type, name[, alias...])
Callback rows:
  VELMAR_CALLBACKn(name, type1, arg1, ..., typen, argn)
  VELMAR_ALIAS(alias, name)                   one more name for a callback

--aliases FILE reads the window's one table of aliases: VELMAR_ALIAS rows
alone, each naming a property or a callback of any table (a program keeps
its aliases there, each for a reader outside the tables that uses it).

An alias is the same member under a second name: QML reads and writes it,
its change signal is the property's own, and the handle has its set_ and
get_ (or on_) too. Nothing else about it is separate.

A property row may end in options, written name=value:

  writer=logic     the program only writes it: the handle has set_ alone
  writer=window    the window writes it (a binding, the user): get_ alone
  writer=both      set_ and get_ (the default)
  writer=none      the window's own: the handle has neither
  computed=yes     the program computes it (recompute_derived, see bound())
                   until the first write through a setter, which ends that
                   for good
  default={"a", "b"}   the starting rows of a VELMAR_TEXTS list
  view=Type        on a VELMAR_ROWS row: the plain C++ row the view record
                   holds (its fields are the record's, by name, in the
                   record's fields macro of the rows header)
  qml=read         QML reads it and cannot write it (its property has no
                   WRITE): the program's C++ beside the model is its one
                   writer
  unwritten="why"  nothing in the program writes it, for the reason given:
                   its default is its value (window_writes.py, which finds
                   the rows a page binds and nothing writes, lets it be)

Roles. A row may say what it is to the window, and the generator writes what
the window does with such rows, so no hand-written code names them:

  popup=RANK       a bool (open while true) or a text (open while not empty)
                   drawn over the pages: close_topmost_popup() closes the open
                   one of the lowest RANK (the topmost), across every table;
                   two popups with one RANK stop the build
  cancel=CALLBACK  on a popup: the callback (of no arguments) raised when it
                   is closed so, before its row is cleared; without it the row
                   is only cleared
  over=PAGE        on a popup: it belongs to that one page (its menu, its open
                   list), so it does not count as lying over Home
  covers=home      a bool or text row that is no popup (a quick panel, a
                   notice, a derived flag) but keeps Home from being idle
                   while it is set; home_covered() is every popup without
                   over= and every such row
  entry=yes        on a stored bool: while it is true the entry area shows
                   (entry_open())
  on_page_open=clear   a text, number or bool row that opening a page
                   returns to its default (clear_on_page_open())

A VELMAR_PAGE row may end in options too:

  open=CALLBACK            what opening the page loads: load_on_opening(page)
  open=CALLBACK("text")    raises the callback (of no arguments, or of one
                           QString given the text) and answers true; the
                           handler then shows the page
  entry=yes                the page shows the entry area while it is in
                           front (shows_entry(page) in pages.h)

VELMAR_WRITER(who) sets the writer of the rows that follow it in the same
table, until the next one. QML may write any property that is not derived
and not qml=read.

--pages writes pages.h and pages_gen.cpp from the VELMAR_PAGE and
VELMAR_PANEL rows of every table (the window's, then the features' in their
order): the plain C++ enumerations Page and Panel (None first: no page, no
panel), key() of each value (the text the window's rows hold, "" for None),
page_named() and panel_named() (None for a key no row has), and in the model's
header the QML singletons Pages and Panels, one constant text property per
row under the row's name (`Pages.get_books` is "get-books"), so a misspelt
page is a missing property to qmllint and no page is a bare text.
With --equal-lists a list of texts that is written again unchanged is not
announced (by default a list is always new). A list of rows is announced
only when its model says a row was added, removed or changed.

Each callback has on_NAME (the handler) and invoke_NAME (runs the handler
now, as the window would) in the handle.

--shared FILE reads a table of rows every app shares before the program's
own (its aliases may name them).

--one-way makes writer=logic every row's default: the program writes the
window and hears its callbacks (which carry their values); it reads back
only the rows that say writer=window (a field the user edits in place).

--window NAME --qml-uri URI --qml-type TYPE also writes window.h: the owning
window class NAME (the handle with the model it owns and the root built from
the QML type over it; create(host) builds it, the root goes before the model).

--feature DIR (again for each feature) adds a feature folder's tables: its
properties.def and callbacks.def (either may be missing) join the window's,
so the model, the handle and the QML side are the same as with one table,
and for the feature, named after its folder (`cloud`), it writes
cloud_view.h with the plain view record CloudView over the rows of its own
properties table (as --view below, with apply()), and cloud_intents.h with
CloudIntents: one pure virtual function per callback of its own table,
its values as plain C++ (QString as std::string, QStringList as a vector of
them), and connect(window, intents), which stores one handler in each of
those callbacks (the window's callbacks keep the intents alive). A
feature's properties table may name the headers its view needs
(VELMAR_INCLUDE("weather/rows.h")). Each file has its _gen.cpp.

--views-out DIR writes the features' view records (cloud_view.h) to DIR
instead, included as "<--views-include>/cloud_view.h" ("views/cloud_view.h"):
they need neither Qt nor the window, so a library below the window can fill
them; their _gen.cpp (apply()) stays in --out with the window.

--view NAME also writes window_view.h and window_view_gen.cpp: the plain C++
view record NAME, one field a row the program writes (texts as std::string,
lists of texts as vectors of them, rows as vectors of their view= type;
pictures and VELMAR_VALUE rows stay with the handle), with apply(window,
shown) writing in one batch the fields that differ from `shown` (all when
there is none). --view-include HEADER names a header the view needs (the
plain rows' types).

  window_gen.py --namespace NS --out DIR --properties FILE [--callbacks FILE]
                [--derived FILE] [--rows HEADER] [--model-extra FILE]
                [--callbacks-extra FILE] [--model NAME] [--callbacks-class NAME]
                [--handle-base NAME] [--equal-lists] [--shared FILE]
                [--window NAME --qml-uri URI --qml-type TYPE]
                [--view NAME [--view-include HEADER]... [--rows-dir DIR]]
                [--feature DIR]... [--views-out DIR [--views-include PREFIX]] [--pages]

DIR receives window_model.h, window_model_gen.cpp and window_handle.h (and
window.h, window_view.h, window_view_gen.cpp, pages.h, pages_gen.cpp, and
each feature's files when asked).

This file is the command; the generator's parts are modules beside it:
window_tables.py reads and checks the tables, window_model.py writes the
model, the callbacks, the handle and window.h, window_view.py the view
records and the features' intents, window_pages.py pages.h.
"""
import argparse
import os
import sys

from window_model import generate, generate_window
from window_pages import generate_pages
from window_tables import TableError, camel, read_window
from window_view import generate_intents, generate_view


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description="writes a window's model, callbacks and handle from its tables")
    ap.add_argument("--namespace", required=True)
    ap.add_argument("--out", required=True, help="folder of the generated files")
    ap.add_argument("--include", default="", help="how the generated headers are included (\"window\")")
    ap.add_argument("--properties", required=True)
    ap.add_argument("--callbacks")
    ap.add_argument("--derived")
    ap.add_argument("--rows", action="append", help="header with the row records, as included")
    ap.add_argument("--model-extra")
    ap.add_argument("--callbacks-extra")
    ap.add_argument("--model", default="WindowModel")
    ap.add_argument("--callbacks-class", default="WindowCallbacks")
    ap.add_argument("--handle-base", default="WindowHandle")
    ap.add_argument("--shared", help="a table of rows every app shares, read first")
    ap.add_argument("--aliases", help="the window's one table of aliases (VELMAR_ALIAS rows)")
    ap.add_argument("--one-way", action="store_true",
                    help="rows are the program's to write unless a row says the window writes it")
    ap.add_argument("--window", help="the owning window class to write (window.h)")
    ap.add_argument("--qml-uri")
    ap.add_argument("--qml-type")
    ap.add_argument("--view", help="the plain view record to write (window_view.h)")
    ap.add_argument("--view-include", action="append", help="a header the view record needs")
    ap.add_argument("--rows-dir", help="where the rows headers are, for a view's rows")
    ap.add_argument("--feature", dest="features", action="append",
                    help="a feature folder: its properties.def and callbacks.def join the window's tables, "
                         "and its view record and intents are written beside the window's files")
    ap.add_argument("--views-out", help="where the features' view records go, apart from the window's files, "
                                        "for the libraries below the window that fill them")
    ap.add_argument("--views-include", default="views", help="how those records are included (\"views\")")
    ap.add_argument("--pages", action="store_true",
                    help="write pages.h from the VELMAR_PAGE and VELMAR_PANEL rows, with the QML singletons")
    ap.add_argument("--equal-lists", action="store_true",
                    help="a list of texts written again unchanged is not announced")
    a = ap.parse_args(argv)
    prefix = a.include.strip("/")
    a.model_header_include = (prefix + "/" if prefix else "") + "window_model.h"
    if a.window and not (a.qml_uri and a.qml_type):
        print("window_gen: --window needs --qml-uri and --qml-type", file=sys.stderr)
        return 1
    try:
        header, source, handle, props = generate(a, read_window(a))
        window = generate_window(a) if a.window else None
        pages = generate_pages(a) if a.pages else None
        feature_props = {p for _, p, _ in a.feature_tables if p}
        view = generate_view(a, [p for p in props if p.table not in feature_props]) if a.view else None
        features = []
        for feature, ptable, ctable in a.feature_tables:
            own = [p for p in props if ptable and p.table == ptable]
            view_name = "%s_view.h" % feature
            view_h, view_c = generate_view(a, own, camel(feature) + "View", a.includes.get(ptable, []), view_name,
                                           "%s/%s" % (a.views_include, view_name) if a.views_out else None)
            intents_h, intents_c = generate_intents(a, feature,
                                                    [c for c in a.all_callbacks if ctable and c.table == ctable])
            features.append((feature, view_h, view_c, intents_h, intents_c))
    except (TableError, OSError) as e:
        print("window_gen: %s" % e, file=sys.stderr)
        return 1
    write_if_changed(os.path.join(a.out, "window_model.h"), header)
    write_if_changed(os.path.join(a.out, "window_model_gen.cpp"), source)
    write_if_changed(os.path.join(a.out, "window_handle.h"), handle)
    if window:
        write_if_changed(os.path.join(a.out, "window.h"), window)
    if pages:
        write_if_changed(os.path.join(a.out, "pages.h"), pages[0])
        write_if_changed(os.path.join(a.out, "pages_gen.cpp"), pages[1])
    if view:
        write_if_changed(os.path.join(a.out, "window_view.h"), view[0])
        write_if_changed(os.path.join(a.out, "window_view_gen.cpp"), view[1])
    for feature, view_h, view_c, intents_h, intents_c in features:
        write_if_changed(os.path.join(a.views_out or a.out, "%s_view.h" % feature), view_h)
        write_if_changed(os.path.join(a.out, "%s_view_gen.cpp" % feature), view_c)
        write_if_changed(os.path.join(a.out, "%s_intents.h" % feature), intents_h)
        write_if_changed(os.path.join(a.out, "%s_intents_gen.cpp" % feature), intents_c)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

