// The network service between two devices: test drivers (the service
// without the window) on both ends of netns-run's veth pair, and curl,
// dozuvurez-peer and Python as the other device's sender.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <vector>

#include "child.h"
#include "driver.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

using namespace std::chrono_literals;
using dozuvurez::test::Child;
namespace fs = std::filesystem;
using namespace velmar_dozuvurez::test;

namespace {

class NetBase : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dozuvurez::test::in_test_namespace()) GTEST_SKIP() << "runs only inside netns-run's private namespaces";
    }
    orvell_testing::TempDir dir;
};

// strace -f splits a call that another thread interrupts into
// "PID call(args <unfinished ...>" and, later, "PID <... call resumed>rest".
// Joined back at the first line's place, each call reads as one line.
std::string join_resumed(const std::string& trace) {
    std::vector<std::string> lines;
    std::map<std::string, std::size_t> open;  // pid -> its unfinished line
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (const auto cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
            open[pid] = lines.size();
            lines.push_back(line.substr(0, cut));
            continue;
        }
        if (const auto at = line.find("<... "); at != std::string::npos && open.contains(pid)) {
            const auto rest = line.find(" resumed>", at);
            if (rest != std::string::npos) {
                // The resumed half pads its result for its own short line.
                lines[open[pid]] += std::regex_replace(line.substr(rest + 9), std::regex(R"(^\)\s+=)"), ") =");
                open.erase(pid);
                continue;
            }
        }
        lines.push_back(line);
    }
    std::string out;
    for (const auto& l : lines) out += l + '\n';
    return out;
}

}  // namespace

class TwoDevices : public NetBase {};
class Receiver : public NetBase {};
class Hostile : public NetBase {};

TEST_F(TwoDevices, FindEachOtherAndSendBothWays) {
    // The two find each other by multicast.
    if (const auto why = dozuvurez::test::multicast_unavailable()) GTEST_SKIP() << "no multicast here: " << *why;
    Driver a(dir / "a", Child::Where::Here, kHere, fast());
    Driver b(dir / "b", Child::Where::Peer, kPeer, fast());
    ASSERT_FALSE(a.until_title("Ready to receive").is_null());
    ASSERT_FALSE(b.until_title("Ready to receive").is_null());

    // Each lists the other under the fingerprint OpenSSL reads off the
    // other's identity file.
    auto openssl_fp = [](const fs::path& pem) {
        auto out = orvell_testing::run("openssl x509 -in " + orvell_testing::sh(pem.string()) +
                                       " -noout -fingerprint -sha256");
        std::string fp = out ? out->substr(out->find('=') + 1) : "";
        std::erase_if(fp, [](char c) { return c == ':' || c == '\n'; });
        return fp;
    };
    std::string fp_a = openssl_fp(a.data / "identity.pem"), fp_b = openssl_fp(b.data / "identity.pem");
    ASSERT_EQ(fp_a.size(), 64u);
    EXPECT_TRUE(orvell_testing::run("openssl pkey -in " + orvell_testing::sh((a.data / "identity.pem").string()) +
                                    " -noout && echo ok"));
    struct stat st {};
    ASSERT_EQ(::stat((a.data / "identity.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto lists = [](const std::string& fp, const std::string& address) {
        return [fp, address](const nlohmann::json& j) {
            for (const auto& p : j.value("peers", nlohmann::json::array()))
                if (p["fingerprint"] == fp && p["address"] == address && p["https"] == true && p["alias"] == "Orvell")
                    return true;
            return false;
        };
    };
    ASSERT_FALSE(a.now_or_until(lists(fp_b, kPeer)).is_null()) << "A never listed B";
    ASSERT_FALSE(b.now_or_until(lists(fp_a, kHere)).is_null()) << "B never listed A";

    // A sends a book to B; B accepts.
    std::string data = pattern(3 * 1048576 + 17, 1);
    fs::create_directories(a.books / "Novels");
    orvell_testing::spill(a.books / "Novels" / "Moby Dick.epub", data);
    a.say("send " + fp_b + " " + (a.books / "Novels" / "Moby Dick.epub").string());
    ASSERT_FALSE(a.until_title("Waiting for Orvell\u2026").is_null()) << a.seen.back().dump();
    auto request = b.until_title("Receive from Orvell?");
    ASSERT_FALSE(request.is_null());
    EXPECT_EQ(request["detail"],
              "1 file \u00b7 3.0 MB\nMoby Dick.epub\nSaved in Books / Inbox. Existing files are kept.");
    EXPECT_TRUE(request["request_pending"]);
    b.say("accept");
    auto got = b.until_title("Transfer complete");
    ASSERT_FALSE(got.is_null());
    EXPECT_EQ(got["detail"], "Saved Moby Dick.epub in Books / Inbox");
    EXPECT_EQ(got["progress"], 100);
    auto sent = a.until_title("Transfer complete");
    ASSERT_FALSE(sent.is_null());
    EXPECT_EQ(sent["detail"], "Sent Moby Dick.epub to Orvell");
    EXPECT_EQ(orvell_testing::slurp(b.books / "Inbox" / "Moby Dick.epub"), data);

    // And back, while B keeps what it got.
    std::string back = pattern(70000, 2);
    orvell_testing::spill(b.books / "notes.txt", back);
    b.say("send " + fp_a + " " + (b.books / "notes.txt").string());
    ASSERT_FALSE(a.until_title("Receive from Orvell?").is_null());
    a.say("accept");
    ASSERT_FALSE(a.until_title("Transfer complete").is_null());
    ASSERT_FALSE(
        b.until([](const nlohmann::json& j) { return j.value("detail", "") == "Sent notes.txt to Orvell"; }).is_null());
    EXPECT_EQ(orvell_testing::slurp(a.books / "Inbox" / "notes.txt"), back);

    // Declined: the sender hears it as a refusal.
    b.say("send " + fp_a + " " + (b.books / "notes.txt").string());
    ASSERT_FALSE(a.until_title("Receive from Orvell?").is_null());
    a.say("decline");
    ASSERT_FALSE(a.until_title("Transfer declined").is_null());
    auto refused = b.until_title("Transfer failed");
    ASSERT_FALSE(refused.is_null());
    EXPECT_TRUE(std::regex_search(refused["detail"].get<std::string>(), std::regex("(^|\\D)403(\\D|$)")))
        << refused.dump();
    EXPECT_FALSE(fs::exists(a.books / "Inbox" / "notes (1).txt"));

    EXPECT_EQ(a.quit(), 0);
    EXPECT_EQ(b.quit(), 0);
}

// A peer whose register answers fail (500) announces as peers do: three
// datagrams, at 100 ms, 600 ms and 2.6 s, until it is found. An answer that
// failed is not counted as given, so a later announcement is answered
// again; when its server answers 200 at last, it is a listed peer.
//
// How many of one announcement's datagrams are answered is the machine's
// speed, not the program's: one answer at a time goes to an announcer, and
// a datagram that comes while it is on its way is not answered. So the
// peer announces until it is listed, and the test counts what its server
// took by then.
TEST_F(TwoDevices, APeerWhoseAnswersFailedIsAnsweredAgainAndFound) {
    if (const auto why = dozuvurez::test::multicast_unavailable()) GTEST_SKIP() << "no multicast here: " << *why;
    Driver a(dir / "a", Child::Where::Here, kHere, fast());
    ASSERT_FALSE(a.until_title("Ready to receive").is_null());
    const fs::path peer_id = dir / "peer-id";
    const auto fp = dozuvurez::test::run_in(Child::Where::Peer, {DOZUVUREZ_PEER_BIN, "identity", peer_id.string()},
                                            orvell_testing::kGuard);
    ASSERT_TRUE(fp && fp->size() == 64);
    // Its server: three refusals, then registers taken.
    const std::string ok_body = nlohmann::json({{"alias", "Flaky"},
                                                {"version", "2.1"},
                                                {"deviceModel", "test peer"},
                                                {"deviceType", "desktop"},
                                                {"fingerprint", *fp},
                                                {"download", false}})
                                    .dump();
    const nlohmann::json refused = {{"status", 500}, {"content_type", "application/json"},
                                    {"body", R"({"message":"not yet"})"}};
    const nlohmann::json taken = {{"status", 200}, {"content_type", "application/json"}, {"body", ok_body}};
    const std::string script =
        dir.file("script.json", nlohmann::json({{"/api/dozuvurez/v2/register", {refused, refused, refused, taken}}})
                                    .dump())
            .string();
    const std::string log = (dir / "requests.log").string();
    Child server({orvell_testing::kPython, DOZUVUREZ_PEER_PY, "serve", "--log", log, "--script", script, "--cert",
                  (peer_id / "cert.pem").string(), "--key", (peer_id / "key.pem").string(), "--fingerprint", *fp},
                 Child::Where::Peer);
    const auto listening = server.line(orvell_testing::kGuard);
    ASSERT_TRUE(listening && listening->starts_with("listening "));
    const std::string port = listening->substr(10);
    auto registers = [&] {
        std::size_t n = 0;
        std::istringstream in(orvell_testing::slurp(log));
        for (std::string line; std::getline(in, line);)
            n += nlohmann::json::parse(line)["path"] == "/api/dozuvurez/v2/register";
        return n;
    };
    // The peer's announcement: the library's own, from the peer's side. It
    // answers none of the device's own (--allow).
    auto announce = [&] {
        Child peer({DOZUVUREZ_PEER_BIN, "discover", "--identity", peer_id.string(), "--alias", "Flaky", "--port", port,
                    "--allow", kPeer, "--announce", "--seconds", "0"},
                   Child::Where::Peer);
        return peer.wait(orvell_testing::kGuard);
    };
    auto lists_flaky = [&](const nlohmann::json& j) {
        for (const auto& p : j.value("peers", nlohmann::json::array()))
            if (p["fingerprint"] == *fp && p["address"] == kPeer && p["alias"] == "Flaky") return true;
        return false;
    };
    nlohmann::json listed;
    std::size_t announcements = 0, registers_when_listed = 0;
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return !listed.is_null(); },
        [&] {
            ASSERT_EQ(announce(), 0);
            ++announcements;
            // What the device made of it: its statuses since, up to the
            // first that lists the peer (the pause only paces the loop).
            listed = a.now_or_until(lists_flaky, 1s);
            if (!listed.is_null()) registers_when_listed = registers();
        }))
        << registers() << " register requests for " << announcements
        << " announcements, the first three refused, and the peer never listed";
    // Listed only once a register went through: three refusals, and each
    // time answered again after them.
    EXPECT_GE(registers_when_listed, 4u) << "listed after " << announcements << " announcements";
    EXPECT_EQ(a.quit(), 0);
}

TEST_F(Receiver, CurlSendsABookTwiceAndKeepsBoth) {
    CurlSender curl(dir / "curl");
    ASSERT_TRUE(curl.ok);
    std::string data = pattern(250000, 3);
    auto file = orvell_testing::TempDir();
    auto path = file.file("book.epub", data).string();
    std::string sha = digest(path);

    Driver a(dir / "a", Child::Where::Here, kHere, fast());
    ASSERT_FALSE(a.until_title("Ready to receive").is_null());

    // Listening on the Wi-Fi address only.
    auto ss = orvell_testing::run("ss -ltnH");
    ASSERT_TRUE(ss);
    EXPECT_NE(ss->find("10.77.0.1:53317"), std::string::npos) << *ss;
    EXPECT_EQ(ss->find("0.0.0.0:53317"), std::string::npos) << *ss;
    EXPECT_EQ(ss->find("[::]:53317"), std::string::npos) << *ss;
    EXPECT_EQ(ss->find("*:53317"), std::string::npos) << *ss;

    for (const char* expected : {"book.epub", "book (1).epub"}) {
        auto offer = curl.offer({{"f1", file_entry("f1", "book.epub", data.size(), sha)}});
        ASSERT_FALSE(
            a.until([](const nlohmann::json& j) { return j.value("title", "") == "Receive from Curl?"; }).is_null());
        a.say("accept");
        auto [body, code] = CurlSender::answer(*offer);
        ASSERT_EQ(code, 200) << body;
        auto j = nlohmann::json::parse(body);
        auto [ub, uc] = curl.upload(j["sessionId"], "f1", j["files"]["f1"], path);
        EXPECT_EQ(uc, 200) << ub;
        auto done = a.until_title("Transfer complete");
        ASSERT_FALSE(done.is_null());
        EXPECT_EQ(done["detail"], std::string("Saved ") + expected + " in Books / Inbox");
        EXPECT_EQ(digest((a.books / "Inbox" / expected).string()), sha);
    }
    EXPECT_EQ(a.quit(), 0);
}

TEST_F(Receiver, TemporaryNameSyncAndRenameInOrder) {
    if (!orvell_testing::have("strace")) GTEST_SKIP() << "strace is not installed";
    CurlSender curl(dir / "curl");
    ASSERT_TRUE(curl.ok);
    std::string data = pattern(100000, 4);
    auto path = dir.file("src/trace.epub", data).string();
    auto trace = (dir / "trace.txt").string();
    Driver a(dir / "a", Child::Where::Here, kHere, fast(),
             {"env", "ASAN_OPTIONS=" + orvell_testing::asan_options_under_tracer(), "strace", "-f", "-qq", "-e",
              "trace=openat,write,fsync,renameat2", "-o", trace});
    ASSERT_FALSE(a.until_title("Ready to receive").is_null());
    auto offer = curl.offer({{"f1", file_entry("f1", "trace.epub", data.size())}});
    ASSERT_FALSE(a.until_title("Receive from Curl?").is_null());
    a.say("accept");
    auto [body, code] = CurlSender::answer(*offer);
    ASSERT_EQ(code, 200) << body;
    auto j = nlohmann::json::parse(body);
    EXPECT_EQ(curl.upload(j["sessionId"], "f1", j["files"]["f1"], path).second, 200);
    ASSERT_FALSE(a.until_title("Transfer complete").is_null());
    EXPECT_EQ(a.quit(), 0);

    // The temporary is created exclusively, written, synced, renamed without
    // replacing, and then the Inbox folder is synced.
    std::string t = join_resumed(orvell_testing::slurp(trace));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        t, m,
        std::regex(
            R"re(openat\(AT_FDCWD, "([^"]*/Inbox/\.orvell-upload-[0-9a-f-]{36})", O_WRONLY\|O_CREAT\|O_EXCL\|O_CLOEXEC, 0666\) = (\d+))re")))
        << t.substr(0, 4000);
    std::string temp = m[1], fd = m[2];
    auto at = [&](const std::string& what) { return t.find(what, m.position(0)); };
    auto first_write = at("write(" + fd + ",");
    auto file_sync = at("fsync(" + fd + ")");  // strace pads before " = 0"
    auto rename = at("renameat2(AT_FDCWD, \"" + temp + "\", AT_FDCWD, \"");
    ASSERT_NE(first_write, std::string::npos);
    ASSERT_NE(file_sync, std::string::npos);
    ASSERT_NE(rename, std::string::npos);
    EXPECT_LT(first_write, file_sync);
    EXPECT_LT(file_sync, rename);
    EXPECT_NE(t.find("/Inbox/trace.epub\", RENAME_NOREPLACE) = 0", rename), std::string::npos);
    std::smatch d;
    std::string after = t.substr(rename);
    ASSERT_TRUE(std::regex_search(
        after, d, std::regex(R"re(openat\(AT_FDCWD, "[^"]*/Inbox", O_RDONLY\|O_CLOEXEC\|O_DIRECTORY\) = (\d+))re")))
        << after.substr(0, 2000);
    EXPECT_TRUE(std::regex_search(after.substr(static_cast<std::size_t>(d.position(0))),
                                  std::regex("fsync\\(" + std::string(d[1]) + "\\)\\s*= 0")))
        << "the Inbox folder is synced after the rename: " << after.substr(0, 2000);
}

TEST_F(Receiver, LeftOverUploadsAreClearedAtStart) {
    fs::create_directories(dir / "a" / "books" / "Inbox");
    auto inbox = dir / "a" / "books" / "Inbox";
    orvell_testing::spill(inbox / ".orvell-upload-0b3c1a52-7f8e-4d2a-9c61-5e4f3a2b1c0d", std::string(5000, 'x'));
    orvell_testing::spill(inbox / ".orvell-uploaded-notes", "kept: not our name");
    orvell_testing::spill(inbox / "book.epub", "kept");
    fs::create_directory_symlink(dir.path, inbox / ".orvell-upload-link");
    Driver a(dir / "a", Child::Where::Here, kHere, fast());
    ASSERT_FALSE(a.until_title("Ready to receive").is_null());
    EXPECT_FALSE(fs::exists(inbox / ".orvell-upload-0b3c1a52-7f8e-4d2a-9c61-5e4f3a2b1c0d"));
    EXPECT_TRUE(fs::exists(inbox / ".orvell-uploaded-notes"));
    EXPECT_TRUE(fs::exists(inbox / "book.epub"));
    EXPECT_TRUE(fs::is_symlink(inbox / ".orvell-upload-link")) << "only regular files are ours";
    EXPECT_EQ(a.quit(), 0);
}

TEST_F(Hostile, NamesThatWouldLeaveTheInboxAreRefused) {
    CurlSender curl(dir / "curl");
    ASSERT_TRUE(curl.ok);
    Driver a(dir / "a", Child::Where::Here, kHere, fast());
    ASSERT_FALSE(a.until_title("Ready to receive").is_null());
    const std::string names[] = {"../x",
                                 "a/b",
                                 ".profile",
                                 "x.",
                                 "a\x01"
                                 "b",
                                 "a\tb",
                                 "..",
                                 std::string(201, 'n'),
                                 "C:evil",
                                 "back\\slash"};
    for (const auto& name : names) {
        // An innocent file beside the hostile one: the offer is refused whole.
        auto offer = curl.offer({{"f1", file_entry("f1", "fine.epub", 10)}, {"f2", file_entry("f2", name, 10)}});
        auto [body, code] = CurlSender::answer(*offer);
        EXPECT_EQ(code, 403) << nlohmann::json(name).dump() << " " << body;
        ASSERT_FALSE(a.until_title("Could not accept this transfer").is_null()) << nlohmann::json(name).dump();
    }
    // The Python client with a name carrying a line feed.
    auto py = R"(import json, ssl, sys, http.client
ctx = ssl.create_default_context(); ctx.check_hostname = False; ctx.verify_mode = ssl.CERT_NONE
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
c = http.client.HTTPSConnection("10.77.0.1", 53317, context=ctx, timeout=60)
info = {"alias": "Python", "version": "2.1", "fingerprint": "py", "port": 53317, "protocol": "https", "download": False}
c.request("POST", "/api/dozuvurez/v2/prepare-upload", json.dumps({"info": info, "files": {"f": {"id": "f", "fileName": "two\nlines.epub", "size": 3, "fileType": "x"}}}))
print(c.getresponse().status)
)";
    Child p({orvell_testing::kPython, "-c", py, (dir / "curl" / "c.pem").string(), (dir / "curl" / "k.pem").string()},
            Child::Where::Peer);
    EXPECT_EQ(p.line(orvell_testing::kGuard), std::optional<std::string>("403"));
    // dozuvurez-peer offering a hidden file.
    auto peer_id = dir / "peer";
    ASSERT_TRUE(dozuvurez::test::run_in(Child::Where::Peer, {DOZUVUREZ_PEER_BIN, "identity", peer_id.string()}));
    auto hidden = dir.file("from/.profile", "export PATH=/tmp/evil\n");
    Child sender({DOZUVUREZ_PEER_BIN, "send", "--identity", peer_id.string(), "--host", kHere, "--port", "53317",
                  hidden.string()},
                 Child::Where::Peer);
    const int sent = sender.wait(orvell_testing::kGuard);
    EXPECT_NE(sent, -1) << "the sender never ended";
    EXPECT_NE(sent, 0) << "the offer is refused";
    EXPECT_TRUE(fs::is_empty(a.books / "Inbox")) << "nothing was created";
    EXPECT_EQ(a.quit(), 0);
}

TEST_F(Hostile, ALinkAtTheNameIsNeverFollowed) {
    CurlSender curl(dir / "curl");
    ASSERT_TRUE(curl.ok);
    auto outside = dir.file("outside/secret", "untouched");
    Driver a(dir / "a", Child::Where::Here, kHere, fast());
    ASSERT_FALSE(a.until_title("Ready to receive").is_null());
    fs::create_symlink(outside, a.books / "Inbox" / "book.epub");
    std::string data = pattern(4096, 5);
    auto path = dir.file("src/book.epub", data).string();
    auto offer = curl.offer({{"f1", file_entry("f1", "book.epub", data.size())}});
    ASSERT_FALSE(a.until_title("Receive from Curl?").is_null());
    a.say("accept");
    auto [body, code] = CurlSender::answer(*offer);
    ASSERT_EQ(code, 200) << body;
    auto j = nlohmann::json::parse(body);
    EXPECT_EQ(curl.upload(j["sessionId"], "f1", j["files"]["f1"], path).second, 200);
    auto done = a.until_title("Transfer complete");
    ASSERT_FALSE(done.is_null());
    EXPECT_EQ(done["detail"], "Saved book (1).epub in Books / Inbox");
    EXPECT_EQ(orvell_testing::slurp(outside), "untouched");
    EXPECT_TRUE(fs::is_symlink(a.books / "Inbox" / "book.epub"));
    EXPECT_EQ(orvell_testing::slurp(a.books / "Inbox" / "book (1).epub"), data);
    EXPECT_EQ(a.quit(), 0);
}
