"""What the pages bind and write of a window: `win.NAME` read or
assigned, and a Binding whose target is the window."""
import os
import re

from writes_text import SKIPPED_DIRS, balanced, read, strip_cpp_comments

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
