/*
 * Runs QML scenes for tests on one toolkit host shared by the whole process. A Scene owns the
 * 16-bit frame: its factories attach that frame to the host and then load the QML, and its
 * destructor unloads the host again. Properties, signals and touches go through the host or the
 * found item, while pixels are read straight from the frame and so show what the last render()
 * left there. As the host is shared, destroying one Scene unloads it for any other Scene still
 * alive.
 */
#include "velmar_ui/testing/harness.h"

#include <cstdio>
#include <functional>
#include <cstdlib>

#include <QQmlProperty>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace velmar_ui::toolkit::harness {

using orvell_platform::Result;
using orvell_platform::Status;

namespace {

// Null until the first host() call and again after TearDown(). A raw pointer has no destructor to
// run at static destruction, so the host goes only where TearDown() deletes it.
Host* g_host = nullptr;

// Destroys the process's host after the last test, while everything it uses
// still exists (destroying Qt's application object during static
// destruction is not safe).
class HostEnvironment : public ::testing::Environment {
public:
    // Deleting null does nothing, so a run in which no test asked for the host passes through here
    // as well.
    void TearDown() override {
        delete g_host;
        g_host = nullptr;
    }
};

// The variable exists for its initializer, which registers the environment before main() runs the
// tests. GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

}  // namespace

// Creates the host on first use. A reference cannot report a failure, so a host that cannot be
// created ends the whole process with its reason on stderr.
Host& host() {
    if (!g_host) {
        HostOptions options;
        options.log_tag = "test";
        auto created = Host::create(options);
        if (!created) {
            std::fprintf(stderr, "cannot create the toolkit host: %s\n", created.error().text().c_str());
            std::abort();
        }
        g_host = created->release();
    }
    return *g_host;
}

std::vector<std::string> CallLog::names() const {
    std::vector<std::string> out;
    for (const auto& c : calls_) out.push_back(c.name);
    return out;
}

int CallLog::count(std::string_view name) const {
    int n = 0;
    for (const auto& c : calls_) n += c.name == name ? 1 : 0;
    return n;
}

// Searches from the newest call backwards. The empty list means either that no such call came or
// that the last one had no arguments; count() tells the two apart.
QVariantList CallLog::last(std::string_view name) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->name == name) return it->args;
    }
    return {};
}

// The frame starts all white (0xFFFF), so an area never drawn reads as white. One factor is
// widened first, so the product is not computed in int.
Scene::Scene(int width, int height)
    : width_(width), height_(height), frame_(static_cast<std::size_t>(width) * height, 0xFFFF) {}

// The body runs before the members are destroyed, so frame_, and log_, which the watch() handlers
// write to, still exist while the host unloads.
Scene::~Scene() { host().unload(); }

// Takes the scene by value: when loading failed, it is destroyed on return, and its destructor
// unloads whatever the load left behind.
Result<std::unique_ptr<Scene>> Scene::finish(std::unique_ptr<Scene> scene, Status loaded) {
    if (!loaded) return orvell_platform::fail(loaded.error());
    return scene;
}

Result<std::unique_ptr<Scene>> Scene::from_type(std::string_view uri, std::string_view type, int width, int height,
                                                const QVariantMap& initial) {
    auto scene = std::unique_ptr<Scene>(new Scene(width, height));
    // The frame is attached before the load. On failure the early return destroys the scene, so
    // unload() is called although this load never began.
    if (auto ok = host().attach_frame({scene->frame_.data(), width, height, width}); !ok) {
        return orvell_platform::fail(ok.error());
    }
    // The order in which the two arguments are evaluated does not matter: moving the pointer
    // leaves the Scene, and the frame the host was given, at the same address.
    return finish(std::move(scene), host().load(uri, type, initial));
}

Result<std::unique_ptr<Scene>> Scene::from_url(const QUrl& url, int width, int height, const QVariantMap& initial) {
    auto scene = std::unique_ptr<Scene>(new Scene(width, height));
    if (auto ok = host().attach_frame({scene->frame_.data(), width, height, width}); !ok) {
        return orvell_platform::fail(ok.error());
    }
    return finish(std::move(scene), host().load_url(url, initial));
}

Result<std::unique_ptr<Scene>> Scene::from_text(std::string_view qml, int width, int height,
                                                const QVariantMap& initial) {
    auto scene = std::unique_ptr<Scene>(new Scene(width, height));
    if (auto ok = host().attach_frame({scene->frame_.data(), width, height, width}); !ok) {
        return orvell_platform::fail(ok.error());
    }
    return finish(std::move(scene), host().load_text(qml, initial));
}

QQuickItem* Scene::root() const { return host().root(); }

// Looks at the root, then at its QObject descendants, then walks the visual tree depth first. The
// walk tries each child's own name, its QObject descendants and its child items, as either tree
// can hold items the other lacks. Gives null, without a test failure, when there is no root or no
// match.
QQuickItem* Scene::item(std::string_view name) const {
    QQuickItem* r = root();
    if (!r) return nullptr;
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (r->objectName() == wanted) return r;
    if (auto* found = r->findChild<QQuickItem*>(wanted)) return found;
    // A repeater's rows hang in the item tree only (no QObject parent).
    std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* at) -> QQuickItem* {
        for (QQuickItem* child : at->childItems()) {
            if (child->objectName() == wanted) return child;
            if (auto* deeper = child->findChild<QQuickItem*>(wanted)) return deeper;
            if (auto* deeper = walk(child)) return deeper;
        }
        return nullptr;
    };
    return walk(r);
}

QObject* Scene::object(std::string_view name) const { return item(name); }

// The item's box in scene coordinates: an unscaled item at (10, 20) in a parent at (5, 5) starts
// at (15, 25). A missing item gives an empty rectangle and no test failure.
QRectF Scene::geometry(std::string_view name) const {
    QQuickItem* i = item(name);
    if (!i) return {};
    return i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
}

// isVisible() takes the parents into account, so an item in a hidden parent is not visible; one
// with opacity 0 still is.
bool Scene::visible(std::string_view name) const {
    QQuickItem* i = item(name);
    return i && i->isVisible();
}

QVariant Scene::get(std::string_view name) const {
    auto value = host().property(name);
    if (!value) {
        ADD_FAILURE() << value.error().text();
        return {};
    }
    return *value;
}

void Scene::set(std::string_view name, const QVariant& value) {
    if (auto ok = host().set_property(name, value); !ok) ADD_FAILURE() << ok.error().text();
}

QVariant Scene::get(std::string_view item_name, std::string_view name) const {
    QObject* o = object(item_name);
    if (!o) {
        ADD_FAILURE() << "no item " << item_name;
        return {};
    }
    // QQmlProperty also resolves grouped names such as "font.pixelSize", which QObject::property()
    // would not.
    QQmlProperty p(o, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!p.isValid()) ADD_FAILURE() << "the item " << item_name << " has no property " << name;
    return p.read();
}

void Scene::set(std::string_view item_name, std::string_view name, const QVariant& value) {
    QObject* o = object(item_name);
    if (!o) {
        ADD_FAILURE() << "no item " << item_name;
        return;
    }
    QQmlProperty p(o, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    // The write also fails when the value cannot be converted to the property's type.
    if (!p.isValid() || !p.write(value)) ADD_FAILURE() << "cannot write " << name << " of " << item_name;
}

void Scene::watch(std::string_view signal, std::string_view label) {
    std::string name(label.empty() ? signal : label);
    // The handler keeps its own copy of the name, since the viewed text may be gone when the
    // signal comes. It also holds this, so it must not run after the Scene is destroyed.
    auto ok = host().on(signal, [this, name](const QVariantList& args) { log_.add(name, args); });
    if (!ok) ADD_FAILURE() << ok.error().text();
}

void Scene::watch(std::string_view item_name, std::string_view signal, std::string_view label) {
    QObject* o = object(item_name);
    if (!o) {
        ADD_FAILURE() << "no item " << item_name;
        return;
    }
    std::string name(label.empty() ? signal : label);
    auto ok = host().on(o, signal, [this, name](const QVariantList& args) { log_.add(name, args); });
    if (!ok) ADD_FAILURE() << ok.error().text();
}

void Scene::process() { host().process(); }

frame::Damage Scene::render() {
    process();
    auto damage = host().render();
    if (!damage) {
        ADD_FAILURE() << damage.error().text();
        return {};
    }
    return *damage;
}

// A point outside the frame fails the test and gives 0, which is black, without touching memory.
std::uint16_t Scene::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        ADD_FAILURE() << "pixel " << x << "," << y << " lies outside the " << width_ << " x " << height_ << " frame";
        return 0;
    }
    return frame_[static_cast<std::size_t>(y) * width_ + x];
}

// Widens 5, 6 and 5 bits to 8, adding half the divisor to round to nearest: red 16 gives (4080 +
// 15) / 31 = 132, and 31 gives 255.
QColor Scene::color(int x, int y) const {
    const std::uint16_t p = pixel(x, y);
    const int r = (p >> 11) & 31;
    const int g = (p >> 5) & 63;
    const int b = p & 31;
    return QColor((r * 255 + 15) / 31, (g * 255 + 31) / 63, (b * 255 + 15) / 31);
}

std::uint8_t Scene::grey(int x, int y) const { return frame::grey_of(pixel(x, y)); }

// Counts only the part of the box inside the frame, so a box wholly outside gives 0. right() and
// bottom() are one past the last pixel.
int Scene::count_not(const frame::Rect& box, std::uint16_t background) const {
    int n = 0;
    for (int y = std::max(box.y, 0); y < std::min(box.bottom(), height_); ++y) {
        for (int x = std::max(box.x, 0); x < std::min(box.right(), width_); ++x) {
            n += frame_[static_cast<std::size_t>(y) * width_ + x] != background ? 1 : 0;
        }
    }
    return n;
}

// The QImage made here only borrows the frame's memory; copy() gives the caller a picture that
// later renders do not change and that may outlive the Scene. Rows are two bytes a pixel.
QImage Scene::image() const {
    return QImage(reinterpret_cast<const uchar*>(frame_.data()), width_, height_, width_ * 2, QImage::Format_RGB16)
        .copy();
}

void Scene::press(double x, double y) { host().touch(TouchPhase::Down, QPointF(x, y)); }
void Scene::move(double x, double y) { host().touch(TouchPhase::Move, QPointF(x, y)); }
void Scene::release(double x, double y) { host().touch(TouchPhase::Up, QPointF(x, y)); }

void Scene::tap(double x, double y) {
    press(x, y);
    release(x, y);
}

// The moves are evenly spaced and the last lands on the end point: 0 to 100 in 4 steps moves to
// 25, 50, 75 and 100. With 0 steps there is no move, just a press and a release elsewhere.
void Scene::drag(double x0, double y0, double x1, double y1, int steps) {
    press(x0, y0);
    for (int i = 1; i <= steps; ++i) {
        move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    release(x1, y1);
}

}  // namespace velmar_ui::toolkit::harness
