/*
 * Checks the collections file and the rules for names and members: what a parse keeps, skips and
 * logs, the exact bytes a save writes, the errors of a failed save, and the results of creating,
 * renaming and removing. The file tests work in a temporary folder of their own, while the name
 * tests stay in memory.
 */
#include "velmar_launcher/collections.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace {

namespace fs = std::filesystem;
namespace col = velmar_launcher::collections;
using col::NameCheck;

// Compared byte for byte with the start of a saved file, so a change to the wording that save()
// writes has to be made here too.
const std::string kHeader =
    "# velmar-linux launcher: the collections you have made.\n"
    "#\n"
    "# One collection to a block. A line in square brackets is a collection's name,\n"
    "# the created= line under it is when it was made in seconds since the epoch,\n"
    "# and every line after that is the whole path of a book in it.\n"
    "#\n"
    "# A name is everything between the first [ and the last ] on the line, so a\n"
    "# name with brackets in it is kept as it is. A name cannot contain a newline,\n"
    "# because a line is what this file is made of.\n"
    "#\n"
    "# Safe to edit with the device off. The launcher writes this file whole, so an\n"
    "# edit made while it is running would go with the next save.\n";

TEST(CollectionsFile, ATolerantParseLogsWhatItSkips) {
    // One input holds all the tolerated oddities: lines before the first name, a CRLF ending,
    // padded values, a repeated path, an empty name, a repeated name and a time that is not a
    // number.
    const std::string text =
        "/books/early.epub\r\n"
        "created=5\n"
        "[Sci-Fi]\n"
        "created= 1700000000 \n"
        "/books/a.epub\n"
        "  /books/b.epub  \n"
        "/books/a.epub\n"
        "\n"
        "[]\n"
        "/books/dropped.epub\n"
        "[Sci-Fi]\n"
        "/books/second-block.epub\n"
        "[ spaced [x] ]\n"
        "created=soon\n"
        "/books/c.epub\n";
    col::Collections all;
    const auto said = orvell_testing::said([&] { all = col::parse(text); });
    // Two of the four bracketed lines survive. The empty name and the second Sci-Fi are dropped
    // along with the paths under them, so dropped.epub does not slip into the collection above it.
    ASSERT_EQ(all.items.size(), 2u);
    EXPECT_EQ(all.items[0], (col::Collection{1700000000, "Sci-Fi", {"/books/a.epub", "/books/b.epub"}}));
    // The name runs from the first [ to the last ] with its spaces kept, unlike a name given to
    // create(), which is trimmed. The unreadable time becomes 0 and the book after it is still
    // taken.
    EXPECT_EQ(all.items[1], (col::Collection{0, " spaced [x] ", {"/books/c.epub"}}));
    // The whole log is compared, so this also shows what is skipped in silence: the repeated path,
    // the empty name and created=soon. The carriage return is gone from the quoted path.
    EXPECT_EQ(said,
              (std::vector<std::string>{
                  "velmar-launcher2: library: \"collections.tab\" has \"/books/early.epub\" before any collection "
                  "name, so that line is ignored",
                  "velmar-launcher2: library: \"collections.tab\" has \"created=5\" before any collection name, "
                  "so that line is ignored",
                  "velmar-launcher2: library: \"collections.tab\" names the collection \"Sci-Fi\" twice, so the "
                  "second block is ignored"}));
}

TEST(CollectionsFile, SavedWholeAndReadBackByteForByte) {
    orvell_testing::TempDir dir;
    col::Collections all;
    ASSERT_EQ(all.create("  Holiday  ", 1700000000), NameCheck::Acceptable);
    ASSERT_EQ(all.create("Empty", 0), NameCheck::Acceptable);
    // A space and accented letters in a path must reach the file as they are, with no quoting or
    // escaping.
    ASSERT_TRUE(all.set_member("Holiday", "/books/a b.epub", true));
    ASSERT_TRUE(all.set_member("Holiday", "/books/\u00E9t\u00E9.fb2", true));
    // Neither data nor deeper exists yet, so the save has to make both folders.
    ASSERT_TRUE(col::save(all, dir / "data/deeper"));
    const std::string written = orvell_testing::slurp(dir / "data/deeper/collections.tab");
    EXPECT_EQ(written, kHeader +
                           "\n[Holiday]\ncreated=1700000000\n/books/a b.epub\n/books/\u00E9t\u00E9.fb2\n"
                           "\n[Empty]\ncreated=0\n");
    EXPECT_FALSE(fs::exists(dir / "data/deeper/collections.tab.new"));
    const auto back = col::parse(written);
    // Equal values alone would miss a difference in layout, so the parsed copy is also rendered
    // again and compared with the file.
    EXPECT_EQ(back, all);
    EXPECT_EQ(col::render(back), written);
}

TEST(CollectionsFile, SaveErrorsNameTheFileAndLeaveTheOldOne) {
    orvell_testing::TempDir dir;
    col::Collections all;
    all.create("A", 1);
    // A plain file used as a parent folder makes creating blocker/data fail, whichever user runs
    // the test.
    dir.file("blocker", "x");
    const auto no_folder = col::save(all, dir / "blocker/data");
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(no_folder.error().text().starts_with("cannot make " + (dir / "blocker/data").string() + ": "))
        << no_folder.error().text();

    // A folder standing where the file should be: the rename fails, the
    // temporary goes, the folder stays.
    fs::create_directories(dir / "data/collections.tab/inside");
    const auto no_rename = col::save(all, dir / "data");
    ASSERT_FALSE(no_rename);
    EXPECT_TRUE(
        no_rename.error().text().starts_with("cannot put " + (dir / "data/collections.tab").string() + " in place: "))
        << no_rename.error().text();
    EXPECT_FALSE(fs::exists(dir / "data/collections.tab.new"));
    EXPECT_TRUE(fs::is_directory(dir / "data/collections.tab/inside"));

    // Root can write to a folder whatever its mode bits say, so this save would succeed and the
    // case is left out for root.
    if (::geteuid() != 0) {
        fs::create_directories(dir / "locked");
        ::chmod((dir / "locked").c_str(), 0555);
        const auto no_write = col::save(all, dir / "locked");
        ASSERT_FALSE(no_write);
        EXPECT_TRUE(
            no_write.error().text().starts_with("cannot write " + (dir / "locked/collections.tab.new").string()));
        ::chmod((dir / "locked").c_str(), 0755);
    }
}

// Some names break two rules at once or sit right at a limit, so the table fixes the order of the
// checks as well as their results.
TEST(CollectionNames, ChecksInOrder) {
    col::Collections all;
    all.create("Taken", 0);
    struct Case {
        std::string name;
        NameCheck want;
    };
    const std::string long_name(255, 'x');
    std::string long_accented;
    // The limit counts characters and not bytes: these 255 letters take 510 bytes in UTF-8 and are
    // still accepted, while 256 plain letters are too long.
    for (int i = 0; i < 255; ++i) long_accented += "\u00E9";
    // Names are trimmed before they are compared, so " Taken " clashes, but case matters and
    // "taken" does not. The last name has 256 characters, one of them a control character, and
    // gives TooLong because length is checked first. U+0085 is a control character outside ASCII,
    // so testing single bytes below 0x20 would not find it.
    for (const Case& c : {Case{"   ", NameCheck::Empty}, Case{"", NameCheck::Empty}, Case{" Taken ", NameCheck::Taken},
                          Case{"taken", NameCheck::Acceptable}, Case{long_name, NameCheck::Acceptable},
                          Case{long_name + "y", NameCheck::TooLong}, Case{long_accented, NameCheck::Acceptable},
                          Case{"a\tb", NameCheck::BadCharacter}, Case{"a\u0085b", NameCheck::BadCharacter},
                          Case{"a\x7f", NameCheck::BadCharacter}, Case{long_name + "\x01", NameCheck::TooLong}}) {
        EXPECT_EQ(col::check_name(all, c.name), c.want) << c.name;
    }
    EXPECT_EQ(col::message(NameCheck::Taken), "There is already a collection with that name.");
    EXPECT_EQ(col::message(NameCheck::Empty), "A collection needs a name.");
}

TEST(CollectionNames, CreateRenameRemoveAndMembers) {
    col::Collections all;
    EXPECT_EQ(all.create(" Trip ", 7), NameCheck::Acceptable);
    EXPECT_EQ(all.items[0].name, "Trip");
    EXPECT_EQ(all.create("Trip", 8), NameCheck::Taken);
    all.create("Other", 0);
    // The trimmed name is the collection's own, which must not count as taken.
    EXPECT_EQ(all.rename("Trip", "  Trip  "), NameCheck::Acceptable);
    EXPECT_EQ(all.items[0].name, "Trip");
    EXPECT_EQ(all.rename("Trip", "Other"), NameCheck::Taken);
    EXPECT_EQ(all.rename("Trip", " Journey "), NameCheck::Acceptable);
    EXPECT_TRUE(all.find("Journey"));
    EXPECT_FALSE(all.find("Trip"));

    // set_member answers whether anything changed. Adding a path already there, naming an unknown
    // collection and removing an absent path therefore all give false.
    EXPECT_TRUE(all.set_member("Journey", "/b/x.epub", true));
    EXPECT_FALSE(all.set_member("Journey", "/b//x.epub", true));  // the same path, component by component
    EXPECT_FALSE(all.set_member("Nope", "/b/x.epub", true));
    EXPECT_FALSE(all.set_member("Journey", "/b/y.epub", false));
    EXPECT_TRUE(all.set_member("Journey", "/b/x.epub", false));
    // Taking out the last book leaves an empty collection behind; only remove() deletes it.
    EXPECT_TRUE(all.find("Journey")->members.empty());
    EXPECT_TRUE(all.remove("Journey"));
    EXPECT_FALSE(all.remove("Journey"));
    EXPECT_EQ(all.items.size(), 1u);
}

}  // namespace
