// The notes app end to end on a reMarkable 2: the real program on the
// device testbed over a notes folder of its own, the test display owner as
// its panel, fingers written at run time from window points
// (testdata/devices/generate.py), the glass read back as PNG and read by
// tesseract, the notes read back from the folder.
#include <signal.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include "game/notesread.h"
#include "game/notestore.h"
#include "orvell_platform_linux/child.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/app_e2e.h"

namespace {

namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
using namespace std::chrono_literals;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using velmar_ui::e2e::Child;
using velmar_ui::e2e::within;

bool has_tesseract() { return std::system("command -v tesseract >/dev/null 2>&1") == 0; }

// Sparse text finds the words scattered over a page; the automatic layout
// (psm 3) also finds those inside a card's framed boxes. One thread: beside
// other tests' work tesseract's threads only spin waiting on each other.
std::string ocr(const fs::path& png, const char* psm = "11") {
    const fs::path out = png.parent_path() / "ocr";
    const std::string cmd = std::string(orvell_testing::kTesseract) + " '" + png.string() + "' '" + out.string() +
                            "' --psm " + psm + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return slurp(out.string() + ".txt");
}

// The reMarkable 2's window: the panel as it stands.
constexpr float W = 1404, H = 1872;

const std::string garden = "---\ntitle: 'Garden plans'\n---\n\nPlant the tomatoes early.\n\n- [ ] water the beans\n";
const std::string shopping = "# Shopping list\n\nApples and pears.\n";

struct AppRun {
    orvell_testbed::Testbed tb{"remarkable2"};
    TempDir dir;
    fs::path socket = dir.path / "display.sock", glass = dir.path / "glass.png", ready = dir.path / "ready";
    fs::path notes = dir.path / "notes", log = dir.path / "app.log", panel_file = dir.path / "panel";
    fs::path notes_dir = notes;  // what VELMAR_NOTES_DIR names
    std::string garden_text = garden;
    bool seeded = true;  // the garden and shopping notes are written first
    Child owner, app;
    bool keyboard = false;  // a USB keyboard plugged in before the app starts

    void seed() {
        fs::create_directories(notes);
        if (!seeded) return;
        std::ofstream(notes / "garden.md") << garden_text;
        std::ofstream(notes / "shopping.md") << shopping;
        // The garden note is the older: it lists second.
        const timespec older[2] = {{1700000000, 0}, {1700000000, 0}};
        ::utimensat(AT_FDCWD, (notes / "garden.md").c_str(), older, 0);
    }
    // The testbed, the seeded folder and the owner, ending by itself after
    // `seconds`; else why not.
    bool prepare(std::string& why, int seconds) {
        if (!tb.ok()) return why = tb.error(), false;
        seed();
        if (!owner.start({VELMAR_TEST_OWNER, "--socket", socket.string(), "--png", glass.string(), "--ready",
                          ready.string(), "--timeout", std::to_string(seconds)},
                         {}, dir.path / "owner.log"))
            return why = "no owner", false;
        if (!within(orvell_testing::kGuard, [&] { return fs::exists(ready); }))
            return why = slurp(dir.path / "owner.log"), false;
        return true;
    }
    bool start(std::string& why) {
        if (!prepare(why, 90)) return false;
        if (keyboard && !tb.plug("usb-keyboard")) return why = tb.error(), false;
        std::vector<std::pair<std::string, std::string>> env = {
            {"ORVELL_DISPLAY_SOCKET", socket.string()},
            {"VELMAR_APP_BACK_LABEL", "My Apps"},
            {"VELMAR_NOTES_DIR", notes_dir.string()},
            {"VELMAR_AUTO_ROTATE", "0"},
            {"VELMAR_ORIENTATION_FILE", (dir.path / "orientation").string()}};
        // With no panel file a sleep cannot be handed over.
        if (!panel_file.empty()) env.emplace_back("VELMAR_PANEL_FILE", panel_file.string());
        if (!app.start({VELMAR_NOTES}, env, log)) return why = "no app", false;
        return true;
    }
    // A tap at a window point, written for this glass and sent. The
    // generator takes points of the session's window, 1264 wide and shown
    // scaled to the panel's width; the notes window is the panel's own
    // 1404 x 1872, so its points are scaled back first.
    // A tap's records written to a file of their own (none when the
    // generator failed), to be sent later.
    std::optional<fs::path> tap_records(float x, float y, const std::string& name = "tap.events") {
        const fs::path events = dir.path / name;
        const float to_session = 1264.0f / W;
        const std::string cmd = std::string("python3 '") + ORVELL_TESTDATA_DEVICES +
                                "/generate.py' --session-touches remarkable2 '" + events.string() + "' " +
                                std::to_string(x * to_session) + "," + std::to_string(y * to_session) +
                                " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return std::nullopt;
        return events;
    }
    // What the app has said so far.
    virtual std::string said_so_far() { return slurp(log); }
    virtual ~AppRun() = default;
    // Touches count again: the app drops them for 800 ms after its start, a
    // wake and each change of page, and says until when (the last such line
    // is the one that holds).
    bool touches_count() {
        return orvell_testing::wait_past_the_inhibit([&] { return said_so_far(); });
    }
    // A tap on the spot of the last one, whose answer the test has seen,
    // waits out the double click the two would otherwise make.
    std::optional<std::pair<float, float>> last_tap;
    bool tap(float x, float y) {
        if (!touches_count()) return false;
        if (last_tap && std::hypot(last_tap->first - x, last_tap->second - y) < 10) e2e::past_a_double_click();
        last_tap = {x, y};
        const auto events = tap_records(x, y);
        return events && tb.send("touch", events->string());
    }
    // Started, and both seeded notes read on the list; else why not.
    bool start_on_the_list(std::string& seen) { return start(seen) && reads({"Shopping list", "Garden plans"}, seen); }
    // Why the glass cannot be run and read here, if it cannot.
    std::optional<std::string> glass_unread() const {
        if (!orvell_testbed::preload_active()) return "umockdev's preload is needed: " + tb.error();
        if (!has_tesseract())
            return std::string(std::string(orvell_testing::kTesseract) + " is needed to read the glass");
        return std::nullopt;
    }
    // SIGTERM as the session sends it: the program ends with status 0.
    void stop_cleanly() {
        ::kill(app.pid, SIGTERM);
        ASSERT_TRUE(app.wait(10s)) << slurp(log);
        ASSERT_TRUE(WIFEXITED(app.status));
        EXPECT_EQ(WEXITSTATUS(app.status), 0) << slurp(log);
    }
    // A finger drawn through window points (a drag or a swipe).
    bool stroke(const std::vector<std::pair<float, float>>& points) {
        const fs::path events = dir.path / "stroke.events";
        const float to_session = 1264.0f / W;
        std::string arg;
        for (const auto& [x, y] : points)
            arg += (arg.empty() ? "" : ";") + std::to_string(x * to_session) + "," + std::to_string(y * to_session);
        const std::string cmd = std::string("python3 '") + ORVELL_TESTDATA_DEVICES +
                                "/generate.py' --session-touches remarkable2 '" + events.string() + "' '" + arg +
                                "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return false;
        return touches_count() && tb.send("touch", events.string());
    }
    int grey(float x, float y) const {
        QImage image(QString::fromStdString(glass.string()));
        return image.isNull() ? -1 : qGray(image.pixel(int(x), int(y)));
    }
    // Typed on the plugged USB keyboard, 40 ms a key: letters, digits,
    // space, '#', '.' and line breaks ("\n").
    bool type(const std::string& text) {
        static const std::string rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        static const int starts[] = {16, 30, 44};
        const auto code_of = [&](char c, bool& shift) -> int {
            shift = false;
            if (c >= 'A' && c <= 'Z') shift = true, c = static_cast<char>(c - 'A' + 'a');
            for (int r = 0; r < 3; ++r)
                if (const auto at = rows[r].find(c); at != std::string::npos) return starts[r] + static_cast<int>(at);
            if (c >= '1' && c <= '9') return 2 + (c - '1');
            if (c == '0') return 11;
            if (c == '#') return shift = true, 4;
            if (c == ' ') return 57;
            if (c == '.') return 52;
            if (c == '\n') return 28;
            return -1;
        };
        std::ostringstream out;
        out << "# EVEMU 1.3\n# typed by the test\n";
        double t = 0.05;
        const auto key = [&](int code, int value) {
            char line[96];
            std::snprintf(line, sizeof line, "E: %.6f 0001 %04x %d\nE: %.6f 0000 0000 0\n", t, code, value, t);
            out << line;
            t += 0.02;
        };
        for (const char c : text) {
            bool shift = false;
            const int code = code_of(c, shift);
            if (code < 0) return false;
            if (shift) key(42, 1);
            key(code, 1);
            key(code, 0);
            if (shift) key(42, 0);
        }
        const fs::path events = dir.path / "typed.events";
        std::ofstream(events) << out.str();
        return tb.send("usb-keyboard", events.string());
    }
    // The note's Edit tab, left of Read at the header's right end.
    bool tap_edit_tab() { return tap(W - 64 - 150, 171); }
    // Waits until tesseract finds every word on the glass, or only inside
    // `box` when one is given; the last reading. (Over the whole glass,
    // the keys below a card lead tesseract's layout to lose the card's
    // lower lines.)
    bool reads(const std::vector<std::string>& words, std::string& seen, std::optional<QRect> box = std::nullopt) {
        const auto all_in = [&] {
            for (const auto& w : words)
                if (seen.find(w) == std::string::npos) return false;
            return true;
        };
        // Both readings of one try are of one picture: the glass can change
        // between them, and words of the page before would count as seen.
        const fs::path still = dir.path / "still.png";
        const auto take = [&] {
            const QImage shot(QString::fromStdString(glass.string()));
            if (shot.isNull()) return false;
            return (box ? shot.copy(*box) : shot).save(QString::fromStdString(still.string()));
        };
        // Long enough for a machine running every test at once.
        return within(60s, [&] {
            seen.clear();
            if (!take()) return false;
            seen = ocr(still, "11");
            if (all_in()) return true;
            seen += ocr(still, "3");
            return all_in();
        });
    }
};

// Dark pixels inside a box of the glass, its 3 px border left out.
int ink_inside(const fs::path& png, float x, float y, float w, float h) {
    QImage image(QString::fromStdString(png.string()));
    if (image.isNull()) return -1;
    int n = 0;
    for (int py = int(y) + 5; py < int(y + h) - 5; ++py)
        for (int px = int(x) + 5; px < int(x + w) - 5; ++px)
            if (qGray(image.pixel(px, py)) < 128) ++n;
    return n;
}

// The start line naming how many notes the folder lists.
std::string fmt_line(std::size_t notes) {
    return "velmar-notes: open on a 1404x1872 surface, " + std::to_string(notes) + " note(s), 6 to a page";
}

namespace nr = velmar_notes::notesread;

// A note's layout on this glass and its page starts, as the read page makes
// them.
struct ReadPages {
    nr::Layout layout;
    std::vector<std::size_t> starts;
    explicit ReadPages(const std::string& text)
        : layout(nr::layout(velmar_notes::notestore::reading_text(text), W - 128)),
          starts(nr::paginate(layout, H - 247 - 120)) {}
    // The open task box of the first page, or none.
    std::optional<nr::ReadMark> first_open_box() const {
        for (const auto& m : nr::page_items(layout, starts, 0).marks)
            if (m.style == 1) return m;
        return std::nullopt;
    }
};

int round_half_away(float v) { return static_cast<int>(v < 0 ? -std::round(-v) : std::round(v)); }

}  // namespace

// The list shows the folder's notes newest first; a tap on the second row
// opens that very note, whose words and task box the read page shows; a tap
// on the task box ticks it in the file; back returns to the list, and back
// in the list ends the program with status 0.
TEST(NotesEndToEnd, ListOpenReadTickBackAndLeave) {
    AppRun r;
    if (auto why = r.glass_unread()) GTEST_SKIP() << *why;
    std::string why;
    ASSERT_TRUE(r.start(why)) << why;
    std::string seen;
    ASSERT_TRUE(r.reads({"Notes", "Shopping list", "Garden plans", "My Apps"}, seen)) << seen << slurp(r.log);
    EXPECT_NE(slurp(r.log).find("velmar-notes: open on a 1404x1872 surface, 2 note(s), 6 to a page"), std::string::npos)
        << slurp(r.log);
    // Each row's rule on its top pixel row, rnd(344.5 + 242.5 i): 345, 587.
    {
        QImage shot(QString::fromStdString(r.glass.string()));
        ASSERT_FALSE(shot.isNull());
        for (const int top : {345, 587}) {
            EXPECT_LT(qGray(shot.pixel(200, top)), 160) << top;
            EXPECT_GT(qGray(shot.pixel(200, top - 1)), 240) << top;
            EXPECT_GT(qGray(shot.pixel(200, top + 1)), 240) << top;
        }
    }
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);

    // The second row, tapped well inside its open area.
    ASSERT_TRUE(r.tap(300, round_half_away(344.5f + 242.5f) + 100));
    ASSERT_TRUE(r.reads({"Garden plans", "tomatoes", "water the beans"}, seen)) << seen << slurp(r.log);
    EXPECT_EQ(seen.find("Apples"), std::string::npos) << seen;

    // The task box where the read page lays it out.
    const auto box = ReadPages(garden).first_open_box();
    ASSERT_TRUE(box);
    EXPECT_EQ(ink_inside(r.glass, box->x, box->y, box->width, box->height), 0);
    ASSERT_TRUE(r.tap(box->x + box->width / 2, box->y + box->height / 2));
    ASSERT_TRUE(within(orvell_testing::kGuard,
                       [&] { return slurp(r.notes / "garden.md").find("- [x] water the beans") != std::string::npos; }))
        << slurp(r.notes / "garden.md") << slurp(r.log);
    // The page drawn again with the box ticked.
    EXPECT_TRUE(within(orvell_testing::kGuard,
                       [&] { return ink_inside(r.glass, box->x, box->y, box->width, box->height) > 20; }));
    EXPECT_NE(slurp(r.notes / "garden.md").find("Plant the tomatoes early."), std::string::npos);
    EXPECT_EQ(slurp(r.notes / "shopping.md"), shopping);

    // Back to the list, then out.
    ASSERT_TRUE(r.tap(300, 60));
    ASSERT_TRUE(r.reads({"Shopping list", "My Apps"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.tap(300, 60));
    ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
    ASSERT_TRUE(WIFEXITED(r.app.status));
    EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << slurp(r.log);
    EXPECT_NE(slurp(r.log).find("velmar-notes: closing."), std::string::npos) << slurp(r.log);
}

// SIGTERM in the list: "asked to stop.", "closing.", status 0, and the
// notes folder exactly as it was.
TEST(NotesEndToEnd, StopSignalClosesCleanly) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    std::string why;
    ASSERT_TRUE(r.start(why)) << why;
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.log).find("open on a") != std::string::npos; }))
        << slurp(r.log);
    ::kill(r.app.pid, SIGTERM);
    ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
    ASSERT_TRUE(WIFEXITED(r.app.status));
    EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << slurp(r.log);
    const std::string log = slurp(r.log);
    EXPECT_LT(log.find("velmar-notes: asked to stop."), log.find("velmar-notes: closing.")) << log;
    EXPECT_NE(log.find("velmar-notes: closing."), std::string::npos) << log;
    EXPECT_EQ(slurp(r.notes / "garden.md"), garden);
    EXPECT_EQ(std::distance(fs::directory_iterator(r.notes), fs::directory_iterator{}), 2);
}

// The sleep hand-over as the session does it: SIGUSR1 hands the panel back
// ("sleep" in the panel file); SIGUSR2 wakes it with the resume line, and
// the tap that came with the wake opens nothing, while the next one does.
// (It is on the node before the wake's signal: one read inside the 800 ms
// after the wake is the app loop's to test pass by pass, as a loaded
// machine does not promise it here.)
TEST(NotesEndToEnd, SleepAndWakeIgnoreTheFirstTouches) {
    AppRun r;
    if (auto why = r.glass_unread()) GTEST_SKIP() << *why;
    std::string seen;
    ASSERT_TRUE(r.start_on_the_list(seen)) << seen << slurp(r.log);
    const auto early = r.tap_records(300, 365 + 100, "early.events");
    ASSERT_TRUE(early);
    ::kill(r.app.pid, SIGUSR1);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.panel_file) == "sleep\n"; })) << slurp(r.log);
    ASSERT_TRUE(r.tb.send("touch", early->string())) << r.tb.error();
    const std::size_t woken = slurp(r.log).size();
    ::kill(r.app.pid, SIGUSR2);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(r.log).find("velmar-notes: resumed saved editor; full wake refresh") != std::string::npos;
    })) << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log, woken)) << slurp(r.log);
    ASSERT_TRUE(r.reads({"Shopping list", "Garden plans", "My Apps"}, seen)) << seen;
    ASSERT_TRUE(r.tap(300, 365 + 100));
    ASSERT_TRUE(r.reads({"Apples and pears"}, seen)) << seen << slurp(r.log);
    r.stop_cleanly();
}

// A notes folder under /mnt/onboard while nothing is mounted there: the app
// still opens, the page says storage is unavailable in the words of a
// device that keeps its notes on itself (the reMarkable 2), no list is
// drawn, and nothing is written.
TEST(NotesEndToEnd, MissingCardShowsTheNotice) {
    AppRun r;
    if (auto why = r.glass_unread()) GTEST_SKIP() << *why;
    if (fs::exists("/mnt/onboard/notes")) GTEST_SKIP() << "this machine has a /mnt/onboard/notes";
    r.notes_dir = "/mnt/onboard/notes";
    std::string why;
    ASSERT_TRUE(r.start(why)) << why;
    std::string seen;
    ASSERT_TRUE(r.reads({"Notes storage is unavailable. Return Home and try again."}, seen)) << seen << slurp(r.log);
    EXPECT_EQ(seen.find("No notes yet"), std::string::npos) << seen;
    EXPECT_NE(slurp(r.log).find("velmar-notes: /mnt/onboard is not mounted, so there is nothing to list."),
              std::string::npos)
        << slurp(r.log);
    EXPECT_FALSE(fs::exists("/mnt/onboard/notes"));
    r.stop_cleanly();
}

// A note whose front matter has an unquoted title, as other programs write
// it: its task box, tapped where the read page lays it out, is ticked in the
// file.
TEST(NotesEndToEnd, TaskOfANoteWithAnUnquotedTitleTicks) {
    AppRun r;
    if (auto why = r.glass_unread()) GTEST_SKIP() << *why;
    const std::string plain = "---\ntitle: Garden plans\n---\n\nPlant the tomatoes early.\n\n- [ ] water the beans\n";
    r.garden_text = plain;
    std::string why;
    ASSERT_TRUE(r.start(why)) << why;
    std::string seen;
    ASSERT_TRUE(r.reads({"Shopping list"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(r.tap(300, round_half_away(344.5f + 242.5f) + 100));
    ASSERT_TRUE(r.reads({"tomatoes", "water the beans"}, seen)) << seen << slurp(r.log);
    const auto box = ReadPages(plain).first_open_box();
    ASSERT_TRUE(box);
    ASSERT_TRUE(r.tap(box->x + box->width / 2, box->y + box->height / 2));
    EXPECT_TRUE(within(orvell_testing::kGuard,
                       [&] { return slurp(r.notes / "garden.md").find("- [x] water the beans") != std::string::npos; }))
        << slurp(r.notes / "garden.md") << slurp(r.log);
}

// The list's controls as a user meets them: "Sort: Modified" opens its menu
// (the button inverted) and a tap elsewhere closes it; a row's dots open its
// menu; "Delete" asks "Delete this note?" naming the file, "Keep" keeps it
// and "Delete" removes it.
TEST(NotesEndToEnd, SortMenuAndDelete) {
    AppRun r;
    if (auto why = r.glass_unread()) GTEST_SKIP() << *why;
    std::string why;
    ASSERT_TRUE(r.start(why)) << why;
    std::string seen;
    ASSERT_TRUE(r.reads({"Sort: Modified", "Shopping list", "Garden plans"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);

    ASSERT_TRUE(r.tap(67 + 60, 231 + 62));
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return r.grey(80, 240) < 64; })) << slurp(r.log);  // inverted
    ASSERT_TRUE(r.tap(700, 1600));
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return r.grey(80, 240) > 200; })) << slurp(r.log);

    // The second row's menu, its "Delete" row (box at x W - 562, y 562.75).
    const auto delete_second = [&] {
        EXPECT_TRUE(r.tap(W - 200, 587 + 150));
        EXPECT_TRUE(r.reads({"Rename", "Delete", "Share"}, seen)) << seen << slurp(r.log);
        EXPECT_TRUE(r.tap(W - 562 + 190, 562.75f + 9 + 91 + 45));
        EXPECT_TRUE(r.reads({"Delete this note?", "garden.md"}, seen)) << seen << slurp(r.log);
    };
    delete_second();
    const float card_x = (W - 880) / 2;
    ASSERT_TRUE(r.tap(card_x + 460 + 190, 560 + 400));  // "Keep"
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return r.grey(card_x + 1, 800) > 200; })) << slurp(r.log);
    EXPECT_EQ(slurp(r.notes / "garden.md"), garden);
    delete_second();
    ASSERT_TRUE(r.tap(card_x + 40 + 190, 560 + 400));  // "Delete"
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return !fs::exists(r.notes / "garden.md"); })) << slurp(r.log);
    ASSERT_TRUE(r.reads({"Shopping list"}, seen)) << seen;
    // A guard a machine busy with other work can meet: each reading of the
    // glass takes tesseract seconds there.
    EXPECT_TRUE(within(120s, [&] { return ocr(r.glass).find("Garden") == std::string::npos; })) << slurp(r.log);
    r.stop_cleanly();
}

// "Rename" in a row's menu opens the card on the file's name with the caret
// before ".md" and confirms; on the note, "Edit title" and "Save" write the
// title into the front matter; the mode tabs go to the editor and back.
TEST(NotesEndToEnd, RenameRetitleAndModeTabs) {
    AppRun r;
    if (auto why = r.glass_unread()) GTEST_SKIP() << *why;
    std::string seen;
    ASSERT_TRUE(r.start_on_the_list(seen)) << seen << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    const float card_x = (W - 880) / 2;
    ASSERT_TRUE(r.tap(W - 200, 345 + 150));
    ASSERT_TRUE(r.reads({"Rename", "Delete"}, seen)) << seen;
    ASSERT_TRUE(r.tap(W - 562 + 190, 320.25f + 9 + 45));
    // (The caret stands before ".md", between the letters tesseract reads.)
    const QRect card(int(card_x), 300, 880, 470);
    ASSERT_TRUE(r.reads({"Rename file", "shopping", "Cancel"}, seen, card)) << seen << slurp(r.log);
    // The field has the focus, so the on-screen keys stand below the card.
    EXPECT_GT(ink_inside(r.glass, 0, H - 480 - 40, W, 480), 5000);
    ASSERT_TRUE(r.tap(card_x + 460 + 190, 300 + 318 + 60));
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return r.grey(card_x + 1, 700) > 200; })) << slurp(r.log);
    EXPECT_EQ(slurp(r.notes / "shopping.md"), shopping);

    // The note: its title through the title card, then the mode tabs.
    ASSERT_TRUE(r.tap(300, 345 + 100));
    ASSERT_TRUE(r.reads({"Apples and pears", "Edit title", "Edit", "Read"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.tap(W - 100, 60));
    ASSERT_TRUE(r.reads({"Note title"}, seen)) << seen << slurp(r.log);
    EXPECT_LT(r.grey(card_x + 460 + 20, 300 + 318 + 20), 64);  // the filled "Save"
    ASSERT_TRUE(r.tap(card_x + 460 + 190, 300 + 318 + 60));
    EXPECT_TRUE(within(
        orvell_testing::kGuard,
        [&] { return slurp(r.notes / "shopping.md") == "---\ntitle: 'Shopping list'\n---\n\nApples and pears.\n"; }))
        << slurp(r.notes / "shopping.md") << slurp(r.log);
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return r.grey(card_x + 1, 700) > 200; })) << slurp(r.log);

    ASSERT_TRUE(r.tap(1190, 170));  // "Edit"
    ASSERT_TRUE(r.reads({"Read note"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.tap(1310, 170));  // "Read"
    // The editor shows the note's words too: the read page has come when
    // they show and the editor's header has gone.
    EXPECT_TRUE(
        within(60s, [&] { return r.reads({"Apples and pears"}, seen) && seen.find("Read note") == std::string::npos; }))
        << seen << slurp(r.log);
    r.stop_cleanly();
}

// The Markdown files under /usr/share/doc as the notes folder: listed 6 to
// a page, the scrubber's down arrow turns to the second page (its thumb
// moves, its first note's title shows), a drag of the thumb to the track's
// end shows the last page, and a note of several pages, opened from there,
// is read page by page with a swipe.
TEST(NotesEndToEnd, DebianDocsListedPagedAndRead) {
    AppRun r;
    if (auto why = r.glass_unread()) GTEST_SKIP() << *why;
    std::vector<fs::path> docs;
    std::error_code ec;
    for (auto it =
             fs::recursive_directory_iterator("/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".md") docs.push_back(it->path());
    if (docs.size() < 20) GTEST_SKIP() << "too few Markdown files under /usr/share/doc";
    // The largest file under 32 KiB is made the first row of the last page.
    std::sort(docs.begin(), docs.end(), [](const fs::path& a, const fs::path& b) {
        return fs::file_size(a) < fs::file_size(b) || (fs::file_size(a) == fs::file_size(b) && a < b);
    });
    const std::size_t n = docs.size(), per_page = 6, pages = (n + per_page - 1) / per_page;
    const std::size_t last_first = (pages - 1) * per_page;
    auto chosen = std::find_if(docs.rbegin(), docs.rend(), [](const fs::path& p) { return fs::file_size(p) < 32768; });
    ASSERT_NE(chosen, docs.rend());
    std::swap(*chosen, docs[last_first]);
    r.seeded = false;
    fs::create_directories(r.notes);
    for (std::size_t k = 0; k < n; ++k) {
        std::string name = docs[k].string().substr(std::string("/usr/share/doc/").size());
        std::replace(name.begin(), name.end(), '/', '-');
        const fs::path to = r.notes / name;
        fs::copy_file(docs[k], to, fs::copy_options::overwrite_existing);
        const timespec t[2] = {{1700000000 - long(k) * 60, 0}, {1700000000 - long(k) * 60, 0}};
        ::utimensat(AT_FDCWD, to.c_str(), t, 0);
    }
    std::string why;
    ASSERT_TRUE(r.start(why)) << why;
    const auto listed = velmar_notes::notestore::list_notes(r.notes);
    ASSERT_TRUE(listed);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.log).find(fmt_line(n)) != std::string::npos; }))
        << slurp(r.log);
    ASSERT_EQ(listed->size(), n);

    // Thumb of page p: from 464 + L p / pages, L = H - 726; its left edge
    // at W - 77.
    const float L = H - 726, T = L / float(pages);
    const auto thumb_at = [&](std::size_t p) { return r.grey(W - 77, 464 + T * float(p) + T / 2) < 128; };
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return thumb_at(0); })) << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(r.tap(W - 71, H - 208));  // the down arrow
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return thumb_at(1) && !thumb_at(0); })) << slurp(r.log);
    std::string seen;
    const std::string& title = (*listed)[per_page].title;
    std::string word;  // the title's longest plain word
    for (std::size_t i = 0, j; i < title.size(); i = j + 1) {
        j = title.find(' ', i);
        if (j == std::string::npos) j = title.size();
        const std::string w = title.substr(i, j - i);
        if (w.size() > word.size() &&
            std::all_of(w.begin(), w.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            word = w;
    }
    if (word.size() >= 4) {
        EXPECT_TRUE(r.reads({word}, seen)) << title << "\n" << seen;
    }

    // The thumb dragged past the track's end: the last page.
    ASSERT_TRUE(r.stroke({{W - 71, 464 + T * 1.5f}, {W - 71, 1000}, {W - 71, H - 20}}));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return thumb_at(pages - 1); })) << slurp(r.log);

    // Its first row, read a page at a time.
    const auto& big = (*listed)[last_first];
    const std::size_t read_pages = ReadPages(slurp(r.notes / big.name)).starts.size();
    ASSERT_GT(read_pages, 1u) << big.name;
    ASSERT_TRUE(r.tap(300, 345 + 100));
    const std::string label = "Page 1 of " + std::to_string(read_pages);
    ASSERT_TRUE(r.reads({label, "Edit title"}, seen)) << big.name << "\n" << seen << slurp(r.log);
    ASSERT_TRUE(r.stroke({{700, 1400}, {700, 900}}));
    ASSERT_TRUE(r.reads({"Page 2 of " + std::to_string(read_pages)}, seen)) << seen << slurp(r.log);
    r.stop_cleanly();
}

// A note written with a plugged keyboard as a new user would: the keyboard
// keeps the on-screen keys away and shows the layout button, the typed heading
// becomes the note's title, back saves it, the list shows it by that title
// and it opens. Pulled out, the keys come back.
TEST(NotesEndToEnd, WriteWithAPluggedKeyboardFindItListedOpenIt) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    r.keyboard = true;
    std::string why;
    ASSERT_TRUE(r.start(why)) << why;
    std::string seen;
    ASSERT_TRUE(r.reads({"Shopping list", "Garden plans"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(r.tap(300, 345 + 100));
    ASSERT_TRUE(r.reads({"Apples and pears"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.tap_edit_tab());
    ASSERT_TRUE(r.reads({"Read note", "Keyboard: US", "Show keys"}, seen)) << seen << slurp(r.log);
    // No on-screen keys: the keyboard's band is empty paper.
    EXPECT_EQ(ink_inside(r.glass, 0, H - 480 - 40, W, 480 - 148 - 88), 0);

    ASSERT_TRUE(r.type("Seeds ")) << r.tb.error();
    ASSERT_TRUE(r.reads({"Seeds", "Apples and pears"}, seen)) << seen << slurp(r.log);
    // Pulled out: the on-screen keys come back and the layout button goes.
    ASSERT_TRUE(r.tb.unplug("usb-keyboard")) << r.tb.error();
    ASSERT_TRUE(r.reads({"space", "123"}, seen)) << seen << slurp(r.log);
    EXPECT_GT(ink_inside(r.glass, 0, H - 480 - 40, W, 480), 5000);
    EXPECT_EQ(seen.find("Keyboard: US"), std::string::npos) << seen;

    // Back saves and shows the read page, back again the list.
    ASSERT_TRUE(r.tap(300, 60));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(r.notes / "shopping.md").find("Seeds Apples") != std::string::npos;
    })) << slurp(r.log);
    EXPECT_EQ(slurp(r.notes / "shopping.md"), "# Shopping list\n\nSeeds Apples and pears.\n");
    ASSERT_TRUE(r.reads({"Seeds Apples and pears", "Notes"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.tap(300, 60));
    ASSERT_TRUE(r.reads({"Shopping list", "Seeds Apples", "My Apps"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.tap(300, 345 + 100));
    ASSERT_TRUE(r.reads({"Seeds Apples and pears"}, seen)) << seen << slurp(r.log);
    EXPECT_EQ(slurp(r.notes / "garden.md"), garden);
    ::kill(r.app.pid, SIGTERM);
    ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
    EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << slurp(r.log);
}

// "New note" in the more menu leads straight into the editor on the new
// note's text: the typed words are saved under its front matter as a new
// file beside the others, which the list then shows.
TEST(NotesEndToEnd, NewNoteFromTheMoreMenuIsWrittenInTheEditor) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    r.keyboard = true;
    std::string seen;
    ASSERT_TRUE(r.start_on_the_list(seen)) << seen << slurp(r.log);
    ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
    ASSERT_TRUE(r.tap(W - 120 + 30, 291 + 5));  // the more button
    ASSERT_TRUE(r.reads({"New note"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.tap(W - 448 + 190, 352 + 9 + 45));
    ASSERT_TRUE(r.reads({"Read note", "Untitled note", "Keyboard: US"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.type("Figs and plums")) << r.tb.error();
    ASSERT_TRUE(r.reads({"Figs and plums"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.tap(300, 60));
    const std::string written = "---\ntitle: 'Untitled note'\n---\n\nFigs and plums";
    std::optional<fs::path> made;
    ASSERT_TRUE(within(orvell_testing::kGuard,
                       [&] {
                           for (const auto& e : fs::directory_iterator(r.notes))
                               if (e.path().filename() != "garden.md" && e.path().filename() != "shopping.md")
                                   made = e.path();
                           return made && slurp(*made) == written;
                       }))
        << (made ? slurp(*made) : "no new file") << slurp(r.log);
    EXPECT_EQ(slurp(r.notes / "shopping.md"), shopping);
    ASSERT_TRUE(r.reads({"Figs and plums", "Notes"}, seen)) << seen << slurp(r.log);
    ASSERT_TRUE(r.tap(300, 60));
    ASSERT_TRUE(r.reads({"Untitled note", "Shopping list", "Garden plans"}, seen)) << seen << slurp(r.log);
    r.stop_cleanly();
}

// Sleep as the session does it while typing: the note is saved before
// "sleep" reaches the panel file; SIGTERM in the editor saves the newest
// text and exits 0. A hand-over that fails still saves, and exits 1.
TEST(NotesEndToEnd, SleepAndStopSaveTheEditor) {
    for (const bool handover_fails : {false, true}) {
        SCOPED_TRACE(handover_fails);
        AppRun r;
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
        if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
        if (handover_fails) r.panel_file.clear();
        r.keyboard = true;
        std::string why;
        ASSERT_TRUE(r.start(why)) << why;
        std::string seen;
        ASSERT_TRUE(r.reads({"Shopping list"}, seen)) << seen << slurp(r.log);
        ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
        ASSERT_TRUE(r.tap(300, 345 + 100));
        ASSERT_TRUE(r.reads({"Apples and pears"}, seen)) << seen << slurp(r.log);
        ASSERT_TRUE(r.tap_edit_tab());
        ASSERT_TRUE(r.reads({"Read note"}, seen)) << seen << slurp(r.log);
        const auto typed = std::chrono::steady_clock::now();
        ASSERT_TRUE(r.type("Figs ")) << r.tb.error();
        ASSERT_TRUE(r.reads({"Figs"}, seen)) << seen << slurp(r.log);
        // Not yet: the autosave waits 2 s after the last key. A loaded
        // machine can take longer than that to read the glass, and the
        // status line has moved on by then.
        if (std::chrono::steady_clock::now() - typed < 1500ms) {
            EXPECT_NE(seen.find("Unsaved"), std::string::npos) << seen;
            EXPECT_EQ(slurp(r.notes / "shopping.md"), shopping);
        }
        const std::string slept = "# Shopping list\n\nFigs Apples and pears.\n";
        ::kill(r.app.pid, SIGUSR1);
        if (handover_fails) {
            ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
            ASSERT_TRUE(WIFEXITED(r.app.status));
            EXPECT_EQ(WEXITSTATUS(r.app.status), 1) << slurp(r.log);
            EXPECT_NE(slurp(r.log).find("velmar-notes: sleep handover failed: "), std::string::npos) << slurp(r.log);
            EXPECT_EQ(slurp(r.notes / "shopping.md"), slept);
            continue;
        }
        std::string at_sleep;
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
            if (slurp(r.panel_file) != "sleep\n") return false;
            at_sleep = slurp(r.notes / "shopping.md");
            return true;
        })) << slurp(r.log);
        EXPECT_EQ(at_sleep, slept);
        ::kill(r.app.pid, SIGUSR2);
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
            return slurp(r.log).find("velmar-notes: resumed saved editor; full wake refresh") != std::string::npos;
        })) << slurp(r.log);
        ASSERT_TRUE(r.type("and ")) << r.tb.error();
        ASSERT_TRUE(r.reads({"Figs and"}, seen)) << seen << slurp(r.log);
        ::kill(r.app.pid, SIGTERM);
        ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
        EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << slurp(r.log);
        EXPECT_EQ(slurp(r.notes / "shopping.md"), "# Shopping list\n\nFigs and Apples and pears.\n");
    }
}

// Killed at any moment of typing and autosaving, the note holds its old
// text or one the editor could have saved (the typed letters in front of
// the old body), and the folder lists the same two notes, nothing
// half-written.
TEST(NotesEndToEnd, SigkillWhileTypingLeavesEveryNoteWhole) {
    const std::string head = "# Shopping list\n\n", typed = "figs plums ";
    std::string text = shopping;
    std::mt19937 rng(11);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        AppRun r;
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
        r.keyboard = true;
        std::string why;
        ASSERT_TRUE(r.start(why)) << why;
        std::ofstream(r.notes / "shopping.md") << text;
        const auto changes = [&] {
            const std::string log = slurp(r.log);
            std::size_t n = 0;
            for (std::size_t at = 0; (at = log.find("the page changed", at)) != std::string::npos; ++at) ++n;
            return n;
        };
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.log).find("open on a") != std::string::npos; }))
            << slurp(r.log);
        ASSERT_TRUE(e2e::past_the_inhibit(r.log)) << slurp(r.log);
        std::size_t seen = changes();
        ASSERT_TRUE(r.tap(300, 345 + 100));
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return changes() > seen; })) << slurp(r.log);
        seen = changes();
        ASSERT_TRUE(r.tap_edit_tab());
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return changes() > seen; })) << slurp(r.log);
        ASSERT_TRUE(r.type(typed)) << r.tb.error();
        // Typing takes about 1 s, the autosave 2 s after the last key.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 3500)(rng)));
        ::kill(r.app.pid, SIGKILL);
        ASSERT_TRUE(r.app.wait(10s));
        const std::string before = text;
        text = slurp(r.notes / "shopping.md");
        ASSERT_TRUE(before.starts_with(head));
        bool whole = false;
        for (std::size_t k = 0; k <= typed.size(); ++k)
            whole = whole || text == head + typed.substr(0, k) + before.substr(head.size());
        EXPECT_TRUE(whole) << text;
        auto listed = velmar_notes::notestore::list_notes(r.notes);
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->size(), 2u);
        EXPECT_EQ(slurp(r.notes / "garden.md"), garden);
    }
}

namespace {

namespace child = orvell_platform_linux::child;

// The program started as the session starts it: through the child runner,
// in its own process group with every signal at its default, its standard
// error kept. The same folder, owner and glass as AppRun's.
struct SessionRun : AppRun {
    std::optional<child::Child> c;
    std::optional<child::Outcome> ended;
    std::string err;

    bool start_as_session(std::string& why) {
        if (!prepare(why, 170)) return false;
        auto started = child::start({.argv = {VELMAR_NOTES},
                                     .env = child::environment_with(
                                         {"ORVELL_DISPLAY_SOCKET=" + socket.string(), "VELMAR_APP_BACK_LABEL=My Apps",
                                          "VELMAR_NOTES_DIR=" + notes_dir.string(), "VELMAR_AUTO_ROTATE=0",
                                          "VELMAR_ORIENTATION_FILE=" + (dir.path / "orientation").string(),
                                          "VELMAR_PANEL_FILE=" + panel_file.string(), "ORVELL_IDLE_WORK_LOCK"}),
                                     .out = child::Stream::Null,
                                     .err = child::Stream::Capture,
                                     .output_limit = 4u << 20});
        if (!started) return why = started.error().text(), false;
        c.emplace(std::move(*started));
        return true;
    }
    // What it has said so far (its end noted when it came).
    const std::string& said() {
        if (!ended) ended = c->pump();
        err = ended ? ended->err : c->error_output();
        return err;
    }
    std::string said_so_far() override { return said(); }
    std::size_t count(const std::string& what) {
        const std::string& s = said();
        std::size_t n = 0;
        for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; ++at) ++n;
        return n;
    }
    bool says(const std::string& what, std::chrono::milliseconds limit) {
        return within(limit, [&] { return said().find(what) != std::string::npos; });
    }
    bool over() {
        return within(orvell_testing::kGuard, [&] { return (void)said(), ended.has_value(); });
    }
};

// A note of about `bytes` bytes: a heading, then prose in paragraphs.
std::string long_note(std::size_t bytes) {
    static const char* words[] = {"seeds",  "to",     "buy", "beds",   "dig",   "and",   "a",     "fence",    "mend",
                                  "before", "spring", "the", "garden", "water", "beans", "early", "tomatoes", "rain"};
    std::string text = "# A long note\n\n";
    unsigned x = 7;
    for (std::size_t n = 1; text.size() < bytes; ++n) {
        x = x * 1103515245u + 12345u;
        text += words[(x >> 16) % (sizeof words / sizeof *words)];
        text += n % 80 == 0 ? ".\n\n" : " ";
    }
    return text;
}

}  // namespace

// A note of 4 MiB and one of 16 MiB (the largest the app opens), started as
// the session starts it: a tap on Edit is answered on the glass (the read
// page says the note is too long to edit here, where its page label stood)
// and SIGTERM right after ends the program in order; the note is as it was.
TEST(NotesEndToEnd, ANoteTooLongToEditAnswersTheTapAndTheStop) {
    for (const std::size_t mib : {4u, 16u}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        SessionRun r;
        if (auto why = r.glass_unread()) GTEST_SKIP() << *why;
        r.seeded = false;
        fs::create_directories(r.notes);
        const std::string text = long_note((mib << 20) - 64);
        std::ofstream(r.notes / "long.md") << text;
        std::string why;
        ASSERT_TRUE(r.start_as_session(why)) << why;
        ASSERT_TRUE(r.says("velmar-notes: open on a 1404x1872 surface, 1 note(s)", 60s)) << r.said();
        ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return r.said(); })) << r.said();
        std::size_t changes = r.count("the page changed");
        ASSERT_TRUE(r.tap(300, 345 + 100));
        ASSERT_TRUE(within(120s, [&] { return r.count("the page changed") > changes; })) << r.said();
        std::string seen;
        ASSERT_TRUE(r.reads({"A long note", "Page 1 of"}, seen)) << seen << r.said();
        ASSERT_TRUE(r.tap_edit_tab());
        // The frame changes to the notice, the read page still there.
        const QRect bottom(0, int(H) - 130, int(W), 130);
        ASSERT_TRUE(r.reads({"This note is too long to edit here"}, seen, bottom)) << seen << r.said();
        EXPECT_EQ(seen.find("Page 1 of"), std::string::npos) << seen;
        ::kill(r.c->pid(), SIGTERM);
        ASSERT_TRUE(r.over()) << r.said();
        EXPECT_EQ(r.ended->status, 0) << r.ended->describe() << r.said();
        const std::string said = r.said();
        EXPECT_LT(said.find("velmar-notes: asked to stop."), said.find("velmar-notes: closing.")) << said;
        // Nothing was rewritten, and no temporary was left.
        EXPECT_EQ(fs::file_size(r.notes / "long.md"), text.size());
        EXPECT_EQ(std::distance(fs::directory_iterator(r.notes), fs::directory_iterator{}), 1);
    }
}

// Started over a folder that a save killed between its write and its rename
// left a temporary in, and that holds entries named like notes that are no
// files (a link to a pipe, a pipe): the temporary is removed and said so,
// the list holds the two notes alone, and neither pipe is ever opened.
TEST(NotesEndToEnd, AStartClearsDeadSavesTemporariesAndListsOnlyFiles) {
    SessionRun r;
    if (auto why = r.glass_unread()) GTEST_SKIP() << *why;
    fs::create_directories(r.notes);
    const fs::path temporary = r.notes / velmar_notes::notestore::temporary_name(2147483646, 2);
    std::ofstream(temporary) << garden << "and a line the save never renamed into place\n";
    ASSERT_EQ(::mkfifo((r.dir.path / "pipe").c_str(), 0600), 0);
    fs::create_symlink(r.dir.path / "pipe", r.notes / "tty.md");
    ASSERT_EQ(::mkfifo((r.notes / "fifo.md").c_str(), 0600), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ::inotify_add_watch(watch, (r.dir.path / "pipe").c_str(), IN_OPEN);
    ::inotify_add_watch(watch, (r.notes / "fifo.md").c_str(), IN_OPEN);
    std::string why;
    ASSERT_TRUE(r.start_as_session(why)) << why;
    ASSERT_TRUE(r.says(fmt_line(2), 60s)) << r.said();
    std::string seen;
    ASSERT_TRUE(r.reads({"Shopping list", "Garden plans"}, seen)) << seen << r.said();
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_NE(r.said().find("velmar-notes: removed " + temporary.string() + ", left by a save that did not finish"),
              std::string::npos)
        << r.said();
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 1) << "a pipe named like a note was opened";
    ::close(watch);
    ::kill(r.c->pid(), SIGTERM);
    ASSERT_TRUE(r.over()) << r.said();
    EXPECT_EQ(r.ended->status, 0) << r.said();
    EXPECT_EQ(slurp(r.notes / "garden.md"), garden);
}

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
