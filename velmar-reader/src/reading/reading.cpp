#include "reading/reading.h"

#include <locale.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "modes/app.h"
#include "reading/book_open.h"
#include "reading/book_start.h"
#include "reading/card_flow.h"
#include "reading/long_work/long_work.h"
#include "reading/leaving.h"
#include "reading/lookup_flow.h"
#include "reading/marks_flow.h"
#include "reading/panel_turn.h"
#include "reading/turns.h"
#include "reading/loop.h"
#include "reading/start_data.h"
#include "reading/page_publish.h"
#include "reading/park.h"
#include "reading/platform.h"
#include "reading/signals.h"
#include "reading/wire.h"
#include "book/aside.h"
#include "book/settings.h"
#include "kosidecar/kosidecar.h"
#include "orvell_platform/files.h"
#include "orvell_platform/lifecycle.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/way_out.h"
#include "page/surface.h"
#include "resident/resident.h"
#include "say.h"
#include "sheets/sheets.h"
#include "velmar_ui/device/hold.h"
#include "velmar_ui/device/idlework.h"
#include "velmar_ui/panel/fb.h"
#include "orvell_records/openkind.h"
#include "orvell_records/store.h"
#include "view/pages.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

namespace {

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Where the launcher asked the book to open: a position is gone to, a
// screen (details, annotations, statistics) put in front.
void land_at(Reading& r, const std::optional<std::string>& to) {
    if (!to) return;
    if (const auto position = sheets::position(*to))
        land_at_position(*r.view, *r.book->doc, *r.surface, r.chapters, *position);
    else
        land_on(*r.view, *r.book->doc, r.book_path, static_cast<std::uint8_t>(sheets::parse_landing(*to)));
}

// Whether a stop has been asked for: the start's long steps look between
// their parts, so a stop during a big book's start is answered in its time
// rather than at the loop's first turn.
bool stopping() { return orvell_platform_linux::way_out::begun(); }

}  // namespace
namespace {

// The panel could not be opened. A stop asked for meanwhile cuts the wait
// for the display owner short: that is the stop, which nothing has drawn or
// changed yet to save for, and ends as one; anything else is a failure.
int panel_not_open(const Reading& r, const orvell_platform::Error& error) {
    if (orvell_platform_linux::way_out::begun()) {
        say("asked to stop before the panel was open (" + error.text() + "): closing with nothing drawn.");
        return 0;
    }
    say("cannot open the panel at " + r.device + ": " + error.text());
    return 1;
}

}  // namespace

std::optional<int> start_reading(Reading& r) {
    // The idle-work lock, before anything that may take time.
    auto work = velmar_ui::idlework::Work::from_env();
    if (!work) {
        say("cannot acquire idle work ownership: " + work.error().text());
        return 1;
    }
    r.work = std::move(*work);

    // The start instants.
    r.start = Clock::now();
    r.last_not_quiet = r.start - std::chrono::seconds(120);
    r.last_battery = r.start - std::chrono::seconds(120);

    // Handlers before the ready file: the launcher may signal as soon
    // as it sees the file.
    const bool handlers = install_signal_handlers();
    const auto lifecycle = orvell_platform::LifecyclePaths::from_env();
    if (!lifecycle.acknowledge_ready(handlers)) {
        say("could not confirm lifecycle readiness");
        return 1;
    }

    // A call that needs the whole book while it is still counted finishes
    // the count, in steps that give way to a stop.
    crengine::engine::Engine::give_up_counts_when([] { return orvell_platform_linux::way_out::begun() ? 1 : 0; });

    // The book.
    const char* open = std::getenv("VELMAR_OPEN");
    if (!open || !*open) {
        say("no VELMAR_OPEN, so there is no book to open: tap a book in My Library, because this reader has no file "
            "browser of its own yet.");
        return 2;
    }
    r.book_path = open;
    struct stat st {};
    if (::stat(r.book_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        say(r.book_path + " is not there any more, so there is nothing to open.");
        return 2;
    }
    r.book_stamp = resident::stamp_of(r.book_path);

    // How it was opened.
    r.open_from = env_text("VELMAR_OPEN_FROM");
    r.open_kind = env_text("VELMAR_OPEN_KIND").value_or("");
    if (orvell_records::openkind::unknown(r.open_kind))
        say("VELMAR_OPEN_KIND=" + r.open_kind +
            " is not a word this build knows, so this open is being treated as a book");
    say(orvell_records::openkind::said(orvell_records::openkind::Kind::parse(r.open_kind), r.book_path));
    r.open_to = env_text("VELMAR_OPEN_TO");

    // The hold and the launcher; a parked start takes no hold.
    r.hook.emplace();
    r.launcher = velmar_ui::hold::launcher_pid();
    say(r.launcher
            ? "this reader can park: the launcher started it, so Back gives the panel back and keeps the book open"
            : "this reader cannot park: no launcher started it, so Back closes the book and exits");
    bool parked = false;
    if (env_text("VELMAR_START_PARKED") == "1") {
        if (r.launcher) {
            parked = true;
            renice(19);
            say("starting parked at nice 19: " + r.book_path +
                " is being opened before it is tapped, and nothing is drawn until it is");
        } else {
            say("VELMAR_START_PARKED is set but no launcher started this reader, so there is nobody to ask for the "
                "page back. Opening the book normally.");
        }
    }
    if (!parked) r.hook->take();

    // The panel's size without drawing: the book is laid out before the
    // panel is opened.
    r.device = framebuffer_device(std::getenv("VELMAR_FB"));
    auto panel = velmar_ui::fb::Framebuffer::panel_facts(r.device);
    if (!panel) return panel_not_open(r, panel.error());
    const auto [panel_w, panel_h, rotation] = *panel;
    if (panel_w == 0 || panel_h == 0) {
        say("the panel reports a " + std::to_string(panel_w) + " by " + std::to_string(panel_h) +
            " surface, which is not one.");
        return 1;
    }
    const velmar_ui::fb::Point logical = rotation.logical_size(panel_w, panel_h);
    r.width = logical.x;
    r.height = logical.y;

    // Reading data and the hand-over files.
    r.state_dir = orvell_records::store::state_dir();
    r.data_dir = orvell_records::store::data_dir();
    reading_data_lines(r.state_dir, r.data_dir);
    // The folders every reading writes in lose what a reader killed in the
    // midst of a save left there, before anything is written.
    for (const fs::path& folder : {r.state_dir, r.data_dir}) (void)orvell_platform::files::sweep_temporaries(folder);
    // And the folder of the book's sidecar, which the reading writes at its
    // end: KOReader's, beside the book, where only this writer's own names
    // go.
    (void)orvell_platform::files::sweep_beside(kosidecar::sidecar_file(r.book_path));
    r.panel_file = velmar_ui::hold::panel_file(r.state_dir);
    r.open_file = velmar_ui::hold::open_file(r.state_dir);

    // A book always opens with the bars away.
    if (const auto bars = orvell_records::store::load_bars(r.book_path))
        say(std::string("this book was closed with the bars ") + (*bars ? "up" : "away") +
            ", and opens with them away");
    else
        say("this book has no bars state of its own yet, and opens with them away");

    // The toolkit, and then the book beside the window (book_start.h):
    // reader.conf, the settings, the engine, the book laid out, its place,
    // the dictionaries and the first page run on a thread of their own
    // while the window is made here. The toolkit's lines wait for the
    // book's, as when the book came first.
    const bool first_page = !parked;
    const locale_t at_start = ::duplocale(LC_GLOBAL_LOCALE);
    auto toolkit_lines = std::make_unique<orvell_platform_linux::log::Held>();
    auto platform = ReaderPlatform::create(r.width, r.height);
    if (platform) r.platform = std::move(*platform);
    BookThread book_thread(r.book_path, r.width, r.height, first_page, at_start);

    // The window and the queue wired to it.
    std::optional<orvell_platform::Error> no_window;
    if (r.platform) {
        if (auto window = readerui::ReaderWindow::create()) {
            r.window.emplace(std::move(*window));
            r.queue.emplace(ActionQueue::make());
            wire(*r.window, *r.queue, [host = &r.platform->host()] { return Instant::of(host->input_time()); });
        } else {
            no_window = window.error();
        }
    }
    toolkit_lines->stop();
    BookStart started = book_thread.wait();
    if (at_start) ::freelocale(at_start);
    if (!started.opened.book) {
        // A toolkit made for a book that would not open says nothing.
        toolkit_lines->drop();
        return started.opened.status;
    }
    toolkit_lines->release();
    if (!platform) {
        say("the UI toolkit would not take the reader's platform: " + platform.error().text() + ".");
        return 1;
    }
    if (no_window) {
        say("the reading view would not build: " + no_window->text());
        return 1;
    }
    r.book = std::move(started.opened.book);
    r.shelf = std::move(started.shelf);
    // A stop during the open (its longest step, on its own thread) is
    // answered here, before anything else is made for the page.
    if (stopping()) {
        if (parked) {
            r.book->doc->close_aside();
            say("asked to stop while parked before the first frame. Nothing was read and nothing was written.");
            return 2;
        }
        return leave_unsaved(r,
                             "asked to stop while the book was being opened: closing with nothing drawn, and its "
                             "saved place as it was.");
    }
    auto& doc = *r.book->doc;
    const std::string where = started.resumed ? "resuming where it was left" : "opening at the beginning";
    const std::string& title = started.title;
    const std::string& language = started.language;

    // Buffers and the model.
    r.surface = std::move(started.surface);
    r.images = std::make_unique<view::Pages>(r.width, r.height);
    r.view = std::make_unique<view::View>(r.width, r.height);
    view::View& v = *r.view;
    const auto caps = orvell_platform::capabilities();
    r.can_light_edge = caps.frontlight;
    // What the device offers, once: the light button and rows, and the
    // rotation sheet's and menu's automatic choice.
    r.window->set_has_frontlight(caps.frontlight);
    r.window->set_has_motion_sensor(caps.auto_rotate);
    v.can_auto_rotate = caps.auto_rotate;
    v.page_buttons = static_cast<std::uint8_t>(orvell_platform::page_buttons());
    take_conf(v, r.book->conf);
    v.typography = r.book->typography;
    v.faces = r.book->settings.faces;
    v.place.title = title;
    v.author = started.author;
    v.language = language;
    v.origin = r.open_from.value_or("home");
    r.light = velmar_ui::sysfs::frontlight("/sys/class/backlight");
    v.has_warmth = r.light.warm.has_value();
    std::tie(v.brightness, v.warmth) = velmar_ui::sysfs::frontlight_adopt(r.light);
    v.dictionaries = view::Shelved::of(r.shelf.installed);
    v.book_speed = orvell_records::store::load_speed(r.book_path);
    // The annotations are read from the start, though they are placed on
    // their pages only once the book is counted and its contents read: a
    // mark made before then is saved beside them, not over them.
    v.annotations = orvell_records::store::load_notes(r.book_path);
    const std::string home_prefs = read_home_preferences().value_or("");
    (void)update_battery(v);
    v.clock = strip_clock(home_prefs);
    std::tie(v.now, v.zone_offset) = clock_now(home_prefs);
    r.keyboard = velmar_ui::keyboard::Keyboard::on_surface("Go", r.width, r.height);
    v.keyboard_top = view::keyboard_top_of(r.keyboard);
    say("this book's record: " + std::to_string(v.book_speed.pages) + " page(s) in " +
        std::to_string(v.book_speed.seconds) + " second(s) over " + std::to_string(v.book_speed.sessions) +
        " session(s)");

    // A word to look up at start, so the first frame shows its card.
    if (const auto word = env_text("VELMAR_READER_LOOK_UP")) {
        const std::string trimmed(orvell_platform::text::trim(*word));
        if (!trimmed.empty()) look_up(v, r.shelf, trimmed);
    }

    // The first page, drawn into the surface beside the window.
    started.page_lines->release();
    if (!started.drawn) {
        say(started.drawn.error().text());
        return 1;
    }
    r.title = title;
    r.language = language;
    // The contents are being read until learn_some has them whole.
    v.toc_coming = true;
    if (!first_page) {
        // A book opened where it was left has its contents before the first
        // frame, as far as one step's time gets: a short list is whole
        // there, so the frame's header names the chapter, and a long one is
        // read on between the loop's turns. A parked start, or one asked to
        // land on a place or a screen, learns them whole (nobody waits on
        // the first, the second needs them).
        // A stop that cuts it is taken once the page is drawn (below), or
        // here when parked.
        const bool whole = parked || r.open_to.has_value();
        if (learn_some(r, whole ? 0 : book::kCountStepMs) == Learnt::Stopped && parked) {
            doc.close_aside();
            say("asked to stop while parked before the first frame. Nothing was read and nothing was written.");
            return 2;
        }
        update_where(v, doc, r.chapters);
    }

    // The parked start waits to be tapped.
    if (parked) {
        say("parked before the first frame, " + std::to_string(ms_since(r.start)) + " ms after start, with " +
            r.book_path + " laid out to " + std::to_string(r.book->pages) + " pages. Waiting to be tapped.");
        switch (parked_wait(r, false)) {
            case ParkedEnd::Woken:
                break;
            case ParkedEnd::LauncherGone:
                doc.close_aside();
                say("the launcher that pre-opened this book is gone, so nobody will ask for the page. Nothing was read "
                    "and nothing was written; closing.");
                return 2;
            case ParkedEnd::Stop:
                doc.close_aside();
                say("asked to stop while parked before the first frame. Nothing was read and nothing was written.");
                return 2;
        }
        const auto tapped = Clock::now();
        renice(0);
        const auto request = velmar_ui::hold::requested(r.open_file);
        if (request && !resident::reusable(r.book_path, r.book_stamp, request->open)) {
            say("the launcher asked for " + request->open +
                ", which differs from the file that was pre-opened. Starting again in place.");
            return restart_for(r, *request);
        }
        r.hook->take();
        say("tapped, " + std::to_string(ms_since(r.start)) +
            " ms after this reader was pre-opened, with the second "
            "layout " +
            (doc.aside() ? "ready" : "still owed"));
        if (request && !request->open_to.empty()) r.open_to = request->open_to;
        land_at(r, r.open_to);
        r.start = tapped;
    } else {
        land_at(r, r.open_to);
    }

    // The panel for drawing.
    auto fb = velmar_ui::fb::Framebuffer::open(r.device);
    if (!fb) return panel_not_open(r, fb.error());
    if (fb->logical_size() != logical) {
        say("the panel came up " + std::to_string(fb->logical_size().x) + "x" + std::to_string(fb->logical_size().y) +
            " where the book was laid out for " + std::to_string(r.width) + "x" + std::to_string(r.height) +
            ". Closing rather than drawing a page through geometry nobody laid it out for.");
        return 1;
    }
    r.fb.emplace(std::move(*fb));

    // The first frame, a flashing full update of the whole panel, with the
    // page's own marks (its bookmark, its highlights): while the book is
    // counted they are placed in the part laid out.
    update_where(v, doc, r.chapters);
    refresh_marks(doc, v);
    publish_page(*r.window, *r.images, *r.surface, v);
    if (!draw(r, true, true)) say("the first frame painted nothing, which cannot be right.");
    say((parked ? "first frame on the glass " + std::to_string(ms_since(r.start)) + " ms after the tap"
                : "first frame on the glass " + std::to_string(ms_since(r.start)) + " ms after start"));

    // An open at the first page has the rest of its book counted by the
    // loop, a step between its turns, so the keys, the glass and a stop are
    // served from the first frame on.
    if (first_page) {
        // Until the pages are counted the book's place in itself is not
        // known, and nothing was turned yet: a stop leaves what it had
        // saved as it was.
        if (stopping())
            return leave_unsaved(r,
                                 "asked to stop before the book's pages were counted: closing with its saved place "
                                 "as it was.");
        r.counting = true;
        if (auto at = doc.position()) r.place_kept = at->as_str();
        r.count_began = Clock::now();
        r.start_words = where;
    }

    if (stopping()) return leave(r, "asked to stop; saving the page and closing the book.");

    // Input.
    auto input = orvell_platform_linux::input::Input::open_watching(orvell_platform_linux::input::InputKind::PowerKey);
    if (!input) {
        say("cannot read /dev/input: " + input.error().text());
        if (!r.counting) book::remember(doc, r.book_path, std::nullopt);
        return 1;
    }
    r.input.emplace(std::move(*input));
    r.input->read_abs_ranges();
    if (r.input->x_max <= r.input->x_min)
        say("no touch axes were read off any node, so nothing on the glass can be tapped. The page keys still turn "
            "pages.");

    // Touch set-up; touches in the next 800 ms are dropped.
    r.mirror_x = orvell_platform::touch_mirror_x();
    r.mirror_y = orvell_platform::touch_mirror_y();
    r.inhibit.arm(orvell_platform_linux::input::Instant(Clock::now()));

    // The encyclopedia fetcher. The start's end is the loop's, a part a
    // turn, once the book is counted and its contents read.
    start_wikipedia(r, r.data_dir);
    if (!r.counting && !r.learning) r.ending = 0;

    // The sitting begins, and the loop.
    r.sitting_started = started_now();
    return std::nullopt;
}

int reading_mode() {
    Reading r;
    if (auto ended = start_reading(r)) return *ended;
    return run_loop(r);
}

}  // namespace velmar_reader::app
