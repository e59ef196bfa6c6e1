/*
 * Checks the sleep-picture helpers against small files laid out in a fresh temporary folder. A
 * record holds the SHA-256 hex of a picture's path, so the lookup test stores identity() of a file
 * and asks last_shown() to turn it back into a path. Prepared copies are judged twice, by name and
 * by content, and stamps are compared with a hash put together by hand. The ordering test touches
 * no files, and the write test ends by listing its folder to show what was left behind.
 */
#include "velmar_ui/services/sleepimages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_formats/sha256.h"

namespace {

namespace si = velmar_ui::sleepimages;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

// The 32 letters make the upper-cased form a different string, and 32 + 32 gives exactly 64
// digits.
const std::string kHex64 = std::string(32, 'a') + std::string(32, '0');

TEST(SleepImages, WhichFilesArePictures) {
    for (const char* yes : {"a.png", "b.JPG", "c.Png", "d.jpeg", "e.pgm", "x.y.JpEg"})
        EXPECT_TRUE(si::is_picture_name(yes)) << yes;
    // The last extension alone counts, and it needs a name in front of it: ".png" is a name
    // without an extension.
    for (const char* no : {"a.gif", "b.webp", ".png", "png", "a.png.txt", "a."})
        EXPECT_FALSE(si::is_picture_name(no)) << no;
}

TEST(SleepImages, RecordsAreExactlySixtyFourHexDigits) {
    TempDir dir;
    spill(dir / "r", kHex64);
    EXPECT_EQ(si::read_id(dir / "r"), kHex64);
    // Nothing is trimmed: the line end makes 65 bytes, and the record is refused.
    spill(dir / "r", kHex64 + "\n");
    EXPECT_EQ(si::read_id(dir / "r"), std::nullopt);
    std::string upper = kHex64;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    spill(dir / "r", upper);
    EXPECT_EQ(si::read_id(dir / "r"), upper);  // kept as stored
    // Dropping one digit and adding "g" keeps the length at 64, so the refusal comes from the
    // character and not from the length.
    spill(dir / "r", kHex64.substr(1) + "g");
    EXPECT_EQ(si::read_id(dir / "r"), std::nullopt);
    EXPECT_EQ(si::read_id(dir / "missing"), std::nullopt);
    EXPECT_EQ(si::read_id(dir.path), std::nullopt);
}

TEST(SleepImages, LastShownFindsThePictureByTheIdentityOfItsPath) {
    TempDir dir;
    const auto P = dir / "pictures";
    const auto W = P / ".orvell-sleep";
    std::filesystem::create_directories(W);
    spill(P / "a.png", "x");
    spill(P / "b.JPG", "y");
    std::filesystem::create_directories(P / "sub");
    spill(P / "sub" / "c.png", "z");
    std::filesystem::create_symlink(P / "a.png", P / "link.png");

    EXPECT_EQ(si::last_shown(P, W).kind, si::LastShown::Kind::Nothing);  // no record yet

    // The identity hashes the path text as given, so the contents "x" and "y" play no part in it.
    EXPECT_EQ(si::identity(P / "b.JPG"), orvell_formats::sha256::hex((P / "b.JPG").string()));
    spill(W / "last", si::identity(P / "b.JPG"));
    auto found = si::last_shown(P, W);
    EXPECT_EQ(found.kind, si::LastShown::Kind::Found);
    EXPECT_EQ(found.path, P / "b.JPG");

    // Neither a symbolic link nor a picture in a sub-folder counts.
    for (auto p : {P / "link.png", P / "sub" / "c.png"}) {
        // Both records are well formed, so Nothing means that no candidate matched. If the link
        // were resolved to a.png before hashing, its record would find a.png here.
        spill(W / "last", si::identity(p));
        EXPECT_EQ(si::last_shown(P, W).kind, si::LastShown::Kind::Nothing) << p;
    }
    // Capital letters make a valid record that matches nothing.
    std::string upper = si::identity(P / "a.png");
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    spill(W / "last", upper);
    EXPECT_EQ(si::last_shown(P, W).kind, si::LastShown::Kind::Nothing);
    // A record with a line end is no record.
    spill(W / "last", si::identity(P / "a.png") + "\n");
    EXPECT_EQ(si::last_shown(P, W).kind, si::LastShown::Kind::Nothing);

    // A valid record goes back first, so the absent folder is the one thing wrong; that gives
    // Unreadable and not Nothing.
    spill(W / "last", si::identity(P / "a.png"));
    EXPECT_EQ(si::last_shown(dir / "gone", W).kind, si::LastShown::Kind::Unreadable);
}

TEST(SleepImages, PreparedNames) {
    // 32 + 26 + 6 characters make 64. Upper-case digits are accepted in the name, while the
    // extension has to be lower-case.
    std::string upper_af = std::string(32, 'A') + std::string(26, 'F') + "012345";
    EXPECT_TRUE(si::is_prepared("/w/" + kHex64 + ".pgm"));
    EXPECT_TRUE(si::is_prepared(upper_af + ".pgm"));
    EXPECT_FALSE(si::is_prepared(kHex64 + ".PGM"));
    EXPECT_FALSE(si::is_prepared(kHex64.substr(1) + ".pgm"));
    EXPECT_FALSE(si::is_prepared(kHex64.substr(1) + "g.pgm"));
    EXPECT_FALSE(si::is_prepared(kHex64 + ".tmp"));
    EXPECT_FALSE(si::is_prepared(kHex64));
}

TEST(SleepImages, CompletePreparedCopies) {
    TempDir dir;
    // One byte for each of the 1264 x 1680 pixels, 2,123,520 in all; the copy below that lacks one
    // of them is incomplete.
    const std::string pixels(1264u * 1680u, '\x80');
    spill(dir / "ok.pgm", "P5\n1264 1680\n255\n" + pixels);
    EXPECT_TRUE(si::is_complete_pgm(dir / "ok.pgm"));
    spill(dir / "short.pgm", "P5\n1264 1680\n255\n" + pixels.substr(1));
    EXPECT_FALSE(si::is_complete_pgm(dir / "short.pgm"));
    spill(dir / "turned.pgm", "P5\n1680 1264\n255\n" + pixels);  // right length, height first
    EXPECT_FALSE(si::is_complete_pgm(dir / "turned.pgm"));
    EXPECT_FALSE(si::is_complete_pgm(dir / "missing.pgm"));
}

TEST(SleepImages, StampsFollowPathSizeAndTime) {
    TempDir dir;
    auto sized = [&](const char* name, off_t size) {
        // ftruncate sets the length without writing data, so even the 32 MiB file is made at once.
        const auto p = dir / name;
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return p;
    };
    // 33554432 is 32 x 1024 x 1024, and the limit is inclusive: one byte more and there is no
    // stamp.
    const auto limit = sized("limit.jpg", 33554432);
    EXPECT_TRUE(si::file_stamp(limit).has_value());
    EXPECT_FALSE(si::file_stamp(sized("over.jpg", 33554433)).has_value());
    EXPECT_FALSE(si::file_stamp(dir / "missing.jpg").has_value());

    const auto p = sized("a.png", 10);
    // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
    // time, which goes into the stamp.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    // Seconds and nanoseconds are joined into one count: 1700000000 s and 123456789 ns become
    // 1700000000123456789.
    const std::string want = orvell_formats::sha256::hex("v2:" + p.string() + ":10:1700000000123456789");
    EXPECT_EQ(si::file_stamp(p), want);
    const struct timespec later[2] = {{0, UTIME_OMIT}, {1700000001, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), later, 0), 0);
    EXPECT_NE(si::file_stamp(p), want);

    const auto stamp = si::file_stamp(p);
    const auto id = si::identity(p);
    // A rename keeps size and modification time, so a changed stamp can come from the path alone.
    std::filesystem::rename(p, dir / "b.png");
    EXPECT_NE(si::file_stamp(dir / "b.png"), stamp);
    EXPECT_NE(si::identity(dir / "b.png"), id);

    const struct timespec before_1970[2] = {{0, UTIME_OMIT}, {-5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "b.png").c_str(), before_1970, 0), 0);
    EXPECT_FALSE(si::file_stamp(dir / "b.png").has_value());
}

TEST(SleepImages, OrderWrapsAroundThePivot) {
    using P = std::filesystem::path;
    auto sorted = [](std::optional<P> pivot) {
        std::vector<P> v{"/p/c.png", "/p/a.png", "/p/b.png"};
        std::sort(v.begin(), v.end(), [&](const P& x, const P& y) { return si::compare_paths(x, y, pivot) < 0; });
        return v;
    };
    EXPECT_EQ(sorted(std::nullopt), (std::vector<P>{"/p/a.png", "/p/b.png", "/p/c.png"}));
    // Paths after the pivot come first, then the order wraps to the start, and the pivot itself
    // comes last.
    EXPECT_EQ(sorted(P("/p/b.png")), (std::vector<P>{"/p/c.png", "/p/a.png", "/p/b.png"}));
    EXPECT_EQ(sorted(P("/p/c.png")), (std::vector<P>{"/p/a.png", "/p/b.png", "/p/c.png"}));
    // The pivot need not be in the list: "b2.png" sorts between b.png and c.png, so c leads again.
    EXPECT_EQ(sorted(P("/p/b2.png")), (std::vector<P>{"/p/c.png", "/p/a.png", "/p/b.png"}));
    // Component by component: the folder "a" sorts before "a-b", whatever follows.
    EXPECT_TRUE(si::compare_paths("/p/a/z", "/p/a-b", std::nullopt) < 0);
}

TEST(SleepImages, WriteNewReplacesARecordThroughItsTemporary) {
    TempDir dir;
    ASSERT_TRUE(si::write_new(dir / "last", kHex64).has_value());
    EXPECT_EQ(slurp(dir / "last"), kHex64);
    EXPECT_FALSE(std::filesystem::exists(dir / "last.new"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "last").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    ASSERT_TRUE(si::write_new(dir / "x.pgm", "abc").has_value());
    EXPECT_EQ(slurp(dir / "x.pgm"), "abc");

    // The rename fails (a non-empty folder stands where the record goes):
    // the record is unchanged and the write's temporary goes with it.
    std::filesystem::create_directories(dir / "current" / "inside");
    auto failed = si::write_new(dir / "current", kHex64);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "current"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted before comparing; a leftover
    // "current.new" would show up here.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"current", "last", "x.pgm"}));
}

}  // namespace
