// The file manager end to end on a reMarkable 2: the real program on the
// device testbed with its root from VELMAR_FILES_ROOT as the session starts
// it, the test display owner as its panel, recorded fingers written from
// window points (testdata/devices/generate.py), the glass read back as PNG
// and its words read by tesseract.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "velmar_launcher/collections.h"
#include "velmar_ui/app_e2e.h"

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

// A card: a folder of twelve books (two pages), a note and a hidden file;
// an installed reader that opens EPUB.
struct AppRun {
    orvell_testbed::Testbed tb{"remarkable2"};
    TempDir dir;
    fs::path root = dir.path / "Books", apps = dir.path / "apps", ask = dir.path / "app-ask";
    fs::path log = dir.path / "app.log", panel_file = dir.path / "panel";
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
        e2e::Env env = {
            owner.display(),                            {"VELMAR_FILES_ROOT", root.string()},
            {"VELMAR_FILES_APPS", apps.string()},       {"VELMAR_PANEL_FILE", panel_file.string()},
            {"VELMAR_AUTO_ROTATE", "0"},                {"VELMAR_ORIENTATION_FILE", (dir.path / "orientation").string()}};
        if (with_ask) env.push_back({"VELMAR_ASK_FILE", ask.string()});
        if (!app.start({VELMAR_FILES}, env, log)) return why = "no app", false;
        if (!within(20s, [&] { return title_drawn(owner.glass); })) return why = slurp(log), false;
        std::this_thread::sleep_for(1200ms);  // past the start's 800 ms
        return true;
    }
    bool touch(const std::string& events) {
        return tb.send("touch", std::string(ORVELL_TESTDATA_DEVICES) + "/events/" + events + ".events");
    }
    // Waits until the glass reads every word of `want` and none of `gone`.
    bool reads(const std::vector<std::string>& want, const std::vector<std::string>& gone, std::string& words) {
        return within(15s, [&] {
            words = ocr(owner.glass);
            for (const auto& w : want)
                if (words.find(w) == std::string::npos) return false;
            for (const auto& g : gone)
                if (words.find(g) != std::string::npos) return false;
            return true;
        });
    }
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
    ASSERT_TRUE(within(15s, [&] { return !fs::exists(r.root / "Old shelf"); })) << slurp(r.log);
    EXPECT_TRUE(fs::is_directory(r.root / "Novels"));
    if (has_tesseract()) EXPECT_TRUE(r.reads({"Novels", "notes.txt"}, {"Old shelf", "Delete"}, words)) << words;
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
    ASSERT_TRUE(within(20s, [&] { return fs::exists(r.root / "notesop.txt"); })) << slurp(r.log);
    EXPECT_FALSE(fs::exists(r.root / "notes.txt"));
    EXPECT_EQ(slurp(r.root / "notesop.txt"), "hello");
    if (has_tesseract()) EXPECT_TRUE(r.reads({"notesop.txt", "Novels"}, {"Rename"}, words)) << words;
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
    ASSERT_TRUE(within(15s, [&] { return fs::exists(r.root / "Novels" / "notes.txt"); })) << slurp(r.log);
    EXPECT_FALSE(fs::exists(r.root / "notes.txt"));
    if (has_tesseract()) EXPECT_TRUE(r.reads({"Novels", "Old shelf"}, {"notes.txt", "Move to"}, words)) << words;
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
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(r.reads({"Book 01", "Book 08"}, {"Book 09"}, words)) << words;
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
        ASSERT_TRUE(within(10s, [&] { return slurp(r.panel_file) == "sleep\n"; })) << slurp(r.log);
        if (stop_asleep) {
            r.app.signal(SIGTERM);
            EXPECT_EQ(r.app.exit_status(10s), 0) << slurp(r.log);
            EXPECT_NE(slurp(r.log).find("velmar-files: closing."), std::string::npos) << slurp(r.log);
            continue;
        }
        // A tap on the folder's row with the wake: still the root.
        ASSERT_TRUE(r.touch("files-first-row-rm2"));
        r.app.signal(SIGUSR2);
        ASSERT_TRUE(within(10s, [&] {
            return slurp(r.log).find("velmar-files: resumed folder " + r.root.string() + ", page 1; full wake refresh") !=
                   std::string::npos;
        })) << slurp(r.log);
        std::this_thread::sleep_for(1500ms);  // past the wake's 800 ms
        if (has_tesseract()) EXPECT_TRUE(r.reads({"notes.txt", "Novels"}, {"Book 01"}, words)) << words;
        // After it, the same tap opens the folder.
        ASSERT_TRUE(r.touch("files-first-row-rm2"));
        if (has_tesseract()) EXPECT_TRUE(r.reads({"Book 01"}, {"notes.txt"}, words)) << words;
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
        std::ofstream(folder / "app.conf") << "name=" + folder.filename().string() + "\nexec=run\nopens=" + opens + "\n";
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
    if (std::system("strace -qq -o /dev/null -e inject=write:signal=KILL:when=100 true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot inject faults here";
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
            if (const auto up = owner.start(dir, {}, 60); !up) return why = "the owner never came up: " + std::string(up.message()), false;
            auto all = env;
            all.push_back(owner.display());
            if (!app.start(argv, all, log)) return why = "no program", false;
            return within(20s, [&] { return title_drawn(owner.glass) || app.wait(0ms); }) ||
                   (why = "no first frame: " + slurp(log), false);
        }
        // The program itself: under strace, strace's child (a signal to
        // strace would only make it let go).
        pid_t inner() const {
            std::ifstream children("/proc/" + std::to_string(app.pid) + "/task/" + std::to_string(app.pid) + "/children");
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
            return data / (velmar_ui::sha256::hex(book.native()) + "." + kind);
        };
        fs::create_directories(root / "Novels");
        fs::create_directories(root / "Old shelf");
        fs::create_directories(data);
        std::ofstream(from) << "book";
        fs::create_directories(root / "a.sdr");
        std::ofstream(root / "a.sdr/metadata.epub.lua") << "return {}";
        std::ofstream(record(from, "pos")) << "P";
        std::ofstream(record(from, "home")) << "path=" + from.native() + "\ndigest=" +
                                                   velmar_ui::sha256::hex(from.native()) + "\n";
        col::Collections shelf;
        shelf.create("Reading now", 1);
        shelf.set_member("Reading now", from, true);
        ASSERT_TRUE(col::save(shelf, data));

        const e2e::Env env = {
            {"VELMAR_FILES_ROOT", root.string()},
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
            std::this_thread::sleep_for(900ms);  // past the start's 800 ms
            for (const fs::path& tap : taps) {
                const std::size_t shown = killed.owner.shown().size();
                ASSERT_TRUE(tb.send("touch", tap.string()));
                // The tap's answer on the glass (the menu, the Move page, the
                // list again), or the program killed on the way.
                ASSERT_TRUE(within(60s, [&] { return killed.owner.shown().size() > shown || killed.app.wait(0ms); }))
                    << slurp(killed.log);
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
        if (!finished) ASSERT_TRUE(WIFSIGNALED(killed.app.status)) << slurp(killed.log);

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
                  "path=" + book.native() + "\ndigest=" + velmar_ui::sha256::hex(book.native()) + "\n");
        EXPECT_FALSE(fs::exists(record(other, "pos")));
        EXPECT_FALSE(fs::exists(record(other, "home")));
        EXPECT_TRUE(fs::exists(fs::path(book).replace_extension("sdr") / "metadata.epub.lua"));
        const auto read_back = col::parse(slurp(data / "collections.tab"));
        ASSERT_EQ(read_back.items.size(), 1u);
        EXPECT_EQ(read_back.items[0].members, std::vector<fs::path>{book});
        if (finished) EXPECT_TRUE(moved);
        if (HasFailure()) break;
    }
    if (kill_case.last == 0) EXPECT_TRUE(finished) << "the move never ran to its end";
    else EXPECT_FALSE(finished) << "the move ended before its flush " << kill_case.last;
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
