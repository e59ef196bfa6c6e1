/*
 * Starts the reader, shows one page of one book and then waits to be stopped. Control runs
 * straight down: readiness is confirmed, the book path checked, the panel measured, and the
 * settings applied to the engine before the book is opened and restored to its place. The page is
 * then rendered and published to the window, and the settled frame is painted on the panel. The
 * width and height taken from the first measurement are used by every later step, so they must
 * still hold when the panel is opened.
 */
#include "app/reading.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/page_publish.h"
#include "app/platform.h"
#include "app/signals.h"
#include "book/aside.h"
#include "book/settings.h"
#include "book/start.h"
#include "orvell_platform/lifecycle.h"
#include "orvell_platform/text.h"
#include "page/surface.h"
#include "say.h"
#include "velmar_ui/fb.h"
#include "velmar_ui/store.h"
#include "view/pages.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

namespace {

using Clock = std::chrono::steady_clock;

// Cuts to whole milliseconds, so 1.9 ms gives 1. The steady clock does not go back, so a past time
// point never gives a negative result.
long long ms_since(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

int reading_mode()
{
    const Clock::time_point start = Clock::now();

    // Handlers before the ready file: the launcher may signal as soon as it
    // sees the file.
    const bool handlers = install_signal_handlers();
    // The outcome of installing the handlers is passed on here instead of being tested separately.
    // A false answer ends the start before any work on the book.
    if (!orvell_platform::LifecyclePaths::from_env().acknowledge_ready(handlers)) {
        say("could not confirm lifecycle readiness");
        return 1;
    }

    const char* open = std::getenv("VELMAR_OPEN");
    // An empty variable counts as unset. Both end with 2, which keeps having no book apart from a
    // failed start.
    if (!open || !*open) {
        say("no VELMAR_OPEN, so there is no book to open: tap a book in My Library, because this reader has no file "
            "browser of its own yet.");
        return 2;
    }
    const std::string book_path(open);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a
    // device does not.
    if (::stat(book_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        say(book_path + " is not there any more, so there is nothing to open.");
        return 2;
    }

    // The panel's size without drawing: the book is laid out before the
    // panel is opened.
    const std::string device = framebuffer_device(std::getenv("VELMAR_FB"));
    auto facts = velmar_ui::fb::Framebuffer::panel_facts(device);
    if (!facts) {
        say("cannot open the panel at " + device + ": " + facts.error().text());
        return 1;
    }
    const auto [panel_w, panel_h, rotation] = *facts;
    if (panel_w == 0 || panel_h == 0) {
        say("the panel reports a " + std::to_string(panel_w) + " by " + std::to_string(panel_h) +
            " surface, which is not one.");
        return 1;
    }
    // The panel's own size is turned by its rotation into the size the reader sees. Layout,
    // surface and window must all use this one and not panel_w and panel_h.
    const velmar_ui::fb::Point logical = rotation.logical_size(panel_w, panel_h);
    const std::uint32_t W = logical.x, H = logical.y;

    velmar_ui::conf::Conf conf;
    // A failed load is not fatal: conf keeps its default-constructed values and the start goes on.
    if (auto loaded = book::load_conf()) conf = *loaded;
    else say(loaded.error().text() + ". Running on the shipping settings.");
    velmar_ui::typography::Typography typography = velmar_ui::store::load_typography(book_path);

    auto settings = book::Settings::read(W, H);
    if (!settings) {
        say(settings.error().text());
        return 1;
    }
    auto engine = book::start(*settings);
    if (!engine) {
        say(engine.error().text());
        return 1;
    }
    // Must run before resolve, so that a face the engine cannot offer is dropped before the
    // typography is worked out. Only this copy in memory is changed, and the same copy later goes
    // to the view.
    if (typography.face && !typography.face->is_publisher() &&
        std::find(settings->faces.begin(), settings->faces.end(), typography.face->name()) == settings->faces.end()) {
        say("this book asks for " + orvell_platform::text::quoted(typography.face->name()) + ", which is not in " +
            settings->fonts.string() + ". Opening on Publisher Default.");
        typography.face.reset();
    }
    const velmar_ui::typography::Resolved typo = typography.resolve(conf.typography, settings->fallback_face);
    const bool header = book::header_shown(conf), footer = book::footer_shown(conf);
    if (auto applied = book::apply(*engine, typo, settings->font_px, W, H, header, footer); !applied) {
        say(applied.error().text());
        return 1;
    }

    const Clock::time_point open_start = Clock::now();
    // The document is declared after the engine, so at return it is destroyed first, while its
    // engine still exists.
    auto doc = engine->open(book_path);
    if (!doc) {
        say(book_path + " would not open: " + doc.error().text());
        return 1;
    }
    auto pages = doc->page_count();
    // A count of 0 is treated like an error, because there would be no page to restore to or
    // render.
    if (!pages || *pages == 0) {
        say(book_path + " laid out to no pages: " + (pages ? std::string("the engine counted 0") : pages.error().text()));
        return 1;
    }
    // False is not a failure: the book then simply opens at its beginning.
    const bool resumed = book::restore(*doc, book_path);
    say(book_path + " laid out to " + std::to_string(*pages) + " pages in " + std::to_string(ms_since(open_start)) +
        " ms, " + (resumed ? "resuming where it was left" : "opening at the beginning"));
    // A missing title or page list falls back to an empty one, since the book can be read without
    // either.
    const std::string title = doc->title().value_or(std::string());
    const std::vector<chapter::Entry> chapters = chapters_of(*doc);
    const auto page_list = doc->page_list().value_or(std::vector<crengine::document::PageEntry>{});

    auto platform = ReaderPlatform::create(W, H);
    if (!platform) {
        say("the UI toolkit would not take the reader's platform: " + platform.error().text() + ".");
        return 1;
    }
    auto window = readerui::ReaderWindow::create();
    if (!window) {
        say("the reading view would not build: " + window.error().text());
        return 1;
    }

    page::Surface surface(W, H);
    view::Pages images(W, H);
    view::View v(W, H);
    take_conf(v, conf);
    v.typography = typography;
    for (const auto& entry : page_list) v.publisher_labels.emplace_back(entry.label, entry.page);
    v.faces = settings->faces;
    v.place.title = title;
    // The page is drawn after restore, so it shows the resumed place, and before the panel is
    // opened, so a failed drawing leaves the panel untouched.
    if (auto drawn = surface.render_timed(*doc); !drawn) {
        say(drawn.error().text());
        return 1;
    }
    update_where(v, *doc, chapters);

    auto fb = velmar_ui::fb::Framebuffer::open(device);
    if (!fb) {
        say("cannot open the panel at " + device + ": " + fb.error().text());
        return 1;
    }
    // The panel was measured earlier without being opened, so the size is compared again. If the
    // book was laid out for 1000x1400 and the panel now gives 1400x1000, the start ends here,
    // before the frame is painted with W.
    if (fb->logical_size() != logical) {
        say("the panel came up " + std::to_string(fb->logical_size().x) + "x" + std::to_string(fb->logical_size().y) +
            " where the book was laid out for " + std::to_string(W) + "x" + std::to_string(H) +
            ". Closing rather than drawing a page through geometry nobody laid it out for.");
        return 1;
    }

    // The order matters: the view's content is published first, then drawn until settled, and only
    // then is the platform's frame read.
    publish_page(*window, images, surface, v);
    if (auto rendered = (*platform)->render_settled(); !rendered) {
        say("the reading view would not draw: " + rendered.error().text());
        return 1;
    }
    const auto& frame = (*platform)->frame();
    // The first frame is a flashing full update of the whole panel.
    const auto marker = fb->paint({.waveform = 2, .mode = 1, .region = false},
                                  [&](velmar_ui::fb::Paint& p) { p.frame(frame.data(), frame.size(), W); });
    // Without a marker there is no update to wait for. Neither this nor a failed wait ends the
    // reader; both are only reported.
    if (!marker) say("the first frame painted nothing, which cannot be right.");
    else if (auto waited = fb->wait_for_update(*marker); !waited)
        say("the panel would not say when it was done: " + waited.error().text());
    say("first frame on the glass " + std::to_string(ms_since(start)) + " ms after start");

    // Until the event loop is built, the reader only waits to be asked to
    // stop; park and wake requests are taken and dropped.
    while (!take_stop()) {
        (void)take_park();
        (void)take_wake();
        ::poll(nullptr, 0, 100);
    }
    // The poll has no descriptors, so it is just a pause of up to 100 ms that a signal can cut
    // short. A stop request is therefore noticed within about that time.
    say("asked to stop; closing " + book_path + ".");
    return 0;
}

}  // namespace velmar_reader::app
