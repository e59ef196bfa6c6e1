// The mover: the journal prepare_move writes, and a whole move as the files
// app makes it (prepare, the book's own rename, the parents flushed,
// recovery) carrying the reader's records, the companion and the
// collections.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvell_testing/files.h"
#include "orvell_records/relocation.h"
#include "orvell_formats/sha256.h"
#include "orvell_records/store.h"

namespace rl = orvell_records::relocation;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

namespace {

// One temporary card per test. dir must stay the first member: data and books are initialised from
// it, in order of declaration.
struct Card {
    TempDir dir;
    fs::path data = dir / "data";
    fs::path books = dir / "Books";
    Card() {
        fs::create_directories(data);
        fs::create_directories(books);
    }
    // The record's name is the SHA-256 of the book's path as spelled, not of its content. Any
    // rename of the book or of a folder above it therefore changes the names of its records, and
    // the path need not exist to be hashed.
    fs::path record(const fs::path& book, const char* kind) const {
        return data / (orvell_formats::sha256::hex(book.native()) + "." + kind);
    }
    // The files app's sequence; "ok" or the sentence.
    std::string move(const fs::path& from, const fs::path& to) const {
        // The journal has to be there before the rename, as it is what recover works from.
        // prepare_move also refuses a taken destination, which ::rename would replace without a
        // word. Both parents are flushed before recovery, so that the book's new place is on disk
        // before its records follow.
        if (auto p = rl::prepare_move(data, from, to); !p) return "not moved: " + p.error().message;
        if (::rename(from.c_str(), to.c_str()) != 0) return "rename failed";
        if (auto s = rl::sync_path(from.parent_path()); !s) return s.error().message;
        if (auto s = rl::sync_path(to.parent_path()); !s) return s.error().message;
        auto r = rl::recover(data);
        return r ? "ok" : "recovery: " + r.error().message;
    }
};

}  // namespace

TEST(Mover, ABookTakesTheReadersRecordsCompanionAndCollections) {
    Card c;
    const fs::path from = c.books / "Old Name.epub";
    const fs::path to = c.books / "Sub" / "New Name.epub";
    // ::rename does not create folders, so the destination's parent has to exist first.
    fs::create_directories(to.parent_path());
    put(from, "epub bytes");
    put(c.books / "Old Name.sdr/metadata.epub.lua", "return {}");
    orvell_records::store::save_in(c.data, from.native(), "/body/DocFragment[3]", true, std::nullopt);
    put(c.record(from, "notes"), "a note");
    // The Home record repeats the path and the digest inside its text, so renaming the record is
    // not enough: both lines are rewritten. The CRLF breaks and the missing last break are there
    // to show that the rewritten record comes out with plain LF and a final one.
    put(c.record(from, "home"), "title=T\r\npath=" + from.native() +
                                    "\r\ndigest=" + orvell_formats::sha256::hex(from.native()) + "\r\npercent=40");
    // Only the line that is the full old path changes. The bare file name and the other book stay,
    // and unlike in the Home record the CRLF breaks and the missing last break are kept.
    put(c.data / "collections.tab", "Shelf\r\n" + from.native() + "\r\nOld Name.epub\r\n/elsewhere.epub");

    ASSERT_EQ(c.move(from, to), "ok");
    // Asserted first, because the next line dereferences the optional.
    ASSERT_TRUE(orvell_records::store::load_in(c.data, to.native()));
    EXPECT_EQ(*orvell_records::store::load_in(c.data, to.native()), "/body/DocFragment[3]");
    EXPECT_FALSE(orvell_records::store::load_in(c.data, from.native()));
    EXPECT_EQ(slurp(c.record(to, "notes")), "a note");
    EXPECT_FALSE(fs::exists(c.record(from, "notes")));
    EXPECT_EQ(slurp(c.record(to, "home")), "title=T\npath=" + to.native() + "\ndigest=" +
                                               orvell_formats::sha256::hex(to.native()) + "\npercent=40\n");
    EXPECT_EQ(slurp(c.data / "collections.tab"), "Shelf\r\n" + to.native() + "\r\nOld Name.epub\r\n/elsewhere.epub");
    EXPECT_EQ(slurp(c.books / "Sub/New Name.sdr/metadata.epub.lua"), "return {}");
    EXPECT_FALSE(fs::exists(c.books / "Old Name.sdr"));
    EXPECT_FALSE(fs::exists(c.data / ".files-relocation"));
    EXPECT_FALSE(fs::exists(c.data / ".files-relocation-preparing"));
    EXPECT_FALSE(fs::exists(c.data / "collections.publish"));
}

TEST(Mover, AFolderCarriesEveryBookInside) {
    Card c;
    const fs::path from = c.books / "Series";
    const fs::path to = c.books / "Done";
    put(from / "one.epub", "1");
    put(from / "deep/two.fb2", "2");
    put(c.record(from / "one.epub", "pos"), "p1");
    put(c.record(from / "deep/two.fb2", "read"), "r2");
    // Series-2 begins with the same text as the moved folder but lies outside it, so a match has
    // to end at a path separator. The relative line Series/one.epub stays as well, since it is not
    // a full path.
    put(c.data / "collections.tab", "S\n" + (from / "deep/two.fb2").native() + "\nSeries/one.epub\n" +
                                        (c.books / "Series-2/x.epub").native() + "\n");
    ASSERT_EQ(c.move(from, to), "ok");
    EXPECT_EQ(slurp(c.record(to / "one.epub", "pos")), "p1");
    EXPECT_EQ(slurp(c.record(to / "deep/two.fb2", "read")), "r2");
    EXPECT_EQ(slurp(c.data / "collections.tab"), "S\n" + (to / "deep/two.fb2").native() + "\nSeries/one.epub\n" +
                                                     (c.books / "Series-2/x.epub").native() + "\n");
}

TEST(Mover, JournalLayout) {
    Card c;
    const fs::path from = c.books / "a.EPUB";
    const fs::path to = c.books / "b.epub";
    put(from, "x");
    fs::create_directories(c.books / "a.sdr");
    put(c.record(from, "pos"), "P");
    put(c.record(from, "home"), "path=" + from.native() + "\n");
    // Prepared without the rename, so the journal can be read as written, and the recovery below
    // finds the book still in its old place.
    ASSERT_TRUE(rl::prepare_move(c.data, from, to));
    const fs::path j = c.data / ".files-relocation";
    // Old and new paths alternate, the book's pair first. Record n follows at entries 2n+2 and
    // 2n+3, counted from 0, and its contents are in n.old and n.new: the Home record is n = 1, so
    // entries 4 and 5 and the file 1.new. A NUL ends each entry because a path can hold a line
    // break but not a NUL.
    EXPECT_EQ(slurp(j / "paths"), rl::nul_list({from, to, c.record(from, "pos"), c.record(to, "pos"),
                                                c.record(from, "home"), c.record(to, "home")}));
    struct stat st {};
    ::lstat(from.c_str(), &st);
    // Device and inode number in decimal. A rename within one filesystem keeps both, so they can
    // tell the moved book from another file under the same name.
    EXPECT_EQ(slurp(j / "identity"), std::to_string(st.st_dev) + " " + std::to_string(st.st_ino));
    EXPECT_EQ(slurp(j / "companion"), rl::nul_list({c.books / "a.sdr", c.books / "b.sdr"}));
    EXPECT_EQ(slurp(j / "0.old"), "P");
    // A position record goes over byte for byte; the Home record below gets its path line
    // rewritten.
    EXPECT_EQ(slurp(j / "0.new"), "P");
    EXPECT_EQ(slurp(j / "1.new"), "path=" + to.native() + "\n");
    EXPECT_FALSE(fs::exists(j / "collections.new"));
    // The book stayed: the next recovery drops the journal and changes nothing.
    ASSERT_TRUE(rl::recover(c.data));
    EXPECT_FALSE(fs::exists(j));
    EXPECT_EQ(slurp(c.record(from, "pos")), "P");

    // A case-only change of the extension keeps the companion in place.
    ASSERT_TRUE(rl::prepare_move(c.data, from, c.books / "a.epub"));
    // a.EPUB and a.epub both lead to a.sdr, so there is no second place for the companion to go.
    EXPECT_FALSE(fs::exists(j / "companion"));
    ASSERT_TRUE(rl::recover(c.data));
}

// Every case in the table starts from a book that could be moved, with one position record, and
// set_up adds the single obstacle. A refusal must leave neither a journal nor a staging folder
// behind, and the record as it was.
TEST(Mover, Refusals) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture anything and get the card and
        // both paths as arguments.
        void (*set_up)(const Card&, const fs::path& from, const fs::path& to);
        std::string error;
    };
    const Case cases[] = {
        {"destination taken", [](const Card&, const fs::path&, const fs::path& to) { put(to, "there"); },
         "Something with that name is already there"},
        {"dangling link at destination",
         [](const Card&, const fs::path&, const fs::path& to) { ::symlink("nowhere", to.c_str()); },
         "Something with that name is already there"},
        {"companion taken",
         [](const Card&, const fs::path& from, const fs::path& to) {
             // replace_extension changes the path in place, hence the copy: b.epub gives b.sdr,
             // and c.epub gives c.sdr.
             fs::create_directories(fs::path(from).replace_extension("sdr"));
             fs::create_directories(fs::path(to).replace_extension("sdr"));
         },
         "Reading metadata already exists for that name"},
        {"companion is a link",
         [](const Card& c, const fs::path& from, const fs::path&) {
             fs::create_directories(c.books / "real.sdr");
             ::symlink("real.sdr", fs::path(from).replace_extension("sdr").c_str());
         },
         "Symbolic links cannot be moved with reading records"},
        {"collections a folder",
         [](const Card& c, const fs::path&, const fs::path&) { fs::create_directories(c.data / "collections.tab"); },
         "Collections is not a regular file"},
        {"collections not UTF-8",
         [](const Card& c, const fs::path&, const fs::path&) { put(c.data / "collections.tab", "\xff\n"); },
         "Collections cannot be read"},
        {"new name has records",
         [](const Card& c, const fs::path&, const fs::path& to) { put(c.record(to, "pos"), "earlier book"); },
         "Reading records already exist for that name. Choose another name"},
        {"record is a folder",
         [](const Card& c, const fs::path& from, const fs::path&) { fs::create_directories(c.record(from, "type")); },
         "A reading record is not a regular file"},
        {"home not UTF-8",
         [](const Card& c, const fs::path& from, const fs::path&) { put(c.record(from, "home"), "\xff"); },
         "A reading record cannot be read"},
    };
    // A new card for each case, so that no obstacle carries over into the next.
    for (const auto& k : cases) {
        Card c;
        const fs::path from = c.books / "b.epub";
        const fs::path to = c.books / "c.epub";
        put(from, "book");
        put(c.record(from, "pos"), "P");
        k.set_up(c, from, to);
        auto r = rl::prepare_move(c.data, from, to);
        ASSERT_FALSE(r) << k.what;
        EXPECT_EQ(r.error().message, k.error) << k.what;
        EXPECT_FALSE(fs::exists(c.data / ".files-relocation")) << k.what;
        EXPECT_FALSE(fs::exists(c.data / ".files-relocation-preparing")) << k.what;
        EXPECT_EQ(slurp(c.record(from, "pos")), "P") << k.what;
    }

    // A book linked in, and a line break in a name with a Home record.
    Card c;
    put(c.books / "real.epub", "b");
    ::symlink("real.epub", (c.books / "link.epub").c_str());
    EXPECT_EQ(rl::prepare_move(c.data, c.books / "link.epub", c.books / "l2.epub").error().message,
              "Symbolic links cannot be moved with reading records");
    put(c.record(c.books / "real.epub", "home"), "path=x\n");
    // The line break would split the record's path= line in two, and the rest of the name would be
    // read as a line of its own.
    EXPECT_EQ(rl::prepare_move(c.data, c.books / "real.epub", c.books / "two\nlines.epub").error().message,
              "That name cannot be stored in reading history");
    put(c.data / "collections.tab", (c.books / "real.epub").native() + "\n");
    // The Home record from above is still there, yet a carriage return in the name is answered
    // with the collections message.
    EXPECT_EQ(rl::prepare_move(c.data, c.books / "real.epub", c.books / "cr\r.epub").error().message,
              "That name cannot be stored in collections");
}

// An older journal that cannot be read is set aside by the recovery the
// move starts with, and the move goes on.
TEST(Mover, AnUnreadableOlderJournalNoLongerStopsAMove) {
    Card c;
    put(c.books / "a.epub", "a");
    put(c.data / ".files-relocation/paths", std::string("torn"));
    ASSERT_TRUE(rl::prepare_move(c.data, c.books / "a.epub", c.books / "b.epub"));
    // The old journal is renamed, not deleted, so its bytes survive, and the new journal can take
    // over the usual name.
    EXPECT_EQ(slurp(c.data / ".files-relocation.invalid/paths"), "torn");
    EXPECT_TRUE(fs::exists(c.data / ".files-relocation/identity"));
    // prepare_move by itself leaves the book where it is; the rename is the caller's step.
    EXPECT_TRUE(fs::exists(c.books / "a.epub"));
}

// The staging name is a link to a folder with something in it. Clearing it has to remove the link
// itself: following it would delete precious/keep, which is what the test looks for after the
// prepare and again after the recovery.
TEST(Mover, AStaleStagingFolderIsRemovedAsTheEntryItIs) {
    Card c;
    put(c.books / "a.epub", "a");
    put(c.dir / "precious/keep", "k");
    ::symlink((c.dir / "precious").c_str(), (c.data / ".files-relocation-preparing").c_str());
    ASSERT_TRUE(rl::prepare_move(c.data, c.books / "a.epub", c.books / "b.epub"));
    EXPECT_EQ(slurp(c.dir / "precious/keep"), "k");
    // The same at the discard: the book never moved, the journal goes.
    ::symlink((c.dir / "precious").c_str(), (c.data / ".files-relocation-preparing").c_str());
    ASSERT_TRUE(rl::recover(c.data));
    EXPECT_EQ(slurp(c.dir / "precious/keep"), "k");
    EXPECT_FALSE(fs::exists(c.data / ".files-relocation"));
}

TEST(Mover, SizeLimits) {
    Card c;
    fs::create_directories(c.books / "big");
    // 9999 files in one folder still pass, and the one added below is refused.
    for (int i = 0; i < 9999; ++i) put(c.books / "big" / std::to_string(i), "");
    std::vector<fs::path> items;
    std::size_t counter = 0;
    EXPECT_TRUE(rl::collect_files(c.books / "big", 0, items, counter));
    EXPECT_EQ(items.size(), 9999u);
    put(c.books / "big/one-more", "");
    // The caller owns both the list and the counter and resets them before the next walk, so that
    // an earlier result does not count towards the limit.
    items.clear();
    counter = 0;
    EXPECT_EQ(rl::collect_files(c.books / "big", 0, items, counter).error().message,
              "That folder is too large to move safely");

    fs::path deep = c.books / "deep";
    // 63 nested folders put f at level 64 below deep. The file added later, inside one more d, is
    // at level 65 and makes the walk fail.
    for (int i = 0; i < 63; ++i) deep /= "d";
    put(deep / "f", "");
    items.clear();
    counter = 0;
    EXPECT_TRUE(
        rl::collect_files(c.books / "deep", 0, items, counter));  // the file sits 64 levels below, the deepest allowed
    put(deep / "d/f", "");
    items.clear();
    counter = 0;
    EXPECT_FALSE(rl::collect_files(c.books / "deep", 0, items, counter));
}

TEST(Mover, WriteNewFileNeverReplaces) {
    TempDir d;
    ASSERT_TRUE(rl::write_new_file(d / "f", "one"));
    // The second write must fail and also leave the first content whole, so opening the file may
    // not truncate it.
    EXPECT_FALSE(rl::write_new_file(d / "f", "two"));
    EXPECT_EQ(slurp(d / "f"), "one");
}
