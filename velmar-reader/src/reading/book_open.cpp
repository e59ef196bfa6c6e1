/*
 * Builds an OpenedBook in a fixed order: configuration, typography, settings, engine, typography
 * applied, then the document. An unreadable configuration or a missing face is logged and worked
 * around, while a failure from the settings onward ends the open with no book. Opened at the first
 * page only, the book comes back with pages at 0, and the caller runs take_page_count later.
 */
#include "reading/book_open.h"

#include <algorithm>
#include <chrono>

#include "book/start.h"
#include "orvell_platform/text.h"
#include "say.h"
#include "orvell_records/store.h"

namespace velmar_reader::app {

namespace {

OpenResult failed(const std::string& line) {
    say(line);
    return {nullptr, 1};
}

}  // namespace

OpenResult open_with_engine(const std::string& book_path, std::uint32_t width, std::uint32_t height,
                            const OpenWords& words) {
    velmar_ui::conf::Conf conf;
    // On failure conf keeps its default values and the open goes on.
    if (auto loaded = book::load_conf())
        conf = *loaded;
    else
        say(loaded.error().text() + ". " + words.conf_fallback);
    orvell_records::typography::Typography typography = orvell_records::store::load_typography(book_path);

    auto settings = book::Settings::read(width, height);
    if (!settings) return failed(settings.error().text());
    auto engine = book::start(*settings);
    if (!engine) return failed(engine.error().text());
    // Publisher Default names no font to look for, so only a named face is checked against the
    // installed ones. It is dropped from this copy alone, before the typography is resolved;
    // nothing is saved here.
    if (typography.face && !typography.face->is_publisher() &&
        std::find(settings->faces.begin(), settings->faces.end(), typography.face->name()) == settings->faces.end()) {
        say("this book asks for " + orvell_platform::text::quoted(typography.face->name()) + ", which is not in " +
            settings->fonts.string() + ". " + words.on_publisher + " on Publisher Default.");
        typography.face.reset();
    }

    // Initializers run in the order written: resolved reads the fallback face before settings is
    // moved from, so the two must not change places.
    auto opened = std::unique_ptr<OpenedBook>(new OpenedBook{
        .conf = conf,
        .typography = typography,
        .resolved = typography.resolve(conf.typography, settings->fallback_face),
        .settings = std::move(*settings),
        .engine = std::move(*engine),
        .doc = std::nullopt,
    });
    OpenedBook& b = *opened;
    // Applied before the document is opened, so the first layout already has the right typography
    // and page size.
    if (auto applied = book::apply(b.engine, b.resolved, b.settings.font_px, width, height, book::header_shown(conf),
                                   book::footer_shown(conf));
        !applied) {
        return failed(applied.error().text());
    }

    const auto open_start = std::chrono::steady_clock::now();
    auto doc = words.first_page ? b.engine.open_first(book_path) : b.engine.open(book_path);
    if (!doc) return failed(book_path + " would not open: " + doc.error().text());
    // Filled in place once the record is at its final address, since the document points at the
    // engine inside it.
    b.doc.emplace(std::move(*doc));
    if (auto why = b.doc->hyphenation_reason()) say(*why);
    if (!words.first_page) {
        // take_page_count logs its own failure, so failed() is not used, which would add a second
        // line.
        if (take_page_count(b, book_path) != 0) return {nullptr, 1};
    }
    b.layout_ms = ms_since(open_start);
    return {std::move(opened), 0};
}

int take_page_count(OpenedBook& b, const std::string& book_path) {
    auto pages = b.doc->page_count();
    // An error and a count of 0 both fail, and b.pages is then left as it was.
    if (!pages || *pages == 0) {
        say(book_path +
            " laid out to no pages: " + (pages ? std::string("the engine counted 0") : pages.error().text()));
        return 1;
    }
    b.pages = *pages;
    return 0;
}

}  // namespace velmar_reader::app
