"""The compiler's view of a window's program: the clang-query script that
finds every write of the window's rows (a call of a generated setter, a
write of a field of the window's generated view records or of a view
model), its run over one unit, and what its matches say: each write with
its place and its value."""
import json
import os
import re
import shlex
import subprocess

from writes_text import expression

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
    # A value a lambda gives (called where it is made, or by its name):
    # each of its returns is a value written, one match each, a named
    # constant returned with its initialiser.
    named_returned = itself_or_within('declRefExpr(to(varDecl(unless(parmVarDecl()), hasType(isConstQualified()), '
                                      'hasInitializer(expr().bind("returned_init")))))')
    lambda_call = ('callExpr(callee(cxxMethodDecl(ofClass(cxxRecordDecl(isLambda())), forEachDescendant(returnStmt('
                   'hasReturnValue(expr(optionally(%s)).bind("returned")))))))' % named_returned)
    returned = ("ignoringImplicit(anyOf(%s, cxxConstructExpr(argumentCountIs(1), "
                "hasArgument(0, ignoringImplicit(%s)))))" % (lambda_call, lambda_call))
    writes = [
        # A plain assignment of the field itself, with the value written.
        'binaryOperator(hasOperatorName("="), hasLHS(%s), hasRHS(expr().bind("value")), optionally(hasRHS(%s)),'
        ' optionally(hasRHS(%s)), optionally(hasRHS(%s)))' % (direct, named, param, returned),
        'cxxOperatorCallExpr(hasOverloadedOperatorName("="), hasArgument(0, %s), hasArgument(1, expr().bind("value")),'
        ' optionally(hasArgument(1, %s)), optionally(hasArgument(1, %s)), optionally(hasArgument(1, %s)))'
        % (direct, named, param, returned),
        # A generated setter called from the program, with its value.
        'cxxMemberCallExpr(callee(%s.bind("setter")), optionally(hasArgument(0, expr().bind("value"))),'
        ' optionally(hasArgument(0, %s)), optionally(hasArgument(0, %s)), optionally(hasArgument(0, %s)))'
        % (setter_decl, named, param, returned),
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
# A binding's place inside a macro's expansion: clang names each macro the
# place was expanded from, innermost first.
EXPANDED = re.compile(r"^(.*?):(\d+):(\d+): note: expanded from macro '(\w+)'$")
PRINTED = re.compile(r'^Binding for "(\w+)":$')
MATCH = re.compile(r"^Match #\d+:$")
COUNT = re.compile(r"^\d+ match(?:es)?\.$")


def parse_matches(output):
    """clang-query's matches: for each, its bindings by name, each with its
    place (path, line, column), the macros that place was expanded from
    and its printed text."""
    matches, cur, name, printing = [], None, None, None
    for line in output.splitlines():
        if MATCH.match(line):
            cur = {}
            matches.append(cur)
            name, printing = None, None
            continue
        if cur is None:
            continue
        m = BINDS.match(line)
        if m:
            name = m.group(4)
            cur.setdefault(name, {})["at"] = (m.group(1), int(m.group(2)), int(m.group(3)))
            printing = None
            continue
        m = EXPANDED.match(line)
        if m and name is not None and printing is None:
            cur[name].setdefault("macros", []).append(m.group(4))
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


def constant_value(match, value="value", init="init"):
    """The value a write gives, as source text: the expression itself, or
    the initialiser of the named constant it is (one step)."""
    value = match.get(value)
    if not value or "at" not in value:
        return None
    text = source_at(*value["at"])
    if text and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_:]*", text) and init in match and "at" in match[init]:
        text = source_at(*match[init]["at"]) or text
    return text


def default_argument(param):
    """A parameter's default from its printed declaration (`int z = 100`)."""
    m = re.search(r"=\s*(.+)$", (param.get("text") or "").split("\n", 1)[0])
    return m.group(1).strip() if m else None


def value_texts(match):
    """What a write gives, as texts that each say it: its source text (or
    the named constant's initialiser); where it comes out of a macro's
    expansion (a macro whose body holds it), the value as clang read it
    too; where it is a lambda's, the return of this match. Empty when
    the write gives no value to read (a part written, a non-const call)."""
    if "returned" in match:
        text = constant_value(match, "returned", "returned_init")
        return (text,) if text else ()
    value = match.get("value")
    if value is None:
        return ()
    if "at" not in value:
        # A default argument stands nowhere in the call: the parameter's.
        text = default_argument(match.get("param") or {})
        return (text,) if text else ()
    text = constant_value(match)
    texts = (text,) if text else ()
    if value.get("macros") and value.get("text"):
        texts += (value["text"].strip(),)
    return texts


class Writes:
    """Who writes which name, as the compiler sees the program: each write
    with its place, the texts of the value written when it is a plain
    assignment of the field or a setter's argument (none when it is
    another kind, or not known), and whether a program links the unit it
    was read in."""

    def __init__(self, model_headers=()):
        self.setters, self.members, self.model_members, self.model_reads = {}, {}, {}, {}
        self.model_headers = {os.path.realpath(h) for h in model_headers}
        # Writes whose value is a parameter of the function that makes
        # them, by the parameter's place; and what each call passes it.
        self.through, self.passed = [], {}

    def of_model(self, binding):
        return "at" in binding and os.path.realpath(binding["at"][0]) in self.model_headers

    def add(self, table, name, where, match, linked):
        """One write; one whose value is a parameter of its function waits
        for what the function's callers pass (resolve)."""
        param = match.get("param")
        value = constant_value(match) if "returned" not in match else None
        if param and "at" in param and value is not None and value == parameter_name(param):
            self.through.append((table, name, where, param["at"], linked))
            return
        table.setdefault(name, []).append((where, value_texts(match), linked))

    def resolve(self):
        """A write through a parameter is a write of each value its
        function's callers pass (a call that leaves it out, of the
        parameter's default); with no call seen (a caller in a unit not
        read, a call through a pointer) it is one of a value not known.
        Only a program's call of a program's write is the program's."""
        for table, name, where, param_at, linked in self.through:
            calls = self.passed.get(param_at)
            for call_where, texts, call_linked in calls or [(where, (), linked)]:
                table.setdefault(name, []).append((call_where, texts, linked and call_linked))
        self.through = []

    def take(self, matches, linked=True):
        """A unit's matches; `linked`: whether a program links the unit."""
        for m in matches:
            at = m.get("at")
            where = place(at) if at and "at" in at else "?"
            if "passes" in m:
                if "param" in m and "at" in m["param"] and "value" in m:
                    self.passed.setdefault(m["param"]["at"], []).append(
                        (place(m["passes"]), value_texts(m), linked))
            elif "setter" in m:
                s = re.search(r"\bset_([A-Za-z_][A-Za-z0-9_]*)\s*\(", m["setter"].get("text", ""))
                if s:
                    self.add(self.setters, s.group(1), where, m, linked)
            elif "read" in m:
                # What no program runs publishes nothing.
                name = declared_name(m["read"].get("text"))
                if name and linked:
                    self.model_reads.setdefault(name, (m["read"].get("text"), place(m["read"])))
            elif "field" in m:
                name = declared_name(m["field"].get("text"))
                if name:
                    table = self.model_members if self.of_model(m["field"]) else self.members
                    self.add(table, name, where, m, linked)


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
