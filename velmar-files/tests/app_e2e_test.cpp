// The file manager end to end on a reMarkable 2: the real program on the
// device testbed with its root from VELMAR_FILES_ROOT as the session starts
// it, the test display owner as its panel, recorded fingers written from
// window points (testdata/devices/generate.py), the glass read back as PNG
// and its words read by tesseract.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_formats/sha256.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "velmar_launcher/collections.h"
#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/testing/app_e2e.h"
#include "velmar_ui/testing/app_started.h"
#include "velmar_ui/testing/kill_harness.h"

namespace {

namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
using namespace std::chrono_literals;
using e2e::Child;
using orvell_testing::slurp;
using orvell_testing::TempDir;

template <class F>
bool within(std::chrono::milliseconds limit, F done) {
    return e2e::within(limit, done, 50ms);
}

bool has_tesseract() { return e2e::have("tesseract"); }

// The glass's words, read as sparse text.
std::string ocr(const fs::path& png) { return e2e::ocr(png, {.psm = 11}); }

// Some ink where the header's title stands (window (64..600, 121..211),
// scaled by 1404 / 1264 on the glass).
bool title_drawn(const fs::path& png) {
    const QImage image = e2e::shot(png);
    for (int y = 140; y < 230; y += 2)
        for (int x = 75; x < 600; x += 2)
            if (const int g = e2e::grey_at(image, x, y); g >= 0 && g < 64) return true;
    return false;
}

// Waits until the glass reads every word of `want` and none of `gone`.
bool glass_reads(const fs::path& glass, const std::vector<std::string>& want, const std::vector<std::string>& gone,
                 std::string& words) {
    return within(orvell_testing::kGuard, [&] {
        words = ocr(glass);
        for (const auto& w : want)
            if (words.find(w) == std::string::npos) return false;
        for (const auto& g : gone)
            if (words.find(g) != std::string::npos) return false;
        return true;
    });
}

// Window points of the listing: row r's middle, its three dots, and the
// row menu's item i for row r (placed beside it, clamped to the window).
double row_y(int r) { return 295 + r * 136 + 68; }
constexpr double kDotsX = 1133;  // the last of the three dots, inside the pager's column
double menu_item_y(int r, int i) { return std::clamp(295 + (r + 0.5) * 136 - 191, 160.0, 1234.0) + 9 + 91 * i + 45; }
constexpr double kMenuX = 713 + 190;

// One tap at a window point, written to `events` and sent once touches
// count again: the app drops them for 800 ms after its start, a wake and a
// sheet with keys, and says until when in its log (the last such line holds).
bool send_tap(orvell_testbed::Testbed& tb, const fs::path& log, const fs::path& events, double x, double y) {
    const std::string point = std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    if (std::system(
            ("python3 '" GENERATE_PY "' --session-touches remarkable2 '" + events.string() + "' " + point).c_str()) !=
        0)
        return false;
    return e2e::past_the_inhibit(log) && tb.send("touch", events.string());
}

// A card: a folder of twelve books (two pages), a note and a hidden file;
// an installed reader that opens EPUB.
struct AppRun {
    orvell_testbed::Testbed tb{"remarkable2"};
    TempDir dir;
    fs::path root = dir.path / "Books", apps = dir.path / "apps", ask = dir.path / "app-ask";
    fs::path log = dir.path / "app.log", panel_file = dir.path / "panel";
    fs::path orientation = dir.path / "orientation";
    std::string auto_rotate = "0";
    e2e::Owner owner;
    Child app;

    bool start(bool with_ask, std::string& why) {
        if (!tb.ok()) return why = tb.error(), false;
        fs::create_directories(root / "Novels");
        for (int i = 1; i <= 12; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Book %02d.epub", i);
            std::ofstream(root / "Novels" / name) << "not really a book " << i;
        }
        fs::create_directories(root / "Old shelf");
        std::ofstream(root / "notes.txt") << "hello";
        std::ofstream(root / ".hidden") << "x";
        fs::create_directories(apps / "reader");
        std::ofstream(apps / "reader" / "app.conf") << "name=Reader\nexec=run\nopens=epub\n";
        std::ofstream(apps / "reader" / "run") << "#!/bin/sh\n";
        ::chmod((apps / "reader" / "run").c_str(), 0755);
        if (const auto up = owner.start(dir.path); !up) return why = up.message(), false;
        e2e::Env env = {owner.display(),
                        {"VELMAR_FILES_ROOT", root.string()},
                        {"VELMAR_FILES_APPS", apps.string()},
                        {"VELMAR_PANEL_FILE", panel_file.string()},
                        {"VELMAR_AUTO_ROTATE", auto_rotate},
                        {"VELMAR_ORIENTATION_FILE", orientation.string()}};
        if (with_ask) env.push_back({"VELMAR_ASK_FILE", ask.string()});
        if (!app.start({VELMAR_FILES}, env, log)) return why = "no app", false;
        if (!within(60s, [&] { return title_drawn(owner.glass); })) return why = slurp(log), false;
        if (!e2e::past_the_inhibit(log)) return why = "the start's touch inhibit never ended: " + slurp(log), false;
        return true;
    }
    bool touch(const std::string& events) {
        return e2e::past_the_inhibit(log) &&
               tb.send("touch", std::string(ORVELL_TESTDATA_DEVICES) + "/events/" + events + ".events");
    }
    bool tap(double x, double y) {
        return send_tap(tb, log, dir.path / ("tap-" + std::to_string(++taps) + ".events"), x, y);
    }
    bool reads(const std::vector<std::string>& want, const std::vector<std::string>& gone, std::string& words) {
        return glass_reads(owner.glass, want, gone, words);
    }
    int taps = 0;
};

}  // namespace

// The root listed (the hidden file left out), its folder opened by a tap,
// the second page reached by a swipe up, and the book on that page's first
// row handed to the session: "open=" and its path in the ask file, status 0.
TEST(FilesEndToEnd, OpenAFolderTurnAPageAndOpenABook) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    std::string why, words;
    ASSERT_TRUE(r.start(true, why)) << why;
    EXPECT_TRUE(r.reads({"Books", "Novels", "notes.txt", "FOLDER"}, {"hidden"}, words)) << words;

    ASSERT_TRUE(r.touch("files-first-row-rm2"));
    EXPECT_TRUE(r.reads({"Books/Novels", "Book 01", "Book 08"}, {"Book 09", "notes.txt"}, words)) << words;

    ASSERT_TRUE(r.touch("files-swipe-up-rm2"));
    EXPECT_TRUE(r.reads({"Book 09", "Book 12"}, {"Book 01", "Book 08"}, words)) << words << slurp(r.log);

    ASSERT_TRUE(r.touch("files-first-row-rm2"));
    EXPECT_EQ(r.app.exit_status(10s), 0) << slurp(r.log);
    EXPECT_EQ(slurp(r.ask), "open=" + (r.root / "Novels" / "Book 09.epub").string());
    const std::string log = slurp(r.log);
    EXPECT_NE(log.find("velmar-files: 1 app(s) can be handed a file"), std::string::npos) << log;
    EXPECT_NE(log.find("velmar-files: asking the launcher to open " + (r.root / "Novels" / "Book 09.epub").string()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("velmar-files: closing."), std::string::npos) << log;
}

// Auto-rotation on and no orientation file at the start: the file that
// appears later is followed (a word it cannot hold is said), and a
// landscape word leaves the panel and the portrait page as they are, the
// app saying why, with no update sent for it.
TEST(FilesEndToEnd, AnOrientationFileWrittenLaterIsReadAndItsLandscapeWordsTurnNothing) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    r.auto_rotate = "1";
    std::string why, words;
    ASSERT_TRUE(r.start(true, why)) << why;
    EXPECT_TRUE(r.reads({"Books", "Novels", "notes.txt"}, {}, words)) << words;

    orvell_testing::spill(r.orientation, "sideways\n");
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.log).contains("the orientation file says"); }))
        << slurp(r.log);
    const std::size_t updates = e2e::updates(r.owner.out).size();
    orvell_testing::spill(r.orientation, "landscape-buttons-down\n");
    const std::string stays = "velmar-files: the file manager has a portrait page only, so the panel stays as it is";
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.log).contains(stays); })) << slurp(r.log);
    EXPECT_EQ(e2e::updates(r.owner.out).size(), updates) << "a refused turn drew something";
    EXPECT_TRUE(title_drawn(r.owner.glass));
    // The page still works the portrait way: its first row opens Novels.
    ASSERT_TRUE(r.touch("files-first-row-rm2"));
    EXPECT_TRUE(r.reads({"Books/Novels", "Book 01", "Book 08"}, {"notes.txt"}, words)) << words;
    EXPECT_EQ(orvell_testing::count(slurp(r.log), stays), 1) << slurp(r.log);
    r.app.signal(SIGTERM);
    EXPECT_EQ(r.app.exit_status(60s), 0) << slurp(r.log);
}

// The more button opens its menu over the listing; SIGTERM then ends the
// app with "asked to stop.", "closing." and status 0. Without an ask file a
// book cannot be handed over: the app says so and leaves with 1.
TEST(FilesEndToEnd, MoreMenuStopAndNoAskFile) {
    {
        AppRun r;
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
        if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
        std::string why, words;
        ASSERT_TRUE(r.start(true, why)) << why;
        ASSERT_TRUE(r.touch("files-more-rm2"));
        EXPECT_TRUE(r.reads({"New folder", "Show hidden"}, {}, words)) << words;
        r.app.signal(SIGTERM);
        EXPECT_EQ(r.app.exit_status(10s), 0) << slurp(r.log);
        const std::string log = slurp(r.log);
        const auto stop = log.find("velmar-files: asked to stop.");
        ASSERT_NE(stop, std::string::npos) << log;
        EXPECT_NE(log.find("velmar-files: closing.", stop), std::string::npos) << log;
    }
    AppRun r;
    std::string why, words;
    ASSERT_TRUE(r.start(false, why)) << why;
    ASSERT_TRUE(r.touch("files-first-row-rm2"));
    EXPECT_TRUE(r.reads({"Book 01"}, {}, words)) << words;
    ASSERT_TRUE(r.touch("files-first-row-rm2"));
    EXPECT_EQ(r.app.exit_status(10s), 1) << slurp(r.log);
    EXPECT_NE(slurp(r.log).find("VELMAR_ASK_FILE is not set, so there is nowhere to ask for " +
                                (r.root / "Novels" / "Book 01.epub").string() +
                                " to be opened. Tap it in My Library instead."),
              std::string::npos)
        << slurp(r.log);
    EXPECT_FALSE(fs::exists(r.ask));
}

// An empty folder deleted as a user would: its row's menu, "Delete", the
// card's "Delete"; the folder is gone from the card and from the list.
TEST(FilesEndToEnd, DeleteAnEmptyFolderThroughItsMenu) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    std::string why, words;
    ASSERT_TRUE(r.start(true, why)) << why;
    ASSERT_TRUE(fs::is_directory(r.root / "Old shelf"));
    ASSERT_TRUE(r.touch("files-delete-second-row-rm2"));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return !fs::exists(r.root / "Old shelf"); })) << slurp(r.log);
    EXPECT_TRUE(fs::is_directory(r.root / "Novels"));
    if (has_tesseract()) {
        EXPECT_TRUE(r.reads({"Novels", "notes.txt"}, {"Old shelf", "Delete"}, words)) << words;
    }
    r.app.signal(SIGTERM);
    EXPECT_EQ(r.app.exit_status(10s), 0) << slurp(r.log);
}

// A file renamed as a user would: its row's menu, "Rename", two taps on
// the on-screen keys (typed where the caret starts, before the extension),
// the sheet's "Rename".
TEST(FilesEndToEnd, RenameAFileWithTheOnScreenKeys) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    std::string why, words;
    ASSERT_TRUE(r.start(true, why)) << why;
    ASSERT_TRUE(r.touch("files-rename-third-row-rm2"));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return fs::exists(r.root / "notesop.txt"); })) << slurp(r.log);
    EXPECT_FALSE(fs::exists(r.root / "notes.txt"));
    EXPECT_EQ(slurp(r.root / "notesop.txt"), "hello");
    if (has_tesseract()) {
        EXPECT_TRUE(r.reads({"notesop.txt", "Novels"}, {"Rename"}, words)) << words;
    }
    r.app.signal(SIGTERM);
    EXPECT_EQ(r.app.exit_status(10s), 0) << slurp(r.log);
}

// A file moved as a user would: its row's menu, "Move", the folder on the
// Move page; the file is in that folder and gone from the list.
TEST(FilesEndToEnd, MoveAFileIntoAFolder) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    std::string why, words;
    ASSERT_TRUE(r.start(true, why)) << why;
    ASSERT_TRUE(r.touch("files-move-third-row-rm2"));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return fs::exists(r.root / "Novels" / "notes.txt"); }))
        << slurp(r.log);
    EXPECT_FALSE(fs::exists(r.root / "notes.txt"));
    if (has_tesseract()) {
        EXPECT_TRUE(r.reads({"Novels", "Old shelf"}, {"notes.txt", "Move to"}, words)) << words;
    }
    r.app.signal(SIGTERM);
    EXPECT_EQ(r.app.exit_status(10s), 0) << slurp(r.log);
}

// A swipe that begins on the rows' dots column is no page turn.
TEST(FilesEndToEnd, ASwipeFromTheDotsColumnTurnsNoPage) {
    AppRun r;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    std::string why, words;
    ASSERT_TRUE(r.start(true, why)) << why;
    ASSERT_TRUE(r.touch("files-first-row-rm2"));
    ASSERT_TRUE(r.reads({"Book 01"}, {}, words)) << words;
    ASSERT_TRUE(r.touch("files-swipe-dots-rm2"));
    // A later tap, whose answer is awaited, was handled after the swipe: the
    // first row's menu over the first page shows that the swipe turned none.
    ASSERT_TRUE(r.tap(kDotsX, row_y(2)));
    EXPECT_TRUE(r.reads({"Rename", "Book 01"}, {"Book 09"}, words)) << words;
    ASSERT_TRUE(r.tap(300, 1550));  // outside the menu: closed
    EXPECT_TRUE(r.reads({"Book 01", "Book 08"}, {"Book 09", "Rename"}, words)) << words;
    // The same stroke away from the column turns it.
    ASSERT_TRUE(r.touch("files-swipe-up-rm2"));
    EXPECT_TRUE(r.reads({"Book 09"}, {"Book 01"}, words)) << words;
    r.app.signal(SIGTERM);
    ASSERT_TRUE(r.app.wait(10s)) << slurp(r.log);
}

// The sleep hand-over as the session does it: "sleep" in the panel file;
// the wake logs its line with the folder and page, and the finger that came
// with the wake does nothing (it is on the node before the wake's signal:
// one read inside the 800 ms after the wake is the app loop's to test pass
// by pass); a stop while asleep ends the app with status 0.
TEST(FilesEndToEnd, SleepWakeIgnoresEarlyTouchesAndStopsAsleep) {
    for (const bool stop_asleep : {false, true}) {
        SCOPED_TRACE(stop_asleep ? "stopped asleep" : "woken");
        AppRun r;
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << r.tb.error();
        std::string why, words;
        ASSERT_TRUE(r.start(true, why)) << why;
        r.app.signal(SIGUSR1);
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.panel_file) == "sleep\n"; })) << slurp(r.log);
        if (stop_asleep) {
            r.app.signal(SIGTERM);
            EXPECT_EQ(r.app.exit_status(10s), 0) << slurp(r.log);
            EXPECT_NE(slurp(r.log).find("velmar-files: closing."), std::string::npos) << slurp(r.log);
            continue;
        }
        // A tap on the folder's row with the wake: still the root.
        ASSERT_TRUE(r.touch("files-first-row-rm2"));
        const std::size_t woken_from = slurp(r.log).size();
        r.app.signal(SIGUSR2);
        ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
            return slurp(r.log).find("velmar-files: resumed folder " + r.root.string() +
                                     ", page 1; full wake refresh") != std::string::npos;
        })) << slurp(r.log);
        ASSERT_TRUE(e2e::past_the_inhibit(r.log, woken_from)) << slurp(r.log);
        if (has_tesseract()) {
            EXPECT_TRUE(r.reads({"notes.txt", "Novels"}, {"Book 01"}, words)) << words;
        }
        // After it, the same tap opens the folder.
        ASSERT_TRUE(r.touch("files-first-row-rm2"));
        if (has_tesseract()) {
            EXPECT_TRUE(r.reads({"Book 01"}, {"notes.txt"}, words)) << words;
        }
        r.app.signal(SIGTERM);
        EXPECT_EQ(r.app.exit_status(10s), 0) << slurp(r.log);
    }
}

// The apps that can be handed a file are the session's folder's and the
// install root's "apps"; a panel that will not open ends the start with
// "cannot open" and its path, status 1.
TEST(FilesEndToEnd, SessionAndInstalledAppsThenAPanelThatWillNotOpen) {
    orvell_testbed::Testbed tb{"remarkable2"};
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    TempDir dir;
    const auto app = [](const fs::path& folder, const std::string& opens) {
        fs::create_directories(folder);
        std::ofstream(folder / "app.conf")
            << "name=" + folder.filename().string() + "\nexec=run\nopens=" + opens + "\n";
        std::ofstream(folder / "run") << "#!/bin/sh\n";
        ::chmod((folder / "run").c_str(), 0755);
    };
    app(dir.path / "manifests/reader", "epub");
    app(dir.path / "root/apps/viewer", "pdf");
    app(dir.path / "elsewhere/other", "txt");  // in neither folder
    fs::create_directories(dir.path / "Books");
    Child files;
    const fs::path log = dir.path / "log", fb = dir.path / "no-panel";
    ASSERT_TRUE(files.start({VELMAR_FILES},
                            {{"VELMAR_FILES_ROOT", (dir.path / "Books").string()},
                             {"VELMAR_FILES_APPS", (dir.path / "manifests").string()},
                             {"ORVELL_REMARKABLE_ROOT", (dir.path / "root").string()},
                             {"VELMAR_FB", fb.string()},
                             {"VELMAR_PANEL_FILE", (dir.path / "panel").string()}},
                            log));
    EXPECT_EQ(files.exit_status(20s), 1) << slurp(log);
    const std::string said = slurp(log);
    EXPECT_NE(said.find("velmar-files: 2 app(s) can be handed a file"), std::string::npos) << said;
    EXPECT_NE(said.find("velmar-files: cannot open " + fb.string() + ": "), std::string::npos) << said;
}

namespace {

// A card as the session gives it to the program, started as the session
// starts it (the child runner: a process group of its own, every signal at
// its default) on the reMarkable 2 testbed under the test owner; its taps
// written from window points through the device's scale.
struct Card {
    orvell_testbed::Testbed tb{"remarkable2"};
    TempDir dir;
    fs::path root = dir.path / "Books", apps = dir.path / "apps", data = dir.path / "data";
    fs::path ask = dir.path / "app-ask", log = dir.path / "app.log";
    e2e::Owner owner;
    e2e::Started app;
    int taps = 0;

    // The reader, installed, opens EPUB.
    void reader_app() {
        fs::create_directories(apps / "reader");
        std::ofstream(apps / "reader" / "app.conf") << "name=Reader\nexec=run\nopens=epub\n";
        std::ofstream(apps / "reader" / "run") << "#!/bin/sh\n";
        ::chmod((apps / "reader" / "run").c_str(), 0755);
    }
    // The program (under `prefix`, a tracer, when one is given), with the
    // reader data folder when with_data; true once its first frame is up
    // and its start's 800 ms are over.
    bool start(std::string& why, bool with_data = false, std::vector<std::string> prefix = {}) {
        if (!tb.ok()) return why = tb.error(), false;
        fs::create_directories(root);
        fs::create_directories(data);
        reader_app();
        if (const auto up = owner.start(dir.path); !up) return why = up.message(), false;
        e2e::Env env = {owner.display(),
                        {"VELMAR_FILES_ROOT", root.string()},
                        {"VELMAR_FILES_APPS", apps.string()},
                        {"VELMAR_ASK_FILE", ask.string()},
                        {"VELMAR_PANEL_FILE", (dir.path / "panel").string()},
                        {"VELMAR_AUTO_ROTATE", "0"},
                        {"VELMAR_ORIENTATION_FILE", (dir.path / "orientation").string()}};
        if (with_data) env.push_back({"VELMAR_FILES_READER_DATA", data.string()});
        prefix.push_back(VELMAR_FILES);
        if (!app.start(prefix, env, log, why)) return false;
        if (!within(60s, [&] { return title_drawn(owner.glass); })) return why = slurp(log), false;
        if (!e2e::past_the_inhibit(log)) return why = "the start's touch inhibit never ended: " + slurp(log), false;
        return true;
    }
    // One tap at a window point.
    bool tap(double x, double y) {
        return send_tap(tb, log, dir.path / ("tap-" + std::to_string(++taps) + ".events"), x, y);
    }
    bool reads(const std::vector<std::string>& want, const std::vector<std::string>& gone, std::string& words) {
        return glass_reads(owner.glass, want, gone, words);
    }
    // A sentence of the glass within a window region (x, y, width,
    // height), read as one block, its lines joined by single blanks.
    std::string sentence(double x, double y, double width, double height) const {
        const double k = 1404.0 / 1264.0;
        const e2e::Region region{static_cast<int>(x * k), static_cast<int>(y * k), static_cast<int>(width * k),
                                 static_cast<int>(height * k)};
        const std::string text = e2e::ocr(owner.glass, {.region = region, .psm = 6});
        std::string out;
        for (const char c : text) {
            const bool blank = c == '\n' || c == ' ';
            if (blank && (out.empty() || out.back() == ' ')) continue;
            out += blank ? ' ' : c;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
    // The notice line, between the header and the first row.
    bool notice_reads(const std::string& whole, std::string& got) {
        return within(orvell_testing::kGuard, [&] { return (got = sentence(64, 228, 1136, 66)) == whole; });
    }
    fs::path keep(const std::string& name) const { return e2e::keep(owner.glass, name, "VELMAR_FILES_E2E_KEEP"); }
    ~Card() {
        if (app.running()) app.signal(SIGKILL);
    }
};

}  // namespace

// A book whose name holds a line break and one that is a link off the card
// cannot be handed to the session: each tap shows its notice, whole, and
// the app stays, nothing asked of the session.
TEST(FilesAsTheSessionStartsIt, FilesThatCannotBeHandedOverGiveANoticeAndTheAppStays) {
    Card c;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << c.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    TempDir outside;
    std::ofstream(outside / "elsewhere.epub") << "not on the card";
    fs::create_directories(c.root);
    ::symlink((outside / "elsewhere.epub").c_str(), (c.root / "away.epub").c_str());
    std::ofstream(c.root / "two\nlines.epub") << "a book";
    std::string why, words;
    ASSERT_TRUE(c.start(why)) << why;
    ASSERT_TRUE(c.reads({"away.epub"}, {}, words)) << words;

    ASSERT_TRUE(c.tap(400, row_y(0)));
    std::string notice;
    EXPECT_TRUE(c.notice_reads("That file leads outside Books, so it cannot be opened from here.", notice)) << notice;
    c.keep("files-link-off-the-card");
    EXPECT_TRUE(c.app.running()) << slurp(c.log);

    ASSERT_TRUE(c.tap(400, row_y(1)));
    EXPECT_TRUE(c.notice_reads(
        "A name with a line break or another control character cannot be opened from here. Rename it first.", notice))
        << notice;
    c.keep("files-line-break-in-a-name");
    EXPECT_TRUE(c.app.running()) << slurp(c.log);
    EXPECT_FALSE(fs::exists(c.ask));
    c.app.signal(SIGTERM);
    EXPECT_EQ(c.app.exit_status(10s), 0) << slurp(c.log);
    EXPECT_EQ(slurp(c.log).find("cannot write"), std::string::npos) << slurp(c.log);
}

// In a folder of two pages a tap on a row's three dots (its last dot, under
// the pager's column) opens that row's menu and turns no page; the pager's
// next zone under the rows still turns it.
TEST(FilesAsTheSessionStartsIt, ADotsTapOnATwoPageFolderOpensTheMenu) {
    Card c;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << c.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    fs::create_directories(c.root);
    for (int i = 1; i <= 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Book %02d.epub", i);
        std::ofstream(c.root / name) << "book " << i;
    }
    std::string why, words;
    ASSERT_TRUE(c.start(why)) << why;
    ASSERT_TRUE(c.reads({"Book 01", "Book 08"}, {"Book 09"}, words)) << words;
    ASSERT_TRUE(c.tap(kDotsX, row_y(2)));
    EXPECT_TRUE(c.reads({"Rename", "Move", "Delete", "Details", "Book 01"}, {"Book 09"}, words)) << words;
    c.keep("files-dots-menu");
    ASSERT_TRUE(c.tap(300, 1550));  // outside the menu: closed
    ASSERT_TRUE(c.reads({"Book 01"}, {"Rename"}, words)) << words;
    ASSERT_TRUE(c.tap(1193, 1437));  // the pager's next chevron
    EXPECT_TRUE(c.reads({"Book 09", "Book 12"}, {"Book 01"}, words)) << words;
    c.app.signal(SIGTERM);
    EXPECT_EQ(c.app.exit_status(10s), 0) << slurp(c.log);
}

// Renaming a book onto a name in use, with the reader data folder given as
// the session gives it: the sheet stays and says the rename's own sentence,
// whole; nothing is renamed and no journal is left.
TEST(FilesAsTheSessionStartsIt, ARenameClashShowsTheRenamesWholeSentence) {
    Card c;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << c.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    fs::create_directories(c.root);
    std::ofstream(c.root / "Book 02.epub") << "two";
    std::ofstream(c.root / "Book 02x.epub") << "two and more";
    std::string why, words;
    ASSERT_TRUE(c.start(why, true)) << why;
    ASSERT_TRUE(c.tap(kDotsX, row_y(0)));
    ASSERT_TRUE(c.reads({"Rename", "Details"}, {}, words)) << words;
    ASSERT_TRUE(c.tap(kMenuX, menu_item_y(0, 0)));
    ASSERT_TRUE(c.reads({"Rename this file"}, {}, words)) << words;
    // "x" where the caret starts (after the stem) makes "Book 02x.epub".
    const auto caps = velmar_ui::keyboard::Keyboard::make("Rename").caps();
    const auto x = std::find_if(caps.begin(), caps.end(), [](const auto& cap) { return cap.text == "x"; });
    ASSERT_NE(x, caps.end());
    const std::size_t drawn = c.owner.shown().size();
    ASSERT_TRUE(c.tap(x->touch.x + x->touch.width / 2.0, x->touch.y + x->touch.height / 2.0));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return c.owner.shown().size() > drawn; }))
        << "the key drew nothing";
    ASSERT_TRUE(c.tap(192 + 460 + 190, 300 + 318 + 60));  // the sheet's "Rename"
    std::string problem;
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] {
        return (problem = c.sentence(232, 550, 800, 130)) == "There is already something here with that name.";
    })) << problem;
    c.keep("files-rename-clash");
    EXPECT_EQ(slurp(c.root / "Book 02.epub"), "two");
    EXPECT_EQ(slurp(c.root / "Book 02x.epub"), "two and more");
    EXPECT_FALSE(fs::exists(c.data / ".files-relocation"));
    EXPECT_NE(
        slurp(c.log).find("\"Book 02.epub\" was not renamed: \"There is already something here with that name.\""),
        std::string::npos)
        << slurp(c.log);
    c.app.signal(SIGTERM);
    EXPECT_EQ(c.app.exit_status(10s), 0) << slurp(c.log);
}

// A folder's Move page offers neither the folder nor its own folders, and
// a folder it does offer takes it, with what is in it.
TEST(FilesAsTheSessionStartsIt, TheMovePageOfAFolderListsNeitherItNorItsFolders) {
    Card c;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << c.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    fs::create_directories(c.root / "Novels/Series");
    std::ofstream(c.root / "Novels/Series/one.txt") << "1";
    fs::create_directories(c.root / "Old shelf");
    std::string why, words;
    ASSERT_TRUE(c.start(why)) << why;
    ASSERT_TRUE(c.tap(kDotsX, row_y(0)));
    ASSERT_TRUE(c.reads({"Rename", "Move"}, {}, words)) << words;
    ASSERT_TRUE(c.tap(kMenuX, menu_item_y(0, 1)));
    EXPECT_TRUE(c.reads({"Move to", "Here now", "Old shelf"}, {"Series", "Books/Novels"}, words)) << words;
    c.keep("files-move-page-of-a-folder");
    ASSERT_TRUE(c.tap(400, 335 + 136 + 68));  // "Books/Old shelf", the second row
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return fs::exists(c.root / "Old shelf/Novels/Series/one.txt"); }))
        << slurp(c.log);
    EXPECT_EQ(slurp(c.log).find("Invalid argument"), std::string::npos) << slurp(c.log);
    c.app.signal(SIGTERM);
    EXPECT_EQ(c.app.exit_status(10s), 0) << slurp(c.log);
}

// A Move page of three pages: the pager's track chosen at its last third
// shows the third page's folders, and the third of them takes the book.
TEST(FilesAsTheSessionStartsIt, TheMovePagesPagerShowsItsThirdPageAndItsFolderTakesTheBook) {
    Card c;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << c.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    // The card, then twenty shelves: 21 places, pages of 8, 8 and 5.
    for (int i = 1; i <= 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Shelf %02d", i);
        fs::create_directories(c.root / name);
    }
    std::ofstream(c.root / "Shelf 01/Juniper.epub") << "juniper";
    std::string why, words;
    ASSERT_TRUE(c.start(why)) << why;
    ASSERT_TRUE(c.reads({"Shelf 01", "Shelf 08"}, {"Shelf 09"}, words)) << words;
    ASSERT_TRUE(c.tap(400, row_y(0)));
    ASSERT_TRUE(c.reads({"Juniper"}, {"Shelf 08"}, words)) << words;
    ASSERT_TRUE(c.tap(kDotsX, row_y(0)));
    ASSERT_TRUE(c.reads({"Rename", "Move"}, {}, words)) << words;
    ASSERT_TRUE(c.tap(kMenuX, menu_item_y(0, 1)));
    ASSERT_TRUE(c.reads({"Move to", "Here now", "Shelf 07"}, {"Shelf 08"}, words)) << words;
    ASSERT_TRUE(c.tap(1193, 1300));  // the track's last third: the third page
    EXPECT_TRUE(c.reads({"Shelf 16", "Shelf 18", "Shelf 20"}, {"Shelf 15", "Here now"}, words)) << words;
    c.keep("files-move-third-page");
    ASSERT_TRUE(c.tap(400, 335 + 2 * 136 + 68));  // its third row
    EXPECT_TRUE(within(orvell_testing::kGuard, [&] { return fs::exists(c.root / "Shelf 18/Juniper.epub"); }))
        << slurp(c.log);
    EXPECT_FALSE(fs::exists(c.root / "Shelf 01/Juniper.epub"));
    c.app.signal(SIGTERM);
    EXPECT_EQ(c.app.exit_status(10s), 0) << slurp(c.log);
}

// A book replaced while it is being moved: strace holds the book's own
// rename for seconds, and the test puts another copy in its place (same
// size and time, so the list's stamp still matches) as soon as the journal
// is committed. The move ends recovered: the journal gone, the copy at the
// new place with the book's records and shelf, and the glass says so once.
TEST(FilesAsTheSessionStartsIt, ABookReplacedWhileItIsMovedEndsRecovered) {
    namespace col = velmar_launcher::collections;
    Card c;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << c.tb.error();
    if (!has_tesseract()) GTEST_SKIP() << "tesseract is needed to read the glass";
    if (std::system("strace -qq -o /dev/null -e inject=write:delay_enter=1:when=100 true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot delay calls here";
    const fs::path from = c.root / "a.epub", to = c.root / "Novels/a.epub";
    const auto record = [&](const fs::path& book, const char* kind) {
        return c.data / (orvell_formats::sha256::hex(book.native()) + "." + kind);
    };
    fs::create_directories(c.root / "Novels");
    fs::create_directories(c.data);
    std::ofstream(from) << "book";
    std::ofstream(record(from, "pos")) << "P";
    std::ofstream(record(from, "home")) << "path=" + from.native() +
                                               "\ndigest=" + orvell_formats::sha256::hex(from.native()) + "\n";
    col::Collections shelf;
    shelf.create("Reading now", 1);
    shelf.set_member("Reading now", from, true);
    ASSERT_TRUE(col::save(shelf, c.data));
    std::string why, words;
    ASSERT_TRUE(c.start(why, true,
                        {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", from.string(), "-e",
                         "trace=renameat2", "-e", "inject=renameat2:delay_enter=6000000"}))
        << why;
    // a.epub is the second row (the folder first): its dots, "Move", and
    // the Move page's second row, "Books/Novels".
    ASSERT_TRUE(c.tap(kDotsX, row_y(1)));
    ASSERT_TRUE(c.reads({"Rename", "Move"}, {}, words)) << words;
    ASSERT_TRUE(c.tap(kMenuX, menu_item_y(1, 1)));
    ASSERT_TRUE(c.reads({"Move to", "Novels"}, {}, words)) << words;
    ASSERT_TRUE(c.tap(400, 335 + 136 + 68));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return fs::exists(c.data / ".files-relocation"); }))
        << slurp(c.log);
    // Another copy takes the book's place, with the list's stamp.
    struct stat st {};
    ASSERT_EQ(::stat(from.c_str(), &st), 0);
    std::ofstream(c.dir / "copy") << "BOOK";
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (c.dir / "copy").c_str(), times, 0), 0);
    fs::rename(c.dir / "copy", from);

    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return fs::exists(to) && !fs::exists(c.data / ".files-relocation");
    })) << slurp(c.log);
    const std::string said = "a.epub changed while it was being moved; its reading records went with it.";
    std::string notice;
    EXPECT_TRUE(c.notice_reads(said, notice)) << notice;
    c.keep("files-replaced-while-moved");
    EXPECT_EQ(slurp(to), "BOOK");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(slurp(record(to, "pos")), "P");
    EXPECT_FALSE(fs::exists(record(from, "pos")));
    EXPECT_EQ(slurp(record(to, "home")),
              "path=" + to.native() + "\ndigest=" + orvell_formats::sha256::hex(to.native()) + "\n");
    const auto read_back = col::parse(slurp(c.data / "collections.tab"));
    ASSERT_EQ(read_back.items.size(), 1u);
    EXPECT_EQ(read_back.items[0].members, std::vector<fs::path>{to});
    const std::string log = slurp(c.log);
    const auto first = log.find(said);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(said, first + 1), std::string::npos) << "said more than once:\n" << log;
}

// A book moved through the program with strace killing it at the Nth call
// of one kind (renames, links, flushes) for N = first, first + 1, ... until
// `last` or until a run finishes the move alive (the move makes some twenty
// flushes: two cases share them); after each kill the program is started
// again and its start settles the journal: the book and its records,
// companion and collection entry are together at one of the two places,
// and the journal is gone.
struct KillCase {
    const char* name;
    const char* calls;
    int first;
    int last;  // 0: until the move runs to its end
};
// Named in the test list by its name alone.
void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }
class FilesKilledDuringABookMove : public ::testing::TestWithParam<KillCase> {};

TEST_P(FilesKilledDuringABookMove, TheNextStartSettlesTheJournal) {
    namespace col = velmar_launcher::collections;
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed";
    if (!velmar_ui::e2e::kill::strace_works()) GTEST_SKIP() << "strace cannot inject faults here";
    const KillCase& kill_case = GetParam();
    const std::string calls = kill_case.calls;
    orvell_testbed::Testbed tb{"remarkable2"};
    ASSERT_TRUE(tb.ok()) << tb.error();
    // One run of the program (under `prefix`) with its own display owner;
    // false when no first frame came and the program still runs.
    struct Program {
        e2e::Owner owner;
        Child app;
        fs::path log;
        bool start(const fs::path& dir, const std::vector<std::string>& argv, const e2e::Env& env, std::string& why) {
            fs::create_directories(dir);
            log = dir / "app.log";
            if (const auto up = owner.start(dir, {}, 60); !up)
                return why = "the owner never came up: " + std::string(up.message()), false;
            auto all = env;
            all.push_back(owner.display());
            if (!app.start(argv, all, log)) return why = "no program", false;
            return within(orvell_testing::kGuard, [&] { return title_drawn(owner.glass) || app.wait(0ms); }) ||
                   (why = "no first frame: " + slurp(log), false);
        }
        // The program itself: under strace, strace's child (a signal to
        // strace would only make it let go).
        pid_t inner() const {
            std::ifstream children("/proc/" + std::to_string(app.pid) + "/task/" + std::to_string(app.pid) +
                                   "/children");
            pid_t pid = -1;
            return children >> pid ? pid : app.pid;
        }
        ~Program() {
            if (app.pid > 0 && app.status == -1) ::kill(inner(), SIGKILL);
        }
    };
    // The row's dots, "Move", the Move page's "Books/Novels": each tap sent
    // once the screen it is meant for is up.
    TempDir written;
    std::vector<fs::path> taps;
    for (const char* point : {"1100,635", "863,589", "400,539"}) {
        taps.push_back(written.path / ("move-" + std::to_string(taps.size()) + ".events"));
        ASSERT_EQ(std::system(("python3 '" GENERATE_PY "' --session-touches remarkable2 '" + taps.back().string() +
                               "' " + point)
                                  .c_str()),
                  0);
    }
    bool finished = false;
    for (int n = kill_case.first; n < 60 && !finished && (kill_case.last == 0 || n <= kill_case.last); ++n) {
        SCOPED_TRACE(calls + " number " + std::to_string(n));
        TempDir dir;
        std::string why;
        const fs::path root = dir.path / "Books", data = dir.path / "data";
        const fs::path from = root / "a.epub", to = root / "Novels/a.epub";
        const auto record = [&](const fs::path& book, const char* kind) {
            return data / (orvell_formats::sha256::hex(book.native()) + "." + kind);
        };
        fs::create_directories(root / "Novels");
        fs::create_directories(root / "Old shelf");
        fs::create_directories(data);
        std::ofstream(from) << "book";
        fs::create_directories(root / "a.sdr");
        std::ofstream(root / "a.sdr/metadata.epub.lua") << "return {}";
        std::ofstream(record(from, "pos")) << "P";
        std::ofstream(record(from, "home"))
            << "path=" + from.native() + "\ndigest=" + orvell_formats::sha256::hex(from.native()) + "\n";
        col::Collections shelf;
        shelf.create("Reading now", 1);
        shelf.set_member("Reading now", from, true);
        ASSERT_TRUE(col::save(shelf, data));

        const e2e::Env env = {{"VELMAR_FILES_ROOT", root.string()},
                              {"VELMAR_FILES_READER_DATA", data.string()},
                              {"VELMAR_ASK_FILE", (dir.path / "app-ask").string()},
                              {"VELMAR_PANEL_FILE", (dir.path / "panel").string()},
                              {"VELMAR_AUTO_ROTATE", "0"}};
        Program killed;
        ASSERT_TRUE(killed.start(dir / "killed",
                                 {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                  "inject=" + calls + ":signal=KILL:when=" + std::to_string(n), VELMAR_FILES},
                                 env, why))
            << why;
        if (killed.app.status == -1) {
            // The first frame is up, so the start's inhibit line is written.
            ASSERT_TRUE(e2e::past_the_inhibit(killed.log)) << slurp(killed.log);
            // Each tap's own answer on the glass (the row's menu, the Move
            // page; the list again is the move's end, waited for below), or
            // the program killed on the way: any update would do as well
            // only while no other comes, and the start's own may be late.
            const char* answers[] = {"Move", "Move to", nullptr};
            for (std::size_t i = 0; i < taps.size(); ++i) {
                ASSERT_TRUE(tb.send("touch", taps[i].string()));
                if (!answers[i]) break;
                ASSERT_TRUE(within(60s, [&] {
                    return killed.app.wait(0ms) || ocr(killed.owner.glass).find(answers[i]) != std::string::npos;
                })) << slurp(killed.log);
                if (killed.app.status != -1) break;
            }
            // Killed on the way (perhaps seen above already), or the move done
            // with the program alive.
            const bool ended = within(60s, [&] {
                return killed.app.status != -1 || killed.app.wait(0ms) ||
                       (fs::exists(to) && !fs::exists(data / ".files-relocation"));
            });
            ASSERT_TRUE(ended) << slurp(killed.log);
            if (killed.app.status == -1) {
                finished = true;
                ::kill(killed.inner(), SIGTERM);
                ASSERT_TRUE(killed.app.wait(10s));
            }
        }
        if (!finished) {
            ASSERT_TRUE(WIFSIGNALED(killed.app.status)) << slurp(killed.log);
        }

        // The next start, as the session would make it.
        Program next;
        ASSERT_TRUE(next.start(dir / "next", {VELMAR_FILES}, env, why)) << why;
        next.app.signal(SIGTERM);
        EXPECT_EQ(next.app.exit_status(10s), 0) << slurp(next.log);
        EXPECT_EQ(slurp(next.log).find("not moved"), std::string::npos) << slurp(next.log);

        EXPECT_FALSE(fs::exists(data / ".files-relocation")) << slurp(next.log);
        const bool moved = fs::exists(to);
        ASSERT_NE(moved, fs::exists(from));
        const fs::path book = moved ? to : from, other = moved ? from : to;
        EXPECT_EQ(slurp(record(book, "pos")), "P");
        EXPECT_EQ(slurp(record(book, "home")),
                  "path=" + book.native() + "\ndigest=" + orvell_formats::sha256::hex(book.native()) + "\n");
        EXPECT_FALSE(fs::exists(record(other, "pos")));
        EXPECT_FALSE(fs::exists(record(other, "home")));
        EXPECT_TRUE(fs::exists(fs::path(book).replace_extension("sdr") / "metadata.epub.lua"));
        const auto read_back = col::parse(slurp(data / "collections.tab"));
        ASSERT_EQ(read_back.items.size(), 1u);
        EXPECT_EQ(read_back.items[0].members, std::vector<fs::path>{book});
        if (finished) {
            EXPECT_TRUE(moved);
        }
        if (HasFailure()) break;
    }
    if (kill_case.last == 0) {
        EXPECT_TRUE(finished) << "the move never ran to its end";
    } else
        EXPECT_FALSE(finished) << "the move ended before its flush " << kill_case.last;
}

INSTANTIATE_TEST_SUITE_P(Calls, FilesKilledDuringABookMove,
                         ::testing::Values(KillCase{"Renames", "rename,renameat,renameat2", 1, 0},
                                           KillCase{"Links", "link,linkat", 1, 0},
                                           KillCase{"FirstFlushes", "fsync,fdatasync", 1, 10},
                                           KillCase{"LaterFlushes", "fsync,fdatasync", 11, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
