// Keeping the open book's layout current: the book opened in MuPDF again
// when its styles changed and laid out again when its page did, the whole
// book or one chapter alone, and laid out once more with no word broken
// when MuPDF's layout of it did not finish. The open, the count and every
// call that needs pages come here; the count of the rest of a book opened
// at its first page is page_count.cpp's, the styles styles.cpp's.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "book_layout.h"
#include "hyphenate.h"
#include "loaders.h"
#include "svg.h"
#include "orvell_platform_linux/log.h"
#include "shim.h"

namespace crengine_shim {

bool retry_unbroken(Document& d) {
    if (!d.mu || !mu_ran_over(d.mu) || d.words_unbroken) return false;
    d.words_unbroken = true;
    orvell_platform_linux::log::say("crengine: " + d.path +
                                    ": MuPDF's layout of it did not finish (a word it cannot break, it loops on); "
                                    "laying it out again with no word broken inside");
    return true;
}

bool take_later_cuts(cre_view* v, Document& d, std::optional<Place>* keep, int* chapter, int* also) {
    if (d.book.later_cuts.empty()) return false;
    // Named by its position text, which names the chapter whole, pieces or not.
    std::string at;
    if (keep && *keep) at = nav_of(d).text_of(**keep);
    const CutsTaken taken = take_cuts(d.book);
    std::size_t ahead = d.ahead_next;
    for (const auto& [entry, added] : taken.entries_added)
        if (entry < d.ahead_next) ahead += added;
    d.ahead_next = ahead;
    d.nav.reset();
    d.chapter_bytes.clear();
    d.copy_chapter = -1;
    v->contents_items.clear();
    v->contents_valid = false;
    v->find_cursor.reset();
    for (int* c : {chapter, also})
        if (c && *c >= 0 && std::size_t(*c) < taken.spine_index.size()) *c = taken.spine_index[std::size_t(*c)];
    if (keep && *keep) {
        *keep = nav_of(d).place_of(at);
        if (*keep && chapter) *chapter = (*keep)->chapter;
    }
    return true;
}

bool cut_as_laid_out(cre_view* v, Document& d, int& chapter, std::optional<Place>* place, int* also) {
    if (laid_out_as_epub(d.book) && chapter >= 0 && std::size_t(chapter) < d.book.spine.size() &&
        d.book.spine[std::size_t(chapter)].pieced < 0) {
        const std::string& name = d.book.spine[std::size_t(chapter)].name;
        for (const auto& e : d.book.entries)
            if (e.name == name) {
                (void)cut_when_laid_out(d.book, e);
                break;
            }
    }
    return take_later_cuts(v, d, place, &chapter, also);
}

int never_finishes(cre_view* v, Document& d) {
    return record(v, CRE_ERR_FORMAT, "MuPDF's layout of %s does not finish, so this reader cannot show its pages",
                  d.path.c_str());
}

int reopen(cre_view* v, Document& d, const Styles& s, std::string& error, int chapter) {
    // A count in steps lives in the copy dropped here.
    d.stepping = false;
    if (d.retired && !d.retiring && chapter < 0) {
        // The whole copy is opened for a call that lays the whole book out
        // at once: the one set aside goes first, not to sit beside it.
        mu_doc_drop(engine().mu, d.retired);
        d.retired = nullptr;
        d.retired_copy = PreparedCopy{};
    }
    // The whole copy after a chapter's own takes the pictures that one
    // drew (a cover's), so they are not drawn again as the count begins.
    std::vector<KeptPicture> kept;
    if (chapter < 0)
        for (const auto& p : d.prepared.drawn)
            if (!p.png.empty()) kept.push_back({p.name, p.source, std::string(p.png)});
    if (d.mu && d.retiring && !d.retired) {
        d.retired = d.mu;
        d.retired_copy = std::move(d.prepared);
    } else if (d.mu) {
        mu_doc_drop(engine().mu, d.mu);
    }
    d.mu = nullptr;
    d.prepared = PreparedCopy{};
    d.copy_chapter = -1;
    char err[MU_ERR_SIZE] = {0};
    std::uint64_t t0 = steady_micros();
    const char* magic = nullptr;
    const Hyphenator* hyphenator = s.hyphenation.empty() ? nullptr : active_hyphenator();
    PreparedCopy& copy = d.prepared;
    if (laid_out_as_epub(d.book)) {
        if (chapter >= 0) {
            if (!chapter_copy(engine().mu, d.book, s.engine_css, hyphenator, s.hyphenation, s.extras,
                              d.book.spine[std::size_t(chapter)].name, copy, error))
                return -1;
        } else if (!read_rest(d.book, error) || !prepared_bytes(engine().mu, d.book, s.engine_css, hyphenator,
                                                                s.hyphenation, s.extras, copy, error, &kept)) {
            return -1;
        }
        magic = "application/epub+zip";
    } else if (d.book.format == Format::Txt) {
        if (!prepared_bytes(engine().mu, d.book, s.engine_css, hyphenator, s.hyphenation, s.extras, copy, error))
            return -1;
        magic = "application/xhtml+xml";
    } else if ((d.book.format == Format::Fb2 || d.book.format == Format::Html) && !d.book.entries.empty()) {
        // A FictionBook or an HTML page, with its SVG pictures drawn here.
        // Hyphenated by the book's patterns, its runs no line holds broken
        // (as the prepared copy of every other book is), once a dictionary.
        if (d.book.hyphenated.size() != 1 || d.book.hyphenated_tag != s.hyphenation) {
            std::string page;
            page_with_pictures(engine().mu, d.book, d.path, page);
            static const Hyphenator none;
            d.book.hyphenated.assign(
                1, Entry{d.book.entries.front().name, (hyphenator ? hyphenator : &none)->hyphenate_chapter(page)});
            d.book.hyphenated_tag = s.hyphenation;
        }
        const std::string_view page = d.book.hyphenated.front().bytes;
        if (d.book.format == Format::Html && !d.book.beside_folder.empty()) {
            // Its pictures and stylesheets are the files beside it, which
            // MuPDF's HTML reader finds only beside a file it opened; in
            // an EPUB of ours they are members, read from their files.
            page_copy_with_beside(page, d.book.title, files_beside(page, d.book.beside_folder), copy);
            magic = "application/epub+zip";
        } else {
            copy.pieces.push_back(page);
            magic = d.book.format == Format::Fb2 ? "fb2" : "text/html";
        }
    }
    std::uint64_t t1 = steady_micros();
    note_render_phase(0, t1 - t0);
    // MuPDF reads the copy's pieces for as long as the document is open, so
    // the copy lives in the document.
    std::vector<mu_piece> pieces;
    pieces.reserve(copy.pieces.size());
    for (const auto& p : copy.pieces)
        pieces.push_back(
            p.file.empty()
                ? mu_piece{reinterpret_cast<const unsigned char*>(p.bytes.data()), p.bytes.size(), nullptr, 0, 0}
                : mu_piece{nullptr, std::size_t(p.file_size), p.file.c_str(), p.file_dev, p.file_ino});
    std::vector<mu_member> members;
    members.reserve(copy.members.size());
    for (const auto& m : copy.members)
        members.push_back({m.name.data(), m.name.size(), m.data, m.stored, m.size, m.method, m.at_header});
    const bool accelerated = magic && chapter < 0 && !d.book.accel.empty() && d.book.accel_key == layout_key(v, s);
    int rc;
    if (magic)
        rc = mu_open_pieces(engine().mu, magic, pieces.data(), int(pieces.size()), members.data(), int(members.size()),
                            accelerated ? reinterpret_cast<const unsigned char*>(d.book.accel.data()) : nullptr,
                            accelerated ? d.book.accel.size() : 0, s.user_css.c_str(), s.use_document_css, &d.mu, err);
    else {
        std::vector<mu_member> own;
        own.reserve(d.book.archive_members.size());
        for (const auto& m : d.book.archive_members)
            own.push_back({m.name.data(), m.name.size(), m.data, m.stored, m.size, m.method, m.at_header});
        rc = mu_open_file(engine().mu, d.path.c_str(), d.file.get(), own.data(), int(own.size()), s.user_css.c_str(),
                          s.use_document_css, &d.mu, err);
    }
    note_render_phase(1, steady_micros() - t1);
    if (rc != 0) {
        error = err;
        return -1;
    }
    d.copy_chapter = chapter;
    d.opened_css = s.engine_css;
    d.opened_user_css = s.user_css;
    d.opened_doc_css = s.use_document_css;
    d.opened_hyphenation = s.hyphenation;
    if (!(d.opened_extras == s.extras))
        for (const auto& [name, scales] : s.extras.table_scales)
            for (int k : scales)
                if (k < 0)
                    orvell_platform_linux::log::say(
                        "CRE: table cannot fit at minimum type size; using column-wrap fallback");
    d.opened_extras = s.extras;
    d.reflowable = mu_is_reflowable(engine().mu, d.mu) != 0;
    d.laid_w = d.laid_h = d.laid_em = 0;
    // Each chapter's bytes, for the bound on its layout (mu_engine.c).
    if (laid_out_as_epub(d.book) || d.book.format == Format::Txt) {
        std::map<std::string_view, const Entry*> by_name;
        for (const auto& e : d.book.entries) by_name[e.name] = &e;
        std::vector<std::size_t> sizes;
        for (const auto& c : d.book.spine) {
            auto it = by_name.find(c.name);
            std::size_t n = 0;
            if (it != by_name.end()) {
                // Known without reading anything more: a chapter still in
                // the book file (or let go, to be read again from it) by
                // its directory's size, a text's part not made yet by its
                // lines' span.
                const Entry& e = *it->second;
                if (!e.bytes.empty())
                    n = e.bytes.size();
                else if (e.member >= 0 && d.book.file)
                    n = d.book.file->members()[std::size_t(e.member)].size;
                else if (e.again >= 0 && d.book.again_file)
                    n = d.book.again_file->members()[std::size_t(e.again)].size;
                else if (!e.kept.empty())
                    n = e.kept_size;
                else if (e.text_to > e.text_from)
                    n = text_part_bytes(d.book, e);
                else
                    n = entry_view(d.book, e).size();
            }
            sizes.push_back(n);
        }
        mu_set_chapter_bytes(d.mu, sizes.data(), int(sizes.size()));
    }
    // A book MuPDF reads as it is (a PDF above all) says what it is in its
    // own information: its title and author, where our model has none.
    if (d.book.format == Format::Fixed) {
        char text[1024];
        if (d.book.title.empty() && mu_metadata(engine().mu, d.mu, "info:Title", text, sizeof text) == 0)
            d.book.title = collapse(text);
        if (d.book.authors.empty() && mu_metadata(engine().mu, d.mu, "info:Author", text, sizeof text) == 0)
            d.book.authors = collapse(text);
    }
    return 0;
}

void request_render(cre_view* v) {
    if (v->document) v->document->render_requested = true;
}

int check_first_page(cre_view* v, const char* function) {
    Document& d = *v->document;
    if (d.only_chapter >= 0 && !d.render_requested) return 0;
    return check_render(v, function);
}

bool laid_out_whole(cre_view* v, Document& d) {
    if (!laid_out_as_epub(d.book) || d.book.spine.size() < 2 || !d.reflowable) return true;
    return !reading_book_file(d.book) && !d.book.accel.empty() && d.book.accel_key == layout_key(v, styles_for(v, d));
}

bool let_go_of_retired(Document& d, std::uint64_t budget_us) {
    if (!d.retired) return false;
    const std::uint64_t start = steady_micros();
    do {
        if (!mu_doc_drop_a_part(engine().mu, d.retired)) {
            mu_doc_drop(engine().mu, d.retired);
            d.retired = nullptr;
            d.retired_copy = PreparedCopy{};
            break;
        }
    } while (steady_micros() - start < budget_us);
    return true;
}

int lay_out_at(cre_view* v, Place place, const char* function) {
    Document& d = *v->document;
    // The layout this replaces is set aside rather than dropped here: its
    // count's steps let it go once the new page is shown.
    struct Retiring {
        Document& d;
        explicit Retiring(Document& doc) : d(doc) { d.retiring = true; }
        ~Retiring() { d.retiring = false; }
    } retiring(d);
    const auto whole = [&] {
        // Whatever was open (a chapter's copy, the whole copy of a count)
        // is made again with these settings, every chapter laid out.
        d.only_chapter = -1;
        d.stepping = false;
        d.render_requested = true;
        d.opened_css.clear();
        if (int rc = check_render(v, function); rc != 0) return rc;
        const auto page = nav_of(d).place_page(engine().mu, d.mu, place);
        d.current_page = std::clamp(page.value_or(0), 0, std::max(0, d.page_count - 1));
        return 0;
    };
    if (laid_out_whole(v, d)) return whole();
    // The count begins again, its copy made with these settings; what was
    // read and hyphenated ahead of it stays (for another dictionary it is
    // made again).
    d.stepping = false;
    d.counted_chapters.clear();
    if (d.book.hyphenated_tag != active_hyphenation_tag()) {
        d.ahead_next = 0;
        d.ahead_done = false;
    }
    d.copy_chapter = -1;
    d.first_layout_micros = 0;
    // The place's own piece is laid out alone when its chapter is cut.
    std::optional<Place> at = place;
    int pages = 0;
    if (int rc = lay_out_chapter(v, place.chapter, pages, function, &at); rc != 0) return rc;
    place = at.value_or(Place{d.only_chapter, {}, true});
    if (pages <= 0) return whole();
    const auto page = nav_of(d).place_page(engine().mu, d.mu, place);
    d.current_page = std::clamp(page.value_or(0), 0, pages - 1);
    return 0;
}

int lay_out_chapter_once(cre_view* v, int chapter, int& pages, const char* function);

int lay_out_chapter(cre_view* v, int chapter, int& pages, const char* function, std::optional<Place>* place) {
    Document& d = *v->document;
    (void)cut_as_laid_out(v, d, chapter, place);
    int rc = lay_out_chapter_once(v, chapter, pages, function);
    if (rc != 0 && retry_unbroken(d)) {
        // The styles changed: the chapter's copy is made again.
        d.copy_chapter = -1;
        rc = lay_out_chapter_once(v, chapter, pages, function);
    }
    if (rc != 0 && d.words_unbroken && d.mu && mu_ran_over(d.mu)) return never_finishes(v, d);
    return rc;
}

int lay_out_chapter_once(cre_view* v, int chapter, int& pages, const char* function) {
    Document& d = *v->document;
    const Area a = content_area(v);
    const float em = em_of(v);
    std::uint64_t t0 = steady_micros();
    char err[MU_ERR_SIZE] = {0};
    // An EPUB lays each chapter out on a copy of its own, made from only
    // what that chapter needs.
    if (laid_out_as_epub(d.book) && (!d.mu || d.copy_chapter != chapter)) {
        std::string error;
        if (reopen(v, d, styles_for(v, d, chapter), error, chapter) != 0) {
            orvell_platform_linux::log::say("crengine: " + d.path + ": " + error);
            return record(v, CRE_ERR_FORMAT, "the engine would not open %s", d.path.c_str());
        }
    }
    if (mu_lay_out_chapter(engine().mu, d.mu, float(a.width), float(a.height), em, chapter, &pages, err) != 0) {
        orvell_platform_linux::log::say(std::string("crengine: ") + err);
        return record(v, CRE_ERR_INTERNAL, "%s threw", function);
    }
    d.first_layout_micros += steady_micros() - t0;
    d.only_chapter = chapter;
    d.page_count = pages;
    d.current_page = 0;
    d.laid_w = float(a.width);
    d.laid_h = float(a.height);
    d.laid_em = em;
    d.render_requested = false;
    nav_of(d).forget_layout();
    return 0;
}

int check_render_once(cre_view* v, const char* function);

int check_render(cre_view* v, const char* function) {
    Document& d = *v->document;
    if (d.only_chapter >= 0) return finish_count(v, function);
    int rc = check_render_once(v, function);
    if (rc != 0 && retry_unbroken(d)) {
        d.render_requested = true;
        rc = check_render_once(v, function);
    }
    if (rc != 0 && d.words_unbroken && d.mu && mu_ran_over(d.mu)) return never_finishes(v, d);
    return rc;
}

int check_render_once(cre_view* v, const char* function) {
    Document& d = *v->document;
    if (!d.render_requested && d.mu) return 0;
    std::string error;
    // A book opened unlaid is read whole before its first layout.
    if (!read_rest(d.book, error)) {
        orvell_platform_linux::log::say("crengine: " + d.path + ": " + error);
        return record(v, CRE_ERR_FORMAT, "the engine would not open %s", d.path.c_str());
    }
    const bool had_layout = d.mu && d.page_count > 0;
    // Where the reader is: the place the current page starts at, found
    // again after the new layout.
    std::optional<Place> keep;
    if (had_layout) keep = nav_of(d).page_place(engine().mu, d.mu, d.current_page);
    cut_every_long_chapter(d.book);
    const bool cut = take_later_cuts(v, d, &keep);
    Styles s = styles_for(v, d);
    const bool new_styles = !d.mu || cut || s.engine_css != d.opened_css || s.user_css != d.opened_user_css ||
                            s.use_document_css != d.opened_doc_css || s.hyphenation != d.opened_hyphenation ||
                            !(s.extras == d.opened_extras);
    Area a = content_area(v);
    const float em = em_of(v);
    const bool new_page = float(a.width) != d.laid_w || float(a.height) != d.laid_h || em != d.laid_em;
    if (!new_styles && !new_page) {
        d.render_requested = false;
        return 0;
    }
    char err[MU_ERR_SIZE] = {0};
    if (new_styles) {
        const bool first_opening = !d.mu;
        if (reopen(v, d, s, error) != 0) {
            orvell_platform_linux::log::say("crengine: " + d.path + ": " + error);
            // A book MuPDF will not read at all is a book that does not
            // open, as when the whole book is opened at once.
            if (first_opening) return record(v, CRE_ERR_FORMAT, "the engine would not open %s", d.path.c_str());
            return record(v, CRE_ERR_INTERNAL, "%s threw", function);
        }
    } else {
        // Only the page changed: MuPDF keeps every chapter parsed and
        // styled, and lays it out again.
        note_render_phase(0, 0);
        note_render_phase(1, 0);
    }
    std::uint64_t t0 = steady_micros();
    int pages = 0;
    if (mu_layout(engine().mu, d.mu, float(a.width), float(a.height), em, &pages, err) != 0) {
        orvell_platform_linux::log::say(std::string("crengine: ") + err);
        return record(v, CRE_ERR_INTERNAL, "%s threw", function);
    }
    note_render_phase(2, steady_micros() - t0);
    std::uint64_t t1 = steady_micros();
    d.page_count = pages;
    d.laid_w = float(a.width);
    d.laid_h = float(a.height);
    d.laid_em = em;
    nav_of(d).forget_layout();
    int page = 0;
    if (keep && pages > 0) page = nav_of(d).place_page(engine().mu, d.mu, *keep).value_or(0);
    d.current_page = std::clamp(page, 0, std::max(0, d.page_count - 1));
    note_render_phase(3, steady_micros() - t1);
    d.render_requested = false;
    return 0;
}

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

int cre_lay_out_at(cre_view* v, const char* position) {
    return guarded(v, "cre_lay_out_at", Needs::Document, [&] {
        Place place;
        if (int rc = resolve(v, position, place); rc != 0) return rc;
        return lay_out_at(v, place, "cre_lay_out_at");
    });
}

}  // extern "C"
