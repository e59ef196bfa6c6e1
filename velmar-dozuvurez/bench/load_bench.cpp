// An honest book while the receiver is under a header load: a test driver
// receives a 200 kB book from curl (offer, Accept, upload, "Transfer
// complete") while four HTTP/2 connections from two more addresses of the
// peer namespace send whole 16 KiB HEADERS frames of one-byte references
// to one 3,950-byte entry of the HPACK table, each opened again when the
// receiver ends it (dozuvurez/tests/peer/hostile_peer.py hpack-load),
// against the same transfer under the same load of literal fields, and
// with no load at all; the driver's CPU time during each.
//
//     dozuvurez/tests/net/netns-run build/velmar-dozuvurez/velmar_dozuvurez_load_bench [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "driver.h"

using namespace velmar_dozuvurez::test;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long cpu_ticks(pid_t pid) {
    const std::string all = orvell_testing::proc_file(pid, "stat").value_or("");
    const auto close = all.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(all.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) stime = std::stol(f);
    }
    return utime + stime;
}

struct Round {
    double took = -1;  // offer to "Transfer complete", or -1: it failed
    double cpu = 0;    // the driver's CPU seconds meanwhile
    std::string load;  // what the load said at its end
};

// One book from curl into the driver, with the load of `kind` ("refs",
// "literal" or "none") running throughout.
Round one(Driver& d, CurlSender& curl, const fs::path& dir, const std::string& kind, int n) {
    Round r;
    const std::string stop = (dir / ("stop-" + kind + std::to_string(n))).string();
    std::unique_ptr<Child> load;
    if (kind != "none") {
        std::vector<std::string> argv{orvell_testing::kPython,
                                      DOZUVUREZ_HOSTILE_PY,
                                      "hpack-load",
                                      "--host",
                                      kHere,
                                      "--cert",
                                      (dir / "curl/c.pem").string(),
                                      "--key",
                                      (dir / "curl/k.pem").string(),
                                      "--sources",
                                      "10.77.0.3,10.77.0.4",
                                      "--per-source",
                                      "2",
                                      "--seconds",
                                      "300",
                                      "--until",
                                      stop};
        if (kind == "literal") argv.push_back("--literal");
        load = std::make_unique<Child>(argv, Child::Where::Peer);
        if (load->line(30s) != std::optional<std::string>("steady")) return r;
    }
    const std::string name = kind + "-" + std::to_string(n) + ".epub";
    const std::string data = pattern(200000, n);
    const auto path = dir / "src" / name;
    fs::create_directories(path.parent_path());
    orvell_testing::spill(path, data);
    const long cpu0 = cpu_ticks(d.pid());
    const auto t0 = Clock::now();
    auto offer = curl.offer({{"f1", file_entry("f1", name, data.size(), digest(path.string()))}});
    bool ok = !d.until([](const nlohmann::json& j) { return j.value("request_pending", false); }, 120s).is_null();
    if (ok) d.say("accept");
    auto [body, code] = CurlSender::answer(*offer);
    ok = ok && code == 200;
    if (ok) {
        auto j = nlohmann::json::parse(body);
        ok = curl.upload(j["sessionId"], "f1", j["files"]["f1"], path.string()).second == 200 &&
             !d.until_title("Transfer complete", 120s).is_null() &&
             orvell_testing::slurp(d.books / "Inbox" / name) == data;
    }
    const auto took = Clock::now() - t0;
    r.cpu = static_cast<double>(cpu_ticks(d.pid()) - cpu0) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (ok) r.took = seconds(took);
    if (load) {
        std::ofstream(stop) << "stop";
        for (int i = 0; i < 4; ++i) r.load += " |" + load->line(60s).value_or("");
    }
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!dozuvurez::test::in_test_namespace()) {
        std::fprintf(stderr, "run me through dozuvurez/tests/net/netns-run\n");
        return 77;
    }
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
    if (!dozuvurez::test::run_in(Child::Where::Here,
                                 {"sh", "-c",
                                  "ip -n peer addr replace 10.77.0.3/24 dev wlan0 && "
                                  "ip -n peer addr replace 10.77.0.4/24 dev wlan0 && echo ok"}))
        return 1;
    orvell_testing::TempDir dir;
    CurlSender curl(dir / "curl");
    if (!curl.ok) return 1;
    Driver d(dir / "receiver", Child::Where::Here, kHere, fast());
    if (d.until_title("Ready to receive", 20s).is_null()) return 1;
    std::printf("a 200 kB book from curl, offer to \"Transfer complete\" (median of %d; the driver's CPU meanwhile)\n",
                rounds);
    double refs = 0, literal = 0;
    for (const char* kind : {"refs", "literal", "none"}) {
        std::vector<double> took, cpu;
        std::string said;
        for (int n = 0; n < rounds; ++n) {
            Round r = one(d, curl, dir.path, kind, n);
            if (r.took < 0) std::printf("  %s round %d FAILED%s\n", kind, n, r.load.c_str());
            took.push_back(r.took);
            cpu.push_back(r.cpu);
            said = r.load;
        }
        const double t = median(took);
        if (std::string_view(kind) == "refs") refs = t;
        if (std::string_view(kind) == "literal") literal = t;
        std::printf("  %-8s %.3f s (slowest %.3f s), CPU %.3f s%s\n", kind, t, *std::max_element(took.begin(), took.end()),
                    median(cpu), said.c_str());
    }
    std::printf("  references against literal fields: ratio %.2fx\n", literal > 0 ? refs / literal : 0.0);
    d.quit();
    return 0;
}
