"""Reads a window's tables (properties.def, callbacks.def, derived.def, the
aliases and the features' tables) into rows: their kinds, names, defaults,
writers, options and roles, checked against each other. The format is
window_gen.py's text; window_writes.py reads the tables with this reader
too, so the check knows each row as the generator does."""
import os
import re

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


def camel(name):
    return "".join(part[:1].upper() + part[1:] for part in name.split("_"))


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


def read_window(a):
    """Every table the command line names (the shared rows, the window's,
    the features', the derived rows and the aliases), read and checked;
    the rows' roles resolved. Keeps on `a` what the writers need later: the
    features' tables, their view headers, the pages and every callback."""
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
    return props, prop_aliases, callbacks, callback_aliases, popups, covers, entries
