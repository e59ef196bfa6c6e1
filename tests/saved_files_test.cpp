// Every app that keeps a saved file, started as the session starts it
// (through the child runner: its own process group, every signal at its
// default), on the reMarkable 2 testbed under the test display owner, with
// something other than a save at the save's name:
//
//   a link that leads nowhere   no save: a fresh game, nothing set aside;
//   a pipe                      not a file: set aside, a fresh game, never
//                               waited on ("not a regular file" where the
//                               app says why);
//   a link to /dev/zero         the same, never read;
//
// and with two saves that will not load, one start each: both kept, each
// under a name of its own.
//
// Each reaches its first frame, ends with status 0 on SIGTERM, and no line
// of its carries another program's tag.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_platform_linux/child.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/app_e2e.h"

namespace {

namespace fs = std::filesystem;
namespace child = orvell_platform_linux::child;
using namespace std::chrono_literals;

struct App {
    const char* name;
    const char* program;
    const char* save;   // in the data folder
    const char* aside;  // the name a save that will not load is kept under
    bool says_why;      // its log names why the save did not load
};

const App kApps[] = {SAVING_APPS};

void PrintTo(const App& app, std::ostream* out) { *out << app.name; }

std::string app_name(const ::testing::TestParamInfo<App>& info) { return info.param.name; }

enum class AtTheName { DanglingLink, Pipe, LinkToZero };

const char* word(AtTheName at) {
    switch (at) {
        case AtTheName::DanglingLink:
            return "a dangling link";
        case AtTheName::Pipe:
            return "a pipe";
        case AtTheName::LinkToZero:
            return "a link to /dev/zero";
    }
    return "";
}

// One start of the app over the data folder, to its first frame and out
// again on SIGTERM; what it said on standard error.
std::string run_once(const App& app, const fs::path& dir, const fs::path& data) {
    // Each start on an owner and in a folder of its own: what an earlier
    // owner showed is not this start's first frame.
    static int starts = 0;
    const fs::path own = dir / ("start-" + std::to_string(++starts));
    fs::create_directories(own);
    velmar_ui::e2e::Owner owner;
    if (!owner.start(own, {}, 90)) {
        ADD_FAILURE() << "the test owner did not start";
        return {};
    }
    std::vector<std::string> env = {"ORVELL_DISPLAY_SOCKET=" + owner.socket.string(),
                                    "VELMAR_DATA_DIR=" + data.string(),
                                    "VELMAR_PANEL_FILE=" + (own / "panel").string(),
                                    "VELMAR_APP_BACK_LABEL=My Apps",
                                    "VELMAR_AUTO_ROTATE=0",
                                    "VELMAR_ORIENTATION_FILE=" + (own / "orientation").string(),
                                    "ORVELL_IDLE_WORK_LOCK",
                                    "VELMAR_PREFS_DIR"};
#ifdef VELMAR_FIVELETTERS_APP_DIR
    if (std::string(app.name) == "fiveletters") env.push_back("VELMAR_APP_DIR=" VELMAR_FIVELETTERS_APP_DIR);
#endif
    if (std::string(app.name) == "chess") {
        std::error_code ec;
        fs::create_directories(dir / "engine");
        fs::create_symlink("/usr/games/gnuchess", dir / "engine" / "gnuchess", ec);
        env.push_back("VELMAR_APP_DIR=" + (dir / "engine").string());
    }
    auto started = child::start({.argv = {app.program},
                                 .env = child::environment_with(env),
                                 .out = child::Stream::Capture,
                                 .err = child::Stream::Capture});
    if (!started) {
        ADD_FAILURE() << started.error().text();
        return {};
    }
    child::Child& c = *started;
    std::optional<child::Outcome> ended;
    const auto said = [&] { return ended ? ended->err : c.error_output(); };
    // Up: its first frame on the glass, or its end.
    const bool up = velmar_ui::e2e::within(60s, [&] {
        if (!ended) ended = c.pump();
        return ended || !owner.shown().empty();
    });
    if (!up || ended) {
        ADD_FAILURE() << app.program << " did not reach its first frame: " << (ended ? ended->describe() : "") << "\n"
                      << said();
        return said();
    }
    c.signal_group(SIGTERM);
    if (!velmar_ui::e2e::within(orvell_testing::kGuard, [&] { return (ended = c.pump()).has_value(); })) {
        ADD_FAILURE() << app.program << " did not stop: " << said();
        return said();
    }
    EXPECT_EQ(ended->status, 0) << ended->describe() << "\n" << said();
    return said();
}

// One start of the app with `at` in its save's place, to its first frame
// and out again on SIGTERM.
void start_and_stop(const App& app, AtTheName at) {
    SCOPED_TRACE(word(at));
    orvell_testing::TempDir dir;
    const fs::path data = dir / "data", save = data / app.save, aside = data / app.aside;
    fs::create_directories(data);
    switch (at) {
        case AtTheName::DanglingLink:
            fs::create_symlink(data / "gone" / app.save, save);
            break;
        case AtTheName::Pipe:
            ASSERT_EQ(::mkfifo(save.c_str(), 0600), 0);
            break;
        case AtTheName::LinkToZero:
            fs::create_symlink("/dev/zero", save);
            break;
    }
    const std::string log = run_once(app, dir.path, data);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(log.find("velmar-launcher2:"), std::string::npos) << log;
    EXPECT_EQ(log.find("too large"), std::string::npos) << log;
    EXPECT_EQ(log.find("too long"), std::string::npos) << log;
    std::error_code ec;
    if (at == AtTheName::DanglingLink) {
        // Nothing to keep: no set-aside file, and the name holds the link
        // still or the game saved in its place.
        EXPECT_FALSE(fs::exists(fs::symlink_status(aside, ec))) << log;
        EXPECT_TRUE(fs::is_symlink(save) || fs::is_regular_file(save)) << log;
        return;
    }
    // Kept under the set-aside name as it was, out of the next save's way.
    if (at == AtTheName::Pipe) {
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(aside, ec))) << log;
    } else {
        EXPECT_EQ(fs::read_symlink(aside, ec), "/dev/zero") << log;
    }
    EXPECT_FALSE(fs::is_fifo(fs::symlink_status(save, ec))) << log;
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(save, ec))) << log;
    if (app.says_why) {
        EXPECT_NE(log.find("not a regular file"), std::string::npos) << log;
    }
}

class SavedFile : public ::testing::TestWithParam<App> {};

TEST_P(SavedFile, WhatStandsAtTheSavesNameNeverKeepsTheAppFromStarting) {
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed";
    const App& app = GetParam();
    if (std::string(app.name) == "chess" && !fs::exists("/usr/games/gnuchess")) GTEST_SKIP() << "no GNU Chess here";
    orvell_testbed::Testbed tb("remarkable2");
    ASSERT_TRUE(tb.ok()) << tb.error();
    for (const AtTheName at : {AtTheName::DanglingLink, AtTheName::Pipe, AtTheName::LinkToZero})
        start_and_stop(app, at);
}

// Two starts, each on a save that will not load (another damaged card,
// another bad copy): the second is kept beside the first, neither written
// over; the game the app saved meanwhile loads at the third start, which
// sets nothing more aside.
TEST_P(SavedFile, ASecondBadSaveIsKeptBesideTheFirst) {
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed";
    const App& app = GetParam();
    if (std::string(app.name) == "chess" && !fs::exists("/usr/games/gnuchess")) GTEST_SKIP() << "no GNU Chess here";
    orvell_testbed::Testbed tb("remarkable2");
    ASSERT_TRUE(tb.ok()) << tb.error();
    orvell_testing::TempDir dir;
    const fs::path data = dir / "data", save = data / app.save;
    fs::create_directories(data);
    const fs::path first = data / app.aside, second = data / (std::string(app.aside) + ".2");
    const std::string bad[] = {"{ this is no saved game: the first card's\n",
                               "{ nor is this: the second card's, another copy\n"};
    std::string logs;
    for (const std::string& bytes : bad) {
        orvell_testing::spill(save, bytes);
        logs += run_once(app, dir.path, data);
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(orvell_testing::slurp(first), bad[0]) << logs;
    EXPECT_EQ(orvell_testing::slurp(second), bad[1]) << logs;
    // Where the app says where it kept the file, it names each one's own.
    if (logs.contains("set aside as") || logs.contains("is kept as")) {
        for (const fs::path& kept : {first, second})
            EXPECT_TRUE(logs.contains("as " + kept.string() + ",") || logs.contains("as " + kept.string() + "\n"))
                << kept << "\n"
                << logs;
    }
    EXPECT_FALSE(logs.contains("replaced")) << logs;

    // The user's own game: what the app saved after the second start.
    const std::string own = orvell_testing::slurp(save);
    const std::string third = run_once(app, dir.path, data);
    EXPECT_FALSE(fs::exists(data / (std::string(app.aside) + ".3"))) << third;
    EXPECT_FALSE(third.contains("set aside")) << third;
    EXPECT_FALSE(third.contains("will not load")) << third;
    EXPECT_EQ(orvell_testing::slurp(first), bad[0]);
    EXPECT_EQ(orvell_testing::slurp(second), bad[1]);
    EXPECT_FALSE(own.empty()) << "the app saved no game of its own: " << logs;
}

// A save's temporary as writers before the "~" named it, left by one
// killed before its rename ("game.save.{pid}-{n}.new"): the app's start
// removes it from its own data folder and says so; its later saves there
// would not (a person's file elsewhere can have that shape).
TEST_P(SavedFile, AnOlderWritersLeftoverGoesAtTheStart) {
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed";
    const App& app = GetParam();
    if (std::string(app.name) == "chess" && !fs::exists("/usr/games/gnuchess")) GTEST_SKIP() << "no GNU Chess here";
    orvell_testbed::Testbed tb("remarkable2");
    ASSERT_TRUE(tb.ok()) << tb.error();
    orvell_testing::TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const fs::path left = data / (std::string(app.save) + "." + std::to_string(dead) + "-0.new");
    orvell_testing::spill(left, "half a save");
    const std::string log = run_once(app, dir.path, data);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(fs::exists(left)) << log;
    const std::string line = fs::path(app.program).filename().string() + ": removed 1 temporary file(s) in " +
                             data.string() + " that a writer stopped before its rename left behind\n";
    EXPECT_TRUE(log.contains(line)) << "no \"" << line << "\" in:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(EveryApp, SavedFile, ::testing::ValuesIn(kApps), app_name);

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
