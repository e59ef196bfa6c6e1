/*
 * Counts a book's pages in steps of kCountStepMs and handles page numbers while that count is
 * unfinished. The three page functions ask laid_out whether the whole book is counted, and choose
 * by it between the engine's plain page numbers and its book page numbers.
 */
#include "book/page_count.h"

#include "orvell_platform_linux/way_out.h"

namespace velmar_reader::book {

orvell_platform::Status count_rest(crengine::document::Document& doc) {
    using orvell_platform::ErrorKind;
    using orvell_platform::fail;
    for (;;) {
        if (orvell_platform_linux::way_out::begun())
            return fail(ErrorKind::Other, "asked to stop while the rest of the book was being counted");
        auto done = doc.count_step(kCountStepMs);
        if (!done) return fail(ErrorKind::Other, "the engine could not count the book: " + done.error().text());
        if (*done) return {};
    }
}

bool count_on(crengine::document::Document& doc) {
    const auto done = doc.count_step(kCountStepMs);
    // A failed step gives false just as the last step does, so a caller looping on true stops in
    // both cases.
    return done && !*done;
}

std::optional<std::uint32_t> page_in_book(const crengine::document::Document& doc) {
    const auto known = doc.laid_out();
    if (!known) return std::nullopt;
    // Page 0 stands for a number not yet known and becomes none.
    const std::uint32_t page = known->whole ? known->page : known->book_page;
    return page ? std::optional(page) : std::nullopt;
}

std::uint32_t pages_known(const crengine::document::Document& doc) {
    const auto known = doc.laid_out();
    if (!known) return 1;
    return std::max<std::uint32_t>(known->whole ? known->pages : known->counted, 1);
}

orvell_platform::Status go_to_page_in_book(crengine::document::Document& doc, std::uint32_t page) {
    const auto known = doc.laid_out();
    // With no layout known the move goes through go_to_page, as for a counted book.
    auto went = known && !known->whole ? doc.go_to_book_page(page) : doc.go_to_page(page);
    if (!went) return orvell_platform::fail(orvell_platform::ErrorKind::Other, went.error().text());
    return {};
}

}  // namespace velmar_reader::book
