// The library over real books: Debian's own EPUBs with their titles as
// calibre's ebook-meta reads them, and covers made by the real reader's
// thumbnail mode showing on the library's rows and details sheet.
#include <gtest/gtest.h>

#include <sstream>

#include "library_shelf.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/artwork.h"

namespace {

namespace fs = std::filesystem;
using orvell_testing::run;
using orvell_testing::sh;
using shelf::Shelf;

// Returns the text after the first " : " of the first line that begins with name: "Title   :
// Germinal" gives "Germinal" for "Title". A matching line without that separator is passed over,
// and a report without the field gives an empty string, so a lost title shows up as a mismatch
// rather than a crash.
std::string field(const std::string& report, const std::string& name) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name, 0) != 0) continue;
        const auto colon = line.find(" : ");
        if (colon != std::string::npos) return line.substr(colon + 3);
    }
    return {};
}

TEST(LibraryOnRealBooks, TitlesOfDebiansEpubsAsEbookMetaReadsThem) {
    if (!orvell_testing::have("ebook-meta")) GTEST_SKIP() << "calibre is not installed";
    const std::vector<fs::path> wanted = {
        "/usr/share/doc/debian-policy/policy.epub",
        "/usr/share/doc/debian-history/docs/project-history.en.epub",
        "/usr/share/doc/debian-history/docs/project-history.ja.epub",
        "/usr/share/doc/debian-history/docs/project-history.ru.epub",
    };
    Shelf s;
    std::vector<fs::path> placed;
    for (const auto& f : wanted) {
        if (!fs::exists(f)) continue;
        // The parent folder's name goes in front so that copies from different packages stay apart
        // in one folder: policy.epub becomes "debian-policy-policy.epub".
        placed.push_back(s.book_path(f.parent_path().filename().string() + "-" + f.filename().string()));
        fs::copy_file(f, placed.back());
    }
    // The test needs at least two of the four books; with fewer it is skipped, not failed.
    if (placed.size() < 2) GTEST_SKIP() << "Debian's documentation EPUBs are not installed";
    auto& b = s.wire();
    // Each copied file must be listed, so a book the scan drops is caught here before the titles
    // are compared.
    ASSERT_EQ(b.books.size(), placed.size());
    for (const auto& p : placed) {
        const auto report = run("ebook-meta " + sh(p.string()) + " 2>/dev/null");
        ASSERT_TRUE(report) << p;
        const auto at = b.find(p);
        ASSERT_TRUE(at) << p;
        const auto book = std::find_if(b.books.begin(), b.books.end(), [&](const auto& x) { return x.path == p; });
        ASSERT_NE(book, b.books.end());
        EXPECT_EQ(book->title, field(*report, "Title")) << p;
        // calibre names a book without a creator "Unknown"; the library leaves it blank.
        const std::string author = field(*report, "Author(s)");
        EXPECT_EQ(book->author, author == "Unknown" ? "" : author) << p;
    }
}

TEST(LibraryOnRealBooks, CoversFromTheRealReaderReachTheRowsAndTheSheet) {
    if (!launcher_test::ReaderWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    launcher_test::ReaderWorld world;
    Shelf s;
    std::vector<fs::path> placed;
    for (const char* name : {"sample-calibre.epub", "sample-pandoc.epub", "small.epub"}) {
        placed.push_back(s.book_path(name));
        fs::copy_file(launcher_test::testdata() / "books" / name, placed.back());
    }
    auto& b = s.wire();
    // Checked before the cover queue runs, so a cover seen further down can only have come from
    // it.
    for (const auto& row : s.library.library_rows) EXPECT_FALSE(row.cover) << row.title;

    auto made = velmar_launcher::artwork::Artwork::make(s.root / "cache/home-art", launcher_test::reader_program());
    ASSERT_TRUE(made) << made.error().text();
    auto& art = *made;
    art.request(b.covers_wanted());
    // Polls the queue until it has no work left; the cover files can be looked for only after
    // that.
    launcher_test::drive([&] { return art.poll(); }, [&] { return art.is_busy(); });
    // The rows were filled before the covers existed, so the page has to be shown again to pick
    // them up.
    b.show(s.views());

    int with_cover = 0;
    for (std::size_t i = 0; i < s.library.library_rows.size(); ++i) {
        const auto& row = s.library.library_rows[i];
        // page_paths runs parallel to library_rows: index i names the same book in both.
        const auto cover_file = velmar_launcher::artwork::art_path(s.root / "cache/home-art", b.page_paths[i]);
        ASSERT_TRUE(cover_file);
        // A book the reader made no cover for is passed over; the count after the loop keeps the
        // test from passing when that happens to all three.
        if (!fs::exists(*cover_file)) continue;
        ++with_cover;
        ASSERT_TRUE(row.cover) << row.title;
        EXPECT_LE(row.cover_box_width, 124);
        EXPECT_EQ(static_cast<int>(row.cover_width) % 2, 0);
        b.show_details(s.library, b.page_paths[i]);
        EXPECT_TRUE(s.library.details_has_cover) << row.title;
        ASSERT_TRUE(s.library.details_cover);
    }
    EXPECT_GE(with_cover, 1);
}

}  // namespace
