#include "reading/long_work/long_work.h"

#include <algorithm>

#include "reading/book_open.h"
#include "reading/loop.h"
#include "reading/marks_flow.h"
#include "reading/page_publish.h"
#include "reading/park.h"
#include "say.h"
#include "view/publish.h"

namespace velmar_reader::app {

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
    if (take_page_count(*r.book, r.book_path) != 0) {
        (void)leave_unsaved(r, "the book could not be counted: closing with its saved place as it was.");
        return 1;
    }
    r.counting = false;
    // The start's lines, when its count is the one that ended (or a
    // relayout's that began it again); a relayout's own.
    if (!r.start_words.empty()) {
        say(r.book_path + " laid out to " + std::to_string(r.book->pages) + " pages in " +
            std::to_string(r.book->layout_ms + ms_since(r.count_began)) + " ms, " + r.start_words);
        say("the count went in " + std::to_string(r.count_steps) + " step(s) between the loop's turns, the longest " +
            std::to_string(r.count_longest_ms) + " ms");
        r.start_words.clear();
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
    // (their chapters once the contents are read), and the contents are
    // read from the next turn on.
    resolve_notes(doc, v.annotations, r.chapters, r.book->pages);
    update_where(v, doc, r.chapters);
    view::publish(*r.window, v);
    show_page(r, false, false);
    r.learning.emplace();
    return std::nullopt;
}

}  // namespace velmar_reader::app
