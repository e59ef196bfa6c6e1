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
"""
import argparse
import os
import re
import sys

SCALARS = {
    "TEXT": "QString",
    "LENGTH": "float",
    "INT": "int",
    "FLOAT": "float",
    "BOOL": "bool",
}
PLAIN = {"IMAGE": "QImage", "TEXTS": "QStringList"}
ROW_LIST = "velmar_ui::toolkit::RowList"


class TableError(Exception):
    pass


def strip_comments(text):
    """Drops // and /* */ comments, keeping string literals whole."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                raise TableError("a comment is never closed")
            out.append("\n" * text.count("\n", i, j))
            i = j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_args(body):
    """Splits at the commas outside parentheses, brackets and string literals."""
    args, depth, cur, i = [], 0, [], 0
    while i < len(body):
        c = body[i]
        if c == '"':
            j = i + 1
            while j < len(body) and body[j] != '"':
                j += 2 if body[j] == "\\" else 1
            cur.append(body[i:j + 1])
            i = j + 1
            continue
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth -= 1
        if c == "," and depth == 0:
            args.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
        i += 1
    last = "".join(cur).strip()
    if last or args:
        args.append(last)
    return args


ROW = re.compile(r"\bVELMAR_([A-Z0-9_]+)\s*\(")


def rows_of(path):
    with open(path, encoding="utf-8") as f:
        raw = f.read()
    text = strip_comments(raw)
    rows = []
    pos = 0
    while True:
        m = ROW.search(text, pos)
        if not m:
            break
        depth, i = 1, m.end()
        while i < len(text) and depth:
            if text[i] == '"':
                j = i + 1
                while j < len(text) and text[j] != '"':
                    j += 2 if text[j] == "\\" else 1
                i = j + 1
                continue
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        if depth:
            raise TableError("%s:%d: the row %s( is never closed" % (path, text.count("\n", 0, m.start()) + 1,
                                                                       m.group(1)))
        line = text.count("\n", 0, m.start()) + 1
        rows.append((m.group(1), split_args(text[m.end():i - 1]), "%s:%d" % (path, line)))
        pos = i
    return rows


IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def ident(name, where):
    if not IDENT.match(name):
        raise TableError("%s: %r is not a name" % (where, name))
    return name


WRITERS = ("logic", "window", "both", "none")


class Prop:
    def __init__(self, kind, name, ctype, default=None, record=None, writable=True, where=""):
        self.kind, self.name, self.ctype = kind, name, ctype
        self.default, self.record, self.writable, self.where = default, record, writable, where
        self.writer = "both"
        self.computed = False
        self.view = None
        self.table = None
        self.qml_read = False
        # Roles (the module's text, "Roles"): the close order's rank, the
        # cancel callback and the one page a popup is drawn over; whether the
        # row keeps Home from being idle, shows the entry area, is cleared
        # when a page opens.
        self.popup = None
        self.cancel = None
        self.over = None
        self.covers_home = False
        self.entry = False
        self.clear_on_open = False
        # Why nothing writes the row (window_writes.py takes it as the row's
        # word that its default is its value); nothing is made of it here.
        self.unwritten = None

    def qml_writes(self):
        return self.writable and not self.qml_read

    def has_setter(self):
        return self.kind != "DERIVED" and self.writer in ("logic", "both")

    def has_getter(self):
        return self.writer in ("window", "both")


def split_options(args, where):
    """Separates the name=value options from the other arguments of a row."""
    plain, options = [], {}
    for arg in args:
        m = re.match(r"^([a-z_]+)\s*=\s*(.+)$", arg, re.S)
        if m and not arg.startswith('"'):
            if m.group(1) in options:
                raise TableError("%s: the option %s is given twice" % (where, m.group(1)))
            options[m.group(1)] = m.group(2).strip()
        else:
            plain.append(arg)
    return plain, options


def apply_options(p, options, writer, where):
    p.writer = writer
    for key, value in options.items():
        if key == "writer":
            if value not in WRITERS:
                raise TableError("%s: writer=%s is not one of %s" % (where, value, ", ".join(WRITERS)))
            p.writer = value
        elif key == "computed":
            if value != "yes" or p.kind == "DERIVED" or p.kind == "ROWS":
                raise TableError("%s: computed=yes is for a stored property" % where)
            p.computed = True
        elif key == "qml":
            if value != "read" or not p.writable:
                raise TableError("%s: qml=read is for a stored property QML could write" % where)
            p.qml_read = True
        elif key == "view":
            if p.kind != "ROWS":
                raise TableError("%s: view= is for a VELMAR_ROWS list" % where)
            p.view = value
        elif key == "popup":
            if p.kind not in ("BOOL", "TEXT") or not re.match(r"^[0-9]+$", value):
                raise TableError("%s: popup=RANK is for a bool or text row (open while true or not empty), "
                                 "RANK a whole number" % where)
            p.popup = int(value)
        elif key == "cancel":
            p.cancel = ident(value, where)
        elif key == "over":
            p.over = ident(value, where)
        elif key == "covers":
            if value != "home" or not (p.kind in ("BOOL", "TEXT") or (p.kind == "DERIVED" and p.ctype == "bool")):
                raise TableError("%s: covers=home is for a bool or text row (set while true or not empty)" % where)
            p.covers_home = True
        elif key == "on_page_open":
            if value != "clear" or p.kind not in SCALARS:
                raise TableError("%s: on_page_open=clear is for a text, number or bool row" % where)
            p.clear_on_open = True
        elif key == "entry":
            if value != "yes" or p.kind != "BOOL":
                raise TableError("%s: entry=yes is for a stored bool row (open while true)" % where)
            p.entry = True
        elif key == "unwritten":
            if not re.match(r'^"(?:[^"\\]|\\.)+"$', value):
                raise TableError('%s: unwritten= says in a string literal why nothing writes the row' % where)
            p.unwritten = value
        elif key == "default":
            if p.kind != "TEXTS":
                raise TableError("%s: default= is for a VELMAR_TEXTS list" % where)
            body = value.strip()
            if not (body.startswith("{") and body.endswith("}")):
                raise TableError("%s: a list's default is written {\"a\", \"b\"}" % where)
            items = split_args(body[1:-1])
            for item in items:
                if not re.match(r'^"(?:[^"\\]|\\.)*"$', item):
                    raise TableError("%s: %s is not a string literal" % (where, item))
            p.default = items
        else:
            raise TableError("%s: %s= is not an option of a property row" % (where, key))
    if (p.cancel or p.over) and p.popup is None:
        raise TableError("%s: cancel= and over= belong to a popup row (popup=RANK)" % where)
    if p.covers_home and p.popup is not None:
        raise TableError("%s: a popup covers Home already; covers=home is for a row that is no popup" % where)


class Callback:
    def __init__(self, name, params, where):
        self.name, self.params, self.where = name, params, where
        self.table = None


class NavRow:
    def __init__(self, kind, name, key, where):
        self.kind, self.name, self.key, self.where = kind, name, key, where
        # A page's roles: the callback opening it runs (with its one text
        # argument, or None for a callback of none) and whether it shows the
        # entry area.
        self.open = None
        self.open_text = None
        self.entry = False


OPENING = re.compile(r'^([A-Za-z_][A-Za-z0-9_]*)\s*(?:\(\s*("(?:[^"\\]|\\.)*")\s*\))?$')


def nav_options(r, options, where):
    for key, value in options.items():
        if r.kind == "PAGE" and key == "open":
            m = OPENING.match(value)
            if not m:
                raise TableError('%s: open= names a callback, or a callback and its text: open=name("text")' % where)
            r.open, r.open_text = m.group(1), m.group(2)
        elif r.kind == "PAGE" and key == "entry":
            if value != "yes":
                raise TableError("%s: a page's entry= is entry=yes" % where)
            r.entry = True
        else:
            raise TableError("%s: %s= is not an option of a VELMAR_%s row" % (where, key, r.kind))


def read_tables(props_paths, derived_path, callbacks_paths, default_writer="both", includes=None, nav=None,
                aliases_path=None):
    props, aliases, seen = [], [], {}
    nav_seen = {}
    if isinstance(callbacks_paths, str) or callbacks_paths is None:
        callbacks_paths = [callbacks_paths] if callbacks_paths else []

    def claim(name, where):
        if name in seen:
            raise TableError("%s: %s is already a name of the window (%s)" % (where, name, seen[name]))
        seen[name] = where

    for path, derived in [(p, False) for p in props_paths] + [(derived_path, True)]:
        if not path:
            continue
        writer = "window" if derived else default_writer
        for kind, args, where in rows_of(path):
            if kind == "INCLUDE":
                if includes is None or derived or len(args) != 1 or not re.match(r'^"[^"]+"$', args[0]):
                    raise TableError('%s: VELMAR_INCLUDE("header") names a header of a feature\'s view' % where)
                includes.setdefault(path, []).append(args[0][1:-1])
                continue
            if kind in ("PAGE", "PANEL"):
                what = kind.lower()
                args, nav_opts = split_options(args, where)
                if nav is None or derived or len(args) != 2 or not re.match(r'^"[^"\\]+"$', args[1]):
                    raise TableError('%s: VELMAR_%s(name, "key") names a %s of the window (with --pages)'
                                     % (where, kind, what))
                name, key = ident(args[0], where), args[1][1:-1]
                for label in ("%s name %s" % (what, name), "%s key %s" % (what, key)):
                    if label in nav_seen:
                        raise TableError("%s: the %s is already a row (%s)" % (where, label, nav_seen[label]))
                    nav_seen[label] = where
                row = NavRow(kind, name, key, where)
                nav_options(row, nav_opts, where)
                nav.append(row)
                continue
            if kind == "WRITER":
                if len(args) != 1 or args[0] not in WRITERS:
                    raise TableError("%s: VELMAR_WRITER takes one of %s" % (where, ", ".join(WRITERS)))
                writer = args[0]
                continue
            args, options = split_options(args, where)
            if kind == "ALIAS":
                if len(args) != 2:
                    raise TableError("%s: VELMAR_ALIAS takes the alias and the property" % where)
                claim(ident(args[0], where), where)
                aliases.append((args[0], ident(args[1], where), where))
                continue
            if derived:
                if kind != "DERIVED" or len(args) < 2:
                    raise TableError("%s: a derived table holds VELMAR_DERIVED(type, name) rows" % where)
                p = Prop("DERIVED", ident(args[1], where), args[0], writable=False, where=where)
                extra = args[2:]
            elif kind in SCALARS:
                if len(args) < 2:
                    raise TableError("%s: VELMAR_%s takes a name and a default" % (where, kind))
                p = Prop(kind, ident(args[0], where), SCALARS[kind], default=args[1], where=where)
                extra = args[2:]
            elif kind in PLAIN:
                if len(args) < 1:
                    raise TableError("%s: VELMAR_%s takes a name" % (where, kind))
                p = Prop(kind, ident(args[0], where), PLAIN[kind], where=where)
                extra = args[1:]
            elif kind == "VALUE":
                if len(args) < 2:
                    raise TableError("%s: VELMAR_VALUE takes the type and a name" % where)
                p = Prop("VALUE", ident(args[1], where), args[0], where=where)
                extra = args[2:]
            elif kind == "ROWS":
                if len(args) < 2:
                    raise TableError("%s: VELMAR_ROWS takes the record and a name" % where)
                p = Prop("ROWS", ident(args[1], where), ROW_LIST + "*", record=args[0], writable=False,
                         where=where)
                extra = args[2:]
            else:
                raise TableError("%s: VELMAR_%s is not a kind of property" % (where, kind))
            apply_options(p, options, writer, where)
            p.table = path
            claim(p.name, where)
            props.append(p)
            for alias in extra:
                claim(ident(alias, where), where)
                aliases.append((alias, p.name, where))

    by_name = {p.name: p for p in props}
    prop_aliases = []
    for alias, target, where in aliases:
        if target not in by_name:
            raise TableError("%s: %s is an alias of %s, which is not a property of the window"
                             % (where, alias, target))
        prop_aliases.append((alias, by_name[target]))

    callbacks, cb_aliases, cb_seen = [], [], {}
    for callbacks_path in callbacks_paths:
        for kind, args, where in rows_of(callbacks_path):
            if kind == "ALIAS":
                if len(args) != 2:
                    raise TableError("%s: VELMAR_ALIAS takes the alias and the callback" % where)
                cb_aliases.append((ident(args[0], where), ident(args[1], where), where))
                continue
            m = re.match(r"^CALLBACK(\d+)$", kind)
            if not m:
                raise TableError("%s: VELMAR_%s is not a callback row" % (where, kind))
            count = int(m.group(1))
            if len(args) != 1 + 2 * count:
                raise TableError("%s: VELMAR_CALLBACK%d takes a name and %d type and name pairs"
                                 % (where, count, count))
            name = ident(args[0], where)
            if name in cb_seen:
                raise TableError("%s: the callback %s is already listed (%s)" % (where, name, cb_seen[name]))
            cb_seen[name] = where
            params = [(args[1 + 2 * k], ident(args[2 + 2 * k], where)) for k in range(count)]
            cb = Callback(name, params, where)
            cb.table = callbacks_path
            callbacks.append(cb)
    cb_by_name = {c.name: c for c in callbacks}
    # The aliases table: VELMAR_ALIAS rows alone, each naming a property or a
    # callback of any of the tables above.
    if aliases_path:
        for kind, args, where in rows_of(aliases_path):
            if kind != "ALIAS" or len(args) != 2:
                raise TableError("%s: an aliases table holds VELMAR_ALIAS(alias, name) rows" % where)
            alias, target = ident(args[0], where), ident(args[1], where)
            if target in by_name:
                claim(alias, where)
                prop_aliases.append((alias, by_name[target]))
            elif target in cb_by_name:
                cb_aliases.append((alias, target, where))
            else:
                raise TableError("%s: %s is an alias of %s, which is neither a property nor a callback of the window"
                                 % (where, alias, target))
    callback_aliases = []
    for alias, target, where in cb_aliases:
        if target not in cb_by_name:
            raise TableError("%s: %s is an alias of %s, which is not a callback of the window"
                             % (where, alias, target))
        if alias in cb_seen:
            raise TableError("%s: the callback %s is already listed (%s)" % (where, alias, cb_seen[alias]))
        cb_seen[alias] = where
        callback_aliases.append((alias, cb_by_name[target]))
    return props, prop_aliases, callbacks, callback_aliases


def resolve_roles(a, props, callbacks, callback_aliases):
    """Checks the rows' roles against the tables and returns them: the popups
    in their close order, the rows that cover Home, the entry rows, and the
    pages' openings and entries."""
    by_name = {c.name: c for c in callbacks}
    by_name.update({alias: c for alias, c in callback_aliases})

    def callback(name, where, text):
        if name not in by_name:
            raise TableError("%s: %s is not a callback of the window" % (where, name))
        c = by_name[name]
        wanted = ["QString"] if text is not None else []
        if [t for t, _ in c.params] != wanted:
            raise TableError('%s: %s takes (%s); a role raises a callback of nothing, or of one QString '
                             'given as open=name("text")' % (where, name, ", ".join(t for t, _ in c.params)))
        return c.name

    pages = {r.name for r in (a.nav or []) if r.kind == "PAGE"}
    popups, ranks = [], {}
    for p in props:
        if p.popup is None:
            continue
        if p.popup in ranks:
            raise TableError("%s: popup=%d is already %s's place in the close order (%s)"
                             % (p.where, p.popup, ranks[p.popup].name, ranks[p.popup].where))
        ranks[p.popup] = p
        if p.cancel:
            p.cancel = callback(p.cancel, p.where, None)
        if p.over and p.over not in pages:
            raise TableError("%s: over=%s is not a page of the window (a VELMAR_PAGE row, with --pages)"
                             % (p.where, p.over))
        popups.append(p)
    popups.sort(key=lambda p: p.popup)
    covers = [p for p in props if p.covers_home or (p.popup is not None and not p.over)]
    a.cleared_on_open = [p for p in props if p.clear_on_open]
    entries = [p for p in props if p.entry]
    for r in a.nav or []:
        if r.open:
            r.open = callback(r.open, r.where, r.open_text)
    return popups, covers, entries


def is_set(p):
    """The C++ test of a role's row: a bool is set while true, a text while it
    is not empty."""
    return ("%s_" % p.name) if p.ctype == "bool" else ("!%s_.isEmpty()" % p.name)


def generate_roles(a, model, popups, covers, entries):
    """The model's functions the rows' roles make: the close chain, whether
    Home is covered, whether an entry is open, and the pages' openings."""
    c = ["\nbool %s::close_topmost_popup() {\n" % model]
    for p in popups:
        c.append("    if (%s) {\n" % is_set(p))
        if p.cancel:
            c.append("        callbacks_.%s();\n" % p.cancel)
        c.append("        set_%s(%s);\n        return true;\n    }\n"
                 % (p.name, "false" if p.ctype == "bool" else "QString()"))
    c.append("    return false;\n}\n\n")
    c.append("bool %s::home_covered() const {\n    return %s;\n}\n\n"
             % (model, " ||\n           ".join(is_set(p) for p in covers) or "false"))
    c.append("bool %s::entry_open() const {\n    return %s;\n}\n"
             % (model, " ||\n           ".join(is_set(p) for p in entries) or "false"))
    c.append("\nvoid %s::clear_on_page_open() {\n" % model)
    for p in a.cleared_on_open:
        c.append("    set_%s(%s);\n" % (p.name, default_of(p)))
    c.append("}\n")
    if a.nav is not None:
        c.append("\nbool %s::load_on_opening(Page page) {\n    switch (page) {\n" % model)
        for r in a.nav:
            if r.kind == "PAGE" and r.open:
                arg = ("QStringLiteral(%s)" % r.open_text) if r.open_text is not None else ""
                c.append("    case Page::%s:\n        callbacks_.%s(%s);\n        return true;\n"
                         % (camel(r.name), r.open, arg))
        c.append("    default:\n        return false;\n    }\n}\n")
    return "".join(c)


def default_of(p):
    if p.kind == "TEXT":
        return "QStringLiteral(%s)" % p.default
    return p.default


def fn_type(params):
    return "void(%s)" % ", ".join(t for t, _ in params)


def read_extra(path):
    if not path:
        return ""
    with open(path, encoding="utf-8") as f:
        return f.read().rstrip() + "\n"


def generate(a):
    a.feature_tables = [(os.path.basename(os.path.normpath(d)),) + feature_tables(d) for d in a.features or []]
    for feature, _, _ in a.feature_tables:
        if not IDENT.match(feature):
            raise TableError("the feature folder %s is not named as an identifier" % feature)
    a.includes = {}
    a.nav = [] if a.pages else None
    props, prop_aliases, callbacks, callback_aliases = read_tables(
        ([a.shared] if a.shared else []) + [a.properties] + [p for _, p, _ in a.feature_tables if p], a.derived,
        ([a.callbacks] if a.callbacks else []) + [c for _, _, c in a.feature_tables if c],
        "logic" if a.one_way else "both", a.includes, a.nav, a.aliases)
    a.all_callbacks = callbacks
    popups, covers, entries = resolve_roles(a, props, callbacks, callback_aliases)
    ns, model, cbs, handle = a.namespace, a.model, a.callbacks_class, a.handle_base
    sources = ", ".join(os.path.basename(p) for p in (a.shared, a.properties, a.callbacks, a.derived, a.aliases) if p)
    if a.feature_tables:
        sources += " and the tables of " + ", ".join(f for f, _, _ in a.feature_tables)
    banner = ("// Written by velmar_ui_add_window from %s; edit the tables, not this file.\n" % sources)
    public = [p for p in props if p.kind != "DERIVED"]
    derived = [p for p in props if p.kind == "DERIVED"]

    h = [banner, "#pragma once\n\n",
         "#include <bitset>\n#include <functional>\n#include <utility>\n#include <vector>\n\n",
         "#include <QImage>\n#include <QObject>\n#include <QString>\n#include <QStringList>\n",
         "#include <QtQml/qqmlregistration.h>\n\n",
         '#include "velmar_ui/toolkit/row_list.h"\n#include "velmar_ui/toolkit/window_support.h"\n']
    if a.nav is not None:
        h.append('#include "%spages.h"\n' % (a.include.strip("/") + "/" if a.include.strip("/") else ""))
    for inc in a.rows or []:
        h.append('#include "%s"\n' % inc)
    h.append("\nnamespace %s {\n\nclass %s;\n\n" % (ns, model))

    # ---- callbacks
    h.append("// The callback slots: raising a callback takes its handler out of the slot,\n"
             "// calls it and puts it back, so a callback without a handler, or raised again\n"
             "// from inside its own handler, does nothing.\n")
    h.append("class %s : public QObject {\n    Q_OBJECT\n    QML_ELEMENT\n"
             '    QML_UNCREATABLE("the window makes its callbacks")\npublic:\n' % cbs)
    h.append("    explicit %s(%s* model);\n\n" % (cbs, model))
    for c in callbacks:
        args = ", ".join("%s %s" % (t, n) for t, n in c.params)
        h.append("    Q_INVOKABLE void %s(%s);\n" % (c.name, args))
        h.append("    void on_%s(std::function<%s> handler);\n" % (c.name, fn_type(c.params)))
    for alias, c in callback_aliases:
        args = ", ".join("%s %s" % (t, n) for t, n in c.params)
        names = ", ".join(n for _, n in c.params)
        h.append("    Q_INVOKABLE void %s(%s) { %s(%s); }\n" % (alias, args, c.name, names))
        h.append("    void on_%s(std::function<%s> handler) { on_%s(std::move(handler)); }\n"
                 % (alias, fn_type(c.params), c.name))
    extra = read_extra(a.callbacks_extra)
    if extra:
        h.append("\n" + extra)
    h.append("\nprivate:\n    %s* model_;\n" % model)
    for c in callbacks:
        h.append("    std::function<%s> %s_;\n" % (fn_type(c.params), c.name))
    h.append("};\n\n")

    # ---- model
    h.append("class %s : public QObject {\n    Q_OBJECT\n    QML_ELEMENT\n"
             '    QML_UNCREATABLE("the window makes its model")\n' % model)
    for p in props:
        if p.qml_writes():
            h.append("    Q_PROPERTY(%s %s READ get_%s WRITE set_%s NOTIFY %s_changed)\n"
                     % (p.ctype, p.name, p.name, p.name, p.name))
        else:
            h.append("    Q_PROPERTY(%s %s READ get_%s NOTIFY %s_changed)\n" % (p.ctype, p.name, p.name, p.name))
    for alias, p in prop_aliases:
        write = " WRITE set_%s" % p.name if p.qml_writes() else ""
        h.append("    Q_PROPERTY(%s %s READ get_%s%s NOTIFY %s_changed)\n" % (p.ctype, alias, p.name, write, p.name))
    h.append("    Q_PROPERTY(%s::%s* raise READ raise CONSTANT)\n\npublic:\n" % (ns, cbs))
    h.append("    explicit %s(QObject* parent = nullptr);\n    ~%s() override;\n\n" % (model, model))
    h.append("    %s* raise() noexcept { return &callbacks_; }\n\n" % cbs)
    h.append("    // Writes between begin_batch() and end_batch() (nested batches count) are\n"
             "    // stored at once and announced together when the outermost batch ends.\n"
             "    void begin_batch() noexcept { ++batch_depth_; }\n    void end_batch();\n\n")
    h.append("    // Every property, public and derived, by number (the change tracking's index).\n"
             "    enum class Prop : int {\n")
    for p in props:
        h.append("        %s,\n" % p.name)
    h.append("        count_\n    };\n"
             "    static constexpr int kPropCount = static_cast<int>(Prop::count_);\n\n")
    computed = [p for p in props if p.computed]
    if computed:
        h.append("    // Whether a computed property still follows its computation (no setter\n"
                 "    // has written it yet).\n"
                 "    bool bound(Prop prop) const { return bound_.test(static_cast<std::size_t>(prop)); }\n\n")
    h.append("    // Whether a change of the property waits in a batch; announce_now announces\n"
             "    // such a change at once (a reader that needs a binding's answer inside a\n"
             "    // batch).\n"
             "    bool pending(Prop prop) const { return pending_.test(static_cast<std::size_t>(prop)); }\n"
             "    void announce_now(Prop prop);\n\n")
    for p in public:
        if p.kind == "ROWS":
            h.append("    %s* get_%s() { return &%s_; }\n" % (ROW_LIST, p.name, p.name))
            h.append("    const std::vector<%s>& %s_list() const { return %s_.rows(); }\n" % (p.record, p.name, p.name))
            h.append("    void set_%s(std::vector<%s> rows);\n" % (p.name, p.record))
        else:
            h.append("    %s get_%s() const { return %s_; }\n" % (p.ctype, p.name, p.name))
            h.append("    void set_%s(%s value);\n" % (p.name, p.ctype))
    for p in derived:
        h.append("    %s get_%s() const { return %s_; }\n" % (p.ctype, p.name, p.name))
    h.append("\n    // What the rows' roles make. close_topmost_popup() closes the open popup\n"
             "    // that lies topmost (the lowest popup= rank) as its cancel control would:\n"
             "    // its cancel= callback is raised, then its row is cleared; false when no\n"
             "    // popup is open. The caller batches it.\n"
             "    bool close_topmost_popup();\n"
             "    // Whether something lies over Home: a popup drawn over every page (one\n"
             "    // without over=) or a covers=home row is set.\n"
             "    bool home_covered() const;\n"
             "    // Whether an entry=yes row is open (the pages' entries: shows_entry()).\n"
             "    bool entry_open() const;\n"
             "    // Returns the on_page_open=clear rows to their defaults (a page opened\n"
             "    // leaves no quick panel or question of the page before behind).\n"
             "    void clear_on_page_open();\n")
    if a.nav is not None:
        h.append("    // Runs what opening the page loads (its row's open=): true when the page\n"
                 "    // has an opening, whose handler then shows the page.\n"
                 "    bool load_on_opening(Page page);\n")
    extra = read_extra(a.model_extra)
    if extra:
        h.append("\n" + extra)
    h.append("\nsignals:\n")
    for p in props:
        h.append("    void %s_changed();\n" % p.name)
    h.append("\nprivate:\n    void changed(Prop prop);\n    void flush();\n    void announce(Prop prop);\n")
    h.append("    // Brings the derived properties up to date from the public ones; written by\n"
             "    // the program beside its derived table (nothing to do without one).\n"
             "    void recompute_derived();\n")
    h.append("    // Stores a derived value, marking it changed when it differs.\n"
             "    template <class T, class V>\n"
             "    void put(T& slot, V&& value, Prop prop) {\n"
             "        T next = static_cast<T>(std::forward<V>(value));\n"
             "        if (velmar_ui::toolkit::window_same(slot, next)) return;\n"
             "        slot = std::move(next);\n"
             "        pending_.set(static_cast<std::size_t>(prop));\n"
             "    }\n\n")
    for p in props:
        if p.kind == "ROWS":
            h.append("    velmar_ui::toolkit::RowListOf<%s> %s_{this};\n" % (p.record, p.name))
        elif p.kind in SCALARS:
            h.append("    %s %s_ = %s;\n" % (p.ctype, p.name, default_of(p)))
        elif p.kind == "TEXTS" and p.default:
            h.append("    %s %s_{%s};\n" % (p.ctype, p.name, ", ".join("QStringLiteral(%s)" % d for d in p.default)))
        else:
            h.append("    %s %s_{};\n" % (p.ctype, p.name))
    if computed:
        h.append("    std::bitset<kPropCount> bound_;\n")
    h.append("\n    %s callbacks_{this};\n    std::bitset<kPropCount> pending_;\n"
             "    int batch_depth_ = 0;\n    bool flushing_ = false;\n};\n\n" % cbs)
    if a.nav is not None:
        h.append(nav_singletons(a.nav))
    h.append("}  // namespace %s\n" % ns)

    # ---- model sources
    c = [banner, '#include "%s"\n\n' % a.model_header_include,
         "#include <utility>\n\n#include \"velmar_ui/toolkit/window_support.h\"\n\n",
         "namespace %s {\n\n" % ns]
    c.append("%s::%s(%s* model) : QObject(model), model_(model) {}\n\n" % (cbs, cbs, model))
    for cb in callbacks:
        args = ", ".join("%s %s" % (t, n) for t, n in cb.params)
        names = "".join(", " + n for _, n in cb.params)
        c.append("void %s::%s(%s) { velmar_ui::toolkit::raise_slot(%s_%s); }\n" % (cbs, cb.name, args, cb.name, names))
        c.append("void %s::on_%s(std::function<%s> handler) { %s_ = std::move(handler); }\n"
                 % (cbs, cb.name, fn_type(cb.params), cb.name))
    c.append("\n%s::%s(QObject* parent) : QObject(parent) {\n" % (model, model))
    for p in props:
        if p.computed:
            c.append("    bound_.set(static_cast<std::size_t>(Prop::%s));\n" % p.name)
    c.append("    recompute_derived();\n    pending_.reset();\n}\n\n")
    c.append("%s::~%s() = default;\n\n" % (model, model))
    for p in public:
        unbind = ("    bound_.reset(static_cast<std::size_t>(Prop::%s));\n" % p.name) if p.computed else ""
        if p.kind == "ROWS":
            # The model announces its own rows; the property only when one changed.
            c.append("void %s::set_%s(std::vector<%s> rows) {\n    if (!%s_.assign(std::move(rows))) return;\n"
                     "    changed(Prop::%s);\n}\n" % (model, p.name, p.record, p.name, p.name))
        elif p.kind == "TEXTS" and not a.equal_lists:
            # A list is always new: it is announced whatever it holds.
            c.append("void %s::set_%s(QStringList value) {\n%s    %s_ = std::move(value);\n"
                     "    changed(Prop::%s);\n}\n" % (model, p.name, unbind, p.name, p.name))
        else:
            c.append("void %s::set_%s(%s value) {\n%s    if (velmar_ui::toolkit::window_same(%s_, value)) return;\n"
                     "    %s_ = std::move(value);\n    changed(Prop::%s);\n}\n"
                     % (model, p.name, p.ctype, unbind, p.name, p.name, p.name))
    c.append("""
void %(m)s::end_batch() {
    if (batch_depth_ > 0) --batch_depth_;
    if (batch_depth_ == 0) flush();
}

void %(m)s::announce_now(Prop prop) {
    const auto bit = static_cast<std::size_t>(prop);
    if (!pending_.test(bit)) return;
    pending_.reset(bit);
    announce(prop);
}

void %(m)s::changed(Prop prop) {
    pending_.set(static_cast<std::size_t>(prop));
    // Derived values follow at once, so a getter inside a batch answers with
    // them too; announcing waits for the batch.
    recompute_derived();
    if (batch_depth_ == 0) flush();
}

void %(m)s::flush() {
    // A binding that writes a property while changes are being announced adds
    // to what is pending; the outer pass announces it.
    if (flushing_) return;
    flushing_ = true;
    while (pending_.any()) {
        recompute_derived();
        const auto now = pending_;
        pending_.reset();
        for (int i = 0; i < kPropCount; ++i) {
            if (now.test(static_cast<std::size_t>(i))) announce(static_cast<Prop>(i));
        }
    }
    flushing_ = false;
}

void %(m)s::announce(Prop prop) {
    switch (prop) {
""" % {"m": model})
    for p in props:
        c.append("    case Prop::%s:\n        emit %s_changed();\n        break;\n" % (p.name, p.name))
    c.append("    case Prop::count_:\n        break;\n    }\n}\n")
    if not derived:
        c.append("\nvoid %s::recompute_derived() {}\n" % model)
    c.append(generate_roles(a, model, popups, covers, entries))
    c.append("\n}  // namespace %s\n" % ns)

    # ---- handle base
    hh = [banner, "#pragma once\n\n#include <functional>\n#include <utility>\n#include <vector>\n\n",
          '#include "%s"\n\n' % a.model_header_include, "namespace %s {\n\n" % ns]
    hh.append("""// The C++ side of the window: set_NAME and get_NAME for each property (lists
// as vectors of rows), get_NAME for each derived one, on_NAME for each
// callback (one handler; a new one replaces the old), and batches. A program's
// handle derives from it and adds how the window is built.
class %(h)s {
public:
    // Announces the writes made while it lives together when it goes.
    class Batch {
    public:
        explicit Batch(%(m)s* model) : model_(model) { model_->begin_batch(); }
        ~Batch() {
            if (model_) model_->end_batch();
        }
        Batch(Batch&& other) noexcept : model_(other.model_) { other.model_ = nullptr; }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        Batch& operator=(Batch&&) = delete;

    private:
        %(m)s* model_;
    };
    Batch batch() const { return Batch(model_); }

    %(m)s* model() const noexcept { return model_; }
    %(c)s* callbacks() const noexcept { return model_->raise(); }

""" % {"h": handle, "m": model, "c": cbs})

    def access(name, p):
        out = ""
        if p.kind == "ROWS":
            if p.has_setter():
                out += ("    void set_%s(std::vector<%s> rows) const { model_->set_%s(std::move(rows)); }\n"
                        % (name, p.record, p.name))
            if p.has_getter():
                out += ("    const std::vector<%s>& get_%s() const { return model_->%s_list(); }\n"
                        % (p.record, name, p.name))
            return out
        if p.has_setter():
            out += "    void set_%s(const %s& value) const { model_->set_%s(value); }\n" % (name, p.ctype, p.name)
        if p.has_getter():
            out += "    %s get_%s() const { return model_->get_%s(); }\n" % (p.ctype, name, p.name)
        return out

    for p in props:
        hh.append(access(p.name, p))
    for alias, p in prop_aliases:
        hh.append(access(alias, p))
    def invoke(name, cb):
        args = ", ".join("%s %s" % (t, n) for t, n in cb.params)
        names = ", ".join(n for _, n in cb.params)
        return ("    void on_%s(std::function<%s> h) const { model_->raise()->on_%s(std::move(h)); }\n"
                "    void invoke_%s(%s) const { model_->raise()->%s(%s); }\n"
                % (name, fn_type(cb.params), cb.name, name, args, cb.name, names))

    for cb in callbacks:
        hh.append(invoke(cb.name, cb))
    for alias, cb in callback_aliases:
        hh.append(invoke(alias, cb))
    hh.append("\nprotected:\n    explicit %s(%s* model) : model_(model) {}\n    %s* model_ = nullptr;\n};\n\n"
              "}  // namespace %s\n" % (handle, model, model, ns))
    return "".join(h), "".join(c), "".join(hh), props


VIEW_SCALARS = {"TEXT": "std::string", "LENGTH": "float", "INT": "int", "FLOAT": "float", "BOOL": "bool",
                "TEXTS": "std::vector<std::string>"}


# The toolkit's own row records (velmar_ui::toolkit::KeyCap), which a
# program's table names by their full name.
TOOLKIT_ROWS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "include", "velmar_ui", "toolkit")
TOOLKIT_NS = "velmar_ui::toolkit::"


def record_fields(record, rows_dir, rows):
    """The field names of a row record, from its fields macro in a rows header:
    VELMAR_UI_ROW_RECORD(Record, MACRO) and #define MACRO(F) F(type, name)...
    A record of the toolkit's (velmar_ui::toolkit::KeyCap) is found in the
    toolkit's headers."""
    paths = []
    for inc in rows or []:
        # As included ("rows.h", "window/rows.h"), beside the tables.
        path = os.path.join(rows_dir or "", inc)
        if not os.path.exists(path):
            path = os.path.join(rows_dir or "", os.path.basename(inc))
        paths.append(path)
    if record.startswith(TOOLKIT_NS):
        record = record[len(TOOLKIT_NS):]
        paths = [os.path.join(TOOLKIT_ROWS, f) for f in sorted(os.listdir(TOOLKIT_ROWS)) if f.endswith(".h")]
    for path in paths:
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read().replace("\\\n", " ")
        m = re.search(r"VELMAR_UI_ROW_RECORD\(\s*%s\s*,\s*(\w+)\s*\)" % re.escape(record), text)
        if not m:
            continue
        d = re.search(r"#define\s+%s\s*\(\s*(\w+)\s*\)(.*)" % re.escape(m.group(1)), text)
        if not d:
            break
        return re.findall(r"\b%s\s*\(\s*[^,()]+?\s*,\s*(\w+)\s*\)" % re.escape(d.group(1)), d.group(2))
    raise TableError("the row record %s is not found in the rows headers %s" % (record, ", ".join(rows or [])))


def generate_view(a, props, view=None, includes=None, header="window_view.h", header_include=None):
    """The plain view record and its apply(): the whole window's (--view), or
    one feature's over the rows of its own table."""
    ns, handle = a.namespace, a.handle_base
    view = view or a.view
    includes = a.view_include if includes is None else includes
    fields = []
    for p in props:
        if not p.has_setter():
            continue
        if p.kind in VIEW_SCALARS:
            fields.append((p, VIEW_SCALARS[p.kind]))
        elif p.kind == "ROWS" and p.view:
            fields.append((p, "std::vector<%s>" % p.view))
    banner = "// Written by velmar_ui_add_window; edit the tables, not this file.\n"
    h = [banner, "#pragma once\n\n#include <string>\n#include <vector>\n\n"]
    for inc in includes or []:
        h.append('#include "%s"\n' % inc)
    h.append("\nnamespace %s {\n\nclass %s;\n\n" % (ns, handle))
    h.append("// What the window shows, as plain values: the logic fills it, apply() writes\n"
             "// it into the window.\n")
    h.append("struct %s {\n" % view)
    for p, t in fields:
        if p.kind == "TEXT":
            h.append("    %s %s = %s;\n" % (t, p.name, p.default))
        elif p.kind in ("LENGTH", "INT", "FLOAT", "BOOL"):
            h.append("    %s %s = %s;\n" % (t, p.name, p.default))
        elif p.kind == "TEXTS" and p.default:
            h.append("    %s %s{%s};\n" % (t, p.name, ", ".join(p.default)))
        else:
            h.append("    %s %s;\n" % (t, p.name))
    h.append("\n    bool operator==(const %s&) const = default;\n" % view)
    h.append("    // Writes the fields that differ from `shown` (every field when there is\n"
             "    // none) into the window, announced together.\n")
    h.append("    void apply(const %s& window, const %s* shown = nullptr) const;\n};\n\n}  // namespace %s\n"
             % (handle, view, ns))
    prefix = a.include.strip("/")
    if header_include is None:
        header_include = (prefix + "/" if prefix else "") + header
    c = [banner, '#include "%s"\n\n' % header_include,
         '#include "%swindow_handle.h"\n' % (prefix + "/" if prefix else ""),
         '#include "velmar_ui/toolkit/window_support.h"\n\n', "namespace %s {\n\n" % ns]
    # The parameters end in an underscore and the fields go through this->,
    # so no row's name can hide either.
    c.append("void %s::apply(const %s& window_, const %s* shown_) const {\n    auto batch = window_.batch();\n"
             "    using velmar_ui::toolkit::window_value;\n" % (view, handle, view))
    if not fields:
        c.append("    (void)shown_;\n")
    for p, t in fields:
        c.append("    if (!shown_ || !(shown_->%s == this->%s)) " % (p.name, p.name))
        if p.kind == "ROWS":
            names = record_fields(p.record, a.rows_dir, a.rows)
            c.append("{\n        std::vector<%s> out;\n        out.reserve(this->%s.size());\n"
                     "        for (const auto& r : this->%s) {\n            %s row;\n" % (p.record, p.name, p.name, p.record))
            for n in names:
                c.append("            row.%s = window_value(r.%s);\n" % (n, n))
            c.append("            out.push_back(std::move(row));\n        }\n"
                     "        window_.set_%s(std::move(out));\n    }\n" % p.name)
        else:
            c.append("window_.set_%s(window_value(this->%s));\n" % (p.name, p.name))
    c.append("}\n\n}  // namespace %s\n" % ns)
    return "".join(h), "".join(c)


# A callback's parameter as a feature's intents take it: plain C++, no Qt.
INTENT_TYPES = {"QString": ("const std::string&", "%s.toStdString()"),
                "QStringList": ("const std::vector<std::string>&", "velmar_ui::toolkit::plain_texts(%s)"),
                "int": ("int", "%s"), "bool": ("bool", "%s"), "float": ("float", "%s"),
                "double": ("double", "%s")}


def camel(name):
    return "".join(part[:1].upper() + part[1:] for part in name.split("_"))


def generate_intents(a, feature, callbacks):
    """A feature's typed intents: one pure virtual function per callback of its
    table, with its values as plain C++ (texts as std::string), and connect(),
    which stores one handler in each of those callbacks of the window."""
    ns, handle = a.namespace, a.handle_base
    name = camel(feature) + "Intents"
    banner = "// Written by velmar_ui_add_window; edit the tables, not this file.\n"
    h = [banner, "#pragma once\n\n#include <memory>\n#include <string>\n#include <vector>\n\n",
         "namespace %s {\n\nclass %s;\n\n" % (ns, handle)]
    h.append("// What the %s pages ask for, each callback of the feature's table with the\n"
             "// values it carries. connect() hands the window one handler per callback;\n"
             "// the window's callbacks keep the intents alive.\n" % feature)
    h.append("class %s {\npublic:\n    virtual ~%s() = default;\n\n" % (name, name))
    c = [banner, '#include "%s%s_intents.h"\n\n' % ((a.include.strip("/") + "/") if a.include.strip("/") else "", feature),
         '#include "%swindow_handle.h"\n' % ((a.include.strip("/") + "/") if a.include.strip("/") else ""),
         '#include "velmar_ui/toolkit/window_support.h"\n\n', "namespace %s {\n\n" % ns]
    c.append("void connect(const %s& window, std::shared_ptr<%s> intents) {\n" % (handle, name))
    if not callbacks:
        c.append("    (void)window;\n    (void)intents;\n")
    for cb in callbacks:
        plain = []
        for t, n in cb.params:
            if t not in INTENT_TYPES:
                raise TableError("%s: a feature's callback carries %s, which has no plain type (one of %s)"
                                 % (cb.where, t, ", ".join(sorted(INTENT_TYPES))))
            plain.append(INTENT_TYPES[t])
        h.append("    virtual void %s(%s) = 0;\n" % (cb.name, ", ".join(
            "%s %s" % (pt, n) for (pt, _), (_, n) in zip(plain, cb.params))))
        args = ", ".join("%s %s" % (t, n) for t, n in cb.params)
        calls = ", ".join(conv % n for (_, conv), (_, n) in zip(plain, cb.params))
        c.append("    window.on_%s([intents](%s) { intents->%s(%s); });\n" % (cb.name, args, cb.name, calls))
    h.append("};\n\nvoid connect(const %s& window, std::shared_ptr<%s> intents);\n\n}  // namespace %s\n"
             % (handle, name, ns))
    c.append("}\n\n}  // namespace %s\n" % ns)
    return "".join(h), "".join(c)


def feature_tables(d):
    """A feature folder's tables: its properties.def and its callbacks.def, each
    there or not."""
    props = os.path.join(d, "properties.def")
    cbs = os.path.join(d, "callbacks.def")
    props = props if os.path.exists(props) else None
    cbs = cbs if os.path.exists(cbs) else None
    if not props and not cbs:
        raise TableError("the feature folder %s holds no properties.def and no callbacks.def" % d)
    return props, cbs


NAV_KINDS = (("PAGE", "Page", "Pages", "page"), ("PANEL", "Panel", "Panels", "panel"))


def nav_singletons(nav):
    """The QML singletons Pages and Panels: one constant text a row, under the
    row's name."""
    out = []
    for kind, _, single, what in NAV_KINDS:
        rows = [r for r in nav if r.kind == kind]
        out.append("// The %s keys for QML, one constant a VELMAR_%s row (%s.<name>).\n" % (what, kind, single))
        out.append("class %s : public QObject {\n    Q_OBJECT\n    QML_ELEMENT\n    QML_SINGLETON\n" % single)
        for r in rows:
            out.append("    Q_PROPERTY(QString %s READ key_%s CONSTANT)\n" % (r.name, r.name))
        out.append("\npublic:\n    explicit %s(QObject* parent = nullptr) : QObject(parent) {}\n" % single)
        for r in rows:
            out.append("    static QString key_%s() { return QStringLiteral(\"%s\"); }\n" % (r.name, r.key))
        out.append("};\n\n")
    return "".join(out)


def generate_pages(a):
    """pages.h and pages_gen.cpp: the Page and Panel enumerations, each value's
    key and the value a key names."""
    ns = a.namespace
    prefix = a.include.strip("/")
    banner = "// Written by velmar_ui_add_window from the VELMAR_PAGE and VELMAR_PANEL rows; edit the tables.\n"
    h = [banner, "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\n",
         "namespace %s {\n\n" % ns]
    c = [banner, '#include "%spages.h"\n\n' % (prefix + "/" if prefix else ""), "namespace %s {\n\n" % ns]
    for kind, enum, single, what in NAV_KINDS:
        rows = [r for r in a.nav if r.kind == kind]
        h.append("// Every %s of the window, one a VELMAR_%s row of its tables, and None: no %s\n"
                 "// (a key no row has).\n" % (what, kind, what))
        h.append("enum class %s : std::uint8_t {\n    None,\n" % enum)
        for r in rows:
            h.append("    %s,\n" % camel(r.name))
        h.append("};\n\n")
        h.append("inline constexpr %s k%ss[] = {%s};\n\n" % (enum, enum, ", ".join(
            "%s::%s" % (enum, camel(r.name)) for r in rows)))
        h.append("// The %s's key, as the window's rows hold it and QML's %s.<name> names it;\n"
                 "// \"\" for None.\n" % (what, single))
        h.append("std::string_view key(%s %s);\n" % (enum, what))
        h.append("// The %s a key names; None for a key no %s has.\n" % (what, what))
        h.append("%s %s_named(std::string_view key);\n\n" % (enum, what))
        c.append("std::string_view key(%s %s) {\n    switch (%s) {\n" % (enum, what, what))
        c.append("    case %s::None: return {};\n" % enum)
        for r in rows:
            c.append('    case %s::%s: return "%s";\n' % (enum, camel(r.name), r.key))
        c.append("    }\n    return {};\n}\n\n")
        c.append("%s %s_named(std::string_view key) {\n" % (enum, what))
        for r in rows:
            c.append('    if (key == "%s") return %s::%s;\n' % (r.key, enum, camel(r.name)))
        c.append("    return %s::None;\n}\n\n" % enum)
    pages = [r for r in a.nav if r.kind == "PAGE"]
    h.append("// Whether the page shows the entry area while it is in front (its row's\n"
             "// entry=yes).\nbool shows_entry(Page page);\n\n")
    c.append("bool shows_entry(Page page) {\n    switch (page) {\n")
    for r in pages:
        if r.entry:
            c.append("    case Page::%s:\n" % camel(r.name))
    if any(r.entry for r in pages):
        c.append("        return true;\n")
    c.append("    default:\n        return false;\n    }\n}\n\n")
    h.append("}  // namespace %s\n" % ns)
    c.append("}  // namespace %s\n" % ns)
    return "".join(h), "".join(c)


def generate_window(a):
    ns, model, handle, cls = a.namespace, a.model, a.handle_base, a.window
    prefix = a.include.strip("/")
    return """// Written by velmar_ui_add_window; edit the tables, not this file.
#pragma once

#include <memory>
#include <utility>

#include <QVariantMap>

#include "orvell_platform/error.h"
#include "%(p)swindow_handle.h"
#include "velmar_ui/toolkit/window_owner.h"

// The QML module's types stay linked in wherever the window is used.
VELMAR_UI_QML_MODULE(%(ident)s);

namespace %(ns)s {

// The window: its model, and the root built from %(uri)s %(type)s over it
// (the root reads the model as `win`; `initial` sets more of the root's
// properties). The root goes before the model.
class %(cls)s : public %(h)s {
public:
    static orvell_platform::Result<%(cls)s> create(velmar_ui::toolkit::Host& host, const QVariantMap& initial = {}) {
        auto owner = std::make_shared<velmar_ui::toolkit::WindowOwner<%(m)s>>();
        if (auto built = owner->build(host, "%(uri)s", "%(type)s", initial); !built)
            return orvell_platform::fail(built.error());
        return %(cls)s(std::move(owner));
    }

private:
    explicit %(cls)s(std::shared_ptr<velmar_ui::toolkit::WindowOwner<%(m)s>> owner)
        : %(h)s(owner->model.get()), owner_(std::move(owner)) {}
    std::shared_ptr<velmar_ui::toolkit::WindowOwner<%(m)s>> owner_;
};

}  // namespace %(ns)s
""" % {"p": (prefix + "/" if prefix else ""), "ns": ns, "uri": a.qml_uri, "type": a.qml_type, "cls": cls,
       "h": handle, "m": model, "ident": a.qml_uri.replace(".", "_")}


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
        header, source, handle, props = generate(a)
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
