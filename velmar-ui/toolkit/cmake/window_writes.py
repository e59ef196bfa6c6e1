#!/usr/bin/env python3
"""Finds the values a window shows that nothing ever gives it.

A property that a page binds and that no code path writes shows its default
for good: a page that opens passes every test that only looks for it, and
shows zeros. The same holds for a field of a view model that is read (and
so published) but never assigned. This check reads every window's tables
with the window generator's own reader (window_tables.py), so it knows every
property, its aliases, its default and its writer, and asks the compiler
who writes each:

  - the program's own C++ (its translation units in the build's
    compile_commands.json, outside its tests, benchmarks and fuzz targets,
    those that include one of the window's generated headers), parsed by
    clang (clang-query): a call of a generated setter (set_NAME or
    set_ALIAS of the window's own handle, model or window class), or a
    write of a field of the window's own generated view records (assigned,
    compounded, stepped, changed by a non-const member, handed to a
    non-const reference or by address, a part of it written). A field of
    another type with the same name is not this window's, however the code
    spells it; a template of the toolkit (the shared rows' start-up) counts
    where the program instantiates it with its own record;
  - the program's QML: a write of the window's property (`win.NAME = ...`)
    or a `Binding` whose target is the window;
  - a derived row is the program's recompute_derived(), written by
    definition.

A row counts as bound when a page reads it from the window (`win.NAME`),
not when the word stands somewhere in the QML.

A row whose every write is its own default (a literal equal to the row's
default, or a named constant, const or constexpr, whose initialiser is one)
counts as unwritten too, whatever the default: the page shows the default
for good either way. A variable is no named constant (it may be given its
real value before the write). A write whose value is a parameter of its
function (a helper handed the window and the value) writes what each of the
function's callers passes.

A row that no code is meant to write says so itself, with its reason:
`unwritten="..."` (the generator takes the option and makes nothing of it).
Such a row that is written after all is reported as well, so the reason
never outlives the fact.

The windows are listed by the build: velmar_ui_add_window writes one file
per window into a folder (`<build>/window-tables`), naming the tables, the
program's folders, the folders the generator writes the window's classes
into and the view models (header and class) to look at.

  window_writes.py --tables DIR --build DIR [--jobs N]

Exit status 0 when nothing is found, 1 with one line a finding, 2 when a
table cannot be read or the code cannot be parsed.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_tables  # noqa: E402

SKIPPED_DIRS = {"tests", "bench", "fuzz", "testing", ".git"}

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





# ---- the compiler's view ----

# clang reads the tree's C++23 as C++2b; it must be 16 or later, the first
# to read all of it (clang 14 took a lambda's use of a structured binding,
# valid C++20, for an error). Its <expected> is the one beside this file
# (clang_shim/expected): libstdc++ 12 offers its own only to a compiler that
# announces the concepts of C++20 in full, which clang 16 does not. Any
# error clang still reports stops the check: a unit it cannot read is never
# taken for one that writes nothing.
SHIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clang_shim")
CLANG_ARGS = ["-std=c++2b", "-isystem" + SHIM, "-Wno-unknown-warning-option", "-ferror-limit=0"]
ERROR = re.compile(r"\berror: |^\d+:\d+: Error ")
LEAST_CLANG = 16
CLANG_PACKAGE = "clang-tools-16"


def clang_version(tool):
    run = subprocess.run([tool, "--version"], capture_output=True, text=True)
    m = re.search(r"version (\d+)\.", run.stdout + run.stderr)
    return int(m.group(1)) if m else 0


def clang_query():
    """The newest clang-query of version 16 or later on the path, or None."""
    found = []
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        try:
            names = os.listdir(folder or ".")
        except OSError:
            continue
        for name in names:
            if re.fullmatch(r"clang-query(?:-\d+)?", name):
                path = os.path.join(folder, name)
                if os.access(path, os.X_OK) and path not in found:
                    found.append(path)
    versions = sorted(((clang_version(p), p) for p in found), reverse=True)
    return next((p for v, p in versions if v >= LEAST_CLANG), None)


def quoted(text):
    """A string of a clang-query script, which knows no escapes: taken as
    it stands up to the next double quote."""
    if '"' in text:
        raise ParseError("%s: a double quote cannot stand in a clang-query string" % text)
    return '"' + text + '"'


def in_files(paths):
    """A matcher of declarations made in any of these files or folders."""
    pattern = "|".join("^" + re.escape(os.path.realpath(p)) for p in paths)
    return "isExpansionInFileMatching(%s)" % quoted(pattern)


def any_of(matchers):
    """One of the matchers (clang-query's anyOf wants two or more)."""
    return matchers[0] if len(matchers) == 1 else "anyOf(%s)" % ", ".join(matchers)


def queries(generated, models, names):
    """The clang-query script for one window: every write of a field of its
    generated records named as one of its rows (and of a field of its view
    models), every call of its generated setters, every read of a view
    model's field. The cheap tests come first in each matcher (a name
    among the rows', no system header), the file of a declaration last:
    most of a unit is Qt's and the standard library's."""
    gen = in_files(generated)
    not_gen = "unless(%s)" % gen
    own = "unless(isExpansionInSystemHeader())"
    rows = ", ".join(quoted(n) for n in sorted(names))
    setters = ", ".join(quoted("set_" + n) for n in sorted(names))
    model_records = ["allOf(hasName(%s), %s)" % (quoted(cls), in_files([header])) for header, cls in models]
    fields = ["allOf(hasAnyName(%s), hasDeclContext(cxxRecordDecl(%s)))" % (rows, gen)]
    if model_records:
        fields.append("hasDeclContext(cxxRecordDecl(%s))" % any_of(model_records))
    field = 'memberExpr(member(fieldDecl(%s).bind("field")))' % any_of(fields)

    def part_of(inner):
        return ("anyOf(%s, memberExpr(hasObjectExpression(ignoringParenImpCasts(%s))), "
                "arraySubscriptExpr(hasBase(ignoringParenImpCasts(%s))), "
                "cxxOperatorCallExpr(hasOverloadedOperatorName(\"[]\"), hasArgument(0, ignoringParenImpCasts(%s))))"
                % (inner, inner, inner, inner))

    place = "ignoringParenImpCasts(%s)" % part_of(part_of(field))
    direct = "ignoringParenImpCasts(%s)" % field

    def itself_or_within(inner):
        # The value as written: the expression itself (a constant bound to
        # a setter's const reference), or inside its conversions and copies.
        return "anyOf(%s, hasDescendant(%s))" % (inner, inner)

    # A named constant: const (constexpr among them), so that its
    # initialiser is the value it always has; a variable may be given
    # another before it is written. A parameter is none, even const with a
    # default: its callers give it its value.
    named = itself_or_within('declRefExpr(to(varDecl(unless(parmVarDecl()), hasType(isConstQualified()), '
                             'hasInitializer(expr().bind("init")))))')
    # A parameter of the function that writes: its values are those its
    # callers pass (matched below).
    param = itself_or_within('declRefExpr(to(parmVarDecl().bind("param")))')
    any_param = itself_or_within("declRefExpr(to(parmVarDecl()))")
    setter_decl = "cxxMethodDecl(hasAnyName(%s), hasDeclContext(cxxRecordDecl(%s)))" % (setters, gen)
    non_const_ref = "parmVarDecl(hasType(lValueReferenceType(pointee(unless(isConstQualified())))))"
    writes = [
        # A plain assignment of the field itself, with the value written.
        'binaryOperator(hasOperatorName("="), hasLHS(%s), hasRHS(expr().bind("value")), optionally(hasRHS(%s)),'
        ' optionally(hasRHS(%s)))' % (direct, named, param),
        'cxxOperatorCallExpr(hasOverloadedOperatorName("="), hasArgument(0, %s), hasArgument(1, expr().bind("value")),'
        ' optionally(hasArgument(1, %s)), optionally(hasArgument(1, %s)))' % (direct, named, param),
        # A generated setter called from the program, with its value.
        'cxxMemberCallExpr(callee(%s.bind("setter")), optionally(hasArgument(0, expr().bind("value"))),'
        ' optionally(hasArgument(0, %s)), optionally(hasArgument(0, %s)))' % (setter_decl, named, param),
        # Every other write: compounded, a part of it assigned, stepped,
        # changed by a non-const member, handed out to be written.
        'binaryOperator(isAssignmentOperator(), unless(allOf(hasOperatorName("="), hasLHS(%s))), hasLHS(%s))'
        % (direct, place),
        'cxxOperatorCallExpr(isAssignmentOperator(), unless(allOf(hasOverloadedOperatorName("="), '
        'hasArgument(0, %s))), hasArgument(0, %s))' % (direct, place),
        'unaryOperator(hasAnyOperatorName("++", "--", "&"), hasUnaryOperand(%s))' % place,
        'cxxOperatorCallExpr(hasAnyOverloadedOperatorName("++", "--"), hasArgument(0, %s))' % place,
        'cxxMemberCallExpr(on(%s), callee(cxxMethodDecl(unless(isConst()))))' % place,
        'callExpr(forEachArgumentWithParam(%s, %s))' % (place, non_const_ref),
        'cxxConstructExpr(forEachArgumentWithParam(%s, %s))' % (place, non_const_ref),
    ]
    out = ["set output diag", "enable output print", "set bind-root false"]
    out.append('match expr(%s, anyOf(%s), %s).bind("at")' % (own, ", ".join(writes), not_gen))
    out.append('match varDecl(%s, unless(isImplicit()), hasType(lValueReferenceType(pointee(unless(isConstQualified())))),'
               ' hasInitializer(%s), %s).bind("at")' % (own, place, not_gen))
    # Each call of a function that writes a row with one of its
    # parameters (a helper given the window and the value): each argument
    # with its parameter, the value the write gives from that call.
    field_unbound = field.replace('.bind("field")', "")
    through_param = [
        'binaryOperator(hasOperatorName("="), hasLHS(ignoringParenImpCasts(%s)), hasRHS(%s))'
        % (field_unbound, any_param),
        'cxxOperatorCallExpr(hasOverloadedOperatorName("="), hasArgument(0, ignoringParenImpCasts(%s)),'
        ' hasArgument(1, %s))' % (field_unbound, any_param),
        'cxxMemberCallExpr(callee(%s), hasArgument(0, %s))' % (setter_decl, any_param),
    ]
    out.append('match callExpr(%s, callee(functionDecl(hasDescendant(expr(anyOf(%s))))),'
               ' forEachArgumentWithParam(expr(optionally(%s)).bind("value"), parmVarDecl().bind("param")))'
               '.bind("passes")' % (own, ", ".join(through_param), named))
    if model_records:
        model = "cxxRecordDecl(%s)" % any_of(model_records)
        # A view model's members set by its constructor, and every read.
        out.append('match cxxCtorInitializer(isWritten(), forField(fieldDecl(hasDeclContext(%s)).bind("field")))'
                   '.bind("at")' % model)
        out.append('match memberExpr(%s, member(fieldDecl(hasDeclContext(%s)).bind("read")), %s)' % (own, model, not_gen))
    return "\n".join(out) + "\n"


BINDS = re.compile(r'^(.*?):(\d+):(\d+): note: "(\w+)" binds here$')
PRINTED = re.compile(r'^Binding for "(\w+)":$')
MATCH = re.compile(r"^Match #\d+:$")
COUNT = re.compile(r"^\d+ match(?:es)?\.$")


def parse_matches(output):
    """clang-query's matches: for each, its bindings by name, each with its
    place (path, line, column) and its printed text."""
    matches, cur, name, printing = [], None, None, None
    for line in output.splitlines():
        if MATCH.match(line):
            cur = {}
            matches.append(cur)
            printing = None
            continue
        if cur is None:
            continue
        m = BINDS.match(line)
        if m:
            name = m.group(4)
            cur.setdefault(name, {})["at"] = (m.group(1), int(m.group(2)), int(m.group(3)))
            printing = None
            continue
        m = PRINTED.match(line)
        if m:
            printing = m.group(1)
            cur.setdefault(printing, {})["text"] = ""
            continue
        if COUNT.match(line):
            cur, printing = None, None
            continue
        if printing is not None:
            b = cur[printing]
            b["text"] = b["text"] + ("\n" if b["text"] else "") + line
    return matches


_texts = {}


def source_at(path, line, column):
    """The expression that starts at a place of a source file."""
    if path not in _texts:
        try:
            with open(path, "rb") as f:
                _texts[path] = f.read().decode("utf-8", errors="replace").split("\n")
        except OSError:
            _texts[path] = []
    lines = _texts[path]
    if line - 1 >= len(lines):
        return None
    rest = lines[line - 1][column - 1:] + "\n" + "\n".join(lines[line:line + 20])
    return expression(rest, 0)


def declared_name(printed):
    """The name of a field from its printed declaration (`float x = 0`)."""
    first = (printed or "").split("\n", 1)[0]
    m = re.search(r"([A-Za-z_][A-Za-z0-9_]*)\s*(?:\[[^\]]*\]\s*)?(?:=|\{|:\s*\d|$)", first)
    return m.group(1) if m else None


def parameter_name(binding):
    """A parameter's name from its printed declaration (`int level`)."""
    m = re.search(r"([A-Za-z_][A-Za-z0-9_]*)\s*(?:=.*)?$", (binding.get("text") or "").split("\n", 1)[0])
    return m.group(1) if m else None


def place(binding):
    path, line, _ = binding["at"]
    return "%s:%d" % (path, line)


def constant_value(match):
    """The value a write gives, as source text: the expression itself, or
    the initialiser of the named constant it is (one step)."""
    value = match.get("value")
    if not value or "at" not in value:
        return None
    text = source_at(*value["at"])
    if text and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_:]*", text) and "init" in match and "at" in match["init"]:
        init = source_at(*match["init"]["at"])
        if init:
            return init
    return text


class Writes:
    """Who writes which name, as the compiler sees the program: each write
    with its place and the value written when it is a plain assignment of
    the field or a setter's argument (None when it is another kind)."""

    def __init__(self, model_headers=()):
        self.setters, self.members, self.model_members, self.model_reads = {}, {}, {}, {}
        self.model_headers = {os.path.realpath(h) for h in model_headers}
        # Writes whose value is a parameter of the function that makes
        # them, by the parameter's place; and what each call passes it.
        self.through, self.passed = [], {}

    def of_model(self, binding):
        return "at" in binding and os.path.realpath(binding["at"][0]) in self.model_headers

    def add(self, table, name, where, value, match=None):
        """One write; one whose value is a parameter of its function waits
        for what the function's callers pass (resolve)."""
        param = (match or {}).get("param")
        if param and "at" in param and value is not None and value == parameter_name(param):
            self.through.append((table, name, where, param["at"]))
            return
        table.setdefault(name, []).append((where, value))

    def resolve(self):
        """A write through a parameter is a write of each value its
        function's callers pass; with no call seen (a caller in a unit not
        read, a call through a pointer) it is one of a value not known."""
        for table, name, where, param_at in self.through:
            calls = self.passed.get(param_at)
            for call_where, value in calls or [(where, None)]:
                table.setdefault(name, []).append((call_where, value))
        self.through = []

    def take(self, matches):
        for m in matches:
            at = m.get("at")
            where = place(at) if at and "at" in at else "?"
            if "passes" in m:
                if "param" in m and "at" in m["param"] and "value" in m:
                    self.passed.setdefault(m["param"]["at"], []).append(
                        (place(m["passes"]), constant_value(m)))
            elif "setter" in m:
                s = re.search(r"\bset_([A-Za-z_][A-Za-z0-9_]*)\s*\(", m["setter"].get("text", ""))
                if s:
                    self.add(self.setters, s.group(1), where, constant_value(m), m)
            elif "read" in m:
                name = declared_name(m["read"].get("text"))
                if name:
                    self.model_reads.setdefault(name, (m["read"].get("text"), place(m["read"])))
            elif "field" in m:
                name = declared_name(m["field"].get("text"))
                if name:
                    table = self.model_members if self.of_model(m["field"]) else self.members
                    self.add(table, name, where, constant_value(m) if "value" in m else None, m)


def depfile_of(entry, obj):
    """The dependency file a compile command has the compiler write (-MF),
    or the one beside the object."""
    args = entry.get("arguments") or shlex.split(entry.get("command", ""))
    for k, arg in enumerate(args[:-1]):
        if arg == "-MF":
            return os.path.join(entry.get("directory", ""), args[k + 1])
        if arg.startswith("-MF") and len(arg) > 3:
            return os.path.join(entry.get("directory", ""), arg[3:])
    return obj + ".d" if obj else None


def object_of(entry):
    """The object file a compile command writes, relative to the build."""
    if entry.get("output"):
        return entry["output"]
    args = entry.get("arguments") or shlex.split(entry.get("command", ""))
    for k, arg in enumerate(args[:-1]):
        if arg == "-o":
            return args[k + 1]
    return None


def translation_units(build, roots, generated, models):
    """The program's own translation units (outside its tests) that include
    one of the window's generated headers or view models, as the compiler
    reported them: ninja's records, or the dependency file the compiler
    wrote beside the object (every generator has it ask for one). A unit
    with neither (not built yet) is read whatever it includes."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    real_roots = [os.path.realpath(r) + os.sep for r in roots]
    real_build = os.path.realpath(build) + os.sep
    units = []
    for e in entries:
        path = os.path.realpath(os.path.join(e.get("directory", ""), e["file"]))
        if path.startswith(real_build) or not any(path.startswith(r) for r in real_roots):
            continue
        parts = set(path.split(os.sep))
        if parts & SKIPPED_DIRS or any(p.startswith("build") for p in parts):
            continue
        obj = object_of(e)
        directory = e.get("directory", "")
        obj = os.path.normpath(os.path.join(directory, obj)) if obj else None
        units.append((path, obj, depfile_of(e, obj), directory))
    deps = ninja_deps(build, [o for _, o, _, _ in units if o]) or {}
    wanted = [os.path.realpath(g) + os.sep for g in generated] + [os.path.realpath(h) for h, _ in models]
    chosen = set()
    for path, obj, dep, directory in units:
        got = deps.get(obj) if obj else None
        if got is None and dep:
            got = depfile(dep, directory)
        if got is None or any(d == w or d.startswith(w) for d in got for w in wanted):
            chosen.add(path)
    return sorted(chosen)


def depfile(path, directory):
    """The files a compiler's dependency file (make's syntax: `obj: a.h \\`)
    lists, each made absolute from the folder the compiler ran in, or None
    where there is none."""
    try:
        text = read(path)
    except OSError:
        return None
    words, word, k = [], "", 0
    text = text.replace("\\\n", " ").replace("\\\r\n", " ")
    while k < len(text):
        c = text[k]
        if c == "\\" and k + 1 < len(text) and text[k + 1] in " #\\":
            word += text[k + 1]
            k += 2
            continue
        if c == "$" and text[k + 1:k + 2] == "$":
            word += "$"
            k += 2
            continue
        if c.isspace():
            if word:
                words.append(word)
            word = ""
        else:
            word += c
        k += 1
    if word:
        words.append(word)
    # Each rule's targets end with a colon; the rest are what they need.
    needed = [w for w in words if not w.endswith(":")]
    return {os.path.realpath(os.path.join(directory, w)) for w in needed}


def ninja_deps(build, objects):
    """Each object's headers as the compiler reported them (ninja -t deps),
    or None where the build keeps no such record."""
    if not objects or not os.path.exists(os.path.join(build, ".ninja_deps")) or not shutil.which("ninja"):
        return None
    rel = [os.path.relpath(o, build) for o in objects]
    run = subprocess.run(["ninja", "-C", build, "-t", "deps"] + rel, capture_output=True, text=True)
    if run.returncode != 0:
        return None
    result, cur = {}, None
    for line in run.stdout.splitlines():
        if line and not line.startswith(" "):
            obj = line.split(": #deps", 1)[0]
            cur = result.setdefault(os.path.normpath(os.path.join(os.path.abspath(build), obj)), set())
        elif line.strip() and cur is not None:
            cur.add(os.path.realpath(os.path.join(build, line.strip())))
    return result


class ParseError(Exception):
    pass


# A cross compiler's name begins with the triple it builds for
# (arm-linux-gnueabihf-g++-12); clang-query reads its flags (-march=armv7-a)
# for the machine it runs on unless it is told the same triple.
CROSS = re.compile(r"^([A-Za-z0-9_]+(?:-[A-Za-z0-9_]+){1,3})-(?:g\+\+|c\+\+|gcc|cc|clang\+\+|clang)(?:-[0-9.]+)?$")


def cross_targets(build):
    """Each unit's target triple, for the units a cross compiler builds
    that do not already name one."""
    found = {}
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        for e in json.load(f):
            args = e.get("arguments") or shlex.split(e.get("command", ""))
            if not args or any(a == "-target" or a.startswith("--target") for a in args):
                continue
            m = CROSS.match(os.path.basename(args[0]))
            if m:
                found[os.path.realpath(os.path.join(e.get("directory", ""), e["file"]))] = m.group(1)
    return found


def run_query(tool, build, script, unit, targets):
    target = targets.get(os.path.realpath(unit))
    args = [tool, "-p", build, "-f", script] + ["--extra-arg-before=--target=%s" % target] * bool(target)
    args += ["--extra-arg=%s" % a for a in CLANG_ARGS] + [unit]
    run = subprocess.run(args, capture_output=True, text=True)
    # A matcher the tool cannot build matches nothing, silently but for
    # its line ("1:1: Error parsing ..."): as much a failure as a unit it
    # cannot compile.
    errors = [line for line in run.stderr.splitlines() if ERROR.search(line)]
    if errors or run.returncode != 0 and not run.stdout:
        raise ParseError("%s: clang could not read it: %s" % (unit, (errors or [run.stderr.strip()])[0]))
    return parse_matches(run.stdout)



NUMBER = re.compile(r"^[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?[fFuUlL]*$")
EMPTY_TEXTS = {'""', "QString()", "QString{}", 'QStringLiteral("")', 'QString("")', "{}", "std::string()",
               "std::string{}", "QStringList()", "QStringList{}", "std::nullopt"}


def blank(kind, default):
    """Whether a row's default is the blank of its kind (0, false, no text,
    an empty list): what a page shows when nothing gave it a value."""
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


def squeezed(text):
    """The text without its white space, string literals kept whole."""
    return LEXEMES.sub(lambda m: m.group(0) if m.group(0)[0] in "\"'" else "",
                       re.sub(r'("(?:\\.|[^"\\\n])*")|\s+', lambda m: m.group(1) or "", text))


def literal_equal(kind, default, value):
    """Whether a written value is a literal equal to the row's default."""
    if value is None:
        return False
    v = squeezed(value)
    default = squeezed(default) if isinstance(default, str) else default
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
        self.cpp_roots, self.qml_roots, self.models, self.generated = [], [], [], []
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
            elif key == "generated":
                self.generated.append(value)
            elif key == "model":
                header, _, cls = value.rpartition(":")
                self.models.append((header, cls))
            else:
                raise window_tables.TableError("%s: %s is not a line of a window's list" % (path, key))

    def rows(self):
        tables = ([self.shared] if self.shared else []) + list(self.properties)
        callbacks = list(self.callbacks)
        for d in self.features:
            for name, into in (("properties.def", tables), ("callbacks.def", callbacks)):
                if os.path.exists(os.path.join(d, name)):
                    into.append(os.path.join(d, name))
        props, aliases, _, _ = window_tables.read_tables(tables, self.derived, callbacks,
                                                      default_writer="logic" if self.one_way else "both",
                                                      includes={}, nav=[], aliases_path=self.aliases)
        names = {}
        for alias, p in aliases:
            names.setdefault(p.name, []).append(alias)
        return props, names


# ---- the pages ----

def qml_sources(roots):
    seen = set()
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
            for f in sorted(files):
                path = os.path.join(folder, f)
                if f.endswith((".qml", ".js")) and path not in seen:
                    seen.add(path)
                    yield path


# The window as every page holds it: the root's `win` (the property the
# toolkit gives the root and each page passes on).
WINDOW_READ = re.compile(r"(?<![\w.])(?:[A-Za-z_][A-Za-z0-9_]*\s*\.\s*)*win\s*\.\s*([A-Za-z_][A-Za-z0-9_]*)")
ASSIGNMENT = re.compile(r"\s*(?:=(?!=)|\+=|-=)")
BINDING = re.compile(r"\bBinding\s*\{")


def qml_facts(paths):
    """The window's properties each QML file reads, and those it writes:
    an assignment of `win.NAME`, or a Binding whose target is the window."""
    read_names, written = {}, {}
    for path in paths:
        code = strip_cpp_comments(read(path))
        for m in WINDOW_READ.finditer(code):
            name = m.group(1)
            if ASSIGNMENT.match(code, m.end()):
                written.setdefault(name, path)
            else:
                read_names.setdefault(name, path)
        for m in BINDING.finditer(code):
            body = balanced(code, m.end())
            target = re.search(r"\btarget\s*:\s*((?:[A-Za-z_][A-Za-z0-9_]*\s*\.\s*)*[A-Za-z_][A-Za-z0-9_]*)", body)
            prop = re.search(r"\bproperty\s*:\s*\"([A-Za-z_][A-Za-z0-9_]*)\"", body)
            if target and prop and re.search(r"(?:^|\.)\s*win$", target.group(1)):
                written.setdefault(prop.group(1), path)
    return read_names, written


# ---- the check ----

def plan(w, build, scratch):
    """A window's rows, and the clang-query script and the units that find
    its writers."""
    props, alias_names = w.rows()
    units, script = [], None
    if w.generated:
        names = {p.name for p in props} | {a for names in alias_names.values() for a in names}
        script = os.path.join(scratch, w.name + ".query")
        with open(script, "w", encoding="utf-8") as f:
            f.write(queries(w.generated, w.models, names))
        units = translation_units(build, w.cpp_roots, w.generated, w.models)
    return props, alias_names, script, units


def check_window(w, props, alias_names, writes, out):
    qml_paths = list(qml_sources(w.qml_roots))
    qml_read, qml_written = qml_facts(qml_paths)
    findings = []
    for p in props:
        if p.kind == "DERIVED":
            continue
        names = [p.name] + alias_names.get(p.name, [])
        bound = any(n in qml_read for n in names)
        found = []
        for n in names:
            found += writes.setters.get(n, [])
        # A view record's fields are the rows' own names.
        found += writes.members.get(p.name, [])
        qml_write = next((qml_written[n] for n in names if n in qml_written), None)
        declared = p.unwritten
        default = p.default if not isinstance(p.default, list) else ("{}" if not p.default else None)
        live = [f for f in found if not literal_equal(p.kind, default, f[1])]
        written = bool(live) or qml_write is not None
        if declared:
            if written:
                at = live[0][0] if live else qml_write
                findings.append("%s: %s says unwritten=%s, but %s writes it" % (p.where, p.name, declared, at))
            continue
        if not bound or written:
            continue
        if found:
            findings.append("%s: %s is written only with its default (%s, at %s)" %
                            (p.where, p.name, found[0][1], found[0][0]))
        else:
            findings.append("%s: %s is bound by a page and nothing writes it" % (p.where, p.name))
    classes = "/".join(cls for _, cls in w.models)
    for name, (printed, declared_at) in sorted(writes.model_reads.items(), key=lambda kv: kv[1][1]):
        # A field nothing is meant to assign says so on its line, as a row
        # does: `// unwritten: why`.
        path, _, line = declared_at.rpartition(":")
        lines = read(path).split("\n")
        said = re.search(r"//\s*unwritten:\s*(.*)$", lines[int(line) - 1]) if int(line) <= len(lines) else None
        assigned = writes.model_members.get(name)
        if said:
            if assigned:
                findings.append("%s: %s::%s says unwritten: %s, but %s assigns it" %
                                (declared_at, classes, name, said.group(1).strip(), assigned[0][0]))
            continue
        if assigned:
            continue
        has_init = bool(re.search(r"=|\{", printed.split("\n", 1)[0]))
        findings.append("%s: %s::%s is read and never assigned%s" %
                        (declared_at, classes, name, " (it keeps its initial value)" if has_init else ""))
    for f in findings:
        out.append("%s: %s" % (w.name, f))


def main(argv):
    ap = argparse.ArgumentParser(description="finds what a window shows that nothing writes")
    ap.add_argument("--tables", required=True, help="the folder of the windows' lists (<build>/window-tables)")
    ap.add_argument("--build", help="the build folder, with compile_commands.json (the tables' parent)")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1), help="clang-query runs at once")
    a = ap.parse_args(argv)
    build = os.path.abspath(a.build or os.path.dirname(os.path.abspath(a.tables)))
    lists = sorted(os.path.join(a.tables, f) for f in os.listdir(a.tables) if f.endswith(".window"))
    if not lists:
        print("window_writes: %s lists no window" % a.tables, file=sys.stderr)
        return 2
    tool = clang_query()
    if tool is None:
        print("window_writes: clang-query %d or later (%s) is needed to read the programs" %
              (LEAST_CLANG, CLANG_PACKAGE), file=sys.stderr)
        return 2
    if not os.path.exists(os.path.join(build, "compile_commands.json")):
        print("window_writes: %s has no compile_commands.json" % build, file=sys.stderr)
        return 2
    out = []
    try:
        windows = [Window(path) for path in lists]
        with tempfile.TemporaryDirectory(prefix="window_writes-") as scratch:
            plans = [plan(w, build, scratch) for w in windows]
            writes = [Writes([h for h, _ in w.models]) for w in windows]
            # Every window's units in one pool: the launcher's and the
            # reader's are most of them.
            targets = cross_targets(build)
            tasks = [(k, script, unit) for k, (_, _, script, units) in enumerate(plans) for unit in units]
            with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
                answers = pool.map(lambda t: run_query(tool, build, t[1], t[2], targets), tasks)
                for (k, _, _), matches in zip(tasks, answers):
                    writes[k].take(matches)
            for found in writes:
                found.resolve()
        for w, (props, alias_names, _, _), found in zip(windows, plans, writes):
            check_window(w, props, alias_names, found, out)
    except (window_tables.TableError, OSError, ParseError) as e:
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
