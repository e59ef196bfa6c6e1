// The thumbnail mode: a book's cover as a small grey picture, straight from
// the EPUB's declared cover when it has one, else drawn by the engine, else
// the cover calibre sent with the book when it sent one.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "book/settings.h"
#include "book/start.h"
#include "crengine/document.h"
#include "crengine/engine.h"
#include "modes/app.h"
#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/layout.h"
#include "orvell_platform/text.h"
#include "say.h"
#include "thumbargs/thumbargs.h"
#include "orvell_formats/coverfile.h"
#include "orvell_records/calibre_sent.h"
#include "orvell_records/readerface.h"

namespace velmar_reader::app {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kPageW = orvell_platform::kLayoutWidth, kPageH = 1680;

// The picture's size fitted into the box, proportions kept.
std::pair<std::uint32_t, std::uint32_t> fit_box(std::uint32_t iw, std::uint32_t ih, std::uint32_t w, std::uint32_t h) {
    if (std::uint64_t{ih} * w < std::uint64_t{iw} * h) {
        return {w, static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::uint64_t{ih} * w / iw))};
    }
    return {static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::uint64_t{iw} * h / ih)), h};
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A picture file's bytes (PNG or JPEG) of that size decoded and fitted at
// the thumbnail's size, with no layout of a book. None when they do not
// decode; else the mode's status.
std::optional<int> fitted_cover(std::string_view bytes, std::uint32_t width, std::uint32_t height, const fs::path& out,
                                std::uint32_t w, std::uint32_t h) {
    if (width == 0 || height == 0) return std::nullopt;
    const auto [fw, fh] = fit_box(width, height, w, h);
    orvell_platform::UniqueFd mem(::memfd_create("orvell-cover", MFD_CLOEXEC));
    if (!mem || !write_all(mem.get(), bytes)) return std::nullopt;
    auto raster = crengine::engine::Engine::fit_raster("/proc/self/fd/" + std::to_string(mem.get()), fw, fh);
    mem.reset();
    if (!raster) return std::nullopt;
    const std::vector<std::uint8_t> pixels(raster->begin(), raster->end());
    const auto problems = orvell_records::readerface::write_thumb(out, fw, fh, pixels);
    for (const std::string& p : problems) say(p);
    if (!problems.empty()) return 1;
    return 0;
}

// The direct road: the EPUB's declared cover. None when the road does not
// lead anywhere (the engine's road follows); else the mode's status.
std::optional<int> direct_cover(const std::string& book, const fs::path& out, std::uint32_t w, std::uint32_t h) {
    const auto start = std::chrono::steady_clock::now();
    auto cover = orvell_formats::coverfile::read(book);
    if (!cover || !cover->has_value()) return std::nullopt;
    const orvell_formats::coverfile::Cover& c = **cover;
    const auto done = fitted_cover(c.bytes, c.width, c.height, out, w, h);
    if (done == 0)
        say("direct cover " + std::to_string(fit_box(c.width, c.height, w, h).first) + "x" +
            std::to_string(fit_box(c.width, c.height, w, h).second) + " in " + std::to_string(ms_since(start)) +
            " ms: " + book);
    return done;
}

// The last road, for a book whose file carries no artwork: the cover
// calibre sent with it (a small picture, but the one the user sees in
// calibre). None when calibre sent none.
std::optional<int> sent_cover(const std::string& book, const fs::path& out, std::uint32_t w, std::uint32_t h) {
    const auto sent = orvell_records::calibre_sent::for_book(book, true);
    if (!sent || sent->cover.empty()) return std::nullopt;
    const auto size = orvell_formats::coverfile::dimensions(sent->cover);
    if (!size) return std::nullopt;
    if (const auto why = orvell_formats::coverfile::too_large(size->first, size->second)) {
        say("calibre's cover for " + book + " is not used: " + *why);
        return std::nullopt;
    }
    const auto done = fitted_cover(sent->cover, size->first, size->second, out, w, h);
    if (done == 0) say("wrote the cover calibre sent to " + out.string());
    return done;
}

// The engine's road; none_found says the book carries no artwork.
int engine_cover(const std::string& book, const fs::path& out, std::uint32_t w, std::uint32_t h, bool& none_found) {
    auto started = book::start_for(kPageW, kPageH, book::Cache::Off);
    if (!started) {
        say(started.error().text());
        return 1;
    }
    // The cover is the book's own picture: nothing of the book is laid out.
    auto doc = started->engine.open_unlaid(book);
    if (!doc) {
        say(book + " would not open: " + doc.error().text());
        return 1;
    }
    auto cover = doc->cover(w, h);
    if (!cover) {
        say("the engine would not give the cover (" + cover.error().text() + ").");
        return 1;
    }
    if (!cover->has_value()) {
        std::error_code ec;
        fs::remove(out, ec);
        say(book + " carries no artwork, so there is no cover to write.");
        none_found = true;
        return 0;
    }
    const crengine::document::Grey& g = **cover;
    if (out.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(out.parent_path(), ec);
        if (ec) {
            say("cannot make " + out.parent_path().string() + ": " + orvell_platform::os_error_text(ec.value()));
            return 1;
        }
    }
    const std::vector<std::uint8_t> pixels(g.data.begin(), g.data.end());
    const auto problems = orvell_records::readerface::write_thumb(out, g.width, g.height, pixels);
    for (const std::string& p : problems) say(p);
    if (!problems.empty()) return 1;
    say("wrote " + std::to_string(g.width) + " by " + std::to_string(g.height) + " of cover to " + out.string());
    return 0;
}

}  // namespace

int thumb(const Args& args) {
    auto box = thumbargs::bounds(args);
    if (!box) {
        say(box.error().text() + "; usage: --thumb BOOK OUT.pgm [WIDTH HEIGHT]");
        return 1;
    }
    const std::string& book = args[0];
    const fs::path out = args[1];
    struct stat st {};
    if (::stat(book.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        say(book + " is not a file, so there is no cover to make.");
        return 2;
    }
    // The direct road runs before the engine starts: the engine's own
    // picture fitting cannot run beside an open engine.
    if (auto done = direct_cover(book, out, box->first, box->second)) return *done;
    bool none_found = false;
    const int status = engine_cover(book, out, box->first, box->second, none_found);
    // calibre's picture is fitted once the engine is gone.
    if (none_found)
        if (auto done = sent_cover(book, out, box->first, box->second)) return *done;
    return status;
}

}  // namespace velmar_reader::app
