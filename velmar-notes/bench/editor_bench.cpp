// velmar-notes' timings on a reMarkable 2 testbed (1404 x 1872; the Kobo
// testbed's panel is the EPDC's, which no other process can open, so a
// cold start there cannot be watched from outside):
//
//   app      the program started on the test display owner over a notes
//            folder of five notes, from the fork to the owner's first
//            update: process start, the storage checks, the listing, the
//            toolkit host, the window and the first full frame;
//   alone    this program started with --alone, from the fork to its word
//            that NotesWindow, with the same list published, is rendered
//            into a frame of its own by the toolkit host: process start,
//            the host, the window and the render, nothing else;
//
// and, in this process on an owner of its own, the editor open with the
// on-screen keyboard:
//
//   key      a tap on a letter key: the pointer events, the key's callback,
//            the key pressed on the keyboard and typed into the field, the
//            edit's callback, the status line and the flashed key
//            published and applied, the changed rows rendered and handed
//            to the panel with the keyboard and the text in two tones,
//            until the owner acknowledges them;
//   full     the same window's whole frame rendered and sent;
//   sizes    notes from 16 KiB to 16 MiB (prose in paragraphs, and all one
//            paragraph): the read page's first frame, and a tap on Edit to
//            the next frame acknowledged, the text field laid out whole or,
//            past the editor's bound, the notice in its place (each once).
//
// Medians in milliseconds, the ratios app / alone and key / full, and the
// key against the 250 ms a finger is answered in.
// Not a test: run build/velmar-notes/bench/velmar_notes_editor_bench [RUNS]
// (it restarts itself under umockdev's preload).
#include "game/actions.h"
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/notes.h"
#include "notes_window/window.h"
#include "notes_window/window_view.h"
#include "view/notesview.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/panel/twotone.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/keys.h"
#include "velmar_ui/toolkit/typing_draw.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
using namespace velmar_notes;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;

constexpr int kWidth = 1404, kHeight = 1872;

void five_notes(const fs::path& dir) {
    fs::create_directories(dir);
    for (int i = 0; i < 5; ++i)
        std::ofstream(dir / ("note-" + std::to_string(i) + ".md"))
            << "# Note " << i << "\n\nSeeds to buy, beds to dig and a fence to mend before spring.\n";
}

// The list of the same five notes, rendered by the host into a frame of its
// own.
int render_alone(const fs::path& notes) {
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_notes_editor_bench";
    auto host = tk::Host::create(options);
    if (!host) return 1;
    std::vector<std::uint16_t> frame(std::size_t{kWidth} * kHeight, 0xFFFF);
    if (!(*host)->attach_frame({frame.data(), kWidth, kHeight, kWidth})) return 1;
    auto window = ui::NotesWindow::create(**host);
    if (!window) return 1;
    Notes app(notes, true);
    app.refresh(true, kHeight);
    ui::NotesView view;
    notesview::publish(view, app, kWidth, kHeight);
    view.apply(*window);
    (*host)->process();
    if (!(*host)->render()) return 1;
    std::printf("rendered\n");
    std::fflush(stdout);
    return 0;
}

struct Keys {
    double key_ms = 0, full_ms = 0, key_rows = 0, worst_ms = 0;
};

// The program's platform in this process, on an owner of its own (one
// platform a process: the toolkit's scene graph is set up once).
struct InProcess {
    std::unique_ptr<velmar_ui::display::TestOwner> owner;
    std::unique_ptr<tk::AppPlatform> platform;
};
InProcess in_process(const fs::path& dir) {
    InProcess out;
    auto owner =
        velmar_ui::display::TestOwner::start(dir / "keys.sock", {.width = kWidth, .height = kHeight, .shot_path = {}});
    if (!owner) fail(owner.error().text());
    out.owner = std::move(*owner);
    ::setenv("ORVELL_DISPLAY_SOCKET", out.owner->socket_path().c_str(), 1);
    auto platform = tk::AppPlatform::open({.log_tag = "velmar_notes_editor_bench"});
    if (!platform) fail(platform.error().text());
    out.platform = std::move(*platform);
    return out;
}

// Letter keys through the window into the editor, against whole frames.
Keys keys(const fs::path& dir, int runs, InProcess& in) {
    auto& owner = in.owner;
    auto& p = *in.platform;
    auto window = ui::NotesWindow::create(p.host());
    if (!window) fail(window.error().text());
    const float W = static_cast<float>(p.width()), H = static_cast<float>(p.height());
    Notes app(dir / "notes", true);
    app.refresh(true, H);
    if (!app.open_note(0)) fail("no note to edit");
    app.view = View::Edit;
    Editor editor;
    editor.keys = make_keyboard("Return", W, H);
    std::vector<int> tapped;
    int edits = 0;
    window->on_key_tapped([&](int i) { tapped.push_back(i); });
    window->on_text_edited([&] { ++edits; });
    ui::NotesView view, shown;
    const EditorLoad loaded = load_editor(app.editor_text);
    editor.head = loaded.head;
    editor.status = loaded.status;
    view.editor_body = loaded.body;
    const auto publish = [&] {
        notesview::publish(view, app, W, H);
        notesview::publish_editor(view, app, editor, W, H);
    };
    publish();
    view.apply(*window);
    shown = view;
    p.host().process();
    velmar_ui::twotone::Zones zones;
    const auto top = static_cast<std::uint32_t>(keyboard_y(W, H));
    zones.add({0, top, static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(H) - top});
    zones.add({64, 247, static_cast<std::uint32_t>(W) - 128, top - 247 - 160});
    std::size_t updates = owner->updates().size();
    const auto acknowledged = [&] {
        if (!owner->wait_for_updates(++updates, 5s)) fail("the owner saw no update");
    };
    if (auto drawn = p.draw(true); !drawn || !*drawn) fail("nothing was drawn");
    acknowledged();

    const auto caps = editor.keys.caps();
    std::vector<std::size_t> letters;
    for (const char c : std::string("garden"))
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (caps[i].text == std::string(1, c)) letters.push_back(i);
    std::vector<double> key, full;
    double rows = 0;
    for (int i = 0; i < runs; ++i) {
        const auto& cap = caps[letters[static_cast<std::size_t>(i) % letters.size()]];
        const QPointF at(cap.touch.x + cap.touch.width / 2.0, cap.touch.y + cap.touch.height / 2.0);
        const auto t0 = Clock::now();
        p.host().pointer_move(at);
        p.host().pointer_press(at);
        p.host().pointer_release(at);
        p.host().pointer_exit();
        p.host().process();
        for (const int k : std::exchange(tapped, {})) {
            const auto typed = key_tapped(editor, k, Clock::now());
            (void)velmar_ui::keyboard::type_into(p.host(), typed);
        }
        p.host().process();
        if (edits > 0) text_edited(editor, Clock::now());
        publish();
        view.apply(*window, &shown);
        shown = view;
        p.host().process();
        if (!velmar_ui::typing::draw(p.host(), p.shell().panel_mut(), {}, zones, false)) fail("nothing was drawn");
        acknowledged();
        key.push_back(ms(Clock::now() - t0));
        rows += owner->updates().back().region.height;
        // The flash's end, outside the timing.
        (void)highlight_expired(editor, Clock::now() + 1s);
        publish();
        view.apply(*window, &shown);
        shown = view;
        p.host().process();
        if (velmar_ui::typing::draw(p.host(), p.shell().panel_mut(), {}, zones, false)) acknowledged();
    }
    if (edits < runs) fail("the keys did not all reach the editor");
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        p.host().invalidate();
        if (auto drawn = p.draw(true); !drawn || !*drawn) fail("nothing was drawn");
        acknowledged();
        full.push_back(ms(Clock::now() - t0));
    }
    Keys k;
    k.key_ms = median(key);
    k.worst_ms = *std::max_element(key.begin(), key.end());
    k.full_ms = median(full);
    k.key_rows = rows / runs;
    return k;
}

// A note of about `bytes` bytes: prose in paragraphs of a few hundred
// bytes, or all one paragraph (the toolkit lays a paragraph out as a whole).
std::string long_note(std::size_t bytes, bool paragraphs) {
    static const char* words[] = {"seeds",  "to",     "buy", "beds",   "dig",   "and",   "a",     "fence",    "mend",
                                  "before", "spring", "the", "garden", "water", "beans", "early", "tomatoes", "rain"};
    std::string text = "# A long note\n\n";
    unsigned x = 7;
    std::size_t in_paragraph = 0;
    while (text.size() < bytes) {
        x = x * 1103515245u + 12345u;
        text += words[(x >> 16) % (sizeof words / sizeof *words)];
        in_paragraph += 1;
        if (paragraphs && in_paragraph % 80 == 0)
            text += ".\n\n";
        else
            text += ' ';
    }
    return text;
}

struct Opened {
    std::string shape;
    std::size_t bytes = 0;
    double read_ms = 0;   // the read view's first frame of the note
    double edit_ms = 0;   // a tap on Edit to the next frame acknowledged
    double key_ms = 0;    // then a letter typed to the next frame acknowledged
    bool edited = false;  // the editor opened (else the notice took its place)
};

// The tap on Edit as the loop answers it, in this process on an owner of
// its own: the action, the view published and applied, the toolkit's
// events, the frame rendered and sent until acknowledged. Within the
// editor's bound that is the text field laid out whole; past it, the
// notice on the read page.
std::vector<Opened> edit_by_size(const fs::path& dir, InProcess& in) {
    auto& owner = in.owner;
    auto& p = *in.platform;
    auto window = ui::NotesWindow::create(p.host());
    if (!window) fail(window.error().text());
    const float W = static_cast<float>(p.width()), H = static_cast<float>(p.height());
    std::size_t updates = owner->updates().size();
    const auto frame = [&] {
        p.host().process();
        if (auto drawn = p.draw(true); !drawn || !*drawn) fail("nothing was drawn");
        if (!owner->wait_for_updates(++updates, 600s)) fail("the owner saw no update");
    };
    std::vector<Opened> out;
    const std::pair<std::size_t, bool> notes[] = {
        {16u << 10, true}, {64u << 10, true}, {128u << 10, true}, {256u << 10, true}, {1u << 20, true},
        {4u << 20, true},  {16u << 20, true}, {16u << 10, false}, {64u << 10, false},
    };
    for (const auto& [bytes, paragraphs] : notes) {
        Opened o{paragraphs ? "paragraphs" : "one paragraph", bytes};
        Notes app(dir / "notes", true);
        Editor editor;
        editor.keys = make_keyboard("Return", W, H);
        ui::NotesView view, shown;
        const auto show = [&] {
            notesview::publish(view, app, W, H);
            notesview::publish_editor(view, app, editor, W, H);
            view.apply(*window, &shown);
            shown = view;
            frame();
        };
        app.set_text(long_note(bytes, paragraphs));
        app.view = View::Read;
        auto t0 = Clock::now();
        show();
        o.read_ms = ms(Clock::now() - t0);
        t0 = Clock::now();
        if ((o.edited = edit_note(app))) {
            const EditorLoad loaded = load_editor(app.editor_text);
            editor.head = loaded.head;
            view.editor_body = loaded.body;
        }
        show();
        o.edit_ms = ms(Clock::now() - t0);
        if (o.edited) {
            // A letter at the caret (the body's start): the field lays out
            // again the paragraph it changed.
            t0 = Clock::now();
            (void)velmar_ui::keyboard::type_into(p.host(), {.text = "x"});
            view.editor_body = window->get_editor_body().toStdString();
            show();
            o.key_ms = ms(Clock::now() - t0);
        }
        // Back to an empty read page, outside the timing.
        app.view = View::Read;
        app.message.clear();
        app.set_text("# x\n");
        view.editor_body.clear();
        show();
        out.push_back(o);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Opening opening(argc, argv, "velmar-notes",
                                 [](const std::string& notes) { return render_alone(notes); });
    const int runs = opening.runs();
    const fs::path& dir = opening.dir();
    five_notes(dir / "notes");
    ::setenv("VELMAR_NOTES_DIR", (dir / "notes").c_str(), 1);
    const std::string self = fs::canonical("/proc/self/exe").string();
    const bench::ColdStart cold = bench::cold_start(dir, runs,
                                                    {.app = {VELMAR_NOTES},
                                                     .size = std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                                     .floor = {self, "--alone", (dir / "notes").string()}});
    InProcess in = in_process(dir);
    const Keys k = keys(dir, std::max(runs, 15), in);
    const std::vector<Opened> sizes = edit_by_size(dir, in);
    in.platform.reset();
    in.owner.reset();
    std::printf("cold start to the first frame, median of %d runs at %dx%d:\n", runs, kWidth, kHeight);
    bench::print_cold_start(cold, "app on the test owner", "NotesWindow alone");
    std::printf("a letter key tapped in the editor, the changed rows handed to the panel until acknowledged:\n");
    std::printf("  changed rows (%4.0f rows)    %8.2f ms (worst %.2f)\n", k.key_rows, k.key_ms, k.worst_ms);
    std::printf("  full frame (%d rows)      %8.2f ms\n", kHeight, k.full_ms);
    std::printf("  ratio changed / full       %8.2f\n", k.full_ms > 0 ? k.key_ms / k.full_ms : 0.0);
    std::printf("  share of the 250 ms budget %8.2f\n", k.key_ms / 250.0);
    std::printf("a long note: its read page's first frame, and a tap on Edit to the next frame acknowledged\n");
    std::printf("(the editor within %zu KiB of body and %zu KiB a line, else the notice):\n", max_edit_bytes >> 10,
                max_edit_line_bytes >> 10);
    for (const Opened& o : sizes) {
        std::printf("  %6zu KiB %-14s read %9.1f ms   edit %9.1f ms  %s", o.bytes >> 10, o.shape.c_str(), o.read_ms,
                    o.edit_ms, o.edited ? "editor" : "notice");
        if (o.edited) std::printf(", a key %.1f ms", o.key_ms);
        std::printf("\n");
    }
    return 0;
}
