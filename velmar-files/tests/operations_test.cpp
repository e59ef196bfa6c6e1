/*
 * Runs the folder, move and rename operations against real temporary directories and compares both
 * the sentence each one returns and what is left on disk. A test lists a folder with make_browser,
 * then acts on a row by its name, its stamp and, for moves, its index, and calls reread when it
 * needs rows that appeared after the listing. The book test adds a data directory whose reading
 * records must follow their books.
 */
#include "game/operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_formats/sha256.h"

namespace vf = velmar_files;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

namespace {

// Success and failure become one string, so a failed comparison with "ok" prints the actual error
// sentence.
std::string text(const vf::Outcome& o) { return o ? "ok" : o.error(); }
// "ok", what recovery said it kept, or the sentence shown.
std::string text(const vf::Settled& o) { return o ? (o->empty() ? "ok" : *o) : o.error(); }

// A name that is not listed gives entries.size(), one past the last row. Callers that index with
// the result unchecked need the file to be in the listing already.
std::size_t index_of(const vf::Browser& b, std::string_view name) {
    for (std::size_t i = 0; i < b.entries.size(); ++i) {
        if (b.entries[i].name == name) return i;
    }
    return b.entries.size();
}

// Moves the listed row `name` as the Move sheet does.
std::string move(const vf::Browser& b, std::string_view name, const fs::path& to) {
    const std::size_t i = index_of(b, name);
    if (i == b.entries.size()) return "not listed";
    // The stamp comes from the listed entry, so a file altered since the listing can be told from
    // the one the user saw.
    return text(vf::move_row(b, i, name, to, b.entries[i].stamp()));
}

}  // namespace

TEST(Operations, MakeFolder) {
    TempDir d;
    put(d / "taken", "x");
    ::symlink("nowhere", (d / "dangling").c_str());
    auto b = vf::make_browser(d.path);
    EXPECT_EQ(text(vf::make_folder(b, "New")), "ok");
    EXPECT_TRUE(fs::is_directory(d / "New"));
    EXPECT_EQ(text(vf::make_folder(b, "taken")), "Something with that name is already there.");
    EXPECT_EQ(text(vf::make_folder(b, ".x")), "A name starting with a dot would hide the file from this list.");
    EXPECT_EQ(text(vf::make_folder(b, "a/b")), "The card cannot store a name containing /");
    std::vector<std::string> lines;
    lines = orvell_testing::said([&] {
        // The link's target is missing, so the look for a taken name finds nothing and the refusal
        // comes from the system itself, with error 17. "taken" above is answered earlier, in plain
        // words.
        EXPECT_EQ(text(vf::make_folder(b, "dangling")), "That folder could not be made: File exists (os error 17)");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-files: cannot make " + (d / "dangling").native() +
                                               ": File exists (os error 17)"}));
}

TEST(Operations, MoveRow) {
    TempDir outside, d;
    put(d / "book.epub", "b");
    put(d / "Shelf/book2.epub", "c");
    put(d / "Shelf/clash.txt", "old");
    put(d / "clash.txt", "new");
    ::symlink((d / "Shelf").c_str(), (d / "shelf-link").c_str());
    ::symlink(outside.path.c_str(), (d / "away").c_str());
    auto b = vf::make_browser(d.path);
    EXPECT_EQ(move(b, "book.epub", d.path), "That file is already there.");
    // The link's own path lies under the root but its target is the other temporary directory, so
    // the destination is judged by where it leads.
    EXPECT_EQ(move(b, "book.epub", d / "away"), "That folder is not on the card.");
    EXPECT_EQ(move(b, "book.epub", d / "missing"), "That folder is not on the card.");
    EXPECT_EQ(move(b, "clash.txt", d / "Shelf"), "Something with that name is already there.");
    EXPECT_EQ(slurp(d / "Shelf/clash.txt"), "old");
    EXPECT_EQ(text(vf::move_row(b, 99, "book.epub", d / "Shelf", {})), "That row is not there any more.");
    // A dangling link under the name passes the look-up; the rename itself
    // still refuses to replace it.
    ::symlink("nowhere", (d / "Shelf/book.epub").c_str());
    EXPECT_EQ(move(b, "book.epub", d / "Shelf"), "Something with that name is already there.");
    // read_symlink looks at the link itself; an existence check would follow it to nothing.
    EXPECT_EQ(fs::read_symlink(d / "Shelf/book.epub"), "nowhere");
    EXPECT_EQ(slurp(d / "book.epub"), "b");
    fs::remove(d / "Shelf/book.epub");

    const std::size_t i = index_of(b, "book.epub");
    // Kept from before the rewrite below, which takes the file from 1 byte to 5. The same stamp
    // serves again once the file is gone, and the answer then differs.
    const auto stamp = b.entries[i].stamp();
    put(d / "book.epub", "grown");
    EXPECT_EQ(text(vf::move_row(b, i, "book.epub", d / "Shelf", stamp)),
              "That file changed since the list was drawn. Nothing was moved.");
    fs::remove(d / "book.epub");
    EXPECT_EQ(text(vf::move_row(b, i, "book.epub", d / "Shelf", stamp)), "That file is not there any more.");

    // A re-read that shifts the rows never moves another row than the one
    // the sheet was opened for.
    vf::reread(b);
    const std::size_t j = index_of(b, "clash.txt");
    const auto clash_stamp = b.entries[j].stamp();
    put(d / "aaa-first", "shifts every row down");
    vf::reread(b);
    fs::remove(d / "Shelf/clash.txt");
    // j dates from before the extra file was listed, so the name has to pick the row. The stamp
    // still fits because clash.txt itself was not touched.
    EXPECT_EQ(text(vf::move_row(b, j, "clash.txt", d / "Shelf", clash_stamp)), "ok");
    EXPECT_EQ(slurp(d / "Shelf/clash.txt"), "new");
    EXPECT_TRUE(fs::exists(d / "aaa-first"));
    // A folder moves whole; a link row moves as the link.
    put(d / "Series/one.txt", "1");
    vf::reread(b);
    // This link leads to a folder inside the root, so it is accepted, unlike "away", and Series
    // lands in Shelf.
    EXPECT_EQ(move(b, "Series", d / "shelf-link"), "ok");
    EXPECT_EQ(slurp(d / "Shelf/Series/one.txt"), "1");
}

TEST(Operations, BookMovesAndRenamesThroughTheJournal) {
    TempDir d;
    const fs::path data = d / "data";
    const fs::path books = d / "Books";
    fs::create_directories(data);
    put(books / "a.epub", "a");
    fs::create_directories(books / "Shelf");
    // A record is named by the SHA-256 of the book's full path, so each move or rename changes the
    // name its record must have.
    auto record = [&](const fs::path& book) { return data / (orvell_formats::sha256::hex(book.native()) + ".pos"); };
    put(record(books / "a.epub"), "P");
    auto b = vf::make_browser(books);
    auto i = index_of(b, "a.epub");
    ASSERT_TRUE(vf::rename_row(b, data, "a.epub", "b.epub", b.entries[i].stamp()));
    EXPECT_EQ(slurp(record(books / "b.epub")), "P");
    // The old record must be gone too: it is moved, not copied.
    EXPECT_FALSE(fs::exists(record(books / "a.epub")));

    vf::reread(b);
    i = index_of(b, "b.epub");
    EXPECT_EQ(text(vf::move_book(b, data, i, "b.epub", books / "Shelf", b.entries[i].stamp())), "ok");
    EXPECT_EQ(slurp(record(books / "Shelf/b.epub")), "P");

    // The plain move and the plain rename refuse in their own words, before
    // any journal is written.
    vf::reread(b);
    put(books / "c.epub", "c");
    put(books / "Shelf/c.epub", "other");
    put(books / "d.epub", "d");
    vf::reread(b);
    i = index_of(b, "c.epub");
    EXPECT_EQ(text(vf::move_book(b, data, i, "c.epub", books / "Shelf", b.entries[i].stamp())),
              "Something with that name is already there.");
    // "D.epub" differs from the existing "d.epub" only in case and still counts as taken, even
    // where the disk would hold both.
    EXPECT_EQ(text(vf::rename_row(b, data, "c.epub", "D.epub", b.entries[i].stamp())),
              "There is already something here with that name.");
    auto bad = vf::rename_row(b, data, "c.epub", "c:d.epub", b.entries[i].stamp());
    EXPECT_EQ(text(bad), "The card cannot store a name containing :");
    EXPECT_FALSE(fs::exists(data / ".files-relocation"));
    EXPECT_EQ(slurp(books / "c.epub"), "c");

    // The journal's own refusal names the action that did not happen.
    put(data / (orvell_formats::sha256::hex((books / "e.epub").native()) + ".pos"), "someone's");
    // There is no book called e.epub, only a record filed under that path, which the rename would
    // otherwise have to replace.
    EXPECT_EQ(text(vf::rename_row(b, data, "c.epub", "e.epub", b.entries[i].stamp())),
              "The book was not renamed: Reading records already exist for that name. Choose another name");
    EXPECT_TRUE(fs::exists(books / "c.epub"));

    // An older journal that cannot be read is set aside, said once, and
    // the rename goes on.
    put(data / ".files-relocation/paths", "torn");
    // The rename succeeds and still carries a sentence, so text gives that instead of "ok" and the
    // disk checks below prove the result.
    EXPECT_EQ(text(vf::rename_row(b, data, "c.epub", "f.epub", b.entries[i].stamp())),
              "A book move's journal could not be read, so it was set aside as .files-relocation.invalid and the "
              "reading records are left as they were.");
    EXPECT_TRUE(fs::exists(books / "f.epub"));
    EXPECT_FALSE(fs::exists(data / ".files-relocation"));
}
