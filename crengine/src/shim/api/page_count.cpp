// The count: the rest of a book opened at its first page read, hyphenated
// and counted, in steps between which the reader serves its page, or all
// at once for a call that needs the whole book's page numbers; and what
// the count knows while it goes on (the pages counted so far, a page by
// its number in the whole book, whether a position is counted yet). The
// one room that keeps the count's state: the open, the layout and the
// page calls ask it, and it asks layout.cpp to lay the book out.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <unordered_map>

#include "book_layout.h"
#include "hyphenate.h"
#include "orvell_platform_linux/log.h"
#include "shim.h"

namespace crengine_shim {

int finish_count_once(cre_view* v, const char* function);

int finish_count(cre_view* v, const char* function) {
    Document& d = *v->document;
    // A count begun in steps goes on from where it is, to its end.
    if ((d.stepping || d.ahead_next > 0) && !d.render_requested) {
        bool done = false;
        while (!done) {
            if (engine().count_give_up && engine().count_give_up())
                return record(v, CRE_ERR_STATE, "the count of the book was given up %d pages in", d.count_pages);
            if (int rc = count_step(v, 50000, done, function); rc != 0) return rc;
        }
        return 0;
    }
    d.stepping = false;
    const int chapter = d.only_chapter, in_chapter = d.current_page;
    int rc = finish_count_once(v, function);
    if (rc != 0 && retry_unbroken(d)) {
        d.only_chapter = chapter;
        d.current_page = in_chapter;
        rc = finish_count_once(v, function);
    }
    if (rc != 0 && d.words_unbroken && d.mu && mu_ran_over(d.mu)) return never_finishes(v, d);
    return rc;
}

int finish_count_once(cre_view* v, const char* function) {
    Document& d = *v->document;
    if (d.only_chapter < 0) return 0;
    const int chapter = d.only_chapter, in_chapter = d.current_page;
    // Where the reader is, kept as a place when the whole copy may lay the
    // chapter out otherwise than its own copy did: the settings changed
    // since, or the rest of the book names a family the styles lacked.
    std::optional<Place> keep;
    auto keep_place = [&] {
        if (!keep && d.page_count > 0) keep = nav_of(d).page_place(engine().mu, d.mu, d.current_page);
    };
    if (d.render_requested) keep_place();
    std::string error;
    if (!read_rest(d.book, error)) {
        orvell_platform_linux::log::say("crengine: " + d.path + ": " + error);
        return record(v, CRE_ERR_FORMAT, "the engine would not open %s", d.path.c_str());
    }
    // The chapters too long for a step are cut as the whole copy reads
    // them; the page shown is then found by its place in the pieces.
    cut_every_long_chapter(d.book);
    int shown = chapter;
    if (!d.book.later_cuts.empty()) keep_place();
    (void)take_later_cuts(v, d, &keep, &shown);
    Styles s = styles_for(v, d);
    if (s.engine_css != d.opened_css || s.user_css != d.opened_user_css || s.use_document_css != d.opened_doc_css ||
        s.hyphenation != d.opened_hyphenation)
        keep_place();
    d.only_chapter = -1;
    auto failed = [&](const std::string& why) {
        // The next call lays the whole book out afresh.
        d.page_count = 0;
        d.current_page = 0;
        d.laid_w = d.laid_h = d.laid_em = 0;
        d.render_requested = true;
        orvell_platform_linux::log::say("crengine: " + why);
        return record(v, CRE_ERR_INTERNAL, "%s threw", function);
    };
    if (reopen(v, d, s, error) != 0) return failed(error);
    nav_of(d).forget_layout();
    const Area a = content_area(v);
    const float em = em_of(v);
    std::uint64_t t0 = steady_micros();
    char err[MU_ERR_SIZE] = {0};
    int pages = 0, first = 0;
    if (mu_layout(engine().mu, d.mu, float(a.width), float(a.height), em, &pages, err) != 0 ||
        (!keep && mu_page_from_location(engine().mu, d.mu, shown, 0, &first, err) != 0))
        return failed(err);
    note_render_phase(2, d.first_layout_micros + (steady_micros() - t0));
    d.page_count = pages;
    d.laid_w = float(a.width);
    d.laid_h = float(a.height);
    d.laid_em = em;
    d.render_requested = false;
    int page = first + in_chapter;
    if (keep) page = pages > 0 ? nav_of(d).place_page(engine().mu, d.mu, *keep).value_or(0) : 0;
    d.current_page = std::clamp(page, 0, std::max(0, pages - 1));
    return 0;
}

namespace {

// The whole copy opened and laid out with the chapter shown alone in it:
// the first step of a count in steps. The page shown is found again in the
// whole copy by its place, as the copies may lay the chapter out apart.
int begin_steps(cre_view* v, const char* function) {
    Document& d = *v->document;
    int chapter = d.only_chapter;
    const int in_chapter = d.current_page;
    std::optional<Place> keep;
    if (d.page_count > 0) keep = nav_of(d).page_place(engine().mu, d.mu, d.current_page);
    std::string error;
    if (!read_rest(d.book, error)) {
        orvell_platform_linux::log::say("crengine: " + d.path + ": " + error);
        return record(v, CRE_ERR_FORMAT, "the engine would not open %s", d.path.c_str());
    }
    // The chapters cut as they were read ahead go into the whole copy in
    // pieces; the chapter shown is laid out alone as the piece of its page.
    cut_every_long_chapter(d.book);
    const bool cut = take_later_cuts(v, d, &keep, &chapter);
    if (reopen(v, d, styles_for(v, d), error) != 0) {
        // The chapter's own copy is gone with the reopen: the next call
        // lays the whole book out afresh.
        d.only_chapter = -1;
        d.page_count = 0;
        d.current_page = 0;
        d.laid_w = d.laid_h = d.laid_em = 0;
        d.render_requested = true;
        orvell_platform_linux::log::say("crengine: " + d.path + ": " + error);
        return record(v, CRE_ERR_INTERNAL, "%s threw", function);
    }
    nav_of(d).forget_layout();
    const Area a = content_area(v);
    const float em = em_of(v);
    char err[MU_ERR_SIZE] = {0};
    int pages = 0;
    if (mu_lay_out_chapter(engine().mu, d.mu, float(a.width), float(a.height), em, chapter, &pages, err) != 0) {
        orvell_platform_linux::log::say(std::string("crengine: ") + err);
        d.render_requested = true;
        return record(v, CRE_ERR_INTERNAL, "%s threw", function);
    }
    d.only_chapter = chapter;
    d.page_count = pages;
    d.laid_w = float(a.width);
    d.laid_h = float(a.height);
    d.laid_em = em;
    d.render_requested = false;
    // A page of a chapter since cut is counted from its piece's start.
    int page = cut && !keep ? 0 : in_chapter;
    if (keep && pages > 0) page = nav_of(d).place_page(engine().mu, d.mu, *keep).value_or(page);
    d.current_page = std::clamp(page, 0, std::max(0, pages - 1));
    d.stepping = true;
    d.count_next = 0;
    d.count_pages = 0;
    d.count_before = -1;
    d.counted_chapters.clear();
    return 0;
}

// The book read, its chapters hyphenated and looked at for tables and
// pictures one after another until the deadline, ahead of the whole copy, whose making
// does for every entry what was not done (the longest part of it in a long
// book); true once every entry is done.
bool prepare_ahead(cre_view* v, std::uint64_t deadline) {
    Document& d = *v->document;
    if (d.ahead_done) return true;
    Book& book = d.book;
    if (!laid_out_as_epub(book)) {
        d.ahead_done = true;
        return true;
    }
    // The dictionary the chapter shown was hyphenated with (chosen at the
    // open); the styles themselves are not made here, as that reads every
    // chapter at once to look for tables. With none, the copy's chapters
    // still get their runs no line holds broken, by a hyphenator of no
    // patterns, as the copy would make them all at once.
    static const Hyphenator no_patterns;
    const std::string tag = active_hyphenation_tag();
    const Hyphenator* hyphenator = tag.empty() ? &no_patterns : active_hyphenator();
    std::size_t chapters = 0;
    for (const auto& e : book.entries) chapters += book.in_spine(e.name);
    // All made already (a cache file's): nothing to hyphenate.
    const bool hyphenate = hyphenator && !(book.hyphenated_tag == tag && book.hyphenated.size() == chapters);
    if (hyphenate && book.hyphenated_tag != tag) {
        book.hyphenated.clear();
        book.hyphenated_alone.clear();
        book.hyphenated_tag = tag;
    }
    // At least one entry (or piece) a step, whatever its budget.
    bool did_one = false;
    // The pieces of a chapter cut as it was read are made ready one at a
    // time: a chapter's in one step had held a key for its whole text
    // hyphenated and deflated twice.
    const auto make_pieces = [&] {
        if (book.later_cuts.empty()) return true;
        Book::LaterCut& cut = book.later_cuts.back();
        if (hyphenate && cut.made == 0) cut.hyphenated_tag = tag;
        while (cut.made < cut.pieces.size()) {
            if (did_one && steady_micros() >= deadline) return false;
            const Entry& p = cut.pieces[cut.made++];
            (void)entry_may_show_svg(book, p);
            (void)entry_holds_table(book, p);
            if (hyphenate && cut.hyphenated_tag == tag)
                cut.hyphenated.push_back(pack_chapter(p.name, hyphenator->hyphenate_chapter(entry_bytes(book, p))));
            let_go_chapter(book, p);
            did_one = true;
        }
        return true;
    };
    while (d.ahead_next < book.entries.size()) {
        if (!make_pieces()) return false;
        if (did_one && steady_micros() >= deadline) return false;
        const Entry& e = book.entries[d.ahead_next++];
        const bool chapter = book.in_spine(e.name);
        const bool unread = e.member >= 0 || e.text_to > e.text_from;
        if (!unread && !chapter) continue;
        // Read (or made) as the whole copy would read it; a failure is the
        // whole copy's to say.
        const std::string& bytes = entry_bytes(book, e);
        did_one = true;
        if (!chapter) continue;
        // A chapter a step could not lay out in its budget is cut now, as
        // it is read, and its pieces are made ready in the next steps: the
        // whole copy takes them in, not the open.
        if (cut_when_laid_out(book, e)) {
            let_go_chapter(book, e);
            continue;
        }
        (void)entry_may_show_svg(book, e);
        (void)entry_holds_table(book, e);
        if (hyphenate) {
            auto [it, fresh] = book.hyphenated_alone.try_emplace(e.name);
            if (fresh) it->second = pack_chapter(e.name, hyphenator->hyphenate_chapter(bytes));
            // A long chapter's piece is kept deflated now, a step at a time,
            // rather than all together in the step that makes the copy.
            if (e.piece) let_go_chapter(book, e);
        }
    }
    if (!make_pieces()) return false;
    // The rest read as the whole copy's step would read it (the cover, the
    // families every entry's styles name: all the book's text walked), in
    // parts too; a failure is the whole copy's to say.
    if (did_one && steady_micros() >= deadline) return false;
    bool rest_done = false;
    std::string error;
    if (read_rest_in_parts(book, [&] { return steady_micros() >= deadline; }, rest_done, error) && !rest_done)
        return false;
    d.ahead_done = true;
    return true;
}

// Every chapter counted: the whole book's page numbers from now on, the
// page shown the same page.
void end_steps(cre_view* v) {
    Document& d = *v->document;
    mu_whole_book(d.mu);
    const int in_chapter = d.current_page;
    d.only_chapter = -1;
    d.stepping = false;
    d.page_count = d.count_pages;
    d.current_page = std::clamp(std::max(0, d.count_before) + in_chapter, 0, std::max(0, d.page_count - 1));
    nav_of(d).forget_layout();
    d.render_requested = false;
}

}  // namespace

// The bytes MuPDF lays out for its chapter n: its spine item's (a piece's)
// prepared text, 0 where the spine is not MuPDF's chapters.
std::uint64_t chapter_bytes(Document& d, int chapters, int n) {
    if (d.chapter_bytes.size() != std::size_t(chapters)) {
        d.chapter_bytes.assign(std::size_t(chapters), 0);
        if (d.book.spine.size() != std::size_t(chapters)) return 0;
        std::unordered_map<std::string_view, std::uint64_t> size_of;
        for (const auto& e : d.book.entries) {
            const std::uint64_t size = e.member >= 0 && d.book.file ? d.book.file->members()[std::size_t(e.member)].size
                                       : e.bytes.empty() && e.kept_size ? std::uint64_t(e.kept_size)
                                                                        : std::uint64_t(e.bytes.size());
            size_of.emplace(e.name, size);
        }
        for (std::size_t k = 0; k < d.book.spine.size(); ++k)
            if (const auto it = size_of.find(d.book.spine[k].name); it != size_of.end()) d.chapter_bytes[k] = it->second;
    }
    return n >= 0 && n < chapters ? d.chapter_bytes[std::size_t(n)] : 0;
}

int count_step(cre_view* v, std::uint64_t budget_us, bool& done, const char* function) {
    Document& d = *v->document;
    done = false;
    if (let_go_of_retired(d, budget_us)) return 0;
    if (d.only_chapter < 0 || d.render_requested) {
        // Laid out whole, or the settings changed since the open: the
        // count is the whole one, at once.
        const int rc = check_render(v, function);
        done = rc == 0;
        return rc;
    }
    const std::uint64_t start = steady_micros();
    const std::uint64_t deadline = budget_us > ~std::uint64_t{0} - start ? ~std::uint64_t{0} : start + budget_us;
    if (!d.stepping) {
        const bool read_ahead = d.ahead_done;
        if (!prepare_ahead(v, deadline)) return 0;
        // The whole copy is made and opened at the start of a step, not
        // after the last of the reading ahead: the two together held a key
        // past the budget on a slow core.
        if (!read_ahead) return 0;
        if (int rc = begin_steps(v, function); rc != 0) return rc;
        // Opening the whole copy is a step of its own when it took the time.
        if (steady_micros() >= deadline) return 0;
    }
    char err[MU_ERR_SIZE] = {0};
    int chapters = 0;
    bool failed = mu_chapter_count(engine().mu, d.mu, &chapters, err) != 0;
    // At least one chapter a step, whatever its budget.
    bool counted_one = false;
    while (!failed && d.count_next < chapters) {
        const std::uint64_t bytes = chapter_bytes(d, chapters, d.count_next);
        if (counted_one) {
            const std::uint64_t now = steady_micros();
            if (now >= deadline) return 0;
            // A chapter that would, at the pace of those laid out before
            // it, run the step past its budget begins the next step: a
            // key waits for a step, so a step is what it waits longest.
            if (d.laid_bytes > 0 && double(bytes) * double(d.laid_micros) / double(d.laid_bytes) > double(deadline - now))
                return 0;
        }
        counted_one = true;
        int pages = 0;
        const std::uint64_t laid_from = steady_micros();
        if (mu_chapter_pages(engine().mu, d.mu, d.count_next, &pages, err) != 0) {
            failed = true;
            break;
        }
        d.laid_micros += steady_micros() - laid_from;
        d.laid_bytes += bytes;
        if (d.count_next == d.only_chapter) d.count_before = d.count_pages;
        d.count_pages += pages;
        d.counted_chapters.push_back(pages);
        ++d.count_next;
    }
    if (failed) {
        // A chapter MuPDF would not count in steps: the whole count, with
        // what it does for a layout that does not finish.
        orvell_platform_linux::log::say(std::string("crengine: ") + err);
        d.stepping = false;
        d.render_requested = true;
        const int rc = finish_count(v, function);
        done = rc == 0;
        return rc;
    }
    end_steps(v);
    done = true;
    return 0;
}

int show_chapter_in_steps(cre_view* v, int chapter, int& pages, const char* function) {
    Document& d = *v->document;
    const Area a = content_area(v);
    char err[MU_ERR_SIZE] = {0};
    // The whole copy is laid out at this page already: its chapters keep
    // their layouts and their counts, and this one is laid out (or found
    // laid out by the count) on its own.
    if (mu_lay_out_chapter(engine().mu, d.mu, float(a.width), float(a.height), em_of(v), chapter, &pages, err) != 0) {
        orvell_platform_linux::log::say(std::string("crengine: ") + err);
        return record(v, CRE_ERR_INTERNAL, "%s threw", function);
    }
    d.only_chapter = chapter;
    d.page_count = pages;
    d.current_page = 0;
    d.count_before = -1;
    if (chapter < d.count_next) {
        d.count_before = 0;
        for (int c = 0; c < chapter; ++c) d.count_before += d.counted_chapters[std::size_t(c)];
    }
    nav_of(d).forget_layout();
    return 0;
}

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

int cre_count_step(cre_view* v, int budget_ms, int* done) {
    return guarded(v, "cre_count_step", Needs::Document, [&] {
        if (!done) return record(v, CRE_ERR_ARG, "no output given");
        bool whole = false;
        const int rc = count_step(v, std::uint64_t(std::max(budget_ms, 0)) * 1000, whole, "cre_count_step");
        *done = whole ? 1 : 0;
        return rc;
    });
}

int cre_laid_out(cre_view* v, int* page, int* pages, int* whole, int* book_page, int* counted) {
    return guarded(v, "cre_laid_out", Needs::Document, [&] {
        if (!page || !pages || !whole || !book_page || !counted) return record(v, CRE_ERR_ARG, "no output given");
        if (int rc = check_first_page(v, "cre_laid_out"); rc != 0) return rc;
        const Document& d = *v->document;
        *page = d.current_page + 1;
        *pages = d.page_count;
        *whole = d.only_chapter < 0 ? 1 : 0;
        if (d.only_chapter < 0) {
            *book_page = *page;
            *counted = d.page_count;
        } else {
            *book_page = d.stepping && d.count_before >= 0 ? d.count_before + *page : 0;
            *counted = d.stepping ? d.count_pages : 0;
        }
        return 0;
    });
}

int cre_go_to_book_page(cre_view* v, int page) {
    return guarded(v, "cre_go_to_book_page", Needs::Document, [&] {
        Document& d = *v->document;
        if (d.only_chapter < 0 || d.render_requested) {
            if (int rc = check_render(v, "cre_go_to_book_page"); rc != 0) return rc;
            if (page < 1 || page > d.page_count)
                return record(v, CRE_ERR_NOTFOUND, "page %d of %d", page, d.page_count);
            d.current_page = page - 1;
            return 0;
        }
        if (!d.stepping || page < 1 || page > d.count_pages)
            return record(v, CRE_ERR_NOTFOUND, "page %d is not counted yet (%d so far)", page,
                          d.stepping ? d.count_pages : 0);
        int chapter = 0, before = 0;
        while (chapter < d.count_next && before + d.counted_chapters[std::size_t(chapter)] < page)
            before += d.counted_chapters[std::size_t(chapter++)];
        if (chapter != d.only_chapter) {
            int pages = 0;
            if (int rc = show_chapter_in_steps(v, chapter, pages, "cre_go_to_book_page"); rc != 0) return rc;
        }
        d.current_page = std::clamp(page - 1 - before, 0, std::max(0, d.page_count - 1));
        return 0;
    });
}

int cre_position_counted(cre_view* v, const char* position, int* counted) {
    return guarded(v, "cre_position_counted", Needs::Document, [&] {
        if (!counted) return record(v, CRE_ERR_ARG, "no output given");
        Place place;
        if (position && position[0] == '#') {
            const auto target = nav_of(*v->document).link_target(position);
            if (!target) return record(v, CRE_ERR_NOTFOUND, "this book has no rendered location at %s", position);
            place = *target;
        } else if (int rc = resolve(v, position, place); rc != 0) {
            return rc;
        }
        const Document& d = *v->document;
        *counted = d.only_chapter < 0 || (d.stepping && place.chapter < d.count_next) ? 1 : 0;
        return 0;
    });
}

}  // extern "C"
