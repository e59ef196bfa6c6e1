/*
 * Turns the settings into a running engine, and works out the font pixels and margins that the
 * apply template sends to a layout. start_for reads the settings, drops the cache when asked and
 * passes them to start, which creates the engine, registers the card's fonts, and then sets the
 * page, the storage budget, the document cache and hyphenation. Steps that opening a book depends
 * on return an error sentence, while the others log one and go on. device_dpi is the one source of
 * the resolution, so the engine, the second layout and the font sizes agree on it.
 */
#include "book/start.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/text.h"
#include "say.h"
#include "svg/svg.h"
#include "orvell_records/store.h"

namespace velmar_reader::book {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace fs = std::filesystem;

namespace {

std::string shown(const fs::path& p) { return orvell_platform::text::lossy_utf8(p.string()); }

std::string refused(const char* what, const crengine::error::Error& e) {
    return std::string("the engine refused ") + what + ": " + e.text();
}

}  // namespace

std::uint32_t device_dpi() {
    const auto* profile = orvell_platform::current();
    return profile ? profile->panel_dpi : kDefaultDpi;
}

// Scales a size meant for 300 dpi to the given dpi, rounding to the nearest pixel: 34 at 227 dpi
// is 7718, plus 150 is 7868, divided by 300 gives 26. A fixed size is returned unscaled, whatever
// the dpi.
std::uint32_t font_pixels_at(std::uint32_t size, std::optional<std::uint32_t> fixed, std::uint32_t dpi) {
    if (fixed) return *fixed;
    const std::uint64_t product = static_cast<std::uint64_t>(size) * dpi;
    // Under half a pixel the rounding below would give 0, so the smallest result is 1. A size or
    // dpi of 0 ends here too.
    if (product < 150) return 1;
    const std::uint64_t px = (product + 150) / 300;
    // Two 32-bit factors fit in 64 bits, but above 300 dpi the quotient can still pass 32 bits; it
    // is capped because the cast would wrap it to a small size.
    return px > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(px);
}

std::uint32_t font_pixels(std::uint32_t size, std::optional<std::uint32_t> fixed) {
    return font_pixels_at(size, fixed, device_dpi());
}

orvell_records::typography::Resolved resolved_for(const Settings& settings, const velmar_ui::conf::Conf& conf,
                                                  std::string_view book) {
    return orvell_records::store::load_typography(book).resolve(conf.typography, settings.fallback_face);
}

Margins margins_for(std::int32_t offset, bool compact, std::uint32_t width, std::uint32_t height, bool header,
                    bool footer) {
    // Neither side margin may take more than a quarter of the width. On a page 1404 wide the cap
    // is 351, so an offset of 300 gives 351 on both sides instead of 396 and 392.
    const std::int64_t cap = width / 4;
    const auto side = [&](std::int64_t base) {
        // The sum is signed and 64 bits wide, so a large negative offset stops at 0 instead of
        // wrapping: -94 gives 2 on the left and 0 on the right.
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{offset} + base, 0, cap));
    };
    Margins m;
    m.left = side(96);
    m.right = side(92);
    // compact matters only at an edge whose band is shown; without the band the margin is 48
    // either way. The offset does not touch the top or the bottom.
    m.top = !header ? 48 : compact ? 117 : 221;
    // Capped at the page height, so a page 100 high with a full footer gets 100 and not 215.
    m.bottom = std::min<std::uint32_t>(height, !footer ? 48 : compact ? 118 : 215);
    return m;
}

orvell_platform::Result<crengine::engine::Engine> start(const Settings& s) {
    // Before the engine exists, so that every SVG picture of every book goes
    // through the reader's renderer and its checks.
    svg::install(s.fonts);
    auto made = crengine::engine::Engine::create(s.fonts, s.data);
    if (!made) {
        return fail(ErrorKind::Other, "the engine would not start with fonts from " + shown(s.fonts) +
                                          " and data from " + shown(s.data) + ": " + made.error().text());
    }
    crengine::engine::Engine engine = std::move(*made);

    for (const fs::path& dir : s.card_dirs) {
        // A refused folder does not end the loop; the remaining folders are still tried.
        if (auto r = engine.add_font_dir(dir); r) {
            say("fonts from " + shown(dir) + " are registered");
        } else {
            say("the engine took no font from " + shown(dir) + ": " + r.error().text() +
                ". Every other font on this device is unaffected.");
        }
    }

    // This block only reports. An unreadable or empty chain changes nothing in the engine and does
    // not stop the start.
    if (auto faces = engine.fallback_faces(); !faces) {
        say("the fallback chain could not be read: " + faces.error().text());
    } else if (faces->empty()) {
        say("no fallback faces: a glyph the body face lacks is drawn as a question mark (no fallback/ under " +
            shown(s.fonts) + ")");
    } else {
        std::string names;
        for (const std::string& f : *faces) names += (names.empty() ? "" : "; ") + f;
        say(std::to_string(faces->size()) + " fallback face(s) for glyphs the body face lacks: " + names);
    }

    crengine::engine::Engine::set_books_folder(s.books);

    // The page size, the resolution and the embedded styles are the same three settings open_aside
    // gives a second layout, so a change here probably belongs there too.
    if (auto r = engine.set_page_size(s.width, s.height); !r)
        return fail(ErrorKind::Other, refused("the page size", r.error()));
    if (auto r = engine.set_dpi(device_dpi()); !r) return fail(ErrorKind::Other, refused("the resolution", r.error()));
    if (auto r = engine.set_embedded_styles(true); !r) {
        return fail(ErrorKind::Other, refused("the book's own styles", r.error()));
    }

    const std::string mb = std::to_string(s.storage_mb);
    if (auto r = engine.set_storage_mb(s.storage_mb); r) {
        say("the engine keeps " + mb + " MB of nodes, styles and render rects uncompressed while a book is open");
    } else {
        say("the engine would not take a " + mb + " MB node storage budget: " + r.error().text() +
            ". It keeps its own, so a long book pays the compressor on every relayout.");
    }

    if (s.cache) {
        std::error_code ec;
        fs::create_directories(*s.cache, ec);
        // create_directories sets no error for a folder that already exists, so an error here
        // means there is no usable folder, and set_cache_dir is then not called.
        if (ec) {
            say("cannot make " + shown(*s.cache) + ": " + orvell_platform::os_error_text(ec.value()) +
                ". Every open of every book parses and lays the whole thing out.");
        } else if (auto r = engine.set_cache_dir(*s.cache, kCacheBudgetMb); r) {
            say("the document cache is " + shown(*s.cache) + " with a " + std::to_string(kCacheBudgetMb) +
                " MB budget, so a book this device has already opened is read back rather than parsed");
        } else {
            say("the engine would not use " + shown(*s.cache) + " as a document cache: " + r.error().text() +
                ". Every open of every book parses and lays the whole thing out.");
        }
    } else {
        const bool asked = std::getenv("VELMAR_READER_NO_CACHE") != nullptr;
        say(std::string("the document cache is off for this run") +
            (asked ? " (VELMAR_READER_NO_CACHE is set)" : " (a job that must not write under a reader)") +
            ", so this open parses and lays the whole book out");
    }

    // A refusal is only logged, and hyphenation by book is still tried below.
    if (auto r = engine.set_hyphenation_language(kHyphenation); !r) {
        say(std::string("no ") + kHyphenation + " hyphenation dictionary in " + shown(s.data) + ": " +
            r.error().text() + ". The book opens without hyphenation.");
    }
    // A German or a French book broken by English patterns breaks its words
    // where no German or French reader would: each book is hyphenated in
    // its own language where its patterns ship, in the one above otherwise.
    if (auto r = engine.set_hyphenation_by_book(true); !r) {
        say("the engine would not hyphenate each book in its own language: " + r.error().text() +
            ". Every book is "
            "hyphenated as English.");
    }
    return orvell_platform::Result<crengine::engine::Engine>(std::move(engine));
}

orvell_platform::Result<Started> start_for(std::uint32_t width, std::uint32_t height, Cache cache) {
    auto settings = Settings::read(width, height);
    if (!settings) return std::unexpected(settings.error());
    // Must come before start, which gives the engine a cache folder whenever this field is set.
    // The settings returned in Started then show no cache either.
    if (cache == Cache::Off) settings->cache.reset();
    auto engine = start(*settings);
    if (!engine) return std::unexpected(engine.error());
    return Started{std::move(*settings), std::move(*engine)};
}

}  // namespace velmar_reader::book
