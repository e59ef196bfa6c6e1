"""Which of the build's translation units a window's program is made of:
those under the program's folders outside its tests that include one of
the window's generated headers or view models, as ninja's records or the
compiler's dependency files say; and of those, which a program links, as
the build's link records say (ninja's build.ninja, or each target's
link.txt of CMake's default generator)."""
import json
import os
import re
import shlex
import shutil
import subprocess

from writes_text import SKIPPED_DIRS, read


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


def translation_units(build, roots, generated, models, entries=None, linked=None):
    """The program's own translation units (outside its tests) that include
    one of the window's generated headers or view models, as the compiler
    reported them: ninja's records, or the dependency file the compiler
    wrote beside the object (every generator has it ask for one). A unit
    with neither (not built yet) is read whatever it includes. Each with
    whether a program links it: `linked` is the objects programs link
    (linked_objects); without it, or for a unit whose object the compile
    command does not name, every unit counts as linked."""
    if entries is None:
        entries = compile_entries(build)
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
    chosen = {}
    for path, obj, dep, directory in units:
        got = deps.get(obj) if obj else None
        if got is None and dep:
            got = depfile(dep, directory)
        if got is None or any(d == w or d.startswith(w) for d in got for w in wanted):
            # A file built into several targets is linked when one of them is.
            linked_here = linked is None or obj is None or os.path.realpath(obj) in linked
            chosen[path] = chosen.get(path, False) or linked_here
    return sorted(chosen.items())


def compile_entries(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        return json.load(f)


# The rule of a link step in CMake's build.ninja, by what it makes.
LINKER = re.compile(r"^[A-Za-z]+_(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)_LINKER__")
OBJECT = re.compile(r"\.(?:o|obj)$")
LIBRARY = re.compile(r"\.(?:a|so(?:\.[0-9]+)*)$")
ARCHIVER = re.compile(r"(?:^|[-_])ar(?:-[0-9.]+)?$")


class Link:
    """One target's link step: what it makes, whether that is a program
    (an executable), the objects it is made of and the libraries it
    links, every path absolute."""

    def __init__(self, output, executable, objects, libraries):
        self.output, self.executable, self.objects, self.libraries = output, executable, objects, libraries


def ninja_words(line):
    """A build statement's words with ninja's escapes ($ , $:, $$) undone;
    the unescaped colon after the outputs is a word of its own."""
    words, word, k = [], "", 0
    while k < len(line):
        c = line[k]
        if c == "$" and k + 1 < len(line):
            word += line[k + 1]
            k += 2
            continue
        if c == " ":
            if word:
                words.append(word)
            word = ""
        elif c == ":" and ":" not in words:
            if word:
                words.append(word)
            words.append(":")
            word = ""
        else:
            word += c
        k += 1
    if word:
        words.append(word)
    return words


def ninja_links(build):
    """The link steps of build.ninja, or None where there is none: a step's
    objects and libraries stand among its inputs, explicit (its own
    objects) or implicit (an object library's, the libraries it links);
    order-only ones are no link."""
    path = os.path.join(build, "build.ninja")
    if not os.path.exists(path):
        return None
    root = os.path.realpath(build)
    links = []
    for line in re.sub(r"\$\n[ \t]*", "", read(path)).split("\n"):
        if not line.startswith("build "):
            continue
        words = ninja_words(line[len("build "):])
        if ":" not in words:
            continue
        colon = words.index(":")
        outputs, rest = words[:colon], words[colon + 1:]
        if not rest or not LINKER.match(rest[0]):
            continue
        explicit, implicit, part = [], [], "explicit"
        for w in rest[1:]:
            if w in ("|", "||", "|@"):
                part = {"|": "implicit", "||": "order", "|@": "validation"}[w]
            elif part == "explicit":
                explicit.append(w)
            elif part == "implicit":
                implicit.append(w)
        absolute = [os.path.realpath(os.path.join(root, w)) for w in explicit + implicit]
        links.append(Link(os.path.realpath(os.path.join(root, outputs[0])),
                          LINKER.match(rest[0]).group(1) == "EXECUTABLE",
                          [p for p in absolute if OBJECT.search(p)],
                          [p for p in absolute if LIBRARY.search(p)]))
    return links


def make_links(build):
    """The link steps of CMake's default generator: each target's link.txt
    (CMakeFiles/TARGET.dir/link.txt, its paths from the target's folder):
    an archiver's creating and appending lines for a static library, the
    compiler driver's line with -o for a program or a shared library."""
    links = []
    for folder, dirs, files in os.walk(build):
        dirs[:] = sorted(d for d in dirs if d != "window-tables")
        if "link.txt" not in files or not folder.endswith(".dir"):
            continue
        top = os.path.dirname(os.path.dirname(folder))
        if os.path.basename(os.path.dirname(folder)) != "CMakeFiles":
            continue
        made = {}
        for line in read(os.path.join(folder, "link.txt")).splitlines():
            try:
                words = shlex.split(line)
            except ValueError:
                continue
            if not words or os.path.basename(words[0]).endswith("ranlib"):
                continue
            here = [os.path.realpath(os.path.join(top, w)) for w in words]
            if ARCHIVER.search(os.path.basename(words[0])) and len(words) > 2 and re.fullmatch(r"[a-z]+", words[1]):
                link = made.setdefault(here[2], Link(here[2], False, [], []))
                link.objects += [p for p in here[3:] if OBJECT.search(p)]
            elif "-o" in words[1:-1]:
                out = here[words.index("-o", 1) + 1]
                link = made.setdefault(out, Link(out, "-shared" not in words, [], []))
                link.objects += [p for w, p in zip(words, here) if OBJECT.search(p) and not w.startswith("-")]
                link.libraries += [p for w, p in zip(words, here) if LIBRARY.search(p) and not w.startswith("-")
                                   and p != out]
        links.extend(made.values())
    return links


def linked_objects(build, entries=None):
    """The objects the build's programs are made of, with those of every
    library they link; None where the build keeps no link record. A
    program is an executable none of whose own objects is a test's, a
    benchmark's or a fuzz target's."""
    links = ninja_links(build)
    if links is None:
        links = make_links(build)
    if not links:
        return None
    if entries is None:
        entries = compile_entries(build)
    source_of = {}
    for e in entries:
        obj = object_of(e)
        if obj:
            source_of[os.path.realpath(os.path.join(e.get("directory", ""), obj))] = os.path.realpath(
                os.path.join(e.get("directory", ""), e["file"]))
    by_output = {link.output: link for link in links}
    linked = set()
    for link in links:
        if not link.executable:
            continue
        sources = [source_of.get(o) for o in link.objects]
        if any(s and set(s.split(os.sep)) & SKIPPED_DIRS for s in sources):
            continue
        stack, seen = [link], {link.output}
        while stack:
            step = stack.pop()
            linked.update(step.objects)
            for lib in step.libraries:
                if lib in by_output and lib not in seen:
                    seen.add(lib)
                    stack.append(by_output[lib])
    return linked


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
