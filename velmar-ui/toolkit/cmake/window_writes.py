#!/usr/bin/env python3
"""Finds the values a window shows that nothing ever gives it.

A property that a page binds and that no code path writes shows its default
for good: a page that opens passes every test that only looks for it, and
shows zeros. The same holds for a field of a view model that is read (and
so published) but never assigned. This check reads every window's tables
with the window generator's own reader (window_gen.py), so it knows every
property, its aliases, its default and its writer, and looks through the
program's sources for who writes each:

  - the C++ of the program, outside its tests, benchmarks and fuzz
    targets: a setter call (set_NAME or set_ALIAS of the handle or the
    model) or a write of the field NAME of a view record (`v.NAME = ...`,
    `.NAME = ...` in an initialiser, `v.NAME.push_back(...)` and the like);
  - the program's QML: a write of the property (`win.NAME = ...`), or a
    binding of it by name (`property: "NAME"`);
  - a derived row is the program's recompute_derived(), written by
    definition.

A row that is bound and only ever written with its own default, when that
default is the blank of its kind (every write a literal 0, false, empty text
or empty list), counts as unwritten too.

A row that no code is meant to write says so itself, with its reason:
`unwritten="..."` (the generator takes the option and makes nothing of it).
Such a row that is written after all is reported as well, so the reason
never outlives the fact.

The windows are listed by the build: velmar_ui_add_window writes one file
per window into a folder (`<build>/window-tables`), naming the tables, the
program's folders and the view models (header and class) to look at.

  window_writes.py --tables DIR [--list]

Exit status 0 when nothing is found, 1 with one line a finding, 2 when a
table cannot be read.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_gen  # noqa: E402

SKIPPED_DIRS = {"tests", "bench", "fuzz", "testing", ".git"}
CPP = (".cpp", ".h", ".hpp", ".inc", ".cc")


LEXEMES = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*.*?(?:\*/|\Z)', re.S)


def strip_cpp_comments(text):
    """Drops // and /* */ comments (a block comment leaves its line ends),
    keeping string and character literals."""
    def keep(m):
        t = m.group(0)
        if t.startswith("//"):
            return ""
        if t.startswith("/*"):
            return "\n" * t.count("\n")
        return t
    return LEXEMES.sub(keep, text)


def sources(roots, suffixes):
    seen = set()
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
            for f in sorted(files):
                path = os.path.join(folder, f)
                if f.endswith(suffixes) and path not in seen:
                    seen.add(path)
                    yield path


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def past_quoted(text, j):
    """The index just past the string or character literal that starts at j
    (a literal left open ends with its line)."""
    quote, k = text[j], j + 1
    while k < len(text) and text[k] != quote and text[k] != "\n":
        k += 2 if text[k] == "\\" else 1
    return k + 1


def balanced(text, i):
    """The text from i (just after an opening bracket) to its closing one."""
    depth, j = 1, i
    while j < len(text) and depth:
        c = text[j]
        if c in "\"'":
            j = past_quoted(text, j)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        j += 1
    return text[i:j - 1]


def expression(text, i):
    """The expression from i up to the ';', ',' or closing bracket that ends it."""
    depth, j = 0, i
    while j < len(text):
        c = text[j]
        if c in "\"'":
            j = past_quoted(text, j)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c in ";," and depth == 0:
            break
        j += 1
    return text[i:j].strip()


SETTER = re.compile(r"\bset_([A-Za-z_][A-Za-z0-9_]*)\s*\(")
# A member written: assigned, compounded, stepped, or changed in place.
MEMBER = r"(?:\.|->)\s*([A-Za-z_][A-Za-z0-9_]*)"
TAIL = r"((?:\s*(?:\.|->)\s*[A-Za-z_][A-Za-z0-9_]*|\s*\[[^\]\n]*\])*)"
ASSIGNED = re.compile(MEMBER + TAIL + r"\s*(=(?!=)|\+=|-=|\*=|/=|%=|\|=|&=|\^=|<<=|>>=|\+\+|--)")
STEPPED = re.compile(r"(?:\+\+|--)\s*[A-Za-z_][A-Za-z0-9_]*\s*" + MEMBER)
CHANGED = re.compile(MEMBER + TAIL + r"\s*(?:\.|->)\s*(?:push_back|emplace_back|emplace|insert|assign|append|"
                     r"clear|resize|reset|swap|erase|pop_back|push_front|emplace_front|prepend|replace|fill|"
                     r"try_emplace|insert_or_assign|merge|splice|remove|sort)\s*\(")
# Handed out to be written: a non-const reference bound to it, its address,
# a std::tie, a swap or an exchange, a stream read into it.
REFERENCED = re.compile(r"(?<!&)&\s*[A-Za-z_][A-Za-z0-9_]*\s*=\s*[A-Za-z_][A-Za-z0-9_]*(?:\s*(?:\.|->)\s*[A-Za-z_]"
                        r"[A-Za-z0-9_]*)*?" + MEMBER + r"\s*;")
ADDRESS = re.compile(r"(?:[(,={]|\breturn)\s*&(?!&)\s*[A-Za-z_][A-Za-z0-9_]*" + MEMBER + r"\b(?!\s*\()")
TIED = re.compile(r"std::(?:tie|swap|exchange)\s*\(")
STREAMED = re.compile(r">>\s*[A-Za-z_][A-Za-z0-9_]*" + MEMBER)


# A function's definition or declaration: its name and its parameters.
FUNCTION = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)\s*"
                      r"(?:const\s*)?(?:noexcept\s*)?(?:->\s*[^{;]+)?[{;]")
CALL = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(")


def out_parameters(params):
    """The places of a parameter list that take a non-const lvalue reference."""
    out = set()
    for k, param in enumerate(window_gen.split_args(params)):
        head = param.split("=", 1)[0]
        if re.search(r"(?<!&)&(?!&)", head) and not re.search(r"\bconst\b", head):
            out.add(k)
    return out


class Writes:
    """Who writes which name in a body of C++: each write with its place and
    the value written when it is a plain assignment or a setter's one
    argument (None when the write is of another kind). A member handed to
    a function of the program at a place that takes a non-const reference
    (`put(v.x, v.y, box)`) counts as written there."""

    def __init__(self):
        self.setters = {}
        self.members = {}
        self.out_params = {}
        self.codes = []

    def finish(self):
        """The members handed out to be written, once every function's
        parameters are known."""
        for path, code, where in self.codes:
            for m in CALL.finditer(code):
                places = self.out_params.get(m.group(1))
                if not places:
                    continue
                for k, arg in enumerate(window_gen.split_args(balanced(code, m.end()))):
                    last = re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*(?:\s*(?:\.|->)\s*[A-Za-z_][A-Za-z0-9_]*)*" + MEMBER,
                                        arg.strip())
                    if k in places and last:
                        self.add(self.members, last.group(1), where(m.start()), None)

    def add(self, table, name, where, value):
        table.setdefault(name, []).append((where, value))

    def scan(self, path, text):
        code = strip_cpp_comments(text)
        lines = [0]
        for m in re.finditer("\n", code):
            lines.append(m.end())

        def where(pos):
            lo, hi = 0, len(lines) - 1
            while lo < hi:
                mid = (lo + hi + 1) // 2
                if lines[mid] <= pos:
                    lo = mid
                else:
                    hi = mid - 1
            return "%s:%d" % (path, lo + 1)

        self.codes.append((path, code, where))
        for m in FUNCTION.finditer(code):
            if m.group(1) in ("if", "for", "while", "switch", "return", "catch", "sizeof"):
                continue
            places = out_parameters(m.group(2))
            if places:
                self.out_params.setdefault(m.group(1), set()).update(places)
        for m in SETTER.finditer(code):
            args = window_gen.split_args(balanced(code, m.end()))
            self.add(self.setters, m.group(1), where(m.start()), args[0] if len(args) == 1 else None)
        for m in ASSIGNED.finditer(code):
            plain = m.group(3) == "=" and not m.group(2).strip()
            value = expression(code, m.end()) if plain else None
            self.add(self.members, m.group(1), where(m.start()), value)
            # A part of it written (`v.place.title = ...`) writes it, and
            # each member on the way.
            for part in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", m.group(2)):
                self.add(self.members, part, where(m.start()), None)
        for pattern in (STEPPED, CHANGED, REFERENCED, ADDRESS, STREAMED):
            for m in pattern.finditer(code):
                self.add(self.members, m.group(1), where(m.start()), None)
                if pattern is CHANGED:
                    for part in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", m.group(2)):
                        self.add(self.members, part, where(m.start()), None)
        for m in TIED.finditer(code):
            for arg in window_gen.split_args(balanced(code, m.end())):
                last = re.search(MEMBER + r"\s*$", arg)
                if last:
                    self.add(self.members, last.group(1), where(m.start()), None)


def qml_code(text):
    """QML without its comments (string literals kept: a Binding names its
    property in one)."""
    return strip_cpp_comments(text)


def qml_facts(paths):
    """Every name a QML file mentions, and the names it writes."""
    mentioned, written = {}, {}
    for path in paths:
        code = qml_code(read(path))
        for m in re.finditer(r"[A-Za-z_][A-Za-z0-9_]*", code):
            mentioned.setdefault(m.group(0), path)
        for m in re.finditer(r"\.\s*([A-Za-z_][A-Za-z0-9_]*)\s*(?:=(?!=)|\+=|-=)", code):
            written.setdefault(m.group(1), path)
        for m in re.finditer(r"\bproperty\s*:\s*\"([A-Za-z_][A-Za-z0-9_]*)\"", code):
            written.setdefault(m.group(1), path)
    return mentioned, written


NUMBER = re.compile(r"^[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?[fFuUlL]*$")
EMPTY_TEXTS = {'""', "QString()", "QString{}", 'QStringLiteral("")', 'QString("")', "{}", "std::string()",
               "std::string{}", "QStringList()", "QStringList{}", "std::nullopt"}


def blank(kind, default):
    """Whether a row's default is the blank of its kind (0, false, no text,
    an empty list): what a page shows when nothing gave it a value. A row
    whose default is a figure of its own (a box's 884 pixels) may well be
    written with that figure and no other."""
    if kind in ("TEXTS", "ROWS", "VALUE", "IMAGE"):
        return not default
    if kind == "TEXT":
        return default in (None, '""')
    if kind == "BOOL":
        return default in (None, "false")
    if kind in ("INT", "LENGTH", "FLOAT"):
        return default is not None and NUMBER.match(default.strip()) is not None and float(
            re.sub(r"[fFuUlL]+$", "", default.strip())) == 0
    return False


def literal_equal(kind, default, value):
    """Whether a written value is a literal equal to the row's default."""
    if value is None:
        return False
    v = re.sub(r"\s+", "", value)
    while v.startswith("(") and v.endswith(")"):
        v = v[1:-1]
    v = re.sub(r"^static_cast<[^>]*>\((.*)\)$", r"\1", v)
    if kind in ("TEXT",):
        d = default or '""'
        if d == '""':
            return v in EMPTY_TEXTS
        return v in (d, "QStringLiteral(%s)" % d, "QString(%s)" % d, "QString::fromLatin1(%s)" % d)
    if kind in ("TEXTS", "ROWS", "VALUE", "IMAGE"):
        return v in EMPTY_TEXTS or v in ("QImage()", "QImage{}")
    if kind == "BOOL":
        return v == (default or "false") or (v == "0" and default == "false") or (v == "1" and default == "true")
    if kind in ("INT", "LENGTH", "FLOAT"):
        if NUMBER.match(v) and default is not None and NUMBER.match(default.strip()):
            strip = lambda s: float(re.sub(r"[fFuUlL]+$", "", s))  # noqa: E731
            return strip(v) == strip(default.strip())
        return default is not None and v == re.sub(r"\s+", "", default)
    return False


class Window:
    def __init__(self, path):
        self.path = path
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.properties, self.derived, self.aliases, self.features = [], None, None, []
        self.callbacks = []
        self.shared, self.one_way = None, False
        self.cpp_roots, self.qml_roots, self.models = [], [], []
        for line in read(path).splitlines():
            key, _, value = line.partition(" ")
            if not key:
                continue
            if key == "properties":
                self.properties.append(value)
            elif key == "derived":
                self.derived = value
            elif key == "callbacks":
                self.callbacks.append(value)
            elif key == "aliases":
                self.aliases = value
            elif key == "shared":
                self.shared = value
            elif key == "feature":
                self.features.append(value)
            elif key == "one_way":
                self.one_way = True
            elif key == "cpp":
                self.cpp_roots.append(value)
            elif key == "qml":
                self.qml_roots.append(value)
            elif key == "model":
                header, _, cls = value.rpartition(":")
                self.models.append((header, cls))
            else:
                raise window_gen.TableError("%s: %s is not a line of a window's list" % (path, key))

    def rows(self):
        tables = ([self.shared] if self.shared else []) + list(self.properties)
        callbacks = list(self.callbacks)
        for d in self.features:
            for name, into in (("properties.def", tables), ("callbacks.def", callbacks)):
                if os.path.exists(os.path.join(d, name)):
                    into.append(os.path.join(d, name))
        props, aliases, _, _ = window_gen.read_tables(tables, self.derived, callbacks,
                                                      default_writer="logic" if self.one_way else "both",
                                                      includes={}, nav=[], aliases_path=self.aliases)
        names = {}
        for alias, p in aliases:
            names.setdefault(p.name, []).append(alias)
        return props, names


def model_fields(header, cls):
    """The data members of a class or struct in a header: (name, has an
    initialiser, line)."""
    text = strip_cpp_comments(read(header))
    m = re.search(r"\b(?:class|struct)\s+" + re.escape(cls) + r"\b[^;{]*\{", text)
    if not m:
        raise window_gen.TableError("%s: there is no class %s" % (header, cls))
    body = balanced(text, m.end())
    start_line = text.count("\n", 0, m.end()) + 1
    fields, depth, cur, cur_at = [], 0, [], 0
    i = 0
    while i < len(body):
        c = body[i]
        if c in "\"'":
            k = i + 1
            while k < len(body) and body[k] != c and body[k] != "\n":
                k += 2 if body[k] == "\\" else 1
            cur.append(body[i:k + 1])
            i = k + 1
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                statement = "".join(cur) + "}"
                # A function's body (or a nested type's) ends its statement.
                if re.search(r"\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?\{", statement) or re.match(
                        r"\s*(?:struct|class|enum|union)\b", statement):
                    cur, i = [], i + 1
                    continue
        if depth == 0 and c == ";":
            statement = "".join(cur)
            cur = []
            for name, init in statement_fields(statement):
                at = re.search(r"\b" + re.escape(name) + r"\b", statement)
                line = start_line + body.count("\n", 0, cur_at + (at.start() if at else 0))
                fields.append((name, init, "%s:%d" % (header, line)))
            cur_at = i + 1
            i += 1
            continue
        if not cur:
            cur_at = i
        cur.append(c)
        i += 1
    return fields


def statement_fields(statement):
    s = re.sub(r"^\s*(?:public|private|protected)\s*:", "", statement.strip()).strip()
    while re.match(r"^(?:public|private|protected)\s*:", s):
        s = re.sub(r"^(?:public|private|protected)\s*:", "", s).strip()
    if not s or re.match(r"^(?:using|typedef|friend|static|enum|struct|class|template|virtual|explicit|"
                         r"constexpr|inline|~|operator)\b", s):
        return []
    # Skip the type: the declarators start after its last top-level token
    # that is followed by a name.
    depth, parts, cur = 0, [], []
    for c in s:
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(c)
    parts.append("".join(cur))
    out = []
    for k, part in enumerate(parts):
        head = part.split("=", 1)[0] if "=" in part and "(" not in part.split("=", 1)[0] else part
        # A member function declaration: a top-level parenthesis before any '='.
        if k == 0 and top_level_paren(head):
            return []
        brace = head.find("{")
        name_part = head[:brace] if brace >= 0 else head
        m = re.search(r"([A-Za-z_][A-Za-z0-9_]*)\s*(?:\[[^\]]*\])?\s*$", name_part)
        if not m:
            continue
        init = "=" in part or brace >= 0
        out.append((m.group(1), init))
    return out


def top_level_paren(text):
    depth = 0
    for c in text:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            return True
    return False


def constructor_members(code, cls):
    """Members a constructor of the class initialises in its list."""
    names = set()
    for m in re.finditer(r"\b" + re.escape(cls) + r"::" + re.escape(cls) + r"\s*\(", code):
        after = m.end() + len(balanced(code, m.end())) + 1
        rest = code[after:]
        mm = re.match(r"\s*(?:noexcept\s*)?:", rest)
        if not mm:
            continue
        j = after + mm.end()
        while j < len(code):
            n = re.match(r"\s*([A-Za-z_][A-Za-z0-9_]*)\s*([({])", code[j:])
            if not n:
                break
            names.add(n.group(1))
            j += n.end() + len(balanced(code, j + n.end())) + 1
            s = re.match(r"\s*,", code[j:])
            if not s:
                break
            j += s.end()
    return names


def mentions(code, name):
    return re.search(r"(?:\.|->)\s*" + re.escape(name) + r"\b", code) is not None


def check_window(w, out):
    props, alias_names = w.rows()
    writes = Writes()
    cpp_paths = list(sources(w.cpp_roots, CPP))
    cpp_texts = {}
    for path in cpp_paths:
        cpp_texts[path] = read(path)
        writes.scan(path, cpp_texts[path])
    writes.finish()
    qml_paths = list(sources(w.qml_roots, (".qml", ".js")))
    mentioned, qml_written = qml_facts(qml_paths)
    findings = []
    for p in props:
        if p.kind == "DERIVED":
            continue
        names = [p.name] + alias_names.get(p.name, [])
        bound = any(n in mentioned for n in names)
        found = []
        for n in names:
            found += writes.setters.get(n, [])
        # A view record's fields are the rows' own names.
        found += writes.members.get(p.name, [])
        qml_write = next((qml_written[n] for n in names if n in qml_written), None)
        declared = p.unwritten
        default = p.default if not isinstance(p.default, list) else ("{}" if not p.default else None)
        live = [f for f in found if not (blank(p.kind, p.default) and literal_equal(p.kind, default, f[1]))]
        written = bool(live) or qml_write is not None
        if declared:
            if written:
                at = live[0][0] if live else qml_write
                findings.append("%s: %s says unwritten=%s, but %s writes it" % (p.where, p.name, declared, at))
            continue
        if not bound:
            continue
        if written:
            continue
        if found:
            findings.append("%s: %s is written only with its default (%s, at %s)" %
                            (p.where, p.name, found[0][1], found[0][0]))
        else:
            findings.append("%s: %s is bound by a page and nothing writes it" % (p.where, p.name))
    for header, cls in w.models:
        code_all = {path: strip_cpp_comments(t) for path, t in cpp_texts.items()}
        init_listed = set()
        for code in code_all.values():
            init_listed |= constructor_members(code, cls)
        for name, has_init, where in model_fields(header, cls):
            members = writes.members.get(name, [])
            if members or name in init_listed:
                continue
            read_somewhere = any(mentions(code, name) for code in code_all.values())
            if not read_somewhere:
                continue
            findings.append("%s: %s::%s is read and never assigned%s" %
                            (where, cls, name, " (it keeps its initial value)" if has_init else ""))
    for f in findings:
        out.append("%s: %s" % (w.name, f))


def main(argv):
    ap = argparse.ArgumentParser(description="finds what a window shows that nothing writes")
    ap.add_argument("--tables", required=True, help="the folder of the windows' lists (<build>/window-tables)")
    a = ap.parse_args(argv)
    lists = sorted(os.path.join(a.tables, f) for f in os.listdir(a.tables) if f.endswith(".window"))
    if not lists:
        print("window_writes: %s lists no window" % a.tables, file=sys.stderr)
        return 2
    out = []
    try:
        for path in lists:
            check_window(Window(path), out)
    except (window_gen.TableError, OSError) as e:
        print("window_writes: %s" % e, file=sys.stderr)
        return 2
    for line in out:
        print(line)
    if out:
        print("window_writes: %d value(s) a window shows that nothing gives it; write each where the "
              "program learns it, or say on its row why nothing does (unwritten=\"...\")" % len(out),
              file=sys.stderr)
        return 1
    print("window_writes: %d window(s), every bound value has a writer" % len(lists))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
