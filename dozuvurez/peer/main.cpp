// dozuvurez-peer: a DozuvUrez peer made of this library, for tests and for
// trying the library by hand.
//
//   dozuvurez-peer identity DIR
//       makes an identity: DIR/cert.pem, DIR/key.pem, DIR/fingerprint
//   dozuvurez-peer discover --identity DIR [--alias A] [--port P] [--http]
//                           [--allow PATTERN]... [--announce] [--seconds S]
//       takes part in discovery: answers announcements (registering with
//       the announcer), announces itself once with --announce, prints each
//       peer event as a JSON line and, at the end, the device store
//   dozuvurez-peer send --identity DIR --host H --port P [--fingerprint FP]
//                       [--pin PIN] [--http] FILE...
//       offers the files to a peer and uploads those it accepts
//
// Standard output carries only JSON lines and "ok"; the library's log goes
// to standard error.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "dozuvurez/crypto/crypto.h"
#include "dozuvurez/discovery/discovery.h"
#include "dozuvurez/http/client/v2.h"
#include "dozuvurez/model/transfer.h"
#include "dozuvurez/util/blocking.h"
#include "orvell_platform/files.h"

using namespace dozuvurez;
namespace fs = std::filesystem;

namespace {

// Options keep every value given, in order, so a repeatable one such as --allow yields a list,
// while a flag is stored as a key with an empty list.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> opts;
    bool has(const std::string& k) const { return opts.count(k) != 0; }
    // The last value wins: after "--port 1 --port 2" this returns "2". The empty check covers
    // flags, which have no value to return, and keeps back() off an empty list.
    std::string get(const std::string& k, std::string def = {}) const {
        auto it = opts.find(k);
        return it == opts.end() || it->second.empty() ? def : it->second.back();
    }
};

// Starts at 2 because argv[1] is the command. flags names the options that take no value; the
// others take the next argument, whatever it looks like, and one at the very end with nothing
// after it is left out. For example "send --port 5 a.txt --http" gives port ["5"], http [] and the
// positional a.txt.
Args parse(int argc, char** argv, const std::set<std::string>& flags) {
    Args a;
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        if (s.starts_with("--")) {
            std::string k = s.substr(2);
            // Naming the key is enough for a flag: operator[] creates the empty list that has()
            // then finds.
            if (flags.count(k))
                a.opts[k];
            else if (i + 1 < argc)
                a.opts[k].push_back(argv[++i]);
        } else {
            a.positional.push_back(s);
        }
    }
    return a;
}

struct Identity {
    std::string cert;
    std::string key;
    std::string fingerprint;
};

// Reads what cmd_identity wrote, except the fingerprint file: the fingerprint is worked out again
// from the certificate, so the two cannot disagree here. Nothing when either file cannot be read
// or no certificate is found.
std::optional<Identity> load_identity(const std::string& dir) {
    auto cert = orvell_platform::files::read_whole(fs::path(dir) / "cert.pem");
    auto key = orvell_platform::files::read_whole(fs::path(dir) / "key.pem");
    if (!cert || !key) return std::nullopt;
    auto der = crypto::first_certificate_der(*cert);
    if (!der) return std::nullopt;
    // The hash covers the DER bytes, not the PEM text around them.
    return Identity{*cert, *key, crypto::sha256_hex(*der)};
}

// Brings its own quotes and escapes, so callers put its %s bare into a format string: a"b becomes
// "a\"b". dump throws on text that is not valid UTF-8.
std::string json_text(std::string_view s) { return nlohmann::json(std::string(s)).dump(); }

void print_info(const char* event, const discovery::DeviceInfo& d) {
    std::printf(
        "{\"event\":\"%s\",\"alias\":%s,\"fingerprint\":\"%s\",\"ip\":\"%s\",\"port\":%u,\"protocol\":\"%s\"}\n", event,
        json_text(d.alias).c_str(), d.fingerprint.c_str(), d.ip.c_str(), d.port,
        std::string(model::serialize(d.protocol)).c_str());
    // Standard output into a pipe is buffered in blocks; without the flush a reading program would
    // see events late or only at exit.
    std::fflush(stdout);
}

int cmd_identity(const Args& a) {
    if (a.positional.empty()) return 2;
    fs::path dir = a.positional[0];
    auto id = crypto::generate_identity();
    if (!id) {
        std::fprintf(stderr, "dozuvurez-peer: %s\n", id.error().chain().c_str());
        return 1;
    }
    (void)orvell_platform::files::make_dirs(dir, 0700);
    // Only the key file gets these options, so that its owner alone may read it; the other two are
    // written with the defaults.
    orvell_platform::files::WriteOptions secret;
    secret.mode = 0600;
    // Stops at the first write that fails and leaves earlier files in place. The result of
    // make_dirs is dropped because a missing directory shows up here as a failed write.
    if (!orvell_platform::files::write_whole(dir / "cert.pem", id->certificate_pem) ||
        !orvell_platform::files::write_whole(dir / "key.pem", id->private_key_pem, secret) ||
        !orvell_platform::files::write_whole(dir / "fingerprint", id->fingerprint + "\n")) {
        std::fprintf(stderr, "dozuvurez-peer: could not write the identity into %s\n", dir.c_str());
        return 1;
    }
    std::printf("%s\n", id->fingerprint.c_str());
    return 0;
}

// The coroutine refers to a, id and code in this frame. That holds because io.run() below works
// through it before the function returns.
int cmd_discover(const Args& a, boost::asio::io_context& io) {
    auto id = load_identity(a.get("identity"));
    if (!id) {
        std::fprintf(stderr, "dozuvurez-peer: no identity in %s\n", a.get("identity").c_str());
        return 1;
    }
    int code = 0;
    boost::asio::co_spawn(
        io,
        [&]() -> rt::Task<void> {
            auto ex = co_await boost::asio::this_coro::executor;
            auto [stop_tx, stop_rx] = rt::stop_signal();
            // ev_tx stays alive in this coroutine beside the copy in cfg, so the receiver cannot
            // see the end of the channel while the coroutine runs.
            auto [ev_tx, ev_rx] = rt::channel<discovery::DiscoveryEvent>(64);
            discovery::DiscoveryConfig cfg;
            cfg.device = {a.get("alias", "dozuvurez-peer"),
                          "2.1",
                          std::string("dozuvurez-peer"),
                          model::DeviceType::Headless,
                          id->fingerprint,
                          static_cast<std::uint16_t>(std::stoi(a.get("port", "53317"))),
                          a.has("http") ? model::Protocol::Http : model::Protocol::Https,
                          false};
            cfg.client = {id->key, id->cert, std::chrono::seconds(5)};
            cfg.group_v4 = boost::asio::ip::make_address_v4("224.0.0.167");
            // Not the same as --port, which goes into the device description above; both fall back
            // to 53317.
            cfg.port = static_cast<std::uint16_t>(std::stoi(a.get("group-port", "53317")));
            // Set only when given, since an absent allow list and an empty one differ: an empty
            // one would let no interface through.
            if (a.has("allow")) cfg.filter.allow = a.opts.at("allow");
            cfg.events = ev_tx;
            cfg.stop = std::move(stop_rx);
            auto d = discovery::Discovery::start(ex, std::move(cfg));
            // Does not end the run: discovery goes on for its full time and the exit code reports
            // the failure.
            if (!d.multicast_running()) {
                std::fprintf(stderr, "dozuvurez-peer: multicast is not running\n");
                code = 1;
            }
            // Comes before any event line, because the printer is spawned only afterwards.
            std::printf("ok\n");
            std::fflush(stdout);
            // The receiver is passed as a parameter, not captured: parameters move into the
            // coroutine's frame, while the lambda object is a temporary that is gone after this
            // statement, and captures would go with it.
            auto printer = rt::spawn(ex, [](rt::Receiver<discovery::DiscoveryEvent> rx) -> rt::Task<void> {
                while (auto e = co_await rx.recv()) {
                    if (auto* f = std::get_if<discovery::Found>(&*e))
                        print_info("found", f->info);
                    else if (auto* s = std::get_if<discovery::Seen>(&*e))
                        print_info("seen", s->info);
                    else
                        std::printf("{\"event\":\"multicast-stopped\"}\n");
                    std::fflush(stdout);
                }
            }(std::move(ev_rx)));
            if (a.has("announce")) co_await d.announce();
            // Fractions work: "0.5" waits 500 ms, the default 3000 ms. The time counts from the
            // end of the announcement above.
            co_await rt::sleep(std::chrono::milliseconds(static_cast<long>(std::stod(a.get("seconds", "3")) * 1000)));
            // Order matters: the stop signal goes out first, then the tasks are joined, and only
            // then is the device store read.
            stop_tx.send({});
            co_await discovery::join_tasks(d);
            for (const auto& s : d.devices()) print_info("stored", s.info);
            // Ends the printer at its next wait; left waiting on the channel, it would keep its
            // task going past this point.
            printer.abort();
        },
        boost::asio::detached);
    io.run();
    return code;
}

int cmd_send(const Args& a, boost::asio::io_context& io) {
    auto id = load_identity(a.get("identity"));
    if (!id || a.positional.empty()) {
        std::fprintf(stderr, "dozuvurez-peer: send needs --identity DIR and files\n");
        return 2;
    }
    // Starts as a failure, so each early co_return below reports 1 without setting it; only the
    // two good endings change it to 0.
    int code = 1;
    boost::asio::co_spawn(
        io,
        [&]() -> rt::Task<void> {
            auto ex = co_await boost::asio::this_coro::executor;
            // Stays empty without the option, so the client gets "no fingerprint" and not an empty
            // text.
            std::optional<std::string> fp;
            if (a.has("fingerprint")) fp = a.get("fingerprint");
            auto client = http::client::new_client(id->key, id->cert, fp, std::nullopt);
            if (!client) {
                std::fprintf(stderr, "dozuvurez-peer: %s\n", client.error().chain().c_str());
                co_return;
            }
            model::PrepareUploadRequestDtoV2 offer;
            offer.info = {a.get("alias", "dozuvurez-peer"),
                          "2.1",
                          std::nullopt,
                          model::DeviceType::Headless,
                          id->fingerprint,
                          53317,
                          model::Protocol::Https,
                          false};
            std::map<std::string, std::string> paths;
            int n = 0;
            for (const auto& p : a.positional) {
                std::error_code ec;
                // The error_code form does not throw. One file that cannot be measured, a
                // directory for instance, gives up the whole offer before the peer hears of it.
                auto size = fs::file_size(p, ec);
                if (ec) {
                    std::fprintf(stderr, "dozuvurez-peer: %s: %s\n", p.c_str(), ec.message().c_str());
                    co_return;
                }
                // Ids count from "file1", so the same path given twice makes two entries. The peer
                // is told only the last part of the path; paths keeps the full one for opening the
                // file later.
                std::string fid = "file" + std::to_string(++n);
                offer.files[fid] = {fid,          fs::path(p).filename().string(),
                                    size,         "application/octet-stream",
                                    std::nullopt, std::nullopt,
                                    std::nullopt};
                paths[fid] = p;
            }
            std::string host = a.get("host");
            auto port = static_cast<std::uint16_t>(std::stoi(a.get("port", "53317")));
            bool https = !a.has("http");
            std::optional<std::string> pin;
            if (a.has("pin")) pin = a.get("pin");
            // The client calls take a token, but nothing here cancels it.
            rt::CancellationToken cancel;
            auto answer =
                co_await http::client::v2::prepare_upload(offer, host, pin, std::nullopt, *client, cancel, port, https);
            // The answer has two layers: an error here, and below a success that may still hold no
            // session.
            if (!answer) {
                std::fprintf(stderr, "dozuvurez-peer: offer refused: %s\n", answer.error().chain().c_str());
                co_return;
            }
            // The peer answered but wants no upload; this counts as success.
            if (!*answer) {
                std::printf("{\"accepted\":0}\n");
                code = 0;
                co_return;
            }
            std::printf("{\"accepted\":%zu,\"session\":%s}\n", (*answer)->files.size(),
                        json_text((*answer)->session_id).c_str());
            for (const auto& [fid, token] : (*answer)->files) {
                auto it = paths.find(fid);
                // Skips an id that was not offered. It also ensures that offer.files[fid] below
                // finds an existing entry, as operator[] would otherwise insert a blank one.
                if (it == paths.end()) continue;
                // The content is streamed from the file, but the length given with it is the one
                // measured for the offer, so the peer gets the size it was told.
                auto stream = model::transfer::open_file_stream(ex, model::transfer::FileContent::path(it->second));
                auto body = http::client::Body::stream(std::make_unique<http::client::ContentBody>(std::move(stream)),
                                                       offer.files[fid].size);
                auto up = co_await http::client::v2::upload(std::nullopt, *client, host, (*answer)->session_id, fid,
                                                            token, cancel, std::move(body), port, https);
                // Files go one after another, and the first failure ends the run with 1, even if
                // "sent" lines were already printed for earlier files.
                if (!up) {
                    std::fprintf(stderr, "dozuvurez-peer: upload of %s failed: %s\n", it->second.c_str(),
                                 up.error().chain().c_str());
                    co_return;
                }
                std::printf("{\"sent\":%s}\n", json_text(it->second).c_str());
            }
            code = 0;
        },
        boost::asio::detached);
    io.run();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dozuvurez-peer identity|discover|send ...\n");
        return 2;
    }
    std::string cmd = argv[1];
    boost::asio::io_context io;
    // The context goes with main: not before the file jobs let go of it.
    const auto let_go = [](int code) {
        (void)dozuvurez::rt::blocking_let_go(std::chrono::seconds(10));
        return code;
    };
    // Needs no wait, since this command is never given the context.
    if (cmd == "identity") return cmd_identity(parse(argc, argv, {}));
    if (cmd == "discover") return let_go(cmd_discover(parse(argc, argv, {"announce", "http"}), io));
    if (cmd == "send") return let_go(cmd_send(parse(argc, argv, {"http"}), io));
    // Exit code 2 stands for wrong usage, as in the commands themselves; 1 is for work that
    // failed.
    std::fprintf(stderr, "dozuvurez-peer: unknown command %s\n", cmd.c_str());
    return 2;
}
