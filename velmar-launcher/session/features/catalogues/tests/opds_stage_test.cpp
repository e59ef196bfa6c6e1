// Download stages: the folder and its locked owner file, and the clean-up
// that removes only what is provably abandoned (a stage name, a real
// folder, an owner that is a plain file, unlocked, holding exactly the
// marker line), checked against util-linux flock holding a stage from
// another process.
#include "features/catalogues/opds/stage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/must.h"

namespace {

namespace fs = std::filesystem;
namespace opds = velmar_launcher::opds;
namespace child = orvell_platform_linux::child;
using orvell_testing::put;
using orvell_testing::slurp;

constexpr std::string_view kMarker = "Orvell catalogue stage v1\n";

// A stage as an interrupted session leaves it: made, then let go.
fs::path left_behind(const fs::path& books, std::uint64_t a, std::uint64_t b) {
    auto stage = opds::make_stage(books, a, b);
    EXPECT_TRUE(stage) << stage.error().text();
    return stage ? stage->path() : fs::path();
}

TEST(Stage, NamesAreDigitsDashDigits) {
    const std::pair<const char*, bool> cases[] = {
        {".opds-1-2", true},   {".opds-1735689600123456789-4242", true},
        {".opds--2", false},   {".opds-1-", false},
        {".opds-12", false},   {".opds-1-2x", false},
        {".opds-a-1", false},  {".opds-1-2-3", false},
        {".opds-+1-2", false}, {"opds-1-2", false},
        {".OPDS-1-2", false},  {".opds-1-2 ", false},
    };
    for (const auto& [name, stage] : cases) EXPECT_EQ(opds::is_stage_name(name), stage) << name;
}

TEST(Stage, MadeWithTheMarkerLockedAndFlushed) {
    orvell_testing::TempDir dir;
    const mode_t mask = ::umask(022);
    auto stage = opds::make_stage(dir.path, 77, 12);
    ::umask(mask);
    ASSERT_TRUE(stage) << stage.error().text();
    EXPECT_EQ(stage->path(), dir / ".opds-77-12");
    EXPECT_EQ(slurp(stage->path() / ".owner"), kMarker);
    EXPECT_EQ(kMarker.size(), 26u);
    struct stat st {};
    ASSERT_EQ(::stat(stage->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((stage->path() / ".owner").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // Locked by this stage: another open of the owner cannot take it, and
    // says why.
    const int other = ::open((stage->path() / ".owner").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    auto refused = opds::try_lock_owner(other);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), EWOULDBLOCK);
    EXPECT_EQ(opds::try_lock_owner(-1).error(), EBADF);

    // Dropping the record lets go of the lock, not of the folder.
    const fs::path kept = stage->path();
    stage = std::unexpected(orvell_platform::Error::other("dropped"));
    EXPECT_TRUE(opds::try_lock_owner(other));
    ::close(other);
    EXPECT_TRUE(fs::is_directory(kept));
}

TEST(Stage, AFailedMakeLeavesNothing) {
    orvell_testing::TempDir dir;
    ASSERT_TRUE(opds::make_stage(dir.path, 5, 6));
    auto again = opds::make_stage(dir.path, 5, 6);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, orvell_platform::ErrorKind::AlreadyExists);
    EXPECT_EQ(slurp(dir / ".opds-5-6/.owner"), kMarker);  // the first one untouched

    auto nowhere = opds::make_stage(dir / "no-such-books", 1, 1);
    ASSERT_FALSE(nowhere);
    EXPECT_FALSE(fs::exists(dir / "no-such-books"));

    // A name that is taken by a file: neither the file nor a folder changes.
    put(dir / ".opds-8-8", "a file");
    EXPECT_FALSE(opds::make_stage(dir.path, 8, 8));
    EXPECT_EQ(slurp(dir / ".opds-8-8"), "a file");
}

TEST(Stage, TheCleanUpRemovesOnlyProvablyAbandonedStages) {
    orvell_testing::TempDir dir;
    const fs::path books = dir / "books";
    fs::create_directories(books);
    const fs::path outside = dir / "outside";
    put(outside / "keep.epub", "not in Books");

    struct Case {
        std::string what;
        std::function<fs::path()> make;  // the path that must be gone or stay
        bool removed;
    };
    std::vector<opds::Stage> live;
    const Case cases[] = {
        {"a stage whose session ended",
         [&] {
             const fs::path s = left_behind(books, 1, 1);
             put(s / "book.epub", "half a book");
             fs::create_directories(s / "deep/er");
             put(s / "deep/er/x", "x");
             return s;
         },
         true},
        {"one digit on each side", [&] { return left_behind(books, 2, 3); }, true},
        {"a link inside leads out of Books and only the link goes",
         [&] {
             const fs::path s = left_behind(books, 4, 4);
             fs::create_directory_symlink(outside, s / "out");
             return s;
         },
         true},
        {"the marker line twice",
         [&] {
             const fs::path s = left_behind(books, 5, 5);
             put(s / ".owner", std::string(kMarker) + std::string(kMarker));
             return s;
         },
         false},
        {"the marker without its line end",
         [&] {
             const fs::path s = left_behind(books, 6, 6);
             put(s / ".owner", kMarker.substr(0, 25));
             return s;
         },
         false},
        {"the marker and one more byte",
         [&] {
             const fs::path s = left_behind(books, 7, 7);
             put(s / ".owner", std::string(kMarker) + "x");
             return s;
         },
         false},
        {"an owner that links to a valid owner",
         [&] {
             const fs::path s = left_behind(books, 8, 8);
             put(dir / "owner-elsewhere", kMarker);
             fs::remove(s / ".owner");
             fs::create_symlink(dir / "owner-elsewhere", s / ".owner");
             return s;
         },
         false},
        {"no owner file",
         [&] {
             fs::create_directories(books / ".opds-9-9");
             put(books / ".opds-9-9/notes.txt", "somebody's folder");
             return books / ".opds-9-9";
         },
         false},
        {"an owner that is a folder",
         [&] {
             fs::create_directories(books / ".opds-10-10/.owner");
             return books / ".opds-10-10";
         },
         false},
        {"a file named like a stage",
         [&] {
             put(books / ".opds-11-11", kMarker);
             return books / ".opds-11-11";
         },
         false},
        {"a link named like a stage to an abandoned stage",
         [&] {
             const fs::path target = left_behind(dir.path, 12, 12);
             fs::create_directory_symlink(target, books / ".opds-13-13");
             return target;
         },
         false},
        {"a name that is not a stage's",
         [&] {
             const fs::path s = left_behind(books, 14, 14);
             fs::rename(s, books / ".opds-14-14x");
             return books / ".opds-14-14x";
         },
         false},
        {"a stage this process still holds",
         [&] {
             live.push_back(orvell_testing::must(opds::make_stage(books, 15, 15), "the stage is made"));
             return live.back().path();
         },
         false},
    };
    std::vector<fs::path> paths;
    for (const auto& c : cases) paths.push_back(c.make());

    auto removed = opds::clean_stages(books);
    ASSERT_TRUE(removed) << removed.error().text();
    std::size_t want = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        want += cases[i].removed ? 1 : 0;
        EXPECT_EQ(fs::exists(fs::symlink_status(paths[i])), !cases[i].removed) << cases[i].what;
    }
    EXPECT_EQ(*removed, want);
    EXPECT_EQ(slurp(outside / "keep.epub"), "not in Books");
    EXPECT_EQ(slurp(dir / "owner-elsewhere"), kMarker);
    EXPECT_EQ(slurp(dir / ".opds-12-12/.owner"), kMarker);

    // Once this process lets its stage go, the next clean-up takes it.
    live.clear();
    EXPECT_EQ(opds::clean_stages(books), 1u);
    EXPECT_FALSE(fs::exists(paths.back()));
    EXPECT_EQ(opds::clean_stages(books), 0u);
}

TEST(Stage, ACleanUpOfAFolderThatCannotBeListedFails) {
    orvell_testing::TempDir dir;
    auto missing = opds::clean_stages(dir / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, orvell_platform::ErrorKind::NotFound);
    put(dir / "file", "x");
    EXPECT_FALSE(opds::clean_stages(dir / "file"));
}

// util-linux flock holds the owner of a stage from another process, as a
// download of another session would: kept while it holds, removed once it
// is gone.
TEST(Stage, AStageLockedByAnotherProcessSurvivesTheCleanUp) {
    if (!orvell_testing::have("flock")) GTEST_SKIP() << "util-linux flock is not installed";
    orvell_testing::TempDir dir;
    const fs::path stage = left_behind(dir.path, 20, 21);
    // --close: the lock is flock's own, not inherited by sleep, so it is
    // gone by the time flock has been waited for.
    child::Command plan{.argv = {"flock", "--exclusive", "--close", (stage / ".owner").string(), "sleep", "60"}};
    plan.out = child::Stream::Null;
    plan.err = child::Stream::Null;
    auto holder = child::start(plan);
    ASSERT_TRUE(holder) << holder.error().text();

    // Wait until flock holds it.
    const int probe = ::open((stage / ".owner").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < until) {
        if (::flock(probe, LOCK_EX | LOCK_NB) == 0) {
            ::flock(probe, LOCK_UN);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            held = errno == EWOULDBLOCK;
        }
    }
    ::close(probe);
    ASSERT_TRUE(held) << "flock never took the owner";

    EXPECT_EQ(opds::clean_stages(dir.path), 0u);
    EXPECT_TRUE(fs::exists(stage / ".owner"));

    holder->signal_group(SIGKILL);
    (void)holder->wait();
    // Once the holder is gone for the kernel too, its stage goes.
    const auto gone_until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t removed = 0;
    while (removed == 0 && std::chrono::steady_clock::now() < gone_until) {
        auto cleaned = opds::clean_stages(dir.path);
        ASSERT_TRUE(cleaned) << cleaned.error().text();
        removed = *cleaned;
        if (removed == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(removed, 1u);
    EXPECT_FALSE(fs::exists(stage));
}

}  // namespace
