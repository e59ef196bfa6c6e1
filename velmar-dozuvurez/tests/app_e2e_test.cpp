// velmar-dozuvurez end to end on a reMarkable 2 testbed: the real program,
// the test display owner (velmar-test-owner) as its panel, a recorded finger
// and the signals of the supervisor. The testbed has no Wi-Fi, so the home
// page asks for it; the screen is read back with tesseract.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "orvell_testbed/testbed.h"

#include "driver.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

template <class F>
bool within(std::chrono::milliseconds limit, F done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// A child program with its own environment, its standard error in a file.
struct Child {
    pid_t pid = -1;
    int status = -1;

    bool start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
               const fs::path& log) {
        pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::FILE* f = std::freopen(log.c_str(), "w", stderr);
            (void)f;
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        return true;
    }
    // Waits for the end; false when it has not come in time.
    bool wait(std::chrono::milliseconds limit) {
        return within(limit, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    }
    ~Child() {
        if (pid > 0 && status == -1) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
};

struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/velmar-dozuvurez-e2e-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

int grey_at(const fs::path& png, int x, int y) {
    QImage image(QString::fromStdString(png.string()));
    if (image.isNull()) return -1;
    return qGray(image.pixel(x, y));
}

std::string ocr(const fs::path& png) {
    const fs::path txt = png.string() + ".ocr";
    // One thread: under a loaded machine tesseract's own threads only fight.
    const std::string cmd = "OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' '" + txt.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return slurp(txt.string() + ".txt");
}

// The status page's heading alone (window y 360 to 510), cut with netpbm.
std::string ocr_title(const fs::path& png) {
    const fs::path cut = png.string() + ".title.pnm";
    const std::string cmd = "pngtopnm '" + png.string() + "' 2>/dev/null | pnmcut -left 64 -top 360 -width 1276 -height 150 > '" +
                            cut.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    return ocr(cut);
}

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The owner and the app on a reMarkable 2 testbed.
struct AppRun {
    TempDir dir;
    fs::path socket = dir.path / "display.sock", glass = dir.path / "glass.png", ready = dir.path / "ready";
    fs::path log = dir.path / "app.log";
    Child owner, app;

    ::testing::AssertionResult start(std::vector<std::pair<std::string, std::string>> env) {
        fs::create_directories(dir.path / "root/books");
        if (!owner.start({VELMAR_TEST_OWNER, "--socket", socket.string(), "--png", glass.string(), "--ready",
                          ready.string(), "--timeout", "60"},
                         {}, dir.path / "owner.log"))
            return ::testing::AssertionFailure() << "no owner";
        if (!within(10s, [&] { return fs::exists(ready); }))
            return ::testing::AssertionFailure() << slurp(dir.path / "owner.log");
        env.push_back({"ORVELL_DISPLAY_SOCKET", socket.string()});
        env.push_back({"ORVELL_REMARKABLE_ROOT", (dir.path / "root").string()});
        if (!app.start({VELMAR_DOZUVUREZ}, env, log)) return ::testing::AssertionFailure() << "no app";
        if (!within(20s, [&] { return grey_at(glass, 2, 2) == 255 && grey_at(glass, 64 + 5, 221) < 255; }))
            return ::testing::AssertionFailure() << "no first frame: " << slurp(log);
        return ::testing::AssertionSuccess();
    }
    int exit_status(std::chrono::milliseconds limit) {
        if (!app.wait(limit) || !WIFEXITED(app.status)) return -1;
        return WEXITSTATUS(app.status);
    }
};

TEST(DozuvUrezApp, HomePageAsksForWifiAndTheBackControlLeaves) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    AppRun r;
    ASSERT_TRUE(r.start({{"VELMAR_APP_BACK_LABEL", "My Apps"}}));
    // DOZUVUREZ_E2E_KEEP=folder keeps the home page's picture for a look.
    if (const char* keep = std::getenv("DOZUVUREZ_E2E_KEEP"))
        fs::copy_file(r.glass, fs::path(keep) / "home.png", fs::copy_options::overwrite_existing);
    if (have("tesseract")) {
        const std::string text = ocr(r.glass);
        EXPECT_NE(text.find("Connect to Wi-Fi"), std::string::npos) << text;
        EXPECT_NE(text.find("Refresh"), std::string::npos) << text;
        EXPECT_NE(text.find("My Apps"), std::string::npos) << text;
        EXPECT_EQ(text.find("Send a file"), std::string::npos) << text;
    }
    // Past the touch inhibit of the start: a tap on the detail text (nothing),
    // then one on the back control.
    std::this_thread::sleep_for(900ms);
    ASSERT_TRUE(tb.play("touch", "app-taps-rm2")) << tb.error();
    EXPECT_EQ(r.exit_status(15s), 0) << slurp(r.log);
}

TEST(DozuvUrezApp, TermEndsWithZeroAndASleepWithoutPanelFileIsFatal) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    {
        AppRun r;
        ASSERT_TRUE(r.start({}));
        ::kill(r.app.pid, SIGTERM);
        EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
    }
    {
        AppRun r;
        ASSERT_TRUE(r.start({}));
        ::kill(r.app.pid, SIGUSR1);
        EXPECT_EQ(r.exit_status(10s), 1) << slurp(r.log);
        EXPECT_NE(slurp(r.log).find("DozuvUrez: sleep handover needs VELMAR_PANEL_FILE"), std::string::npos)
            << slurp(r.log);
    }
}

TEST(DozuvUrezApp, SleepsOnUsr1AndReconnectsAfterUsr2) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    AppRun r;
    const fs::path panel = r.dir.path / "panel";
    ASSERT_TRUE(r.start({{"VELMAR_PANEL_FILE", panel.string()}}));
    ::kill(r.app.pid, SIGUSR1);
    ASSERT_TRUE(within(10s, [&] { return slurp(panel) == "sleep\n"; })) << slurp(r.log);
    ::kill(r.app.pid, SIGUSR2);
    ASSERT_TRUE(within(10s, [&] { return slurp(r.log).find("resumed page; full wake refresh") != std::string::npos; }))
        << slurp(r.log);
    if (have("tesseract") && have("pnmcut")) {
        std::this_thread::sleep_for(1500ms);
        // No Wi-Fi on the testbed: the reconnect keeps trying and says so.
        const std::string text = ocr_title(r.glass);
        EXPECT_NE(text.find("Reconnecting after sleep"), std::string::npos) << text;
    }
    // A stop while asleep ends without the panel.
    ::kill(r.app.pid, SIGUSR1);
    ASSERT_TRUE(within(10s, [&] { return slurp(panel) == "sleep\n"; }));
    std::this_thread::sleep_for(300ms);
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
}

// Under netns-run: wlan0 is 10.77.0.1 here, and the testbed's wlan0 has its
// carrier, so the app comes up visible; curl in the peer namespace offers a
// book, a recorded finger taps Accept files, and the book lands in Books /
// Inbox.
TEST(DozuvUrezNet, ReceivesABookFromCurlAfterATapOnAccept) {
    if (!dozuvurez::test::in_test_namespace()) GTEST_SKIP() << "run through dozuvurez/tests/net/netns-run";
    if (!have("tesseract") || !have("pnmcut")) GTEST_SKIP() << "tesseract and netpbm read the screen";
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    AppRun r;
    ASSERT_TRUE(r.start({}));
    const fs::path inbox = r.dir.path / "root/books/Inbox";
    auto shows = [&](const std::string& words, std::chrono::milliseconds limit) {
        return within(limit, [&] { return ocr_title(r.glass).find(words) != std::string::npos; });
    };
    ASSERT_TRUE(shows("Ready to receive", 20s)) << ocr_title(r.glass) << slurp(r.log);

    const fs::path book = fs::path(ORVELL_TESTDATA_BOOKS) / "small.epub";
    const std::string sha = velmar_dozuvurez::test::digest(book.string());
    velmar_dozuvurez::test::CurlSender curl(r.dir.path / "curl");
    ASSERT_TRUE(curl.ok);
    nlohmann::json files = {{"f1", {{"id", "f1"}, {"fileName", "small.epub"}, {"size", fs::file_size(book)},
                                    {"fileType", "application/epub+zip"}, {"sha256", sha}}}};
    auto offer = curl.offer(files);
    ASSERT_TRUE(shows("Receive from Curl?", 20s)) << ocr_title(r.glass) << slurp(r.log);
    if (const char* keep = std::getenv("DOZUVUREZ_E2E_KEEP"))
        fs::copy_file(r.glass, fs::path(keep) / "request.png", fs::copy_options::overwrite_existing);

    // Accept files, on the right half of the button row: window (1000, 1740),
    // through the reMarkable 2's y mirroring.
    const fs::path tap = r.dir.path / "accept.events";
    {
        std::ofstream ev(tap);
        ev << "# EVEMU 1.3\n# a tap on Accept files\n"
              "E: 0.100000 0003 002f 0\nE: 0.100000 0003 0039 41\nE: 0.100000 0003 0035 1000\n"
              "E: 0.100000 0003 0036 131\nE: 0.100000 0000 0000 0\nE: 0.150000 0003 0039 -1\n"
              "E: 0.150000 0000 0000 0\n";
    }
    ASSERT_TRUE(tb.play("touch", tap.string())) << tb.error();
    auto [body, code] = velmar_dozuvurez::test::CurlSender::answer(*offer);
    ASSERT_EQ(code, 200) << body << slurp(r.log);
    auto granted = nlohmann::json::parse(body);
    auto up = curl.upload(granted["sessionId"], "f1", granted["files"]["f1"], book.string());
    EXPECT_EQ(up.second, 200) << up.first;
    ASSERT_TRUE(shows("Transfer complete", 20s)) << ocr_title(r.glass) << slurp(r.log);
    EXPECT_EQ(velmar_dozuvurez::test::digest((inbox / "small.epub").string()), sha);
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(15s), 0) << slurp(r.log);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
