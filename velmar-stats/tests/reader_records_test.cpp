// The statistics over records the real reader made: the reader's reading
// mode run as the session runs it on a reMarkable 2 (the test owner as its
// panel, page keys from a page turner, a park and a wake, a SIGTERM leave)
// on two books writes sessions.read, reader.conf, each book's records and
// thumbnail; the app over those folders then shows the figures this test
// works out itself from the same files, in 128-bit whole numbers.
#include "app/app.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "orvell_platform/int128.h"
#include "orvell_platform/profile.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_ui/services/orient.h"
#include "velmar_ui/testing/app_e2e.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace fb = velmar_ui::fb;
using namespace std::chrono_literals;
using orvell_platform::u128;
using orvell_testing::slurp;
using velmar_ui::e2e::Child;
using velmar_ui::e2e::within;

// The reader under a shell named "slate-session", the launcher it parks to.
struct Session {
    Child shell;
    pid_t reader = 0;
    bool start(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& env) {
        const fs::path session = dir / "slate-session";
        std::error_code ec;
        fs::create_symlink("/bin/sh", session, ec);
        fs::remove(dir / "session.pid", ec);
        const std::string script =
            "trap 'echo told >> \"$0.told\"' USR1\n"
            "\"$@\" 2> \"$0.log\" & echo $! > \"$0.pid\"\n"
            "pid=$!\n"
            "while kill -0 $pid 2>/dev/null; do wait $pid; st=$?; done\n"
            "exit $st\n";
        if (!shell.start({session.string(), "-c", script, (dir / "session").string(), VELMAR_READER_PROGRAM}, env,
                         dir / "shell.log"))
            return false;
        return within(orvell_testing::kGuard, [&] {
            std::ifstream pid(dir / "session.pid");
            return static_cast<bool>(pid >> reader) && reader > 0;
        });
    }
};

std::uint64_t total(const std::string& conf, const std::string& key) {
    const std::string at = "\n" + key + "=";
    const auto i = conf.find(at);
    if (i == std::string::npos) return 0;
    return std::stoull(conf.substr(i + at.size()));
}

std::string tenths(u128 n) {
    return std::to_string(static_cast<std::uint64_t>(n / 10)) + "." + std::to_string(static_cast<int>(n % 10));
}

}  // namespace

TEST(StatsOverTheReadersRecords, FiguresEqualTheTestsOwnSums) {
    orvell_testing::TempDir dir;
    const fs::path data = dir / "readerdata", state = dir / "state";
    // What the window in this process reads at the end is named before the
    // testbed's thread starts (a variable added beside it may move the
    // environment under it), and replaced in place there.
    orvell_testing::ScopedEnv stats_data("VELMAR_STATS_READER_DATA", data.c_str());
    orvell_testing::ScopedEnv stats_cache("VELMAR_STATS_READER_CACHE", "");
    orvell_testing::ScopedEnv no_rotation("VELMAR_AUTO_ROTATE", "0");
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    if (!fs::exists("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf")) GTEST_SKIP() << "fonts-noto-core";
    ASSERT_TRUE(tb.ok()) << tb.error();
    ASSERT_TRUE(tb.plug("page-turner")) << tb.error();
    fs::create_directories(dir / "fonts");
    fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", dir / "fonts/NotoSerif-Regular.ttf");
    fs::create_directories(dir / "card");
    fs::create_directories(state);
    Child owner;
    ASSERT_TRUE(owner.start({VELMAR_TEST_OWNER, "--socket", (dir / "display.sock").string(), "--png",
                             (dir / "glass.png").string(), "--ready", (dir / "ready").string(), "--timeout", "240"},
                            {}, dir / "owner.log"));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return fs::exists(dir / "ready"); })) << slurp(dir / "owner.log");

    // Two books, each opened, turned, parked, woken and left.
    int n = 0;
    for (const char* name : {"small.epub", "sample-pandoc.epub"}) {
        const fs::path book = dir / name;
        fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / name, book);
        const fs::path run = dir / ("run" + std::to_string(n++));
        fs::create_directories(run);
        Session s;
        ASSERT_TRUE(s.start(run, {{"VELMAR_READER_FONTS", (dir / "fonts").string()},
                                  {"VELMAR_READER_DATA", CRENGINE_DATA_DIR},
                                  {"VELMAR_READER_CARD_FONTS", (dir / "card").string()},
                                  {"VELMAR_READER_STATE_DIR", state.string()},
                                  {"VELMAR_DATA_DIR", data.string()},
                                  {"VELMAR_NOTES_DIR", (dir / "notes").string()},
                                  {"ORVELL_DISPLAY_SOCKET", (dir / "display.sock").string()},
                                  {"VELMAR_OPEN", book.string()},
                                  {"VELMAR_PANEL_FILE", (run / "panel").string()},
                                  {"VELMAR_OPEN_FILE", (run / "open").string()},
                                  {"VELMAR_POWER_INHIBIT_FILE", (run / "nosuspend").string()},
                                  {"ORVELL_SLATE_SESSION", "1"},
                                  {"ORVELL_IDLE_WORK_LOCK", (run / "idle.lock").string()},
                                  {"VELMAR_ORIENTATION_FILE", (run / "orientation").string()}}));
        const fs::path log = run / "session.log";
        const auto logged = [&](const std::string& line, std::chrono::milliseconds limit) {
            return within(limit, [&] { return slurp(log).find(line) != std::string::npos; });
        };
        ASSERT_TRUE(logged("velmar-reader: first frame on the glass", 60s)) << slurp(log);
        // The loop is up once it says until when it drops touches, right
        // after the first frame.
        ASSERT_TRUE(orvell_testing::wait_past_the_inhibit(
            [&] { return slurp(log); }, slurp(log).find("velmar-reader: first frame on the glass")))
            << slurp(log);
        for (int turn = 0; turn < 2; ++turn) {
            ASSERT_TRUE(tb.send("page-turner", "volume-down")) << tb.error();
            std::this_thread::sleep_for(2500ms);  // a turn counts after its page was read a while
        }
        ASSERT_EQ(::kill(s.reader, SIGUSR1), 0);
        ASSERT_TRUE(logged("velmar-reader: the park went: ", 10s)) << slurp(log);
        ASSERT_EQ(::kill(s.reader, SIGUSR2), 0);
        ASSERT_TRUE(logged("velmar-reader: back on page ", 10s)) << slurp(log);
        ASSERT_EQ(::kill(s.reader, SIGTERM), 0);
        ASSERT_TRUE(s.shell.wait(30s)) << slurp(log);
    }

    // What the reader left, and where its thumbnails went.
    const std::string conf = "\n" + slurp(data / "reader.conf");
    ASSERT_TRUE(fs::exists(data / "sessions.read"));
    fs::path thumbs;
    std::size_t homes = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.path))
        if (e.path().filename().string().ends_with(".thumb.pgm")) thumbs = e.path().parent_path();
    for (const auto& e : fs::directory_iterator(data)) homes += e.path().extension() == ".home";
    ASSERT_EQ(homes, 2u);
    ASSERT_FALSE(thumbs.empty());

    const u128 pages = total(conf, "read-pages"), seconds = total(conf, "read-seconds"),
               sittings = total(conf, "read-sessions");
    ASSERT_GT(sittings, 0u) << conf;
    const std::string hours = tenths((seconds * 10 + 1800) / 3600);
    const std::string minutes = std::to_string(static_cast<std::uint64_t>((sittings * 30 + seconds) / (sittings * 60)));
    const std::string speed = tenths(seconds >= 30 && pages > 0 ? pages * 600 / seconds : 0);

    // The program on the testbed: its start line and its glass.
    Child app;
    ASSERT_TRUE(app.start({VELMAR_STATS},
                          {{"ORVELL_DISPLAY_SOCKET", (dir / "display.sock").string()},
                           {"VELMAR_STATS_READER_DATA", data.string()},
                           {"VELMAR_STATS_READER_CACHE", thumbs.string()},
                           {"VELMAR_PANEL_FILE", (dir / "panel").string()},
                           {"VELMAR_AUTO_ROTATE", "0"},
                           {"VELMAR_ORIENTATION_FILE", (dir / "orientation").string()}},
                          dir / "stats.log"));
    ASSERT_TRUE(within(orvell_testing::kGuard,
                       [&] {
                           return slurp(dir / "stats.log")
                                      .find("velmar-stats: 2 book(s) with a record, over 2 page(s); " + hours +
                                            " h read in all") != std::string::npos;
                       }))
        << slurp(dir / "stats.log") << conf;
    // The glass: the title and the three overview figures.
    if (std::system("command -v tesseract >/dev/null 2>&1") == 0) {
        std::string words;
        const bool read = within(orvell_testing::kGuard, [&] {
            // One thread: beside other tests' work tesseract's threads only
            // spin waiting on each other.
            const std::string cmd = std::string(orvell_testing::kTesseract) + " '" + (dir / "glass.png").string() +
                                    "' '" + (dir / "ocr").string() + "' >/dev/null 2>&1";
            words = std::system(cmd.c_str()) == 0 ? slurp(dir / "ocr.txt") : "";
            return words.find("Reading stats") != std::string::npos && words.find(hours) != std::string::npos &&
                   words.find(minutes) != std::string::npos;
        });
        EXPECT_TRUE(read) << words << "\nwanted " << hours << ", " << minutes << ", " << speed;
    }
    ::kill(app.pid, SIGTERM);
    ASSERT_TRUE(app.wait(10s));
    EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << slurp(dir / "stats.log");
    EXPECT_NE(slurp(dir / "stats.log").find("velmar-stats: asked to stop.\n"), std::string::npos);
    EXPECT_NE(slurp(dir / "stats.log").find("velmar-stats: closing.\n"), std::string::npos);

    // The same folders in this process: the window's figures.
    ::setenv("VELMAR_STATS_READER_DATA", data.c_str(), 1);
    ::setenv("VELMAR_STATS_READER_CACHE", thumbs.c_str(), 1);
    ::setenv("VELMAR_AUTO_ROTATE", "0", 1);
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    velmar_stats::Options o;
    o.panel = {
        "/dev/fb0", [](const fs::path&) {
            return tk::Result<fb::Framebuffer>(fb::Framebuffer::over_memory(fb::Layout{1264, 1680, 16, 1264 * 2}));
        }};
    o.input = [] {
        return orvell_platform::Result<orvell_platform_linux::input::Input>(
            orvell_platform_linux::input::Input::detached(orvell_platform_linux::input::InputKind::Basic, nullptr));
    };
    auto stats = velmar_stats::App::open(std::move(o));
    ASSERT_TRUE(stats) << "start-up failed (its line is on standard error)";
    const auto* window = stats->window().model();
    EXPECT_EQ(
        window->get_overview_values(),
        (QStringList{QString::fromStdString(hours), QString::fromStdString(minutes), QString::fromStdString(speed)}))
        << conf;
    // Each book's row has its cover exactly when the reader left a
    // thumbnail for it (page 0 holds the first book, page 1 the second).
    const auto& books = stats->model().books;
    ASSERT_EQ(books.size(), 2u);
    const auto has_thumb = [&](std::size_t i) { return fs::exists(thumbs / (books.digest(i) + ".thumb.pgm")); };
    ASSERT_TRUE(has_thumb(0) || has_thumb(1));
    ASSERT_EQ(window->book_rows_list().size(), 1u);
    EXPECT_EQ(window->book_rows_list()[0].has_cover, has_thumb(0));
    EXPECT_EQ(window->book_rows_list()[0].title.toStdString(),
              velmar_stats::statsmodel::card_at(stats->model(), 0).title);
    tk::AppLoop& loop = stats->loop();
    ASSERT_TRUE(loop.start());
    loop.inject(velmar_ui::orient::keys_reversed(fb::Rotation::None, orvell_platform::native_portrait())
                    ? orvell_platform_linux::input::Event::page_back(false)
                    : orvell_platform_linux::input::Event::page_forward(false));
    ASSERT_FALSE(loop.pass());
    ASSERT_EQ(stats->page(), 1u);
    ASSERT_EQ(window->book_rows_list().size(), 1u);
    EXPECT_EQ(window->book_rows_list()[0].has_cover, has_thumb(1));
}

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
