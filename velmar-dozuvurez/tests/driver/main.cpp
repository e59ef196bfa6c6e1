// The network service without the window, for tests and trials: it starts
// the service, prints every change of the status record as one JSON line,
// and takes commands on standard input, one a line:
//
//     accept | decline | cancel | refresh
//     send PEER PATH      (PEER: a listed peer's fingerprint or alias; PATH:
//                          the rest of the line)
//     quit                (or the end of input: the service stops)
//
//     velmar-dozuvurez-driver --books DIR --data DIR --ipv4 ADDR [--port N]
//         [--tick-ms N] [--expiry-ms N] [--stall-ms N] [--piece-ms N]
//         [--prepare-ms N] [--upload-ms N] [--cancel-ms N]
//         [--server-head-ms N] [--server-write-ms N] [--server-body-ms N]
//
// (--server-head-ms, --server-write-ms and --server-body-ms shorten the
// protocol server's limits on a request head, a header block and an idle
// connection, on an answer the peer does not take, and the time in which a
// request body must bring its 16 KiB.)
//
// The line "stopped" follows the service's end.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "network/service.h"
#include "dozuvurez/http/server/server.h"
#include "network/timings.h"

using namespace velmar_dozuvurez;

namespace {

nlohmann::json to_json(const Status& s) {
    nlohmann::json peers = nlohmann::json::array();
    for (const auto& p : s.peers)
        peers.push_back({{"alias", p.alias},
                         {"fingerprint", p.fingerprint},
                         {"address", p.address},
                         {"port", p.port},
                         {"https", p.https != 0}});
    return {{"change", s.change_count},
            {"title", s.title},
            {"detail", s.detail},
            {"ready", s.ready != 0},
            {"request_pending", s.request_pending != 0},
            {"transferring", s.transferring != 0},
            {"progress", s.progress},
            {"peers", peers}};
}

void print(const nlohmann::json& j) {
    std::string line = j.dump() + "\n";
    (void)!::write(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    for (int i = 1; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
    if (!opt.count("--books") || !opt.count("--data") || !opt.count("--ipv4")) {
        std::fprintf(stderr, "usage: %s --books DIR --data DIR --ipv4 ADDR [--port N] [--tick-ms N] ...\n", argv[0]);
        return 2;
    }
    network::Timings t;
    auto ms = [&](const char* key, std::chrono::milliseconds& field) {
        if (opt.count(key)) field = std::chrono::milliseconds(std::stoll(opt[key]));
    };
    ms("--tick-ms", t.tick);
    ms("--expiry-ms", t.request_expiry);
    ms("--stall-ms", t.stall);
    ms("--piece-ms", t.body_piece);
    ms("--prepare-ms", t.prepare);
    ms("--upload-ms", t.upload);
    ms("--cancel-ms", t.cancel);
    network::set_timings(t);
    dozuvurez::http::server::Limits limits;
    ms("--server-head-ms", limits.head);
    ms("--server-write-ms", limits.write_stall);
    ms("--server-body-ms", limits.body_stall);
    dozuvurez::http::server::set_limits(limits);

    NetworkConfig config{opt["--books"], opt["--data"], boost::asio::ip::make_address_v4(opt["--ipv4"]),
                         static_cast<std::uint16_t>(opt.count("--port") ? std::stoi(opt["--port"]) : 53317)};
    NetworkHandle handle = start_network(std::move(config));
    Status shown;
    shown.change_count = ~std::uint64_t{0};
    std::string pending;
    bool quit = false;
    while (!quit) {
        Status now;
        snapshot_status(handle, now);
        if (now.change_count != shown.change_count) {
            print(to_json(now));
            shown = now;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::istringstream in(line);
            std::string word;
            in >> word;
            if (word == "accept")
                send_command(handle, command::Accept{});
            else if (word == "decline")
                send_command(handle, command::Decline{});
            else if (word == "cancel")
                send_command(handle, command::CancelTransfer{});
            else if (word == "refresh")
                send_command(handle, command::Refresh{});
            else if (word == "quit")
                quit = true;
            else if (word == "send") {
                std::string who, path;
                in >> who;
                std::getline(in >> std::ws, path);
                const Peer* target = nullptr;
                for (const auto& peer : now.peers) {
                    if (peer.fingerprint == who || peer.alias == who) target = &peer;
                }
                if (target == nullptr)
                    print({{"error", "no such peer"}});
                else
                    send_command(handle, command::Send{path, *target});
            }
        }
    }
    stop_network(std::move(handle));
    print({{"stopped", true}});
    return 0;
}
