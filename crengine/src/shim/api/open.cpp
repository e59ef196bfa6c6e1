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

}  // namespace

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
