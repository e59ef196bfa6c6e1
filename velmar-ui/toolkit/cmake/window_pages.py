"""Writes pages.h and pages_gen.cpp from the VELMAR_PAGE and VELMAR_PANEL
rows: the Page and Panel enumerations, each value's key and the value a key
names, and the model header's QML singletons Pages and Panels."""
from window_tables import camel


NAV_KINDS = (("PAGE", "Page", "Pages", "page"), ("PANEL", "Panel", "Panels", "panel"))


def nav_singletons(nav):
    """The QML singletons Pages and Panels: one constant text a row, under the
    row's name."""
    out = []
    for kind, _, single, what in NAV_KINDS:
        rows = [r for r in nav if r.kind == kind]
        out.append("// The %s keys for QML, one constant a VELMAR_%s row (%s.<name>).\n" % (what, kind, single))
        out.append("class %s : public QObject {\n    Q_OBJECT\n    QML_ELEMENT\n    QML_SINGLETON\n" % single)
        for r in rows:
            out.append("    Q_PROPERTY(QString %s READ key_%s CONSTANT)\n" % (r.name, r.name))
        out.append("\npublic:\n    explicit %s(QObject* parent = nullptr) : QObject(parent) {}\n" % single)
        for r in rows:
            out.append("    static QString key_%s() { return QStringLiteral(\"%s\"); }\n" % (r.name, r.key))
        out.append("};\n\n")
    return "".join(out)


def generate_pages(a):
    """pages.h and pages_gen.cpp: the Page and Panel enumerations, each value's
    key and the value a key names."""
    ns = a.namespace
    prefix = a.include.strip("/")
    banner = "// Written by velmar_ui_add_window from the VELMAR_PAGE and VELMAR_PANEL rows; edit the tables.\n"
    h = [banner, "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\n",
         "namespace %s {\n\n" % ns]
    c = [banner, '#include "%spages.h"\n\n' % (prefix + "/" if prefix else ""), "namespace %s {\n\n" % ns]
    for kind, enum, single, what in NAV_KINDS:
        rows = [r for r in a.nav if r.kind == kind]
        h.append("// Every %s of the window, one a VELMAR_%s row of its tables, and None: no %s\n"
                 "// (a key no row has).\n" % (what, kind, what))
        h.append("enum class %s : std::uint8_t {\n    None,\n" % enum)
        for r in rows:
            h.append("    %s,\n" % camel(r.name))
        h.append("};\n\n")
        h.append("inline constexpr %s k%ss[] = {%s};\n\n" % (enum, enum, ", ".join(
            "%s::%s" % (enum, camel(r.name)) for r in rows)))
        h.append("// The %s's key, as the window's rows hold it and QML's %s.<name> names it;\n"
                 "// \"\" for None.\n" % (what, single))
        h.append("std::string_view key(%s %s);\n" % (enum, what))
        h.append("// The %s a key names; None for a key no %s has.\n" % (what, what))
        h.append("%s %s_named(std::string_view key);\n\n" % (enum, what))
        c.append("std::string_view key(%s %s) {\n    switch (%s) {\n" % (enum, what, what))
        c.append("    case %s::None: return {};\n" % enum)
        for r in rows:
            c.append('    case %s::%s: return "%s";\n' % (enum, camel(r.name), r.key))
        c.append("    }\n    return {};\n}\n\n")
        c.append("%s %s_named(std::string_view key) {\n" % (enum, what))
        for r in rows:
            c.append('    if (key == "%s") return %s::%s;\n' % (r.key, enum, camel(r.name)))
        c.append("    return %s::None;\n}\n\n" % enum)
    pages = [r for r in a.nav if r.kind == "PAGE"]
    h.append("// Whether the page shows the entry area while it is in front (its row's\n"
             "// entry=yes).\nbool shows_entry(Page page);\n\n")
    c.append("bool shows_entry(Page page) {\n    switch (page) {\n")
    for r in pages:
        if r.entry:
            c.append("    case Page::%s:\n" % camel(r.name))
    if any(r.entry for r in pages):
        c.append("        return true;\n")
    c.append("    default:\n        return false;\n    }\n}\n\n")
    h.append("}  // namespace %s\n" % ns)
    c.append("}  // namespace %s\n" % ns)
    return "".join(h), "".join(c)


