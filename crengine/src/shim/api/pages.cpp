// The open book's pages: how many, which one is shown, going to one (by
// its number, in the part laid out, the next part with a page), and the
// navigation model they are found in, which reads a fixed book's text and
// outline from MuPDF. A page by its number in the whole book while the
// count goes on is page_count.cpp's, drawing one render.cpp's.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "book_layout.h"
#include "loaders.h"
#include "orvell_platform_linux/log.h"
#include "shim.h"

namespace crengine_shim {

// Answers the page calls for the open book and makes the navigation model in which they look up
// places. The model is built on first use and kept in the document; a fixed book's model gets
// callbacks that ask MuPDF for its count, text and outline when they are called. The page calls
// share the document's current_page, counted from 0 inside and from 1 at the C interface. A
// position is resolved to a place first, and the model then finds that place's page in what is
// laid out.
BookNav& nav_of(Document& d) {
    if (!d.nav) {
        d.nav = std::make_unique<BookNav>(d.book, d.path);
        if (d.book.format == Format::Fixed) {
            // The callbacks keep this address, so the document must stay where it is for as long
            // as its nav is in use.
            Document* doc = &d;
            BookNav::FixedPages pages;
            pages.count = [doc]() { return doc->page_count; };
            pages.xhtml = [doc](int page) {
                // Each run of characters becomes one paragraph: "a", "<", 0x2029, "b" gives
                // <p>a&lt;</p><p>b</p>.
                std::string x = "<html><body>";
                mu_char* chars = nullptr;
                int n = 0;
                char err[MU_ERR_SIZE] = {0};
                // A document without MuPDF's side, or a page whose text cannot be read, gives an
                // empty body rather than an error.
                if (doc->mu && mu_page_text(engine().mu, doc->mu, page, &chars, &n, err) == 0) {
                    x.reserve(x.size() + 2 * std::size_t(n) + 32);
                    bool open = false;
                    for (int k = 0; k < n; ++k) {
                        const int c = chars[k].c;
                        // U+FFFC stands for an object in the text, here a picture. It ends the
                        // open paragraph first, so an image sits between paragraphs and not within
                        // one.
                        if (c == 0xFFFC) {
                            x += open ? "</p><img/>" : "<img/>";
                            open = false;
                        } else if (c == 0x2029) {
                            // Separators at the start or in a row find nothing open and add
                            // nothing, so no empty paragraphs arise.
                            if (open) x += "</p>";
                            open = false;
                        } else {
                            if (!open) x += "<p>";
                            open = true;
                            // A line's end inside a paragraph becomes a space, so that the words
                            // on either side do not run together; the three markup characters are
                            // escaped to stay text.
                            if (c == '\n')
                                x += ' ';
                            else if (c == '<')
                                x += "&lt;";
                            else if (c == '&')
                                x += "&amp;";
                            else if (c == '>')
                                x += "&gt;";
                            else
                                append_u32_as_utf8(x, char32_t(c));
                        }
                    }
                    // The last paragraph may end without a separator after it.
                    if (open) x += "</p>";
                    std::free(chars);
                }
                return x + "</body></html>";
            };
            // The outline (a PDF's bookmarks) is the contents; an item
            // leads to the start of its page, the chapter of a fixed book.
            pages.outline = [doc]() {
                std::vector<TocItem> items;
                mu_outline_item* got = nullptr;
                int n = 0;
                char err[MU_ERR_SIZE] = {0};
                int left_out = 0;
                // No outline and one that cannot be read look the same to the caller: an empty
                // list.
                if (!doc->mu || mu_outline(engine().mu, doc->mu, &got, &n, &left_out, err) != 0) return items;
                if (left_out)
                    orvell_platform_linux::log::say("crengine: " + doc->path +
                                                    ": its outline goes deeper than 64 levels; the deeper entries "
                                                    "were left out");
                for (int k = 0; k < n; ++k) {
                    TocItem t{got[k].level, collapse(got[k].title), "", std::nullopt};
                    // MuPDF's page counts from 0, so in a book of 10 pages 0 to 9 are taken. An
                    // item with another number stays in the contents without a place.
                    if (got[k].page >= 0 && got[k].page < doc->page_count) t.place = Place{got[k].page, {}, true};
                    items.push_back(std::move(t));
                }
                // The array is released only after the titles and page numbers have been read from
                // it.
                mu_outline_free(got, n);
                return items;
            };
            d.nav->set_fixed_pages(std::move(pages));
        }
    }
    return *d.nav;
}

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

// Differs from cre_go_to_page in its check alone: check_first_page here, check_render there.
int cre_go_to_laid_out_page(cre_view* v, int page) {
    return guarded(v, "cre_go_to_laid_out_page", Needs::Document, [&] {
        if (int rc = check_first_page(v, "cre_go_to_laid_out_page"); rc != 0) return rc;
        Document& d = *v->document;
        // With no pages every number is refused; otherwise page 3 is kept as 2.
        if (page < 1 || page > d.page_count) return record(v, CRE_ERR_NOTFOUND, "page %d of %d", page, d.page_count);
        d.current_page = page - 1;
        return 0;
    });
}

// Reaching the book's end is no error: the call returns 0 with moved left at 0, so a caller has to
// read moved to know whether the page changed.
int cre_go_to_next_part(cre_view* v, int backward, int* moved) {
    return guarded(v, "cre_go_to_next_part", Needs::Document, [&] {
        if (!moved) return record(v, CRE_ERR_ARG, "no output given");
        *moved = 0;
        Document& d = *v->document;
        if (d.only_chapter < 0 || d.render_requested)
            return record(v, CRE_ERR_STATE, "the book is laid out whole, so its pages are turned by number");
        // The next chapter with a page, laid out alone (in the whole copy
        // when the count has begun, which goes on); none past the book's
        // ends, which leaves the page as it was.
        const auto show = [&](int c, int& pages, const char* function) {
            return d.stepping ? show_chapter_in_steps(v, c, pages, function) : lay_out_chapter(v, c, pages, function);
        };
        // Not const, since cut_as_laid_out below is given its address: cutting a chapter before
        // this one shifts the numbers, and the way back at the end needs the right one.
        int was_chapter = d.only_chapter;
        const int was_page = d.current_page;
        // The count is asked for again on each round, because a cut can add entries to the spine.
        for (int c = was_chapter + (backward ? -1 : 1); c >= 0 && c < nav_of(d).chapter_count();
             c += backward ? -1 : 1) {
            // A chapter cut as it is laid out is turned into by its piece
            // on this side (the count's copy has its chapters cut already).
            const bool whole = std::size_t(c) < d.book.spine.size() && d.book.spine[std::size_t(c)].pieced < 0;
            // The cut is tried in both directions; only the jump to the last piece is for going
            // backward. Forward, c already names the first piece.
            if (!d.stepping && cut_as_laid_out(v, d, c, nullptr, &was_chapter) && backward && whole)
                while (std::size_t(c) + 1 < d.book.spine.size() && d.book.spine[std::size_t(c)].pieced >= 0 &&
                       d.book.spine[std::size_t(c) + 1].pieced == d.book.spine[std::size_t(c)].pieced &&
                       d.book.spine[std::size_t(c) + 1].piece > 0)
                    ++c;
            int pages = 0;
            if (int rc = show(c, pages, "cre_go_to_next_part"); rc != 0) return rc;
            // A chapter that lays out to no page is passed over, and the search goes on the same
            // way.
            if (pages <= 0) continue;
            // Going back lands on the last page, 6 for a chapter of 7 pages, so that reading
            // backward is continuous.
            d.current_page = backward ? pages - 1 : 0;
            *moved = 1;
            return 0;
        }
        // Chapters without pages may have been laid out on the way to the book's end, so the one
        // the reader was in is laid out again. If none was tried, it is still in place.
        if (d.only_chapter != was_chapter) {
            int pages = 0;
            if (int rc = show(was_chapter, pages, "cre_go_to_next_part"); rc != 0) return rc;
        }
        // Set after the layout above, so that whatever page that left is replaced by the reader's
        // own.
        d.current_page = was_page;
        return 0;
    });
}

int cre_laid_out_page_of(cre_view* v, const char* position, int* page) {
    return guarded(v, "cre_laid_out_page_of", Needs::Document, [&] {
        if (!page) return record(v, CRE_ERR_ARG, "no output given");
        Place place;
        if (int rc = resolve(v, position, place); rc != 0) return rc;
        if (int rc = check_first_page(v, "cre_laid_out_page_of"); rc != 0) return rc;
        Document& d = *v->document;
        // With one chapter laid out, only its own places have a page; with only_chapter below 0
        // this test lets every chapter through.
        if (d.only_chapter >= 0 && place.chapter != d.only_chapter)
            return record(v, CRE_ERR_NOTFOUND, "that position is not in the part laid out");
        const auto at = nav_of(d).place_page(engine().mu, d.mu, place);
        // A place can be valid in the text and still have no page, which is told apart from a
        // position that does not resolve.
        if (!at) return record(v, CRE_ERR_NOTFOUND, "that position has no rendered location");
        *page = *at + 1;
        return 0;
    });
}

int cre_page_count(cre_view* v, int* count) {
    return guarded(v, "cre_page_count", Needs::Document, [&] {
        if (!count) return record(v, CRE_ERR_ARG, "no output given");
        if (int rc = check_render(v, "cre_page_count"); rc != 0) return rc;
        *count = v->document->page_count;
        return 0;
    });
}

int cre_current_page(cre_view* v, int* page) {
    return guarded(v, "cre_current_page", Needs::Document, [&] {
        if (!page) return record(v, CRE_ERR_ARG, "no output given");
        if (int rc = check_render(v, "cre_current_page"); rc != 0) return rc;
        *page = v->document->current_page + 1;
        return 0;
    });
}

int cre_go_to_page(cre_view* v, int page) {
    return guarded(v, "cre_go_to_page", Needs::Document, [&] {
        if (int rc = check_render(v, "cre_go_to_page"); rc != 0) return rc;
        Document& d = *v->document;
        // Tested after check_render, so the number is held against the count as that check leaves
        // it.
        if (page < 1 || page > d.page_count) return record(v, CRE_ERR_NOTFOUND, "page %d of %d", page, d.page_count);
        d.current_page = page - 1;
        return 0;
    });
}

// Needs only a view: without an open book the answer is 0, not an error.
int cre_inline_borders(cre_view* v, int* count) {
    return guarded(v, "cre_inline_borders", Needs::View, [&] {
        if (!count) return record(v, CRE_ERR_ARG, "no output given");
        *count = v->document ? v->inline_border_count : 0;
        return 0;
    });
}

}  // extern "C"
