#include "velmar_ui/toolkit/host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFocusEvent>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineF>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <QStyleHints>

#include "dispatcher.h"
#include "orvell_platform_linux/log.h"
#include "relay.h"
#include "velmar_ui/toolkit/fonts.h"

VELMAR_UI_QML_MODULE(Velmar_Ui);

// QtQuick's render control keeps the scene graph's context in a static of
// its own and deletes it when the application ends, but the software
// adaptation hands out one context for the process and never forgets it: a
// second application (a second start in one process, as a test program
// makes) is given the deleted one and crashes on its first call. The
// deletion is a cleanup routine that QtQuick exports; the host takes it off
// the application's list, so the one context lives as long as the process.
class QQuickRenderControlPrivate {
public:
    static void cleanup();
};

namespace velmar_ui::toolkit {

using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace {

Host* g_host = nullptr;
std::string g_log_tag = "velmar-ui";

void log_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
    orvell_platform_linux::log::say(g_log_tag + ": qt: " + message.toStdString());
    if (type == QtFatalMsg) std::abort();
}

std::string errors_text(const QList<QQmlError>& errors) {
    std::string text;
    for (const auto& e : errors) {
        if (!text.empty()) text += "; ";
        text += e.toString().toStdString();
    }
    return text.empty() ? std::string("unknown error") : text;
}

QString qstring(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// One JavaScript function connects any signal to a SignalRelay; QML turns
// the signal's arguments into JavaScript values and the relay receives them
// as a list, whatever the signal's parameter types.
constexpr const char* kConnector =
    "(function(object, name, relay) {"
    "  object[name].connect(function() { relay.fire(Array.prototype.slice.call(arguments)); });"
    "})";

// The schemes a text or a link could ask Qt to open.
constexpr const char* kUrlSchemes[] = {"http", "https", "file", "mailto", "ftp", "tel", "sms", "data"};

// The window is rendered into our own frame: no display server, no GL. Qt
// reads which platform from the environment. Setting a variable that is
// not there yet moves the environment's table, and a thread that reads the
// environment meanwhile (a library's, a test's own) reads freed memory and
// crashes; so the variables are set as the program starts, before main and
// before any thread, and Host::create finds them set and changes nothing.
void use_offscreen_platform() {
    const auto put = [](const char* name, const char* value) {
        const char* now = std::getenv(name);
        if (!now || std::strcmp(now, value) != 0) ::setenv(name, value, 1);
    };
    put("QT_QPA_PLATFORM", "offscreen");
    put("QT_QPA_OFFSCREEN_NO_GLX", "1");
}

[[maybe_unused]] const bool kOffscreenAtStart = (use_offscreen_platform(), true);

}  // namespace

struct Host::State {
    HostOptions options;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    // QGuiApplication keeps references to these for its whole life.
    int argc = 1;
    char arg0[16] = "velmar-ui";
    char* argv[2] = {arg0, nullptr};

    Dispatcher* dispatcher = nullptr;  // owned by the application
    std::unique_ptr<QGuiApplication> app;
    QAnimationDriver* animations = nullptr;  // child of the application
    UrlSink* url_sink = nullptr;             // child of the application
    std::unique_ptr<QQuickRenderControl> control;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQmlEngine> engine;
    QJSValue connector;

    QQuickItem* root = nullptr;
    bool root_sized_by_host = false;

    frame::FrameView frame;
    double scale = 1.0;
    std::optional<QImage> image;
    QImage scratch{1, 1, QImage::Format_RGB16};
    frame::Pixels shadow;  // the frame as last reported (none before the first render)
    bool shadow_valid = false;
    // Rows a render left to the caller, which the shadow does not hold yet:
    // taken from the frame before any render that compares them.
    int unsynced_top = 0, unsynced_bottom = 0;
    bool full_repaint = true;
    bool dirty = true;
    bool rendering = false;

    QPointF pointer;
    // The stamp of the pointer event being delivered, while it is.
    std::optional<std::chrono::steady_clock::time_point> delivering;
    Qt::MouseButtons buttons = Qt::NoButton;
    std::optional<std::int64_t> last_press_ms;
    QPointF last_press_point;
    Qt::MouseButton last_press_button = Qt::NoButton;
    bool last_press_was_double = false;

    ~State() {
        // Items before their window, the window before its render control
        // and engine, all of them before the application.
        delete root;
        root = nullptr;
        connector = QJSValue();
        window.reset();
        engine.reset();
        control.reset();
        for (const char* scheme : kUrlSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        app.reset();
    }

    void mark_dirty() {
        if (!rendering) dirty = true;
    }

    void size_root() {
        if (root && root_sized_by_host) root->setSize(QSizeF(window->width(), window->height()));
    }

    // The window covers the frame: the frame's size over the scale, rounded
    // up (1872 / (1404 / 1264) is 1685.3, so 1686 logical rows).
    void size_window() {
        if (!frame.pixels) return;
        const auto logical = [this](int pixels) {
            return static_cast<int>(std::ceil(static_cast<double>(pixels) / scale - 1e-6));
        };
        const int w = logical(frame.width), h = logical(frame.height);
        if (window->width() != w || window->height() != h) {
            window->resize(w, h);
            window->contentItem()->setSize(QSizeF(w, h));
            size_root();
        }
    }

    // A scaled window paints the frame up to its whole logical pixels
    // times the scale: a last row or column the window covers only in part
    // is left blended with what it held. It takes the window's colour, as
    // everything past the root does.
    void fill_edges() {
        const QSizeF logical = image->deviceIndependentSize();
        const auto covered = [this](double size) {
            return static_cast<int>(std::floor(std::floor(size + 1e-9) * scale + 1e-9));
        };
        const int covered_w = covered(logical.width());
        const int covered_h = covered(logical.height());
        if (covered_w >= frame.width && covered_h >= frame.height) return;
        const QColor c = window->color();
        const auto pixel =
            static_cast<std::uint16_t>(((c.red() >> 3) << 11) | ((c.green() >> 2) << 5) | (c.blue() >> 3));
        for (int y = 0; y < frame.height; ++y) {
            std::uint16_t* row = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride;
            const int from = y >= covered_h ? 0 : std::max(covered_w, 0);
            std::fill(row + std::min(from, frame.width), row + frame.width, pixel);
        }
    }

    QQuickRenderTarget target(QPaintDevice* device) const {
        QQuickRenderTarget t = QQuickRenderTarget::fromPaintDevice(device);
        t.setDevicePixelRatio(scale);
        return t;
    }

    void render_once() {
        control->beginFrame();
        control->sync();
        control->render();
        control->endFrame();
    }
};

Host::Host(std::unique_ptr<State> state) : d_(std::move(state)) {}

Host::~Host() {
    d_.reset();
    g_host = nullptr;
}

Host* Host::instance() noexcept { return g_host; }

Result<std::unique_ptr<Host>> Host::create(const HostOptions& options) {
    if (g_host || QCoreApplication::instance()) {
        return fail(ErrorKind::AlreadyExists, "the toolkit host exists already; a program has one");
    }
    if (options.width <= 0 || options.height <= 0) {
        return fail(ErrorKind::InvalidInput, "the window needs a positive width and height");
    }
    auto state = std::make_unique<State>();
    state->options = options;
    g_log_tag = options.log_tag;
    qInstallMessageHandler(log_qt_message);

    // Set at the program's start already (see use_offscreen_platform).
    use_offscreen_platform();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    auto* dispatcher = new Dispatcher;
    if (!dispatcher->valid()) {
        const int code = errno;
        delete dispatcher;
        return fail(Error::from_errno(code, "cannot create the toolkit's wake descriptor"));
    }
    QCoreApplication::setEventDispatcher(dispatcher);
    state->dispatcher = dispatcher;
    state->app = std::make_unique<QGuiApplication>(state->argc, state->argv);

    QStyleHints* hints = QGuiApplication::styleHints();
    hints->setMouseDoubleClickInterval(500);
    hints->setCursorFlashTime(0);

    state->url_sink = new UrlSink(state->app.get());
    for (const char* scheme : kUrlSchemes) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), state->url_sink, "open");
    }

    const std::string font_dir = options.font_dir.empty() ? fonts::default_dir() : options.font_dir;
    if (auto registered = fonts::register_all(font_dir); !registered) {
        orvell_platform_linux::log::say(options.log_tag + ": " + registered.error().text() +
                                        "; texts fall back to other fonts");
    }
    QGuiApplication::setFont(QFont(QStringLiteral("Noto Sans")));

    state->engine = std::make_unique<QQmlEngine>();
    state->engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    state->connector = state->engine->evaluate(QString::fromLatin1(kConnector));

    state->control = std::make_unique<QQuickRenderControl>();
    qRemovePostRoutine(QQuickRenderControlPrivate::cleanup);
    state->window = std::make_unique<QQuickWindow>(state->control.get());
    state->window->resize(options.width, options.height);
    state->window->contentItem()->setSize(QSizeF(options.width, options.height));
    state->window->setColor(Qt::white);
    State* s = state.get();
    QObject::connect(state->control.get(), &QQuickRenderControl::renderRequested, [s] { s->mark_dirty(); });
    QObject::connect(state->control.get(), &QQuickRenderControl::sceneChanged, [s] { s->mark_dirty(); });
    // Animations advance when the caller's loop says so (process()), and
    // the driver tells whether any run. Installed last, so that nothing the
    // window sets up replaces it.
    state->animations = new QAnimationDriver(state->app.get());
    state->animations->install();

    // The window is never shown; telling it that it has focus is what makes
    // keys reach the focused item.
    QFocusEvent focus_in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(state->window.get(), &focus_in);

    auto host = std::unique_ptr<Host>(new Host(std::move(state)));
    g_host = host.get();
    return host;
}

// ---- window and frame ------------------------------------------------------

Status Host::set_scale(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        return fail(ErrorKind::InvalidInput, "the window's scale must be a positive number");
    }
    State& s = *d_;
    if (scale == s.scale) return {};
    s.scale = scale;
    if (s.image) {
        s.image->setDevicePixelRatio(scale);
        s.window->setRenderTarget(s.target(&*s.image));
    }
    s.scratch.setDevicePixelRatio(scale);
    s.size_window();
    s.full_repaint = true;
    s.shadow_valid = false;
    s.dirty = true;
    return {};
}

double Host::scale() const noexcept { return d_->scale; }

int Host::width() const noexcept { return d_->window->width(); }
int Host::height() const noexcept { return d_->window->height(); }
QQuickWindow* Host::window() const noexcept { return d_->window.get(); }
QQmlEngine* Host::engine() const noexcept { return d_->engine.get(); }
QQuickItem* Host::root() const noexcept { return d_->root; }
const frame::FrameView& Host::frame() const noexcept { return d_->frame; }

Status Host::attach_frame(const frame::FrameView& frame) {
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width) {
        return fail(ErrorKind::InvalidInput,
                    "the frame needs pixels, a positive size and a stride of at least its width");
    }
    d_->frame = frame;
    d_->image.emplace(reinterpret_cast<uchar*>(frame.pixels), frame.width, frame.height,
                      static_cast<qsizetype>(frame.stride) * 2, QImage::Format_RGB16);
    d_->image->setDevicePixelRatio(d_->scale);
    d_->size_window();
    d_->window->setRenderTarget(d_->target(&*d_->image));
    // Written whole by the first render, which takes it as the frame it
    // reported; nothing is read from it before.
    d_->shadow.clear();
    d_->shadow.resize(static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height));
    d_->shadow_valid = false;
    d_->unsynced_top = d_->unsynced_bottom = 0;
    d_->full_repaint = true;
    return {};
}

void Host::detach_frame() noexcept {
    d_->window->setRenderTarget(QQuickRenderTarget());
    d_->image.reset();
    d_->frame = frame::FrameView{};
    d_->shadow.clear();
    d_->shadow_valid = false;
    d_->unsynced_top = d_->unsynced_bottom = 0;
}

void Host::invalidate() noexcept {
    d_->full_repaint = true;
    d_->shadow_valid = false;
    d_->unsynced_top = d_->unsynced_bottom = 0;
}

bool Host::needs_render() const noexcept { return d_->dirty || d_->full_repaint || !d_->shadow_valid; }

void Host::drew_over(const frame::Rect& rect) noexcept {
    State& s = *d_;
    const frame::FrameView& f = s.frame;
    if (!f.pixels || !s.shadow_valid) return;
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.right(), f.width), y1 = std::min(rect.bottom(), f.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(f.stride);
        std::copy(f.pixels + row + x0, f.pixels + row + x1, s.shadow.begin() + static_cast<std::ptrdiff_t>(row + x0));
    }
}

std::span<std::uint16_t> Host::shadow() noexcept {
    State& s = *d_;
    if (!s.frame.pixels || !s.shadow_valid) return {};
    return s.shadow;
}

Result<frame::Damage> Host::render() { return render_rows(0, 0); }

Result<frame::Damage> Host::render_leaving(int top, int bottom) { return render_rows(top, bottom); }

Result<frame::Damage> Host::render_rows(int top, int bottom) {
    State& s = *d_;
    if (!s.frame.pixels) return fail(ErrorKind::InvalidInput, "no frame is attached to the window");
    const frame::FrameView& f = s.frame;
    top = std::clamp(top, 0, f.height);
    bottom = std::clamp(bottom, top, f.height);
    const auto row_at = [&](int y) { return static_cast<std::ptrdiff_t>(y) * f.stride; };
    // Rows the caller drew after the last render become the comparison's
    // before anything is painted now, unless they are left again.
    if (s.unsynced_bottom > s.unsynced_top && (s.unsynced_top != top || s.unsynced_bottom != bottom)) {
        if (s.shadow_valid)
            std::copy(f.pixels + row_at(s.unsynced_top), f.pixels + row_at(s.unsynced_bottom),
                      s.shadow.begin() + row_at(s.unsynced_top));
        s.unsynced_top = s.unsynced_bottom = 0;
    }
    const auto leave = [&] {
        if (bottom > top) {
            s.unsynced_top = top;
            s.unsynced_bottom = bottom;
        }
    };
    if (!needs_render()) {
        leave();
        return frame::Damage{};
    }
    s.rendering = true;
    s.dirty = false;
    s.control->polishItems();
    if (s.full_repaint) {
        // The software scene graph repaints only what changed and trusts the
        // frame to hold the rest. A target of another size is the public way
        // to make it repaint everything: one pass into a single scratch
        // pixel, and the next pass into the frame is whole.
        s.window->setRenderTarget(s.target(&s.scratch));
        s.render_once();
        s.window->setRenderTarget(s.target(&*s.image));
        s.full_repaint = false;
    }
    s.render_once();
    s.rendering = false;
    if (s.scale != 1.0) s.fill_edges();

    if (!s.shadow_valid) {
        std::copy(f.pixels, f.pixels + s.shadow.size(), s.shadow.begin());
        s.shadow_valid = true;
        leave();
        frame::Damage all;
        all.bounds = frame::Rect{0, 0, f.width, f.height};
        all.rects.push_back(all.bounds);
        return all;
    }
    if (bottom <= top) return frame::changed_region(s.shadow.data(), f.pixels, f.width, f.height, f.stride, true);
    // Only the rows around the caller's.
    frame::Damage damage = frame::changed_region(s.shadow.data(), f.pixels, f.width, top, f.stride, true);
    frame::Damage below = frame::changed_region(s.shadow.data() + row_at(bottom), f.pixels + row_at(bottom), f.width,
                                                f.height - bottom, f.stride, true);
    for (frame::Rect r : below.rects) {
        r.y += bottom;
        damage.rects.push_back(r);
        damage.bounds = frame::united(damage.bounds, r);
    }
    leave();
    return damage;
}

// ---- the root component ----------------------------------------------------

Status Host::adopt_root(QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        return fail(ErrorKind::InvalidInput, "the root component is not an Item");
    }
    unload();
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    d_->root = item;
    item->setParentItem(d_->window->contentItem());
    d_->root_sized_by_host = item->width() <= 0 && item->height() <= 0;
    d_->size_root();
    d_->dirty = true;
    // A tap on the old root and one on the new are not a double click.
    d_->last_press_ms.reset();
    return {};
}

namespace {

Result<QObject*> create_from(QQmlComponent& component, const QVariantMap& initial) {
    if (component.isError()) return fail(ErrorKind::InvalidData, errors_text(component.errors()));
    QObject* object = component.createWithInitialProperties(initial);
    if (!object) return fail(ErrorKind::InvalidData, errors_text(component.errors()));
    return object;
}

}  // namespace

Status Host::load_url(const QUrl& url, const QVariantMap& initial) {
    QQmlComponent component(d_->engine.get(), url, QQmlComponent::PreferSynchronous);
    auto object = create_from(component, initial);
    if (!object) return fail(object.error().with_context("cannot load " + url.toString().toStdString()));
    return adopt_root(*object);
}

Status Host::load_text(std::string_view qml, const QVariantMap& initial) {
    QQmlComponent component(d_->engine.get());
    component.setData(QByteArray(qml.data(), static_cast<qsizetype>(qml.size())),
                      QUrl(QStringLiteral("qrc:/velmar-ui/inline/Scene.qml")));
    auto object = create_from(component, initial);
    if (!object) return fail(object.error().with_context("cannot load the QML text"));
    return adopt_root(*object);
}

Status Host::load(std::string_view uri, std::string_view type, const QVariantMap& initial) {
    // A QML type of the module is found through the module's compiled-in
    // qmldir, so its compiled code is used as it is.
    QString folder = QStringLiteral("/qt/qml/") + qstring(uri).replace(QLatin1Char('.'), QLatin1Char('/'));
    QFile qmldir(QStringLiteral(":") + folder + QStringLiteral("/qmldir"));
    if (qmldir.open(QIODevice::ReadOnly)) {
        const QString wanted = qstring(type);
        while (!qmldir.atEnd()) {
            const QStringList words = QString::fromUtf8(qmldir.readLine()).simplified().split(QLatin1Char(' '));
            if (words.size() == 3 && words[0] == wanted && words[2].endsWith(QLatin1String(".qml"))) {
                return load_url(QUrl(QStringLiteral("qrc:") + folder + QLatin1Char('/') + words[2]), initial);
            }
        }
    }
    // Types written in C++ have no file: instantiate them through an import.
    const std::string text = "import " + std::string(uri) + "\n" + std::string(type) + " {}\n";
    if (auto loaded = load_text(text, initial); !loaded) {
        return fail(ErrorKind::NotFound,
                    "cannot load " + std::string(type) + " of " + std::string(uri) + ": " + loaded.error().text());
    }
    return {};
}

void Host::unload() noexcept {
    if (!d_->root) return;
    delete d_->root;
    d_->root = nullptr;
    d_->root_sized_by_host = false;
    d_->dirty = true;
    // Pointer grabs and hover of the old items are gone with them.
    d_->buttons = Qt::NoButton;
}

Result<QVariant> Host::property(std::string_view name) const {
    if (!d_->root) return fail(ErrorKind::InvalidInput, "no root component is loaded");
    QQmlProperty p(d_->root, qstring(name));
    if (!p.isValid()) return fail(ErrorKind::NotFound, "the root has no property " + std::string(name));
    return p.read();
}

Status Host::set_property(std::string_view name, const QVariant& value) {
    if (!d_->root) return fail(ErrorKind::InvalidInput, "no root component is loaded");
    QQmlProperty p(d_->root, qstring(name));
    if (!p.isValid()) return fail(ErrorKind::NotFound, "the root has no property " + std::string(name));
    if (!p.write(value)) {
        return fail(ErrorKind::InvalidInput, "cannot write the root's property " + std::string(name));
    }
    return {};
}

Status Host::on(std::string_view name, Callback callback) {
    if (!d_->root) return fail(ErrorKind::InvalidInput, "no root component is loaded");
    return on(d_->root, name, std::move(callback));
}

Status Host::on(QObject* object, std::string_view name, Callback callback) {
    if (!object) return fail(ErrorKind::InvalidInput, "no object to connect to");
    const QMetaObject* meta = object->metaObject();
    bool found = false;
    for (int i = 0; i < meta->methodCount() && !found; ++i) {
        const QMetaMethod m = meta->method(i);
        found = m.methodType() == QMetaMethod::Signal && m.name() == QByteArray(name.data(), name.size());
    }
    if (!found) return fail(ErrorKind::NotFound, "no signal " + std::string(name) + " to connect to");
    auto* relay = new SignalRelay(std::move(callback), object);
    QJSValue result =
        d_->connector.call({d_->engine->newQObject(object), QJSValue(qstring(name)), d_->engine->newQObject(relay)});
    if (result.isError()) {
        delete relay;
        return fail(ErrorKind::InvalidInput,
                    "cannot connect to " + std::string(name) + ": " + result.toString().toStdString());
    }
    return {};
}

// ---- input -----------------------------------------------------------------

std::int64_t Host::ms_at(Moment at) const noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

Host::Moment Host::input_time() const { return d_->delivering.value_or(std::chrono::steady_clock::now()); }

void Host::send_mouse(int type, QPointF point, Qt::MouseButton button, Moment at) {
    QMouseEvent event(static_cast<QEvent::Type>(type), point, point, point, button, d_->buttons, Qt::NoModifier);
    event.setTimestamp(static_cast<quint64>(ms_at(at)));
    // A callback the event raises may deliver another: each sees its own.
    const auto outer = std::exchange(d_->delivering, at);
    QCoreApplication::sendEvent(d_->window.get(), &event);
    d_->delivering = outer;
}

void Host::pointer_move(QPointF point, std::optional<Moment> at) {
    d_->pointer = point;
    send_mouse(QEvent::MouseMove, point, Qt::NoButton, at.value_or(std::chrono::steady_clock::now()));
}

void Host::pointer_press(QPointF point, Qt::MouseButton button, std::optional<Moment> at) {
    State& s = *d_;
    s.pointer = point;
    s.buttons |= button;
    const Moment when = at.value_or(std::chrono::steady_clock::now());
    const std::int64_t now = ms_at(when);
    // The application object only makes double clicks of the events its
    // platform delivers; ours come from the caller, so the rule is here: a
    // second press of the same button, soon enough and near enough, and
    // never a third one in a row.
    const bool is_double =
        s.last_press_ms && !s.last_press_was_double && button == s.last_press_button &&
        now - *s.last_press_ms < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        QLineF(point, s.last_press_point).length() <= QGuiApplication::styleHints()->mouseDoubleClickDistance();
    send_mouse(QEvent::MouseButtonPress, point, button, when);
    if (is_double) send_mouse(QEvent::MouseButtonDblClick, point, button, when);
    s.last_press_ms = now;
    s.last_press_point = point;
    s.last_press_button = button;
    s.last_press_was_double = is_double;
}

void Host::pointer_release(QPointF point, Qt::MouseButton button, std::optional<Moment> at) {
    d_->pointer = point;
    d_->buttons &= ~Qt::MouseButtons(button);
    send_mouse(QEvent::MouseButtonRelease, point, button, at.value_or(std::chrono::steady_clock::now()));
}

void Host::pointer_exit() {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(d_->window.get(), &leave);
}

void Host::cancel_press() {
    const QPointF away(-1000, -1000);
    pointer_move(away);
    pointer_release(away);
    pointer_exit();
}

void Host::touch(TouchPhase phase, QPointF point, std::optional<Moment> at) {
    switch (phase) {
        case TouchPhase::Down:
            pointer_move(point, at);
            pointer_press(point, Qt::LeftButton, at);
            break;
        case TouchPhase::Move:
            pointer_move(point, at);
            break;
        case TouchPhase::Up:
            pointer_release(point, Qt::LeftButton, at);
            pointer_exit();
            break;
    }
}

bool Host::key(int qt_key, bool pressed, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, qt_key, modifiers, text);
    // No clipboard: what a text field would copy or paste goes nowhere.
    if (event.matches(QKeySequence::Copy) || event.matches(QKeySequence::Cut) || event.matches(QKeySequence::Paste)) {
        return false;
    }
    event.setAccepted(false);
    QCoreApplication::sendEvent(d_->window.get(), &event);
    return event.isAccepted();
}

// ---- the caller's loop -----------------------------------------------------

bool Host::process() {
    bool did = d_->dispatcher->processEvents(QEventLoop::AllEvents);
    if (d_->animations->isRunning()) {
        d_->animations->advance();
        QCoreApplication::sendPostedEvents();
        did = true;
    }
    return did;
}

std::optional<std::chrono::milliseconds> Host::time_to_next_timer() const {
    return d_->dispatcher->time_to_next_timer();
}

bool Host::animations_running() const noexcept { return d_->animations->isRunning(); }

std::optional<int> Host::wait_bound_ms() const {
    std::optional<int> bound;
    if (auto next = time_to_next_timer()) bound = static_cast<int>(std::min<std::int64_t>(next->count(), 1 << 30));
    if (animations_running())
        bound = std::min(bound.value_or(d_->options.animation_step_ms), d_->options.animation_step_ms);
    return bound;
}

int Host::wake_fd() const noexcept { return d_->dispatcher->wake_fd(); }

std::vector<std::pair<int, short>> Host::socket_fds() const { return d_->dispatcher->socket_fds(); }

std::int64_t Host::elapsed_ms() const noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - d_->started)
        .count();
}

}  // namespace velmar_ui::toolkit
