// The relayout measurement: how long the engine takes to lay one book out
// again at the panel's two page shapes; and the diagnostics that run inside
// it (--image, --tap, --resume).
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "modes/app.h"
#include "modes/bounds.h"
#include "modes/engine_books.h"
#include "modes/measure.h"
#include "modes/relayout_turn.h"
#include "book/aside.h"
#include "orvell_platform/layout.h"
#include "page/surface.h"
#include "book/settings.h"
#include "book/start.h"
#include "orvell_platform/text.h"
#include "say.h"
#include "orvell_records/store.h"

namespace velmar_reader::app {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace {

// The landscape shape is this same pair exchanged, so a change here moves both page shapes of the
// measurement.
constexpr std::uint32_t kPortraitW = orvell_platform::kLayoutWidth, kPortraitH = 1680;
constexpr std::uint32_t kDefaultTurns = 4;
constexpr const char* kUsage =
    "usage: velmar-reader --relayout BOOK [TURNS] [--two] [--image PAGE DIR] [--tap] [--resume]";

// PAGE stays text here: parse trims it but does not check that it is a number.
struct Options {
    std::string book;
    std::uint32_t turns = kDefaultTurns;
    bool two = false, tap = false, resume = false;
    std::optional<std::pair<std::string, std::string>> image;  // PAGE, DIR
};

// The whole argument has to be a number from 1 to 4294967295: "4x" leaves a character over, "-1"
// does not parse and 4294967296 overflows, so they all give none. Zero is refused too, because
// relayout reads the front, back and middle of its lists of times, which needs at least one turn.
std::optional<std::uint32_t> turns_of(std::string_view s) {
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v == 0) return std::nullopt;
    return v;
}

// Options may stand anywhere among the plain arguments, which count in their own order: the book,
// then the turns. An argument that matches no option is taken as plain, even when it begins with
// dashes.
orvell_platform::Result<Options> parse(const Args& args) {
    Options o;
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--two")
            o.two = true;
        else if (a == "--tap")
            o.tap = true;
        else if (a == "--resume")
            o.resume = true;
        else if (a == "--image") {
            // Both values must follow. With BOOK --image 3 out, i is 1 and the size 4, so 3 >= 4
            // is false and it goes on; without the directory the size is 3 and it is refused.
            if (i + 2 >= args.size()) {
                return fail(ErrorKind::InvalidInput,
                            std::string("--image takes a page number and a directory.\n") + kUsage);
            }
            o.image = {std::string(orvell_platform::text::trim(args[i + 1])), args[i + 2]};
            i += 2;
        } else {
            plain.push_back(a);
        }
    }
    if (plain.empty() || plain.size() > 2) {
        return fail(ErrorKind::InvalidInput, "--relayout takes a book and an optional number of turns, and was given " +
                                                 std::to_string(plain.size()) + ".\n" + kUsage);
    }
    if (plain.size() == 2) {
        auto t = turns_of(plain[1]);
        if (!t)
            return fail(ErrorKind::InvalidInput,
                        orvell_platform::text::quoted(plain[1]) + " is not a number of turns.\n" + kUsage);
        o.turns = *t;
    }
    o.book = plain[0];
    struct stat st {};
    // stat follows links, so a link to a regular file passes, while a directory is refused before
    // the engine starts.
    if (::stat(o.book.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail(ErrorKind::InvalidInput, o.book + " is not a file, so there is nothing to turn.");
    }
    return o;
}

}  // namespace

int relayout(const Args& args) {
    auto options = parse(args);
    if (!options) {
        say(options.error().text());
        return 1;
    }
    const Options& o = *options;

    auto conf = book::load_conf();
    if (!conf) {
        say(conf.error().text());
        return 1;
    }
    auto started = book::start_for(kPortraitW, kPortraitH);
    if (!started) {
        say(started.error().text());
        return 1;
    }
    // Both names refer into *started, which has to live as long as the engine is used; doc is
    // declared later and so is destroyed first.
    auto& [settings, engine] = *started;
    const orvell_records::typography::Resolved typo = book::resolved_for(settings, *conf, o.book);
    // The type, page size and margins are set before the open, so the first layout is already the
    // portrait one.
    if (auto applied = book::apply(engine, typo, settings.font_px, kPortraitW, kPortraitH, book::header_shown(*conf),
                                   book::footer_shown(*conf));
        !applied) {
        say(applied.error().text());
        return 1;
    }
    say("relayout " + o.book + " at " + std::to_string(kPortraitW) + "x" + std::to_string(kPortraitH) + ", " +
        typo.face_name + " at " + std::to_string(book::font_pixels(typo.font_size, settings.font_px)) +
        " px, storage " + std::to_string(settings.storage_mb) + " MB, cache " +
        (settings.cache ? settings.cache->string() : std::string("off")));

    const auto opened_at = std::chrono::steady_clock::now();
    auto doc = engine.open(o.book);
    if (!doc) {
        say(o.book + " would not open: " + doc.error().text());
        return 1;
    }
    auto pages = doc->page_count();
    if (!pages || *pages == 0) {
        say(o.book + " laid out to no pages: " + (pages ? std::string("the engine counted 0") : pages.error().text()));
        return 1;
    }
    // The time said below runs over the open, the page count and this call. A failure here does
    // not stop the run: it reads as "parsed", like a plain false.
    const auto cached = doc->finish_cache();
    say("opened in " + std::to_string(ms_since(opened_at)) + " ms, " + std::to_string(*pages) + " pages, " +
        (cached && *cached ? "from the cache" : "parsed"));

    // The diagnostics return before any turn, so TURNS and --two change nothing beside them. When
    // several are given, --image wins over --resume, and --resume over --tap.
    if (o.image) return image_levels(*doc, o.book, o.image->first, o.image->second, kPortraitW, kPortraitH);
    const bool header = book::header_shown(*conf), footer = book::footer_shown(*conf);
    if (o.resume || o.tap) {
        DocumentLayouts layouts(*doc, o.book, typo, settings.font_px, header, footer);
        return o.resume ? resume_bound(layouts, o.book, kPortraitW, kPortraitH)
                        : tap_bound(layouts, o.book, kPortraitW, kPortraitH);
    }

    // The portrait page is drawn once before the turns, so turn 1 starts from a drawn page. This
    // draw is checked for failure, but its time is not reported.
    page::Surface surface(kPortraitW, kPortraitH);
    if (auto r = surface.render_timed(*doc); !r) {
        say(r.error().text());
        return 1;
    }
    if (o.two) {
        // status_kb_in compares the first six characters of a line with the key, so a key must be
        // six long, colon included. A value that cannot be read comes back as 0.
        const std::uint64_t before = status_kb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        // Height and width are exchanged on purpose: the second layout is the landscape one, the
        // shape turn 1 asks for.
        auto pages2 = book::open_aside(*doc, o.book, typo, settings.font_px, header, footer, kPortraitH, kPortraitW);
        if (!pages2) {
            say(pages2.error().text());
            return 1;
        }
        const std::uint64_t after = status_kb("VmRSS:");
        // The difference is taken signed, since resident memory can shrink meanwhile: 90000 KB
        // before and 88000 after gives -2000, where an unsigned subtraction would wrap.
        say("a second layout at " + std::to_string(kPortraitH) + "x" + std::to_string(kPortraitW) + ", " +
            std::to_string(*pages2) + " pages, in " + std::to_string(ms_since(start)) + " ms, " +
            std::to_string(status_kb("VmHWM:")) + " KB peak resident; RSS before " + std::to_string(before) +
            " KB, after " + std::to_string(after) + " KB, marginal " +
            std::to_string(static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before)) + " KB");
    }

    std::vector<std::uint64_t> layouts, totals;
    for (std::uint32_t n = 1; n <= o.turns; ++n) {
        // Odd turns are landscape, so four turns end upright again. With --two this order must
        // hold: a swap takes no shape, it brings up the other layout, and the first one brought up
        // is landscape.
        const bool landscape = n % 2 == 1;
        const std::uint32_t w = landscape ? kPortraitH : kPortraitW, h = landscape ? kPortraitW : kPortraitH;
        auto t = turn_to(*doc, typo, header, footer, w, h, o.two, surface);
        if (!t) {
            say(t.error().text());
            return 1;
        }
        const auto mb = [](std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)); };
        // The microseconds are added before the division, so 600 out and 700 in print as 1 ms,
        // where dividing each first would give 0. The megabytes are rounded down.
        say("turn " + std::to_string(n) + " to " + std::to_string(w) + "x" + std::to_string(h) + ", " +
            std::to_string(t->pages) + " pages: " + std::to_string(t->layout_ms) + " ms of layout, " +
            std::to_string(t->all_ms) + " ms in all, " +
            std::to_string((t->traffic.writeMicros + t->traffic.readMicros) / 1000) + " ms of swap (" +
            std::to_string(t->traffic.writes) + " out, " + mb(t->traffic.writeBytes) + " MB; " +
            std::to_string(t->traffic.reads) + " in, " + mb(t->traffic.readBytes) + " MB), " +
            std::to_string(t->render_ms) + " ms of render, " + std::to_string(status_kb("VmRSS:")) + " KB resident");
        say("  " + std::to_string(t->phases.formatCount) +
            " render(s): " + std::to_string(t->phases.stylesMicros / 1000) + " ms of styles, " +
            std::to_string(t->phases.methodsMicros / 1000) + " ms of render methods, " +
            std::to_string(t->phases.formatMicros / 1000) + " ms of formatter, " +
            std::to_string(t->phases.pagesMicros / 1000) + " ms of pages");
        layouts.push_back(t->layout_ms);
        totals.push_back(t->all_ms);
    }
    // Sorting makes front, back and middle the least, greatest and median. The two lists are
    // sorted apart, so an index no longer names the same turn in both.
    std::sort(layouts.begin(), layouts.end());
    std::sort(totals.begin(), totals.end());
    // An even count takes the upper of the two middle values: 10, 20, 30 and 40 ms give v[2], a
    // median of 30.
    const auto span = [](const std::vector<std::uint64_t>& v) {
        return std::to_string(v.front()) + " to " + std::to_string(v.back()) + " ms, median " +
               std::to_string(v[v.size() / 2]);
    };
    say(std::to_string(o.turns) + " turns of " + o.book + ": layout " + span(layouts) + "; in all " + span(totals) +
        "; " + std::to_string(status_kb("VmHWM:")) + " KB resident at the end");
    return 0;
}

}  // namespace velmar_reader::app
