// The receiving driver against hostile peers on the same network, written
// in the test from the protocols (dozuvurez/tests/peer/hostile_peer.py):
// the driver runs with its data segment bounded to 256 MiB (RLIMIT_DATA
// through prlimit, a quarter of an e-reader's RAM; it needs about 26 MiB
// when idle), so an attack that makes it hoard memory kills it, and each
// test asserts that it still serves afterwards. Under AddressSanitizer the
// bound cannot hold (its shadow memory alone is larger, and its quarantine
// keeps freed blocks resident), so that build runs the driver unbounded and
// checks every answer but the memory figures, which the ordinary build holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "child.h"
#include "driver.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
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
        before_driver();
        if (HasFatalFailure() || IsSkipped()) return;
        std::vector<std::string> bound;
        if (!kSanitized) bound = {"prlimit", std::string("--data=") + kDataBound};
        driver = std::make_unique<Driver>(dir / "a", Child::Where::Here, kHere, options(), bound, log_file());
        ASSERT_FALSE(driver->until_title("Ready to receive").is_null());
    }
    // What a test's driver is started with.
    virtual std::vector<std::string> options() const { return fast(); }
    virtual std::string log_file() const { return ""; }
    virtual void before_driver() {}

    // More addresses for the peer namespace: 10.77.0.first to 10.77.0.last.
    static void add_peer_addresses(int first, int last) {
        ASSERT_TRUE(dozuvurez::test::run_in(
            Child::Where::Here,
            {"sh", "-c",
             "for i in $(seq " + std::to_string(first) + " " + std::to_string(last) +
                 "); do ip -n peer addr replace 10.77.0.$i/24 dev wlan0 || exit 1; done && echo ok"}));
    }

    // The honest peer's book: offered, accepted on the driver, uploaded,
    // and found whole in the Inbox.
    void send_a_book(const std::string& name, std::size_t size, int seed) {
        std::string data = pattern(size, seed);
        auto path = dir.file("src/" + name, data).string();
        auto [session, token] = accepted_offer({{"f1", file_entry("f1", name, data.size(), digest(path))}});
        ASSERT_FALSE(session.empty());
        EXPECT_EQ(curl->upload(session, "f1", token, path).second, 200);
        ASSERT_FALSE(driver->until_title("Transfer complete").is_null());
        EXPECT_EQ(orvell_testing::slurp(driver->books / "Inbox" / name), data);
    }

    std::unique_ptr<Child> hostile(std::vector<std::string> args, bool with_cert = true) {
        std::vector<std::string> argv{orvell_testing::kPython, DOZUVUREZ_HOSTILE_PY, args.at(0), "--host", kHere};
        if (with_cert)
            argv.insert(argv.end(), {"--cert", (dir / "curl/c.pem").string(), "--key", (dir / "curl/k.pem").string()});
        argv.insert(argv.end(), args.begin() + 1, args.end());
        return std::make_unique<Child>(argv, Child::Where::Peer);
    }
    // The words of the peer's next line. The limit only ends a test whose
    // peer never says it: a busy machine takes many seconds over a flood.
    static std::vector<std::string> words(Child& c) {
        std::vector<std::string> out;
        auto l = c.line(orvell_testing::kGuard);
        if (!l) return out;
        std::istringstream in(*l);
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    }

    // The driver's peak resident memory stayed under 128 MiB (not measured
    // under AddressSanitizer).
    void expect_small_peak() const {
        if (kSanitized) return;
        std::cerr << "the driver's peak resident memory: " << proc_kib("VmHWM") << " kB\n";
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
// to it about 12,000 times each (1.5 GB once decoded, 0.5 MB sent): two are
// refused with 431, and the third ends the connection with GOAWAY
// ENHANCE_YOUR_CALM.
TEST_F(Bounded, IndexedHeaderFlood) {
    auto flood = hostile({"hpack-flood", "--frames", "32"});
    auto sent = words(*flood);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(words(*flood), (std::vector<std::string>{"refused", "2"}));
    EXPECT_EQ(words(*flood), (std::vector<std::string>{"statuses", "431"}));
    EXPECT_EQ(words(*flood), (std::vector<std::string>{"goaway", "11"}));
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
    // times slower, and so does the device build through qemu's user mode
    // (still busy with the flood when the idle is measured): each gets an
    // eighth of it.
    const std::string count = kSanitized || orvell_testing::emulator() ? "32" : "256";
    auto flood = hostile({"registers", "--count", count, "--alias-bytes", "1000000"}, false);
    EXPECT_EQ(words(*flood), (std::vector<std::string>{"status", "400", count}));
    auto fine = hostile({"registers", "--count", "1", "--alias", "Reader next door"}, false);
    auto fp = words(*fine);
    ASSERT_EQ(fp.size(), 2u);
    EXPECT_EQ(words(*fine), (std::vector<std::string>{"status", "200", "1"}));
    auto listed = driver->now_or_until([&](const nlohmann::json& j) {
        for (const auto& p : j.value("peers", nlohmann::json::array()))
            if (p.value("fingerprint", "") == fp[1]) return true;
        return false;
    });
    ASSERT_FALSE(listed.is_null());
    EXPECT_EQ(listed["peers"].size(), 1u) << "none of the huge ones was stored";
    // Over two seconds of ticks (200 ms each here) the driver stays idle:
    // such two seconds come, once what the huge ones left is done (later
    // on a busy machine); a driver kept busy by them never has them.
    long busy = 0;
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            const long before = cpu_ticks();
            std::this_thread::sleep_for(2s);
            busy = cpu_ticks() - before;
            return busy < ::sysconf(_SC_CLK_TCK) / 5;
        },
        [] {}))
        << busy << " ticks in the last two seconds: at most a tenth of a core";
    expect_small_peak();
    EXPECT_EQ(driver->quit(), 0);
}

// A driver whose log lines go to a file the test reads.
class BoundedLogged : public Bounded {
protected:
    std::string log_file() const override { return (dir.path / "driver.log").string(); }
    // Waits until the driver's log holds text.
    bool logged(const std::string& text) const {
        const auto guard = std::chrono::steady_clock::now() + orvell_testing::kGuard;
        while (orvell_testing::slurp(log_file()).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= guard) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
};

// Four HTTP/2 connections from two addresses sending whole HEADERS frames
// of 16 KiB, each one-byte references to one 3,950-byte entry of the HPACK
// table (some 66 MB of fields a frame, under 1 MB/s on the wire), each
// opened again when it ends, while the sender's address sends a book. Nothing
// of a block past the list bound is looked at; every connection has its
// first two heads answered 431 and the third ends it with GOAWAY
// ENHANCE_YOUR_CALM and the close; the book arrives whole.
TEST_F(BoundedLogged, IndexedReferencesFromFourConnections) {
    add_peer_addresses(3, 4);
    const std::string done = (dir.path / "book-arrived").string();
    // Each of the four goes on until the book is in and three of its
    // connections have been ended.
    auto load = hostile({"hpack-load", "--sources", "10.77.0.3,10.77.0.4", "--per-source", "2", "--seconds", "300",
                         "--until", done, "--ends", "3"});
    ASSERT_EQ(words(*load), std::vector<std::string>{"steady"});
    const long cpu_before = cpu_ticks();
    const auto began = std::chrono::steady_clock::now();
    send_a_book("honest.epub", 200000, 8);
    const auto took = std::chrono::steady_clock::now() - began;
    std::ofstream(done) << "done";
    auto heads = words(*load);
    const long cpu = cpu_ticks() - cpu_before;
    ASSERT_EQ(heads.size(), 6u);
    auto statuses = words(*load);
    auto goaways = words(*load);
    auto before = words(*load);
    std::cerr << "the book came " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after its offer; " << heads[1] << " heads on " << heads[3] << " connections meanwhile, the driver "
              << cpu << " ticks of CPU\n";
    const std::size_t connections = std::stoul(heads[3]);
    EXPECT_GE(std::stoul(heads[1]), 4u * 3 * 3) << "three heads for each connection ended";
    ASSERT_EQ(statuses.size(), 2u) << "one kind of answer";
    EXPECT_TRUE(statuses[1].starts_with("431:")) << "every head answered was refused 431: " << statuses[1];
    ASSERT_EQ(goaways.size(), 4u) << "one kind of GOAWAY";
    const auto colon = goaways[1].find(':');
    ASSERT_NE(colon, std::string::npos) << "no connection was ended: " << goaways[1];
    EXPECT_EQ(goaways[1].substr(0, colon), "11") << "every GOAWAY says ENHANCE_YOUR_CALM";
    const std::size_t ended = std::stoul(goaways[1].substr(colon + 1));
    EXPECT_EQ(std::stoul(goaways[3]), ended) << "and was followed by the close";
    // Each of the four was ended three times at least; only those the load
    // itself gave up when it was over were not.
    EXPECT_GE(ended, 4u * 3);
    EXPECT_LE(connections - ended, 4u);
    EXPECT_EQ(before, (std::vector<std::string>{"answers-before-goaway", "2", "2", "most", "2"}));
    EXPECT_TRUE(logged("Closing an HTTP/2 connection: it keeps sending header lists past 16384 bytes"));
    EXPECT_EQ(info_status(), 200);
    expect_small_peak();
    EXPECT_EQ(driver->quit(), 0);
}

// 64 plain TCP connections that say nothing, from one address, each
// reopened as soon as it closes, while another address sends a book.
TEST_F(BoundedLogged, OneHostCannotLockOutTheOthers) {
    ASSERT_TRUE(dozuvurez::test::run_in(Child::Where::Here,
                                        {"sh", "-c", "ip -n peer addr replace 10.77.0.3/24 dev wlan0 && echo ok"}));
    auto hold = hostile({"hold", "--source", "10.77.0.3", "--count", "64", "--seconds", "12"}, false);
    ASSERT_EQ(words(*hold).size(), 2u);
    // The host holds its whole share once the driver refuses it more.
    ASSERT_TRUE(logged("Too many open connections from 10.77.0.3, closing the new one"));
    std::string data = pattern(300000, 3);
    auto path = dir.file("src/book.epub", data).string();
    auto [session, token] = accepted_offer({{"f1", file_entry("f1", "book.epub", data.size(), digest(path))}});
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(curl->upload(session, "f1", token, path).second, 200);
    ASSERT_FALSE(driver->until_title("Transfer complete").is_null());
    EXPECT_EQ(orvell_testing::slurp(driver->books / "Inbox" / "book.epub"), data);
    auto reopened = words(*hold);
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
    EXPECT_FALSE(
        driver->now_or_until([](const nlohmann::json& j) { return j.value("title", "") == "Transfer complete"; })
            .is_null());
    EXPECT_EQ(orvell_testing::slurp(driver->books / "Inbox" / "book.epub"), data);
    EXPECT_EQ(std::distance(fs::directory_iterator(driver->books / "Inbox"), fs::directory_iterator()), 1)
        << "the wrong bytes were never placed";
    EXPECT_EQ(driver->quit(), 0);
}

// HTTP/1.1 registers whose chunked body leaves a line open for ever: a chunk
// extension ("1;" and then endless bytes) and a trailer after the last chunk
// that never ends. Each is answered 400 and closed after at most 16 KiB of
// the line, the driver's memory stays small, and a book sent meanwhile
// arrives.
TEST_F(Bounded, EndlessChunkLineAndTrailer) {
    auto attack = hostile({"chunked", "--mode", "both", "--count", "100000", "--seconds", "10"});
    send_a_book("during.epub", 200000, 5);
    auto attacks = words(*attack);
    ASSERT_EQ(attacks.size(), 2u);
    std::cerr << "endless lines sent: " << attacks[1] << "\n";
    EXPECT_GE(std::stoul(attacks[1]), 2u) << "both kinds were tried";
    EXPECT_EQ(words(*attack), (std::vector<std::string>{"statuses", "400:" + attacks[1]}));
    EXPECT_EQ(info_status(), 200);
    expect_small_peak();
    EXPECT_EQ(driver->quit(), 0);
}

// HTTP/1.1 heads around the 16 KiB bound, and one that never ends, while a
// book is sent: the head that fits is served, the others are answered 400
// and closed after the answer, the endless one after at most 1 MiB more of
// it.
TEST_F(Bounded, HeadsPastTheBoundAreAnswered) {
    auto attack = hostile({"heads", "--sizes", "16384,16385,40000,endless"});
    send_a_book("beside.epub", 200000, 9);
    const std::pair<const char*, const char*> expected[] = {
        {"16384", "200"}, {"16385", "400"}, {"40000", "400"}, {"endless", "400"}};
    for (const auto& [size, status] : expected) {
        auto w = words(*attack);
        ASSERT_EQ(w.size(), 5u) << size;
        EXPECT_EQ(w[1], size);
        EXPECT_EQ(w[2], status) << size;
        if (std::string_view(status) == "400") {
            EXPECT_EQ(w[3], "closed") << size;
        }
        if (std::string_view(size) == "endless") {
            std::cerr << "the endless head was answered after " << w[4] << " bytes\n";
            EXPECT_LT(std::stoul(w[4]), 2u << 20) << "bytes sent before the answer";
        }
    }
    EXPECT_EQ(info_status(), 200);
    expect_small_peak();
    EXPECT_EQ(driver->quit(), 0);
}

// Seventeen addresses, each with its share of 8 HTTP/2 connections over
// TLS: half open a header block and never end it, half shut their window
// and ask for 32 answers, and each is opened again when it closes. A
// newcomer always finds room (the connection that has done least of a host
// that holds the most makes way), the book arrives within 70 s, and the
// limits close what holds on: here shortened to 3 s for a header block and
// an idle connection and 6 s for an answer not taken.
class BoundedShortLimits : public Bounded {
protected:
    std::vector<std::string> options() const override {
        auto o = fast();
        for (const char* a : {"--server-head-ms", "3000", "--server-write-ms", "6000"}) o.push_back(a);
        return o;
    }
};

TEST_F(BoundedShortLimits, HeldHeaderBlocksAndShutWindowsFrom17Addresses) {
    add_peer_addresses(3, 19);
    auto hold =
        hostile({"h2-hold", "--sources", "10.77.0.3-19", "--per-source", "8", "--kind", "both", "--seconds", "25"});
    auto holding = words(*hold);
    ASSERT_EQ(holding.size(), 2u);
    EXPECT_GE(std::stoul(holding[1]), 56u) << "the slots are taken";
    const auto start = std::chrono::steady_clock::now();
    send_a_book("held.epub", 200000, 6);
    const auto took = std::chrono::steady_clock::now() - start;
    std::cerr << "the book came after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms\n";
    EXPECT_LT(took, 70s) << "the book came while every slot was held";
    std::map<std::string, std::vector<double>> said;
    for (int i = 0; i < 4; ++i) {
        auto w = words(*hold);
        ASSERT_GE(w.size(), 2u);
        std::string key = w[0] == "closed" ? w[0] + " " + w[1] : w[0];
        for (std::size_t k = w[0] == "closed" ? 2 : 1; k < w.size(); ++k) said[key].push_back(std::stod(w[k]));
    }
    for (const auto& [k, v] : said) {
        std::cerr << k << ":";
        for (double x : v) std::cerr << " " << x;
        std::cerr << "\n";
    }
    // [count, shortest, longest] in seconds from the connection's start.
    // The longest is the limit and the driver's time to act on it. Through
    // qemu's user mode, and in the sanitizer build beside a whole suite, the
    // driver runs several times slower and acts late (13.4 s for a block,
    // 16.6 s for a reset, at a load of 30): there a connection need only end
    // before the peer's 25 s do, so that none lives the whole run out.
    const bool slow = kSanitized || orvell_testing::emulator().has_value();
    const double block_by = slow ? 22.0 : 13.0, reset_by = slow ? 22.0 : 16.0, window_by = slow ? 22.0 : 19.0;
    ASSERT_EQ(said["closed block"].size(), 3u);
    EXPECT_GT(said["closed block"][0], 0) << "open header blocks end";
    EXPECT_GE(said["closed block"][2], 3.0) << "one that was not made way for lived its 3 s";
    EXPECT_LT(said["closed block"][2], block_by);
    ASSERT_EQ(said["resets"].size(), 3u);
    EXPECT_GT(said["resets"][0], 0) << "answers not taken end";
    EXPECT_GE(said["resets"][1], 6.0) << "none before its 6 s";
    EXPECT_LT(said["resets"][2], reset_by);
    ASSERT_EQ(said["closed window"].size(), 3u);
    EXPECT_GT(said["closed window"][0], 0);
    EXPECT_LT(said["closed window"][2], window_by) << "and then the connection";
    EXPECT_EQ(info_status(), 200);
    expect_small_peak();
    EXPECT_EQ(driver->quit(), 0);
}

// The window of a request body shortened to 16 s (it is 60 s): a body
// must bring 16 KiB, or its end, in every 16 s the receiver waits for it.
class BoundedBodyPace : public BoundedLogged {
protected:
    std::vector<std::string> options() const override {
        auto o = fast();
        for (const char* a : {"--server-body-ms", "16000"}) o.push_back(a);
        return o;
    }
};

// One transfer of five files from one sender: two trickle in a byte every
// 100 ms, over HTTP/1.1 and over HTTP/2; two come slowly but honestly,
// 1 KiB every 500 ms, over each; and curl sends the fifth at full speed
// meanwhile. Each trickle is given up once 16 s of waiting have not brought
// 16 KiB: answered 500, its connection closed (HTTP/1.1) or its stream
// ended (HTTP/2), and its partial file removed; every honest file arrives
// whole, and the transfer ends as one in which some files failed. (A
// trickle's "Transfer failed" while the others go on is not looked for:
// their progress replaces it within a moment, before the driver may tell it.)
TEST_F(BoundedBodyPace, TricklesAreGivenUpAndSlowSendersArrive) {
    struct Sender {
        const char* id;
        const char* name;
        std::size_t size;
        const char* piece;
        const char* every;
        bool h2;
        bool honest;
    };
    const Sender senders[] = {
        {"f1", "trickle-h1.epub", 100000, "1", "0.1", false, false},
        {"f2", "trickle-h2.epub", 100000, "1", "0.1", true, false},
        {"f3", "slow-h1.epub", 40 * 1024, "1024", "0.5", false, true},
        {"f4", "slow-h2.epub", 40 * 1024, "1024", "0.5", true, true},
    };
    nlohmann::json files = nlohmann::json::object();
    std::map<std::string, std::string> data;
    for (int i = 0; i < 4; ++i) {
        const Sender& s = senders[i];
        data[s.id] = pattern(s.size, 20 + i);
        dir.file(std::string("src/") + s.name, data[s.id]);
        files[s.id] = file_entry(s.id, s.name, s.size);
    }
    data["f5"] = pattern(200000, 30);
    const auto fast = dir.file("src/fast.epub", data["f5"]).string();
    files["f5"] = file_entry("f5", "fast.epub", data["f5"].size(), digest(fast));
    auto offer = curl->offer(files);
    ASSERT_FALSE(driver->until([](const nlohmann::json& j) { return j.value("request_pending", false); }).is_null());
    driver->say("accept");
    auto [answer, code] = CurlSender::answer(*offer);
    ASSERT_EQ(code, 200) << answer;
    const auto tokens = nlohmann::json::parse(answer);
    const std::string session = tokens["sessionId"];

    std::vector<std::unique_ptr<Child>> peers;
    for (const Sender& s : senders) {
        std::vector<std::string> args{"paced",     "--body",    (dir.path / "src" / s.name).string(),
                                      "--session", session,     "--file-id",
                                      s.id,        "--token",   tokens["files"][s.id],
                                      "--piece",   s.piece,     "--every",
                                      s.every,     "--seconds", "90"};
        if (s.h2) args.push_back("--h2");
        peers.push_back(hostile(args));
    }
    EXPECT_EQ(curl->upload(session, "f5", tokens["files"]["f5"], fast).second, 200)
        << "the quick file, meanwhile\n"
        << orvell_testing::slurp(log_file());

    for (std::size_t i = 0; i < peers.size(); ++i) {
        const Sender& s = senders[i];
        SCOPED_TRACE(s.name);
        // status S sent N seconds T end HOW
        const auto w = words(*peers[i]);
        ASSERT_EQ(w.size(), 8u);
        std::cerr << s.name << ": answered " << w[1] << " after " << w[5] << " s and " << w[3] << " bytes, then "
                  << w[7] << "\n";
        if (s.honest) {
            EXPECT_EQ(w[1], "200");
            EXPECT_EQ(std::stoul(w[3]), s.size);
            continue;
        }
        EXPECT_EQ(w[1], "500");
        EXPECT_LT(std::stoul(w[3]), 16u * 1024) << "bytes sent";
        EXPECT_GE(std::stod(w[5]), 16.0) << "not given up before its window";
        EXPECT_EQ(w[7], s.h2 ? "ended" : "closed");
    }
    // The transfer's end: its last file decides the title, a trickle's
    // failure or an honest file's "some could not be transferred".
    const auto end =
        driver->now_or_until([](const nlohmann::json& j) {
            const std::string title = j.value("title", "");
            return !j.value("transferring", true) && (title == "Some files could not be transferred" ||
                                                      title == "Transfer failed" || title == "Transfer complete");
        });
    ASSERT_FALSE(end.is_null());
    EXPECT_NE(end.value("title", ""), "Transfer complete");
    const std::string log = orvell_testing::slurp(log_file());
    EXPECT_EQ(orvell_testing::count(log, "Error reading upload body of file: the body came too slowly ("), 2) << log;

    std::map<std::string, std::string> inbox;
    for (const auto& e : fs::directory_iterator(driver->books / "Inbox"))
        inbox[e.path().filename()] = orvell_testing::slurp(e.path());
    std::map<std::string, std::string> expected{
        {"slow-h1.epub", data["f3"]}, {"slow-h2.epub", data["f4"]}, {"fast.epub", data["f5"]}};
    EXPECT_TRUE(inbox == expected) << "the honest files whole, and no part of a trickle; " << inbox.size() << " files";
    EXPECT_EQ(info_status(), 200);
    expect_small_peak();
    EXPECT_EQ(driver->quit(), 0);
}

// HEADERS and RST_STREAM, 100 pairs a write, from eight addresses for 10 s:
// no route runs for a reset request, the log stays a few lines long, the
// driver is idle again a second after the attack, and a book sent meanwhile
// arrives.

TEST_F(BoundedLogged, RapidResetFor10Seconds) {
    add_peer_addresses(3, 10);
    auto flood = hostile({"rapid-reset", "--sources", "10.77.0.3-10", "--seconds", "10"});
    send_a_book("reset.epub", 200000, 7);
    auto pairs = words(*flood);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_GT(std::stoul(pairs[1]), 10000u) << "the flood was real";
    // After its end the driver's time comes to an idle second (once the
    // flood's backlog is done, later on a busy machine); a driver that the
    // flood left busy never has one.
    long idle = 0;
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            const long before = cpu_ticks();
            std::this_thread::sleep_for(1s);
            idle = cpu_ticks() - before;
            return idle < ::sysconf(_SC_CLK_TCK) / 10;
        },
        [] {}))
        << idle << " ticks in the last second: at most a tenth of a core";
    const std::string log = orvell_testing::slurp(log_file());
    const auto lines = std::count(log.begin(), log.end(), '\n');
    std::cerr << "pairs " << pairs[1] << " on " << pairs[3] << " connections; " << lines << " log lines, " << log.size()
              << " bytes; " << idle << " ticks in the second after\n";
    EXPECT_LT(lines, 1500) << "lines of one kind are counted, not written";
    EXPECT_LT(log.size(), 256u * 1024);
    EXPECT_EQ(log.find("Error handling request"), std::string::npos) << "a reset request is no server error";
    EXPECT_EQ(info_status(), 200);
    expect_small_peak();
    EXPECT_EQ(driver->quit(), 0);
}

// Books on an 8 MiB tmpfs with 1 MiB and 20 files' room free: 1,000 files
// of 15 bytes (8 MB of blocks) and 21 files are refused; 20 are taken; and
// the mebibyte kept free is still free at the end.
class SmallCard : public Bounded {
protected:
    void before_driver() override {
        fs::create_directories(books());
        ASSERT_TRUE(dozuvurez::test::run_in(
            Child::Where::Here,
            {"sh", "-c", "mount -t tmpfs -o size=8m tmpfs " + orvell_testing::sh(books().string()) + " && echo ok"}));
    }
    fs::path books() const { return dir.path / "a" / "books"; }
    std::uint64_t free_bytes() const {
        struct statvfs st {};
        if (::statvfs(books().c_str(), &st) != 0) return 0;
        return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    }
    static nlohmann::json small_files(int n) {
        nlohmann::json files = nlohmann::json::object();
        for (int i = 0; i < n; ++i) {
            std::string id = "f" + std::to_string(i + 1);
            files[id] = file_entry(id, "note" + std::to_string(i) + ".txt", 15);
        }
        return files;
    }
};

TEST_F(SmallCard, SmallFilesLeaveTheMebibyteFree) {
    constexpr std::uint64_t kMiB = 1048576;
    constexpr std::uint64_t kLeft = kMiB + 20 * 8192 + 4096;  // 20 files of a block and one more
    ASSERT_GT(free_bytes(), kLeft);
    {
        int fd = ::open((books() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(free_bytes() - kLeft)), 0);
        ::close(fd);
    }
    ASSERT_EQ(free_bytes(), kLeft);
    for (int n : {1000, 21}) {
        auto refused = curl->offer(small_files(n));
        EXPECT_FALSE(driver->until_title("There is not enough room for this transfer").is_null()) << n;
        EXPECT_EQ(CurlSender::answer(*refused).second, 403) << n;
    }
    auto offer = curl->offer(small_files(20));
    ASSERT_FALSE(driver->until([](const nlohmann::json& j) { return j.value("request_pending", false); }).is_null());
    driver->say("accept");
    auto [body, code] = CurlSender::answer(*offer);
    ASSERT_EQ(code, 200) << body;
    auto answer = nlohmann::json::parse(body);
    auto data = dir.file("src/note.txt", "fifteen bytes!\n").string();
    for (int i = 0; i < 20; ++i) {
        std::string id = "f" + std::to_string(i + 1);
        EXPECT_EQ(curl->upload(answer["sessionId"], id, answer["files"][id], data).second, 200) << id;
    }
    ASSERT_FALSE(
        driver->now_or_until([](const nlohmann::json& j) { return title_is(j, "Transfer complete"); }).is_null());
    EXPECT_EQ(orvell_testing::slurp(books() / "Inbox" / "note19.txt"), "fifteen bytes!\n");
    EXPECT_GE(free_bytes(), kMiB) << "the mebibyte kept free";
    EXPECT_EQ(driver->quit(), 0);
}

// A name with a right-to-left override keeps its bytes on the card but is
// shown with the override as its code, in the request and in the notice.
TEST_F(Bounded, RightToLeftNameIsShownEscaped) {
    const std::string name = "rtl\u202Eetad.epub";
    std::string data = pattern(5000, 8);
    auto path = dir.file("src/book.epub", data).string();
    auto offer = curl->offer({{"f1", file_entry("f1", name, data.size(), digest(path))}});
    auto asked = driver->until([](const nlohmann::json& j) { return j.value("request_pending", false); });
    ASSERT_FALSE(asked.is_null());
    EXPECT_NE(asked.value("detail", "").find("\nrtl<U+202E>etad.epub\n"), std::string::npos) << asked.dump();
    EXPECT_EQ(asked.value("detail", "").find("\u202E"), std::string::npos) << "the override itself is never shown";
    driver->say("accept");
    auto [body, code] = CurlSender::answer(*offer);
    ASSERT_EQ(code, 200) << body;
    auto j = nlohmann::json::parse(body);
    EXPECT_EQ(curl->upload(j["sessionId"], "f1", j["files"]["f1"], path).second, 200);
    ASSERT_FALSE(driver
                     ->now_or_until([](const nlohmann::json& s) {
                         return s.value("detail", "") == "Saved rtl<U+202E>etad.epub in Books / Inbox";
                     })
                     .is_null());
    EXPECT_EQ(orvell_testing::slurp(driver->books / "Inbox" / name), data) << "the stored name keeps its bytes";
    EXPECT_EQ(driver->quit(), 0);
}
