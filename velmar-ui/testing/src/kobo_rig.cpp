/*
 * Gives tests a Kobo panel made of a plain file, and ways to look at it. plain_device() creates
 * the file with its screen description, and the readers take its 16-bit pixels back out as a PGM
 * picture, as OCR text or as a count of greys. The readers trust the width and height they are
 * told, which must match those the file was made with. mount_card() stands apart and puts a
 * private card folder under the process.
 */
#include "velmar_ui/testing/kobo_rig.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "orvell_platform/storage.h"
#include "orvell_testing/files.h"

namespace velmar_ui::e2e::kobo {

namespace fb = velmar_ui::fb;
using orvell_testing::slurp;

fb::ScreenInfo plain_device(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    fb::ScreenInfo si;
    // Two bytes a pixel with no padding: 1264 x 1680 gives lines of 2528 bytes and a file of
    // 4247040. Truncated and then extended, the file is all zero, which is black.
    const std::uint32_t line = width * 2;
    si.fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    EXPECT_EQ(::ftruncate(si.fd.get(), static_cast<off_t>(std::size_t{line} * height)), 0);
    si.var.xres = width;
    si.var.yres = height;
    si.var.bits_per_pixel = 16;
    si.fix.line_length = line;
    return si;
}

namespace {

unsigned pixel(const std::string& bytes, std::size_t i) {
    // The low byte comes first: 1F F8 is 0xF81F. The casts keep bytes of 0x80 and above from
    // turning negative.
    return static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
}

}  // namespace

bool panel_picture(const fs::path& fb0, const fs::path& pgm, const PanelRead& how) {
    const std::string bytes = slurp(fb0);
    const std::size_t n = std::size_t{how.width} * how.height;
    if (bytes.size() < n * 2) return false;
    std::string out = "P5\n" + std::to_string(how.width) + " " + std::to_string(how.height) + "\n255\n";
    out.reserve(out.size() + n);
    for (std::size_t j = 0; j < n; ++j) {
        // Reading backwards from the last pixel turns the picture by 180 degrees. paper is asked
        // about the turned picture's coordinates, not the panel's, and what it picks becomes
        // white.
        const std::size_t i = how.turned ? n - 1 - j : j;
        const std::size_t x = j % how.width, y = j / how.width;
        // Green alone serves as the grey, having the most bits: 63 becomes 255 and 32 becomes 129.
        out.push_back(how.paper && how.paper(x, y) ? static_cast<char>(255)
                                                   : static_cast<char>(((pixel(bytes, i) >> 5) & 0x3f) * 255 / 63));
    }
    orvell_testing::put(pgm, out);
    if (const char* k = how.keep_in ? std::getenv(how.keep_in) : nullptr) {
        std::error_code ec;
        // The kept copy is a convenience: an error is ignored, and each later picture replaces it.
        fs::copy_file(pgm, fs::path(k) / "kobo.pgm", fs::copy_options::overwrite_existing, ec);
    }
    return true;
}

std::string ocr_panel(const fs::path& fb0, const fs::path& out, const PanelRead& how) {
    const fs::path pgm = out.string() + ".pgm";
    if (!panel_picture(fb0, pgm, how)) return {};
    return ocr(pgm, how.ocr);
}

int greys(const fs::path& fb0, int left, int top, int width, int height, std::uint32_t panel_width,
          std::uint32_t panel_height) {
    const std::string bytes = slurp(fb0);
    // A file too short gives -1, which differs from a panel without greys. The box itself must lie
    // within the panel.
    if (bytes.size() < std::size_t{panel_width} * panel_height * 2) return -1;
    int n = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const unsigned v = pixel(bytes, static_cast<std::size_t>(y) * panel_width + static_cast<std::size_t>(x));
            n += v != 0 && v != 0xFFFF ? 1 : 0;
        }
    return n;
}

std::string leds() {
    return slurp("/sys/class/backlight/0-0036/brightness") + "/" + slurp("/sys/class/backlight/1-0036/brightness");
}

std::string mount_card(const char* options) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("no private mount namespace here: ") + std::strerror(errno);
    // Comes before any mount, so that the tmpfs mounts below do not spread to the namespace the
    // process came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("the mounts cannot be made private: ") + std::strerror(errno);
    // A small writable /mnt, so that the card's folder can be created there before the card is
    // mounted on it.
    if (::mount("tmpfs", "/mnt", "tmpfs", 0, "size=64k,mode=0755") != 0)
        return std::string("no tmpfs at /mnt: ") + std::strerror(errno);
    const std::string card(orvell_platform::kCardRoot);
    std::filesystem::create_directories(card);
    if (::mount("tmpfs", card.c_str(), "tmpfs", 0, options) != 0)
        return "no tmpfs at " + card + ": " + std::strerror(errno);
    // Empty means success. The process stays in its new namespace, as nothing here undoes the
    // mounts.
    return {};
}

}  // namespace velmar_ui::e2e::kobo
