// Opening a book, keeping its layout current, pages and page rendering.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unordered_set>

#include "book_layout.h"
#include "cache.h"
#include "hyphenate.h"
#include "loaders.h"
#include "opened_file.h"
#include "sniff.h"
#include "svg.h"
#include "tables.h"
#include "orvell_platform_linux/log.h"
#include "shim.h"

namespace crengine_shim {

namespace {

// The book's file opened to be read, once: without waiting (a FIFO opens
// at once) and only when it is a regular file, by what the descriptor
// says; an invalid descriptor otherwise.
orvell_platform::UniqueFd open_book_file(const char* path, std::uint64_t& size) {
    orvell_platform::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    size = std::uint64_t(st.st_size);
    return fd;
}

const char* format_css_name(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos) return "htm.css";
    auto ext = lower(path.substr(dot));
    if (ext == ".epub") return "epub.css";
    if (ext == ".fb2" || ext == ".fb2z" || ext == ".zip") return "fb2.css";
    if (ext == ".fb3") return "fb3.css";
    if (ext == ".txt") return "txt.css";
    if (ext == ".rtf") return "rtf.css";
    if (ext == ".doc") return "doc.css";
    if (ext == ".docx") return "docx.css";
    if (ext == ".chm") return "chm.css";
    if (ext == ".md") return "markdown.css";
    return "htm.css";
}

// Reads a whole file in 8192-byte pieces; false on an open or read error.
bool read_css(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[8192];
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        out.append(buf, n);
        if (n < sizeof buf) break;
    }
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    return !bad;
}

// What the engine adds below the book's own styles: the default face, line
// spacing and weight. They sit on the root element only, so any style the
// book gives an element wins over them, as over an engine's defaults.
std::string engine_defaults(const cre_view* v) {
    std::string css;
    if (!v->font_face.empty()) {
        std::string face;
        for (char c : v->font_face)
            if (c != '"' && c != '\\') face += c;
        css += "html { font-family: \"" + face + "\"; }\n";
    }
    if (v->line_spacing > 0) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "html { line-height: %.3f; }\n", 1.2 * v->line_spacing / 100.0);
        css += buf;
    }
    int weight = engine().base_weight;
    if (weight >= 600) css += "html { font-weight: bold; }\n";
    return css;
}

// What a book whose layout did not finish is laid out with: MuPDF breaks a
// word too wide for its line only under overflow-wrap: break-word, and that
// is where it loops (a right-to-left word's split point falls at its start).
// In the user CSS, so it wins over the book's own rules; such a word then
// runs past its line instead.
constexpr const char* kUnbrokenWords = "* { overflow-wrap: normal !important; }\n";

}  // namespace

bool retry_unbroken(Document& d) {
    if (!d.mu || !mu_ran_over(d.mu) || d.words_unbroken) return false;
    d.words_unbroken = true;
    orvell_platform_linux::log::say("crengine: " + d.path +
                                    ": MuPDF's layout of it did not finish (a word it cannot break, it loops on); "
                                    "laying it out again with no word broken inside");
    return true;
}

int never_finishes(cre_view* v, Document& d) {
    return record(v, CRE_ERR_FORMAT, "MuPDF's layout of %s does not finish, so this reader cannot show its pages",
                  d.path.c_str());
}

namespace {

// The type scale of every table too wide for the page, by chapter: of the
// whole book (every entry read, or ready in a cache file), or of the one
// chapter given. The whole book's are kept with the book for the width and
// size they were made for.
std::map<std::string, std::vector<int>> table_scales_of(const cre_view* v, Document& d, int only = -1) {
    std::map<std::string, std::vector<int>> out;
    if (d.book.format != Format::Epub) return out;
    // Scaled for the narrower of the page's two shapes, so that turning the
    // panel changes no style and needs no new prepared copy: only a layout.
    const Area a = content_area(v);
    const int narrow = std::max(1, std::min(v->page_width, v->page_height) - (v->page_width - a.width));
    const int width = std::min(a.width, narrow);
    const float em = em_of(v);
    Book::TableScales& kept = d.book.tables;
    if (only < 0 && kept.width == width && kept.em == em) return kept.scales;
    BookNav& nav = nav_of(d);
    // The last entry of a name holds.
    std::map<std::string_view, const Entry*> by_name;
    for (const auto& e : d.book.entries) by_name[e.name] = &e;
    for (int c = only < 0 ? 0 : only; c < (only < 0 ? nav.chapter_count() : only + 1); ++c) {
        const std::string& name = d.book.spine[std::size_t(c)].name;
        auto it = by_name.find(name);
        if (it == by_name.end() || !entry_holds_table(d.book, *it->second) || out.count(name)) continue;
        const ChapterDom* dom = nav.dom(c);
        if (!dom) continue;
        auto scales = table_scales(*dom, double(width), double(em));
        if (std::any_of(scales.begin(), scales.end(), [](int k) { return k < 1024; })) out[name] = std::move(scales);
    }
    if (only < 0) kept = {width, em, out};
    return out;
}

// The patterns a book is laid out with, the one place they are chosen:
// the book's own language's where its dictionary ships (its FictionBook
// <lang>, HTML lang, EPUB, MOBI, DOCX, ODT or RTF metadata, as its loader
// read it), else the ones the view was given; chosen before the book's
// first layout (not at an open that lays nothing out), once. Every format
// MuPDF lays out from a copy of ours gets them (open.cpp's reopen);
// cre_get_hyphenation_reason says which and why.
void choose_hyphenation(const cre_view* v, Document& d) {
    if (!v->hyphenation_by_book || d.hyphenation_chosen || !hyph_dictionaries_present()) return;
    d.hyphenation_chosen = true;
    std::string tag = hyph_tag_for_language(d.book.language, v->hyphenation_language);
    // A book of a language no patterns ship for breaks no word by another
    // language's (English patterns broke Turkish words where Turkish never
    // does); one that names none takes the view's.
    if (tag.empty() && names_language(d.book.language)) {
        hyph_deactivate();
        return;
    }
    if (tag.empty()) tag = v->hyphenation_language;
    if (!tag.empty() && hyph_activate(tag) != 0)
        orvell_platform_linux::log::say("crengine: the " + tag + " hyphenation dictionary would not load; " + d.path +
                                        " is hyphenated as the book before it was");
}

}  // namespace

Styles styles_for(const cre_view* v, Document& d, int only) {
    choose_hyphenation(v, d);
    Styles s;
    s.extras.table_scales = table_scales_of(v, d, only);
    s.extras.em = em_of(v);
    if (s.extras.table_scales.empty()) s.extras.em = 0;  // no table depends on it
    s.extras.svg_renderer = d.book.format == Format::Epub && svg_renderer_installed();
    const std::string full = css_for_mupdf(assemble_stylesheet(v));
    const std::string forced = css_for_mupdf(forced_stylesheet_lines(v));
    s.use_document_css = d.embedded_styles;
    s.hyphenation = active_hyphenation_tag();
    std::vector<std::string> families = d.book.css_families;
    if (!v->font_face.empty()) families.push_back(lower(v->font_face));
    s.user_css = "@page { margin: 0; }\n" + font_face_rules(&families);
    const std::string defaults = engine_defaults(v);
    bool linked = d.book.format == Format::Epub || d.book.format == Format::Txt;
    if (linked && d.embedded_styles) {
        s.engine_css = full + defaults;
        s.user_css += forced;
    } else {
        // Without the book's styles there is nothing to win over; and a
        // book MuPDF reads as it is has no place for a stylesheet below its
        // own, so the defaults go on the root element only.
        s.engine_css = full + defaults;
        s.user_css += defaults + full;
    }
    if (d.words_unbroken) s.user_css += kUnbrokenWords;
    return s;
}

std::string layout_key(const cre_view* v, const Styles& s) {
    Area a = content_area(v);
    char page[96];
    std::snprintf(page, sizeof page, "%d %d %g %d", a.width, a.height, double(em_of(v)), s.use_document_css ? 1 : 0);
    std::string tables;
    for (const auto& [name, scales] : s.extras.table_scales) {
        tables += name + ':';
        for (int k : scales) tables += std::to_string(k) + ',';
    }
    return s.engine_css + '\0' + s.user_css + '\0' + s.hyphenation + '\0' + page + '\0' + tables +
           (s.extras.svg_renderer ? "\0svg" : "");
}

int reopen(cre_view* v, Document& d, const Styles& s, std::string& error, int chapter) {
    // A count in steps lives in the copy dropped here.
    d.stepping = false;
    if (d.mu) {
        mu_doc_drop(engine().mu, d.mu);
        d.mu = nullptr;
    }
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
                                                                s.hyphenation, s.extras, copy, error)) {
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
    const bool accelerated = magic && chapter < 0 && !d.book.accel.empty() && d.book.accel_key == layout_key(v, s);
    int rc;
    if (magic)
        rc = mu_open_pieces(engine().mu, magic, pieces.data(), int(pieces.size()),
                            accelerated ? reinterpret_cast<const unsigned char*>(d.book.accel.data()) : nullptr,
                            accelerated ? d.book.accel.size() : 0, s.user_css.c_str(), s.use_document_css, &d.mu, err);
    else
        rc =
            mu_open_file(engine().mu, d.path.c_str(), d.file.get(), s.user_css.c_str(), s.use_document_css, &d.mu, err);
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
    // Each chapter's bytes, for the bound on its layout (mu.c).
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

BookNav& nav_of(Document& d) {
    if (!d.nav) {
        d.nav = std::make_unique<BookNav>(d.book, d.path);
        if (d.book.format == Format::Fixed) {
            Document* doc = &d;
            BookNav::FixedPages pages;
            pages.count = [doc]() { return doc->page_count; };
            pages.xhtml = [doc](int page) {
                std::string x = "<html><body>";
                mu_char* chars = nullptr;
                int n = 0;
                char err[MU_ERR_SIZE] = {0};
                if (doc->mu && mu_page_text(engine().mu, doc->mu, page, &chars, &n, err) == 0) {
                    bool open = false;
                    for (int k = 0; k < n; ++k) {
                        const int c = chars[k].c;
                        if (c == 0xFFFC) {
                            x += open ? "</p><img/>" : "<img/>";
                            open = false;
                        } else if (c == 0x2029) {
                            if (open) x += "</p>";
                            open = false;
                        } else {
                            if (!open) x += "<p>";
                            open = true;
                            if (c == '\n')
                                x += ' ';
                            else if (c == '<')
                                x += "&lt;";
                            else if (c == '&')
                                x += "&amp;";
                            else if (c == '>')
                                x += "&gt;";
                            else
                                x += u32_to_utf8(std::u32string(1, char32_t(c)));
                        }
                    }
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
                if (!doc->mu || mu_outline(engine().mu, doc->mu, &got, &n, &left_out, err) != 0) return items;
                if (left_out)
                    orvell_platform_linux::log::say("crengine: " + doc->path +
                                                    ": its outline goes deeper than 64 levels; the deeper entries "
                                                    "were left out");
                for (int k = 0; k < n; ++k) {
                    TocItem t{got[k].level, collapse(got[k].title), "", std::nullopt};
                    if (got[k].page >= 0 && got[k].page < doc->page_count) t.place = Place{got[k].page, {}, true};
                    items.push_back(std::move(t));
                }
                mu_outline_free(got, n);
                return items;
            };
            d.nav->set_fixed_pages(std::move(pages));
        }
    }
    return *d.nav;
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

int lay_out_at(cre_view* v, const Place& place, const char* function) {
    Document& d = *v->document;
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
    int pages = 0;
    if (int rc = lay_out_chapter(v, place.chapter, pages, function); rc != 0) return rc;
    if (pages <= 0) return whole();
    const auto page = nav_of(d).place_page(engine().mu, d.mu, place);
    d.current_page = std::clamp(page.value_or(0), 0, pages - 1);
    return 0;
}

int lay_out_chapter_once(cre_view* v, int chapter, int& pages, const char* function);

int lay_out_chapter(cre_view* v, int chapter, int& pages, const char* function) {
    Document& d = *v->document;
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
    Styles s = styles_for(v, d);
    const bool had_layout = d.mu && d.page_count > 0;
    const bool new_styles = !d.mu || s.engine_css != d.opened_css || s.user_css != d.opened_user_css ||
                            s.use_document_css != d.opened_doc_css || s.hyphenation != d.opened_hyphenation ||
                            !(s.extras == d.opened_extras);
    Area a = content_area(v);
    const float em = em_of(v);
    const bool new_page = float(a.width) != d.laid_w || float(a.height) != d.laid_h || em != d.laid_em;
    if (!new_styles && !new_page) {
        d.render_requested = false;
        return 0;
    }
    // Where the reader is: the place the current page starts at, found
    // again after the new layout.
    std::optional<Place> keep;
    if (had_layout) keep = nav_of(d).page_place(engine().mu, d.mu, d.current_page);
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

namespace {

// How much of a book its open lays out: the whole book; nothing (only our
// model of it, its metadata and cover, is read, and the first call that
// needs pages opens and lays it out as the whole open would have, since a
// document without a MuPDF document has new styles to check_render); or
// what the first page needs.
enum class Layout { Whole, None, FirstPage };

// Lays out only the book's first chapter that has pages: what its first
// page needs. Books of one chapter, fixed pages, and books whose cache
// file holds the page counts of this layout are laid out whole, as that
// costs no more.
int lay_out_first_page(cre_view* v, const char* function) {
    Document& d = *v->document;
    // A cache file's page counts for this layout are for the whole copy.
    if (laid_out_whole(v, d)) return check_render(v, function);
    d.first_layout_micros = 0;
    int chapters = int(d.book.spine.size());
    for (int c = 0; c < chapters; ++c) {
        int pages = 0;
        if (int rc = lay_out_chapter(v, c, pages, function); rc != 0) return rc;
        char err[MU_ERR_SIZE] = {0};
        if (!d.reflowable || mu_chapter_count(engine().mu, d.mu, &chapters, err) != 0) break;
        if (pages > 0) return 0;
    }
    // Nothing to show in any chapter: the whole book, as open lays it out.
    d.only_chapter = -1;
    d.render_requested = true;
    return check_render(v, function);
}

// The refusal of a file that is no book: a sentence the reader shows as it
// is, and no document left in the view.
int not_a_book(cre_view* v, const char* path, const std::string& why) {
    v->document.reset();
    return record(v, CRE_ERR_FORMAT, "%s is not a book this reader can show: %s.", path, why.c_str());
}

// Why the file is not a book of the kind its name says, looked at before
// anything is made of it: a text book's first bytes, a picture's size (it
// must decode too, which its first page's drawing tells: picture_draws).
// What is read of the file here is kept in it, for the load.
std::optional<std::string> file_is_no_book(const char* path, OpenedFile& file) {
    const std::uint64_t size = file.size();
    const bool text = named_as_text_book(path), picture = named_as_picture(path);
    if (!text && !picture) return std::nullopt;
    if (picture) return size == 0 ? std::optional<std::string>("it is empty") : std::nullopt;
    std::string bytes(std::size_t(std::min<std::uint64_t>(size, 64 << 10)), '\0');
    const long got = file.read_at(0, bytes.size(), bytes.data());
    bytes.resize(got > 0 ? std::size_t(got) : 0);
    auto why = not_a_text_book(path, bytes, size);
    file.keep(0, std::move(bytes));
    return why;
}

// Whether a picture book's first page draws: the picture is decoded where
// the reader's own first drawing of it would decode it, and MuPDF keeps
// the decoded pixels for that drawing (the check once decoded it whole
// first, then again to show it).
bool picture_draws(cre_view* v, Document& d) {
    if (d.page_count <= 0 || !d.mu) return false;
    std::vector<unsigned char> page(std::size_t(v->page_width) * std::size_t(v->page_height));
    const Placement p = placement(v);
    char err[MU_ERR_SIZE] = {0};
    if (mu_render(engine().mu, d.mu, 0, p.scale, p.dx, p.dy, page.data(), v->page_width, v->page_height, v->page_width,
                  err) == 0)
        return true;
    orvell_platform_linux::log::say("crengine: " + d.path + ": " + err);
    return false;
}

// The refusal of a book MuPDF opens only with its password: without it
// every page draws blank, and this reader has no way to be given one. A
// PDF whose owner password alone is set opens with the empty one, as
// every reader opens it, and is no locked book.
std::optional<std::string> locked_by_password(const char* path, const OpenedFile& file) {
    // Only a PDF can be: one that says so in its first kilobyte, as MuPDF
    // finds a PDF's header. No other book goes to MuPDF's own handlers
    // here (its MOBI reader crashes on books the shim reads itself).
    if (format_of(path) != Format::Fixed) return std::nullopt;
    std::string head(std::size_t(std::min<std::uint64_t>(file.size(), 1024)), '\0');
    const long got = file.read_at(0, head.size(), head.data());
    head.resize(got > 0 ? std::size_t(got) : 0);
    const bool pdf = head.find("%PDF-") != std::string::npos;
    file.keep(0, std::move(head));  // for the load
    if (!pdf) return std::nullopt;
    char method[MU_ERR_SIZE] = {0}, err[MU_ERR_SIZE] = {0};
    if (mu_locked(engine().mu, file.fd(), method, err) != 1) return std::nullopt;  // the open says why it fails
    return std::string(path) + " is locked by a password: it is encrypted (" +
           (method[0] ? std::string(method) : std::string("by a method it does not name")) +
           "), and only a reader given its password can show it; a copy saved without the password opens here.";
}

// Whether a text book laid out draws nothing at all: no page, or one page
// with neither a letter nor a picture on it.
bool draws_nothing(Document& d) {
    if (!named_as_text_book(d.path) || d.only_chapter >= 0) return false;
    if (d.page_count <= 0) return true;
    if (d.page_count > 1 || !d.mu) return false;
    mu_page_facts facts;
    char err[MU_ERR_SIZE] = {0};
    if (mu_page_facts_of(engine().mu, d.mu, 0, 0, &facts, err) != 0) return false;
    const bool nothing = !facts.carries_text && facts.images == 0;
    std::free(facts.image_rects);
    return nothing;
}

// Why a page MuPDF would not draw could not be drawn, in a reader's
// words: its decoded pixels would not fit (MuPDF ran out of memory, or
// refused the size before it tried), or its bytes are damaged.
const char* undrawable_why(const char* err) {
    std::string e(err);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    bool large = mu_failed_for_memory() != 0;
    for (const char* word : {"too large", "too wide", "too big", "overflow", "out of range", "out of memory", "malloc"})
        large = large || e.find(word) != std::string::npos;
    return large ? "it is too large to decode" : "it is damaged";
}

// Opens a book in the view, laid out as far as layout says.
int open_into(cre_view* v, const char* path, Layout layout, const char* function) {
    if (!path || !*path) return record(v, CRE_ERR_ARG, "no path given");
    if (v->page_width <= 0 || v->page_height <= 0)
        return record(v, CRE_ERR_STATE, "set the page size before opening a book");
    // Opened once: every look at the file below, its cache identity and its
    // load read what was opened here.
    std::uint64_t size = 0;
    orvell_platform::UniqueFd file = open_book_file(path, size);
    if (!file) return record(v, CRE_ERR_IO, "no such file: %s", path);
    OpenedFile opened(file.get(), size);
    if (auto why = file_is_no_book(path, opened)) return not_a_book(v, path, *why);
    if (auto locked = locked_by_password(path, opened)) {
        v->document.reset();
        return record(v, CRE_ERR_FORMAT, "%s", locked->c_str());
    }
    v->format_stylesheet.clear();
    if (!v->data_dir.empty()) {
        std::string css_path = v->data_dir + format_css_name(path);
        if (!read_css(css_path, v->format_stylesheet) || v->format_stylesheet.empty())
            return record(v, CRE_ERR_IO, "could not read %s", css_path.c_str());
    }
    v->document.reset();
    auto doc = std::make_unique<Document>();
    doc->path = path;
    doc->file = std::move(file);
    doc->may_have_cache_file = v->document_cache_allowed != 0;
    v->document = std::move(doc);
    Document& d = *v->document;

    std::uint64_t t0 = steady_micros();
    reset_render_phases();
    std::string error;
    bool loaded = false;
    bool cacheable = d.may_have_cache_file && cache_enabled() && format_of(path) == Format::Epub && size >= 30000;
    if (cacheable) {
        d.identity = book_identity(path, opened);
        loaded = cache_load(path, size, d.identity, d.book);
        // One written before its long chapters were laid out in pieces is
        // read afresh (and not written again: a book in pieces is cut anew
        // at each open).
        if (loaded && holds_long_chapter(d.book)) {
            loaded = false;
            d.book = Book{};
        }
    }
    d.cacheable = cacheable;
    d.loaded_from_cache = loaded;
    if (!loaded && !load_book(engine().mu, path, opened, d.book, error, layout == Layout::Whole)) {
        orvell_platform_linux::log::say("crengine: " + std::string(path) + ": " + error);
        const std::string refusal = d.book.refusal;
        v->document.reset();
        if (!refusal.empty()) return record(v, CRE_ERR_FORMAT, "%s", refusal.c_str());
        return record(v, CRE_ERR_FORMAT, "the engine would not open %s", path);
    }
    if (!d.book.pieced.empty()) d.cacheable = false;
    // The book's own styles are a flag of the document; the view's
    // choice, when it made one, is the document's from the start.
    d.embedded_styles = v->embedded_styles != 0;
    if (layout == Layout::Whole) {
        Styles s = styles_for(v, d);
        if (reopen(v, d, s, error) != 0) {
            orvell_platform_linux::log::say("crengine: " + std::string(path) + ": " + error);
            v->document.reset();
            return record(v, CRE_ERR_FORMAT, "the engine would not open %s", path);
        }
    }
    std::uint64_t t1 = steady_micros();
    d.render_requested = true;
    std::uint64_t t2 = steady_micros();
    if (layout != Layout::None) {
        const int rc = layout == Layout::Whole ? check_render(v, function) : lay_out_first_page(v, function);
        if (rc != 0) {
            v->document.reset();
            return rc;
        }
        if (draws_nothing(d)) return not_a_book(v, path, "it holds nothing to show");
        if (named_as_picture(path) && !picture_draws(v, d)) return not_a_book(v, path, "its picture would not decode");
    }
    std::uint64_t t3 = steady_micros();
    v->inline_border_count = 0;
    std::uint64_t t4 = steady_micros();
    RenderPhases ph{};
    get_render_phases(&ph);
    char line[400];
    std::snprintf(line, sizeof line,
                  "crengine: open stages: load=%lldms settings=%lldms render=%lldms borders=%lldms renders=%llu "
                  "styles=%lluus methods=%lluus format=%lluus pages=%lluus",
                  (long long)((t1 - t0) / 1000), (long long)((t2 - t1) / 1000), (long long)((t3 - t2) / 1000),
                  (long long)((t4 - t3) / 1000), (unsigned long long)ph.formatCount,
                  (unsigned long long)ph.stylesMicros, (unsigned long long)ph.methodsMicros,
                  (unsigned long long)ph.formatMicros, (unsigned long long)ph.pagesMicros);
    orvell_platform_linux::log::say(line);
    return 0;
}

int open_guarded(cre_view* v, const char* path, Layout layout, const char* function) {
    return guarded(v, function, Needs::View, [&] {
        // A book half opened when something threw is not left in the view.
        try {
            return open_into(v, path, layout, function);
        } catch (...) {
            v->document.reset();
            throw;
        }
    });
}

}  // namespace

extern "C" {

int cre_open_file(cre_view* v, const char* path) { return open_guarded(v, path, Layout::Whole, "cre_open_file"); }

int cre_open_file_unlaid(cre_view* v, const char* path) {
    return open_guarded(v, path, Layout::None, "cre_open_file_unlaid");
}

int cre_open_file_first(cre_view* v, const char* path) {
    return open_guarded(v, path, Layout::FirstPage, "cre_open_file_first");
}

int cre_finish_cache(cre_view* v, int* loaded_from_cache) {
    return guarded(v, "cre_finish_cache", Needs::Document, [&] {
        Document& d = *v->document;
        if (loaded_from_cache) *loaded_from_cache = d.loaded_from_cache ? 1 : 0;
        if (!cache_enabled()) return 0;
        if (!d.cacheable || d.cache_written) return 0;
        if (int rc = check_render(v, "cre_finish_cache"); rc != 0) return rc;
        // The layout's accelerator goes with the book, so the next opening
        // at this layout counts its pages without laying every chapter out.
        const std::string key = layout_key(v, styles_for(v, d));
        if (d.loaded_from_cache && key == d.book.accel_key) return 0;
        unsigned char* accel = nullptr;
        std::size_t accel_len = 0;
        char err[MU_ERR_SIZE] = {0};
        if (mu_accelerator(engine().mu, d.mu, &accel, &accel_len, err) == 0) {
            d.book.accel.assign(reinterpret_cast<char*>(accel), accel_len);
            d.book.accel_key = key;
            std::free(accel);
        }
        struct stat st;
        if (::fstat(d.file.get(), &st) != 0 || !cache_save(d.path, std::uint64_t(st.st_size), d.identity, d.book))
            return record(v, CRE_ERR_IO, "the engine could not finish writing this book's cache file in %s",
                          engine().cache_dir.c_str());
        d.cache_written = true;
        return 0;
    });
}

int cre_render_page(cre_view* v, unsigned char* buf, size_t size, int width, int height, int pitch) {
    return guarded(v, "cre_render_page", Needs::Document, [&] {
        if (!buf) return record(v, CRE_ERR_ARG, "no buffer given");
        if (width != v->page_width || height != v->page_height)
            return record(v, CRE_ERR_ARG, "buffer is %dx%d, the page size is %dx%d", width, height, v->page_width,
                          v->page_height);
        if (width > pitch) return record(v, CRE_ERR_ARG, "pitch %d is narrower than the page (%d)", pitch, width);
        unsigned long need = (unsigned long)pitch * (unsigned long)height;
        if (need > size)
            return record(v, CRE_ERR_ARG, "buffer is %lu bytes, %lu are needed", (unsigned long)size, need);
        if (int rc = check_first_page(v, "cre_render_page"); rc != 0) return rc;
        Document& d = *v->document;
        for (int y = 0; y < height; ++y)
            std::memset(buf + std::size_t(y) * std::size_t(pitch), 255, std::size_t(width));
        if (d.page_count <= 0) return 0;
        // Inside the margins; a fixed page fitted there. The picture boxes
        // use the same placement, so they are the ones this render keeps.
        const Placement p = placement(v);
        char err[MU_ERR_SIZE] = {0};
        if (mu_render(engine().mu, d.mu, d.current_page, p.scale, p.dx, p.dy, buf, width, height, pitch, err) != 0) {
            orvell_platform_linux::log::say("crengine: page " + std::to_string(d.current_page + 1) + " of " + d.path +
                                            " would not draw: " + err);
            // The book's own bytes are at fault, not the call: the caller
            // shows the page as one that could not be drawn, with why.
            return record(v, CRE_ERR_FORMAT, "%s", undrawable_why(err));
        }
        const double gamma = engine().gamma;
        if (gamma != 1.0) {
            unsigned char lut[256];
            for (int i = 0; i < 256; ++i) lut[i] = (unsigned char)std::lround(255.0 * std::pow(i / 255.0, gamma));
            for (int y = 0; y < height; ++y) {
                unsigned char* row = buf + std::size_t(y) * std::size_t(pitch);
                for (int x = 0; x < width; ++x) row[x] = lut[row[x]];
            }
        }
        return 0;
    });
}

int cre_go_to_laid_out_page(cre_view* v, int page) {
    return guarded(v, "cre_go_to_laid_out_page", Needs::Document, [&] {
        if (int rc = check_first_page(v, "cre_go_to_laid_out_page"); rc != 0) return rc;
        Document& d = *v->document;
        if (page < 1 || page > d.page_count) return record(v, CRE_ERR_NOTFOUND, "page %d of %d", page, d.page_count);
        d.current_page = page - 1;
        return 0;
    });
}

int cre_lay_out_at(cre_view* v, const char* position) {
    return guarded(v, "cre_lay_out_at", Needs::Document, [&] {
        Place place;
        if (int rc = resolve(v, position, place); rc != 0) return rc;
        return lay_out_at(v, place, "cre_lay_out_at");
    });
}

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
        const auto show = d.stepping ? show_chapter_in_steps : lay_out_chapter;
        const int was_chapter = d.only_chapter, was_page = d.current_page;
        const int chapters = nav_of(d).chapter_count();
        for (int c = was_chapter + (backward ? -1 : 1); c >= 0 && c < chapters; c += backward ? -1 : 1) {
            int pages = 0;
            if (int rc = show(v, c, pages, "cre_go_to_next_part"); rc != 0) return rc;
            if (pages <= 0) continue;
            d.current_page = backward ? pages - 1 : 0;
            *moved = 1;
            return 0;
        }
        if (d.only_chapter != was_chapter) {
            int pages = 0;
            if (int rc = show(v, was_chapter, pages, "cre_go_to_next_part"); rc != 0) return rc;
        }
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
        if (d.only_chapter >= 0 && place.chapter != d.only_chapter)
            return record(v, CRE_ERR_NOTFOUND, "that position is not in the part laid out");
        const auto at = nav_of(d).place_page(engine().mu, d.mu, place);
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
        if (page < 1 || page > d.page_count) return record(v, CRE_ERR_NOTFOUND, "page %d of %d", page, d.page_count);
        d.current_page = page - 1;
        return 0;
    });
}

int cre_inline_borders(cre_view* v, int* count) {
    return guarded(v, "cre_inline_borders", Needs::View, [&] {
        if (!count) return record(v, CRE_ERR_ARG, "no output given");
        *count = v->document ? v->inline_border_count : 0;
        return 0;
    });
}

}  // extern "C"
