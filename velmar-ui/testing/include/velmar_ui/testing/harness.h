// Test harness for screens: load a component into the host's offscreen
// window, set its properties, render it, read geometry and pixels, touch it
// and record the callbacks it raises.
//
//     auto scene = harness::Scene::from_type("Velmar.Ui", "TouchArea", 200, 100);
//     ASSERT_TRUE(scene) << scene.error().text();
//     scene->watch("clicked");
//     scene->tap(50, 50);
//     EXPECT_EQ(scene->log().names(), (std::vector<std::string>{"clicked"}));
//
// A test process has one host (Qt allows one application object), made on
// first use and destroyed after the last test; one Scene is loaded at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "orvell_platform/error.h"
#include "velmar_ui/panel/frame.h"
#include "velmar_ui/toolkit/host.h"

class QObject;
class QQuickItem;

namespace velmar_ui::toolkit::harness {

// The process's host; aborts the test program when it cannot be made.
Host& host();

// One recorded callback: its label and its arguments.
struct Call {
    std::string name;
    QVariantList args;
};

// Every callback of a scene that is watched, in the order raised.
class CallLog {
public:
    void add(std::string name, QVariantList args) { calls_.push_back({std::move(name), std::move(args)}); }
    const std::vector<Call>& calls() const noexcept { return calls_; }
    std::vector<std::string> names() const;
    int count(std::string_view name) const;
    // The arguments of the last call with that label (empty when none).
    QVariantList last(std::string_view name) const;
    void clear() noexcept { calls_.clear(); }

private:
    std::vector<Call> calls_;
};

class Scene {
public:
    // Loads a compiled-in type, a compiled-in address or QML text (which may
    // import Velmar.Ui and any other module of the program) into a window of
    // width x height, with initial properties.
    static orvell_platform::Result<std::unique_ptr<Scene>> from_type(std::string_view uri, std::string_view type,
                                                                     int width, int height,
                                                                     const QVariantMap& initial = {});
    static orvell_platform::Result<std::unique_ptr<Scene>> from_url(const QUrl& url, int width, int height,
                                                                    const QVariantMap& initial = {});
    static orvell_platform::Result<std::unique_ptr<Scene>> from_text(std::string_view qml, int width, int height,
                                                                     const QVariantMap& initial = {});
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    QQuickItem* root() const;
    // The item whose objectName is `name` (the root included); null if none.
    QQuickItem* item(std::string_view name) const;
    // The item's box in window coordinates; an empty box when there is no
    // such item.
    QRectF geometry(std::string_view name) const;
    // Whether the item exists and is visible (itself and every parent).
    bool visible(std::string_view name) const;

    // Root properties; a failure to read or write fails the current test.
    QVariant get(std::string_view name) const;
    void set(std::string_view name, const QVariant& value);
    // A property of the item called `item`.
    QVariant get(std::string_view item, std::string_view name) const;
    void set(std::string_view item, std::string_view name, const QVariant& value);

    // Records each call of the root's signal `signal` in log() under
    // `label` (the signal's name when empty); for an item's signal name the
    // item too.
    void watch(std::string_view signal, std::string_view label = {});
    void watch(std::string_view item, std::string_view signal, std::string_view label);
    CallLog& log() noexcept { return log_; }

    // Runs what Qt has due (posted events, deferred deletions, timers).
    void process();
    // Processes, then renders; returns what changed since the last render.
    frame::Damage render();

    // Pixels of the last render.
    std::uint16_t pixel(int x, int y) const;
    QColor color(int x, int y) const;
    std::uint8_t grey(int x, int y) const;
    // How many pixels of the box differ from `background`.
    int count_not(const frame::Rect& box, std::uint16_t background) const;
    // A copy of the frame.
    QImage image() const;
    const std::vector<std::uint16_t>& frame() const noexcept { return frame_; }

    // Input in window coordinates, as the programs' loops deliver it.
    void press(double x, double y);    // touch down
    void move(double x, double y);     // touch move
    void release(double x, double y);  // touch up
    void tap(double x, double y);      // down and up at one point
    void drag(double x0, double y0, double x1, double y1, int steps = 4);

private:
    Scene(int width, int height);
    static orvell_platform::Result<std::unique_ptr<Scene>> finish(std::unique_ptr<Scene> scene,
                                                                  orvell_platform::Status loaded);
    QObject* object(std::string_view item) const;

    int width_;
    int height_;
    std::vector<std::uint16_t> frame_;
    CallLog log_;
};

}  // namespace velmar_ui::toolkit::harness
