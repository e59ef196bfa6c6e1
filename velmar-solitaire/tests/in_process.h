// The whole app in this process over a panel in memory, for the tests that
// drive it pass by pass: the environment it reads, the panel and the input
// layer, and reading the window back (an item's place, a pixel's grey).
#pragma once

#include "app/app.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <QQuickItem>

namespace velmar_solitaire::in_process {

namespace input = orvell_platform_linux::input;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string header_of(const fs::path& p) {
    std::istringstream in(slurp(p));
    std::string line;
    std::getline(in, line);
    return line;
}

// Without a space rfind gives npos, and npos + 1 wraps to 0, so the whole line comes back.
inline std::string last_field(const std::string& line) { return line.substr(line.rfind(' ') + 1); }

// Has to exist before the app reads its environment. The directory carries the process id, which
// keeps parallel processes apart, but a second Env in the same process would wipe the first one's
// files.
struct Env {
    fs::path dir = fs::temp_directory_path() / ("velmar-solitaire-run-" + std::to_string(::getpid()));
    Env() {
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        ::unsetenv("ORVELL_IDLE_WORK_LOCK");
        ::unsetenv("VELMAR_APP_READY_FILE");
        ::unsetenv("VELMAR_STATE_DIR");
        ::unsetenv("VELMAR_PREFS_DIR");
        ::setenv("VELMAR_DATA_DIR", (dir / "data").c_str(), 1);
        ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
        ::setenv("VELMAR_TOUCH_MIRROR_Y", "0", 1);
        ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
        ::setenv("VELMAR_ORIENTATION_FILE", (dir / "orientation").c_str(), 1);
    }
    ~Env() {
        // The constructor does not set VELMAR_PREFS_DIR or VELMAR_AUTO_ROTATE; clearing them here
        // keeps a test's own values from the next test.
        for (const char* name :
             {"VELMAR_DATA_DIR", "VELMAR_TOUCH_MIRROR_X", "VELMAR_TOUCH_MIRROR_Y", "VELMAR_PANEL_FILE",
              "VELMAR_ORIENTATION_FILE", "VELMAR_PREFS_DIR", "VELMAR_AUTO_ROTATE"})
            ::unsetenv(name);
        // With an error_code a failed removal does not throw, which in a destructor would end the
        // process.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

inline Options in_memory(std::uint32_t w, std::uint32_t h) {
    Options o;
    // The lambdas copy w and h because they can run after this function returns. At 16 bits a
    // pixel a row takes w * 2 bytes, 2808 for a width of 1404.
    o.panel = {"/dev/fb0", [w, h](const fs::path&) {
                   return orvell_platform::Result<velmar_ui::fb::Framebuffer>(
                       velmar_ui::fb::Framebuffer::over_memory(velmar_ui::fb::Layout{w, h, 16, w * 2}));
               }};
    o.input = [w, h]() -> orvell_platform::Result<input::Input> {
        auto in = input::Input::detached(input::InputKind::Basic, nullptr);
        in.x_max = static_cast<std::int32_t>(w) - 1;
        in.y_max = static_cast<std::int32_t>(h) - 1;
        return in;
    };
    o.card = "/nonexistent-card";
    o.mounts = "/nonexistent-mounts";
    return o;
}

// The centre of a named item of the window, in window points.
inline QPointF centre_of(App& app, const char* name) {
    auto* item = app.platform().host().root()->findChild<QQuickItem*>(name);
    EXPECT_NE(item, nullptr) << name;
    if (!item) return {};
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// Reads red alone, the top five bits of the pixel, scaled to 0..255 and rounded down: 25 gives
// 205. The point must lie inside the frame.
inline std::uint8_t grey(App& app, int x, int y) {
    const std::uint16_t px = app.platform().frame()[static_cast<std::size_t>(y * app.platform().width() + x)];
    return static_cast<std::uint8_t>(((px >> 11) & 0x1f) * 255 / 31);
}

}  // namespace velmar_solitaire::in_process
