#include "reading/reading.h"

#include <poll.h>

#include <locale.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "modes/app.h"
#include "reading/book_open.h"
#include "reading/book_start.h"
#include "reading/card_flow.h"
#include "reading/face_flow.h"
#include "reading/leaving.h"
#include "reading/lookup_flow.h"
#include "reading/marks_flow.h"
#include "reading/panel_turn.h"
#include "reading/turns.h"
#include "reading/loop.h"
#include "reading/start_data.h"
#include "reading/opening.h"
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
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/way_out.h"
#include "page/surface.h"
#include "view/publish.h"
#include "resident/resident.h"
#include "say.h"
#include "sheets/sheets.h"
#include "sync/sync.h"
#include "velmar_ui/device/hold.h"
#include "velmar_ui/device/idlework.h"
#include "velmar_ui/panel/fb.h"
#include "orvell_records/kosync.h"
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

// The book's facts (the contents, the page list, the language) and its
// annotations placed in this layout, into the view: everything that needs
// the whole book laid out. Each entry of the contents and of the page list
// is placed on its page, seconds for a list of thousands on a slow device,
// so the lists are read in parts (Reading::learning), each part until the
// budget is spent or a stop comes; the view takes them once both are whole.
Learnt learn_some(Reading& r, std::uint32_t budget_ms) {
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    if (!r.learning) r.learning.emplace();
    Learning& l = *r.learning;
    const auto began = Clock::now();
    const auto enough = [&] { return stopping() || (budget_ms > 0 && ms_since(began) >= budget_ms); };
    ++l.steps;
    const auto step_end = [&](Learnt how) {
        l.longest_ms = std::max<std::uint64_t>(l.longest_ms, ms_since(began));
        return how;
    };
    // One list read on from where it stopped: none when it is whole,
    // otherwise how the step ends. A list the engine will not give counts
    // as none.
    const auto read_on = [&](auto& into, bool& whole, const auto& part, const std::string& name,
                             const std::function<void(const std::string&)>& refused) -> std::optional<Learnt> {
        if (whole) return std::nullopt;
        if (auto got = part(std::uint32_t(into.size()), enough)) {
            into.insert(into.end(), std::make_move_iterator(got->entries.begin()),
                        std::make_move_iterator(got->entries.end()));
            whole = into.size() >= got->size;
            if (!whole && stopping()) {
                say("asked to stop while the " + name + " was being read (at entry " + std::to_string(into.size()) +
                    " of " + std::to_string(got->size) + ").");
                return Learnt::Stopped;
            }
        } else {
            if (refused) refused(got.error().text());
            into.clear();
            whole = true;
        }
        if (!whole) return stopping() ? Learnt::Stopped : Learnt::More;
        return std::nullopt;
    };
    // After a relayout the start's own facts may be said already: the lists
    // are then placed again, with a relayout's words for a list refused.
    const bool again = !r.facts_owed;
    const auto refused_contents = [again](const std::string& why) {
        if (again)
            say("could not refresh contents after reflow: " + why);
        else
            say("the engine would not give the table of contents (" + why +
                "), so the header band names the book rather than the chapter and the sheet says the book has none.");
    };
    const auto refused_list = [again](const std::string& why) {
        if (again) say("could not refresh printed pages after reflow: " + why);
    };
    if (auto ended = read_on(
            l.toc, l.toc_done, [&](std::uint32_t from, const auto& e) { return doc.toc_part(from, e); },
            "table of contents", refused_contents))
        return step_end(*ended);
    // The page list in the next step when this one is spent.
    if (!l.list_done && enough()) return step_end(stopping() ? Learnt::Stopped : Learnt::More);
    if (auto ended = read_on(
            l.page_list, l.list_done, [&](std::uint32_t from, const auto& e) { return doc.page_list_part(from, e); },
            "page list", refused_list))
        return step_end(*ended);
    if (stopping()) return step_end(Learnt::Stopped);
    // The chapters (for the header and the footer) and the contents sheet's
    // entries come from one answer of the engine, so the sheet lists what
    // the header names.
    r.chapters.clear();
    v.toc.clear();
    r.chapters.reserve(l.toc.size());
    v.toc.reserve(l.toc.size());
    for (const auto& entry : l.toc) {
        r.chapters.push_back({entry.title, entry.page});
        v.toc.push_back({entry.title, entry.position, entry.depth, entry.page});
    }
    if (!again)
        say(orvell_platform::text::quoted(r.title) + " by " + orvell_platform::text::quoted(doc.author().value_or("")) +
            ", " + std::to_string(r.chapters.size()) + " entries in the table of contents, " +
            std::to_string(l.page_list.size()) + " in the page list, language " +
            (r.language.empty() ? std::string("unknown") : r.language));
    if (l.steps > 1)
        say(std::string(again ? "the contents were placed again in " : "the contents were read in ") +
            std::to_string(l.steps) + " part(s) between the loop's turns, the longest " +
            std::to_string(std::max(l.longest_ms, ms_since(began))) + " ms");
    v.publisher_labels.clear();
    for (const auto& entry : l.page_list) v.publisher_labels.emplace_back(entry.label, entry.page);
    r.learning.reset();
    resolve_notes(doc, v.annotations, r.chapters, r.book->pages);
    if (!again) say(std::to_string(v.annotations.size()) + " annotation(s) in this book");
    r.facts_owed = false;
    return Learnt::Done;
}

namespace {

// How the open's pull waits for its helper: with the page already on the
// glass, so a signal (a stop, a park) or a finger or key on the device gives
// the pull up. Neither is taken here: the loop's first turn reads them as
// it reads any other, so the tap acts on the page where it stands and the
// stop leaves at once.
sync::Sync::Waiter pull_waiter(Reading& r) {
    return [&r](std::span<pollfd> helper, int timeout_ms) -> std::optional<std::string> {
        std::vector<pollfd> fds(helper.begin(), helper.end());
        const std::size_t own = fds.size();
        open_signals();
        if (const int wake = signal_wake_fd(); wake >= 0) fds.push_back({wake, POLLIN, 0});
        const std::size_t signals_end = fds.size();
        if (r.input) {
            for (const auto& d : r.input->devices())
                if (d.fd.valid() &&
                    (d.touchscreen || d.home_key || d.power_key || d.page_turner || d.keyboard || d.page_keys))
                    fds.push_back({d.fd.get(), POLLIN, 0});
        }
        if (orvell_platform_linux::way_out::begun()) return std::string("asked to stop");
        if (::poll(fds.data(), fds.size(), timeout_ms) <= 0) return std::nullopt;
        for (std::size_t i = own; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            return std::string(i < signals_end ? "a signal came" : "the device was touched");
        }
        return std::nullopt;
    };
}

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
    r.facts = resident::facts_of(r.book_path);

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
    auto facts = velmar_ui::fb::Framebuffer::panel_facts(r.device);
    if (!facts) return panel_not_open(r, facts.error());
    const auto [panel_w, panel_h, rotation] = *facts;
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
    if (!first_page) {
        // A book opened where it was left has its facts before the first
        // frame, as far as a step of the count gets: a short list is whole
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
        if (request && !resident::reusable(r.book_path, r.facts, request->open)) {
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
        r.where = where;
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
    // turn, once the book is counted and its facts read.
    start_wikipedia(r, r.data_dir);
    if (!r.counting && !r.learning) r.ending = 0;

    // The sitting begins, and the loop.
    r.sitting_started = started_now();
    return std::nullopt;
}

bool end_some(Reading& r) {
    if (!r.ending) return false;
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    const auto began = Clock::now();
    const auto part_done = [&] { r.ending_longest_ms = std::max(r.ending_longest_ms, ms_since(began)); };
    switch (*r.ending) {
        case 0:
            // The engine's cache.
            if (auto cached = doc.finish_cache(); !cached)
                say("the engine could not finish this book's cache entry: " + cached.error().text() +
                    ". The book is open and correct; the next open of it is a cold one.");
            else if (*cached)
                say("this open read " + r.book_path + " back out of the engine's cache rather than parsing it");
            else
                say("this open parsed " + r.book_path +
                    ", and its cache entry is written, so the next open of it is a warm one");
            break;
        case 1:
            // The sleep face and Home's record, with the covers they show.
            write_face(doc, r.book_path, *r.window, v, r.data_dir, r.state_dir,
                       orvell_records::openkind::Kind::parse(r.open_kind) == orvell_records::openkind::Kind::Document,
                       false);
            break;
        case 2:
            // The powered-off face. A stop that comes while it is composed
            // leaves it to the way out, which makes it in the stop's time.
            prerender_off_face(r.data_dir, r.state_dir, "after the first frame", fs::path(velmar_ui::face::home_prefs),
                               fs::path(velmar_ui::face::sleep_pictures),
                               [] { return orvell_platform_linux::way_out::begun(); });
            break;
        default: {
            // Progress sync on every open (only its pull needs an account).
            r.sync.emplace(
                sync::Sync::open(orvell_platform::kCardRoot, r.data_dir, orvell_records::kosync::scratch_dir()));
            const std::uint32_t page_before_sync = v.place.page;
            const auto measure = view::window_measure(*r.window);
            start_sync(*r.sync, doc, r.book_path, r.book->pages, v, pull_waiter(r),
                       [&measure](std::string_view text) { return measure(text, false); });
            update_where(v, doc, r.chapters);
            if (v.place.page != page_before_sync || v.question) {
                if (v.place.page != page_before_sync) (void)r.surface->render_timed(doc);
                show_page(r);
            }
            part_done();
            say("the start's end went in " + std::to_string(*r.ending + 1) +
                " part(s) between the loop's turns, the longest " + std::to_string(r.ending_longest_ms) + " ms");
            r.ending.reset();
            r.ended = true;
            return false;
        }
    }
    part_done();
    ++*r.ending;
    return true;
}

std::optional<int> count_more(Reading& r) {
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    const auto step_began = Clock::now();
    auto done = doc.count_step(book::kCountStepMs);
    ++r.count_steps;
    r.count_longest_ms = std::max<std::uint64_t>(r.count_longest_ms, ms_since(step_began));
    if (!done) {
        say(r.book_path + " laid out to no pages: " + done.error().text());
        (void)leave_unsaved(r, "the book could not be counted: closing with its saved place as it was.");
        return 1;
    }
    if (!*done) return std::nullopt;
    if (count_pages(*r.book, r.book_path) != 0) {
        (void)leave_unsaved(r, "the book could not be counted: closing with its saved place as it was.");
        return 1;
    }
    r.counting = false;
    // The start's lines, when its count is the one that ended (or a
    // relayout's that began it again); a relayout's own.
    if (!r.where.empty()) {
        say(r.book_path + " laid out to " + std::to_string(r.book->pages) + " pages in " +
            std::to_string(r.book->layout_ms + ms_since(r.count_began)) + " ms, " + r.where);
        say("the count went in " + std::to_string(r.count_steps) + " step(s) between the loop's turns, the longest " +
            std::to_string(r.count_longest_ms) + " ms");
        r.where.clear();
    } else if (r.relaying) {
        say("the book is laid out again to " + std::to_string(r.book->pages) + " pages, counted in " +
            std::to_string(r.count_steps) + " step(s) between the loop's turns, the longest " +
            std::to_string(r.count_longest_ms) + " ms");
    }
    // Counted, the page and its share of the book are known, and a leave
    // saves them. The page on the glass is the one the count started from:
    // only what the count changed around it (its number, the progress) is
    // published, and the window keeps the page image it has rather than a
    // second one of the same pixels. The annotations go on their pages now
    // (their chapters once the contents are read), and the facts are learnt
    // from the next turn on.
    resolve_notes(doc, v.annotations, r.chapters, r.book->pages);
    update_where(v, doc, r.chapters);
    view::publish(*r.window, v);
    show_page(r, false, false);
    r.learning.emplace();
    return std::nullopt;
}

namespace {

// The facts whole: the bands name the chapter, the annotations are on
// their pages (so the page shown is drawn again with its marks), a
// relayout says what it came to, and the start's end follows.
void learnt(Reading& r) {
    if (r.relaying) {
        relaid(r);
    } else {
        update_where(*r.view, *r.book->doc, r.chapters);
        refresh_marks(*r.book->doc, *r.view);
        publish_page(*r.window, *r.images, *r.surface, *r.view);
    }
    if (!r.ended && !r.ending) r.ending = 0;
}

}  // namespace

std::optional<int> learn_more(Reading& r, std::uint32_t budget_ms) {
    switch (learn_some(r, budget_ms)) {
        case Learnt::More:
            return std::nullopt;
        case Learnt::Stopped:
            // The leave writes none of the facts learnt so far.
            r.learning.reset();
            return leave(r, "asked to stop while the book was being learnt; saving the page and closing the book.");
        case Learnt::Done:
            break;
    }
    learnt(r);
    // The page on the glass stays: only what the facts changed around it
    // (the chapter in the bands, the marks) is drawn.
    show_page(r, false, false);
    return std::nullopt;
}

bool learnt_whole(Reading& r) {
    if (!r.learning) return true;
    if (learn_some(r, 0) != Learnt::Done) return false;
    learnt(r);
    r.dirty = true;
    return true;
}

int reading_mode() {
    Reading r;
    if (auto ended = start_reading(r)) return *ended;
    return run_loop(r);
}

}  // namespace velmar_reader::app
