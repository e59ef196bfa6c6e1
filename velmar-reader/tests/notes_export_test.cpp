// The notes export: one book's annotations gathered, placed, ordered and
// written as Markdown; every book's export through child processes.
#include "modes/notes_export.h"

#include <algorithm>

#include "helpers.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_records/notes.h"
#include "orvell_records/store.h"

namespace {

using orvell_records::notes::Annotation;
using orvell_records::notes::Kind;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::ScopedEnv;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using reader_test::run_reader;
using velmar_reader::app::export_current_notes;

// Positions are "/p{page}.{offset}"; reading order is page, then offset.
class FakeBook : public velmar_reader::app::NotesBook {
public:
    orvell_platform::Result<std::uint32_t> page_of(const std::string& p) override {
        // rfind with start 0 can match only at the very beginning, which makes it a prefix test.
        // Any other position, such as "/x", gets the error whose text a test below expects word
        // for word.
        if (p.rfind("/p", 0) != 0)
            return orvell_platform::fail(orvell_platform::ErrorKind::Other,
                                         "cre_position_page: no such place (CRE_ERR_RANGE, -5)");
        // stoul stops at the dot, so "/p7.2" gives page 7. The text after "/p" has to begin with a
        // digit, or stoul throws.
        return static_cast<std::uint32_t>(std::stoul(p.substr(2)));
    }
    std::optional<std::strong_ordering> compare(const std::string& a, const std::string& b) override {
        if (a.find("?") != std::string::npos || b.find("?") != std::string::npos) return std::nullopt;
        const auto key = [](const std::string& p) {
            // Page and offset are compared as numbers, so page 10 follows page 9, which plain text
            // order would reverse. A position needs its dot: without one, find gives npos, npos +
            // 1 is 0, and stoul throws on the leading slash.
            return std::pair{std::stoul(p.substr(2)), std::stoul(p.substr(p.find('.') + 1))};
        };
        return key(a) <=> key(b);
    }
};

Annotation note(Kind kind, std::string start, std::string passage, std::string text = {}) {
    Annotation a;
    a.kind = kind;
    a.start = start;
    a.end = start;
    // All annotations share one creation time, so time cannot account for the order seen in an
    // export.
    a.created = 1700000000;
    a.passage = std::move(passage);
    a.note = std::move(text);
    return a;
}

struct Folders {
    // Has to stay the first member: the two variables below are initialised from its path, and
    // members are initialised in the order they are declared.
    TempDir dir;
    ScopedEnv data{"VELMAR_DATA_DIR", (dir / "data").string()};
    ScopedEnv notes{"VELMAR_NOTES_DIR", (dir / "notes").string()};
    std::filesystem::path book(const std::string& name, const std::vector<Annotation>& list) const {
        const auto path = dir.file("books/" + name, "book");
        // An empty list writes no notes file, which leaves the tests free to put a malformed one
        // in its place.
        if (!list.empty()) {
            EXPECT_TRUE(orvell_records::store::save_notes_in(dir / "data", path.string(), list));
        }
        return path;
    }
    // Home's record, which makes the book one of the recent books.
    void recent(const std::filesystem::path& book) const {
        // The file name is the digest of the same path string that the record holds. A book made
        // without this call has no such record and counts as an orphan.
        dir.file("data/" + orvell_records::store::digest_of(book.string()) + ".home",
                 "path=" + book.string() + "\ntitle=T\nauthor=A\n");
    }
};

TEST(NotesExport, OneBookInReadingOrderWithChaptersAndPages) {
    Folders f;
    const auto book =
        f.book("a.epub",
               {note(Kind::Note, "/p7.2", "later on seven", "my *note*"), note(Kind::Bookmark, "/p1.0", ""),
                note(Kind::Highlight, "/p2.5", "early [passage]"), note(Kind::Highlight, "/p7.1", "first on seven")});
    FakeBook fake;
    // A chapter runs from its page up to the next one's: page 2 belongs to Opening, which starts
    // at 1, and page 7 to Middle, which starts at 5.
    const std::vector<velmar_reader::chapter::Entry> chapters = {{"Opening", 1}, {"Middle", 5}};
    auto written = export_current_notes(fake, book.string(), "A Title", "An Author", chapters, 9, f.dir / "notes");
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(*written, f.dir / "notes/A Title - An Author.md");
    const std::string md = slurp(*written);
    // find gives npos, the largest value, for absent text, so a left-hand text that is missing
    // fails the comparisons below.
    const auto at = [&](const char* s) { return md.find(s); };
    EXPECT_LT(at("early \\[passage\\]"), at("first on seven"));
    EXPECT_LT(at("first on seven"), at("later on seven"));
    EXPECT_NE(at("## Opening\n\nPage 2"), std::string::npos);
    EXPECT_NE(at("## Middle\n\nPage 7"), std::string::npos);
    EXPECT_EQ(md.find("Page 1\n"), std::string::npos) << "bookmarks are not exported";

    // The export renders as Markdown: headings, quotes, the note's stars
    // kept as text.
    if (have("cmark")) {
        auto html = run("cmark '" + written->string() + "'");
        ASSERT_TRUE(html);
        EXPECT_NE(html->find("<h1>A Title</h1>"), std::string::npos) << *html;
        EXPECT_NE(html->find("<h2>Middle</h2>"), std::string::npos);
        EXPECT_NE(html->find("<blockquote>\n<p>early [passage]</p>\n</blockquote>"), std::string::npos) << *html;
        EXPECT_NE(html->find("<p>my *note*</p>"), std::string::npos) << *html;
        EXPECT_EQ(html->find("<em>"), std::string::npos);
    }
}

TEST(NotesExport, ErrorsOfTheFileAndTheEngineEndIt) {
    Folders f;
    FakeBook fake;
    // The position lacks the "/p" prefix, so the book cannot place it, and its error has to come
    // through unchanged.
    const auto lost = f.book("lost.epub", {note(Kind::Highlight, "/x", "gone")});
    auto r = export_current_notes(fake, lost.string(), "T", "A", {}, 3, f.dir / "notes");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "cre_position_page: no such place (CRE_ERR_RANGE, -5)");

    const auto bad = f.book("bad.epub", {});
    // A highlight line with too few fields. The error has to say which line could not be read.
    f.dir.file("data/" + orvell_records::store::digest_of(bad.string()) + ".notes", "highlight\tonly two\n");
    r = export_current_notes(fake, bad.string(), "T", "A", {}, 3, f.dir / "notes");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("Annotation line 1: "), std::string::npos) << r.error().text();
    // Both failed exports would have used this name, so neither may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(f.dir / "notes/T - A.md"));

    // A book without annotations, or with only bookmarks, writes an empty export.
    const auto none = f.book("none.epub", {note(Kind::Bookmark, "/p1.0", "")});
    r = export_current_notes(fake, none.string(), "Empty", "Nobody", {}, 3, f.dir / "notes");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_NE(slurp(*r).find("No highlights or notes."), std::string::npos);
}

TEST(NotesExport, TheFileNameCannotLeaveTheNotesFolder) {
    Folders f;
    FakeBook fake;
    const auto book = f.book("evil.epub", {note(Kind::Highlight, "/p1.1", "x")});
    std::filesystem::create_directories(f.dir / "notes");
    // The target does not exist, so a write that followed the link would create outside.md, which
    // the last check would see.
    std::filesystem::create_symlink(f.dir / "outside.md", f.dir / "notes/Linked - Name.md");
    // Path separators, names made of dots, control characters, and a title twice as long as the
    // limit checked below.
    for (const auto& [title, author] : std::vector<std::pair<std::string, std::string>>{
             {"../../../etc/passwd", "x"}, {"..", ".."}, {"a/b\\c", "\x01\n\x7f"}, {std::string(400, 'L'), "long"}}) {
        auto r = export_current_notes(fake, book.string(), title, author, {}, 1, f.dir / "notes");
        ASSERT_TRUE(r) << title << ": " << r.error().text();
        // A slash left in the name would make the parent a deeper folder, and ".." would lead out
        // of it, so the parent has to be exactly the notes folder.
        EXPECT_EQ(r->parent_path(), f.dir / "notes") << *r;
        EXPECT_NE(r->filename().string().front(), '.');
        // size counts bytes, and the limit includes the ".md" ending.
        EXPECT_LE(r->filename().string().size(), 200u);
        std::filesystem::remove(*r);
    }
    // A link in the folder under the name the export would take is refused,
    // and what it points at is never written.
    auto r = export_current_notes(fake, book.string(), "Linked", "Name", {}, 1, f.dir / "notes");
    EXPECT_FALSE(r);
    EXPECT_FALSE(std::filesystem::exists(f.dir / "outside.md"));
}

TEST(NotesExportAll, CountsExportedAndFailedBooks) {
    Folders f;
    const std::map<std::string, std::optional<std::string>> env = {{"VELMAR_DATA_DIR", (f.dir / "data").string()},
                                                                   {"VELMAR_NOTES_DIR", (f.dir / "notes").string()}};
    // The folder has to exist but be empty: this run is about having no records, while a data path
    // that cannot be listed is an error, tried at the end.
    std::filesystem::create_directories(f.dir / "data");
    auto r = run_reader({"--export-all-notes"}, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Nothing to export yet. Add highlights or notes in a book.\n");

    // Passed over: a recent book with only bookmarks, an orphan with only
    // bookmarks. Failed: an orphan with a highlight, a recent book whose
    // notes do not parse.
    const auto marks = f.book("marks.epub", {note(Kind::Bookmark, "/p1.0", "")});
    f.recent(marks);
    f.book("orphan-marks.epub", {note(Kind::Bookmark, "/p1.0", "")});
    const auto orphan = f.book("orphan.epub", {note(Kind::Highlight, "/p1.0", "kept")});
    const auto broken = f.book("broken.epub", {});
    f.recent(broken);
    f.dir.file("data/" + orvell_records::store::digest_of(broken.string()) + ".notes", "nonsense\n");
    r = run_reader({"--export-all-notes"}, env);
    EXPECT_EQ(r.status, 1);
    // The orphan with a highlight and the broken recent book make the 2. The two books with only
    // bookmarks appear in neither count, and a single failure is enough for status 1.
    EXPECT_EQ(r.out, "Exported notes from 0 books. Find them in Notes. Could not export 2 books.\n");
    EXPECT_TRUE(r.logged("velmar-reader: notes export: no available book for " +
                         orvell_records::store::digest_of(orphan.string())))
        << r.err;

    r = run_reader({"--export-all-notes", "now"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "usage: velmar-reader --export-all-notes\n");
    EXPECT_TRUE(r.out.empty());

    // An ordinary file stands where the data folder is expected, so listing it fails with the
    // system's own error, number 20 on Linux. The message goes to standard output, unlike the
    // usage line.
    f.dir.file("data-file", "");
    r = run_reader({"--export-all-notes"}, {{"VELMAR_DATA_DIR", (f.dir / "data-file").string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Could not read the notes records: Not a directory (os error 20)\n");
}

TEST(NotesExportOne, UsageAndFailures) {
    auto r = run_reader({"--export-notes", "only-a-book"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "usage: velmar-reader --export-notes BOOK OUT_DIR\n");
    TempDir d;
    // Both the book and the font folder are missing, and the message names the fonts, so that
    // failure is reported first. Only the start is compared, which leaves the reason after the
    // path open.
    r = run_reader({"--export-notes", (d / "missing.epub").string(), (d / "notes").string()},
                   {{"VELMAR_READER_FONTS", (d / "no-fonts").string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Could not export notes: cannot read the font directory " + (d / "no-fonts").string(), 0), 0u)
        << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST(NotesExportAll, SummaryWords) {
    using velmar_reader::app::export_summary;
    // This sentence needs both counts to be 0. With 0 exported and 2 failed, the run above still
    // reports "0 books" and the failures.
    EXPECT_EQ(export_summary(0, 0), "Nothing to export yet. Add highlights or notes in a book.");
    // The two counts choose "book" or "books" separately, and the sentence about failures is left
    // out when none failed.
    EXPECT_EQ(export_summary(1, 2), "Exported notes from 1 book. Find them in Notes. Could not export 2 books.");
    EXPECT_EQ(export_summary(3, 1), "Exported notes from 3 books. Find them in Notes. Could not export 1 book.");
    EXPECT_EQ(export_summary(2, 0), "Exported notes from 2 books. Find them in Notes.");
}

}  // namespace
