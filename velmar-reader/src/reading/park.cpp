#include "reading/park.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "modes/app.h"
#include "reading/aside_upkeep.h"
#include "reading/face_flow.h"
#include "reading/leaving.h"
#include "reading/share.h"
#include "orvell_records/openkind.h"
#include "reading/draw.h"
#include "reading/page_publish.h"
#include "reading/turns.h"
#include "reading/signals.h"
#include "book/aside.h"
#include "book/page_count.h"
#include "book/settings.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "orvell_platform_linux/way_out.h"
#include "say.h"
#include "sheets/sheets.h"
#include "velmar_ui/services/orient.h"
#include "orvell_records/store.h"

namespace velmar_reader::app {

namespace {

using velmar_ui::hold::Step;

void position_step(Reading& r, velmar_ui::hold::Order* order) {
    if (order) order->did(Step::Position);
    book::remember(*r.book->doc, r.book_path, std::nullopt);
    update_where(*r.view, *r.book->doc, r.chapters);
}

// The sitting since the reading started (or the last wake) goes to the
// sessions log, the book's reading record and reader.conf's totals. While
// the book is laid out again its pages are not counted yet: whether it is
// finished is not judged then (it stays as it was).
void session_step(Reading& r, velmar_ui::hold::Order* order) {
    if (order) order->did(Step::Session);
    const auto now = started_now();
    orvell_records::store::Sitting sitting;
    sitting.started = r.sitting_started;
    sitting.pages = r.sitting_turns;
    if (now && r.sitting_started && *now > *r.sitting_started) sitting.seconds = *now - *r.sitting_started;
    r.view->book_speed = end_session(r.data_dir, r.book->conf, r.view->book_speed, sitting, r.book_path,
                                     r.view->place.page, r.counting ? 0 : r.book->pages);
    take_totals(*r.view, r.book->conf);
    r.sitting_turns = 0;
    r.sitting_started.reset();
}

// The sleep face's record and Home's, at this page, before the panel goes
// back: the session draws the face from them as soon as it has the panel.
// At a leaving nothing is rendered, so this is two small files.
void face_step(Reading& r, velmar_ui::hold::Order& order) {
    const bool document =
        orvell_records::openkind::Kind::parse(r.open_kind) == orvell_records::openkind::Kind::Document;
    order.did(Step::Face);
    // Before the start's end has made the face (its parts not begun, or
    // some done), the one on record is the last book's: the sleep would
    // show that cover under this book's name, so it is made whole now, in
    // the park's or the stop's own time.
    const bool owed = !r.ended && !r.face_written;
    write_face(*r.book->doc, r.book_path, *r.window, *r.view, r.data_dir, r.state_dir, document, !owed);
    if (owed) {
        r.face_work.reset();
        r.face_written = true;
    }
}

// After the panel is free: the powered-off face, the configuration and the
// push. On the way out of a stop the face is given up once the stop's time
// is spent: the one made before stays, and the next open makes it.
void after_panel(Reading& r, velmar_ui::hold::Order& order) {
    order.did(Step::OffFace);
    // The start's end's face, if it is still composed, first: the two
    // would write the same files.
    settle_off_face(r);
    prerender_off_face(r.data_dir, r.state_dir, "on the way out of the book", fs::path(velmar_ui::face::home_prefs),
                       fs::path(velmar_ui::face::sleep_pictures),
                       [] { return orvell_platform_linux::way_out::spent(); });
    order.did(Step::Conf);
    save_conf(book::conf_path(), r.book->conf);
    if (r.sync && !r.counting) {
        order.did(Step::Push);
        share_position(*r.sync, *r.book->doc, r.book_path, r.book->pages, true);
    }
}

// The panel and the input devices are closed and the hold released.
void close_panel(Reading& r) {
    if (r.fb) (void)r.fb->quiesce();
    // The panel's pixels go with it: a band only they hold comes back first.
    if (r.platform) r.platform->panel_closed();
    r.fb.reset();
    r.input.reset();
    r.touch.reset();
    if (r.hook) r.hook->release();
}

// Takes the panel and the input back after a park; the status when either
// cannot be had.
std::optional<int> take_panel_back(Reading& r) {
    if (r.hook) r.hook->take();
    auto input = orvell_platform_linux::input::Input::open_watching(orvell_platform_linux::input::InputKind::PowerKey);
    if (!input) {
        say("cannot read /dev/input after a resume: " + input.error().text());
        return 1;
    }
    r.input.emplace(std::move(*input));
    r.input->read_abs_ranges();
    auto fb = velmar_ui::fb::Framebuffer::open(r.device);
    if (!fb) {
        say("the panel at " + r.device + " would not come back: " + fb.error().text() +
            ". Closing, so the launcher gets a screen it can draw on.");
        return 1;
    }
    const auto size = fb->logical_size();
    if (size.x != r.width || size.y != r.height) {
        say("the panel came back " + std::to_string(size.x) + "x" + std::to_string(size.y) + " where it was " +
            std::to_string(r.width) + "x" + std::to_string(r.height) +
            ". Closing rather than drawing a page through geometry nobody laid it out for; the launcher will start "
            "this reader again.");
        return 1;
    }
    r.fb.emplace(std::move(*fb));
    return std::nullopt;
}

std::optional<int> wake(Reading& r) {
    const auto woke_at = Clock::now();
    const auto request = velmar_ui::hold::requested(r.open_file);
    if (request && !resident::reusable(r.book_path, r.book_stamp, request->open)) {
        say("the launcher asked for " + request->open +
            ", which differs from the file this process has open. "
            "Starting again in place.");
        return restart_for(r, *request);
    }
    const auto slept_before = velmar_ui::hold::slept_since_boot_ms();
    if (request && request->deep) {
        r.woke.slept_ms = slept_before;
        r.woke.at = orvell_platform_linux::input::Instant(Clock::now());
        say("the launcher says this resume is a wake, so the power key is ignored for " +
            std::to_string(r.woke.left_ms(*r.woke.at)) + " ms");
    } else {
        const auto [brightness, warmth] = velmar_ui::sysfs::frontlight_adopt(r.light);
        r.view->brightness = brightness;
        r.view->warmth = warmth;
    }
    if (auto failed = take_panel_back(r)) return failed;
    r.inhibit.arm(orvell_platform_linux::input::Instant(Clock::now()));
    r.sitting_started = started_now();

    const std::uint32_t page_before = r.view->place.page;
    if (request && !request->open_to.empty()) {
        if (const auto position = sheets::position(request->open_to))
            land_at_position(*r.view, *r.book->doc, *r.surface, r.chapters, *position);
        else
            land_on(*r.view, *r.book->doc, r.book_path,
                    static_cast<std::uint8_t>(sheets::parse_landing(request->open_to)));
    }
    update_where(*r.view, *r.book->doc, r.chapters);
    const bool moved = r.view->place.page != page_before;

    std::string how;
    if (!moved && r.held) {
        const bool same_layout = r.held->layout == r.fb->layout();
        const Resent sent = blit_last_frame(*r.fb, &*r.held, r.platform->frame(), r.width, r.height, r.view->dark);
        how = same_layout && sent.native_sent
                  ? "blitted rather than rendered, and the blit is one copy of the panel's own bytes"
                  : "blitted rather than rendered, rotated at the wake because the park kept no surface in the "
                    "panel's layout";
    } else {
        show_page(r, true);
        how = request && request->deep ? "one GC16 full over what the sleep left on the glass" : "rendered again";
    }
    r.held.reset();
    say("this page is the wake's frame, " + how);
    say("back on page " + std::to_string(r.view->place.page) + " of " +
        (r.counting ? std::string("a book still being counted") : std::to_string(r.book->pages)) + " in " +
        std::to_string(ms_since(woke_at)) + " ms, with the second layout " +
        (r.book->doc->aside() ? "kept" : "to be made again"));

    if (auto conf = book::load_conf()) {
        r.book->conf = *conf;
        take_conf(*r.view, r.book->conf);
    }
    // The loop's next turn reads the orientation file afresh and turns the
    // panel to it.
    r.orientation_mtime.reset();
    r.orientation.reset();
    const auto slept_after = velmar_ui::hold::slept_since_boot_ms();
    if (slept_before && slept_after && *slept_after > *slept_before)
        say("the device slept " + std::to_string(*slept_after - *slept_before) +
            " ms behind the page; the power key still sleeps it on the first press, as stock's does");
    return std::nullopt;
}

}  // namespace

std::string signal_park_reason(const char* slate_session) {
    return slate_session && std::strcmp(slate_session, "1") == 0 ? "sleep" : "back";
}

std::string panel_word(const std::string& reason) { return reason == "sleep" ? "sleep" : "back"; }

void save_page(Reading& r, velmar_ui::hold::Order* order) {
    // Before the book is counted the page's number and its share of the
    // book are not known, but the engine's position of the page shown is:
    // that alone is saved, when the reader moved since the first frame. The
    // sitting, which counts pages of a whole book, stays unwritten.
    // A book laid out again (a relayout's count) had its pages counted
    // before: its sitting, which counts the pages turned, is kept too.
    if (r.counting) {
        save_place_alone(r, order);
        if (r.relaying) session_step(r, order);
        return;
    }
    position_step(r, order);
    session_step(r, order);
}

bool save_place_alone(Reading& r, velmar_ui::hold::Order* order) {
    const auto at = r.book->doc->position();
    if (!at) {
        say("the engine would not say where we are (" + at.error().text() + "), so the saved place stays as it was.");
        return false;
    }
    if (at->as_str() == r.place_kept) {
        say("nothing was turned since the first frame or the last save, so the saved place stays as it was.");
        return false;
    }
    if (order) order->did(Step::Position);
    book::remember(*r.book->doc, r.book_path, std::nullopt);
    r.place_kept = at->as_str();
    say("the book is still being counted: its place is saved, and nothing that needs its pages counted.");
    return true;
}

ParkedEnd parked_wait(Reading& r, bool after_reading) {
    if (take_wake()) return ParkedEnd::Woken;
    const auto began = Clock::now();
    bool tended = false;
    for (;;) {
        if (take_stop()) return ParkedEnd::Stop;
        if (!velmar_ui::hold::launcher_pid()) return ParkedEnd::LauncherGone;
        // A book parked while it was being counted goes on being counted,
        // a step a pass, with the stop and the wake looked at between; the
        // loop takes the count's end (or its failure) up after the wake.
        if (r.counting && book::count_on(*r.book->doc)) {
            if (take_wake()) return ParkedEnd::Woken;
            continue;
        }
        if (!tended && Clock::now() - began >= std::chrono::seconds(10)) {
            tended = true;
            renice(19);
            const bool worked = tend_the_aside(*r.book->doc, *r.view, r.aside, r.book_path, r.book->settings.font_px,
                                               kParkedWait, r.height, r.width, r.book->settings.fallback_face);
            if (after_reading) renice(0);
            if (worked) continue;
        }
        // A quarter of a second between looks at the launcher; a signal ends
        // the pause at once.
        open_signals();
        auto slept = r.work.wait(true, [] {
            pollfd wake{signal_wake_fd(), POLLIN, 0};
            (void)::poll(&wake, wake.fd >= 0 ? 1 : 0, 250);
            drain_signal_wake();
        });
        if (!slept) {
            say("lost idle work ownership while parked: " + slept.error().text());
            return ParkedEnd::Stop;
        }
        if (take_wake()) return ParkedEnd::Woken;
    }
}

bool clear_for_park(Reading& r) {
    if (r.window) r.window->set_open_panel(QString());
    // A scrub's card does not outlive the hand-over.
    bool covered = r.view->slider_page || r.view->picture_card;
    r.view->slider_page.reset();
    r.view->picture_card.reset();
    r.scrub_due.reset();
    // Nor does an encyclopedia look-up: its helper is stopped with its card,
    // which a wake would otherwise show loading an answer nobody waits for.
    if (r.wiki.page || wiki_fetching(r)) {
        covered = covered || r.wiki.page.has_value();
        wiki_closed(r);
        say("the encyclopedia look-up is given up for the park.");
    }
    return covered;
}

std::optional<int> park_and_wait(Reading& r, const std::string& reason) {
    // Nothing over the page, no second layout. What covered the page is on
    // the last frame: the wake then draws the page afresh rather than that
    // frame.
    const bool card_was_up = clear_for_park(r);
    say("parking (" + reason + "): the page, then the panel.");
    give_back_the_aside(*r.book->doc, r.aside);
    velmar_ui::hold::Order order;
    // The page. A book still being counted has its place saved alone: the
    // sitting and the face, which need its pages, stay as they were, and the
    // count goes on while parked.
    if (r.counting)
        say(r.relaying ? "this book is being laid out again, so its sleep face stays as it was."
                       : "this book is still being counted, so its sitting and its sleep face stay as they were.");
    save_page(r, &order);
    if (!r.counting) face_step(r, order);
    // The panel, keeping its layout for the held frame.
    const velmar_ui::fb::Layout layout = r.fb ? r.fb->layout() : velmar_ui::fb::Layout{};
    order.did(Step::Panel);
    close_panel(r);
    const std::string word = panel_word(reason);
    velmar_ui::hold::release_panel(r.panel_file, word);
    const bool told = velmar_ui::hold::tell_launcher();
    say("the panel is free (" + word + ") and the launcher was " +
        (told ? "told" : "NOT told, so it will notice on its next look"));
    // After the panel is free.
    after_panel(r, order);
    // The last frame as the glass shows it, in the panel's own layout.
    const auto held_at = Clock::now();
    const auto& frame = r.platform->frame();
    r.held.reset();
    if (layout.bpp != 0 && !card_was_up) {
        if (r.view->dark) {
            std::vector<std::uint16_t> inverted(frame.size());
            std::transform(frame.begin(), frame.end(), inverted.begin(),
                           [](std::uint16_t p) { return static_cast<std::uint16_t>(~p); });
            r.held = velmar_ui::fb::Native::of(layout, inverted.data(), inverted.size(), r.width);
        } else {
            r.held = velmar_ui::fb::Native::of(layout, frame.data(), frame.size(), r.width);
        }
        say("this page is kept in the panel's own layout for the wake, " + std::to_string(ms_since(held_at)) +
            " ms, and the wake's frame is a copy of it");
    }
    // The order, then the wait. A park during the count writes neither the
    // sitting nor the face, which the order's check would call a fault.
    if (r.counting)
        say("the park went: " + order.line() + ", the book still being counted");
    else
        report_order(order, "park");
    switch (parked_wait(r, true)) {
        case ParkedEnd::Woken:
            return wake(r);
        case ParkedEnd::LauncherGone:
            say("the launcher that parked this reader is gone, so nobody will ask for the page back. The book is saved; "
                "closing.");
            return 0;
        case ParkedEnd::Stop:
            say(r.counting ? "asked to stop while parked, before the book was counted; its place was saved at the park."
                           : "asked to stop while parked; the book is saved.");
            return 0;
    }
    return 0;
}

int leave(Reading& r, const std::string& line) {
    // During the count the place alone is saved (one small file, so the
    // stop is still answered at once); the cache entry, the sitting, the
    // face and the shared position wait for a count that did not end.
    if (r.counting) {
        say(line + (r.relaying ? " The book was being laid out again, so its place and its sitting are saved, and "
                                 "nothing that needs its pages counted."
                               : " The book was still being counted, so only its place is saved."));
        r.book->doc->close_aside();
        save_page(r, nullptr);
        close_panel(r);
        if (r.relaying) save_conf(book::conf_path(), r.book->conf);
        return 0;
    }
    say(line);
    r.book->doc->close_aside();
    velmar_ui::hold::Order order;
    save_page(r, &order);
    face_step(r, order);
    order.did(Step::Panel);
    close_panel(r);
    after_panel(r, order);
    report_order(order, "exit");
    say("closed after " + std::to_string(r.turns) + " page turn(s).");
    return 0;
}

int leave_unsaved(Reading& r, const std::string& line) {
    say(line);
    if (r.book) r.book->doc->close_aside();
    close_panel(r);
    return 0;
}

int restart_for(Reading& r, const velmar_ui::hold::Request& request) {
    r.book->doc->close_aside();
    r.book->doc.reset();
    // The new start's environment is made aside and handed to execve: this
    // process's own is not touched, since a thread still running may read
    // it (setting a variable can move and free the table under a reader).
    const auto entry = [](const char* name, const std::string& value) {
        return value.empty() ? std::string(name) : std::string(name) + "=" + value;
    };
    const std::vector<std::string> env = orvell_platform_linux::child::environment_with(
        {"VELMAR_OPEN=" + request.open, entry("VELMAR_OPEN_FROM", request.open_from),
         entry("VELMAR_OPEN_TO", request.open_to), entry("VELMAR_OPEN_KIND", request.open_kind),
         "VELMAR_START_PARKED"});
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    ::execve(self, argv, envp.data());
    say("could not start again for " + request.open + ": " + std::strerror(errno) + ". Closing.");
    return 1;
}

}  // namespace velmar_reader::app
