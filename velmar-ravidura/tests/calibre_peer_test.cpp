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

#include "flapper.h"
#include "calibre_store.h"
#include "netns.h"
#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "program.h"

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
          (dir / "drive.json").string(), "--conf", (dir / "calibre.conf").string(), "--name", (dir / "name").string(),
          "--bind", "127.0.0.1"}},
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
    const std::string command = "cd " + sh(dir.path) + " && CALIBRE_CONFIG_DIRECTORY=" + sh(home / "config") +
                                " CALIBRE_CACHE_DIRECTORY=" + sh(home / "cache") +
                                " CALIBRE_TEMP_DIR=" + sh(home.string()) + " HOME=" + sh(home.string()) +
                                " timeout 150 " + velmar_ravidura::testing::namespace_prefix() + "calibre-debug -e " +
                                sh(VELMAR_RAVIDURA_TESTS "/calibre_peer.py") + " " + sh((dir / "peer.json").string()) +
                                " 2>/dev/null";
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
        // Nothing left behind: no temporary, no sent book after the delete,
        // and no metadata kept of it.
        EXPECT_EQ(files_under(dir / "books"),
                  (std::vector<std::string>{".velmar-calibre-books.sqlite", "Fiction/Dune - Frank Herbert.epub",
                                            "notes.txt"}));
        {
            velmar_ravidura::calibre_store::CalibreStore kept;
            kept.open(dir / "books");
            EXPECT_EQ(kept.find(lpath, book.size()), nullptr);
        }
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

// calibre as the user runs it, between two spells of a calibre that closes
// every connection at once: the session that gets through starts the
// daemon's pauses over, so the next failure is tried again after a second
// and not after the longer pause the earlier failures had reached.
TEST(CalibrePeer, ASessionThatGetsThroughStartsThePausesOver) {
    if (!calibre_runs()) GTEST_SKIP() << "calibre-debug cannot run here";
    velmar_ravidura::testing::PrivateNetwork net;
    if (!net) GTEST_SKIP() << net.why_not;
    using velmar_ravidura::testing::Flapper;
    namespace child = orvell_platform_linux::child;

    velmar_ravidura::testing::Program p;
    const TempDir& dir = p.dir;
    orvell_testing::put(dir / "books/Fiction/Dune - Frank Herbert.epub", "ten bytes!");
    orvell_testing::put(dir / "name", "Libra Test\n");
    orvell_testing::put(dir / "send.epub", std::string(20'000, 'b'));
    auto closed = [](std::uint16_t port, int seconds) {
        return "velmar-calibred: the connection to calibre at 127.0.0.1:" + std::to_string(port) +
               " ended before its first exchange, so the next try waits " + std::to_string(seconds) + " s";
    };

    auto flapping = std::make_unique<Flapper>(Flapper::Ends::AtOnce);
    {
        auto inside = net.visit();
        flapping->open();
        // A short retry: the daemon looks again soon while calibre starts.
        p.start({"--retry", "1"});
    }
    ASSERT_TRUE(p.wait_for_text(closed(flapping->tcp_port, 4))) << p.tail();
    flapping.reset();  // calibre's first port is calibre's own again

    nlohmann::json config = {
        {"port", kCalibrePort},
        {"password", ""},
        {"book", (dir / "send.epub").string()},
    };
    orvell_testing::put(dir / "peer.json", config.dump());
    const fs::path home = dir / "calibre-home";
    fs::create_directories(home);
    child::Command plan;
    plan.argv = {"calibre-debug", "-e", VELMAR_RAVIDURA_TESTS "/calibre_peer.py", (dir / "peer.json").string()};
    plan.env = child::environment_with({"CALIBRE_CONFIG_DIRECTORY=" + (home / "config").string(),
                                        "CALIBRE_CACHE_DIRECTORY=" + (home / "cache").string(),
                                        "CALIBRE_TEMP_DIR=" + home.string(), "HOME=" + home.string()});
    plan.dir = dir.path.string();
    plan.err = child::Stream::Null;
    plan.time_limit = std::chrono::seconds(150);
    std::optional<orvell_platform::Result<child::Child>> calibre;
    {
        auto inside = net.visit();
        calibre.emplace(child::start(plan));
    }
    ASSERT_TRUE(*calibre) << (*calibre).error().message;
    const child::Outcome done = (*calibre)->wait();
    ASSERT_TRUE(done.succeeded()) << done.describe() << p.tail();
    std::string text = done.out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const auto seen = nlohmann::json::parse(text.substr(text.rfind('\n') + 1), nullptr, false);
    ASSERT_TRUE(seen.is_object()) << text;
    ASSERT_FALSE(seen.contains("exception")) << seen["exception"].get<std::string>() << p.tail();
    EXPECT_EQ(seen.value("opened", false), true);
    EXPECT_EQ(seen.value("fetched_identical", false), true);

    Flapper again(Flapper::Ends::AtOnce);
    {
        auto inside = net.visit();
        again.open();
    }
    ASSERT_TRUE(p.wait_for_line([&](const std::string& line) {
        return line.starts_with(closed(again.tcp_port, 1).substr(0, closed(again.tcp_port, 1).rfind(", so")));
    })) << p.tail();
    EXPECT_EQ(p.stop(), 0);

    // The first connection that failed after calibre's session (calibre
    // itself going away may be the one) waits a second again.
    const auto lines = p.lines();
    const auto removed = std::find_if(lines.rbegin(), lines.rend(),
                                      [](const std::string& l) { return l.starts_with("velmar-calibred: removed "); });
    ASSERT_NE(removed, lines.rend()) << p.tail();
    const auto after = std::find_if(removed.base(), lines.end(), [](const std::string& l) {
        return l.find(" ended before its first exchange") != std::string::npos;
    });
    ASSERT_NE(after, lines.end()) << p.tail();
    EXPECT_TRUE(after->ends_with(", so the next try waits 1 s")) << *after;
}

}  // namespace
