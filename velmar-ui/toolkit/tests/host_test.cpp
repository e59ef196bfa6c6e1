// The host: rendering into the caller's frame, the changed region, input
// delivery, timers and animations for the caller's loop, callbacks, and the
// fixed settings (double click, steady cursor, no clipboard).
#include "velmar_ui/toolkit/host.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"

#include "orvell_testing/wait.h"

namespace velmar_ui::toolkit {
namespace {

using harness::host;
using harness::Scene;

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kBlack = 0x0000;

std::unique_ptr<Scene> load(const char* qml, int width = 100, int height = 80) {
    auto scene = Scene::from_text(qml, width, height);
    EXPECT_TRUE(scene) << scene.error().text();
    return scene ? std::move(*scene) : nullptr;
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

constexpr const char* kBox = R"(
    import QtQuick
    Rectangle {
        color: "white"
        property alias box_x: box.x
        property alias box_color: box.color
        Rectangle { id: box; objectName: "box"; x: 10; y: 20; width: 30; height: 40; color: "black" }
    })";

TEST(HostRender, PaintsTheSceneIntoTheCallersFrameInRgb565) {
    auto s = load(kBox);
    ASSERT_TRUE(s);
    const frame::Damage first = s->render();
    EXPECT_EQ(first.bounds, (frame::Rect{0, 0, 100, 80}));
    EXPECT_EQ(s->pixel(10, 20), kBlack);
    EXPECT_EQ(s->pixel(39, 59), kBlack);
    EXPECT_EQ(s->pixel(9, 20), kWhite);
    EXPECT_EQ(s->pixel(40, 59), kWhite);
    EXPECT_EQ(s->count_not(frame::Rect{0, 0, 100, 80}, kWhite), 30 * 40);
    s->set("box_color", QColor(255, 0, 0));
    s->render();
    EXPECT_EQ(s->pixel(20, 30), 0xF800);
    s->set("box_color", QColor(0, 0, 255));
    s->render();
    EXPECT_EQ(s->pixel(20, 30), 0x001F);
}

TEST(HostRender, ReportsOnlyWhatChanged) {
    auto s = load(kBox);
    ASSERT_TRUE(s);
    s->render();
    EXPECT_FALSE(host().needs_render());
    EXPECT_TRUE(s->render().empty());

    s->set("box_color", QColor(128, 128, 128));
    EXPECT_TRUE(host().needs_render());
    EXPECT_EQ(s->render().bounds, (frame::Rect{10, 20, 30, 40}));

    // A move uncovers the old place and covers the new one.
    s->set("box_x", 50);
    const frame::Damage moved = s->render();
    EXPECT_EQ(moved.bounds, (frame::Rect{10, 20, 70, 40}));
    EXPECT_EQ(s->pixel(10, 20), kWhite);
    EXPECT_NE(s->pixel(79, 59), kWhite);

    // A change that paints the same pixels changes nothing.
    s->set("box_color", QColor(128, 128, 128));
    EXPECT_TRUE(s->render().empty());
}

TEST(HostRender, InvalidateRepaintsAFrameTheCallerDrewOver) {
    auto s = load(kBox);
    ASSERT_TRUE(s);
    s->render();
    const std::vector<std::uint16_t> good = s->frame();
    auto& frame = const_cast<std::vector<std::uint16_t>&>(s->frame());
    std::fill(frame.begin(), frame.end(), 0x1234);
    host().invalidate();
    const frame::Damage d = s->render();
    EXPECT_EQ(d.bounds, (frame::Rect{0, 0, 100, 80}));
    EXPECT_EQ(s->frame(), good);
}

// A render that leaves rows to the caller compares only the rows around
// them; what the caller writes there is not the window's change, and a
// later render compares those rows again against what the caller left.
TEST(HostRender, RowsLeftToTheCallerAreNeitherComparedNorReported) {
    auto s = load(kBox);
    ASSERT_TRUE(s);
    s->render();
    auto& frame = const_cast<std::vector<std::uint16_t>&>(s->frame());
    auto write_rows = [&](int top, int bottom, std::uint16_t v) {
        std::fill(frame.begin() + top * 100, frame.begin() + bottom * 100, v);
    };
    struct Case {
        const char* what;
        int box_x;         // moved there before the render (-1: left)
        int top, bottom;   // the rows left to the caller
        frame::Rect want;  // reported
    };
    const Case cases[] = {
        // The box spans rows 20..59: only its rows outside the band count.
        {"a move inside the band", 12, 10, 70, frame::Rect{}},
        {"a move reaching above the band", 14, 40, 70, frame::Rect{12, 20, 32, 20}},
        {"a move reaching below the band", 16, 0, 30, frame::Rect{14, 30, 32, 30}},
        {"nothing changed", -1, 10, 70, frame::Rect{}},
    };
    for (const Case& c : cases) {
        if (c.box_x >= 0) s->set("box_x", c.box_x);
        host().process();
        auto d = host().render_leaving(c.top, c.bottom);
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->bounds, c.want) << c.what;
        // The caller's rows, as a page band would be written.
        write_rows(c.top, c.bottom, 0x1234);
    }
    // A plain render compares the band again: what the caller left there is
    // no change, the window's own paint into it is.
    EXPECT_TRUE(host().render()->empty());
    s->set("box_color", QColor(255, 0, 0));
    const frame::Damage red = s->render();
    EXPECT_EQ(red.bounds, (frame::Rect{16, 20, 30, 40}));
    EXPECT_EQ(s->pixel(20, 65), 0x1234) << "the caller's rows were painted over";
}

TEST(HostRender, AFrameOfAnotherSizeResizesTheWindowAndTheRoot) {
    auto s = load(kBox);
    ASSERT_TRUE(s);
    s->render();
    std::vector<std::uint16_t> big(300 * 200, 0x1234);
    ASSERT_TRUE(host().attach_frame({big.data(), 300, 200, 300}));
    EXPECT_EQ(host().width(), 300);
    EXPECT_EQ(host().root()->width(), 300);
    EXPECT_EQ(host().root()->height(), 200);
    auto d = host().render();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bounds, (frame::Rect{0, 0, 300, 200}));
    // The whole new frame is painted, the root's white included.
    EXPECT_EQ(big[199 * 300 + 299], kWhite);
    EXPECT_EQ(big[20 * 300 + 10], kBlack);
    host().detach_frame();
    EXPECT_FALSE(host().render());
}

TEST(HostRender, AScaledWindowCoversThePanelFromItsOwnLayout) {
    // A window laid out 1264 wide on a 1404 wide panel, the session's case:
    // the window is the frame over the scale (1872 rows are 1685.3 logical,
    // so 1686), a box lands at its point times the scale, and the last
    // panel row is painted too.
    auto s = load(R"(
        import QtQuick
        Rectangle {
            width: 1264; height: 1680
            color: "black"
            Rectangle { objectName: "box"; x: 632; y: 840; width: 100; height: 100; color: "white" }
        })");
    ASSERT_TRUE(s);
    std::vector<std::uint16_t> panel(1404 * 1872, 0x1234);
    ASSERT_TRUE(host().attach_frame({panel.data(), 1404, 1872, 1404}));
    ASSERT_TRUE(host().set_scale(1404.0 / 1264.0));
    EXPECT_EQ(host().width(), 1264);
    EXPECT_EQ(host().height(), 1686);
    host().window()->setColor(Qt::black);
    ASSERT_TRUE(host().render());
    const auto at = [&](int x, int y) { return panel[static_cast<std::size_t>(y) * 1404 + x]; };
    EXPECT_EQ(at(702 + 2, 933 + 2), kWhite);  // (632, 840) x 1.1108
    EXPECT_EQ(at(702 - 3, 933 + 2), kBlack);
    EXPECT_EQ(at(813 - 2, 1044 - 2), kWhite);  // the box's far corner, (732, 940) scaled
    EXPECT_EQ(at(813 + 2, 1044 + 2), kBlack);
    // The last row, which the window covers only in part, takes its colour.
    for (int x : {0, 700, 1403}) EXPECT_EQ(at(x, 1871), kBlack) << x;
    EXPECT_FALSE(host().set_scale(0));
    EXPECT_FALSE(host().set_scale(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(host().set_scale(1.0));
    host().window()->setColor(Qt::white);
    host().detach_frame();
}

TEST(HostLoad, LoadsCompiledTypesByNameAndRefusesUnknownOnes) {
    std::vector<std::uint16_t> frame(50 * 50);
    ASSERT_TRUE(host().attach_frame({frame.data(), 50, 50, 50}));
    ASSERT_TRUE(host().load("Velmar.Ui", "TouchArea"));
    EXPECT_TRUE(host().property("pressed"));
    EXPECT_EQ(host().root()->width(), 50);
    // A type written in C++ has no file of its own.
    ASSERT_TRUE(host().load("QtQuick", "Rectangle", {{"color", QColor(Qt::black)}}));
    ASSERT_TRUE(host().render());
    EXPECT_EQ(frame[25 * 50 + 25], kBlack);

    auto missing = host().load("Velmar.Ui", "NoSuchThing");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("NoSuchThing"), std::string::npos);
    auto broken = host().load_text("import QtQuick\nItem { width: }");
    EXPECT_FALSE(broken);
    EXPECT_FALSE(host().property("no_such_property"));
    EXPECT_FALSE(host().set_property("no_such_property", 1));
    host().unload();
    host().detach_frame();
}

TEST(HostLoad, ASecondHostIsRefused) {
    (void)host();
    auto second = Host::create();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, orvell_platform::ErrorKind::AlreadyExists);
}

TEST(HostCallbacks, DeliverArgumentsInOrderAndRefuseUnknownSignals) {
    auto s = load(R"(
        import QtQuick
        Item {
            signal picked(int row, string name, bool on, real x)
            function fire() { picked(3, "Noto", true, 12.5); picked(4, "", false, -1); }
        })");
    ASSERT_TRUE(s);
    s->watch("picked");
    QMetaObject::invokeMethod(s->root(), "fire");
    ASSERT_EQ(s->log().count("picked"), 2);
    const QVariantList first = s->log().calls()[0].args;
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[0].toInt(), 3);
    EXPECT_EQ(first[1].toString(), "Noto");
    EXPECT_EQ(first[2].toBool(), true);
    EXPECT_DOUBLE_EQ(first[3].toDouble(), 12.5);
    EXPECT_EQ(s->log().last("picked")[0].toInt(), 4);
    auto unknown = host().on("no_such_signal", [](const QVariantList&) {});
    EXPECT_FALSE(unknown);
}

TEST(HostInput, DeliversPointerEventsInLogicalCoordinates) {
    auto s = load(R"(
        import QtQuick
        Item {
            signal event(string what, real x, real y, bool hovered)
            MouseArea {
                x: 20; y: 10; width: 60; height: 60
                hoverEnabled: true
                onEntered: parent.event("enter", mouseX, mouseY, containsMouse)
                onPressed: (m) => parent.event("press", m.x, m.y, containsMouse)
                onPositionChanged: (m) => parent.event(pressed ? "drag" : "hover", m.x, m.y, containsMouse)
                onReleased: (m) => parent.event("release", m.x, m.y, containsMouse)
                onExited: parent.event("exit", 0, 0, containsMouse)
            }
        })");
    ASSERT_TRUE(s);
    s->watch("event");
    host().touch(TouchPhase::Down, QPointF(30, 40));
    host().touch(TouchPhase::Move, QPointF(35.5, 41));
    host().touch(TouchPhase::Up, QPointF(35.5, 41));
    std::vector<std::string> seen;
    for (const auto& c : s->log().calls()) {
        seen.push_back(c.args[0].toString().toStdString() + " " + QString::number(c.args[1].toDouble()).toStdString() +
                       "," + QString::number(c.args[2].toDouble()).toStdString());
    }
    // Down is a move then a press; up is a release then the pointer leaving.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"enter 10,30", "press 10,30", "drag 15.5,31", "release 15.5,31", "exit 0,0"}));
    EXPECT_FALSE(s->log().last("event")[3].toBool());
}

TEST(HostInput, DoubleClickIntervalIsHalfASecond) {
    (void)host();
    EXPECT_EQ(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 500);
    auto s = load(R"(
        import QtQuick
        MouseArea { signal twice(); onDoubleClicked: twice() })");
    ASSERT_TRUE(s);
    s->watch("twice");
    s->tap(10, 10);
    s->tap(11, 10);
    EXPECT_EQ(s->log().count("twice"), 1);
    // Far apart is no double click, nor is a slow second tap.
    s->tap(10, 10);
    s->tap(90, 70);
    EXPECT_EQ(s->log().count("twice"), 1);
    s->tap(10, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    s->tap(10, 10);
    EXPECT_EQ(s->log().count("twice"), 1);
}

// A double tap is told by when the finger tapped (the input's stamps), not
// by when a late loop delivers the taps: two taps 600 ms apart handed over
// together are two taps, two 300 ms apart handed over long after are a
// double tap.
TEST(HostInput, DoubleTapsGoByTheFingersMoments) {
    using namespace std::chrono_literals;
    auto s = load(R"(
        import QtQuick
        MouseArea { signal twice(); onDoubleClicked: twice() })");
    ASSERT_TRUE(s);
    s->watch("twice");
    const auto tap = [&](std::chrono::steady_clock::time_point at) {
        host().touch(TouchPhase::Down, QPointF(10, 10), at);
        host().touch(TouchPhase::Up, QPointF(10, 10), at + 50ms);
    };
    const auto now = std::chrono::steady_clock::now();
    tap(now - 3s);
    tap(now - 3s + 600ms);
    EXPECT_EQ(s->log().count("twice"), 0);
    tap(now - 1s);
    tap(now - 1s + 300ms);
    EXPECT_EQ(s->log().count("twice"), 1);
}

constexpr const char* kField = R"(
    import QtQuick
    Rectangle {
        color: "white"
        property alias text: field.text
        TextInput {
            id: field; objectName: "field"
            x: 10; y: 10; width: 200; height: 40
            font.pixelSize: 30
            focus: true
            cursorVisible: true
        }
    })";

TEST(HostInput, KeysReachTheFocusedFieldWhoseCursorDoesNotBlink) {
    (void)host();
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    auto s = load(kField, 300, 60);
    ASSERT_TRUE(s);
    EXPECT_TRUE(host().key(Qt::Key_A, true, Qt::NoModifier, "a"));
    host().key(Qt::Key_A, false, Qt::NoModifier, "a");
    host().key(Qt::Key_B, true, Qt::ShiftModifier, "B");
    EXPECT_EQ(s->get("text").toString(), "aB");
    s->render();
    // The cursor is drawn and nothing is left to come back for: a blinking
    // cursor would keep a timer or an animation going.
    EXPECT_GT(s->count_not(frame::Rect{10, 10, 200, 40}, kWhite), 0);
    s->process();
    EXPECT_FALSE(host().time_to_next_timer().has_value());
    EXPECT_FALSE(host().animations_running());
    EXPECT_FALSE(host().wait_bound_ms().has_value());
}

TEST(HostInput, ClipboardKeysAreDropped) {
    auto s = load(kField, 300, 60);
    ASSERT_TRUE(s);
    QGuiApplication::clipboard()->setText("secret");
    EXPECT_FALSE(host().key(Qt::Key_V, true, Qt::ControlModifier, QString(QChar(0x16))));
    host().key(Qt::Key_X, true, Qt::NoModifier, "x");
    host().key(Qt::Key_A, true, Qt::ControlModifier, QString(QChar(0x01)));  // select all
    EXPECT_FALSE(host().key(Qt::Key_C, true, Qt::ControlModifier, QString(QChar(0x03))));
    EXPECT_EQ(s->get("text").toString(), "x");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "secret");
}

TEST(HostLoop, TellsWhenTheNextTimerIsDueAndFiresItThen) {
    auto s = load(R"(
        import QtQuick
        Item {
            property int ticks: 0
            Timer { interval: 300; running: true; onTriggered: parent.ticks++ }
        })");
    ASSERT_TRUE(s);
    s->process();
    auto next = host().time_to_next_timer();
    ASSERT_TRUE(next.has_value());
    EXPECT_GT(next->count(), 0);
    EXPECT_LE(next->count(), 300);
    ASSERT_TRUE(host().wait_bound_ms().has_value());
    EXPECT_LE(*host().wait_bound_ms(), 300);
    // Nothing fires early, and waiting the announced time is enough.
    s->process();
    EXPECT_EQ(s->get("ticks").toInt(), 0);
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return s->get("ticks").toInt() != 0; },
        [&] {
            auto wait = host().wait_bound_ms();
            ASSERT_TRUE(wait.has_value());
            std::this_thread::sleep_for(std::chrono::milliseconds(*wait));
            s->process();
        }));
    EXPECT_EQ(s->get("ticks").toInt(), 1);
}

TEST(HostLoop, AnimationsRunOnlyAsTheCallerProcesses) {
    auto s = load(R"(
        import QtQuick
        Item {
            property real level: 0
            NumberAnimation on level { from: 0; to: 100; duration: 80; running: true }
        })");
    ASSERT_TRUE(s);
    s->process();
    EXPECT_TRUE(host().animations_running());
    ASSERT_TRUE(host().wait_bound_ms().has_value());
    EXPECT_LE(*host().wait_bound_ms(), 16);
    // Without process() the value stands still, however long it waits.
    const double before = s->get("level").toDouble();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(s->get("level").toDouble(), before);
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !host().animations_running(); },
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            s->process();
        });
    EXPECT_DOUBLE_EQ(s->get("level").toDouble(), 100);
    s->process();
    EXPECT_FALSE(host().animations_running());
}

TEST(HostLoop, AnotherThreadWakesTheCallerThroughTheWakeDescriptor) {
    auto s = load(R"(
        import QtQuick
        Item { property int calls: 0; function bump() { calls++ } })");
    ASSERT_TRUE(s);
    s->process();
    ASSERT_GE(host().wake_fd(), 0);
    EXPECT_FALSE(readable(host().wake_fd()));
    QQuickItem* root = s->root();
    std::thread worker([root] { QMetaObject::invokeMethod(root, "bump", Qt::QueuedConnection); });
    worker.join();
    EXPECT_TRUE(readable(host().wake_fd()));
    EXPECT_EQ(s->get("calls").toInt(), 0);
    EXPECT_TRUE(host().process());
    EXPECT_EQ(s->get("calls").toInt(), 1);
    EXPECT_FALSE(readable(host().wake_fd()));
}

TEST(HostLoop, AConditionalChildIsGoneAfterOneProcess) {
    auto s = load(R"(
        import QtQuick
        Rectangle {
            color: "white"
            property bool shown: true
            property int destroyed: 0
            Loader {
                active: parent.shown
                sourceComponent: Rectangle {
                    width: 20; height: 20; color: "black"
                    Component.onDestruction: parent.parent.destroyed++
                }
            }
        })");
    ASSERT_TRUE(s);
    s->render();
    EXPECT_EQ(s->pixel(5, 5), kBlack);
    s->set("shown", false);
    const frame::Damage d = s->render();
    EXPECT_EQ(s->get("destroyed").toInt(), 1);
    EXPECT_EQ(s->pixel(5, 5), kWhite);
    EXPECT_EQ(d.bounds, (frame::Rect{0, 0, 20, 20}));
}

}  // namespace
}  // namespace velmar_ui::toolkit
