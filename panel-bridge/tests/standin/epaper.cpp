/*
 * Logs calls to one file and, at each sync, overwrites another with the pixels of the first Qt
 * Quick window, so another process can compare both with what it sent. Ghost removal and sync log
 * the shared static mode, which the caller may set between calls.
 */
#include "epaper.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void note(const std::string& line) {
    const std::string path = env("ORVELL_STANDIN_LOG");
    if (path.empty()) return;
    // Appending and closing on every call keeps earlier lines and lets a reader see each one at
    // once.
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void grab() {
    const std::string path = env("ORVELL_STANDIN_GRAB");
    if (path.empty()) return;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* view = qobject_cast<QQuickWindow*>(w);
        if (!view) continue;
        const QImage shot = view->grabWindow().convertToFormat(QImage::Format_RGB16);
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            // Rows go out by width, not stride, which leaves out QImage's padding: 1403 pixels
            // give 2806 bytes, not 2808.
            for (int y = 0; y < shot.height(); ++y)
                std::fwrite(shot.constScanLine(y), 2, static_cast<std::size_t>(shot.width()), f);
            std::fclose(f);
        }
        return;
    }
}

int first_mode() { return env("ORVELL_STANDIN_VARIANT") == "mode3" ? 3 : 4; }

}  // namespace

// Set while the library loads, so it can be read before instance() is called.
int EPScreenModeMap::uiScreenMode = first_mode();

EPFramebuffer* EPFramebuffer::instance() {
    note("instance");
    const std::string variant = env("ORVELL_STANDIN_VARIANT");
    if (variant == "no-instance") return nullptr;
    if (variant == "plain") {
        // A QObject with none of the framebuffer's methods.
        static QObject plain;
        return reinterpret_cast<EPFramebuffer*>(&plain);
    }
    static EPFramebufferSwtcon fb;
    return &fb;
}

void EPFramebuffer::scheduleGhostRemoval() { note("ghost mode=" + std::to_string(EPScreenModeMap::uiScreenMode)); }

void EPFramebuffer::clearScreen() { note("clear"); }

void EPFramebufferSwtcon::sync() {
    note("sync mode=" + std::to_string(EPScreenModeMap::uiScreenMode));
    grab();
    // Comes after the note, so a sync entered with 4 logs 4 and leaves 1 behind.
    if (env("ORVELL_STANDIN_VARIANT") == "drift") EPScreenModeMap::uiScreenMode = 1;
}
