// The reader window's public face: every property of properties.def with its
// default, the properties derived from them (derived.def), and the 73
// callbacks (callbacks.def).
//
// QML reads the properties from the window's WindowModel (`win.bars_shown`)
// and raises the callbacks through its WindowCallbacks (`win.raise.
// page_tapped(...)`). C++ writes through set_*, reads through get_* and
// registers one handler per callback with on_*.
//
// Announcing changes: a write of an equal value does nothing; a different
// value is stored and its change signal raised, after the derived
// properties were brought up to date. Between begin_batch() and end_batch()
// (nested batches count) values are stored at once but announced together
// when the outermost batch ends, so a publish never shows the screens half
// of its values: a condition that reads two properties is evaluated with
// both new.
//
// Everything here lives on the thread that runs the window.
#pragma once

#include <bitset>
#include <functional>
#include <vector>

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "window/row_list.h"
#include "window/rows.h"

namespace velmar_reader::readerui {

class WindowModel;

// The callback slots. Raising a callback takes its handler out of the slot,
// calls it and puts it back: a callback without a handler, or raised again
// from inside its own handler, does nothing.
class WindowCallbacks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the reader window makes its callbacks")
public:
    explicit WindowCallbacks(WindowModel* model);

#define VELMAR_CALLBACK0(name) \
    Q_INVOKABLE void name();   \
    void on_##name(std::function<void()> handler);
#define VELMAR_CALLBACK1(name, T1, a1) \
    Q_INVOKABLE void name(T1 a1);      \
    void on_##name(std::function<void(T1)> handler);
#define VELMAR_CALLBACK2(name, T1, a1, T2, a2) \
    Q_INVOKABLE void name(T1 a1, T2 a2);       \
    void on_##name(std::function<void(T1, T2)> handler);
#define VELMAR_CALLBACK3(name, T1, a1, T2, a2, T3, a3) \
    Q_INVOKABLE void name(T1 a1, T2 a2, T3 a3);        \
    void on_##name(std::function<void(T1, T2, T3)> handler);
#define VELMAR_CALLBACK4(name, T1, a1, T2, a2, T3, a3, T4, a4) \
    Q_INVOKABLE void name(T1 a1, T2 a2, T3 a3, T4 a4);         \
    void on_##name(std::function<void(T1, T2, T3, T4)> handler);
#include "window/callbacks.def"
#undef VELMAR_CALLBACK0
#undef VELMAR_CALLBACK1
#undef VELMAR_CALLBACK2
#undef VELMAR_CALLBACK3
#undef VELMAR_CALLBACK4

    // The look-up card's own two requests (the program registers nothing
    // here): close raises wiki_closed while the Wikipedia card is open,
    // else dict_closed; step asks for page `page` of the card: wiki_stepped
    // with the step from `wiki_page`, or dict_paged with the page itself.
    // `wiki_open` is read when the request comes.
    Q_INVOKABLE void close_lookup();
    Q_INVOKABLE void step_lookup(int page);

private:
    WindowModel* model_;
#define VELMAR_CALLBACK0(name) std::function<void()> name##_;
#define VELMAR_CALLBACK1(name, T1, a1) std::function<void(T1)> name##_;
#define VELMAR_CALLBACK2(name, T1, a1, T2, a2) std::function<void(T1, T2)> name##_;
#define VELMAR_CALLBACK3(name, T1, a1, T2, a2, T3, a3) std::function<void(T1, T2, T3)> name##_;
#define VELMAR_CALLBACK4(name, T1, a1, T2, a2, T3, a3, T4, a4) std::function<void(T1, T2, T3, T4)> name##_;
#include "window/callbacks.def"
#undef VELMAR_CALLBACK0
#undef VELMAR_CALLBACK1
#undef VELMAR_CALLBACK2
#undef VELMAR_CALLBACK3
#undef VELMAR_CALLBACK4
};

class WindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the reader window makes its model")

// moc reads each included file once, so the one inclusion of each table
// that moc sees declares everything moc needs of a property: the property,
// its change signal, its getter and its setter.
#define VELMAR_DECLARE(type, name)                                                \
    Q_PROPERTY(type name READ get_##name WRITE set_##name NOTIFY name##_changed) \
    Q_SIGNALS:                                                                   \
    void name##_changed();                                                       \
                                                                                 \
public:                                                                          \
    type get_##name() const { return name##_; }                                  \
    void set_##name(type value);
#define VELMAR_TEXT(name, def) VELMAR_DECLARE(QString, name)
#define VELMAR_LENGTH(name, def) VELMAR_DECLARE(float, name)
#define VELMAR_INT(name, def) VELMAR_DECLARE(int, name)
#define VELMAR_FLOAT(name, def) VELMAR_DECLARE(float, name)
#define VELMAR_BOOL(name, def) VELMAR_DECLARE(bool, name)
#define VELMAR_IMAGE(name) VELMAR_DECLARE(QImage, name)
#define VELMAR_TEXTS(name) VELMAR_DECLARE(QStringList, name)
#define VELMAR_ROWS(Record, name)                                                        \
    Q_PROPERTY(velmar_reader::readerui::RowList* name READ get_##name NOTIFY name##_changed) \
    Q_SIGNALS:                                                                           \
    void name##_changed();                                                               \
                                                                                         \
public:                                                                                  \
    RowList* get_##name() { return &name##_; }                                           \
    const std::vector<Record>& name##_list() const { return name##_.rows(); }           \
    void set_##name(std::vector<Record> rows);
#define VELMAR_DERIVED(type, name)                              \
    Q_PROPERTY(type name READ get_##name NOTIFY name##_changed) \
    Q_SIGNALS:                                                  \
    void name##_changed();                                      \
                                                                \
public:                                                         \
    type get_##name() const { return name##_; }
#include "window/properties.def"
#include "window/derived.def"
#undef VELMAR_TEXT
#undef VELMAR_LENGTH
#undef VELMAR_INT
#undef VELMAR_FLOAT
#undef VELMAR_BOOL
#undef VELMAR_IMAGE
#undef VELMAR_TEXTS
#undef VELMAR_ROWS
#undef VELMAR_DERIVED
#undef VELMAR_DECLARE

    // The preferred width of the window's measuring text for `probe_text`:
    // written by that text's binding, read by the reader.
    Q_PROPERTY(float probe_width READ get_probe_width WRITE set_probe_width NOTIFY probe_width_changed)
    Q_PROPERTY(velmar_reader::readerui::WindowCallbacks* raise READ raise CONSTANT)

public:
    explicit WindowModel(QObject* parent = nullptr);
    ~WindowModel() override;

    WindowCallbacks* raise() noexcept { return &callbacks_; }

    void begin_batch() noexcept { ++batch_depth_; }
    void end_batch();

    // Every property, public and derived, by number (the change tracking's
    // index).
    enum class Prop : int {
#define VELMAR_TEXT(name, def) name,
#define VELMAR_LENGTH(name, def) name,
#define VELMAR_INT(name, def) name,
#define VELMAR_FLOAT(name, def) name,
#define VELMAR_BOOL(name, def) name,
#define VELMAR_IMAGE(name) name,
#define VELMAR_TEXTS(name) name,
#define VELMAR_ROWS(Record, name) name,
#define VELMAR_DERIVED(type, name) name,
#include "window/properties.def"
#include "window/derived.def"
#undef VELMAR_TEXT
#undef VELMAR_LENGTH
#undef VELMAR_INT
#undef VELMAR_FLOAT
#undef VELMAR_BOOL
#undef VELMAR_IMAGE
#undef VELMAR_TEXTS
#undef VELMAR_ROWS
#undef VELMAR_DERIVED
        probe_width,
        count_
    };
    static constexpr int kPropCount = static_cast<int>(Prop::count_);


    // Brings the measuring text up to date with a `probe_text` written
    // inside a batch before it answers.
    float get_probe_width();
    void set_probe_width(float width);

signals:
    void probe_width_changed();

private:
    void changed(Prop prop);
    void flush();
    void recompute_derived();
    void announce(Prop prop);

#define VELMAR_TEXT(name, def) QString name##_ = QStringLiteral(def);
#define VELMAR_LENGTH(name, def) float name##_ = def;
#define VELMAR_INT(name, def) int name##_ = def;
#define VELMAR_FLOAT(name, def) float name##_ = def;
#define VELMAR_BOOL(name, def) bool name##_ = def;
#define VELMAR_IMAGE(name) QImage name##_;
#define VELMAR_TEXTS(name) QStringList name##_;
#define VELMAR_ROWS(Record, name) RowListOf<Record> name##_{this};
#define VELMAR_DERIVED(type, name) type name##_{};
#include "window/properties.def"
#include "window/derived.def"
#undef VELMAR_TEXT
#undef VELMAR_LENGTH
#undef VELMAR_INT
#undef VELMAR_FLOAT
#undef VELMAR_BOOL
#undef VELMAR_IMAGE
#undef VELMAR_TEXTS
#undef VELMAR_ROWS
#undef VELMAR_DERIVED
    float probe_width_ = 0;

    WindowCallbacks callbacks_{this};
    std::bitset<kPropCount> pending_;
    int batch_depth_ = 0;
    bool flushing_ = false;
};

}  // namespace velmar_reader::readerui
