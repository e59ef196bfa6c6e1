"""Whether a value written into a row is the row's own default: a literal
equal to it, read as the row's kind reads it."""
import re

from writes_text import LEXEMES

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
