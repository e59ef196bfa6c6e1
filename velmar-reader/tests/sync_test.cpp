// Progress sync through a stand-in helper that answers, fails, hangs or is
// killed; the network check over route tables; the per-book record.
#include "sync/sync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_records/kosync.h"
#include "orvell_formats/md5.h"
#include "orvell_testing/wait.h"

namespace fs = std::filesystem;
namespace rs = velmar_reader::sync;
namespace kosync = orvell_records::kosync;
using orvell_testing::said;
using namespace std::chrono_literals;

namespace {

constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
constexpr const char* kDefaultRoute = "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
constexpr const char* kLocalRoute = "wlan0\t0002A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n";

// A card, a reader data folder and a stand-in helper whose behaviour the
// test writes as a shell script; every run is recorded.
struct Rig {
    orvell_testing::TempDir dir;
    rs::Sync s;
    fs::path book, calls;

    explicit Rig(const std::string& helper_script, bool enabled = true) {
        book = dir.file("Books/book.epub", std::string(5000, 'b'));
        calls = dir.path / "calls";
        kosync::Account account;
        account.server = "https://sync.example.test";
        account.username = "reader \"one\"";
        account.userkey = "0123456789abcdef0123456789abcdef";
        account.device_id = "dev-1";
        account.enabled = enabled;
        s = rs::Sync::open(dir.path / "card", dir.path / "data", dir.path / "run");
        EXPECT_TRUE(account.save_to(s.account_path));
        s = rs::Sync::open(dir.path / "card", dir.path / "data", dir.path / "run");
        s.helper = dir.file("velmar-sync", "#!/bin/sh\necho \"$1 $2 account=$VELMAR_SYNC_ACCOUNT\" >> " +
                                               calls.string() + "\n" + helper_script);
        fs::permissions(s.helper, fs::perms::owner_all);
        s.route_file = dir.file("route", std::string(kRouteHeader) + kLocalRoute + kDefaultRoute);
    }
    std::string runs() const { return orvell_testing::slurp(calls); }
    // Waits for the background push to be collected.
    bool reaped() {
        return orvell_testing::within(
            orvell_testing::kGuard, [&] { return s.reap_push(); }, 10ms);
    }
};

}  // namespace

TEST(Sync, DefaultRouteMeansOnANetwork) {
    orvell_testing::TempDir dir;
    EXPECT_TRUE(rs::on_a_network(dir.file("a", std::string(kRouteHeader) + kLocalRoute + kDefaultRoute)));
    EXPECT_FALSE(rs::on_a_network(dir.file("b", std::string(kRouteHeader) + kLocalRoute)));
    // The header alone, a short line and a missing file are no network.
    EXPECT_FALSE(rs::on_a_network(dir.file("c", std::string(kRouteHeader))));
    EXPECT_FALSE(rs::on_a_network(dir.file("d", std::string(kRouteHeader) + "wlan0 00000000 0 0 0 0 0\n")));
    EXPECT_FALSE(rs::on_a_network(dir.path / "missing"));
}

TEST(Sync, PullAnswersFailuresAndStaysOffTheNetwork) {
    Rig answer(
        "printf 'status\\t200\\nbody\\t{\"document\":\"d\",\"progress\":\"/p[2]\",\"percentage\":0.5,"
        "\"device\":\"Desk\",\"device_id\":\"dev-2\",\"timestamp\":1700000000}\\n'\n");
    auto pulled = answer.s.pull(answer.book);
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->progress, "/p[2]");
    EXPECT_EQ(pulled->device, "Desk");
    EXPECT_EQ(answer.runs(), "pull " + *orvell_formats::md5::partial_of_file(answer.book) +
                                 " account=" + answer.s.account_path.string() + "\n");
    EXPECT_TRUE(kosync::LastSync::load_from(answer.s.state_path).ok);
    EXPECT_EQ(answer.s.shared_as(),
              "reading progress is shared as \"reader \\\"one\\\"\" with https://sync.example.test");

    Rig failing("echo 'no route to host  ' >&2\nexit 3\n");
    EXPECT_EQ(said([&] { EXPECT_FALSE(failing.s.pull(failing.book)); }),
              std::vector<std::string>{"velmar-reader: sync: no route to host"});
    const auto last = kosync::LastSync::load_from(failing.s.state_path);
    EXPECT_EQ(last.what, "pull");
    EXPECT_FALSE(last.ok);

    // Off the network, or switched off: the helper is never run and nothing is said.
    Rig offline("exit 0\n");
    offline.s.route_file = offline.dir.file("route", std::string(kRouteHeader) + kLocalRoute);
    EXPECT_TRUE(said([&] { EXPECT_FALSE(offline.s.pull(offline.book)); }).empty());
    Rig off("exit 0\n", false);
    EXPECT_FALSE(off.s.usable());
    // An account file that names no server leaves sync off: no built-in
    // server is ever used.
    Rig unnamed("exit 0\n");
    ASSERT_TRUE(unnamed.s.usable());
    const std::string conf = orvell_testing::slurp(unnamed.s.account_path);
    orvell_testing::spill(unnamed.s.account_path, conf.substr(0, conf.find("server=")) +
                                                      conf.substr(conf.find('\n', conf.find("server=")) + 1));
    auto reopened = rs::Sync::open(unnamed.dir.path / "card", unnamed.dir.path / "data", unnamed.dir.path / "run");
    EXPECT_EQ(reopened.account.server, std::string(kosync::kDefaultServer));
    EXPECT_FALSE(reopened.usable());
    EXPECT_FALSE(off.s.pull(off.book));
    EXPECT_FALSE(off.s.start_push(off.book, "/p", 1, 2));
    EXPECT_EQ(offline.runs() + off.runs(), "");
}

TEST(Sync, OnePushAtATimePacedByTheMinute) {
    Rig rig(
        "cat \"$2\" > \"$2.seen\"; cp \"$2\" "
        "\"$(dirname \"$2\")/last-request\"\nexit 0\n");
    const auto t0 = rs::Sync::Clock::now();
    EXPECT_TRUE(rig.s.due_on_turn(t0));
    ASSERT_TRUE(rig.s.start_push(rig.book, "/pos", 3, 4, t0));
    EXPECT_FALSE(rig.s.due_on_turn(t0 + 59s));
    EXPECT_TRUE(rig.s.due_on_turn(t0 + 60s));
    ASSERT_TRUE(rig.reaped());
    // The request file never outlives its process; its body is the push.
    EXPECT_FALSE(fs::exists(rig.dir.path / "run" / (std::to_string(::getpid()) + ".push.json")));
    const std::string body = orvell_testing::slurp(rig.dir.path / "run" / "last-request");
    EXPECT_NE(body.find("\"progress\":\"/pos\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"percentage\":0.75"), std::string::npos) << body;
    EXPECT_TRUE(kosync::LastSync::load_from(rig.s.state_path).ok);

    // While a push runs, no second one starts.
    Rig slow("sleep 30\n");
    ASSERT_TRUE(slow.s.start_push(slow.book, "/a", 1, 2));
    EXPECT_FALSE(slow.s.start_push(slow.book, "/b", 2, 2));
    EXPECT_FALSE(slow.s.reap_push());
    // A helper killed from outside: not sent, said so, recorded as failed.
    slow.s.push->process.signal_group(SIGKILL);
    std::vector<std::string> lines = said([&] { EXPECT_TRUE(slow.reaped()); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         "velmar-reader: sync: the position was not sent; it goes again at the next park."});
    EXPECT_FALSE(kosync::LastSync::load_from(slow.s.state_path).ok);
    EXPECT_FALSE(slow.s.push);
}

TEST(Sync, DeclinedPositionsAreRemembered) {
    orvell_testing::TempDir dir;
    const fs::path book = dir.path / "x.epub";
    EXPECT_EQ(rs::load_book_in(dir.path / "data", book), rs::Book{});
    rs::save_book_in(dir.path / "data", book, rs::Book{"/p[1]"});
    EXPECT_EQ(rs::load_book_in(dir.path / "data", book).declined, "/p[1]");
    rs::save_book_in(dir.path / "data", book, rs::Book{});
    EXPECT_EQ(rs::load_book_in(dir.path / "data", book).declined, "");

    // An unknown key is said once per load; the declined position still loads.
    rs::Book parsed;
    const auto lines = said([&] { parsed = rs::Book::parse("# c\nfuture=1\ndeclined=/a\ndeclined=/b\n"); });
    EXPECT_EQ(parsed.declined, "/b");
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: sync: future= is not a key this build knows - ignored"});
}
