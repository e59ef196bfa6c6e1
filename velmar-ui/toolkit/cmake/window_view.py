"""Writes the plain C++ view records (window_view.h and each feature's
NAME_view.h, with apply()) and each feature's typed intents
(NAME_intents.h, with connect()), none of which needs Qt but apply()'s and
connect()'s sources."""
import os
import re

from window_tables import TableError, camel


VIEW_SCALARS = {"TEXT": "std::string", "LENGTH": "float", "INT": "int", "FLOAT": "float", "BOOL": "bool",
                "TEXTS": "std::vector<std::string>"}


# The toolkit's own row records (velmar_ui::toolkit::KeyCap), which a
# program's table names by their full name.
TOOLKIT_ROWS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "include", "velmar_ui", "toolkit")
TOOLKIT_NS = "velmar_ui::toolkit::"


def record_fields(record, rows_dir, rows):
    """The field names of a row record, from its fields macro in a rows header:
    VELMAR_UI_ROW_RECORD(Record, MACRO) and #define MACRO(F) F(type, name)...
    A record of the toolkit's (velmar_ui::toolkit::KeyCap) is found in the
    toolkit's headers."""
    paths = []
    for inc in rows or []:
        # As included ("rows.h", "window/rows.h"), beside the tables.
        path = os.path.join(rows_dir or "", inc)
        if not os.path.exists(path):
            path = os.path.join(rows_dir or "", os.path.basename(inc))
        paths.append(path)
    if record.startswith(TOOLKIT_NS):
        record = record[len(TOOLKIT_NS):]
        paths = [os.path.join(TOOLKIT_ROWS, f) for f in sorted(os.listdir(TOOLKIT_ROWS)) if f.endswith(".h")]
    for path in paths:
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read().replace("\\\n", " ")
        m = re.search(r"VELMAR_UI_ROW_RECORD\(\s*%s\s*,\s*(\w+)\s*\)" % re.escape(record), text)
        if not m:
            continue
        d = re.search(r"#define\s+%s\s*\(\s*(\w+)\s*\)(.*)" % re.escape(m.group(1)), text)
        if not d:
            break
        return re.findall(r"\b%s\s*\(\s*[^,()]+?\s*,\s*(\w+)\s*\)" % re.escape(d.group(1)), d.group(2))
    raise TableError("the row record %s is not found in the rows headers %s" % (record, ", ".join(rows or [])))


def generate_view(a, props, view=None, includes=None, header="window_view.h", header_include=None):
    """The plain view record and its apply(): the whole window's (--view), or
    one feature's over the rows of its own table."""
    ns, handle = a.namespace, a.handle_base
    view = view or a.view
    includes = a.view_include if includes is None else includes
    fields = []
    for p in props:
        if not p.has_setter():
            continue
        if p.kind in VIEW_SCALARS:
            fields.append((p, VIEW_SCALARS[p.kind]))
        elif p.kind == "ROWS" and p.view:
            fields.append((p, "std::vector<%s>" % p.view))
    banner = "// Written by velmar_ui_add_window; edit the tables, not this file.\n"
    h = [banner, "#pragma once\n\n#include <string>\n#include <vector>\n\n"]
    for inc in includes or []:
        h.append('#include "%s"\n' % inc)
    h.append("\nnamespace %s {\n\nclass %s;\n\n" % (ns, handle))
    h.append("// What the window shows, as plain values: the logic fills it, apply() writes\n"
             "// it into the window.\n")
    h.append("struct %s {\n" % view)
    for p, t in fields:
        if p.kind == "TEXT":
            h.append("    %s %s = %s;\n" % (t, p.name, p.default))
        elif p.kind in ("LENGTH", "INT", "FLOAT", "BOOL"):
            h.append("    %s %s = %s;\n" % (t, p.name, p.default))
        elif p.kind == "TEXTS" and p.default:
            h.append("    %s %s{%s};\n" % (t, p.name, ", ".join(p.default)))
        else:
            h.append("    %s %s;\n" % (t, p.name))
    h.append("\n    bool operator==(const %s&) const = default;\n" % view)
    h.append("    // Writes the fields that differ from `shown` (every field when there is\n"
             "    // none) into the window, announced together.\n")
    h.append("    void apply(const %s& window, const %s* shown = nullptr) const;\n};\n\n}  // namespace %s\n"
             % (handle, view, ns))
    prefix = a.include.strip("/")
    if header_include is None:
        header_include = (prefix + "/" if prefix else "") + header
    c = [banner, '#include "%s"\n\n' % header_include,
         '#include "%swindow_handle.h"\n' % (prefix + "/" if prefix else ""),
         '#include "velmar_ui/toolkit/window_support.h"\n\n', "namespace %s {\n\n" % ns]
    # The parameters end in an underscore and the fields go through this->,
    # so no row's name can hide either.
    c.append("void %s::apply(const %s& window_, const %s* shown_) const {\n    auto batch = window_.batch();\n"
             "    using velmar_ui::toolkit::window_value;\n" % (view, handle, view))
    if not fields:
        c.append("    (void)shown_;\n")
    for p, t in fields:
        c.append("    if (!shown_ || !(shown_->%s == this->%s)) " % (p.name, p.name))
        if p.kind == "ROWS":
            names = record_fields(p.record, a.rows_dir, a.rows)
            c.append("{\n        std::vector<%s> out;\n        out.reserve(this->%s.size());\n"
                     "        for (const auto& r : this->%s) {\n            %s row;\n" % (p.record, p.name, p.name, p.record))
            for n in names:
                c.append("            row.%s = window_value(r.%s);\n" % (n, n))
            c.append("            out.push_back(std::move(row));\n        }\n"
                     "        window_.set_%s(std::move(out));\n    }\n" % p.name)
        else:
            c.append("window_.set_%s(window_value(this->%s));\n" % (p.name, p.name))
    c.append("}\n\n}  // namespace %s\n" % ns)
    return "".join(h), "".join(c)


# A callback's parameter as a feature's intents take it: plain C++, no Qt.
INTENT_TYPES = {"QString": ("const std::string&", "%s.toStdString()"),
                "QStringList": ("const std::vector<std::string>&", "velmar_ui::toolkit::plain_texts(%s)"),
                "int": ("int", "%s"), "bool": ("bool", "%s"), "float": ("float", "%s"),
                "double": ("double", "%s")}


def generate_intents(a, feature, callbacks):
    """A feature's typed intents: one pure virtual function per callback of its
    table, with its values as plain C++ (texts as std::string), and connect(),
    which stores one handler in each of those callbacks of the window."""
    ns, handle = a.namespace, a.handle_base
    name = camel(feature) + "Intents"
    banner = "// Written by velmar_ui_add_window; edit the tables, not this file.\n"
    h = [banner, "#pragma once\n\n#include <memory>\n#include <string>\n#include <vector>\n\n",
         "namespace %s {\n\nclass %s;\n\n" % (ns, handle)]
    h.append("// What the %s pages ask for, each callback of the feature's table with the\n"
             "// values it carries. connect() hands the window one handler per callback;\n"
             "// the window's callbacks keep the intents alive.\n" % feature)
    h.append("class %s {\npublic:\n    virtual ~%s() = default;\n\n" % (name, name))
    c = [banner, '#include "%s%s_intents.h"\n\n' % ((a.include.strip("/") + "/") if a.include.strip("/") else "", feature),
         '#include "%swindow_handle.h"\n' % ((a.include.strip("/") + "/") if a.include.strip("/") else ""),
         '#include "velmar_ui/toolkit/window_support.h"\n\n', "namespace %s {\n\n" % ns]
    c.append("void connect(const %s& window, std::shared_ptr<%s> intents) {\n" % (handle, name))
    if not callbacks:
        c.append("    (void)window;\n    (void)intents;\n")
    for cb in callbacks:
        plain = []
        for t, n in cb.params:
            if t not in INTENT_TYPES:
                raise TableError("%s: a feature's callback carries %s, which has no plain type (one of %s)"
                                 % (cb.where, t, ", ".join(sorted(INTENT_TYPES))))
            plain.append(INTENT_TYPES[t])
        h.append("    virtual void %s(%s) = 0;\n" % (cb.name, ", ".join(
            "%s %s" % (pt, n) for (pt, _), (_, n) in zip(plain, cb.params))))
        args = ", ".join("%s %s" % (t, n) for t, n in cb.params)
        calls = ", ".join(conv % n for (_, conv), (_, n) in zip(plain, cb.params))
        c.append("    window.on_%s([intents](%s) { intents->%s(%s); });\n" % (cb.name, args, cb.name, calls))
    h.append("};\n\nvoid connect(const %s& window, std::shared_ptr<%s> intents);\n\n}  // namespace %s\n"
             % (handle, name, ns))
    c.append("}\n\n}  // namespace %s\n" % ns)
    return "".join(h), "".join(c)


