// Opening a book: its file opened once and looked at before anything is
// made of it (a text that is no book, an empty picture, a PDF locked by a
// password), its model loaded or read back from its cache file, laid out
// as far as the caller asks (the whole book, nothing, or its first page),
// refused when it shows nothing; and its cache file written once it is
// counted. The layout itself is layout.cpp's, the count page_count.cpp's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "book_layout.h"
#include "cache.h"
#include "loaders.h"
#include "opened_file.h"
#include "sniff.h"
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
    doc->size = size;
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
        // A book in pieces comes back with them, cut where this open
        // would cut it (the file names the lengths it was cut by).
        loaded = cache_load(path, size, d.identity, d.book);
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
    // The book's own styles are a flag of the document; the view's
    // choice, when it made one, is the document's from the start.
    d.embedded_styles = v->embedded_styles != 0;
    if (layout == Layout::Whole) {
        // Cut as a whole copy reads its chapters, so that the book's cache
        // file holds it as every open writes it.
        cut_every_long_chapter(d.book);
        (void)take_later_cuts(v, d);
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
    int done = 0;
    for (;;) {
        if (int rc = cre_finish_cache_step(v, -1, loaded_from_cache, &done); rc != 0 || done) return rc;
    }
}

int cre_finish_cache_step(cre_view* v, int budget_ms, int* loaded_from_cache, int* done) {
    if (done) *done = 1;
    return guarded(v, "cre_finish_cache", Needs::Document, [&] {
        Document& d = *v->document;
        if (loaded_from_cache) *loaded_from_cache = d.loaded_from_cache ? 1 : 0;
        if (!cache_enabled()) return 0;
        if (!d.cacheable || d.cache_written) return 0;
        const std::uint64_t deadline =
            budget_ms < 0 ? ~std::uint64_t{0} : steady_micros() + std::uint64_t(budget_ms) * 1000;
        if (!d.cache_write) {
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
            // Named by the bytes the open read and identified: a file that
            // grew since is another book to the next open's look.
            d.cache_write = CacheWrite::begin(d.path, d.size, d.identity, d.book);
            if (!d.cache_write)
                return record(v, CRE_ERR_IO, "the engine could not finish writing this book's cache file in %s",
                              engine().cache_dir.c_str());
        }
        const auto written = d.cache_write->step(d.book, deadline);
        if (!written) {
            if (done) *done = 0;
            return 0;
        }
        const bool given_up = d.cache_write->given_up();
        d.cache_write.reset();
        if (given_up) {
            if (done) *done = 0;
            return 0;
        }
        if (!*written)
            return record(v, CRE_ERR_IO, "the engine could not finish writing this book's cache file in %s",
                          engine().cache_dir.c_str());
        d.cache_written = true;
        return 0;
    });
}

int cre_cache_written(cre_view* v, int* written) {
    return guarded(v, "cre_cache_written", Needs::Document, [&] {
        if (!written) return record(v, CRE_ERR_ARG, "no output given");
        *written = v->document->cache_written ? 1 : 0;
        return 0;
    });
}

}  // extern "C"
