// ReaderWindow: the reader's one window, built on the toolkit host.
//
//     auto host = velmar_ui::toolkit::Host::create(options);   // the UI platform
//     host->attach_frame(frame);                                // sized to the panel
//     auto window = readerui::ReaderWindow::create();            // loads the root
//     velmar_reader::app::wire(*window, queue);                  // one handler each
//     {
//         auto batch = window->batch();                          // one publish
//         window->set_bars_shown(true);
//         window->set_open_panel(QStringLiteral("aa"));
//     }                                                          // announced here
//     host->process(); host->render();                           // the loop draws
//
// The handle is counted: copies share one window, which lives while a
// handle holds it; the host only shows it. Each property of properties.def
// has set_NAME and get_NAME here (texts as QString, lengths as float, lists
// as vectors of rows), each derived property get_NAME, each callback
// on_NAME (one handler; a new one replaces the old).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>
#include <QStringList>

#include "orvell_platform/error.h"
#include "velmar_ui/toolkit/frame.h"
#include "window/rows.h"
#include "window/window_model.h"

class QQuickItem;

namespace velmar_reader::readerui {

class Appearance;

class ReaderWindow {
public:
    // Builds the window into the process's toolkit host (the UI platform):
    // the model with every default, the globals, the root and the children
    // whose conditions hold for the defaults. Fails, building nothing, when
    // no host exists or the root cannot be made.
    static orvell_platform::Result<ReaderWindow> create();

    // Announces the writes made while it lives together when it goes.
    class Batch {
    public:
        explicit Batch(WindowModel* model) : model_(model) { model_->begin_batch(); }
        ~Batch() {
            if (model_) model_->end_batch();
        }
        Batch(Batch&& other) noexcept : model_(other.model_) { other.model_ = nullptr; }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        Batch& operator=(Batch&&) = delete;

    private:
        WindowModel* model_;
    };
    Batch batch() const { return Batch(model_); }

#define VELMAR_ACCESS(type, name)                                         \
    void set_##name(const type& value) const { model_->set_##name(value); } \
    type get_##name() const { return model_->get_##name(); }
#define VELMAR_TEXT(name, def) VELMAR_ACCESS(QString, name)
#define VELMAR_LENGTH(name, def) VELMAR_ACCESS(float, name)
#define VELMAR_INT(name, def) VELMAR_ACCESS(int, name)
#define VELMAR_FLOAT(name, def) VELMAR_ACCESS(float, name)
#define VELMAR_BOOL(name, def) VELMAR_ACCESS(bool, name)
#define VELMAR_IMAGE(name) VELMAR_ACCESS(QImage, name)
#define VELMAR_TEXTS(name) VELMAR_ACCESS(QStringList, name)
#define VELMAR_ROWS(Record, name)                                                         \
    void set_##name(std::vector<Record> rows) const { model_->set_##name(std::move(rows)); } \
    const std::vector<Record>& get_##name() const { return model_->name##_list(); }
#define VELMAR_DERIVED(type, name) \
    type get_##name() const { return model_->get_##name(); }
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
#undef VELMAR_ACCESS

    // The width `probe_text` takes on the panel in the measuring text's face
    // ("Noto Sans" 34, or its bold face while `probe_bold`).
    float get_probe_width() const { return model_->get_probe_width(); }

#define VELMAR_CALLBACK0(name) \
    void on_##name(std::function<void()> h) const { model_->raise()->on_##name(std::move(h)); }
#define VELMAR_CALLBACK1(name, T1, a1) \
    void on_##name(std::function<void(T1)> h) const { model_->raise()->on_##name(std::move(h)); }
#define VELMAR_CALLBACK2(name, T1, a1, T2, a2) \
    void on_##name(std::function<void(T1, T2)> h) const { model_->raise()->on_##name(std::move(h)); }
#define VELMAR_CALLBACK3(name, T1, a1, T2, a2, T3, a3) \
    void on_##name(std::function<void(T1, T2, T3)> h) const { model_->raise()->on_##name(std::move(h)); }
#define VELMAR_CALLBACK4(name, T1, a1, T2, a2, T3, a3, T4, a4) \
    void on_##name(std::function<void(T1, T2, T3, T4)> h) const { model_->raise()->on_##name(std::move(h)); }
#include "window/callbacks.def"
#undef VELMAR_CALLBACK0
#undef VELMAR_CALLBACK1
#undef VELMAR_CALLBACK2
#undef VELMAR_CALLBACK3
#undef VELMAR_CALLBACK4

    // The parts of the panel that change while the user types, read after a
    // publish so key presses can be refreshed quickly: none without the
    // keyboard; else the keyboard from `keyboard_top` + 1 to the bottom,
    // and the note editor's text box, or on the search sheet its field.
    // Whole pixels, rounded outwards.
    std::vector<velmar_ui::toolkit::Rect> fast_refresh_areas() const;

    WindowModel* model() const noexcept { return model_; }
    WindowCallbacks* callbacks() const noexcept { return model_->raise(); }
    // The root item in the host's window; null once the host dropped it.
    QQuickItem* root() const;
    // The window's ink-and-paper switch.
    Appearance* appearance() const;

private:
    struct Shared;
    explicit ReaderWindow(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    WindowModel* model_ = nullptr;
};

}  // namespace velmar_reader::readerui
