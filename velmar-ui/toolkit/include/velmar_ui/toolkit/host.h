// The Qt Quick host every program's screens run on.
//
// A program has one Host. It owns the Qt application object (on the
// `offscreen` platform, chosen here before the object exists), a QML engine,
// a QQuickRenderControl with the software scene graph and the one window,
// sized to the panel in logical pixels (one logical pixel is one panel
// pixel). The window renders into an RGB565 frame that the caller owns.
//
// The program's own event loop drives everything from outside; the host
// never blocks and never runs a loop:
//
//     host.touch(TouchPhase::Down, x, y);       // input, as it arrives
//     host.process();                          // posted events, due timers, animations
//     auto damage = host.render();             // repaint what changed
//     ... send damage->rects to the panel ...
//     poll({input fds, host.wake_fd()}, host.wait_bound_ms().value_or(-1));
//
// Fixed here for every program: a 500 ms double-click interval, a text
// cursor that does not blink (each blink would cost a panel update), no
// clipboard (the standard copy, cut and paste keys are dropped), no opening
// of addresses, and Qt's log lines on standard error through the system's
// log line.
//
// Everything runs on the thread that created the host. Another thread may
// post Qt events to objects of that thread; the host's wake descriptor then
// becomes readable so the caller's wait ends.
//
// Root components are QML Items (not Windows): the host places the root in
// its window and, when the root does not size itself, gives it the window's
// size.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QPointF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <Qt>

#include "orvell_platform/error.h"
#include "velmar_ui/panel/frame.h"

class QObject;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// Keeps a QML module that is built into a static library (NO_PLUGIN) in the
// program: nothing else refers to the object file that registers its types,
// so the linker would drop it. `ident` is the module's URI with the dots
// written as underscores (Velmar.Ui.Demo -> Velmar_Ui_Demo). Use it once, at
// namespace scope, in a file of the program.
#define VELMAR_UI_QML_MODULE(ident)           \
    extern void qml_register_types_##ident(); \
    [[gnu::used]] static void (*const velmar_ui_keep_##ident)() = &qml_register_types_##ident

namespace velmar_ui::toolkit {

using orvell_platform::Result;
using orvell_platform::Status;

// How one touch reaches the window: down is a pointer move to the point and a
// left-button press there, move is a pointer move, up is a left-button release
// at the point followed by the pointer leaving the window.
enum class TouchPhase { Down = 0, Move = 1, Up = 2 };

struct HostOptions {
    // The window's size in logical pixels until a frame of another size is
    // attached.
    int width = 1404;
    int height = 1872;
    // The tag of Qt's log lines ("velmar-reader" gives "velmar-reader: qt: ...").
    std::string log_tag = "velmar-ui";
    // Where the Noto fonts the screens name are registered from; empty: the
    // VELMAR_FONT_DIR environment variable, else the system's Noto folder.
    std::string font_dir = {};
    // While animations run, how often the caller's loop should come back.
    int animation_step_ms = 16;
};

// Calls of a callback: the signal's arguments, in order, as QML gives them
// (numbers as double or int, texts as QString, booleans as bool).
using Callback = std::function<void(const QVariantList& args)>;

class Host {
public:
    // Creates the one host of the process. Fails when a host or a Qt
    // application object already exists.
    static Result<std::unique_ptr<Host>> create(const HostOptions& options = {});
    // The host of the process, or null.
    static Host* instance() noexcept;

    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- window and frame ------------------------------------------------

    int width() const noexcept;
    int height() const noexcept;

    // Frame pixels per logical pixel of the window (1 unless set). A
    // window laid out for another width than the panel's (the session's
    // 1264 on a 1404 panel) draws scaled by it: the window's size becomes
    // the frame's divided by the scale, and input points are the window's
    // logical points (a caller with panel points divides them by it).
    // Takes effect at once; the next render repaints the whole frame.
    Status set_scale(double scale);
    double scale() const noexcept;

    // Attaches the caller's RGB565 frame; the window takes the frame's size.
    // The next render repaints the whole frame and reports all of it as
    // changed. The frame must stay valid until it is detached or another is
    // attached.
    Status attach_frame(const frame::FrameView& frame);
    void detach_frame() noexcept;
    const frame::FrameView& frame() const noexcept;

    // Forgets what the frame holds (the caller drew over it): the next render
    // repaints and reports the whole frame.
    void invalidate() noexcept;

    // The caller wrote these frame pixels itself (a page band drawn past
    // the window): they become what the next render compares against, so
    // they are not reported as the window's own change.
    void drew_over(const frame::Rect& rect) noexcept;
    // What the next render compares against, laid out as the frame (stride
    // pixels a row), for a caller that writes a band of the frame and the
    // same pixels here in one pass, in place of drew_over. Empty while the
    // host has no comparison (the next render reports the whole frame).
    std::span<std::uint16_t> shadow() noexcept;

    // True when something changed since the last render.
    bool needs_render() const noexcept;

    // Brings the window's items up to date, repaints what changed into the
    // frame and reports the pixels that differ from the previous rendering.
    // With nothing changed it paints nothing and reports nothing.
    Result<frame::Damage> render();
    // The same, leaving the frame's rows [top, bottom) to the caller, who
    // writes them itself right after (a page band drawn past the window):
    // they are neither compared nor reported, so the comparison costs only
    // the rows around them, and what the caller leaves there is what a
    // later render compares against. For a frame in which the window shows
    // nothing of its own over those rows: a paint of the window's into them
    // now is not seen (the caller writes over it). A render that must report
    // the whole frame (the first, or after invalidate) still does.
    Result<frame::Damage> render_leaving(int top, int bottom);

    // ---- the root component ----------------------------------------------

    // Loads a type of a QML module compiled into the program (`uri` such as
    // "Velmar.Ui", `type` such as "TouchArea"), with initial (and required)
    // properties. Replaces the current root.
    Status load(std::string_view uri, std::string_view type, const QVariantMap& initial = {});
    // Loads a component from a compiled-in address ("qrc:/qt/qml/...").
    Status load_url(const QUrl& url, const QVariantMap& initial = {});
    // Loads a component from QML text; for tests and tools only (programs
    // load compiled components).
    Status load_text(std::string_view qml, const QVariantMap& initial = {});
    // Destroys the root component.
    void unload() noexcept;

    QQuickItem* root() const noexcept;
    QQuickWindow* window() const noexcept;
    QQmlEngine* engine() const noexcept;

    // Reads and writes a property of the root by name.
    Result<QVariant> property(std::string_view name) const;
    Status set_property(std::string_view name, const QVariant& value);

    // Calls `callback` each time the root (or `object`) raises the signal
    // `name`; the connection lives as long as the object.
    Status on(std::string_view name, Callback callback);
    Status on(QObject* object, std::string_view name, Callback callback);

    // ---- input, in logical window coordinates ---------------------------
    //
    // `at` is when the finger did it: the input event's stamp (on the
    // monotonic clock), not when the loop got round to it; none: now. The
    // window's events carry it as their time, double taps are told from
    // it, and a callback the event raises reads it with input_time(), so a
    // hold is as long as the finger made it however late the loop is.

    using Moment = std::chrono::steady_clock::time_point;
    void pointer_move(QPointF point, std::optional<Moment> at = {});
    void pointer_press(QPointF point, Qt::MouseButton button = Qt::LeftButton, std::optional<Moment> at = {});
    void pointer_release(QPointF point, Qt::MouseButton button = Qt::LeftButton, std::optional<Moment> at = {});
    // The pointer left the window: hover ends everywhere.
    void pointer_exit();
    // Ends the press in progress without a tap: the release goes far off
    // the window, then the pointer leaves, so nothing under the finger
    // fires (a swipe that began on a control).
    void cancel_press();
    void touch(TouchPhase phase, QPointF point, std::optional<Moment> at = {});
    // When the pointer event being delivered happened, for the callbacks
    // it raises; outside a delivery, now.
    Moment input_time() const;
    // A key press or release (Qt::Key_*); `text` is what the key types.
    // Returns whether the window took it; clipboard keys are never delivered.
    bool key(int qt_key, bool pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});

    // ---- the caller's loop -----------------------------------------------

    // Runs what Qt has due: posted events and deferred deletions, timers that
    // are due, ready socket notifiers and one step of running animations.
    // Never blocks. Returns whether anything was done.
    bool process();
    // Time until Qt's next timer is due (zero when one is overdue); none when
    // no timer is registered.
    std::optional<std::chrono::milliseconds> time_to_next_timer() const;
    // True while animations run (they advance on each process()).
    bool animations_running() const noexcept;
    // How long the caller may wait before calling process() again: the next
    // timer, or the animation step while animations run; none: until input.
    std::optional<int> wait_bound_ms() const;
    // Readable when another thread posted work for the host's thread;
    // process() empties it.
    int wake_fd() const noexcept;
    // Descriptors of Qt's socket notifiers (rarely any) with poll() event
    // masks, to be waited on with the caller's own.
    std::vector<std::pair<int, short>> socket_fds() const;

    // Milliseconds since the host was created (monotonic clock).
    std::int64_t elapsed_ms() const noexcept;

private:
    struct State;
    explicit Host(std::unique_ptr<State> state);
    Status adopt_root(QObject* object);
    Result<frame::Damage> render_rows(int top, int bottom);
    void send_mouse(int type, QPointF point, Qt::MouseButton button, Moment at);
    // A moment as milliseconds on the monotonic clock: the window's event
    // times, which a touch stamped before the host existed has too.
    std::int64_t ms_at(Moment at) const noexcept;

    std::unique_ptr<State> d_;
};

}  // namespace velmar_ui::toolkit
