// The list page's first frame with five notes, in this process on an
// in-memory 1264 x 1680 panel:
//
//   notes   the window built, the folder of five notes listed, the state
//           published into the view record, written into the window and the
//           whole frame rendered;
//   alone   the toolkit rendering the same QML alone: the window built, the
//           same five rows (made beforehand) written and the frame rendered.
//
// Medians in milliseconds and their ratio.
// Not a test: run build/velmar-notes/bench/velmar_notes_list_frame_bench [RUNS]
#include "game/notes.h"
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "notes_window/window.h"
#include "notes_window/window_view.h"
#include "view/notesview.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace fb = velmar_ui::fb;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
    auto made = tk::AppPlatform::open_with({.log_tag = "notes-list-bench"}, "/dev/fb0", [](const fs::path&) {
        return tk::Result<fb::Framebuffer>(fb::Framebuffer::over_memory(fb::Layout{1264, 1680, 16, 1264 * 2}));
    });
    if (!made) {
        std::fprintf(stderr, "no platform: %s\n", made.error().text().c_str());
        return 1;
    }
    tk::AppPlatform& platform = **made;

    char tmpl[] = "/tmp/velmar-notes-bench-XXXXXX";
    const fs::path folder = ::mkdtemp(tmpl);
    for (int i = 0; i < 5; ++i)
        std::ofstream(folder / ("note-" + std::to_string(i) + ".md"))
            << "---\ntitle: 'Note number " << i << "'\n---\n\nThe first line of note " << i << ".\n\n- [ ] a task\n";

    const auto frame = [&](auto&& fill) {
        const auto t0 = Clock::now();
        auto window = velmar_notes::ui::NotesWindow::create(platform.host());
        if (!window) {
            std::fprintf(stderr, "no window: %s\n", window.error().text().c_str());
            std::exit(1);
        }
        velmar_notes::ui::NotesView view;
        fill(view);
        view.apply(*window);
        if (!platform.draw(true)) std::exit(1);
        return ms(Clock::now() - t0);
    };

    // The rows as publishing makes them, for the window alone.
    velmar_notes::ui::NotesView prepared;
    {
        velmar_notes::Notes app(folder, true);
        app.refresh(true, 1680);
        velmar_notes::notesview::publish(prepared, app, 1264, 1680);
    }
    std::vector<double> notes, alone;
    for (int r = 0; r < runs; ++r) {
        alone.push_back(frame([&](velmar_notes::ui::NotesView& v) { v = prepared; }));
        notes.push_back(frame([&](velmar_notes::ui::NotesView& v) {
            velmar_notes::Notes app(folder, true);
            app.refresh(true, 1680);
            velmar_notes::notesview::publish(v, app, 1264, 1680);
        }));
    }
    fs::remove_all(folder);
    const double n = median(notes), a = median(alone);
    std::printf("list page, five notes, first frame (median of %d): notes %.2f ms, toolkit alone %.2f ms, ratio %.2f\n",
                runs, n, a, a > 0 ? n / a : 0);
    return 0;
}
