#include "velmar_launcher/covers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "library_fixtures.h"
#include "orvell_platform/files.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/artwork.h"
#include "orvell_records/store.h"

namespace {

namespace fs = std::filesystem;
namespace rc = velmar_launcher::recents;
namespace cr = velmar_launcher::cover_render;
using orvell_formats::face::Grey;
using velmar_launcher::imgcache::ImageCache;
using velmar_launcher::imgcache::ImageKey;

Grey grey(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    Grey g;
    g.width = w;
    g.height = h;
    g.pixels.assign(static_cast<std::size_t>(w) * h, v);
    return g;
}

TEST(Fit, KeepsTheAspectOnWhiteOrStretches) {
    const Grey wide = grey(1000, 500, 0);
    const Grey kept = cr::fit(wide, 100, 100, true);
    ASSERT_EQ(kept.width, 100u);
    ASSERT_EQ(kept.height, 100u);
    for (std::uint32_t y = 0; y < 100; ++y) {
        const bool inside = y >= 25 && y <= 74;
        EXPECT_EQ(kept.pixels[y * 100 + 50], inside ? 0 : 255) << y;
        EXPECT_EQ(kept.pixels[y * 100], inside ? 0 : 255) << y;
    }
    const Grey stretched = cr::fit(wide, 30, 60, false);
    EXPECT_EQ(stretched.pixels, std::vector<std::uint8_t>(30 * 60, 0));
    // Every pixel lands on one of the panel's 16 levels.
    const Grey mid = cr::fit(grey(7, 9, 100), 20, 20, true);
    for (auto v : mid.pixels) EXPECT_EQ(v % 17, 0);
    // A tall picture, centred across.
    const Grey tall = cr::fit(grey(10, 40, 0), 40, 40, true);
    EXPECT_EQ(tall.pixels[20 * 40 + 14], 255);
    EXPECT_EQ(tall.pixels[20 * 40 + 15], 0);
    EXPECT_EQ(tall.pixels[20 * 40 + 24], 0);
    EXPECT_EQ(tall.pixels[20 * 40 + 25], 255);
}

TEST(Fit, SlotsLoseTheirFrameAndScale) {
    EXPECT_EQ(cr::slot_pixels(48, 62, 1.0), (std::pair<std::uint32_t, std::uint32_t>{46, 60}));
    EXPECT_EQ(cr::slot_pixels(48, 62, 1404.0 / 1264.0), (std::pair<std::uint32_t, std::uint32_t>{51, 67}));
    EXPECT_EQ(cr::slot_pixels(2, 1, 1.0), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
    EXPECT_EQ(cr::slot_pixels(std::nan(""), 10, 1.0).first, 1u);
}

TEST(ImageCache, DecodesOnceUntilTheFileChangesAndKeepsTheMostRecent) {
    orvell_testing::TempDir dir;
    ImageCache cache;
    const fs::path a = dir.file("a.pgm", launcher_test::pgm(4, 4));
    auto key = ImageKey::for_file(a);
    ASSERT_TRUE(key);
    const auto first = cache.load(*key, a);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.load(*key, a), first);  // shared, not decoded again
    EXPECT_EQ(cache.decodes(), 1u);
    launcher_test::set_mtime(a, 1000);
    auto touched = ImageKey::for_file(a);
    EXPECT_FALSE(*touched == *key);
    cache.load(*touched, a);
    EXPECT_EQ(cache.decodes(), 2u);

    // 56 entries at most; the least recently used goes first.
    for (int i = 0; i < 55; ++i) {
        const fs::path p = dir.file("p" + std::to_string(i) + ".pgm", launcher_test::pgm(2, 2));
        cache.load(*ImageKey::for_file(p), p);
    }
    EXPECT_EQ(cache.size(), 56u);
    EXPECT_EQ(cache.decodes(), 57u);
    cache.load(*touched, a);  // still there: used again, now the most recent
    EXPECT_EQ(cache.decodes(), 57u);
    cache.load(*key, a);  // the first key was pushed out: decoded again
    EXPECT_EQ(cache.decodes(), 58u);
    EXPECT_EQ(cache.size(), 56u);
    const fs::path p0 = dir / "p0.pgm";  // the least recently used, pushed out by that
    cache.load(*ImageKey::for_file(p0), p0);
    EXPECT_EQ(cache.decodes(), 59u);
    cache.load(*touched, a);
    EXPECT_EQ(cache.decodes(), 59u);

    const fs::path bad = dir.file("bad.pgm", "garbage");
    EXPECT_FALSE(cache.load(*ImageKey::for_file(bad), bad));
    EXPECT_EQ(cache.decodes(), 59u);
    EXPECT_FALSE(ImageKey::for_file(dir / "missing.pgm"));
    ImageCache none(0);
    none.load(*key, a);
    none.load(*key, a);
    EXPECT_EQ(none.decodes(), 2u);
    EXPECT_EQ(none.size(), 0u);
}

TEST(SizedCover, EachSizeAndModeIsItsOwnEntry) {
    orvell_testing::TempDir dir;
    ImageCache cache;
    const fs::path src = dir.file("c.pgm", launcher_test::pgm(600, 800, 0));
    const auto card = cr::sized_cover(src, false, 48, 62, cache, 1.0);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->width, 46u);
    EXPECT_EQ(card->height, 60u);
    EXPECT_EQ(cr::sized_cover(src, false, 48, 62, cache, 1.0), card);
    EXPECT_EQ(cache.decodes(), 1u);
    cr::sized_cover(src, true, 48, 62, cache, 1.0);
    cr::sized_cover(src, false, 48, 62, cache, 1404.0 / 1264.0);
    EXPECT_EQ(cache.decodes(), 3u);
    EXPECT_FALSE(cr::sized_cover(dir / "missing.pgm", false, 48, 62, cache, 1.0));
}

TEST(SizedCover, MadeFromTheKeptWholePictureUntilTheFileChanges) {
    orvell_testing::TempDir dir;
    ImageCache cache;
    const fs::path src = dir.file("c.pgm", launcher_test::pgm(600, 800, 0));
    ASSERT_TRUE(cache.load(*ImageKey::for_file(src), src));
    const auto fitted = cr::sized_cover(src, true, 48, 62, cache, 1.0);
    const auto stretched = cr::sized_cover(src, false, 100, 62, cache, 1.0);
    ASSERT_TRUE(fitted && stretched);
    EXPECT_EQ(cache.reads(), 1u);
    EXPECT_EQ(fitted->pixels, cr::fit(grey(600, 800, 0), 46, 60, true).pixels);
    EXPECT_EQ(stretched->pixels, std::vector<std::uint8_t>(98 * 60, 0));
    // A rewritten file is read again, not fitted from the old picture.
    launcher_test::set_mtime(src, 1000);
    const auto later = cr::sized_cover(src, false, 100, 62, cache, 1.0);
    ASSERT_TRUE(later);
    EXPECT_NE(later, stretched);
    EXPECT_EQ(cache.reads(), 2u);
}

// A carousel's cover made in two parts, its resample then its levels, is
// the cover made in one, pixel for pixel, from one read of its file; a
// cover already in the cache comes whole in the first part.
TEST(SizedCover, AFitInTwoHalvesIsTheFitInOne) {
    orvell_testing::TempDir dir;
    Grey pattern = grey(600, 800, 0);
    for (std::uint32_t y = 0; y < pattern.height; ++y)
        for (std::uint32_t x = 0; x < pattern.width; ++x)
            pattern.pixels[static_cast<std::size_t>(y) * pattern.width + x] =
                static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) / 97) & 0xFF);
    const fs::path src = dir.file("c.pgm", pattern.pgm());
    struct Case {
        bool keep;
        double width, height;
    };
    for (const Case c : {Case{true, 264, 350}, Case{true, 514, 680}, Case{false, 48, 62}, Case{true, 900, 300}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.keep ? " kept" : ""));
        ImageCache one, two;
        const auto whole = cr::sized_cover(src, c.keep, c.width, c.height, one, 1404.0 / 1264.0);
        ASSERT_TRUE(whole);
        two.set_halfway(true);
        EXPECT_FALSE(cr::sized_cover(src, c.keep, c.width, c.height, two, 1404.0 / 1264.0));
        two.set_halfway(false);
        const auto halves = cr::sized_cover(src, c.keep, c.width, c.height, two, 1404.0 / 1264.0);
        ASSERT_TRUE(halves);
        EXPECT_EQ(halves->width, whole->width);
        EXPECT_EQ(halves->height, whole->height);
        EXPECT_EQ(halves->pixels, whole->pixels);
        EXPECT_EQ(two.reads(), 1u);
        EXPECT_EQ(two.decodes(), 1u);
        two.set_halfway(true);
        EXPECT_EQ(cr::sized_cover(src, c.keep, c.width, c.height, two, 1404.0 / 1264.0), halves);
        two.set_halfway(false);
    }
    // A half kept aside for one cover is not taken for another.
    ImageCache cache, plain;
    cache.set_halfway(true);
    EXPECT_FALSE(cr::sized_cover(src, true, 264, 350, cache, 1.0));
    cache.set_halfway(false);
    const auto other = cr::sized_cover(src, true, 239, 317, cache, 1.0);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->pixels, cr::sized_cover(src, true, 239, 317, plain, 1.0)->pixels);
}

// A fit kept on disk is what the next start (a new cache) shows, without
// the whole picture read; one older than its cover, of another size or not
// a picture is made again and replaced.
TEST(SizedCover, AFitKeptBesideTheCoverIsTakenAtTheNextStart) {
    orvell_testing::TempDir dir;
    const fs::path src = dir.file("c.pgm", launcher_test::pgm(600, 800, 40));
    launcher_test::set_mtime(src, 1000);
    const fs::path kept = cr::kept_fit_path(src, 46, 60, true);
    EXPECT_EQ(kept, dir / "c.fit-46x60-true");
    rc::Picture made;
    {
        ImageCache cache;
        made = cr::sized_cover(src, true, 48, 62, cache, 1.0, true);
        ASSERT_TRUE(made);
        EXPECT_EQ(cache.reads(), 1u);
    }
    ASSERT_TRUE(fs::exists(kept));
    const auto next_start = [&] {
        ImageCache cache;
        auto p = cr::sized_cover(src, true, 48, 62, cache, 1.0, true);
        return std::pair{p, cache.reads()};
    };
    {
        const auto [p, reads] = next_start();
        ASSERT_TRUE(p);
        EXPECT_EQ(reads, 0u);
        EXPECT_EQ(*p, *made);
    }
    // Without the flag nothing is kept or taken.
    {
        ImageCache cache;
        ASSERT_TRUE(cr::sized_cover(src, false, 48, 62, cache, 1.0));
        EXPECT_FALSE(fs::exists(cr::kept_fit_path(src, 46, 60, false)));
    }
    const struct {
        const char* what;
        std::string kept;
        std::int64_t kept_time;
    } cases[] = {
        {"older than the cover", made->pgm(), 999},
        {"another size", grey(45, 60, 40).pgm(), 2000},
        {"not a picture", "P5\n46 60\n255\nshort", 2000},
        {"too long", made->pgm() + std::string(100, 'x'), 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orvell_testing::spill(kept, c.kept);
        launcher_test::set_mtime(kept, c.kept_time);
        const auto [p, reads] = next_start();
        ASSERT_TRUE(p);
        EXPECT_EQ(reads, 1u);
        EXPECT_EQ(*p, *made);
        EXPECT_EQ(orvell_testing::slurp(kept), made->pgm());
    }
}

// A kept fit cut short at any length (a kill or a card pulled while it was
// written, a crash before its blocks reached the card) is never shown: the
// cover is fitted again and the file replaced by a whole one.
TEST(SizedCover, AKeptFitCutShortAnywhereIsMadeAgain) {
    orvell_testing::TempDir dir;
    const fs::path src = dir.file("c.pgm", launcher_test::pgm(600, 800, 40));
    launcher_test::set_mtime(src, 1000);
    const fs::path kept = cr::kept_fit_path(src, 46, 60, true);
    rc::Picture made;
    {
        ImageCache cache;
        made = cr::sized_cover(src, true, 48, 62, cache, 1.0, true);
        ASSERT_TRUE(made);
    }
    const std::string whole = orvell_testing::slurp(kept);
    ASSERT_EQ(whole, made->pgm());
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        orvell_testing::spill(kept, whole.substr(0, length));
        launcher_test::set_mtime(kept, 2000);
        ImageCache cache;
        const auto p = cr::sized_cover(src, true, 48, 62, cache, 1.0, true);
        ASSERT_TRUE(p);
        ASSERT_EQ(cache.reads(), 1u) << "a fit cut short was taken";
        ASSERT_EQ(*p, *made);
        ASSERT_EQ(orvell_testing::slurp(kept), whole);
    }
}

// On a full card the fit is still shown, made from the cover; the kept
// file it would have replaced stays as it was (and, older than its cover,
// is not taken), no temporary is left, and the log says which file could
// not be written.
TEST(SizedCover, AFitNotKeptOnAFullCardIsShownAndSaidAndTheOldFileStays) {
    orvell_testing::TempDir dir;
    const fs::path src = dir.file("c.pgm", launcher_test::pgm(600, 800, 40));
    launcher_test::set_mtime(src, 1000);
    const fs::path kept = cr::kept_fit_path(src, 46, 60, true);
    const std::string old = grey(46, 60, 200).pgm();
    orvell_testing::spill(kept, old);
    launcher_test::set_mtime(kept, 999);
    rc::Picture shown;
    std::size_t reads = 0;
    orvell_platform::files::testing::fail_temporaries(ENOSPC);
    const auto said = orvell_testing::said([&] {
        ImageCache cache;
        shown = cr::sized_cover(src, true, 48, 62, cache, 1.0, true);
        reads = cache.reads();
    });
    orvell_platform::files::testing::fail_temporaries(0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(reads, 1u);
    EXPECT_EQ(*shown, cr::fit(grey(600, 800, 40), 46, 60, true));
    EXPECT_EQ(said, std::vector<std::string>{"velmar-launcher2: covers: cannot write " + kept.string() +
                                             ": No space left on device (os error 28)"});
    EXPECT_EQ(orvell_testing::slurp(kept), old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c.fit-46x60-true", "c.pgm"}));
    // With room again, the next start keeps it.
    ImageCache cache;
    ASSERT_TRUE(cr::sized_cover(src, true, 48, 62, cache, 1.0, true));
    EXPECT_EQ(orvell_testing::slurp(kept), shown->pgm());
}

constexpr const char* kFitChildCover = "VELMAR_FIT_CHILD_COVER";

// The child of the fault test: a start that shows the cover in its card
// slot, keeping the fit.
TEST(FitChild, DISABLED_ShowsTheCover) {
    const char* cover = std::getenv(kFitChildCover);
    ASSERT_TRUE(cover);
    ImageCache cache;
    ASSERT_TRUE(cr::sized_cover(cover, true, 48, 62, cache, 1.0, true));
}

// Killed at the fit's write or rename, a start leaves the old fit as it
// was or the new one whole; on a full card at either it shows the cover,
// says so, and leaves the old one, and no temporary either way.
TEST(SizedCover, AFitKeptUnderFaultsIsTheOldOrTheNewOneWhole) {
    if (!orvell_testing::strace_injects()) GTEST_SKIP() << "strace cannot inject faults here";
    orvell_testing::TempDir dir;
    const fs::path src = dir.file("c.pgm", launcher_test::pgm(600, 800, 40));
    launcher_test::set_mtime(src, 1000);
    const fs::path kept = cr::kept_fit_path(src, 46, 60, true);
    const std::string old = grey(46, 60, 200).pgm(), made = cr::fit(grey(600, 800, 40), 46, 60, true).pgm();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto child = [&](const std::string& strace) {
        return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " + std::string(kFitChildCover) + "=" +
               orvell_testing::sh(src.string()) + " " + strace + " " + orvell_testing::sh(self) +
               " --gtest_also_run_disabled_tests --gtest_filter=FitChild.DISABLED_ShowsTheCover";
    };
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::string cannot =
        "velmar-launcher2: covers: cannot write " + kept.string() + ": No space left on device (os error 28)";
    for (const char* call : {"write", "rename"}) {
        // The calls of the fit's file: of those the child makes untouched,
        // the ones not on its standard output or error.
        orvell_testing::spill(kept, old);
        launcher_test::set_mtime(kept, 999);
        const auto whens = orvell_testing::traced_calls(child, call);
        ASSERT_TRUE(whens) << call;
        ASSERT_EQ(whens->size(), 1u) << call << ": the fit is not one write and one rename";
        for (const char* fault : {"signal=KILL", "error=ENOSPC"}) {
            SCOPED_TRACE(std::string(call) + " " + fault);
            orvell_testing::spill(kept, old);
            launcher_test::set_mtime(kept, 999);
            const fs::path err = dir.path.parent_path() / (dir.path.filename().string() + ".said");
            const auto status = orvell_testing::run(
                child(std::string("strace -qq -o /dev/null -e inject=") + call + ":" + fault +
                      ":when=" + std::to_string(whens->front())) +
                " >/dev/null 2>" + orvell_testing::sh(err.string()) + "; echo $?");
            ASSERT_TRUE(status);
            const std::string err_text = orvell_testing::slurp(err);
            fs::remove(err);
            const auto lines = orvell_testing::unstamped(err_text);
            const bool said = std::find(lines.begin(), lines.end(), cannot) != lines.end();
            // The fault fell before the rename: the old fit stays.
            EXPECT_EQ(orvell_testing::slurp(kept), old);
            if (std::string_view(fault) == "signal=KILL") {
                EXPECT_EQ(*status, "137\n");
                // The next start's write takes the temporary the kill left
                // and keeps the new fit.
                ASSERT_TRUE(orvell_testing::run(child("") + " >/dev/null 2>&1"));
                EXPECT_EQ(orvell_testing::slurp(kept), made);
            } else {
                EXPECT_EQ(*status, "0\n");
                EXPECT_TRUE(said) << err_text;
            }
            EXPECT_EQ(names(), (std::vector<std::string>{"c.fit-46x60-true", "c.pgm"}));
        }
    }
}

struct Covers {
    orvell_testing::TempDir dir;
    rc::CoverSource source;
    orvell_records::recents::Recent book;
    Covers() {
        source.thumbs = dir / "cache";
        source.library_thumbs = dir / "library/thumb";
        book.path = dir.file("books/a.epub", "book").string();
        book.digest = orvell_records::store::digest_of(book.path);
        book.title = "A";
    }
    fs::path thumb() const { return dir / "cache" / (book.digest + ".thumb.pgm"); }
    fs::path art() const { return *velmar_launcher::artwork::art_path(dir / "art", book.path); }
};

TEST(CoverImage, CoverFileThenThumbnailThenTheRecordsOwn) {
    Covers c;
    EXPECT_FALSE(rc::cover_image(c.source, {c.book}));
    c.book.thumb = grey(3, 5, 9);
    auto own = rc::cover_image(c.source, {c.book});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->width, 3u);
    orvell_testing::put(c.thumb(), launcher_test::pgm(4, 6));
    EXPECT_EQ(rc::cover_image(c.source, {c.book})->width, 4u);
    orvell_testing::put(c.dir / "library/thumb" / (c.book.digest + ".pgm"), launcher_test::pgm(7, 6));
    EXPECT_EQ(rc::cover_image(c.source, {c.book, true})->width, 7u);
    c.source = rc::CoverSource::with_dir(c.source, c.dir / "art");
    EXPECT_EQ(rc::cover_image(c.source, {c.book})->width, 4u);
    orvell_testing::put(c.art(), launcher_test::pgm(5, 6));
    EXPECT_EQ(rc::cover_image(c.source, {c.book})->width, 5u);
}

// The shape a first frame gives a cover's slot is the one its whole picture
// would give, from the same file, without that picture read.
TEST(CoverShape, TheSizeCoverImageWouldGiveFromTheSameFile) {
    const std::string ok = launcher_test::pgm(5, 6);
    struct Case {
        const char* name;
        std::string art;  // empty for none
        bool thumb;
        bool own;
        rc::Shape shape;
        std::size_t whole_reads;
    };
    const Case cases[] = {
        {"nothing", "", false, false, {0, 0}, 0},
        {"the record's own", "", false, true, {3, 5}, 0},
        {"the thumbnail", "", true, true, {4, 6}, 0},
        {"the cover file", ok, true, true, {5, 6}, 0},
        // Fewer pixels than the header says: a whole read refuses it too.
        {"a short cover file", ok.substr(0, ok.size() - 1), true, true, {4, 6}, 1},
        {"not a PGM", "GIF89a", true, true, {4, 6}, 1},
        // A header padded past the first bytes read is read whole.
        {"a long header", "P5\n" + std::string(5000, ' ') + "5 6\n255\n" + std::string(30, 'x'), true, true, {5, 6}, 1},
    };
    for (const Case& k : cases) {
        Covers c;
        c.source = rc::CoverSource::with_dir(c.source, c.dir / "art");
        if (k.own) c.book.thumb = grey(3, 5, 9);
        if (k.thumb) orvell_testing::put(c.thumb(), launcher_test::pgm(4, 6));
        if (!k.art.empty()) orvell_testing::put(c.art(), k.art);
        const rc::Shape shape = rc::cover_shape(c.source, {c.book});
        EXPECT_EQ(shape, k.shape) << k.name;
        EXPECT_EQ(c.source.cache->reads(), k.whole_reads) << k.name;
        // The same as the whole picture's, read by a cache of its own.
        rc::CoverSource whole = c.source;
        whole.cache = std::make_shared<ImageCache>();
        EXPECT_EQ(rc::shape_of(rc::cover_image(whole, {c.book})), shape) << k.name;
    }
}

TEST(CoverOrPlaceholder, FitsTheChosenFileWithoutFallingBack) {
    Covers c;
    c.book.thumb = grey(3, 5, 9);
    c.source.sized = true;
    EXPECT_FALSE(rc::cover_or_placeholder(c.source, {c.book}, true, 100, 100));  // no file, no fallback
    c.source.sized = false;
    EXPECT_EQ(rc::cover_or_placeholder(c.source, {c.book}, true, 100, 100)->width, 3u);  // the full picture
    c.source.sized = true;
    orvell_testing::put(c.thumb(), launcher_test::pgm(40, 60));
    const auto fitted = rc::cover_or_placeholder(c.source, {c.book}, true, 102, 102);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 100u);
    EXPECT_EQ(fitted->height, 100u);
}

TEST(CardCover, SlotWidthFromTheClampedAspect) {
    auto pic = [](std::uint32_t w, std::uint32_t h) { return std::make_shared<const Grey>(grey(w, h, 0)); };
    EXPECT_EQ(rc::card_slot_width(pic(600, 800)), 48);
    EXPECT_EQ(rc::card_slot_width(pic(500, 500)), 54);
    EXPECT_EQ(rc::card_slot_width(pic(100, 900)), 2 * 17 + 2);
    EXPECT_EQ(rc::card_slot_width(nullptr), 48);
    EXPECT_EQ(rc::aspect_width(pic(600, 800)), 254);
    EXPECT_EQ(rc::aspect_width(pic(900, 900)), 288);
    EXPECT_EQ(rc::aspect_width(nullptr), 256);

    Covers c;
    c.source.sized = true;
    orvell_testing::put(c.thumb(), launcher_test::pgm(600, 800));
    const auto card = rc::card_cover(c.source, {c.book});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->width, 46u);  // 48 less the frame, stretched
    EXPECT_EQ(card->height, 60u);
}

TEST(HomeCards, CarouselSlotsOrAspectSlots) {
    Covers c;
    c.source.sized = true;
    orvell_testing::put(c.thumb(), launcher_test::pgm(600, 800));
    c.book.percent = 42;
    const std::vector<orvell_records::recents::Recent> books = {c.book, c.book, c.book};
    std::vector<rc::Shape> full(3, rc::cover_shape(c.source, {c.book}));
    std::vector<rc::HomeCover> cards;
    rc::home_cards(cards, books, full, 3, 0, 1, c.source);
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].picture->width, 262u);
    EXPECT_EQ(cards[1].picture->height, 315u);
    EXPECT_EQ(cards[2].picture->width, 208u);
    EXPECT_EQ(cards[0].width, 254);
    EXPECT_EQ(cards[0].progress, "42% Read");
    EXPECT_TRUE(cards[0].has_picture);
    cards.clear();
    rc::home_cards(cards, books, full, 2, 0, 0, c.source);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[1].picture->width, 252u);
    EXPECT_EQ(cards[1].picture->height, 337u);
}

}  // namespace
