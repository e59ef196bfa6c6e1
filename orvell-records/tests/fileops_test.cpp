/*
 * Exercises renaming and deleting against real entries in a temporary folder. Both operations take
 * a stamp made earlier, which holds a size and a modification time, and refuse when the entry no
 * longer matches it, so a caller working from an old list cannot act on something that changed
 * since. The tests either stamp, alter the entry and then act, or stamp right before acting when
 * another rule is under test. Refusals are mostly compared as their message text, so a change of
 * wording fails here too.
 */
#include "orvell_records/fileops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvell_testing/files.h"

namespace fo = orvell_records::fileops;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

namespace {

// Stamps the entry right before renaming it, so an outdated stamp is not what a refusal here is
// about. A missing source ends as "no stamp" before the rename is tried.
std::string rename_text(const fs::path& folder, const std::string& from, const std::string& to) {
    auto s = fo::stamp(folder / from);
    if (!s) return "no stamp";
    auto r = fo::rename(folder, from, to, *s);
    return r ? "ok" : fo::rename_message(r.error());
}

}  // namespace

// Blankness is judged before the trailing space, so three spaces count as empty, while a leading
// space is allowed. Control characters are looked for in decoded text and not in single bytes:
// U+0085 is refused, yet the dash in the last row holds the bytes 0x80 and 0x94 and passes.
TEST(Fileops, NameRules) {
    const std::pair<std::string, std::string> cases[] = {
        {"   ", "A name cannot be empty."},
        {"", "A name cannot be empty."},
        {" lead", "ok"},
        {"book.epub", "ok"},
        {".profile", "A name starting with a dot would hide the file from this list."},
        {"trail.", "A name cannot end with a dot or a space."},
        {"trail ", "A name cannot end with a dot or a space."},
        {"a:b", "The card cannot store a name containing :"},
        {"a/b", "The card cannot store a name containing /"},
        {"why?", "The card cannot store a name containing ?"},
        {"tab\there", "A name cannot contain control characters."},
        {"next\xC2\x85line", "A name cannot contain control characters."},  // U+0085
        {"caf\xC3\xA9 \xE2\x80\x94 \xE6\x9B\xB8", "ok"},
    };
    for (const auto& [name, want] : cases) {
        auto r = fo::check_name(name);
        EXPECT_EQ(r ? "ok" : fo::rename_message(r.error()), want) << name;
    }
}

TEST(Fileops, StampIsTheEntryItself) {
    TempDir d;
    put(d / "big", std::string(5000, 'x'));
    ::symlink("big", (d / "link").c_str());
    fs::create_directories(d / "dir");
    struct stat st {};
    // lstat does not follow the link, so it gives the 3 bytes of the text "big" where stat would
    // give the target's 5000.
    ASSERT_EQ(::lstat((d / "link").c_str(), &st), 0);
    EXPECT_EQ(fo::stamp(d / "big")->size, 5000u);
    EXPECT_EQ(fo::stamp(d / "link")->size, static_cast<std::uint64_t>(st.st_size));  // the link's own length
    EXPECT_EQ(fo::stamp(d / "link")->modified, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
    // A folder's size is given as 0 whatever the filesystem reports for it.
    EXPECT_EQ(fo::stamp(d / "dir")->size, 0u);
    EXPECT_FALSE(fo::stamp(d / "missing"));
    // A link that leads nowhere still has a stamp of its own.
    ::symlink("nowhere", (d / "dangling").c_str());
    EXPECT_TRUE(fo::stamp(d / "dangling"));
}

TEST(Fileops, Rename) {
    TempDir d;
    put(d / "a.txt", "a");
    put(d / "Other.txt", "o");
    EXPECT_EQ(rename_text(d.path, "a.txt", "A.TXT"), "ok");  // only the case of its own name
    EXPECT_EQ(slurp(d / "A.TXT"), "a");
    // A case-sensitive filesystem would hold Other.txt and other.TXT side by side, so this refusal
    // needs a comparison that ignores case. The entry being renamed is left out of it, or a.txt to
    // A.TXT would clash with itself.
    EXPECT_EQ(rename_text(d.path, "A.TXT", "other.TXT"), "There is already something here with that name.");
    EXPECT_EQ(rename_text(d.path, "A.TXT", "A.TXT"), "ok");
    EXPECT_EQ(rename_text(d.path, "A.TXT", "b:c"), "The card cannot store a name containing :");
    EXPECT_TRUE(fs::exists(d / "A.TXT"));
    // The checks alone refuse in the same words and touch nothing.
    const auto checked = fo::check_rename(d.path, "A.TXT", "other.txt", *fo::stamp(d / "A.TXT"));
    ASSERT_FALSE(checked);
    EXPECT_EQ(fo::rename_message(checked.error()), "There is already something here with that name.");
    EXPECT_TRUE(fo::check_rename(d.path, "A.TXT", "fresh.txt", *fo::stamp(d / "A.TXT")));
    EXPECT_TRUE(fs::exists(d / "A.TXT"));
    EXPECT_FALSE(fs::exists(d / "fresh.txt"));

    // Stamps: a grown file, a file that went, a link row whose target changed.
    auto s = *fo::stamp(d / "A.TXT");
    // One byte becomes five, so the size gives the change away even when both writes fall within
    // the same second, the unit in which a stamp keeps time.
    put(d / "A.TXT", "grown");
    auto r = fo::rename(d.path, "A.TXT", "new", s);
    EXPECT_EQ(fo::rename_message(r.error()), "That file changed since the list was drawn. Nothing was renamed.");
    // The stamp belongs to another file, but a missing source is told apart from a changed one.
    EXPECT_EQ(fo::rename(d.path, "gone", "new", s).error().kind, fo::RenameError::Kind::Gone);
    ::symlink("Other.txt", (d / "link").c_str());
    auto ls = *fo::stamp(d / "link");
    // This alters the target only. The link's own stamp still fits, so the rename goes ahead and
    // the link text stays as it was.
    put(d / "Other.txt", "changed at the far end");
    EXPECT_TRUE(fo::rename(d.path, "link", "link2", ls));
    EXPECT_EQ(fs::read_symlink(d / "link2"), "Other.txt");

    // The clash scan passes over names that are not UTF-8; the rename's
    // last step still never replaces one.
    put(d / "\xff\xfe", "kept");
    EXPECT_EQ(rename_text(d.path, "link2", "link3"), "ok");
    EXPECT_EQ(rename_text(d.path, "link3", "\xff\xfe"), "There is already something here with that name.");
    EXPECT_EQ(slurp(d / "\xff\xfe"), "kept");
    // The refused rename must leave its source in place.
    EXPECT_TRUE(fs::is_symlink(d / "link3"));
    EXPECT_EQ(fo::rename_message({fo::RenameError::Kind::Io, 0, "Input/output error (os error 5)"}),
              "Could not rename it: Input/output error (os error 5)");
}

TEST(Fileops, DeleteDecidesByTheEntryItself) {
    TempDir d;
    fs::create_directories(d / "full/inner");
    fs::create_directories(d / "empty");
    ::symlink("full", (d / "to-full").c_str());
    put(d / "file", "12345");
    // Stamps at the moment of the call, so a refusal comes from what the entry is or holds, not
    // from its age.
    auto text = [&](const fs::path& p) {
        auto r = fo::delete_path(p, *fo::stamp(p));
        return r ? std::string("ok") : fo::debug_text(r.error()) + ": " + fo::delete_message(r.error());
    };
    EXPECT_EQ(text(d / "to-full"), "ok");  // the link goes, the folder stays
    EXPECT_TRUE(fs::exists(d / "full/inner"));
    // An empty subfolder is enough to count as contents.
    EXPECT_EQ(text(d / "full"), "NotEmpty: That folder still has things in it.");
    EXPECT_EQ(text(d / "empty"), "ok");
    EXPECT_FALSE(fs::exists(d / "empty"));

    auto s = *fo::stamp(d / "file");
    // Growing from 5 bytes to 6 makes the stamp held in s outdated.
    put(d / "file", "123456");
    auto r = fo::delete_path(d / "file", s);
    EXPECT_EQ(fo::delete_message(r.error()), "That file changed since the list was drawn. Nothing was deleted.");
    EXPECT_EQ(slurp(d / "file"), "123456");
    EXPECT_EQ(fo::debug_text(fo::delete_path(d / "nope", s).error()), "Gone");
    // With a fresh stamp the same file can be deleted.
    EXPECT_EQ(text(d / "file"), "ok");
}
