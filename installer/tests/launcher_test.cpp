// Orvell Installer run as a user runs it: the bundle in a folder whose name
// has spaces, started from another working folder, against a stand-in for
// the system's `open`; its alert read off a virtual X screen and answered
// with the mouse; the script it hands over shown in a real terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "desk.h"
#include "orvell_testing/process.h"

namespace installer_test {
namespace {

using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;

#define REQUIRE_NAMESPACE()                                      \
    do {                                                         \
        if (auto why = why_no_namespace()) GTEST_SKIP() << *why; \
    } while (0)

TEST(OrvellInstaller, HandsItsOwnScriptToTerminalInOneArgumentAndEndsQuietlyWith0) {
    REQUIRE_NAMESPACE();
    Desk desk;
    const Ended r = desk.run(Open::Executable, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const auto args = desk.open_arguments();
    ASSERT_TRUE(args) << "open never ran";
    // The script's path, spaces and all, as one argument and unquoted; found
    // through the bundle, not the working folder it was started from.
    EXPECT_EQ(*args, (std::vector<std::string>{"-a", "Terminal", desk.script().string()}));
}

// Every way of failing ends in the same alert, whose only button ends the
// program with 1.
TEST(OrvellInstaller, AFailureShowsTheOneAlertAndItsOkEndsTheProgramWith1) {
    REQUIRE_NAMESPACE();
    for (const char* tool : {"Xvfb", "xwd", "xwdtopnm", "pnmtopng", "pngtopnm", "pnmcut", "tesseract", "xdotool"})
        if (!have(tool)) GTEST_SKIP() << tool << " is needed to see and answer the alert";

    struct Fault {
        const char* name;
        Open open;
        int open_status;
        bool without_resources;
    };
    const Fault faults[] = {
        {"open-ends-with-3", Open::Executable, 3, false},
        {"open-not-executable", Open::NotExecutable, 0, false},
        // A bundle without its resource folder has no script to hand over.
        {"no-resource-folder", Open::Executable, 0, true},
    };
    const fs::path shots = INSTALLER_SHOTS_DIR;
    fs::create_directories(shots);
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        Desk desk;
        if (f.without_resources) fs::remove_all(desk.bundle() / "Resources");
        Screen screen;
        ASSERT_TRUE(screen.up()) << "Xvfb did not come up";
        Started launcher(desk.command(f.open, f.open_status, false, screen.display), desk.dir() / "out",
                         desk.dir() / "err");

        // The alert is up once its heading can be read.
        // Read from the desk's own folder; the shots folder keeps a copy.
        const fs::path png = desk.dir() / (std::string(f.name) + ".png");
        std::vector<Word> words;
        std::vector<std::string> lines;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (launcher.running() && std::chrono::steady_clock::now() < until) {
            if (screen.shot(png)) {
                words = read_words(png);
                lines = lines_of(words);
                if (std::ranges::any_of(lines, [](auto& l) { return l.find("Orvell") != std::string::npos; })) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        ASSERT_TRUE(launcher.running()) << "the launcher ended with " << launcher.wait(0).value_or(-2)
                                        << " before its alert showed:\n"
                                        << orvell_testing::slurp(desk.dir() / "err");
        std::string read;
        for (auto& l : lines) read += l + "\n";
        // The message line starts with the alert's icon, which is no text.
        EXPECT_TRUE(std::ranges::any_of(lines, [](auto& l) { return l.ends_with("Could not open Orvell Installer"); }))
            << read;
        EXPECT_NE(std::ranges::find(lines, "Open Terminal and try again. Your device has not been changed."),
                  lines.end())
            << read;
        const auto ok = std::ranges::find_if(words, [](auto& w) { return w.text == "OK"; });
        ASSERT_NE(ok, words.end()) << "no OK button read in " << png << ":\n" << read;

        const auto heading = std::ranges::find_if(words, [](auto& w) { return w.text == "Orvell"; });
        ASSERT_NE(heading, words.end()) << "no heading read in " << png << ":\n" << read;
        fs::copy_file(png, shots / png.filename(), fs::copy_options::overwrite_existing);
        ASSERT_TRUE(screen.click(*ok, *heading, png)) << "the OK button was never drawn pressed";
        const auto status = launcher.wait(30);
        ASSERT_TRUE(status) << "the launcher is still up after OK was pressed";
        EXPECT_EQ(*status, 1) << "-1: ended by a signal";

        const auto args = desk.open_arguments();
        if (f.open_status != 0) {
            ASSERT_TRUE(args);
            EXPECT_EQ(*args, (std::vector<std::string>{"-a", "Terminal", desk.script().string()}));
        } else {
            EXPECT_FALSE(args) << "open ran";
        }
    }
}

// The words of the script's echo lines, in order.
std::vector<std::string> script_words() {
    std::vector<std::string> said;
    const std::regex echo("^echo \"(.*)\"$");
    std::istringstream in(orvell_testing::slurp(kSource / kScript));
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, m, echo)) said.push_back(m[1]);
    return said;
}

TEST(OrvellInstaller, TheScriptItHandsOverRunsInARealTerminal) {
    REQUIRE_NAMESPACE();
    if (!have("tmux")) GTEST_SKIP() << "tmux is the terminal the script is shown in";
    Desk desk;
    struct Server {
        fs::path socket;
        ~Server() { run("tmux -S " + sh(socket.string()) + " kill-server >/dev/null 2>&1"); }
    } server{desk.tmux_socket()};

    const Ended r = desk.run(Open::Executable, 0, true);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const auto words = script_words();
    ASSERT_GE(words.size(), 2u) << "the script says nothing";
    std::string pane;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        pane =
            run("tmux -S " + sh(desk.tmux_socket().string()) + " capture-pane -p -t terminal 2>/dev/null").value_or("");
        if (pane.find(words.back()) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const auto& w : words) EXPECT_NE(pane.find(w), std::string::npos) << w << "\nnot in the pane:\n" << pane;
}

}  // namespace
}  // namespace installer_test
