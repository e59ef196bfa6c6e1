// AppPlatform: one platform's life over an in-memory panel: its size, its
// full and partial updates, a touch delivered through the device's
// mirroring, no blinking cursor and its own clipboard.
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>

#include <gtest/gtest.h>

namespace velmar_ui::toolkit {
namespace {

namespace input = orvell_platform_linux::input;

fb::Framebuffer panel(std::uint32_t w, std::uint32_t h, fb::Rotation rotation = fb::Rotation::None) {
    return fb::Framebuffer::over_memory(fb::Layout{w, h, 16, w * 2, rotation});
}

TEST(AppPlatform, OnePlatformsLife) {
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    ::unsetenv("VELMAR_APP_READY_FILE");
    ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
    ::setenv("VELMAR_TOUCH_MIRROR_Y", "1", 1);
    auto made = AppPlatform::open_with({.log_tag = "app-platform-test"}, "/dev/fb0", [](const std::filesystem::path&) {
        return Result<fb::Framebuffer>(panel(1404, 1872));
    });
    ASSERT_TRUE(made) << made.error().text();
    AppPlatform& p = **made;
    EXPECT_EQ(p.width(), 1404);
    EXPECT_EQ(p.height(), 1872);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    EXPECT_GE(p.since_start().count(), 0);
    p.set_clipboard(QStringLiteral("kept here"));
    EXPECT_EQ(p.clipboard(), QStringLiteral("kept here"));

    ASSERT_TRUE(p.host().load_text(R"(
        import QtQuick
        import Velmar.Ui
        Rectangle {
            color: "white"
            property bool marked: false
            property int taps: 0
            Rectangle { x: 200; y: 300; width: 100; height: 100; color: parent.marked ? "black" : "white" }
            TouchArea { x: 652; y: 1422; width: 100; height: 100; onClicked: parent.taps += 1 }
        })"));
    const auto& sent = p.shell().panel().sent();
    auto drawn = p.draw(true);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(*drawn);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mode, 1u);
    EXPECT_EQ(sent[0].width, 1404u);
    EXPECT_EQ(sent[0].height, 1872u);
    // Nothing changed: no update.
    drawn = p.draw(false);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(*drawn);
    EXPECT_EQ(sent.size(), 1u);
    // One box changed: a partial update of that box.
    ASSERT_TRUE(p.host().set_property("marked", true));
    drawn = p.draw(false);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(*drawn);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].mode, 0u);
    EXPECT_EQ((std::vector<std::uint32_t>{sent[1].x, sent[1].y, sent[1].width, sent[1].height}),
              (std::vector<std::uint32_t>{200, 300, 100, 100}));
    EXPECT_EQ(p.frame()[static_cast<std::size_t>(350) * 1404 + 250], 0x0000);

    // A raw tap through the reMarkable 2's y mirroring lands on the area at
    // the bottom; events that are not touches are not the window's.
    auto in = input::Input::detached(input::InputKind::Basic, nullptr);
    in.x_max = 1403;
    in.y_max = 1871;
    EXPECT_TRUE(p.deliver(input::Event::touch_down(702, 399), in));
    EXPECT_TRUE(p.deliver(input::Event::touch_up(702, 399), in));
    EXPECT_FALSE(p.deliver(input::Event::power(), in));
    p.host().process();
    EXPECT_EQ(p.host().property("taps")->toInt(), 1);
    ::unsetenv("VELMAR_TOUCH_MIRROR_X");
    ::unsetenv("VELMAR_TOUCH_MIRROR_Y");
}

// A platform opened after another closed, in one process (a test program
// that starts its app in more than one test): Qt's scene graph keeps a
// context of its own across applications, and the second draws as the
// first did.
TEST(AppPlatform, ASecondPlatformInOneProcessDraws) {
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    ::unsetenv("VELMAR_APP_READY_FILE");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        auto made = AppPlatform::open_with({.log_tag = "app-platform-test"}, "/dev/fb0",
                                           [](const std::filesystem::path&) { return Result<fb::Framebuffer>(panel(300, 200)); });
        ASSERT_TRUE(made) << made.error().text();
        AppPlatform& p = **made;
        ASSERT_TRUE(p.host().load_text(R"(
            import QtQuick
            Rectangle {
                color: "white"
                Rectangle { x: 40; y: 50; width: 20; height: 10; color: "black" }
            })"));
        auto drawn = p.draw(true);
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(*drawn);
        EXPECT_EQ(p.frame()[static_cast<std::size_t>(55) * 300 + 50], 0x0000);
        EXPECT_EQ(p.frame()[static_cast<std::size_t>(20) * 300 + 20], 0xFFFF);
    }
}

// Qt's platform is named in the environment, and a program's other threads
// read the environment while the platform opens (a device test's finger
// reads the panel's file through umockdev, which looks up its folder there
// on every open). Opening must leave the environment's table where it is:
// a variable added then moves the table, and the reader reads freed memory.
TEST(AppPlatform, OpeningLeavesTheEnvironmentAlone) {
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    ::unsetenv("VELMAR_APP_READY_FILE");
    char** const table = environ;
    std::vector<char*> entries;
    for (char** e = environ; *e; ++e) entries.push_back(*e);
    std::atomic<bool> opened{false};
    std::thread reader([&] {
        while (!opened.load()) (void)std::getenv("VELMAR_NOT_SET_ANYWHERE");
    });
    auto made = AppPlatform::open_with({.log_tag = "app-platform-test"}, "/dev/fb0", [](const std::filesystem::path&) {
        return Result<fb::Framebuffer>(panel(632, 840));
    });
    opened.store(true);
    reader.join();
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(environ, table);
    std::vector<char*> after;
    for (char** e = environ; *e; ++e) after.push_back(*e);
    EXPECT_EQ(after, entries);
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
}

}  // namespace
}  // namespace velmar_ui::toolkit
