/*
 * Drives the artwork queue in a temporary folder, with a test reader that acts on the text of the
 * book file and a clock that is moved by hand. A test writes books through Queue, passes them to
 * request, steps the work with poll or finish, and then looks at the files in the covers folder.
 * Cover names are built from the book's path, size and times, so changing a book changes the name
 * that is looked for. One test uses the real reader instead and has pamfile check its pictures.
 */
#include "velmar_launcher/artwork.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "library_fixtures.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "orvell_records/store.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launcher_test::FakeClock;
using velmar_launcher::artwork::art_path;
using velmar_launcher::artwork::Artwork;
using velmar_launcher::artwork::is_usable_cover;

// Takes its path by value, so the caller's path is not changed. The extension is given without a
// dot, since replace_extension adds one.
fs::path with_ext(fs::path p, const char* ext) {
    p.replace_extension(ext);
    return p;
}

// The member order matters. covers is built from dir, so dir comes first, and art is destroyed
// before the folder and the clock it still uses. The clock function holds this, so a Queue must
// stay where it was made.
struct Queue {
    orvell_testing::TempDir dir;
    FakeClock clock;
    fs::path covers = dir / "cache/home-art";
    std::optional<Artwork> art;

    explicit Queue(const fs::path& reader = launcher_test::standin_program()) {
        auto made = Artwork::make(covers, reader, [this] { return clock.now; });
        // Throwing makes the test fail at once with the reason, where going on would dereference
        // an empty art.
        if (!made) throw std::runtime_error(made.error().text());
        art.emplace(std::move(*made));
    }
    // A stand-in "book" whose content says what the stand-in does.
    fs::path book(const std::string& name, const std::string& behaviour) {
        return dir.file("books/" + name, behaviour + "\n");
    }
    // The name is worked out afresh on each call from the book as it is now. The book must exist,
    // because the optional is dereferenced unchecked.
    fs::path cover(const fs::path& book) const { return *art_path(covers, book); }
    // Polls until the queue is idle. The tests expect 1 when the batch brought at least one usable
    // cover, however many it brought, and 0 when it brought none.
    int finish() {
        return launcher_test::drive([&] { return art->poll(); }, [&] { return art->is_busy(); });
    }
};

// Rebuilds the expected name by hand: the digest of the full path, the size, then the seconds and
// nanoseconds of the modification and change times. The book holds the single letter x, hence the
// fixed -1- for its size.
TEST(ArtPath, NamesTheDigestAndTheFileFactsAndChangesWhenTheBookDoes) {
    orvell_testing::TempDir dir;
    const fs::path book = dir.file(".hidden title.epub", "x");
    const auto p = art_path(dir / "art", book);
    ASSERT_TRUE(p);
    struct stat st {};
    ASSERT_EQ(::stat(book.c_str(), &st), 0);
    const std::string expected = orvell_records::store::digest_of(book.native()) + "-1-" +
                                 std::to_string(st.st_mtim.tv_sec) + "-" + std::to_string(st.st_mtim.tv_nsec) + "-" +
                                 std::to_string(st.st_ctim.tv_sec) + "-" + std::to_string(st.st_ctim.tv_nsec) + ".pgm";
    EXPECT_EQ(p->filename().string(), expected);
    // A title that begins with a dot never names a hidden file.
    EXPECT_NE(p->filename().string().front(), '.');

    // The content and path are unchanged here, so the new name comes from the times alone.
    launcher_test::set_mtime(book, 1000);
    EXPECT_NE(*art_path(dir / "art", book), *p);
    EXPECT_FALSE(art_path(dir / "art", dir.path));              // a folder
    EXPECT_FALSE(art_path(dir / "art", dir / "missing.epub"));  // nothing there
}

// Fixes the limits from both sides: 768 by 1024 passes, while one column or one row more fails.
// The header must be that of a raw grey picture, and the pixel bytes must all be there; a 4 by 4
// picture needs 16, so 15 are refused.
TEST(ArtPath, UsableCoversAreGreyPgmsWithinTheBounds) {
    orvell_testing::TempDir dir;
    EXPECT_TRUE(is_usable_cover(dir.file("a.pgm", launcher_test::pgm(768, 1024))));
    EXPECT_TRUE(is_usable_cover(dir.file("b.pgm", launcher_test::pgm(1, 1))));
    EXPECT_FALSE(is_usable_cover(dir.file("c.pgm", launcher_test::pgm(769, 10))));
    EXPECT_FALSE(is_usable_cover(dir.file("d.pgm", launcher_test::pgm(10, 1025))));
    EXPECT_FALSE(is_usable_cover(dir.file("e.pgm", "P6\n1 1\n255\nabc")));
    EXPECT_FALSE(is_usable_cover(dir.file("f.pgm", "P5\n4 4\n255\nshort")));
    // Told from the header and the file's size, as a whole read tells it.
    EXPECT_TRUE(is_usable_cover(dir.file("g.pgm", "P5\n# made here\n4 4\n255\n" + std::string(16, 'x'))));
    EXPECT_FALSE(is_usable_cover(dir.file("h.pgm", "P5\n4 4\n255\n" + std::string(15, 'x'))));
    EXPECT_FALSE(is_usable_cover(dir.file("i.pgm", "P5\n4 4\n25")));
    // A long comment neither breaks nor rescues a picture: with no pixels after it the file is
    // refused, and the next line accepts the same header followed by its 16 bytes.
    EXPECT_FALSE(is_usable_cover(dir.file("j.pgm", "P5\n#" + std::string(5000, 'c') + "\n4 4\n255\n")));
    EXPECT_TRUE(is_usable_cover(dir.file("k.pgm", "P5\n#" + std::string(5000, 'c') + "\n4 4\n255\n" + std::string(16, 'x'))));
    EXPECT_FALSE(is_usable_cover(dir / "missing.pgm"));
}

// Files ending in .new are unfinished work from an earlier run and go when the queue is made.
// Finished covers and the .none markers hold answers and must survive, or the reader would run
// again for those books.
TEST(Artwork, StartRemovesLeftoverPartialFilesOnly) {
    orvell_testing::TempDir dir;
    const fs::path covers = dir / "art";
    dir.file("art/a.new", "partial");
    dir.file("art/b.pgm", launcher_test::pgm(2, 2));
    dir.file("art/c.none", "");
    ASSERT_TRUE(Artwork::make(covers, launcher_test::standin_program()));
    EXPECT_FALSE(fs::exists(covers / "a.new"));
    EXPECT_TRUE(fs::exists(covers / "b.pgm"));
    EXPECT_TRUE(fs::exists(covers / "c.none"));

    // A plain file stands where a parent folder is needed, so the folder cannot be made. The
    // failure must come back as an error that names the path, not as an exception.
    dir.file("blocker", "a file where the folder should be");
    const auto failed = Artwork::make(dir / "blocker/art", launcher_test::standin_program());
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().text().find("blocker"), std::string::npos);
}

// Writes 30 files, where c100 is the newest and c129 the oldest. None belongs to a wanted book, so
// 24 stay and c124 to c129 go.
TEST(Artwork, TheSweepRemovesTheOldestUnwantedFilesBeyondTwentyFour) {
    Queue q;
    for (int i = 0; i < 30; ++i) {
        const fs::path p = q.covers / ("c" + std::to_string(100 + i) + ".pgm");
        orvell_testing::put(p, "x");
        launcher_test::set_mtime(p, 2000 - i);  // the highest numbers are the oldest
    }
    // Even an empty request marks the folder for a sweep, which the next poll carries out.
    q.art->request({});
    EXPECT_FALSE(q.art->poll());
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(fs::exists(q.covers / ("c" + std::to_string(100 + i) + ".pgm")), i < 24) << i;
    }
    // Only after a request (or a child's end) is the folder looked at again.
    orvell_testing::put(q.covers / "late.pgm", "x");
    // Time 1 makes this the oldest file by far, so any sweep would take it first. Its survival
    // shows that the poll did not sweep.
    launcher_test::set_mtime(q.covers / "late.pgm", 1);
    q.art->poll();
    EXPECT_TRUE(fs::exists(q.covers / "late.pgm"));
}

TEST(Artwork, RunsOneChildAtATimeAndAnswersTrueOnceWhenTheBatchIsDone) {
    Queue q;
    const auto a = q.book("a.epub", "ok"), b = q.book("b.epub", "ok");
    // The repeated book, the folder and the path with nothing there must all fall out, leaving a
    // and b in the order first asked for.
    q.art->request({a, b, a, q.dir.path, q.dir / "missing.epub"});
    EXPECT_EQ(q.art->queued_covers(), (std::vector<fs::path>{q.cover(a), q.cover(b)}));
    // The first poll starts a child but has no cover to report, hence false. One book moves from
    // the queue to running and the other waits, which shows that just one child runs.
    EXPECT_FALSE(q.art->poll());
    EXPECT_EQ(q.art->running_cover(), q.cover(a));
    EXPECT_EQ(q.art->queued_covers().size(), 1u);
    EXPECT_EQ(q.finish(), 1);
    EXPECT_TRUE(is_usable_cover(q.cover(a)));
    EXPECT_TRUE(is_usable_cover(q.cover(b)));
    EXPECT_FALSE(q.art->is_busy());
    // Asked again, nothing runs: the covers are there.
    q.art->request({a, b});
    EXPECT_FALSE(q.art->is_busy());
}

// The book's text would make the reader write garbage, so any run would show up as changed bytes.
// The existing usable cover must keep the queue from becoming busy at all.
TEST(Artwork, AGoodCoverIsNeverReplaced) {
    Queue q;
    const auto a = q.book("a.epub", "garbage");
    const std::string good = launcher_test::pgm(10, 10, 7);
    orvell_testing::put(q.cover(a), good);
    q.art->request({a});
    EXPECT_FALSE(q.art->is_busy());
    q.finish();
    EXPECT_EQ(orvell_testing::slurp(q.cover(a)), good);
}

// A book without a cover gets a .none file under the cover's name, and that marker answers later
// requests.
TEST(Artwork, ABookWithoutCoverGetsItsMarkerUntilItChanges) {
    Queue q;
    const auto a = q.book("a.epub", "none");
    q.art->request({a});
    EXPECT_EQ(q.finish(), 0);
    EXPECT_TRUE(fs::is_regular_file(with_ext(q.cover(a), "none")));
    EXPECT_FALSE(fs::exists(q.cover(a)));
    // Leaving the list and coming back normally allows another try, as the failure test below
    // shows. Here the marker still prevents it.
    q.art->request({});
    q.art->request({a});
    EXPECT_FALSE(q.art->is_busy());

    // The text shrinks from 5 bytes to 3, so the name changes even if the file times happen to be
    // equal. The old marker no longer matches, and the book is tried again.
    orvell_testing::spill(a, "ok\n");  // a new size and time: a new name
    q.art->request({a});
    EXPECT_TRUE(q.art->is_busy());
    EXPECT_EQ(q.finish(), 1);
    EXPECT_TRUE(is_usable_cover(q.cover(a)));
}

// Covers a reader that exits with an error and two that leave a file which is no usable cover. In
// each case finish gives 0 and no .none marker appears, since a failure does not prove that the
// book has no cover.
TEST(Artwork, FailuresAreReportedAndTriedOnceWhileWanted) {
    struct Case {
        const char* behaviour;
        const char* message;
        bool leaves_file;
    };
    for (const Case& c : {Case{"fail", "cover extraction failed: exited with status 3", false},
                          Case{"garbage", "", true}, Case{"huge", "", true}}) {
        SCOPED_TRACE(c.behaviour);
        Queue q;
        const auto a = q.book("a.epub", c.behaviour);
        q.art->request({a});
        const std::string err = orvell_testing::captured([&] { EXPECT_EQ(q.finish(), 0); });
        // The cases with an empty message make no claim about what is logged.
        if (*c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        }
        EXPECT_EQ(fs::exists(q.cover(a)), c.leaves_file);
        EXPECT_FALSE(fs::exists(with_ext(q.cover(a), "none")));
        // Still wanted: not tried again, and what it left stays.
        q.art->request({a});
        EXPECT_FALSE(q.art->is_busy());
        EXPECT_EQ(fs::exists(q.cover(a)), c.leaves_file);
        // Wanted anew after leaving the list: the unusable file goes first.
        q.art->request({});
        q.art->request({a});
        EXPECT_TRUE(q.art->is_busy());
        EXPECT_FALSE(fs::exists(q.cover(a)));
    }
}

// The reader path does not exist, so the failure shows up in poll and not when the queue is made.
// The book then counts as attempted: asking again while it is still wanted must not repeat the
// error.
TEST(Artwork, AProgramThatCannotStartIsReportedAndNotRetried) {
    Queue q(launcher_test::testdata() / "no-such-reader");
    const auto a = q.book("a.epub", "ok");
    q.art->request({a});
    const std::string err = orvell_testing::captured([&] { EXPECT_FALSE(q.art->poll()); });
    EXPECT_NE(err.find("cover extraction could not start: "), std::string::npos) << err;
    EXPECT_FALSE(q.art->is_busy());
    q.art->request({a});
    EXPECT_FALSE(q.art->is_busy());
}

// Three books run in turn: one whose child starts a process of its own, one that stops halfway
// through writing, and one that works. The first two are ended by the clock, and each must make
// room for the next within the same poll.
TEST(Artwork, AChildAtItsLimitIsKilledWithItsGroupAndTheNextStartsAtOnce) {
    Queue q;
    const auto slow = q.book("slow.epub", "group"), partial = q.book("partial.epub", "partial");
    const auto next = q.book("next.epub", "ok");
    q.art->request({slow, partial, next});
    EXPECT_FALSE(q.art->poll());
    const fs::path pid_file = slow.string() + ".pid";
    // Waits in real time while the fake clock stands still, so the wait does not use up the
    // child's limit. Without it the clock could be moved before the grandchild exists.
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return !orvell_testing::slurp(pid_file).empty(); }, 5ms));
    const pid_t grandchild = std::stoi(orvell_testing::slurp(pid_file));
    // Signal 0 delivers nothing and only asks whether the process exists. This makes sure that its
    // later end is due to the kill.
    ASSERT_EQ(::kill(grandchild, 0), 0);

    // Stops one second short of the limit, where the child must still be running. The next second
    // makes it 120 and ends it.
    q.clock.advance(119s);
    EXPECT_FALSE(q.art->poll());
    EXPECT_EQ(q.art->running_cover(), q.cover(slow));
    q.clock.advance(1s);
    // False although the next child has started, because a timed-out book brings no cover.
    const std::string err = orvell_testing::captured([&] { EXPECT_FALSE(q.art->poll()); });
    EXPECT_NE(err.find("cover extraction exceeded two minutes and was stopped\n"), std::string::npos);
    EXPECT_EQ(q.art->running_cover(), q.cover(partial));
    // The grandchild went with its group.
    bool gone = false;
    // A killed process does not vanish at once, so its end is waited for. has_ended is asked
    // instead of sending signal 0, which still succeeds for a process that has ended but has not
    // been reaped.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return gone = launcher_test::has_ended(grandchild); }, 5ms);
    EXPECT_TRUE(gone);

    // The partial writer leaves half a picture under ".new": it goes, and
    // no cover takes its place.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return fs::exists(with_ext(q.cover(partial), "new")); }, 5ms);
    // The half-written file must be there first, or its absence after the timeout would prove
    // nothing.
    ASSERT_TRUE(fs::exists(with_ext(q.cover(partial), "new")));
    // The limit runs from each child's own start. This one began at 120 seconds on the fake clock,
    // so a full 120 more are needed.
    q.clock.advance(120s);
    orvell_testing::captured([&] { q.art->poll(); });
    EXPECT_FALSE(fs::exists(with_ext(q.cover(partial), "new")));
    EXPECT_FALSE(fs::exists(q.cover(partial)));
    EXPECT_EQ(q.art->running_cover(), q.cover(next));
    EXPECT_EQ(q.finish(), 1);
    // Both timed-out books stay attempted while wanted.
    q.art->request({slow, partial, next});
    EXPECT_FALSE(q.art->is_busy());
}

// Stopping ends the child, deletes its .new file and puts its book back at the front, so the order
// is a, b again. It does not count as an attempt: the poll at the end starts the same book once
// more.
TEST(Artwork, StopPutsTheBookFirstInLineAndASecondStopDoesNothing) {
    Queue q;
    const auto a = q.book("a.epub", "partial"), b = q.book("b.epub", "ok");
    q.art->request({a, b});
    q.art->poll();
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return fs::exists(with_ext(q.cover(a), "new")); }, 5ms));
    q.art->stop();
    EXPECT_FALSE(q.art->running_cover());
    EXPECT_FALSE(fs::exists(with_ext(q.cover(a), "new")));
    EXPECT_EQ(q.art->queued_covers(), (std::vector<fs::path>{q.cover(a), q.cover(b)}));
    // With nothing running there is no book to put back, so the queue must stay at two and not
    // gain a second entry for a.
    q.art->stop();
    EXPECT_EQ(q.art->queued_covers().size(), 2u);
    q.art->poll();
    EXPECT_EQ(q.art->running_cover(), q.cover(a));
}

// Destroying the queue during a run must clean up as stop does. The wait for the .new file has a
// bound of 30 seconds, so a reader that never writes fails the test and does not hang it.
TEST(Artwork, TheQueueGoingEndsItsChildAndLeavesNoHalfWrittenCover) {
    Queue q;
    const auto a = q.book("a.epub", "partial");
    q.art->request({a});
    q.art->poll();
    const fs::path partial = with_ext(q.cover(a), "new");
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(partial) && std::chrono::steady_clock::now() < until) ::usleep(5000);
    ASSERT_TRUE(fs::exists(partial));
    // Runs the destructor now, while the folder still exists and can be looked at.
    q.art.reset();
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(q.cover(a)));
}

// An empty request drops the waiting books but leaves the running child alone. The cover for a is
// still made and reported, though the book is no longer wanted, and b is never started.
TEST(Artwork, AnEmptyRequestLetsTheRunningChildFinish) {
    Queue q;
    const auto a = q.book("a.epub", "ok"), b = q.book("b.epub", "ok");
    q.art->request({a, b});
    q.art->poll();
    q.art->request({});
    EXPECT_EQ(q.art->queued_covers().size(), 0u);
    EXPECT_EQ(q.finish(), 1);
    EXPECT_TRUE(is_usable_cover(q.cover(a)));
    EXPECT_FALSE(fs::exists(q.cover(b)));
}

// A cover's fits kept beside it (for the next start's first frame) go
// with the cover, whether it was swept or removed otherwise, and never
// count among the files kept.
TEST(Artwork, TheSweepRemovesTheFitsOfCoversThatAreGone) {
    // With 30 old covers the sweep removes some, and their fits must go with them; with 2 it
    // removes no covers. In both rounds the fit named gone has no cover beside it and must be
    // deleted.
    for (const int files : {30, 2}) {
        SCOPED_TRACE(files);
        Queue q;
        const auto a = q.book("a.epub", "ok");
        orvell_testing::put(q.cover(a), launcher_test::pgm(3, 3));
        const fs::path kept = with_ext(q.cover(a), "fit-2x2-true");
        orvell_testing::put(kept, launcher_test::pgm(2, 2));
        for (int i = 0; i < files; ++i) {
            const fs::path p = q.covers / ("old" + std::to_string(100 + i) + ".pgm");
            orvell_testing::put(p, "x");
            launcher_test::set_mtime(p, 1000 + i);
            orvell_testing::put(with_ext(p, "fit-2x2-false"), launcher_test::pgm(2, 2));
        }
        orvell_testing::put(q.covers / "gone.fit-2x2-true", launcher_test::pgm(2, 2));
        q.art->request({a});
        q.art->poll();
        EXPECT_TRUE(fs::exists(kept));
        EXPECT_FALSE(fs::exists(q.covers / "gone.fit-2x2-true"));
        for (int i = 0; i < files; ++i) {
            const fs::path p = q.covers / ("old" + std::to_string(100 + i) + ".pgm");
            // Compares the two files with each other and not with a fixed count, so the check
            // holds for swept and kept covers alike.
            EXPECT_EQ(fs::exists(with_ext(p, "fit-2x2-false")), fs::exists(p)) << p;
        }
    }
}

// The wanted cover is the oldest file, so going by age alone would remove it first. It must stay,
// and it takes one of the 24 places. Files ending in .pgm and .none share the count, while
// other.txt is neither counted nor removed.
TEST(Artwork, TheSweepKeepsTwentyFourFilesBesidesTheWantedOnes) {
    for (const int files : {30, 20}) {
        SCOPED_TRACE(files);
        Queue q;
        const auto a = q.book("a.epub", "ok");
        // The wanted book's cover is the oldest file of all.
        orvell_testing::put(q.cover(a), launcher_test::pgm(3, 3));
        launcher_test::set_mtime(q.cover(a), 10);
        for (int i = 0; i < files; ++i) {
            const fs::path p = q.covers / ("old" + std::to_string(100 + i) + (i % 2 ? ".pgm" : ".none"));
            orvell_testing::put(p, "x");
            launcher_test::set_mtime(p, 1000 + i);
        }
        orvell_testing::put(q.covers / "other.txt", "not swept");
        q.art->request({a});
        q.art->poll();
        EXPECT_TRUE(fs::exists(q.cover(a)));
        EXPECT_TRUE(fs::exists(q.covers / "other.txt"));
        // With 30 old files and the wanted cover there are 31, so the 7 oldest go and i from 7
        // upwards stays. With 20 there are 21, and nothing goes.
        const int removed = files > 24 ? files + 1 - 24 : 0;
        for (int i = 0; i < files; ++i) {
            const fs::path p = q.covers / ("old" + std::to_string(100 + i) + (i % 2 ? ".pgm" : ".none"));
            EXPECT_EQ(fs::exists(p), i >= removed) << p;
        }
    }
}

// Runs the real reader on four sample books, and is skipped when pamfile or the fonts are not
// installed.
TEST(Artwork, TheRealReaderMakesCoversThatNetpbmReads) {
    if (!orvell_testing::have("pamfile")) GTEST_SKIP() << "netpbm is not installed";
    if (!launcher_test::ReaderWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    // Declared before the queue, so it is destroyed after it and outlasts any child the queue
    // still has.
    launcher_test::ReaderWorld world;
    Queue q(launcher_test::reader_program());
    std::vector<fs::path> books;
    for (const char* name : {"sample-pandoc.epub", "sample-calibre.epub", "small.epub", "sample.fb2"}) {
        books.push_back(q.dir / "books" / name);
        fs::create_directories(books.back().parent_path());
        fs::copy_file(launcher_test::testdata() / "books" / name, books.back());
    }
    q.art->request(books);
    EXPECT_EQ(q.finish(), 1);
    int covers = 0;
    for (const auto& b : books) {
        const fs::path cover = q.cover(b);
        if (!fs::exists(cover)) {
            // A book may turn out to have no cover, but then the marker must say so. Having
            // neither file would mean that the reader failed.
            EXPECT_TRUE(fs::exists(with_ext(cover, "none"))) << b;
            continue;
        }
        ++covers;
        EXPECT_TRUE(is_usable_cover(cover)) << b;
        const auto info = orvell_testing::run("pamfile " + orvell_testing::sh(cover.string()));
        ASSERT_TRUE(info) << b;
        // PGM raw is pamfile's name for the binary grey format, so a second program confirms what
        // is_usable_cover accepted.
        EXPECT_NE(info->find("PGM raw"), std::string::npos) << *info;
    }
    // Without this lower bound the test would pass even if the reader wrote nothing but markers
    // for all four books.
    EXPECT_GE(covers, 2);
}

}  // namespace
