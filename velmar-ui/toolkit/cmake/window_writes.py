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
    those that include one of the window's generated headers and that a
    program links, as the build's link records say), parsed by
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
function (a helper or a lambda handed the window and the value) writes what
each of the function's callers passes, the parameter's own default where a
call leaves it out; a value a lambda returns is each of its returns; a
value that comes out of a macro is also the value as clang reads it (a
macro whose body holds the default writes the default). A write in a unit
no program links (a library only the tests link) is none: it is named as
such when it is the row's only one. A build that keeps no record of what
its programs link stops the check, as a unit clang cannot read does.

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
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_tables  # noqa: E402
from writes_clang import CLANG_PACKAGE, LEAST_CLANG, ParseError, Writes, clang_query, cross_targets  # noqa: E402
from writes_clang import queries, run_query  # noqa: E402
from writes_qml import qml_facts, qml_sources  # noqa: E402
from writes_text import read  # noqa: E402
from writes_units import compile_entries, linked_objects, translation_units  # noqa: E402
from writes_values import literal_equal  # noqa: E402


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


# ---- the check ----

def plan(w, build, scratch, entries, linked):
    """A window's rows, and the clang-query script and the units that find
    its writers, each unit with whether a program links it."""
    props, alias_names = w.rows()
    units, script = [], None
    if w.generated:
        names = {p.name for p in props} | {a for names in alias_names.values() for a in names}
        script = os.path.join(scratch, w.name + ".query")
        with open(script, "w", encoding="utf-8") as f:
            f.write(queries(w.generated, w.models, names))
        units = translation_units(build, w.cpp_roots, w.generated, w.models, entries, linked)
    return props, alias_names, script, units


def is_default(kind, default, texts):
    """Whether a write's value is the row's own default: one of the texts
    that say it is a literal equal to it (no text: a value not known)."""
    return any(literal_equal(kind, default, t) for t in texts)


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
        # A write in a unit no program links is no program's.
        ran = [f for f in found if f[2]]
        live = [f for f in ran if not is_default(p.kind, default, f[1])]
        written = bool(live) or qml_write is not None
        if declared:
            if written:
                at = live[0][0] if live else qml_write
                findings.append("%s: %s says unwritten=%s, but %s writes it" % (p.where, p.name, declared, at))
            continue
        if not bound or written:
            continue
        if ran:
            texts = ran[0][1]
            shown = next((t for t in texts if literal_equal(p.kind, default, t)), texts[0] if texts else None)
            findings.append("%s: %s is written only with its default (%s, at %s)" %
                            (p.where, p.name, shown, ran[0][0]))
        elif found:
            findings.append("%s: %s is written only where no program links it (at %s)" % (p.where, p.name, found[0][0]))
        else:
            findings.append("%s: %s is bound by a page and nothing writes it" % (p.where, p.name))
    classes = "/".join(cls for _, cls in w.models)
    for name, (printed, declared_at) in sorted(writes.model_reads.items(), key=lambda kv: kv[1][1]):
        # A field nothing is meant to assign says so on its line, as a row
        # does: `// unwritten: why`.
        path, _, line = declared_at.rpartition(":")
        lines = read(path).split("\n")
        said = re.search(r"//\s*unwritten:\s*(.*)$", lines[int(line) - 1]) if int(line) <= len(lines) else None
        assigned = [f for f in writes.model_members.get(name, []) if f[2]]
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
        entries = compile_entries(build)
        linked = linked_objects(build, entries)
        if linked is None:
            # Without them a write in a library only the tests link would
            # pass for a program's, as a unit clang cannot read would pass
            # for one that writes nothing.
            print("window_writes: %s keeps no record of what its programs link (build.ninja's link steps or "
                  "each target's link.txt), so a program's writes cannot be told from a test's" % build,
                  file=sys.stderr)
            return 2
        with tempfile.TemporaryDirectory(prefix="window_writes-") as scratch:
            plans = [plan(w, build, scratch, entries, linked) for w in windows]
            writes = [Writes([h for h, _ in w.models]) for w in windows]
            # Every window's units in one pool: the launcher's and the
            # reader's are most of them.
            targets = cross_targets(build)
            tasks = [(k, script, unit, ran) for k, (_, _, script, units) in enumerate(plans) for unit, ran in units]
            with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
                answers = pool.map(lambda t: run_query(tool, build, t[1], t[2], targets), tasks)
                for (k, _, _, ran), matches in zip(tasks, answers):
                    writes[k].take(matches, ran)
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
