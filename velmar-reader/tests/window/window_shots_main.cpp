// velmar_reader_window_shots: renders the reader window in a few states that
// show the chrome shared with the other programs (toolbar, light sheet with
// and without its warmth slider, keyboard keys of every look) and writes
// each frame as a grey PNG into a folder. Run it before and after a change
// to the shared components and compare the folders byte for byte.
//
//     velmar_reader_window_shots OUT_DIR
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "velmar_ui/testing/harness.h"
#include "window/reader_window.h"

namespace {

namespace tk = velmar_ui::toolkit;
using velmar_reader::readerui::KeyCap;
using velmar_reader::readerui::ReaderWindow;

constexpr int kWidth = 1264;
constexpr int kHeight = 1680;

// The hit box reaches 8 beyond the cap on each side, hence 16 on the width and height. The "q"
// key's cap at 20,1200 of 112 x 114 gets a hit box at 12,1192 of 128 x 130; it ends at x 140,
// short of the next key's, which begins at 142.
KeyCap key(const char* label, float x, float y, float w, float h, int kind = 0, bool on = false, bool locked = false) {
    KeyCap k;
    k.label = QString::fromUtf8(label);
    k.kind = kind;
    k.cap_x = x;
    k.cap_y = y;
    k.cap_width = w;
    k.cap_height = h;
    k.hit_x = x - 8;
    k.hit_y = y - 8;
    k.hit_width = w + 16;
    k.hit_height = h + 16;
    k.on = on;
    k.locked = locked;
    return k;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage; a failure to attach, build, render or save gives 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmar_reader_window_shots OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // An existing folder is fine and a failure throws. Pictures of the same name in it are
    // overwritten.
    std::filesystem::create_directories(out);
    auto& host = tk::harness::host();
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);

    // The name becomes the file name, so it must be unique among the shots or a later one replaces
    // an earlier picture.
    struct Shot {
        const char* name;
        std::function<void(ReaderWindow&)> set;
    };
    const std::vector<Shot> shots = {
        {"bars", [](ReaderWindow& w) { w.set_bars_shown(true); }},
        {"light-warm",
         [](ReaderWindow& w) {
             w.set_bars_shown(true);
             w.set_has_warmth(true);
             w.set_brightness(0.45f);
             w.set_warmth(0.3f);
             w.set_natural_light(true);
             w.set_open_panel(QStringLiteral("light"));
         }},
        {"light-single",
         [](ReaderWindow& w) {
             w.set_bars_shown(true);
             // Differs from the shot before in having no warmth, so the sheet is laid out without
             // that slider.
             w.set_has_warmth(false);
             w.set_brightness(1.0f);
             w.set_open_panel(QStringLiteral("light"));
         }},
        {"keyboard",
         [](ReaderWindow& w) {
             w.set_show_keyboard(true);
             w.set_keys({key("q", 20, 1200, 112, 114), key("ABC", 150, 1200, 112, 114, 0, true),
                         key("", 280, 1200, 112, 114, 1, true, true), key("", 410, 1200, 112, 114, 2),
                         key("", 540, 1200, 112, 114, 4), key("", 670, 1200, 112, 114, 5),
                         key("", 800, 1200, 112, 114, 6), key("", 930, 1200, 112, 114, 7),
                         key("space", 20, 1340, 600, 114), key("\u00e9", 640, 1340, 112, 114, 0, false, true)});
         }},
    };
    for (const auto& shot : shots) {
        // The buffer is shared by the shots; whitening it keeps pixels of the previous one out of
        // this picture.
        std::fill(frame.begin(), frame.end(), 0xFFFF);
        if (!host.attach_frame({frame.data(), kWidth, kHeight, kWidth})) return 1;
        // A window per shot starts from the defaults, so a shot lists only what it changes and
        // does not depend on its place in the list.
        auto made = ReaderWindow::create();
        if (!made) {
            std::fprintf(stderr, "%s\n", made.error().text().c_str());
            return 1;
        }
        {
            // The inner block ends the batch before the loop runs, so the setters' changes have
            // been announced together by the time the first pass processes them.
            auto batch = made->batch();
            shot.set(*made);
        }
        // The picture is taken after the third round, so work that an earlier process or render
        // leaves queued still has a chance to land in it.
        for (int pass = 0; pass < 3; ++pass) {
            host.process();
            if (!host.render()) return 1;
        }
        QImage grey(kWidth, kHeight, QImage::Format_Grayscale8);
        for (int y = 0; y < kHeight; ++y) {
            // Rows are fetched through scanLine because QImage pads its rows to a multiple of four
            // bytes, while the frame's rows are indexed by the width alone.
            uchar* row = grey.scanLine(y);
            for (int x = 0; x < kWidth; ++x)
                row[x] = velmar_ui::frame::grey_of(frame[static_cast<std::size_t>(y) * kWidth + x]);
        }
        // QImage picks the PNG format from the suffix and returns false when it cannot write.
        if (!grey.save(QString::fromStdString((out / (std::string(shot.name) + ".png")).string()))) return 1;
        host.detach_frame();
    }
    return 0;
}
