#include "reading/book_start.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

#include "book/aside.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/way_out.h"
#include "orvell_records/calibre_sent.h"
#include "reading/lookup_flow.h"
#include "say.h"

namespace velmar_reader::app {

BookStart start_book(const std::string& book_path, std::uint32_t width, std::uint32_t height, bool first_page) {
    BookStart s;
    // reader.conf, the settings, the engine, the typography and
    // the book laid out. A parked start lays the whole book out while it
    // waits for the tap; any other opens at its first page and counts the
    // rest after the first frame.
    s.opened = open_with_engine(
        book_path, width, height,
        {.conf_fallback = "Running on the shipping settings.", .on_publisher = "Opening", .first_page = first_page});
    if (!s.opened.book) return s;
    // A stop asked for during the open ends the start as soon as it is
    // waited for: neither the dictionaries nor the first page are made for
    // a reader that leaves with nothing drawn.
    if (orvell_platform_linux::way_out::begun()) return s;
    OpenedBook& b = *s.opened.book;
    auto& doc = *b.doc;
    s.resumed = book::restore(doc, book_path);
    const std::string where = s.resumed ? "resuming where it was left" : "opening at the beginning";
    if (first_page)
        say(book_path + " is open at its page in " + std::to_string(b.layout_ms) + " ms, " + where +
            "; the rest of it is laid out after the first frame");
    else
        say(book_path + " laid out to " + std::to_string(b.pages) + " pages in " + std::to_string(b.layout_ms) +
            " ms, " + where);

    // What the first frame needs of the book (the rest, once counted).
    s.title = doc.title().value_or(std::string());
    s.author = doc.author().value_or(std::string());
    // Where calibre sent the book, the title and authors calibre gives it
    // (the library's too): "update metadata on device" changes them without
    // touching the file. A title or author calibre left empty keeps the book's.
    if (const auto sent = orvell_records::calibre_sent::for_book(book_path)) {
        if (const auto title = orvell_platform::text::trim(sent->title); !title.empty()) s.title = std::string(title);
        if (std::string authors = orvell_records::calibre_sent::authors_text(sent->authors); !authors.empty())
            s.author = std::move(authors);
        say("calibre sent this book: its title and authors are calibre's");
    }
    if (auto l = doc.language()) s.language = std::string(orvell_platform::text::trim(*l));

    // The dictionaries.
    s.shelf = open_dictionaries(b.conf.dictionary_off);
    if (orvell_platform_linux::way_out::begun()) return s;

    // The first page into the surface, ahead of the window.
    s.page_lines = std::make_unique<orvell_platform_linux::log::Held>();
    s.surface = std::make_unique<page::Surface>(width, height);
    if (auto drawn = s.surface->render_timed(doc); !drawn) s.drawn = std::unexpected(drawn.error());
    s.page_lines->stop();
    return s;
}

BookThread::BookThread(std::string book_path, std::uint32_t width, std::uint32_t height, bool first_page,
                       locale_t locale) {
    // The thread starts with every signal blocked and keeps them so.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this, path = std::move(book_path), width, height, first_page, locale] {
        const locale_t own = locale ? uselocale(locale) : locale_t{};
        result_ = start_book(path, width, height, first_page);
        if (locale) uselocale(own);
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

BookThread::~BookThread() {
    if (thread_.joinable()) thread_.join();
}

BookStart BookThread::wait() {
    if (thread_.joinable()) thread_.join();
    return std::move(result_);
}

}  // namespace velmar_reader::app
