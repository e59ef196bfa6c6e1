/*
 * Draws a PGM picture on the panel through the caller's pixel buffer. Reading, decoding and the
 * size check come first, and a failure in any of them returns with the buffer and the glass
 * untouched. Only then are the greys converted, painted and waited for.
 */
#include "splash.h"

#include <algorithm>
#include <string>

#include "lines.h"
#include "orvell_platform/files.h"
#include "orvell_formats/grey_picture.h"

namespace velmar_launcher::slate_session {

void show_splash(velmar_ui::fb::Framebuffer& framebuffer, std::span<std::uint16_t> pixels, std::uint32_t width,
                 std::uint32_t height, const std::filesystem::path& path) {
    auto bytes = orvell_platform::files::read_whole(path);
    if (!bytes) {
        say_err("slate-session: no splash at " + path.string() + ": " + bytes.error().text() +
                ". The glass stays as the last owner left it until Home arrives.");
        return;
    }
    auto picture = orvell_formats::face::read_pgm(*bytes);
    if (!picture) {
        say_err("slate-session: " + path.string() + ": " + picture.error().text() + ". No splash is drawn.");
        return;
    }
    if (picture->width != width || picture->height != height) {
        say_err("slate-session: " + path.string() + " is " + std::to_string(picture->width) + "x" +
                std::to_string(picture->height) + " and this panel is " + std::to_string(width) + "x" +
                std::to_string(height) + ", so no splash is drawn.");
        return;
    }
    // The smaller count bounds the copy, so neither buffer is overrun if its length disagrees with
    // the stated size.
    const std::size_t n = std::min(pixels.size(), picture->pixels.size());
    // Grey 128 becomes 16, 32 and 16 in the 5, 6 and 5 bit fields, which is 0x8410.
    for (std::size_t i = 0; i < n; ++i) pixels[i] = splash_pixel(picture->pixels[i]);
    const auto marker = framebuffer.paint({velmar_ui::fb::kWaveformAuto, 1, false}, [&](velmar_ui::fb::Paint& p) {
        p.frame(pixels.data(), pixels.size(), width);
    });
    // A paint that gave no marker and a wait that failed end in the same status, so one branch
    // below reports both.
    orvell_platform::Status drawn;
    if (!marker)
        drawn = orvell_platform::fail(orvell_platform::ErrorKind::Other, "Display update failed");
    else
        drawn = framebuffer.wait_for_update(*marker);
    if (!drawn) {
        say_err("slate-session: the splash would not go on the glass: " + drawn.error().text());
        return;
    }
    say_out("slate-session: the splash is on the glass");
}

}  // namespace velmar_launcher::slate_session
