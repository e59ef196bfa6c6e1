// The receiving driver against hostile peers on the same network, written
// in the test from the protocols (dozuvurez/tests/peer/hostile_peer.py):
// the driver runs with its data segment bounded to 256 MiB (RLIMIT_DATA
// through prlimit, a quarter of an e-reader's RAM; it needs about 26 MiB
// when idle), so an attack that makes it hoard memory kills it, and each
// test asserts that it still serves afterwards. Under AddressSanitizer the
// bound cannot hold (its shadow memory alone is larger, and its quarantine
// keeps freed blocks resident), so that build runs the driver unbounded and
// checks every answer but the memory figures, which the ordinary build holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "child.h"
#include "driver.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

using namespace std::chrono_literals;
using dozuvurez::test::Child;
namespace fs = std::filesystem;
using namespace velmar_dozuvurez::test;

namespace {

constexpr const char* kDataBound = "268435456";  // bytes

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class Bounded : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dozuvurez::test::in_test_namespace()) GTEST_SKIP() << "runs only inside netns-run's private namespaces";
        if (!orvell_testing::have("prlimit")) GTEST_SKIP() << "prlimit is not installed";
        Child probe({orvell_testing::kPython, "-c", "import h2, hpack"});
        if (probe.wait() != 0) GTEST_SKIP() << "python3-h2 is not installed";
        curl = std::make_unique<CurlSender>(dir / "curl");
        ASSERT_TRUE(curl->ok);
        std::vector<std::string> bound;
        if (!kSanitized) bound = {"prlimit", std::string("--data=") + kDataBound};
        driver = std::make_unique<Driver>(dir / "a", Child::Where::Here, kHere, fast(), bound);
        ASSERT_FALSE(driver->until_title("Ready to receive").is_null());
    }

    std::unique_ptr<Child> hostile(std::vector<std::string> args, bool with_cert = true) {
        std::vector<std::string> argv{orvell_testing::kPython, DOZUVUREZ_HOSTILE_PY, args.at(0), "--host", kHere};
        if (with_cert) argv.insert(argv.end(), {"--cert", (dir / "curl/c.pem").string(), "--key", (dir / "curl/k.pem").string()});
        argv.insert(argv.end(), args.begin() + 1, args.end());
        return std::make_unique<Child>(argv, Child::Where::Peer);
    }
    static std::vector<std::string> words(Child& c, std::chrono::milliseconds limit) {
        std::vector<std::string> out;
        auto l = c.line(limit);
        if (!l) return out;
        std::istringstream in(*l);
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    }

    // The driver's peak resident memory stayed under 128 MiB (not measured
    // under AddressSanitizer).
    void expect_small_peak() const {
        if (kSanitized) return;
        EXPECT_LT(proc_kib("VmHWM"), 128u * 1024) << "the driver's peak resident memory";
    }

    // A field of the driver's /proc status, in kB.
    std::size_t proc_kib(const std::string& field) const {
        std::ifstream in("/proc/" + std::to_string(driver->pid()) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1));
        }
        return 0;
    }
    // The driver's CPU time so far, in clock ticks.
    long cpu_ticks() const {
        const std::string all = orvell_testing::proc_file(driver->pid(), "stat").value_or("");
        const auto close = all.rfind(')');
        if (close == std::string::npos) return 0;  // the driver is gone
        std::istringstream rest(all.substr(close + 2));
        std::string f;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> f; ++i) {
            if (i == 14) utime = std::stol(f);
            if (i == 15) stime = std::stol(f);
        }
        return utime + stime;
    }

    // The driver still answers a peer: its info over HTTPS.
    int info_status() const {
        auto argv = curl->base();
        argv.push_back(std::string("https://") + kHere + ":53317/api/dozuvurez/v2/info");
        Child c(argv, Child::Where::Peer);
        return CurlSender::answer(c).second;
    }

    // An offer, accepted on the driver, and its (session, token of f1).
    std::pair<std::string, std::string> accepted_offer(const nlohmann::json& files) {
        auto offer = curl->offer(files);
        if (driver->until([](const nlohmann::json& j) { return j.value("request_pending", false); }).is_null())
            return {};
        driver->say("accept");
        auto [body, code] = CurlSender::answer(*offer);
        if (code != 200) return {};
        auto j = nlohmann::json::parse(body);
        return {j["sessionId"], j["files"]["f1"]};
    }

    orvell_testing::TempDir dir;
    std::unique_ptr<CurlSender> curl;
    std::unique_ptr<Driver> driver;
};

}  // namespace

// One HTTP/2 connection with a self-signed certificate: a 3,950-byte header
// put in the HPACK table once, then 32 HEADERS frames of 16 KiB that refer
// to it about 12,000 times each (1.5 GB once decoded, 0.5 MB sent).
TEST_F(Bounded, IndexedHeaderFlood) {
    auto flood = hostile({"hpack-flood", "--frames", "32"});
    auto sent = words(*flood, 30s);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(words(*flood, 30s), (std::vector<std::string>{"refused", "32"}));
    EXPECT_EQ(words(*flood, 5s), (std::vector<std::string>{"statuses", "431"}));
    EXPECT_EQ(info_status(), 200);
    expect_small_peak();
    EXPECT_EQ(driver->quit(), 0);
}

// Registers from 256 fresh certificates (one key, a new serial each), each
// with an alias of almost a mebibyte (inside the JSON limit): refused, nothing stored, and the driver's
// CPU falls back to idle; an ordinary register from a fresh certificate is
// still listed.
TEST_F(Bounded, RegistersWithHugeAliases) {
    // The unoptimised sanitizer build reads a mebibyte of JSON about ten
    // times slower: it gets an eighth of the flood.
    const std::string count = kSanitized ? "32" : "256";
    auto flood = hostile({"registers", "--count", count, "--alias-bytes", "1000000"}, false);
    EXPECT_EQ(words(*flood, 100s), (std::vector<std::string>{"status", "400", count}));
    auto fine = hostile({"registers", "--count", "1", "--alias", "Reader next door"}, false);
    auto fp = words(*fine, 20s);
    ASSERT_EQ(fp.size(), 2u);
    EXPECT_EQ(words(*fine, 10s), (std::vector<std::string>{"status", "200", "1"}));
    auto listed = driver->now_or_until([&](const nlohmann::json& j) {
        for (const auto& p : j.value("peers", nlohmann::json::array()))
            if (p.value("fingerprint", "") == fp[1]) return true;
        return false;
    });
    ASSERT_FALSE(listed.is_null());
    EXPECT_EQ(listed["peers"].size(), 1u) << "none of the huge ones was stored";
    // Over two seconds of ticks (200 ms each here) the driver stays idle.
    const long before = cpu_ticks();
    std::this_thread::sleep_for(2s);
    EXPECT_LT(cpu_ticks() - before, ::sysconf(_SC_CLK_TCK) / 5) << "at most a tenth of a core";
    expect_small_peak();
    EXPECT_EQ(driver->quit(), 0);
}

// 64 plain TCP connections that say nothing, from one address, each
// reopened as soon as it closes, while another address sends a book.
TEST_F(Bounded, OneHostCannotLockOutTheOthers) {
    ASSERT_TRUE(dozuvurez::test::run_in(Child::Where::Here,
                                        {"sh", "-c", "ip -n peer addr add 10.77.0.3/24 dev wlan0 && echo ok"}));
    auto hold = hostile({"hold", "--source", "10.77.0.3", "--count", "64", "--seconds", "12"}, false);
    ASSERT_EQ(words(*hold, 10s).size(), 2u);
    std::this_thread::sleep_for(500ms);
    std::string data = pattern(300000, 3);
    auto path = dir.file("src/book.epub", data).string();
    auto [session, token] = accepted_offer({{"f1", file_entry("f1", "book.epub", data.size(), digest(path))}});
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(curl->upload(session, "f1", token, path).second, 200);
    ASSERT_FALSE(driver->until_title("Transfer complete").is_null());
    EXPECT_EQ(orvell_testing::slurp(driver->books / "Inbox" / "book.epub"), data);
    auto reopened = words(*hold, 20s);
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_GT(std::stoul(reopened[1]), 0u) << "the host's connections past its share were closed";
    EXPECT_EQ(driver->quit(), 0);
}

// A body that does not match its offered SHA-256 is answered 422 and may
// be sent again; the right bytes then land, and the wrong ones never do.
TEST_F(Bounded, AWrongChecksumMayBeSentAgain) {
    std::string data = pattern(100000, 4);
    auto path = dir.file("src/book.epub", data).string();
    std::string wrong = data;
    wrong[500] ^= 1;
    auto bad = dir.file("src/bad.epub", wrong).string();
    auto [session, token] = accepted_offer({{"f1", file_entry("f1", "book.epub", data.size(), digest(path))}});
    ASSERT_FALSE(session.empty());
    auto [body, code] = curl->upload(session, "f1", token, bad);
    EXPECT_EQ(code, 422) << body;
    EXPECT_EQ(body, R"({"message":"Checksum mismatch"})");
    EXPECT_EQ(curl->upload(session, "f1", token, path).second, 200);
    ASSERT_FALSE(driver
                     ->now_or_until([](const nlohmann::json& j) {
                         return j.value("detail", "") == "Saved book.epub in Books / Inbox";
                     })
                     .is_null());
    // The first try was no failure of the transfer: the file came.
    EXPECT_FALSE(driver->now_or_until([](const nlohmann::json& j) { return j.value("title", "") == "Transfer complete"; })
                     .is_null());
    EXPECT_EQ(orvell_testing::slurp(driver->books / "Inbox" / "book.epub"), data);
    EXPECT_EQ(std::distance(fs::directory_iterator(driver->books / "Inbox"), fs::directory_iterator()), 1)
        << "the wrong bytes were never placed";
    EXPECT_EQ(driver->quit(), 0);
}
