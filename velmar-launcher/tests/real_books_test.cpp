// Library records and covers of real books (Debian's packaged EPUBs, books
// made by pandoc and by calibre) checked against calibre's ebook-meta, and
// the covers read back with netpbm.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "library_fixtures.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/artwork.h"
#include "velmar_launcher/library.h"

namespace {

namespace fs = std::filesystem;
namespace lib = velmar_launcher::library;
using orvell_testing::run;
using orvell_testing::sh;

struct Calibre {
    std::string title;
    std::string author;  // the first one, without calibre's sort form
    std::string series;
    std::optional<double> index;
};

// Returns the value of the first line that reads as the name, optional spaces and a colon, or an
// empty string if there is none. The name goes into the pattern unescaped, so callers escape its
// special characters, as the author lookup does with its parentheses.
std::string field(const std::string& text, const std::string& name) {
    const std::regex line("(^|\n)" + name + " *: ([^\n]*)");
    std::smatch m;
    return std::regex_search(text, m, line) ? m[2].str() : std::string{};
}

// Throws when the tool fails, so a book calibre could not read is never compared as one with empty
// fields.
Calibre calibre_reads(const fs::path& book) {
    const auto out = run("ebook-meta " + sh(book.string()) + " 2>/dev/null");
    if (!out) throw std::runtime_error("ebook-meta failed on " + book.string());
    Calibre c;
    c.title = field(*out, "Title");
    std::string authors = field(*out, "Author\\(s\\)");
    // With a single author find gives npos and substr keeps the whole text. The sort form is cut
    // next: "Ann Other [Other, Ann]" becomes "Ann Other".
    authors = authors.substr(0, authors.find(" & "));
    if (const auto sort = authors.find(" ["); sort != std::string::npos) authors.resize(sort);
    c.author = authors;
    const std::string series = field(*out, "Series");
    std::smatch m;
    // "The Cycle #3" splits into "The Cycle" and 3.0. The greedy first group splits at the last "
    // #", and without a match both series and index stay unset.
    if (std::regex_match(series, m, std::regex("(.*) #([0-9.]+)"))) {
        c.series = m[1].str();
        c.index = std::stod(m[2].str());
    }
    return c;
}

struct Size {
    unsigned w = 0, h = 0;
};

// The shell reports the status of pamfile, not of anytopnm, so a failed conversion shows up as a
// failed run or as output without "W by H"; both give nullopt.
std::optional<Size> netpbm_size(const fs::path& picture) {
    const auto out = run("anytopnm " + sh(picture.string()) + " 2>/dev/null | pamfile");
    if (!out) return std::nullopt;
    std::smatch m;
    if (!std::regex_search(*out, m, std::regex("([0-9]+) by ([0-9]+)"))) return std::nullopt;
    return Size{static_cast<unsigned>(std::stoul(m[1].str())), static_cast<unsigned>(std::stoul(m[2].str()))};
}

class RealBooks : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp returns from it at once, and gtest then does not run the test
        // body.
        for (const char* tool : {"ebook-meta", "pandoc", "pamfile", "anytopnm"}) {
            if (!orvell_testing::have(tool)) GTEST_SKIP() << tool << " is not installed";
        }
        if (!launcher_test::ReaderWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
        const fs::path quick = "/usr/share/calibre/quick_start";
        if (fs::is_directory(quick)) {
            for (const auto& e : fs::directory_iterator(quick)) {
                // The prefix keeps these names apart from the samples copied into the same folder,
                // where a second file of one name would make copy_file throw.
                if (e.path().extension() == ".epub")
                    books.push_back(copy(e.path(), "debian-" + e.path().filename().string()));
            }
        }
        // Directory iteration has no fixed order; sorting keeps the order of the books the same
        // from run to run.
        std::sort(books.begin(), books.end());
        for (const char* name : {"sample-pandoc.epub", "sample-calibre.epub"}) {
            books.push_back(copy(launcher_test::testdata() / "books" / name, name));
        }
        // One made here by pandoc, with a title beginning with a dot and
        // letters outside ASCII, and an EPUB 2 that calibre gives its title,
        // author and series. (calibre writes an EPUB 3's series as prefixed
        // "opf:meta" elements, which the package reader does not take.)
        const fs::path md = dir.file("src.md", "# One\n\nSome words.\n\n# Two\n\nMore words.\n");
        // pandoc writes into the books folder, which the copies above have already created.
        const fs::path made = dir / "books/made-by-pandoc.epub";
        ASSERT_TRUE(run("pandoc " + sh(md.string()) + " -o " + sh(made.string()) +
                        " --metadata title='.Hidden \u00C9t\u00E9' --metadata author='Zo\u00EB Q. Writer'"));
        books.push_back(made);
        const fs::path series = dir / "books/series-by-calibre.epub";
        orvell_testing::put(series, launcher_test::epub({"First", "", "", {}, ""}));
        // Rewrites the file in place, so the title to be read back is "Second Tale" and no longer
        // "First".
        ASSERT_TRUE(run("ebook-meta " + sh(series.string()) +
                        " -t 'Second Tale' -a 'Ann Other' -s 'The Cycle' -i 3 >/dev/null 2>&1"));
        books.push_back(series);
    }

    fs::path copy(const fs::path& from, const std::string& name) {
        const fs::path to = dir / "books" / name;
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to);
        return to;
    }

    orvell_testing::TempDir dir;
    std::vector<fs::path> books;
};

TEST_F(RealBooks, RecordsAgreeWithEbookMeta) {
    // The two samples and the two books made in SetUp are there even without calibre's quick start
    // folder.
    ASSERT_GE(books.size(), 4u);
    for (const auto& b : books) {
        SCOPED_TRACE(b.filename().string());
        const Calibre want = calibre_reads(b);
        const lib::BookMeta got = lib::book_from_path(b);
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.author, want.author);
        // A book without a series is nullopt in the record but empty text in Calibre, so both are
        // brought to empty text.
        EXPECT_EQ(got.series.value_or(""), want.series);
        if (want.index) {
            ASSERT_TRUE(got.series_index);
            // Widening the record's index, not narrowing calibre's, keeps a fraction visible: 1
            // against 1.5 fails.
            EXPECT_EQ(static_cast<double>(*got.series_index), *want.index);
        } else {
            EXPECT_FALSE(got.series_index);
        }
    }
}

TEST_F(RealBooks, CoversMatchTheCoverCalibreFindsAndReadBackWithNetpbm) {
    launcher_test::ReaderWorld world;
    auto art = velmar_launcher::artwork::Artwork::make(dir / "art", launcher_test::reader_program());
    ASSERT_TRUE(art);
    art->request(books);
    // Polls until the work is done, since the checks below also rely on covers being absent.
    launcher_test::drive([&] { return art->poll(); }, [&] { return art->is_busy(); });
    int compared = 0;
    for (const auto& b : books) {
        SCOPED_TRACE(b.filename().string());
        const fs::path cover = *velmar_launcher::artwork::art_path(dir / "art", b);
        const fs::path calibre_cover = dir / ("calibre-" + b.stem().string() + ".img");
        // The exit status is ignored; whether the picture file exists decides if calibre found a
        // cover.
        run("ebook-meta " + sh(b.string()) + " --get-cover=" + sh(calibre_cover.string()) + " >/dev/null 2>&1");
        const auto theirs = fs::exists(calibre_cover) ? netpbm_size(calibre_cover) : std::nullopt;
        if (!theirs) {
            // calibre finds no cover: neither does the reader.
            EXPECT_FALSE(fs::exists(cover));
            EXPECT_TRUE(fs::exists(fs::path(cover).replace_extension("none")));
            continue;
        }
        ASSERT_TRUE(velmar_launcher::artwork::is_usable_cover(cover));
        const auto ours = netpbm_size(cover);
        ASSERT_TRUE(ours);
        EXPECT_LE(ours->w, 768u);
        EXPECT_LE(ours->h, 1024u);
        // The same picture, fitted: the same shape within a pixel's rounding.
        const double a = static_cast<double>(ours->w) / ours->h, t = static_cast<double>(theirs->w) / theirs->h;
        // A 1000x1500 cover fitted to 683x1024 has ratio 0.6670 against 0.6667, well within the
        // allowed 1/683 + 0.01, about 0.0115.
        EXPECT_NEAR(a, t, 1.0 / std::min(ours->w, ours->h) + 0.01)
            << ours->w << "x" << ours->h << " against " << theirs->w << "x" << theirs->h;
        ++compared;
    }
    // Without this the test would pass even if no book had a cover to compare.
    EXPECT_GE(compared, 1);
}

}  // namespace
