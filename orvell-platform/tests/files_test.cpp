#include "orvell_platform/files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "orvell_testing/files.h"

namespace files = orvell_platform::files;
namespace fs = std::filesystem;
using orvell_testing::TempDir;

TEST(WriteWhole, ReplacesTheFileAndLeavesNoTemporary) {
    TempDir d;
    auto p = d.path / "state.conf";
    ASSERT_TRUE(files::write_whole(p, "first\n"));
    ASSERT_TRUE(files::write_whole(p, "second\n", {.mode = 0600}));
    auto back = files::read_whole(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "second\n");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(fs::exists(p.string() + ".new"));
}

TEST(WriteWhole, NoReplaceKeepsTheOtherWritersFileAndExclusiveKeepsItsTemporary) {
    TempDir d;
    auto p = d.file("note.md", "theirs");
    auto temp = d.path / ".t";
    files::WriteOptions keep{.temp_path = temp, .exclusive = true, .no_replace = true};
    files::WriteStep step = files::WriteStep::Temporary;
    auto r = files::write_whole(p, "mine", keep, &step);
    ASSERT_FALSE(r);
    EXPECT_EQ(step, files::WriteStep::Rename);
    EXPECT_NE(r.error().message.find("(os error 17)"), std::string::npos) << r.error().message;
    EXPECT_EQ(orvell_testing::slurp(p), "theirs");
    EXPECT_FALSE(fs::exists(temp));
    // A temporary name someone else holds is not truncated under them.
    d.file(".t", "held");
    EXPECT_FALSE(files::write_whole(d.path / "fresh.md", "mine", keep));
    EXPECT_EQ(orvell_testing::slurp(temp), "held");
    EXPECT_FALSE(fs::exists(d.path / "fresh.md"));
    fs::remove(temp);
    ASSERT_TRUE(files::write_whole(d.path / "fresh.md", "mine", keep));
    EXPECT_EQ(orvell_testing::slurp(d.path / "fresh.md"), "mine");
}

TEST(WriteWhole, ModeIsExactWhateverTheUmask) {
    TempDir d;
    mode_t old = ::umask(0077);
    auto r = files::write_whole(d.path / "shared", "x", {.mode = 0644});
    ::umask(old);
    ASSERT_TRUE(r);
    struct stat st {};
    ASSERT_EQ(::stat((d.path / "shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(WriteWhole, FailureLeavesTheOldFileAndReportsTheSystemError) {
    TempDir d;
    auto r = files::write_whole(d.path / "missing" / "f", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, orvell_platform::ErrorKind::NotFound);
    EXPECT_EQ(r.error().message, "No such file or directory (os error 2)");
}

TEST(WriteWhole, DoesNotFollowASymlinkedTemporary) {
    TempDir d;
    auto target = d.path / "f";
    auto victim = d.path / "victim";
    ASSERT_TRUE(files::write_whole(victim, "keep"));
    fs::create_symlink(victim, target.string() + ".new");
    EXPECT_FALSE(files::write_whole(target, "x"));
    EXPECT_EQ(*files::read_whole(victim), "keep");
}

TEST(WriteWhole, UniqueTemporaryForConcurrentWriters) {
    TempDir d;
    auto p = d.path / "f";
    ASSERT_TRUE(files::write_whole(p, "abc", {.temp_suffix = ""}));
    EXPECT_EQ(*files::read_whole(p), "abc");
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
}

TEST(WriteWhole, SaysWhichStepFailedAndHonoursAnExplicitTemporary) {
    TempDir d;
    auto target = d.path / "book.thumb.pgm";
    files::WriteStep step{};
    // A folder with something in it cannot be renamed over: the rename fails.
    fs::create_directories(target / "inside");
    auto r = files::write_whole(target, "x", {.temp_path = d.path / "book.thumb.new"}, &step);
    ASSERT_FALSE(r);
    EXPECT_EQ(step, files::WriteStep::Rename);
    EXPECT_FALSE(fs::exists(d.path / "book.thumb.new"));

    r = files::write_whole(d.path / "missing" / "f", "x", {}, &step);
    ASSERT_FALSE(r);
    EXPECT_EQ(step, files::WriteStep::Temporary);

    fs::remove_all(target);
    ASSERT_TRUE(files::write_whole(target, "P5", {.temp_path = d.path / "book.thumb.new"}, &step));
    EXPECT_EQ(*files::read_whole(target), "P5");
    EXPECT_FALSE(fs::exists(d.path / "book.thumb.new"));
}

// A writer killed at any moment leaves the old file or the new one whole.
TEST(WriteWhole, KilledWriterNeverLeavesAMix) {
    TempDir d;
    auto p = d.path / "f";
    const std::string old_text(100000, 'o');
    const std::string new_text(300000, 'n');
    for (int delay_us : {0, 50, 200, 1000, 3000}) {
        ASSERT_TRUE(files::write_whole(p, old_text));
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) (void)files::write_whole(p, new_text);
        }
        ::usleep(static_cast<useconds_t>(delay_us));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        auto back = files::read_whole(p);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == old_text || *back == new_text) << "size " << back->size();
    }
}

// Contents written in pieces: all of them land, and a piece that fails
// leaves the old file and no temporary, with the filler's own error.
TEST(WriteWhole, FilledInPiecesOrNotAtAll) {
    TempDir d;
    auto p = d.path / "index";
    ASSERT_TRUE(files::write_whole(p, "old\n"));
    auto pieces = [](int fd) -> orvell_platform::Status {
        for (std::string_view part : {"one ", "two\n"}) {
            if (auto st = files::write_to(fd, part); !st) return st;
        }
        return {};
    };
    ASSERT_TRUE(files::write_whole_with(p, pieces));
    EXPECT_EQ(*files::read_whole(p), "one two\n");

    auto broken = [](int fd) -> orvell_platform::Status {
        (void)files::write_to(fd, "half");
        return orvell_platform::fail(orvell_platform::ErrorKind::Other, "the pages ran out");
    };
    files::WriteStep step = files::WriteStep::Rename;
    auto failed = files::write_whole_with(p, broken, {}, &step);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "the pages ran out");
    EXPECT_EQ(step, files::WriteStep::Temporary);
    EXPECT_EQ(*files::read_whole(p), "one two\n");
    EXPECT_FALSE(fs::exists(p.string() + ".new"));
}

TEST(ReadWhole, RefusesFilesOverTheLimit) {
    TempDir d;
    ASSERT_TRUE(files::write_whole(d.path / "big", std::string(100, 'x')));
    auto r = files::read_whole(d.path / "big", 99);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, orvell_platform::ErrorKind::InvalidData);
    EXPECT_TRUE(files::read_whole(d.path / "big", 100));
}

// A pipe or a device where a settings file belongs is refused at once: the
// read runs in a child with five seconds to live, so a reader that waits on
// the pipe fails the test instead of holding it.
TEST(ReadWhole, RefusesWhatIsNoRegularFileWithoutWaiting) {
    TempDir d;
    ASSERT_EQ(::mkfifo((d.path / "pin.conf").c_str(), 0600), 0);
    for (const fs::path& p : {d.path / "pin.conf", fs::path("/dev/null")}) {
        SCOPED_TRACE(p.string());
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(5);
            auto r = files::read_whole(p);
            ::_exit(!r && r.error().text() == p.string() + " is not a regular file" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the read waited on " << p;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(MakeDirs, CreatesParentsWithTheMode) {
    TempDir d;
    auto p = d.path / "a" / "b" / "c";
    ASSERT_TRUE(files::make_dirs(p, 0700));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(files::make_dirs(p, 0700));
}
