// A large upload over loopback TLS from curl into the server's file writer,
// against socat piping the same bytes into a file through OpenSSL
// (OPENSSL-LISTEN to CREATE) and over plain TCP; with the server's peak
// memory during the upload.
//
// Runs inside netns-run's namespaces (it listens on loopback):
//     dozuvurez/tests/net/netns-run build/dozuvurez/dozuvurez_upload_bench [MiB]
// The size defaults to 1024 MiB; the file and its copies live under TMPDIR.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../tests/net/child.h"
#include "../tests/runtime.h"
#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/http/client/v2.h"
#include "dozuvurez/http/server/server.h"

using namespace std::chrono_literals;
using namespace dozuvurez;
namespace srv = dozuvurez::http::server;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// VmHWM is the kernel's high-water mark of this process's resident memory. The label is six
// characters long, so substr(6) leaves the number for stol, which skips the blanks before it and
// stops at the unit: "VmHWM:  20480 kB" gives 20480. Without such a line the result is 0.
long peak_kib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// Reads the same way, but the resident size at this moment, which can fall again, unlike the peak.
long rss_kib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs a command to its end; its duration.
Clock::duration timed(std::vector<std::string> argv) {
    // The clock starts before the child is created, so process start-up counts towards each
    // measured time.
    auto t0 = Clock::now();
    test::Child c(std::move(argv));
    c.wait(std::chrono::minutes(10));
    return Clock::now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 1024;
    // The shift turns MiB into bytes: 1024 << 20 is 1,073,741,824.
    const std::uint64_t size = mib << 20;
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps the directories of concurrent runs apart. An empty TMPDIR counts as
    // unset.
    fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / ("dozuvurez-upload-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Removes the directory on each return from main, the early ones included. Being declared
    // before the server and the children, it is destroyed after them. The error_code overload
    // keeps remove_all from reporting a failure by exception, which would end the program if it
    // left a destructor.
    struct Cleanup {
        fs::path d;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(d, ec);
        }
    } cleanup{dir};
    auto src = dir / "src.bin";
    timed({"sh", "-c", "head -c " + std::to_string(size) + " /dev/urandom > " + src.string()});

    auto id = *crypto::generate_identity();
    // Each temporary stream closes at the end of its statement, so the PEM files are complete
    // before curl and socat open them.
    std::ofstream(dir / "cert.pem") << id.certificate_pem;
    std::ofstream(dir / "key.pem") << id.private_key_pem;
    auto peer = *crypto::generate_identity();
    std::ofstream(dir / "peer-cert.pem") << peer.certificate_pem;
    std::ofstream(dir / "peer-key.pem") << peer.private_key_pem;
    (void)test::run_in(test::Child::Where::Here, {"ip", "link", "set", "lo", "up"});

    test::Runtime run(2);
    auto [tx, rx] = rt::channel<srv::ServerEvent>(16);
    auto [stop_tx, stop_rx] = rt::stop_signal();
    srv::ServerSettings s;
    // Port 0 lets the system choose a free port; the real one is read from handle->port
    // afterwards.
    s.address = boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
    s.identity = srv::Identity{id.certificate_pem, id.private_key_pem};
    s.device = {"Bench", "2.1", id.fingerprint, std::nullopt, std::nullopt};
    s.receive = srv::ReceiveSettings{std::nullopt, tx, false};
    s.stop = std::move(stop_rx);
    auto handle = run.block_on(srv::start(run.executor(), std::move(s)));
    if (!handle) {
        std::fprintf(stderr, "could not start the server: %s\n", handle.error().message.c_str());
        return 1;
    }
    auto dst = dir / "received.bin";
    // The lambda captures nothing and takes its state as parameters, because parameters are moved
    // into the coroutine's frame, while captures would die with the temporary lambda at the end of
    // this statement.
    rt::spawn(run.executor(), [](rt::Receiver<srv::ServerEvent> rx, std::string path) -> rt::Task<void> {
        while (auto ev = co_await rx.recv()) {
            if (auto* u = std::get_if<srv::event::UploadRequest>(&*ev)) {
                // Accepts the whole offer by answering with the id of each file in it.
                std::set<std::string> ids;
                for (const auto& kv : u->files) ids.insert(kv.first);
                u->answer.send(std::move(ids));
            } else if (auto* f = std::get_if<srv::event::FileUpload>(&*ev)) {
                auto [done_tx, done_rx] = rt::oneshot<srv::Outcome>();
                f->answer.send(srv::FileTarget{path, std::move(done_tx), std::nullopt});
            }
        }
    }(std::move(rx), dst.string()));

    // Pins the server's fingerprint and presents the peer identity, the same certificate that curl
    // presents for the upload.
    auto client = *http::client::new_client(peer.private_key_pem, peer.certificate_pem, id.fingerprint, std::nullopt);
    model::PrepareUploadRequestDtoV2 offer;
    offer.info = {"Peer", "2.1", std::nullopt, std::nullopt, peer.fingerprint, 1, model::Protocol::Https, false};
    offer.files["f1"] = {"f1", "big.bin", size, "application/octet-stream", std::nullopt, std::nullopt, std::nullopt};
    auto answer = run.block_on(http::client::v2::prepare_upload(offer, "127.0.0.1", std::nullopt, std::nullopt, client,
                                                                rt::CancellationToken(), handle->port, true));
    if (!answer || !*answer) {
        std::fprintf(stderr, "the offer failed\n");
        return 1;
    }
    // The server runs inside this process, so /proc/self covers its memory, while curl's stays out
    // as a separate process.
    long rss_before = rss_kib();
    // The peak never falls during the run, so it is also read before the upload: equal values mean
    // the upload set no new peak.
    long hwm_before = peak_kib();
    std::string url = "https://127.0.0.1:" + std::to_string(handle->port) +
                      "/api/dozuvurez/v2/upload?sessionId=" + (*answer)->session_id +
                      "&fileId=f1&token=" + (*answer)->files.at("f1");
    // -T makes curl stream the file from disk, and -X POST replaces the PUT it would otherwise
    // send. -k is needed because the server's certificate is self-signed.
    auto ours = timed({"curl", "-sS", "-k", "-o", "/dev/null", "--cert", (dir / "peer-cert.pem").string(), "--key",
                       (dir / "peer-key.pem").string(), "-X", "POST", "-T", src.string(), url});
    long hwm_after = peak_kib();
    // The existence test must come first, since this file_size overload throws for a missing file.
    bool same = fs::exists(dst) && fs::file_size(dst) == size;
    fs::remove(dst);
    // The server is stopped and its tasks joined before socat starts, so the runs don't compete.
    stop_tx.send({});
    run.block_on(srv::join_tasks(*handle));

    // socat through OpenSSL into a file.
    auto tls_dst = dir / "socat-tls.bin";
    test::Child tls_listener({"socat", "-u",
                              "OPENSSL-LISTEN:44331,reuseaddr,cert=" + (dir / "cert.pem").string() +
                                  ",key=" + (dir / "key.pem").string() + ",verify=0",
                              "CREATE:" + tls_dst.string()});
    // The listener needs time to bind its port; a sender that connects earlier would be refused.
    std::this_thread::sleep_for(300ms);
    auto socat_tls = timed({"socat", "-u", "FILE:" + src.string(), "OPENSSL:127.0.0.1:44331,verify=0"});
    // The listener is waited for outside the timed call, and before its output file is removed.
    tls_listener.wait(std::chrono::minutes(1));
    fs::remove(tls_dst);

    auto tcp_dst = dir / "socat-tcp.bin";
    test::Child tcp_listener({"socat", "-u", "TCP-LISTEN:44332,reuseaddr", "CREATE:" + tcp_dst.string()});
    std::this_thread::sleep_for(300ms);
    auto socat_tcp = timed({"socat", "-u", "FILE:" + src.string(), "TCP:127.0.0.1:44332"});
    tcp_listener.wait(std::chrono::minutes(1));

    std::printf("upload of %llu MiB over loopback%s\n", static_cast<unsigned long long>(mib),
                same ? "" : " (THE RECEIVED FILE DIFFERS IN SIZE)");
    std::printf("  server (curl, TLS, file writer with fsync): %.2f s\n", seconds(ours));
    // A ratio above 1 means the server took longer: 3.0 s against 2.0 s prints 1.50x.
    std::printf("  socat OPENSSL-LISTEN to CREATE:              %.2f s  (ratio %.2fx)\n", seconds(socat_tls),
                seconds(ours) / seconds(socat_tls));
    std::printf("  socat plain TCP to CREATE:                   %.2f s  (ratio %.2fx)\n", seconds(socat_tcp),
                seconds(ours) / seconds(socat_tcp));
    std::printf("  server memory: resident %ld KiB before the upload, peak %ld KiB during it (peak before: %ld KiB)\n",
                rss_before, hwm_after, hwm_before);
    return same ? 0 : 1;
}
