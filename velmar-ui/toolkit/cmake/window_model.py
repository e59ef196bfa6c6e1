"""Writes a window's model (window_model.h, window_model_gen.cpp: one
Q_PROPERTY, change signal, getter and setter a row, batches, what the rows'
roles make), its callback slots, the C++ handle (window_handle.h) and the
owning window class (window.h), from the rows window_tables.py read."""
import os

from window_pages import nav_singletons
from window_tables import ROW_LIST, SCALARS, camel


def is_set(p):
    """The C++ test of a role's row: a bool is set while true, a text while it
    is not empty."""
    return ("%s_" % p.name) if p.ctype == "bool" else ("!%s_.isEmpty()" % p.name)


def generate_roles(a, model, popups, covers, entries):
    """The model's functions the rows' roles make: the close chain, whether
    Home is covered, whether an entry is open, and the pages' openings."""
    c = ["\nbool %s::close_topmost_popup() {\n" % model]
    for p in popups:
        c.append("    if (%s) {\n" % is_set(p))
        if p.cancel:
            c.append("        callbacks_.%s();\n" % p.cancel)
        c.append("        set_%s(%s);\n        return true;\n    }\n"
                 % (p.name, "false" if p.ctype == "bool" else "QString()"))
    c.append("    return false;\n}\n\n")
    c.append("bool %s::home_covered() const {\n    return %s;\n}\n\n"
             % (model, " ||\n           ".join(is_set(p) for p in covers) or "false"))
    c.append("bool %s::entry_open() const {\n    return %s;\n}\n"
             % (model, " ||\n           ".join(is_set(p) for p in entries) or "false"))
    c.append("\nvoid %s::clear_on_page_open() {\n" % model)
    for p in a.cleared_on_open:
        c.append("    set_%s(%s);\n" % (p.name, default_of(p)))
    c.append("}\n")
    if a.nav is not None:
        c.append("\nbool %s::load_on_opening(Page page) {\n    switch (page) {\n" % model)
        for r in a.nav:
            if r.kind == "PAGE" and r.open:
                arg = ("QStringLiteral(%s)" % r.open_text) if r.open_text is not None else ""
                c.append("    case Page::%s:\n        callbacks_.%s(%s);\n        return true;\n"
                         % (camel(r.name), r.open, arg))
        c.append("    default:\n        return false;\n    }\n}\n")
    return "".join(c)


def default_of(p):
    if p.kind == "TEXT":
        return "QStringLiteral(%s)" % p.default
    return p.default


def fn_type(params):
    return "void(%s)" % ", ".join(t for t, _ in params)


def read_extra(path):
    if not path:
        return ""
    with open(path, encoding="utf-8") as f:
        return f.read().rstrip() + "\n"


def generate(a, tables):
    """window_model.h, window_model_gen.cpp and window_handle.h, and the rows."""
    props, prop_aliases, callbacks, callback_aliases, popups, covers, entries = tables
    sources = ", ".join(os.path.basename(p) for p in (a.shared, a.properties, a.callbacks, a.derived, a.aliases) if p)
    if a.feature_tables:
        sources += " and the tables of " + ", ".join(f for f, _, _ in a.feature_tables)
    banner = ("// Written by velmar_ui_add_window from %s; edit the tables, not this file.\n" % sources)
    header = model_header(a, banner, props, prop_aliases, callbacks, callback_aliases)
    source = model_source(a, banner, props, callbacks, popups, covers, entries)
    handle = handle_header(a, banner, props, prop_aliases, callbacks, callback_aliases)
    return header, source, handle, props


def callback_slots(a, callbacks, callback_aliases):
    """The callback slots' class, of the model's header."""
    model, cbs = a.model, a.callbacks_class
    h = []
    h.append("// The callback slots: raising a callback takes its handler out of the slot,\n"
             "// calls it and puts it back, so a callback without a handler, or raised again\n"
             "// from inside its own handler, does nothing.\n")
    h.append("class %s : public QObject {\n    Q_OBJECT\n    QML_ELEMENT\n"
             '    QML_UNCREATABLE("the window makes its callbacks")\npublic:\n' % cbs)
    h.append("    explicit %s(%s* model);\n\n" % (cbs, model))
    for c in callbacks:
        args = ", ".join("%s %s" % (t, n) for t, n in c.params)
        h.append("    Q_INVOKABLE void %s(%s);\n" % (c.name, args))
        h.append("    void on_%s(std::function<%s> handler);\n" % (c.name, fn_type(c.params)))
    for alias, c in callback_aliases:
        args = ", ".join("%s %s" % (t, n) for t, n in c.params)
        names = ", ".join(n for _, n in c.params)
        h.append("    Q_INVOKABLE void %s(%s) { %s(%s); }\n" % (alias, args, c.name, names))
        h.append("    void on_%s(std::function<%s> handler) { on_%s(std::move(handler)); }\n"
                 % (alias, fn_type(c.params), c.name))
    extra = read_extra(a.callbacks_extra)
    if extra:
        h.append("\n" + extra)
    h.append("\nprivate:\n    %s* model_;\n" % model)
    for c in callbacks:
        h.append("    std::function<%s> %s_;\n" % (fn_type(c.params), c.name))
    h.append("};\n\n")

    return "".join(h)


def model_header(a, banner, props, prop_aliases, callbacks, callback_aliases):
    """window_model.h: the callback slots, the model's class and the pages' singletons."""
    ns, model, cbs = a.namespace, a.model, a.callbacks_class
    public = [p for p in props if p.kind != "DERIVED"]
    derived = [p for p in props if p.kind == "DERIVED"]
    h = [banner, "#pragma once\n\n",
         "#include <bitset>\n#include <functional>\n#include <utility>\n#include <vector>\n\n",
         "#include <QImage>\n#include <QObject>\n#include <QString>\n#include <QStringList>\n",
         "#include <QtQml/qqmlregistration.h>\n\n",
         '#include "velmar_ui/toolkit/row_list.h"\n#include "velmar_ui/toolkit/window_support.h"\n']
    if a.nav is not None:
        h.append('#include "%spages.h"\n' % (a.include.strip("/") + "/" if a.include.strip("/") else ""))
    for inc in a.rows or []:
        h.append('#include "%s"\n' % inc)
    h.append("\nnamespace %s {\n\nclass %s;\n\n" % (ns, model))

    h.append(callback_slots(a, callbacks, callback_aliases))

    h.append("class %s : public QObject {\n    Q_OBJECT\n    QML_ELEMENT\n"
             '    QML_UNCREATABLE("the window makes its model")\n' % model)
    for p in props:
        if p.qml_writes():
            h.append("    Q_PROPERTY(%s %s READ get_%s WRITE set_%s NOTIFY %s_changed)\n"
                     % (p.ctype, p.name, p.name, p.name, p.name))
        else:
            h.append("    Q_PROPERTY(%s %s READ get_%s NOTIFY %s_changed)\n" % (p.ctype, p.name, p.name, p.name))
    for alias, p in prop_aliases:
        write = " WRITE set_%s" % p.name if p.qml_writes() else ""
        h.append("    Q_PROPERTY(%s %s READ get_%s%s NOTIFY %s_changed)\n" % (p.ctype, alias, p.name, write, p.name))
    h.append("    Q_PROPERTY(%s::%s* raise READ raise CONSTANT)\n\npublic:\n" % (ns, cbs))
    h.append("    explicit %s(QObject* parent = nullptr);\n    ~%s() override;\n\n" % (model, model))
    h.append("    %s* raise() noexcept { return &callbacks_; }\n\n" % cbs)
    h.append("    // Writes between begin_batch() and end_batch() (nested batches count) are\n"
             "    // stored at once and announced together when the outermost batch ends.\n"
             "    void begin_batch() noexcept { ++batch_depth_; }\n    void end_batch();\n\n")
    h.append("    // Every property, public and derived, by number (the change tracking's index).\n"
             "    enum class Prop : int {\n")
    for p in props:
        h.append("        %s,\n" % p.name)
    h.append("        count_\n    };\n"
             "    static constexpr int kPropCount = static_cast<int>(Prop::count_);\n\n")
    computed = [p for p in props if p.computed]
    if computed:
        h.append("    // Whether a computed property still follows its computation (no setter\n"
                 "    // has written it yet).\n"
                 "    bool bound(Prop prop) const { return bound_.test(static_cast<std::size_t>(prop)); }\n\n")
    h.append("    // Whether a change of the property waits in a batch; announce_now announces\n"
             "    // such a change at once (a reader that needs a binding's answer inside a\n"
             "    // batch).\n"
             "    bool pending(Prop prop) const { return pending_.test(static_cast<std::size_t>(prop)); }\n"
             "    void announce_now(Prop prop);\n\n")
    for p in public:
        if p.kind == "ROWS":
            h.append("    %s* get_%s() { return &%s_; }\n" % (ROW_LIST, p.name, p.name))
            h.append("    const std::vector<%s>& %s_list() const { return %s_.rows(); }\n" % (p.record, p.name, p.name))
            h.append("    void set_%s(std::vector<%s> rows);\n" % (p.name, p.record))
        else:
            h.append("    %s get_%s() const { return %s_; }\n" % (p.ctype, p.name, p.name))
            h.append("    void set_%s(%s value);\n" % (p.name, p.ctype))
    for p in derived:
        h.append("    %s get_%s() const { return %s_; }\n" % (p.ctype, p.name, p.name))
    h.append("\n    // What the rows' roles make. close_topmost_popup() closes the open popup\n"
             "    // that lies topmost (the lowest popup= rank) as its cancel control would:\n"
             "    // its cancel= callback is raised, then its row is cleared; false when no\n"
             "    // popup is open. The caller batches it.\n"
             "    bool close_topmost_popup();\n"
             "    // Whether something lies over Home: a popup drawn over every page (one\n"
             "    // without over=) or a covers=home row is set.\n"
             "    bool home_covered() const;\n"
             "    // Whether an entry=yes row is open (the pages' entries: shows_entry()).\n"
             "    bool entry_open() const;\n"
             "    // Returns the on_page_open=clear rows to their defaults (a page opened\n"
             "    // leaves no quick panel or question of the page before behind).\n"
             "    void clear_on_page_open();\n")
    if a.nav is not None:
        h.append("    // Runs what opening the page loads (its row's open=): true when the page\n"
                 "    // has an opening, whose handler then shows the page.\n"
                 "    bool load_on_opening(Page page);\n")
    extra = read_extra(a.model_extra)
    if extra:
        h.append("\n" + extra)
    h.append("\nsignals:\n")
    for p in props:
        h.append("    void %s_changed();\n" % p.name)
    h.append("\nprivate:\n    void changed(Prop prop);\n    void flush();\n    void announce(Prop prop);\n")
    h.append("    // Brings the derived properties up to date from the public ones; written by\n"
             "    // the program beside its derived table (nothing to do without one).\n"
             "    void recompute_derived();\n")
    h.append("    // Stores a derived value, marking it changed when it differs.\n"
             "    template <class T, class V>\n"
             "    void put(T& slot, V&& value, Prop prop) {\n"
             "        T next = static_cast<T>(std::forward<V>(value));\n"
             "        if (velmar_ui::toolkit::window_same(slot, next)) return;\n"
             "        slot = std::move(next);\n"
             "        pending_.set(static_cast<std::size_t>(prop));\n"
             "    }\n\n")
    for p in props:
        if p.kind == "ROWS":
            h.append("    velmar_ui::toolkit::RowListOf<%s> %s_{this};\n" % (p.record, p.name))
        elif p.kind in SCALARS:
            h.append("    %s %s_ = %s;\n" % (p.ctype, p.name, default_of(p)))
        elif p.kind == "TEXTS" and p.default:
            h.append("    %s %s_{%s};\n" % (p.ctype, p.name, ", ".join("QStringLiteral(%s)" % d for d in p.default)))
        else:
            h.append("    %s %s_{};\n" % (p.ctype, p.name))
    if computed:
        h.append("    std::bitset<kPropCount> bound_;\n")
    h.append("\n    %s callbacks_{this};\n    std::bitset<kPropCount> pending_;\n"
             "    int batch_depth_ = 0;\n    bool flushing_ = false;\n};\n\n" % cbs)
    if a.nav is not None:
        h.append(nav_singletons(a.nav))
    h.append("}  // namespace %s\n" % ns)

    return "".join(h)


def model_source(a, banner, props, callbacks, popups, covers, entries):
    """window_model_gen.cpp: the slots' and the model's members, with what the rows' roles make."""
    ns, model, cbs = a.namespace, a.model, a.callbacks_class
    public = [p for p in props if p.kind != "DERIVED"]
    derived = [p for p in props if p.kind == "DERIVED"]
    c = [banner, '#include "%s"\n\n' % a.model_header_include,
         "#include <utility>\n\n#include \"velmar_ui/toolkit/window_support.h\"\n\n",
         "namespace %s {\n\n" % ns]
    c.append("%s::%s(%s* model) : QObject(model), model_(model) {}\n\n" % (cbs, cbs, model))
    for cb in callbacks:
        args = ", ".join("%s %s" % (t, n) for t, n in cb.params)
        names = "".join(", " + n for _, n in cb.params)
        c.append("void %s::%s(%s) { velmar_ui::toolkit::raise_slot(%s_%s); }\n" % (cbs, cb.name, args, cb.name, names))
        c.append("void %s::on_%s(std::function<%s> handler) { %s_ = std::move(handler); }\n"
                 % (cbs, cb.name, fn_type(cb.params), cb.name))
    c.append("\n%s::%s(QObject* parent) : QObject(parent) {\n" % (model, model))
    for p in props:
        if p.computed:
            c.append("    bound_.set(static_cast<std::size_t>(Prop::%s));\n" % p.name)
    c.append("    recompute_derived();\n    pending_.reset();\n}\n\n")
    c.append("%s::~%s() = default;\n\n" % (model, model))
    for p in public:
        unbind = ("    bound_.reset(static_cast<std::size_t>(Prop::%s));\n" % p.name) if p.computed else ""
        if p.kind == "ROWS":
            # The model announces its own rows; the property only when one changed.
            c.append("void %s::set_%s(std::vector<%s> rows) {\n    if (!%s_.assign(std::move(rows))) return;\n"
                     "    changed(Prop::%s);\n}\n" % (model, p.name, p.record, p.name, p.name))
        elif p.kind == "TEXTS" and not a.equal_lists:
            # A list is always new: it is announced whatever it holds.
            c.append("void %s::set_%s(QStringList value) {\n%s    %s_ = std::move(value);\n"
                     "    changed(Prop::%s);\n}\n" % (model, p.name, unbind, p.name, p.name))
        else:
            c.append("void %s::set_%s(%s value) {\n%s    if (velmar_ui::toolkit::window_same(%s_, value)) return;\n"
                     "    %s_ = std::move(value);\n    changed(Prop::%s);\n}\n"
                     % (model, p.name, p.ctype, unbind, p.name, p.name, p.name))
    c.append("""
void %(m)s::end_batch() {
    if (batch_depth_ > 0) --batch_depth_;
    if (batch_depth_ == 0) flush();
}

void %(m)s::announce_now(Prop prop) {
    const auto bit = static_cast<std::size_t>(prop);
    if (!pending_.test(bit)) return;
    pending_.reset(bit);
    announce(prop);
}

void %(m)s::changed(Prop prop) {
    pending_.set(static_cast<std::size_t>(prop));
    // Derived values follow at once, so a getter inside a batch answers with
    // them too; announcing waits for the batch.
    recompute_derived();
    if (batch_depth_ == 0) flush();
}

void %(m)s::flush() {
    // A binding that writes a property while changes are being announced adds
    // to what is pending; the outer pass announces it.
    if (flushing_) return;
    flushing_ = true;
    while (pending_.any()) {
        recompute_derived();
        const auto now = pending_;
        pending_.reset();
        for (int i = 0; i < kPropCount; ++i) {
            if (now.test(static_cast<std::size_t>(i))) announce(static_cast<Prop>(i));
        }
    }
    flushing_ = false;
}

void %(m)s::announce(Prop prop) {
    switch (prop) {
""" % {"m": model})
    for p in props:
        c.append("    case Prop::%s:\n        emit %s_changed();\n        break;\n" % (p.name, p.name))
    c.append("    case Prop::count_:\n        break;\n    }\n}\n")
    if not derived:
        c.append("\nvoid %s::recompute_derived() {}\n" % model)
    c.append(generate_roles(a, model, popups, covers, entries))
    c.append("\n}  // namespace %s\n" % ns)

    return "".join(c)


def handle_header(a, banner, props, prop_aliases, callbacks, callback_aliases):
    """window_handle.h: the C++ side of the window, every row's accessors and every callback's."""
    ns, model, cbs, handle = a.namespace, a.model, a.callbacks_class, a.handle_base
    hh = [banner, "#pragma once\n\n#include <functional>\n#include <utility>\n#include <vector>\n\n",
          '#include "%s"\n\n' % a.model_header_include, "namespace %s {\n\n" % ns]
    hh.append("""// The C++ side of the window: set_NAME and get_NAME for each property (lists
// as vectors of rows), get_NAME for each derived one, on_NAME for each
// callback (one handler; a new one replaces the old), and batches. A program's
// handle derives from it and adds how the window is built.
class %(h)s {
public:
    // Announces the writes made while it lives together when it goes.
    class Batch {
    public:
        explicit Batch(%(m)s* model) : model_(model) { model_->begin_batch(); }
        ~Batch() {
            if (model_) model_->end_batch();
        }
        Batch(Batch&& other) noexcept : model_(other.model_) { other.model_ = nullptr; }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        Batch& operator=(Batch&&) = delete;

    private:
        %(m)s* model_;
    };
    Batch batch() const { return Batch(model_); }

    %(m)s* model() const noexcept { return model_; }
    %(c)s* callbacks() const noexcept { return model_->raise(); }

""" % {"h": handle, "m": model, "c": cbs})

    def access(name, p):
        out = ""
        if p.kind == "ROWS":
            if p.has_setter():
                out += ("    void set_%s(std::vector<%s> rows) const { model_->set_%s(std::move(rows)); }\n"
                        % (name, p.record, p.name))
            if p.has_getter():
                out += ("    const std::vector<%s>& get_%s() const { return model_->%s_list(); }\n"
                        % (p.record, name, p.name))
            return out
        if p.has_setter():
            out += "    void set_%s(const %s& value) const { model_->set_%s(value); }\n" % (name, p.ctype, p.name)
        if p.has_getter():
            out += "    %s get_%s() const { return model_->get_%s(); }\n" % (p.ctype, name, p.name)
        return out

    for p in props:
        hh.append(access(p.name, p))
    for alias, p in prop_aliases:
        hh.append(access(alias, p))
    def invoke(name, cb):
        args = ", ".join("%s %s" % (t, n) for t, n in cb.params)
        names = ", ".join(n for _, n in cb.params)
        return ("    void on_%s(std::function<%s> h) const { model_->raise()->on_%s(std::move(h)); }\n"
                "    void invoke_%s(%s) const { model_->raise()->%s(%s); }\n"
                % (name, fn_type(cb.params), cb.name, name, args, cb.name, names))

    for cb in callbacks:
        hh.append(invoke(cb.name, cb))
    for alias, cb in callback_aliases:
        hh.append(invoke(alias, cb))
    hh.append("\nprotected:\n    explicit %s(%s* model) : model_(model) {}\n    %s* model_ = nullptr;\n};\n\n"
              "}  // namespace %s\n" % (handle, model, model, ns))
    return "".join(hh)


def generate_window(a):
    ns, model, handle, cls = a.namespace, a.model, a.handle_base, a.window
    prefix = a.include.strip("/")
    return """// Written by velmar_ui_add_window; edit the tables, not this file.
#pragma once

#include <memory>
#include <utility>

#include <QVariantMap>

#include "orvell_platform/error.h"
#include "%(p)swindow_handle.h"
#include "velmar_ui/toolkit/window_owner.h"

// The QML module's types stay linked in wherever the window is used.
VELMAR_UI_QML_MODULE(%(ident)s);

namespace %(ns)s {

// The window: its model, and the root built from %(uri)s %(type)s over it
// (the root reads the model as `win`; `initial` sets more of the root's
// properties). The root goes before the model.
class %(cls)s : public %(h)s {
public:
    static orvell_platform::Result<%(cls)s> create(velmar_ui::toolkit::Host& host, const QVariantMap& initial = {}) {
        auto owner = std::make_shared<velmar_ui::toolkit::WindowOwner<%(m)s>>();
        if (auto built = owner->build(host, "%(uri)s", "%(type)s", initial); !built)
            return orvell_platform::fail(built.error());
        return %(cls)s(std::move(owner));
    }

private:
    explicit %(cls)s(std::shared_ptr<velmar_ui::toolkit::WindowOwner<%(m)s>> owner)
        : %(h)s(owner->model.get()), owner_(std::move(owner)) {}
    std::shared_ptr<velmar_ui::toolkit::WindowOwner<%(m)s>> owner_;
};

}  // namespace %(ns)s
""" % {"p": (prefix + "/" if prefix else ""), "ns": ns, "uri": a.qml_uri, "type": a.qml_type, "cls": cls,
       "h": handle, "m": model, "ident": a.qml_uri.replace(".", "_")}

