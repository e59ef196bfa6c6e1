#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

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
    ASSERT_TRUE(files::write_whole(target, "x"));
    EXPECT_EQ(*files::read_whole(victim), "keep");
    EXPECT_EQ(*files::read_whole(target), "x");
    // A temporary used as given is made new: the link stays unfollowed.
    EXPECT_FALSE(files::write_whole(target, "y", {.temp_path = target.string() + ".new", .exclusive = true}));
    EXPECT_EQ(*files::read_whole(victim), "keep");
}

// Two processes saving one file at once, as two copies of a game on one
// save do, through each way of naming the temporary: every read of the
// file while they write, and after, is one writer's whole bytes, neither
// writer ever fails, and no temporary is left behind.
TEST(WriteWhole, TwoWritersAtOnceNeverTearTheFile) {
    struct Way {
        const char* name;
        files::WriteOptions options;
    };
    TempDir d;
    const Way ways[] = {{"the default suffix", {}},
                        {"a fixed temporary", {.temp_path = d.path / "save.tmp"}},
                        {"a unique suffix", {.temp_suffix = ""}}};
    const std::string texts[2] = {std::string(200000, 'a'), std::string(300000, 'b')};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const fs::path p = d.path / "game.save";
        ASSERT_TRUE(files::write_whole(p, texts[0]));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t writers[2];
        for (int i = 0; i < 2; ++i) {
            writers[i] = ::fork();
            ASSERT_GE(writers[i], 0);
            if (writers[i] == 0) {
                ::close(go[1]);
                char c;
                (void)::read(go[0], &c, 1);
                for (int n = 0; n < 150; ++n)
                    if (!files::write_whole(p, texts[i], way.options)) ::_exit(1);
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ::close(go[1]);  // both start at once
        int running = 2, reads = 0;
        while (running > 0) {
            auto back = files::read_whole(p);
            ASSERT_TRUE(back) << back.error().message;
            ASSERT_TRUE(*back == texts[0] || *back == texts[1]) << "a torn file of " << back->size() << " bytes";
            ++reads;
            for (pid_t& w : writers) {
                int status = 0;
                if (w > 0 && ::waitpid(w, &status, WNOHANG) == w) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
                    w = -1;
                    --running;
                }
            }
        }
        auto last = files::read_whole(p);
        ASSERT_TRUE(last);
        EXPECT_TRUE(*last == texts[0] || *last == texts[1]);
        EXPECT_GT(reads, 0);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(d.path)) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"game.save"});
    }
}

// The temporary of a target whose name is at the system's limit still fits.
// The temporary of a target whose name is at the system's limit still fits,
// cut between characters.
TEST(WriteWhole, ALongNameStillGetsATemporary) {
    TempDir d;
    std::string accented;
    while (accented.size() + 2 <= 250) accented += "\xC3\xA9";  // U+00E9, two bytes each
    for (const std::string& name : {std::string(255, 'n'), accented + ".epub"}) {
        const fs::path p = d.path / name;
        ASSERT_TRUE(files::write_whole(p, "long"));
        EXPECT_EQ(*files::read_whole(p), "long");
        EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
        fs::remove(p);
    }
    // The temporary's own name stays within the limit and whole UTF-8.
    auto staged = files::StagedFile::open(d.path / (accented + ".epub"));
    ASSERT_TRUE(staged);
    const std::string temp = fs::path(staged->temp_path()).filename();
    EXPECT_LE(temp.size(), 255u);
    EXPECT_TRUE(orvell_platform::text::is_valid_utf8(temp)) << temp;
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

// A caller that stopped a writer cleans up after it: what the killed
// writer left at its own temporary goes, whatever its process number, and
// the file, its neighbours and names that only look alike stay.
TEST(WriteWhole, TheTemporariesOfAStoppedWriterAreRemovedAndNothingElse) {
    TempDir d;
    const auto p = d.path / "cover";
    const std::string big(4 << 20, 'n');
    ASSERT_TRUE(files::write_whole(p, "old"));
    for (const files::WriteOptions& options :
         {files::WriteOptions{}, files::WriteOptions{.temp_path = d.path / "cover.new"}}) {
        bool left = false;
        for (int delay_us = 0; !left && delay_us < 200000; delay_us = delay_us * 2 + 100) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                for (;;) (void)files::write_whole(p, big, options);
            }
            ::usleep(static_cast<useconds_t>(delay_us));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            for (const auto& e : fs::directory_iterator(d.path))
                if (e.path().filename().string().ends_with(".new")) left = true;
        }
        // Stand-ins where the kill never caught a write in its midst.
        orvell_testing::spill(d.path / "cover.4242-7.new", "part");
        orvell_testing::spill(d.path / "cover.new", "part");
        for (const char* keep : {"cover.x-1.new", "covers.1-2.new", "cover.1-2.tmp", "other.1-2.new"})
            orvell_testing::spill(d.path / keep, "keep");
        files::remove_temporaries(p, options);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d.path)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"cover", "cover.1-2.tmp", "cover.x-1.new", "covers.1-2.new",
                                                   "other.1-2.new"}));
        for (const auto& n : names)
            if (n != "cover") fs::remove(d.path / n);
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

// A program whose save meets a failing call (the file's write or flush, the
// rename): it says so, the old file stays whole, and no temporary is left.
TEST(WriteWhole, AFailedCallInAnotherProgramLeavesTheOldFile) {
    if (!orvell_testing::have("strace") ||
        std::system("strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=1 true "
                    ">/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot inject faults here";
    const std::string program = ORVELL_WRITE_WHOLE;
    TempDir d, out;
    const fs::path p = d.path / "game.save";
    ASSERT_TRUE(files::write_whole(p, "the old game"));
    struct Fault {
        const char* call;
        const char* error;
        const char* said;
    } faults[] = {{"write", "ENOSPC", "No space left on device (os error 28)\n"},
                  {"fsync", "EIO", "Input/output error (os error 5)\n"},
                  {"rename", "EROFS", "Read-only file system (os error 30)\n"}};
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.call);
        const fs::path err = out.path / "said";
        const std::string cmd = "ASAN_OPTIONS=" + orvell_testing::sh(orvell_testing::asan_options_under_tracer()) +
                                " strace -f -qq -o /dev/null -e trace=" + f.call + " -e inject=" + f.call +
                                ":error=" + f.error + ":when=1 " + orvell_testing::sh(program) + " " +
                                orvell_testing::sh(p.string()) + " 'the new game' 2>" +
                                orvell_testing::sh(err.string());
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(orvell_testing::slurp(err), f.said);
        fs::remove(err);
        EXPECT_EQ(*files::read_whole(p), "the old game");
        EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
    }
    // Undisturbed, the same program replaces it.
    ASSERT_EQ(
        std::system((orvell_testing::sh(program) + " " + orvell_testing::sh(p.string()) + " 'the new game'").c_str()),
        0);
    EXPECT_EQ(*files::read_whole(p), "the new game");
}

// A writer killed in mid-save leaves its temporary; the next write there
// removes it and nothing else: not the temporary a live writer is making,
// not one whose writer holds its lock from another process namespace (its
// number dead here), not a person's file that looks like one, nor one that
// has an older writer's shape ("Report.{pid}-05.tmp" beside the books)
// unless it is of the file being written. Those older names go otherwise
// only when a program's start sweeps a folder of its own.
TEST(WriteWhole, TheNextStartSweepsWhatKilledWritersLeftAndNothingLive) {
    if (!orvell_testing::have("strace") ||
        std::system("strace -f -qq -o /dev/null -e inject=rename:signal=KILL:when=1 true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot inject faults here";
    const std::string program = ORVELL_WRITE_WHOLE;
    TempDir d, out;
    const fs::path p = d.path / "game.save";
    ASSERT_TRUE(files::write_whole(p, "the old game"));
    const auto names = [&] {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(d.path)) all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    };
    // Children that hold a temporary open and locked until they are killed:
    // a writer in its midst, and one from another namespace.
    std::vector<pid_t> holders;
    const auto hold = [&](const std::function<void()>& take) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            take();
            (void)!::write(ready[1], "x", 1);
            for (;;) ::pause();
        }
        holders.push_back(pid);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
    };
    hold([&] {
        static auto staged = files::StagedFile::open(d.path / "live.conf");
        if (!staged) ::_exit(1);
    });
    const auto live = names();
    ASSERT_EQ(live.size(), 2u);  // game.save and the live writer's temporary

    const std::string killed = "strace -f -qq -o /dev/null -e inject=rename:signal=KILL:when=1 " +
                               orvell_testing::sh(program) + " " + orvell_testing::sh(p.string()) + " 'the new game'";
    EXPECT_NE(std::system(killed.c_str()), 0);
    std::vector<std::string> left;
    for (const auto& n : names())
        if (n.starts_with("game.save.~")) left.push_back(n);
    ASSERT_EQ(left.size(), 1u) << "the kill left no temporary";

    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead);
    const std::string older = "cover." + gone + "-3.new";
    orvell_testing::spill(d.path / older, "an older writer's, or a person's");
    // An older writer's of the very file written: it goes with the first.
    orvell_testing::spill(d.path / ("game.save." + gone + "-2.new"), "an older writer's");
    const fs::path locked = d.path / ("notes.txt.~" + gone + "-1.new");
    orvell_testing::spill(locked, "another namespace's");
    hold([&] {
        const int fd = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    });
    const std::vector<std::string> people = {"Vol.1-2.epub", "Chapter." + gone + "-01.pdf",
                                             "x.~12a-1.new", "game.save.~" + gone + "-1.new.bak",
                                             "y." + gone + "-1.txt"};
    for (const auto& n : people) orvell_testing::spill(d.path / n, "a person's");

    const fs::path said = out.path / "said";
    ASSERT_EQ(std::system((orvell_testing::sh(program) + " " + orvell_testing::sh(p.string()) + " 'the new game' 2>" +
                           orvell_testing::sh(said.string()))
                              .c_str()),
              0);
    EXPECT_EQ(*files::read_whole(p), "the new game");
    EXPECT_EQ(orvell_testing::slurp(said), "orvell_write_whole: removed 2 temporary file(s) in " + d.path.string() +
                                               " that a writer stopped before its rename left behind\n");
    std::vector<std::string> kept = live;
    kept.push_back(locked.filename().string());
    kept.push_back(older);
    kept.insert(kept.end(), people.begin(), people.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(), kept);

    for (const pid_t h : holders) {
        ::kill(h, SIGKILL);
        ::waitpid(h, nullptr, 0);
    }
    // Their writers gone, a program's start sweeping its own folder takes
    // both, and the older name with them.
    EXPECT_EQ(files::sweep_temporaries(d.path), 3u);
    EXPECT_EQ(names().size(), 1u + people.size());
}

// A file staged piece by piece: nothing at its name until the commit, the
// old file whole meanwhile, and a staging dropped unfinished leaves no trace.
TEST(StagedFile, ReachesItsNameOnlyWhole) {
    TempDir d;
    const fs::path p = d.path / "book.epub";
    ASSERT_TRUE(files::write_whole(p, "old"));
    {
        auto staged = files::StagedFile::open(p, {.temp_path = d.path / ".book.epub.part"});
        ASSERT_TRUE(staged) << staged.error().message;
        ASSERT_TRUE(files::write_to(staged->fd(), "first half, "));
        EXPECT_EQ(*files::read_whole(p), "old");
        EXPECT_EQ(*files::read_whole(staged->temp_path()), "first half, ");
        ASSERT_TRUE(files::write_to(staged->fd(), "second half"));
        ASSERT_TRUE(staged->commit());
        EXPECT_FALSE(fs::exists(staged->temp_path()));
    }
    EXPECT_EQ(*files::read_whole(p), "first half, second half");
    std::string dropped;
    {
        auto staged = files::StagedFile::open(p);
        ASSERT_TRUE(staged);
        dropped = staged->temp_path();
        ASSERT_TRUE(files::write_to(staged->fd(), "never finished"));
    }
    EXPECT_FALSE(fs::exists(dropped));
    EXPECT_EQ(*files::read_whole(p), "first half, second half");
    // A received file that must not replace another: refused at the rename.
    auto other = files::StagedFile::open(p, {.no_replace = true});
    ASSERT_TRUE(other);
    ASSERT_TRUE(files::write_to(other->fd(), "mine"));
    files::WriteStep step{};
    auto r = other->commit(&step);
    ASSERT_FALSE(r);
    EXPECT_EQ(step, files::WriteStep::Rename);
    EXPECT_EQ(r.error().os_code, EEXIST);
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 1);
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
