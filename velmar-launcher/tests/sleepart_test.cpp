/*
 * Checks the background preparation of sleep pictures, in which poll starts a reader program as a
 * child process, watches it and reports when a picture is ready. Time comes from a fake clock, so
 * the waits and the time limit are tested by advancing it, while the child itself is a real
 * process. The tests follow a picture through its outcomes: a finished .pgm, a place in failed for
 * the rest of the session, or an interrupted run that may be tried again. They also check that no
 * .preparing file is left in the working folder.
 */
#include "velmar_launcher/sleepart.h"

#include <gtest/gtest.h>

#include "library_fixtures.h"
#include "orvell_testing/files.h"
#include "velmar_ui/services/sleepimages.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launcher_test::FakeClock;
using velmar_launcher::sleepart::SleepArt;

// Member order matters: folder is built from dir, and art is declared last so that it is destroyed
// first, while the clock and the directory still exist. The clock callback captures this, so a
// Pictures must stay where it was constructed.
struct Pictures {
    orvell_testing::TempDir dir;
    FakeClock clock;
    fs::path folder = dir / "sleep";
    SleepArt art;

    explicit Pictures(const fs::path& reader = launcher_test::standin_program())
        : art(reader, [this] { return clock.now; }) {
        fs::create_directories(folder);
    }
    fs::path working() const { return folder / velmar_ui::sleepimages::kWorkingFolder; }
    std::vector<fs::path> in_working(const std::string& ext) const {
        std::vector<fs::path> out;
        // The working folder may not exist yet, and iterating over a missing directory would
        // throw.
        if (!fs::exists(working())) return out;
        for (const auto& e : fs::directory_iterator(working())) {
            if (e.path().extension() == ext) out.push_back(e.path());
        }
        return out;
    }
    // Polls (with the clock standing still) until the child has ended.
    bool finish() {
        bool done = false;
        // poll must stand before "|| done"; the other way round, short-circuiting would skip
        // polling after the first success. With the clock still, the child cannot reach its time
        // limit here.
        launcher_test::drive([&] { return done = art.poll(folder, true) || done; }, [&] { return art.is_running(); });
        return done;
    }
};

TEST(SleepArt, QuietAfterStartThenPreparesWithTheRealReader) {
    if (!launcher_test::ReaderWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    launcher_test::ReaderWorld world;
    Pictures p(launcher_test::reader_program());
    fs::copy_file(launcher_test::testdata() / "books/picture.png", p.folder / "picture.png");
    p.clock.advance(9s);
    EXPECT_FALSE(p.art.poll(p.folder, true));
    EXPECT_FALSE(p.art.is_running());
    p.clock.advance(1s);
    // Ten seconds have passed, so this poll starts the child. It still returns false, because
    // starting a picture is not finishing one.
    EXPECT_FALSE(p.art.poll(p.folder, true));
    ASSERT_TRUE(p.art.is_running());
    EXPECT_TRUE(p.finish());
    const auto prepared = p.in_working(".pgm");
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_TRUE(velmar_ui::sleepimages::is_complete_pgm(prepared[0]));
    EXPECT_TRUE(p.in_working(".preparing").empty());
    EXPECT_TRUE(p.art.failed().empty());
}

TEST(SleepArt, AChildPastItsLimitFailsForTheSessionAndTheNextStartsAtOnce) {
    Pictures p;
    orvell_testing::put(p.folder / "a.png", "hang\n");
    orvell_testing::put(p.folder / "b.png", "fail\n");
    p.clock.advance(10s);
    p.art.poll(p.folder, true);
    ASSERT_TRUE(p.art.is_running());
    p.clock.advance(29s);
    EXPECT_FALSE(p.art.poll(p.folder, true));
    EXPECT_TRUE(p.art.is_running());
    // 31 seconds after its start the child is ended; at 29 it was still allowed to run. This poll
    // only cleans up and records the failure, and the next one starts b.png.
    p.clock.advance(2s);
    EXPECT_FALSE(p.art.poll(p.folder, true));
    EXPECT_FALSE(p.art.is_running());
    EXPECT_EQ(p.art.failed().size(), 1u);
    EXPECT_TRUE(p.in_working(".preparing").empty());
    // No 30-second wait after a finished child: the next picture starts now.
    p.art.poll(p.folder, true);
    EXPECT_TRUE(p.art.is_running());
    EXPECT_FALSE(p.finish());
    EXPECT_EQ(p.art.failed().size(), 2u);
    // Both failed: nothing more to start, ever, in this session.
    p.clock.advance(60s);
    EXPECT_FALSE(p.art.poll(p.folder, true));
    EXPECT_FALSE(p.art.is_running());
}

TEST(SleepArt, AReaderThatCannotStartFailsThePicture) {
    Pictures p(launcher_test::testdata() / "no-such-reader");
    orvell_testing::put(p.folder / "a.png", "ok\n");
    p.clock.advance(10s);
    // The failed launch is handled within the poll itself: no exception, no running child, and the
    // picture is marked at once.
    EXPECT_FALSE(p.art.poll(p.folder, true));
    EXPECT_FALSE(p.art.is_running());
    EXPECT_EQ(p.art.failed().size(), 1u);
}

TEST(SleepArt, GarbageIsNeverPublished) {
    Pictures p;
    orvell_testing::put(p.folder / "a.png", "garbage\n");
    p.clock.advance(10s);
    p.art.poll(p.folder, true);
    // The child's output is not accepted as a picture, so poll never reports success and the
    // picture counts as failed.
    EXPECT_FALSE(p.finish());
    EXPECT_TRUE(p.in_working(".pgm").empty());
    EXPECT_TRUE(p.in_working(".preparing").empty());
    EXPECT_EQ(p.art.failed().size(), 1u);
}

TEST(SleepArt, TurningPicturesOffOrStoppingEndsTheChildWithoutMarkingItFailed) {
    Pictures p;
    orvell_testing::put(p.folder / "a.png", "hang\n");
    p.clock.advance(10s);
    p.art.poll(p.folder, true);
    ASSERT_TRUE(p.art.is_running());
    // Passing false ends the child in the same call. Being interrupted is not the picture's fault,
    // so it stays out of failed and can be chosen again.
    EXPECT_FALSE(p.art.poll(p.folder, false));
    EXPECT_FALSE(p.art.is_running());
    EXPECT_TRUE(p.art.failed().empty());
    EXPECT_TRUE(p.in_working(".preparing").empty());

    // The start was 30 seconds ago at most: it waits for that, then starts.
    EXPECT_FALSE(p.art.poll(p.folder, true));
    EXPECT_FALSE(p.art.is_running());
    p.clock.advance(30s);
    p.art.poll(p.folder, true);
    ASSERT_TRUE(p.art.is_running());
    // stop: ended, and quiet for ten seconds.
    p.art.stop();
    EXPECT_FALSE(p.art.is_running());
    // Thirty seconds cover both the quiet time after stop and the spacing between starts, so the
    // same picture starts a third time.
    p.clock.advance(30s);
    p.art.poll(p.folder, true);
    EXPECT_TRUE(p.art.is_running());
    EXPECT_TRUE(p.art.failed().empty());
}

}  // namespace
