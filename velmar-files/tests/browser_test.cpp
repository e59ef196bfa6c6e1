/*
 * Exercises the folder browser on real temporary directories: how a folder is read into sorted
 * rows, paged, described, walked up and down, and compared between two moments. Most tests build a
 * tree, make a Browser on it, change its public fields directly and then call reread, because
 * entries, page, notice and mounted reflect the disk only as of the last reading. Whether the root
 * came from the environment matters throughout, since it decides both the "Books" or "Card" label
 * and whether .sdr folders are hidden.
 */
#include "game/browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace vf = velmar_files;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::TempDir;

namespace {

std::vector<std::string> names(const vf::Browser& b) {
    std::vector<std::string> out;
    for (const auto& e : b.entries) out.push_back(e.name);
    return out;
}

// Sets access and modification time to the same whole second. With AT_SYMLINK_NOFOLLOW a link
// would itself be stamped, not its target.
void set_mtime(const fs::path& p, time_t t) {
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

TEST(Browser, OrderHiddenNamesAndCompanions) {
    TempDir d;
    // The names probe the edges of each rule: fsck.rec and FSCK0001.REC are hidden whatever their
    // case, while FSCK without the ending and notes.rec without the prefix stay listed.
    for (const char* f : {"Apple.txt", "a.txt", "A.txt", ".hidden", "FSCK0001.REC", "fsck.rec", "FSCK", "notes.rec",
                          "\xc3\x89t\xc3\xa9.epub", "Book.epub"}) {
        put(d / f, "x");
    }
    for (const char* f : {"Zeta", "alpha", "Book.sdr"}) fs::create_directories(d / f);
    put(d / "bad\xff", "x");
    ::symlink("/etc", (d / "out-link").c_str());

    auto card = vf::make_browser(d.path);  // a root from the environment
    std::vector<std::string> lines;
    lines = orvell_testing::said([&] { vf::reread(card); });
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-launcher2: library: skipping a name in " + d.path.native() +
                                               " that is not valid UTF-8"}));
    // Folders come first, then files, each sorted without regard to case. Names equal but for case
    // fall back to byte order, so A.txt precedes a.txt, and the accented name sorts after the
    // ASCII ones.
    EXPECT_EQ(names(card), (std::vector<std::string>{"alpha", "Zeta", "A.txt", "a.txt", "Apple.txt", "Book.epub",
                                                     "FSCK", "notes.rec", "out-link", "\xc3\x89t\xc3\xa9.epub"}));
    EXPECT_FALSE(card.entries[8].is_folder);  // the link is a file row
    card.show_hidden = true;
    vf::reread(card);
    // Showing hidden names brings back Book.sdr, .hidden and both fsck records, but not the name
    // with invalid UTF-8. The dot sorts before the digit 0, so fsck.rec precedes FSCK0001.REC.
    EXPECT_EQ(names(card), (std::vector<std::string>{"alpha", "Book.sdr", "Zeta", ".hidden", "A.txt", "a.txt",
                                                     "Apple.txt", "Book.epub", "FSCK", "fsck.rec", "FSCK0001.REC",
                                                     "notes.rec", "out-link", "\xc3\x89t\xc3\xa9.epub"}));

    // The card's own root keeps its companions: only a Books root hides them.
    TempDir m;
    put(m / "mounts", "/dev/mmcblk0p3 " + d.path.native() + " vfat rw 0 0\n");
    auto plain = vf::make_browser(std::nullopt, m / "mounts");
    EXPECT_FALSE(plain.mounted);  // the default root is /mnt/onboard, not listed
    // Root and folder move together to the path listed in the mounts file; mounted turns true only
    // once reread has looked it up there.
    plain.root = d.path;
    plain.folder = d.path;
    vf::reread(plain);
    EXPECT_TRUE(plain.mounted);
    EXPECT_EQ(plain.entries[1].name, "Book.sdr");
}

TEST(Browser, PagesAndTexts) {
    TempDir d;
    for (int i = 0; i < 9; ++i) put(d / ("f" + std::to_string(i)), "");
    auto b = vf::make_browser(d.path);
    EXPECT_EQ(vf::pages(b), 2u);
    b.page = 1;
    // Nine files fill two pages of eight. Removing one leaves a single page, so reread must pull
    // page 1 back to 0 or the view would point past the end.
    fs::remove(d / "f8");
    vf::reread(b);
    EXPECT_EQ(b.page, 0u);
    EXPECT_EQ(vf::page_count(0), 1u);
    EXPECT_EQ(vf::page_count(16), 2u);
    EXPECT_EQ(vf::page_count(17), 3u);

    // Units are decimal, and kilobytes are cut rather than rounded: 1999 gives 1 KB and 999999
    // stays at 999 KB instead of becoming 1000 KB.
    const std::pair<std::uint64_t, std::string> sizes[] = {
        {0, "0 bytes"},     {1, "1 byte"},       {999, "999 bytes"},    {1999, "1 KB"},
        {999999, "999 KB"}, {1240000, "1.2 MB"}, {3000000000, "3.0 GB"}};
    for (const auto& [n, text] : sizes) EXPECT_EQ(vf::size_text(n), text) << n;
    EXPECT_EQ(vf::date_text(0), "");
    // This is 23:59:59 UTC on the leap day; one second more would be 1 March. A time of 0 means
    // unknown and gives no text.
    EXPECT_EQ(vf::date_text(1709251199), "2024-02-29");
    EXPECT_EQ(vf::detail_text({1240000, 0, "Book.EPUB", false}), "EPUB \u00B7 1.2 MB");
    // A leading dot does not start an extension and a trailing dot leaves an empty one, so in both
    // cases only the size remains.
    EXPECT_EQ(vf::detail_text({5, 0, ".profile", false}), "5 bytes");
    EXPECT_EQ(vf::detail_text({5, 0, "trailing.", false}), "5 bytes");
    EXPECT_EQ(vf::detail_text({0, 0, "x.y", true}), "FOLDER");
}

TEST(Browser, DetailsAndLocations) {
    TempDir d;
    put(d / "Novels/old.epub", "12345");
    set_mtime(d / "Novels/old.epub", 0);
    fs::create_directories(d / "Novels/Empty");
    auto b = vf::make_browser(std::nullopt);
    b.root = d.path;
    b.folder = d / "Novels";
    vf::read_folder(b, true);
    using Rows = std::vector<vf::DetailRow>;
    EXPECT_EQ(vf::details_rows(b, 1), (Rows{{"KIND", "EPUB file"},
                                            {"SIZE", "5 bytes"},
                                            {"MODIFIED", "The card does not say"},
                                            {"WHERE", "Card/Novels"}}));
    EXPECT_EQ(vf::details_rows(b, 0)[0].value, "Folder");
    EXPECT_EQ(vf::details_rows(b, 0)[1].value, "Not counted");
    // Novels holds two rows, Empty at 0 and old.epub at 1, so index 2 is past the end and yields
    // no details.
    EXPECT_TRUE(vf::details_rows(b, 2).empty());
    EXPECT_EQ(vf::location_text(b, d.path), "Card");
    EXPECT_EQ(vf::location_text(b, d / "Novels/Empty"), "Card/Novels/Empty");
    // A path outside the root is shown as it stands, without a label.
    EXPECT_EQ(vf::location_text(b, "/elsewhere"), "/elsewhere");
    b.root_from_env = true;
    EXPECT_EQ(vf::location_text(b, d / "Novels"), "Books/Novels");
}

TEST(Browser, UpDownAndTheRootsEdge) {
    TempDir outside, d;
    fs::create_directories(d / "a/b");
    fs::create_directories(outside / "secret");
    ::symlink(outside.path.c_str(), (d / "a/leave").c_str());
    put(d / "a/file", "x");
    auto b = vf::make_browser(d.path);
    EXPECT_FALSE(vf::go_up(b));  // at the root
    ASSERT_TRUE(vf::open_folder(b, "a"));
    EXPECT_EQ(b.folder, d / "a");
    // The link sits inside the root but resolves outside it, so opening fails, a notice is set and
    // the current folder stays where it was.
    EXPECT_FALSE(vf::open_folder(b, "leave"));
    EXPECT_EQ(b.notice, "That folder cannot be opened from here.");
    EXPECT_FALSE(vf::open_folder(b, "file"));
    EXPECT_EQ(b.folder, d / "a");
    EXPECT_TRUE(vf::go_up(b));
    EXPECT_EQ(b.folder, d.path);

    EXPECT_TRUE(vf::inside_root(d.path, d.path));
    EXPECT_TRUE(vf::inside_root(d.path, d / "a/b"));
    EXPECT_FALSE(vf::inside_root(d.path, d / "a/leave/secret"));
    EXPECT_FALSE(vf::inside_root(d.path, d / "a/missing"));
    EXPECT_FALSE(vf::inside_root(d / "a", d / "a-sibling"));
    // The sibling has to exist, because a missing path is already refused. Its name begins with
    // the root's full text, so a plain string prefix test would wrongly accept it. It lies outside
    // the temporary folder and is therefore removed by hand.
    fs::create_directories(d.path.native() + "-sibling");
    EXPECT_FALSE(vf::inside_root(d.path, d.path.native() + "-sibling"));
    fs::remove(d.path.native() + "-sibling");

    // A root that goes away empties the list at the next reading.
    ASSERT_TRUE(vf::open_folder(b, "a"));
    fs::remove_all(d.path);
    vf::reread(b);
    EXPECT_FALSE(b.mounted);
    EXPECT_TRUE(b.entries.empty());
}

TEST(Browser, AFolderThatCannotBeListed) {
    // Permission bits do not stop root from listing a folder, so the expected error would never
    // appear.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempDir d;
    fs::create_directories(d / "locked");
    ::chmod((d / "locked").c_str(), 0);
    auto b = vf::make_browser(d.path);
    b.folder = d / "locked";
    vf::reread(b);
    EXPECT_EQ(b.notice, "Could not read this folder: Permission denied (os error 13)");
    EXPECT_TRUE(b.entries.empty());
    ::chmod((d / "locked").c_str(), 0755);
}

TEST(Browser, MoveTreeThreeLevelsDown) {
    TempDir d;
    fs::create_directories(d / "b/c/d/e");
    fs::create_directories(d / "A");
    fs::create_directories(d / ".hidden");
    fs::create_directories(d / "b/Book.sdr/x");
    auto b = vf::make_browser(d.path);
    b.folder = d / "b";
    vf::reread(b);
    std::vector<std::pair<std::string, bool>> rows;
    for (const auto& t : vf::move_tree(b)) rows.emplace_back(t.label, t.here);
    // The tree starts at the root even though b is the open folder, and marks b as here. Counting
    // b as level one, c and d are levels two and three, so e is left out.
    EXPECT_EQ(
        rows,
        (std::vector<std::pair<std::string, bool>>{
            {"Books", false}, {"Books/A", false}, {"Books/b", true}, {"Books/b/c", false}, {"Books/b/c/d", false}}));
    // No reread is needed in between: move_tree picks up the flag on its own, and the five rows
    // become seven.
    b.show_hidden = true;
    EXPECT_EQ(vf::move_tree(b).size(), 7u);  // Book.sdr and Book.sdr/x join; hidden names never do
}

TEST(Browser, SnapshotComparison) {
    TempDir d;
    auto b = vf::make_browser(d.path);
    const auto s0 = vf::snapshot(b);
    EXPECT_EQ(vf::compare(s0, vf::snapshot(b)), vf::Change::Unchanged);
    b.notice = "x";
    EXPECT_EQ(vf::compare(s0, vf::snapshot(b)), vf::Change::Changed);
    b.notice.clear();
    b.sheet.kind = vf::Sheet::Kind::Rename;
    const auto renaming = vf::snapshot(b);
    // Opening a sheet calls for the whole page, whereas a new notice alone counts as an ordinary
    // change.
    EXPECT_EQ(vf::compare(s0, renaming), vf::Change::WholePage);
    b.sheet.kind = vf::Sheet::Kind::NewFolder;
    EXPECT_EQ(vf::compare(renaming, vf::snapshot(b)), vf::Change::Changed);  // both are the name sheet
    // Clearing the sheet makes the generation the only difference from s0, which is enough to
    // count as changed.
    b.sheet = {};
    b.generation++;
    EXPECT_EQ(vf::compare(s0, vf::snapshot(b)), vf::Change::Changed);
    // The generation still differs here, so this also shows that a change of folder outranks it.
    b.folder = d / "sub";
    EXPECT_EQ(vf::compare(s0, vf::snapshot(b)), vf::Change::WholePage);
}
