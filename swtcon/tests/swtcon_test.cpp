/*
 * Checks the path from a surface in memory to a simulated panel: pixel conversion, temperature
 * reading, table choice and the init pass on their own, then the Swtcon object that joins them.
 * TempTree supplies a waveform file and a small hwmon directory, and a test steers the table
 * choice by rewriting the temperature before an open, a wake or a resume. FakeScanout records
 * pans, blanks and scanned frames and keeps its own clock, so idle time passes through advance().
 * Submitting returns before the frames are shown, so results are read after flush or quiesce.
 */
#include "swtcon/swtcon.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "fake_scanout.h"
#include "orvell_testing/files.h"
#include "runtime_support.h"

namespace swtcon {
namespace {

using namespace std::chrono_literals;
using testing::FakeScanout;
using testing::LogCatcher;
using testing::PanAction;
using testing::standard_wbf;
using testing::test_value;

namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::TempDir;

// gtest builds a new fixture for each test, so a temperature or file changed in one test does not
// reach the next.
class TempTree : public ::testing::Test {
protected:
    // Two chips are present so that the lookup has to go by name: hwmon0 comes first but holds
    // 41000, which would show up at once as a wrong value or a refusal by the 1 to 50 window. The
    // temporary ofstream is closed at the end of its statement, so the waveform is complete on
    // disk before the test body opens it.
    void SetUp() override {
        put(root_ / "hwmon/hwmon0/name", "cpu_thermal\n");
        put(root_ / "hwmon/hwmon0/temp0", "41000\n");
        put(root_ / "hwmon/hwmon1/name", "sy7636a_temperature\n");
        set_temperature("25");
        const auto bytes = standard_wbf().build();
        std::ofstream(root_ / "panel.wbf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Replaces the reading that the next open, wake or resume will see. The newline mimics a sysfs
    // file; the parse errors quote the text without it, so the reader has to strip it first.
    void set_temperature(std::string_view text) { put(root_ / "hwmon/hwmon1/temp0", std::string(text) + "\n"); }

    // The offset of -2 applies after the window check: a file reading of 25 is accepted as 25 and
    // then picks a table as 23.
    SwtconConfig config() const {
        SwtconConfig c;
        c.runtime.realtime = false;
        c.runtime.tick_us = testing::kPanelTick;
        c.temp.window = std::pair{1, 50};
        c.temp.hwmon = root_ / "hwmon";
        c.temp.offset = -2;
        return c;
    }

    // Must stay declared before root_, because members are initialised in declaration order and
    // root_ copies its path from here.
    TempDir tree_;
    const fs::path root_ = tree_.path;
};

// With all bits set, bits 1 to 4 of a pixel's low byte read 15, which is white.
std::vector<std::uint8_t> white_surface() { return std::vector<std::uint8_t>(kSurfaceBytes, 0xFF); }

// Writes one two-byte pixel, low byte first, with the level in bits 1 to 4: level 4 is stored as
// 0x08. Levels must be 0 to 15, since higher bits are ignored on reading, and x and y must lie
// inside the surface because nothing here checks them.
void set_level(std::vector<std::uint8_t>& surface, unsigned x, unsigned y, unsigned level) {
    const std::size_t at = (std::size_t(y) * kSurfaceWidth + x) * 2;
    surface[at] = static_cast<std::uint8_t>(level << 1);
    surface[at + 1] = 0;
}

// Panel row is 1403 - x and panel column is 1871 - y, so both axes are reversed as well as
// swapped. Surface pixel (0, 0) therefore lands at row 1403, column 1871.
TEST(ImageUpdate, SurfaceIsScannedAcrossIntoWholeColumnGroups) {
    auto surface = white_surface();
    set_level(surface, 0, 0, 4);
    set_level(surface, 0, 7, 9);
    // A one-pixel rectangle, with inclusive corners, grows to the group of eight columns around
    // it. The level 9 at y = 7 lies outside the rectangle but inside the group, so it shows that
    // the added columns are filled from the surface and not with white.
    Update one = image_update(surface, {0, 0, 0, 0});
    EXPECT_EQ(one.row_first, 1403);
    EXPECT_EQ(one.row_last, 1403);
    EXPECT_EQ(one.col_first, 1864);
    EXPECT_EQ(one.col_last, 1871);
    EXPECT_EQ(one.stride, 8u);
    // Column 1871 is surface row 0; column 1864 is surface row 7.
    EXPECT_EQ(one.image, (std::vector<std::uint8_t>{9, 15, 15, 15, 15, 15, 15, 4}));

    // Only bits 1 to 4 of the low byte count: the top of the blue field.
    auto mixed = white_surface();
    // Surface x = 1403, y = 1855 maps to row 0, column 16, which is index 16 of the full image.
    const std::size_t at = (std::size_t(1871 - 16) * kSurfaceWidth + 1403) * 2;
    mixed[at] = 0xE1;  // 111 0000 1: level 0
    mixed[at + 1] = 0xFF;
    Update full = image_update(mixed, {0, 0, 1403, 1871});
    EXPECT_EQ(full.row_first, 0);
    EXPECT_EQ(full.row_last, 1403);
    EXPECT_EQ(full.col_first, 0);
    EXPECT_EQ(full.col_last, 1871);
    EXPECT_EQ(full.image[16], 0);
    EXPECT_EQ(full.image[17], 15);
    EXPECT_EQ(full.image.size(), 1404u * 1872u);
}

TEST_F(TempTree, ReadsTheChipByItsHwmonName) {
    auto t = read_panel_temperature(root_ / "hwmon");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(*t, 25);

    // A leading plus sign is accepted, while a space between digits is an error and not a reading
    // of 2.
    set_temperature("+7");
    EXPECT_EQ(*read_panel_temperature(root_ / "hwmon"), 7);
    set_temperature("2 5");
    EXPECT_EQ(read_panel_temperature(root_ / "hwmon").error().text(),
              (root_ / "hwmon/hwmon1/temp0").string() + ": invalid digit found in string (\"2 5\")");
    set_temperature("");
    EXPECT_EQ(read_panel_temperature(root_ / "hwmon").error().text(),
              (root_ / "hwmon/hwmon1/temp0").string() + ": cannot parse integer from empty string (\"\")");

    EXPECT_EQ(read_panel_temperature(root_ / "none").error().text(),
              (root_ / "none").string() + ": No such file or directory (os error 2)");
    // With cpu_thermal the sole chip left, the lookup has to fail and must not fall back to it.
    fs::remove_all(root_ / "hwmon/hwmon1");
    EXPECT_EQ(read_panel_temperature(root_ / "hwmon").error().text(),
              "no hwmon named sy7636a_temperature under " + (root_ / "hwmon").string());
}

// The ranges start at 0, 3, 6 and so on up to 27, which makes ten of them with indices 0 to 9.
TEST(SelectTable, PicksTheLastRangeStartingAtOrBelowTheAdjustedReading) {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> ranges;
    for (std::uint8_t low = 0; low <= 27; low += 3) ranges.emplace_back(low, low + 3);
    TempPolicy p;
    p.window = std::pair{1, 50};
    p.offset = -2;
    EXPECT_EQ(*select_table(25, p, ranges), 7u);  // 23 C: the range from 21
    // The window is inclusive and tests the raw reading: 50 passes, and the adjusted 48 is beyond
    // 27.
    EXPECT_EQ(*select_table(50, p, ranges), 9u);  // past the last range: the last
    EXPECT_EQ(select_table(60, p, ranges).error().text(),
              "sy7636a temp0 read 60 C with the rails up, outside the 1 to 50 C window; refusing to pick a table");
    // The raw 1 passes the window, but 1 - 2 = -1 lies below the first range.
    EXPECT_EQ(select_table(1, p, ranges).error().text(), "-1 C is outside the wbf's 10 temperature ranges");
    // Zero is also outside the window, yet it gets its own message, so it is tested first.
    EXPECT_EQ(select_table(0, p, ranges).error().text(),
              "sy7636a temp0 read 0 with the rails up; refusing to pick a table");
    p.window.reset();
    EXPECT_EQ(*select_table(99, p, ranges), 9u);
    EXPECT_EQ(select_table(5, p, {}).error().text(), "3 C is outside the wbf's 0 temperature ranges");
}

TEST(InitWaveform, PansThroughTheInitSlotsAndLeavesThemNeutral) {
    auto out = std::make_shared<FakeScanout>(testing::kPanelTick);
    Waveforms w;
    // The leading 0 causes no pan of its own: table {0, 1, 2, 0} gives pans to 1, 2 and 0 between
    // the neutral ones. The second table names a slot that is not an init slot, and the third is
    // empty.
    w.init_tables = {{0, 1, 2, 0}, {0, 1, 3}, {}};
    ASSERT_TRUE(run_init_waveform(*out, w, 0));
    EXPECT_EQ(out->events(), (std::vector<std::string>{"unblank 0", "pan 16", "pan 1", "pan 2", "pan 0", "pan 16",
                                                       "pan 16", "blank"}));
    // Slot 1 drove every pixel with code 1 while it was shown.
    auto scanned = out->scanned();
    ASSERT_EQ(scanned.size(), 3u);
    EXPECT_EQ(scanned[0].slot, 1u);
    EXPECT_EQ(scanned[0].driven, 1404u * 1872u + 1872u);  // line 3 carries the data value too
    std::vector<std::uint32_t> blank(kFrameWords);
    fill_frame(blank.data(), 0);
    for (std::uint32_t n = 0; n < 3; ++n) EXPECT_EQ(std::memcmp(out->slot(n), blank.data(), kFrameBytes), 0);

    EXPECT_EQ(run_init_waveform(*out, w, 1).error().text(),
              "init table: init phase 2 pans to slot 3 (only 0, 1, 2 are init slots)");
    EXPECT_EQ(run_init_waveform(*out, w, 2).error().text(), "init table: empty init table");
    EXPECT_EQ(run_init_waveform(*out, w, 3).error().text(), "init table: no init table for temp_idx 3");

    // A pan that fails ends the pass with the panel blanked and the init
    // slots neutral again.
    out->clear_records();
    out->set_pan_script(
        [](std::uint64_t, std::uint32_t slot) { return slot == 1 ? PanAction::Fail : PanAction::Normal; });
    auto failed = run_init_waveform(*out, w, 0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "fb ioctl FBIOPAN_DISPLAY: Input/output error (os error 5)");
    EXPECT_EQ(out->events().back(), "blank");
    for (std::uint32_t n = 0; n < 3; ++n) EXPECT_EQ(std::memcmp(out->slot(n), blank.data(), kFrameBytes), 0);
}

TEST_F(TempTree, OpenReadsTheTemperatureClearsThePanelAndDrives) {
    auto out = std::make_shared<FakeScanout>(testing::kPanelTick);
    out->set_probes({{1403, 1871}, {1403, 1864}});
    auto s = Swtcon::open_on(out, root_ / "panel.wbf", config(), out->hooks());
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(s->temperature(), 23);
    EXPECT_EQ(s->raw_temperature(), 25);
    EXPECT_EQ(s->table_index(), 7u);
    EXPECT_EQ(s->phase_count(Mode::Gc16), 35u);
    EXPECT_EQ(s->phase_count(Mode::Du), 9u);
    // The first unblank and blank power the rails for the temperature reading. What follows is the
    // init pass, which ends blanked, so the first drive after an open has to wake the panel.
    EXPECT_EQ(out->events(), (std::vector<std::string>{"unblank 16", "blank", "unblank 0", "pan 16", "pan 1", "pan 2",
                                                       "pan 0", "pan 16", "pan 16", "blank"}));

    out->clear_records();
    auto surface = white_surface();
    set_level(surface, 0, 0, 4);
    ASSERT_TRUE(s->submit_partial(surface, {0, 0, 0, 0}, Mode::Gc16));
    ASSERT_TRUE(s->flush(10s));
    const auto frames = out->scanned();
    ASSERT_EQ(frames.size(), 35u);
    for (unsigned p = 0; p < 35; ++p) {
        EXPECT_EQ(frames[p].codes[0], test_value(2, p, 15, 4));
        EXPECT_EQ(frames[p].codes[1], 0u);  // white stays white in a partial update
    }

    // The expected length is 1404 x 1872 pixels of two bytes, 5,256,576, and one missing pixel is
    // enough to be refused.
    auto short_surface = std::vector<std::uint8_t>(kSurfaceBytes - 2);
    auto refused = s->submit_full(short_surface, {0, 0, 1, 1}, Mode::Du);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "image buffer length mismatch: expected 5256576, got 5256574");
}

TEST_F(TempTree, WakesRereadTheTemperatureAndResumePicksItAgain) {
    auto out = std::make_shared<FakeScanout>(testing::kPanelTick);
    SwtconConfig cfg = config();
    cfg.runtime.idle_blank_ms = 50;
    auto s = Swtcon::open_on(out, root_ / "panel.wbf", cfg, out->hooks());
    ASSERT_TRUE(s);
    auto surface = white_surface();

    // The wake before this drive reads 10 C: range from 6.
    set_temperature("10");
    ASSERT_TRUE(s->submit_full(surface, {0, 0, 7, 7}, Mode::Du));
    ASSERT_TRUE(s->flush(10s));
    EXPECT_EQ(s->table_index(), 2u);
    EXPECT_EQ(s->temperature(), 8);

    // 50 ms idle blank the panel; the wake of the next drive reads 20 C.
    out->advance(50ms);
    // Moving the clock does not blank the panel by itself: the vsync thread has to notice.
    // Submitting before the rails are down could drive without a wake, and the new temperature
    // would not be read.
    ASSERT_TRUE(testing::eventually([&] { return !out->rails_up(); }));
    set_temperature("20");
    ASSERT_TRUE(s->submit_full(surface, {0, 0, 7, 7}, Mode::Du));
    ASSERT_TRUE(s->flush(10s));
    EXPECT_EQ(s->table_index(), 6u);
    EXPECT_EQ(s->temperature(), 18);

    ASSERT_TRUE(s->quiesce(10s));
    EXPECT_TRUE(s->is_stopped());
    // A refused reading must leave the object stopped but still able to resume, as the second
    // attempt at 30 C shows.
    set_temperature("60");
    auto hot = s->resume(false);
    ASSERT_FALSE(hot);
    EXPECT_EQ(hot.error().text(),
              "temperature: sy7636a temp0 read 60 C with the rails up, outside the 1 to 50 C window; refusing to pick "
              "a table");
    EXPECT_TRUE(s->is_stopped());

    set_temperature("30");
    out->clear_records();
    ASSERT_TRUE(s->resume(true));
    EXPECT_FALSE(s->is_stopped());
    EXPECT_EQ(s->table_index(), 9u);
    auto events = out->events();
    // Counted before the next submit, because an ordinary drive also pans to slot 1.
    EXPECT_EQ(std::count(events.begin(), events.end(), "pan 1"), 1);  // the init pass ran
    ASSERT_TRUE(s->submit_full(surface, {0, 0, 7, 7}, Mode::Du));
    EXPECT_TRUE(s->flush(10s));
}

TEST_F(TempTree, AFailedRunIsReportedByEveryLaterCall) {
    auto out = std::make_shared<FakeScanout>(testing::kPanelTick);
    auto s = Swtcon::open_on(out, root_ / "panel.wbf", config(), out->hooks());
    ASSERT_TRUE(s);
    // Installed after the open, whose init pass uses slots 0 to 2 and would fail under this
    // script. Slot 16 still works, so the failed run can be parked on neutral.
    out->set_pan_script(
        [](std::uint64_t, std::uint32_t slot) { return slot == 16 ? PanAction::Normal : PanAction::Fail; });
    auto surface = white_surface();
    // The submit itself succeeds, because the pans fail later on the vsync thread. Gc16 has 35
    // phases, more than the 17 failures needed to end the run.
    ASSERT_TRUE(s->submit_full(surface, {0, 0, 1403, 1871}, Mode::Gc16));
    auto flushed = s->flush(10s);
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error().kind, orvell_platform::ErrorKind::TimedOut);
    // The seventeenth failed pan (phase 17, slot 1) took the total over the
    // budget; every later call reports it.
    ASSERT_TRUE(s->failure());
    const std::string reason = *s->failure();
    EXPECT_EQ(reason, "pan to slot 1 failed: fb ioctl FBIOPAN_DISPLAY: Input/output error (os error 5)");
    EXPECT_EQ(s->missed_frames(), 17u);
    EXPECT_EQ(flushed.error().text(), "deadline missed: " + reason);
    EXPECT_EQ(s->submit_full(surface, {0, 0, 1, 1}, Mode::Du).error().text(), "deadline missed: " + reason);
    EXPECT_EQ(s->quiesce(1s).error().text(), "deadline missed: " + reason);
    EXPECT_EQ(s->resume(false).error().text(), "resume: the last run ended on a missed deadline: " + reason);
}

TEST_F(TempTree, OpenFailuresLeaveNothingRunning) {
    auto out = std::make_shared<FakeScanout>(testing::kPanelTick);
    auto missing = Swtcon::open_on(out, root_ / "none.wbf", config());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, orvell_platform::ErrorKind::NotFound);
    EXPECT_EQ(missing.error().text().rfind("io: ", 0), 0u);

    put(root_ / "bad.wbf", std::string(20, 'x'));
    EXPECT_EQ(Swtcon::open_on(out, root_ / "bad.wbf", config()).error().text(), "wbf: file smaller than header");

    set_temperature("0");
    auto cold = Swtcon::open_on(out, root_ / "panel.wbf", config(), out->hooks());
    ASSERT_FALSE(cold);
    EXPECT_EQ(cold.error().text(), "temperature: sy7636a temp0 read 0 with the rails up; refusing to pick a table");
    // The rails were up only for the reading.
    EXPECT_EQ(out->events(), (std::vector<std::string>{"unblank 16", "blank"}));

    // The framebuffer itself: a node that is not one.
    auto fb = Swtcon::open(root_ / "panel.wbf", root_ / "panel.wbf", config());
    // Both paths name the waveform file, so the first framebuffer ioctl fails. The test compares
    // just the prefix, leaving the system's own error text open.
    ASSERT_FALSE(fb);
    EXPECT_EQ(fb.error().text().rfind("fb ioctl FBIOGET_FSCREENINFO: ", 0), 0u) << fb.error().text();
}

TEST_F(TempTree, ThreadsThatWillNotStartFailTheOpen) {
    auto out = std::make_shared<FakeScanout>(testing::kPanelTick);
    RuntimeHooks h = RuntimeHooks::system();
    h.spawn = [](const std::string&, std::function<void()>) -> orvell_platform::Result<std::thread> {
        return orvell_platform::fail(orvell_platform::ErrorKind::Other,
                                     std::string("Resource temporarily unavailable"));
    };
    // The refusal keeps its error kind and gains a prefix for the stage that failed, and the rails
    // must be down although the init pass comes before the threads.
    auto s = Swtcon::open_on(out, root_ / "panel.wbf", config(), out->hooks(h));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, orvell_platform::ErrorKind::Other);
    EXPECT_EQ(s.error().text(), "start: spawn generator: Resource temporarily unavailable");
    EXPECT_FALSE(out->rails_up());
}

TEST_F(TempTree, QuiesceThatCannotDrainIsATimeOut) {
    auto out = std::make_shared<FakeScanout>(testing::kPanelTick);
    auto s = Swtcon::open_on(out, root_ / "panel.wbf", config(), out->hooks());
    ASSERT_TRUE(s);
    auto surface = white_surface();
    // Held, the panel lets nothing finish before the quiesce stops the
    // generator.
    out->hold_pans();
    ASSERT_TRUE(s->submit_full(surface, {0, 0, 1403, 1871}, Mode::Gc16));
    ASSERT_TRUE(s->submit_full(surface, {0, 0, 1403, 1871}, Mode::Gc16));
    // With a limit of zero there is no time to drain, so both updates are dropped. The time-out
    // reports the lost updates; the runtime has stopped all the same.
    auto q = s->quiesce(0ms);
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error().text(), "flush timed out");
    EXPECT_EQ(s->last_quiesce_dropped(), 2u);
    EXPECT_TRUE(s->is_stopped());
}

}  // namespace
}  // namespace swtcon
