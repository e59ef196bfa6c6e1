// calibre itself against the daemon: calibre's wireless-device driver, run by
// calibre-debug on a fixed loopback port, lists the device's books, sends
// one, fetches it back and deletes it, with and without a password.
//
// Where the test may make a network namespace of its own it runs there
// (only a loopback device exists); elsewhere calibre listens on 127.0.0.1
// and hears broadcasts on the loopback device only, and the daemon is bound
// to 127.0.0.1, so its broadcast never leaves loopback either.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "orvell_testing/files.h"
#include "netns.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using orvell_testing::sh;
using orvell_testing::TempDir;

constexpr int kCalibrePort = 47911;

bool calibre_runs() {
    return orvell_testing::have("calibre-debug") &&
           orvell_testing::run("calibre-debug -c 'import calibre.devices.smart_device_app.driver' >/dev/null 2>&1")
               .has_value();
}


struct Outcome {
    nlohmann::json seen;  // what calibre saw
    std::string daemon_log;
};

Outcome play(const TempDir& dir, const std::string& calibre_password, bool stay) {
    nlohmann::json config = {
        {"watch_after_eject", stay ? 3 : 0},
        {"port", kCalibrePort},
        {"password", calibre_password},
        {"daemon_log", (dir / "daemon.log").string()},
        {"book", (dir / "send.epub").string()},
        {"daemon",
         {VELMAR_RAVIDURA_PROGRAM, "--books", (dir / "books").string(), "--index", (dir / "index.tab").string(),
          "--data", (dir / "data").string(), "--state", (dir / "run/calibre.txt").string(), "--drive",
          (dir / "drive.json").string(), "--conf", (dir / "calibre.conf").string(), "--name",
          (dir / "name").string(), "--bind", "127.0.0.1"}},
    };
    if (stay) {
        config["daemon"].push_back("--retry");
        config["daemon"].push_back("60");
    } else {
        config["daemon"].push_back("--once");
    }
    orvell_testing::put(dir / "peer.json", config.dump());
    const fs::path home = dir / "calibre-home";
    fs::create_directories(home);
    const std::string command =
        "cd " + sh(dir.path) + " && CALIBRE_CONFIG_DIRECTORY=" + sh(home / "config") +
        " CALIBRE_CACHE_DIRECTORY=" + sh(home / "cache") + " CALIBRE_TEMP_DIR=" + sh(home.string()) +
        " HOME=" + sh(home.string()) + " timeout 150 " + velmar_ravidura::testing::namespace_prefix() + "calibre-debug -e " +
        sh(VELMAR_RAVIDURA_TESTS "/calibre_peer.py") + " " + sh((dir / "peer.json").string()) + " 2>/dev/null";
    Outcome out;
    const auto printed = orvell_testing::run(command);
    EXPECT_TRUE(printed.has_value()) << "calibre-debug failed";
    if (printed) {
        // The driver prints its own debug lines; the script's is the last.
        std::string text = *printed;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const auto start = text.rfind('\n');
        out.seen = nlohmann::json::parse(start == std::string::npos ? text : text.substr(start + 1), nullptr, false);
    }
    out.daemon_log = orvell_testing::slurp(dir / "daemon.log");
    return out;
}

// Everything under the books folder, as lpaths.
std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(CalibrePeer, ListsSendsFetchesAndDeletesWithAndWithoutPassword) {
    if (!calibre_runs()) GTEST_SKIP() << "calibre-debug cannot run here";

    struct Case {
        const char* name;
        const char* calibre_password;
        const char* device_password;  // nullptr: no settings file
        bool let_in;
        bool stay;  // a daemon of many cycles, watched after calibre ejects it
    };
    const Case cases[] = {
        {"no password", "", nullptr, true, true},
        {"password", "s3cret pass", "s3cret pass", true, false},
        {"wrong password", "s3cret pass", "not it", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        orvell_testing::put(dir / "books/Fiction/Dune - Frank Herbert.epub", "ten bytes!");
        orvell_testing::put(dir / "books/notes.txt", "not a book");
        orvell_testing::put(dir / "name", "Libra Test\n");
        std::string book(300'001, '\0');
        for (std::size_t i = 0; i < book.size(); ++i) book[i] = static_cast<char>((i * 7919u) >> 3);
        orvell_testing::put(dir / "send.epub", book);
        if (c.device_password) {
            orvell_testing::put(dir / "calibre.conf", std::string("password = ") + c.device_password + "\n");
            ::chmod((dir / "calibre.conf").c_str(), 0600);
        }

        const Outcome out = play(dir, c.calibre_password, c.stay);
        const auto& seen = out.seen;
        ASSERT_TRUE(seen.is_object()) << out.daemon_log;
        ASSERT_FALSE(seen.contains("exception")) << seen["exception"].get<std::string>() << out.daemon_log;
        EXPECT_EQ(seen.value("connected", false), true);
        EXPECT_EQ(seen.value("daemon_status", nlohmann::json()), 0) << out.daemon_log;
        // The daemon stopped in order: its state file is gone.
        EXPECT_FALSE(fs::exists(dir / "run/calibre.txt"));
        if (c.device_password) {
            EXPECT_EQ(out.daemon_log.find(c.device_password), std::string::npos);
        }

        if (!c.let_in) {
            EXPECT_EQ(seen.value("open_failed", false), true);
            EXPECT_NE(out.daemon_log.find("velmar-calibred: calibre refused the password"), std::string::npos);
            EXPECT_NE(out.daemon_log.find("calibre would not let this device in."), std::string::npos);
            continue;
        }
        EXPECT_EQ(seen.value("opened", false), true) << out.daemon_log;
        EXPECT_EQ(seen["device_name"], "Wireless device: Libra Test");
        const auto free = seen.value("free_space", std::uint64_t{0});
        EXPECT_GT(free, 0u);
        EXPECT_GE(seen.value("total_space", std::uint64_t{0}), free);
        // calibre's uuid for the device is kept where the daemon was told.
        const auto record = nlohmann::json::parse(orvell_testing::slurp(dir / "drive.json"), nullptr, false);
        ASSERT_TRUE(record.is_object());
        EXPECT_EQ(record["device_store_uuid"], seen["device_store_uuid"]);

        const nlohmann::json dune = {"Fiction/Dune - Frank Herbert.epub", "Dune", {"Frank Herbert"}, 10};
        EXPECT_EQ(seen["books_before"], nlohmann::json::array({dune}));
        ASSERT_EQ(seen["sent"].size(), 1u);
        const std::string lpath = seen["sent"][0][0];
        EXPECT_EQ(seen["sent"][0][1], book.size());
        EXPECT_EQ(seen["books_after_send"].size(), 2u);
        bool listed = false;
        for (auto& b : seen["books_after_send"]) listed = listed || (b[0] == lpath && b[3] == book.size());
        EXPECT_TRUE(listed) << seen["books_after_send"].dump();
        EXPECT_EQ(seen.value("fetched_identical", false), true);
        EXPECT_EQ(seen["books_after_delete"], nlohmann::json::array({dune}));
        // Nothing left behind: no temporary, no sent book after the delete.
        EXPECT_EQ(files_under(dir / "books"),
                  (std::vector<std::string>{"Fiction/Dune - Frank Herbert.epub", "notes.txt"}));
        EXPECT_NE(out.daemon_log.find("took book 1 of 1: "), std::string::npos);
        EXPECT_NE(out.daemon_log.find("removed "), std::string::npos);
        if (c.stay) {
            // Ejected, the daemon waits its retry time instead of coming
            // straight back, and a stop ends that wait at once.
            EXPECT_EQ(seen.value("came_back_after_eject", true), false);
            EXPECT_LT(seen.value("seconds_to_stop", 99.0), 1.0);
        }
    }
}

}  // namespace
