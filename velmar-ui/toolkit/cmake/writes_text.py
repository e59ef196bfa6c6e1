"""What the writer check's modules share: reading a source file, and C++
and QML text as the check reads it (comments dropped, string literals kept
whole, a bracket's match, an expression's end). The check is
window_writes.py; writes_clang.py asks clang who writes each row,
writes_units.py says which of the build's units a window's program is made
of, writes_values.py whether a written value is a row's own default,
writes_qml.py what the pages bind and write."""
import re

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
