"""Which of the build's translation units a window's program is made of:
those under the program's folders outside its tests that include one of
the window's generated headers or view models, as ninja's records or the
compiler's dependency files say."""
import json
import os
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
