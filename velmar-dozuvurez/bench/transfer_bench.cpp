// End-to-end transfers between two devices over netns-run's veth pair:
//
// - a large file from one test driver to the other (our sender, TLS, the
//   receiver's temporary, sync and placement), against socat piping the
//   same bytes through OpenSSL into a file, and against curl sending the
//   same file (with its SHA-256, which the receiver checks) into the same
//   receiver;
// - an offer of 1,000 files of 4 KiB from dozuvurez-peer, files per second
//   from the Accept to "Transfer complete", against a loop that writes,
//   syncs and renames the same files in the same folder.
//
//     dozuvurez/tests/net/netns-run build/velmar-dozuvurez/velmar_dozuvurez_transfer_bench [MiB]
//
// The large file and its copies live on a tmpfs mounted for the run (the
// private mount namespace), so nothing large stays on the disk.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "driver.h"

using namespace velmar_dozuvurez::test;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool wait_ok(Driver& d, const char* title, std::chrono::milliseconds limit) {
    return !d.until_title(title, limit).is_null();
}

}  // namespace

int main(int argc, char** argv) {
    if (!dozuvurez::test::in_test_namespace()) {
        std::fprintf(stderr, "run me through dozuvurez/tests/net/netns-run\n");
        return 77;
    }
    const unsigned long long mib = argc > 1 ? std::stoull(argv[1]) : 1024;
    const fs::path big = "/tmp/transfer-bench";
    fs::create_directories(big);
    if (::mount("tmpfs", big.c_str(), "tmpfs", 0, "size=3500m") != 0) {
        std::perror("mount tmpfs");
        return 1;
    }
    orvell_testing::TempDir disk;
    const auto src = big / "sender" / "books" / "big.bin";
    fs::create_directories(src.parent_path());
    if (!orvell_testing::run("head -c " + std::to_string(mib << 20) + " /dev/urandom > " +
                             orvell_testing::sh(src.string())))
        return 1;
    const std::string sha = digest(src.string());

    // Our sender into our receiver.
    Driver a(big / "receiver", Child::Where::Here, kHere, fast());
    Driver b(big / "sender", Child::Where::Peer, kPeer, fast());
    if (!wait_ok(a, "Ready to receive", 20s) || !wait_ok(b, "Ready to receive", 20s)) return 1;
    auto lists = [](const nlohmann::json& j) { return !j.value("peers", nlohmann::json::array()).empty(); };
    if (b.now_or_until(lists, 20s).is_null()) return 1;
    std::string fp_a = b.seen.back()["peers"][0]["fingerprint"];
    auto t0 = Clock::now();
    b.say("send " + fp_a + " " + src.string());
    if (!wait_ok(a, "Receive from Orvell?", 20s)) return 1;
    auto t_accept = Clock::now();
    a.say("accept");
    if (!wait_ok(a, "Transfer complete", 30min)) return 1;
    auto ours = Clock::now() - t_accept;
    auto ours_with_offer = Clock::now() - t0;
    bool same = digest((a.books / "Inbox" / "big.bin").string()) == sha;
    fs::remove(a.books / "Inbox" / "big.bin");
    b.quit();

    // curl into the same receiver, with the checksum.
    CurlSender curl(disk / "curl");
    auto offer = curl.offer({{"f1", file_entry("f1", "big.bin", mib << 20, sha)}});
    if (!wait_ok(a, "Receive from Curl?", 20s)) return 1;
    a.say("accept");
    auto [body, code] = CurlSender::answer(*offer);
    if (code != 200) return 1;
    auto j = nlohmann::json::parse(body);
    auto c0 = Clock::now();
    auto up = curl.upload_stream(j["sessionId"], "f1", j["files"]["f1"], src.string());
    auto curl_time = Clock::now() - c0;
    bool curl_ok = up.second == 200 && wait_ok(a, "Transfer complete", 60s);
    fs::remove(a.books / "Inbox" / "big.bin");

    // socat through OpenSSL, the same two namespaces.
    auto dst = big / "socat.bin";
    Child listener({"socat", "-u",
                    "OPENSSL-LISTEN:44331,reuseaddr,cert=" + (disk / "curl" / "c.pem").string() +
                        ",key=" + (disk / "curl" / "k.pem").string() + ",verify=0",
                    "CREATE:" + dst.string()});
    std::this_thread::sleep_for(300ms);
    auto s0 = Clock::now();
    Child sender({"socat", "-u", "FILE:" + src.string(), std::string("OPENSSL:") + kHere + ":44331,verify=0"},
                 Child::Where::Peer);
    sender.wait(std::chrono::minutes(30));
    listener.wait(std::chrono::minutes(1));
    auto socat_time = Clock::now() - s0;
    fs::remove(dst);
    fs::remove(src);

    // 1,000 files of 4 KiB from dozuvurez-peer; the Inbox on the disk.
    a.quit();
    Driver r(disk / "receiver", Child::Where::Here, kHere, fast());
    if (!wait_ok(r, "Ready to receive", 20s)) return 1;
    // Its line per file goes nowhere: unread, it would fill the pipe and
    // stop the sender.
    std::vector<std::string> peer_argv{"sh",
                                       "-c",
                                       "exec \"$0\" \"$@\" > /dev/null",
                                       DOZUVUREZ_PEER_BIN,
                                       "send",
                                       "--identity",
                                       (disk / "peer").string(),
                                       "--host",
                                       kHere,
                                       "--port",
                                       "53317"};
    dozuvurez::test::run_in(Child::Where::Peer, {DOZUVUREZ_PEER_BIN, "identity", (disk / "peer").string()});
    std::string page = pattern(4096, 9);
    for (int i = 0; i < 1000; ++i)
        peer_argv.push_back(disk.file("small/f" + std::to_string(i) + ".txt", page).string());
    Child many(peer_argv, Child::Where::Peer);
    if (!wait_ok(r, "Receive from dozuvurez-peer?", 30s)) return 1;
    auto m0 = Clock::now();
    r.say("accept");
    bool many_ok = wait_ok(r, "Transfer complete", 10min);
    auto many_time = Clock::now() - m0;
    many.wait(30s);
    r.quit();

    // The storage bound: write, sync and rename the same files there.
    auto folder = disk / "receiver" / "books" / "Inbox";
    auto l0 = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        auto tmp = folder / (".bound-" + std::to_string(i));
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size()) || ::fsync(fd) != 0)
            return 1;
        ::close(fd);
        auto dest = folder / ("bound-" + std::to_string(i) + ".txt");
        if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) != 0) return 1;
    }
    auto loop_time = Clock::now() - l0;

    std::printf("a %llu MiB file between two devices over the veth pair%s\n", mib, same ? "" : " (CONTENT DIFFERS)");
    std::printf("  our sender to our receiver (TLS, synced, placed):  %.2f s from Accept (%.2f s from Send)\n",
                seconds(ours), seconds(ours_with_offer));
    std::printf("  socat OPENSSL-LISTEN to CREATE:                     %.2f s  (ratio %.2fx)\n", seconds(socat_time),
                seconds(ours) / seconds(socat_time));
    std::printf("  curl into our receiver (SHA-256 checked):           %.2f s%s  (ratio ours/curl %.2fx)\n",
                seconds(curl_time), curl_ok ? "" : " (FAILED)", seconds(ours) / seconds(curl_time));
    std::printf("1,000 files of 4 KiB from dozuvurez-peer%s\n", many_ok ? "" : " (FAILED)");
    std::printf("  from Accept to Transfer complete: %.2f s, %.0f files/s\n", seconds(many_time),
                1000.0 / seconds(many_time));
    std::printf("  write, fsync and rename loop:     %.2f s, %.0f files/s  (ratio %.2fx)\n", seconds(loop_time),
                1000.0 / seconds(loop_time), seconds(many_time) / seconds(loop_time));
    ::umount(big.c_str());
    return 0;
}
