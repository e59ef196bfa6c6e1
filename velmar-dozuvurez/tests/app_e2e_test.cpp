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
    const std::string cmd = "tesseract '" + png.string() + "' '" + txt.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return slurp(txt.string() + ".txt");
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
    if (have("tesseract")) {
        std::this_thread::sleep_for(1500ms);
        // No Wi-Fi on the testbed: the reconnect keeps trying and says so.
        const std::string text = ocr(r.glass);
        EXPECT_NE(text.find("Reconnecting after sleep"), std::string::npos) << text;
    }
    // A stop while asleep ends without the panel.
    ::kill(r.app.pid, SIGUSR1);
    ASSERT_TRUE(within(10s, [&] { return slurp(panel) == "sleep\n"; }));
    std::this_thread::sleep_for(300ms);
    ::kill(r.app.pid, SIGTERM);
    EXPECT_EQ(r.exit_status(10s), 0) << slurp(r.log);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
