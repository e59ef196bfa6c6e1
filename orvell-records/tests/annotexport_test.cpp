/*
 * Checks the export of a book's annotations to Markdown, first the text functions alone, then
 * whole exports in a temporary folder. An export is a section between two markers made from the
 * book's identifier, and the tests hold it to replacing that section while the text around it
 * stays. Several file tests are sequences, in which a later export is judged by the files, links
 * or lock that earlier steps left, so their order matters.
 */
#include "orvell_records/annotexport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "orvell_platform/files.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace ax = orvell_records::annotexport;
namespace notes = orvell_records::notes;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

// Identifiers are 64 hexadecimal digits. The first 16 turn up in a file name below, so the two
// books differ from the first digit on.
const std::string kBook = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kOther = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

// The start and end positions are fixed fillers, since the expected texts here do not depend on
// them.
notes::Annotation ann(notes::Kind kind, std::string chapter, std::uint32_t page, std::string passage,
                      std::string note) {
    notes::Annotation a;
    a.kind = kind;
    a.start = "s";
    a.end = "e";
    a.chapter = std::move(chapter);
    a.page = page;
    a.passage = std::move(passage);
    a.note = std::move(note);
    return a;
}

// One entry for each case the Markdown must handle: a passage of two paragraphs, a note on text
// with Markdown characters, a bare bookmark, and a highlight with neither chapter nor page.
std::vector<notes::Annotation> sample() {
    return {
        ann(notes::Kind::Highlight, "Chapter One", 3, "a\n\nb", ""),
        ann(notes::Kind::Note, "Chapter One", 4, "the *bold* claim", "I doubt it"),
        ann(notes::Kind::Bookmark, "Chapter Two", 9, "", ""),
        ann(notes::Kind::Highlight, "", 0, "no chapter", ""),
    };
}

TEST(AnnotExport, MarkdownOfASection) {
    // Runs of spaces and tabs in title and author become one space. The bookmark leaves no trace,
    // not even a heading for Chapter Two, and the two entries of Chapter One share one heading.
    // The blank line inside the passage is quoted too, which keeps both paragraphs in one
    // quotation.
    const std::string md = ax::markdown("  The   Title ", "An\tAuthor", sample());
    EXPECT_EQ(md,
              "# The Title\n\nAn Author\n\n"
              "## Chapter One\n\n"
              "Page 3\n\n> a\n> \n> b\n\n"
              "Page 4\n\n> the \\*bold\\* claim\n\nI doubt it\n\n"
              "## Unspecified chapter\n\n"
              "Page unavailable\n\n> no chapter\n\n");
    // A list holding only a bookmark counts as having nothing to export.
    EXPECT_EQ(ax::markdown("T", "A", {ann(notes::Kind::Bookmark, "c", 1, "", "")}),
              "# T\n\nA\n\nNo highlights or notes.\n\n");
}

TEST(AnnotExport, PlainEscapesMarkdownAndDropsControls) {
    EXPECT_EQ(ax::plain("!#&*<>[\\]_`|"), "\\!\\#\\&\\*\\<\\>\\[\\\\\\]\\_\\`\\|");
    // Line feed and tab survive, while the carriage return, the other control characters and
    // U+0085 vanish. The accented letter shows that text beyond ASCII is kept.
    EXPECT_EQ(ax::plain("a\r\nb\tc\x01\x7f\u0085d é"), "a\nb\tcd é");
}

TEST(AnnotExport, FileNames) {
    struct Case {
        std::string title, author, name;
    };
    // Characters unfit for a file name become underscores, and dots and spaces at either end of
    // the joined name are stripped. Four dots still leave the "-" between title and author, but
    // 200 dots fill the 180 bytes before it is reached; stripping then leaves nothing, and the
    // name falls back to "Annotations".
    for (const Case& c : std::vector<Case>{
             {"Title", "Author", "Title - Author.md"},
             {" A/B: C? ", " D*E ", "A_B_ C_ - D_E.md"},
             {"....", "", "-.md"},
             {"", "", "-.md"},
             {std::string(200, '.'), "", "Annotations.md"},
             {"Tab\there", "Ünïcødé", "Tab_here - Ünïcødé.md"},
             {". .x", "", "x -.md"},
             {". .x", ". . .y . .", "x - . . .y.md"},
             {" . . ", " . ", "-.md"},
         }) {
        EXPECT_EQ(ax::filename(c.title, c.author), c.name) << c.title;
    }
    // At most 180 bytes before ".md", never cutting a character.
    std::string long_title;
    // Each of these letters takes two bytes in UTF-8, so 180 bytes hold 90 whole ones.
    for (int i = 0; i < 300; ++i) long_title += "é";
    const std::string name = ax::filename(long_title, "");
    EXPECT_LE(name.size(), 183u);
    EXPECT_EQ(name, std::string(long_title.substr(0, 180)) + ".md");
}

TEST(AnnotExport, MergeReplacesOnlyTheSection) {
    // Empty text stands for a new file and receives a complete section, markers included.
    auto fresh = ax::merge("", kBook, "S1\n");
    ASSERT_TRUE(fresh.has_value());
    const auto [begin, end] = ax::markers(kBook).value();
    EXPECT_EQ(*fresh, begin + "\nS1\n" + end + "\n");
    // Text on both sides of the section must come through the second merge byte for byte.
    const std::string around = "mine above\n" + *fresh + "mine below\n";
    auto again = ax::merge(around, kBook, "S2\n");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, "mine above\n" + begin + "\nS2\n" + end + "\nmine below\n");

    // Text without markers is refused; the section is not appended to it.
    EXPECT_EQ(ax::merge("just notes", kBook, "S").error().message, "This file has no annotation export section");
    const auto other = ax::merge("", kOther, "X\n").value();
    // A file that also carries another book's markers is refused, even though this book's own pair
    // is complete.
    EXPECT_EQ(ax::merge(*fresh + other, kBook, "S").error().message,
              "The annotation export markers are missing or damaged");
    EXPECT_EQ(ax::merge(end + "\n" + begin + "\n", kBook, "S").error().message,
              "The annotation export markers are reversed");
    EXPECT_EQ(ax::merge("", "xyz", "S").error().message, "Invalid book identifier");
    // The right length but with one character that is no hexadecimal digit; the next line shows
    // that capital digits are accepted.
    EXPECT_FALSE(ax::markers(kBook.substr(0, 63) + "g").has_value());
    EXPECT_TRUE(ax::markers("0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef").has_value());
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty temporary
// directory.
class AnnotExportFiles : public ::testing::Test {
protected:
    TempDir tmp;
    // Two levels below the temporary directory, and not created here: a test that skips creating
    // it relies on write to do so.
    std::filesystem::path folder() const { return tmp / "notes" / "deeper"; }
};

TEST_F(AnnotExportFiles, FirstExportThenUnchangedExportWritesNothing) {
    auto path = ax::write(folder(), kBook, "Title", "Author", sample());
    ASSERT_TRUE(path.has_value()) << path.error().message;
    EXPECT_EQ(*path, folder() / "Title - Author.md");
    EXPECT_TRUE(std::filesystem::exists(folder() / ".annotation-export.lock"));
    const auto [begin, end] = ax::markers(kBook).value();
    EXPECT_EQ(slurp(*path), begin + "\n" + ax::markdown("Title", "Author", sample()) + end + "\n");

    struct stat before {};
    ASSERT_EQ(::stat(path->c_str(), &before), 0);
    auto second = ax::write(folder(), kBook, "Title", "Author", sample());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *path);
    struct stat after {};
    ASSERT_EQ(::stat(path->c_str(), &after), 0);
    // The same inode and modification time show that the file was neither replaced nor written
    // again when its text would be the same.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    // Nothing but the export and the lock.
    std::size_t files = 0;
    // The boolean adds 1 for each regular file.
    for (auto& e : std::filesystem::directory_iterator(folder())) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
}

TEST_F(AnnotExportFiles, RenamedFileWithUserTextIsUpdatedInPlace) {
    auto path = ax::write(folder(), kBook, "Title", "Author", sample());
    ASSERT_TRUE(path.has_value());
    const auto renamed = folder() / "My reading.md";
    // The section now sits between a person's own words under a name the export would not choose,
    // so only its markers can lead the next export to it.
    spill(renamed, "My own intro.\n\n" + slurp(*path) + "\nMy own ending.\n");
    std::filesystem::remove(*path);
    auto list = sample();
    // Without a changed passage the export would have nothing to write, and the update would go
    // untested.
    list[0].passage = "changed";
    auto again = ax::write(folder(), kBook, "Title", "Author", list);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(*again, renamed);
    const std::string text = slurp(renamed);
    EXPECT_EQ(text.rfind("My own intro.\n\n", 0), 0u);
    EXPECT_NE(text.find("> changed\n"), std::string::npos);
    // The ending is 16 bytes long, its two line feeds included.
    EXPECT_EQ(text.substr(text.size() - 16), "\nMy own ending.\n");
    EXPECT_FALSE(std::filesystem::exists(*path));
}

TEST_F(AnnotExportFiles, ForeignFileOfTheSameNameIsLeftAlone) {
    std::filesystem::create_directories(folder());
    // This file has the wanted name but no markers, so it is not the export's to change.
    spill(folder() / "Title - Author.md", "someone else's notes\n");
    auto path = ax::write(folder(), kBook, "Title", "Author", sample());
    ASSERT_TRUE(path.has_value()) << path.error().message;
    // The new name is made distinct with the first 16 digits of the book's identifier.
    EXPECT_EQ(*path, folder() / ("Title - Author - " + kBook.substr(0, 16) + ".md"));
    EXPECT_EQ(slurp(folder() / "Title - Author.md"), "someone else's notes\n");
}

TEST_F(AnnotExportFiles, Refusals) {
    std::filesystem::create_directories(folder());
    const std::string section = ax::merge("", kBook, "x\n").value();
    // Two files with the same book's section leave no way to tell which one to update, so the
    // export stops.
    spill(folder() / "one.md", section);
    spill(folder() / "two.md", section);
    auto twice = ax::write(folder(), kBook, "T", "A", sample());
    ASSERT_FALSE(twice.has_value());
    EXPECT_EQ(twice.error().message, "More than one export belongs to this book; keep one before exporting again");
    std::filesystem::remove(folder() / "two.md");

    // With the second file gone, the one left holds sections of two books, and write passes on the
    // refusal that merge gives.
    spill(folder() / "one.md", section + ax::merge("", kOther, "y\n").value());
    auto damaged = ax::write(folder(), kBook, "T", "A", sample());
    ASSERT_FALSE(damaged.has_value());
    EXPECT_EQ(damaged.error().message, "The annotation export markers are missing or damaged");
    std::filesystem::remove(folder() / "one.md");

    EXPECT_EQ(ax::write(folder(), "nothex", "T", "A", {}).error().message, "Invalid book identifier");

    // A folder given as a link to a directory.
    std::filesystem::create_directory_symlink(folder(), tmp / "link");
    EXPECT_EQ(ax::write(tmp / "link", kBook, "T", "A", {}).error().message,
              "The notes folder must not be a symbolic link");

    // A second export while the lock is held fails at once.
    const int fd = ::open((folder() / ".annotation-export.lock").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, not to the process, so this descriptor can shut out
    // an export made by the same process.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(ax::write(folder(), kBook, "T", "A", {}).error().message,
              "Another annotation export is running; please try again");
    ::close(fd);
    // Closing the descriptor gave the lock up, so the same call now succeeds, though the lock file
    // itself is still there.
    EXPECT_TRUE(ax::write(folder(), kBook, "T", "A", {}).has_value());
    // No temporary survives any of it.
    for (auto& e : std::filesystem::directory_iterator(folder())) {
        // The hyphen at the end of the prefix keeps the lock file, which may stay, out of this
        // check.
        EXPECT_EQ(e.path().filename().string().find(".annotation-export-"), std::string::npos) << e.path();
    }
}

// An export killed in mid-save leaves its temporary; the next export in
// the folder removes it, once it holds the folder's lock, and says so,
// while an export still running keeps its own and files that only look
// like one stay.
TEST_F(AnnotExportFiles, TheNextExportSweepsWhatAKilledExportLeft) {
    // Matches by prefix alone, so the look-alikes made below are listed as well. Sorting is needed
    // because a directory is read in no set order.
    const auto temporaries = [&] {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(folder()))
            if (e.path().filename().string().starts_with(".annotation-export-")) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    };
    auto first = ax::write(folder(), kBook, "Title", "Author", sample());
    ASSERT_TRUE(first.has_value()) << first.error().message;
    auto list = sample();
    // The text must differ from the first export, as an unchanged one writes nothing and would
    // never reach the rename where the child is killed.
    list[0].passage = "changed once";
    const auto killed =
        orvell_testing::killed_at_rename([&] { (void)ax::write(folder(), kBook, "Title", "Author", list); });
    if (!killed) GTEST_SKIP() << "strace cannot kill a child at its rename here";
    const auto left = temporaries();
    ASSERT_EQ(left.size(), 1u) << "the kill left no temporary";
    // The temporary's name carries the number of the process that made it.
    EXPECT_TRUE(left[0].starts_with(".annotation-export-" + std::to_string(*killed) + "-")) << left[0];
    // The first has no numbers in its name, and the second has them but goes on after ".tmp".
    for (const char* look_alike : {".annotation-export-notes.tmp", ".annotation-export-1-2.tmp.md"})
        spill(folder() / look_alike, "a person's");

    // While another export holds the lock, nothing is touched.
    const int fd = ::open((folder() / ".annotation-export.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(ax::write(folder(), kBook, "Title", "Author", list).has_value());
    // The killed export's temporary and the two look-alikes.
    EXPECT_EQ(temporaries().size(), 3u);
    ::close(fd);

    // Static because the reporter is a plain function pointer: its lambda can capture nothing, yet
    // may use a static variable. It is cleared first, since it outlives one run of the test.
    static std::vector<std::pair<std::filesystem::path, std::size_t>> told;
    told.clear();
    orvell_platform::files::report_sweeps(
        +[](const std::filesystem::path& folder, std::size_t removed) { told.emplace_back(folder, removed); });
    auto again = ax::write(folder(), kBook, "Title", "Author", list);
    // The reporter is taken out before the assertions, because a failing ASSERT returns at once
    // and would leave it in place for later tests.
    orvell_platform::files::report_sweeps(nullptr);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_NE(slurp(*again).find("> changed once\n"), std::string::npos);
    EXPECT_EQ(temporaries(),
              (std::vector<std::string>{".annotation-export-1-2.tmp.md", ".annotation-export-notes.tmp"}));
    // One sweep is reported, for this folder, with one file removed.
    EXPECT_EQ(told, (std::vector<std::pair<std::filesystem::path, std::size_t>>{{folder(), 1}}));
}

TEST_F(AnnotExportFiles, SizeLimitAndLinks) {
    std::filesystem::create_directories(folder());
    const auto target = folder() / "T - A.md";
    std::string big = ax::merge("", kBook, "x\n").value();
    // Pads the text after the section until the file is 16 MiB, or 16777216 bytes, in all.
    big += std::string((16u << 20) - big.size(), 'p');
    spill(target, big);
    auto ok = ax::write(folder(), kBook, "T", "A", sample());
    ASSERT_TRUE(ok.has_value()) << ok.error().message;  // exactly 16 MiB is accepted

    std::string bigger = ax::merge("", kBook, "x\n").value();
    // One byte over the limit. The file is read directly here, to check the reader's own refusal.
    bigger += std::string((16u << 20) + 1 - bigger.size(), 'p');
    spill(target, bigger);
    auto r = ax::read_file(target);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "The existing notes file is too large to update safely");
    std::filesystem::remove(target);

    spill(tmp / "elsewhere.txt", "x");
    std::filesystem::create_symlink(tmp / "elsewhere.txt", target);
    // The link is refused although it leads to a regular file.
    EXPECT_EQ(ax::read_file(target).error().message, "Export destination is not a regular file");
    // A missing file is no error: the call succeeds and holds an empty optional, which tells it
    // apart from a file that cannot be used.
    EXPECT_FALSE(ax::read_file(folder() / "absent.md").value().has_value());
    // These two bytes are not valid UTF-8, and such a file is refused.
    spill(folder() / "bad.md", "\xff\xfe");
    EXPECT_FALSE(ax::read_file(folder() / "bad.md").has_value());
}

// What the notes app and any Markdown tool see.
TEST_F(AnnotExportFiles, RendersWithAMarkdownTool) {
    if (!have("cmark")) GTEST_SKIP() << "cmark is not installed";
    auto list = sample();
    // Puts HTML, a link, emphasis and a heading sign where a reader's text goes, each of which
    // would change the page if it were not escaped.
    list.push_back(ann(notes::Kind::Note, "<script>", 7, "x < y & [link](http://e.com) _u_", "# not a heading"));
    auto path = ax::write(folder(), kBook, "A *Title*", "Author", list);
    ASSERT_TRUE(path.has_value());
    auto html = run("cmark " + sh(path->string()));
    ASSERT_TRUE(html.has_value());
    // The asterisks show as plain characters, so the escapes have done their work and are gone
    // from the page.
    EXPECT_NE(html->find("<h1>A *Title*</h1>"), std::string::npos) << *html;
    EXPECT_NE(html->find("<h2>Chapter One</h2>"), std::string::npos);
    // One quotation with two paragraphs, thanks to the quoted blank line between them.
    EXPECT_NE(html->find("<blockquote>\n<p>a</p>\n<p>b</p>\n</blockquote>"), std::string::npos) << *html;
    EXPECT_NE(html->find("<p>the *bold* claim</p>"), std::string::npos);
    EXPECT_NE(html->find("<h2>&lt;script&gt;</h2>"), std::string::npos);
    EXPECT_NE(html->find("x &lt; y &amp; [link](http://e.com) _u_"), std::string::npos) << *html;
    EXPECT_NE(html->find("<p># not a heading</p>"), std::string::npos);
    // No link and no emphasis may appear anywhere, whichever field the text came from.
    EXPECT_EQ(html->find("<a "), std::string::npos);
    EXPECT_EQ(html->find("<em>"), std::string::npos);
}

}  // namespace
