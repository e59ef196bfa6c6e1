// A running server and a stand-in app for the server tests: the app answers
// offers and files by the test's rules and records every event.
#pragma once

#include <mutex>

#include "dozuvurez/http/server/server.h"
#include "dozuvurez/util/log.h"
#include "net_fixture.h"
#include "orvell_testing/wait.h"

namespace dozuvurez::test {

namespace srv = dozuvurez::http::server;
namespace ip = boost::asio::ip;

// How the stand-in app answers.
struct AppRules {
    // Offer: nothing (decline), the accepted ids, or hold = never answer.
    bool hold_offers = false;
    std::optional<std::set<std::string>> accept;  // unset: every offered id
    bool decline = false;
    // Files are written under this folder by the library's writer.
    std::filesystem::path inbox;
    bool refuse_files = false;
};

class ServerNet : public NetTest {
protected:
    void TearDown() override {
        if (handle_) stop_server();
    }

    struct Options {
        bool tls = true;
        bool receive = true;
        std::optional<std::string> pin{};
        bool checksums = true;
        std::optional<srv::WebSettings> web{};
        std::optional<srv::InternalControl> internal{};
        std::string bind = "0.0.0.0";
    };

    std::uint16_t start_server(Options o) {
        auto [tx, rx] = rt::channel<srv::ServerEvent>(16);
        auto [stop_tx, stop_rx] = rt::stop_signal();
        stop_ = std::move(stop_tx);
        srv::ServerSettings s;
        s.address = ip::tcp::endpoint(ip::make_address(o.bind), 0);
        if (o.tls) s.identity = srv::Identity{identity_a().certificate_pem, identity_a().private_key_pem};
        s.device = {"Kobo", "2.1", identity_a().fingerprint, std::string("Libra 2"), model::DeviceType::Mobile};
        if (o.receive) s.receive = srv::ReceiveSettings{o.pin, tx, o.checksums};
        s.web = std::move(o.web);
        s.internal = std::move(o.internal);
        s.stop = std::move(stop_rx);
        auto h = run.block_on(srv::start(run.executor(), std::move(s)));
        EXPECT_TRUE(h) << (h ? "" : h.error().message);
        if (!h) return 0;
        handle_ = *h;
        rules.inbox = dir.path / "inbox";
        std::filesystem::create_directories(rules.inbox);
        app_ = rt::spawn(run.executor(), app(std::move(rx)));
        return h->port;
    }

    void stop_server() {
        stop_.send({});
        run.block_on(srv::join_tasks(*handle_));
        app_.abort();
        run.block_on(app_.join());
        handle_.reset();
    }

    rt::Task<void> app(rt::Receiver<srv::ServerEvent> rx) {
        while (auto ev = co_await rx.recv()) on_event(std::move(*ev));
    }

    void on_event(srv::ServerEvent ev) {
        std::lock_guard lock(mu_);
        if (auto* u = std::get_if<srv::event::UploadRequest>(&ev)) {
            offers.push_back(u->session_id);
            offer_fingerprints.push_back(u->client_fingerprint.value_or(""));
            if (rules.hold_offers) {
                held_.push_back(std::move(u->answer));
            } else if (rules.decline) {
                u->answer.send(std::nullopt);
            } else {
                std::set<std::string> ids;
                if (rules.accept) {
                    ids = *rules.accept;
                } else {
                    for (const auto& kv : u->files) ids.insert(kv.first);
                }
                u->answer.send(std::move(ids));
            }
        } else if (auto* f = std::get_if<srv::event::FileUpload>(&ev)) {
            if (!rules.refuse_files) {
                auto [done_tx, done_rx] = rt::oneshot<srv::Outcome>();
                f->answer.send(
                    srv::FileTarget{(rules.inbox / f->file.file_name).string(), std::move(done_tx), std::nullopt});
                outcomes_.push_back(std::move(done_rx));
            }
        } else {
            events.push_back(std::move(ev));
        }
    }

    // Events other than offers and files, so far.
    template <class E>
    std::vector<E> seen() {
        std::lock_guard lock(mu_);
        std::vector<E> out;
        for (const auto& e : events) {
            if (auto* x = std::get_if<E>(&e)) out.push_back(*x);
        }
        return out;
    }
    template <class E>
    bool wait_for(std::size_t n) {
        return orvell_testing::within(
            orvell_testing::kGuard, [&] { return seen<E>().size() >= n; }, std::chrono::milliseconds(10));
    }

    // curl against the server; its output (body, then a last line with the
    // status), or nothing when it failed. The time limit only guards against
    // a server that never answers: beside a flood on a busy machine an honest
    // answer can take many seconds.
    std::optional<std::string> curl(std::vector<std::string> args, Child::Where where = Child::Where::Here) {
        const auto guard = orvell_testing::kGuard;
        std::vector<std::string> argv{"curl", "-sS", "-k", "--max-time", std::to_string(guard.count()), "-w",
                                      "\n%{http_code}"};
        argv.insert(argv.end(), args.begin(), args.end());
        Child c(argv, where);
        std::string out = c.read_for(guard + std::chrono::seconds(2));
        if (c.wait(std::chrono::seconds(10)) != 0) return std::nullopt;
        return out;
    }
    std::vector<std::string> with_cert_b() { return {"--cert", b_cert, "--key", b_key}; }

    test::Runtime run;
    AppRules rules;
    std::vector<std::string> offers;
    std::vector<std::string> offer_fingerprints;
    std::vector<srv::ServerEvent> events;
    std::optional<srv::ServerHandle> handle_;
    rt::StopSender stop_;
    rt::JoinHandle app_;
    std::mutex mu_;
    std::vector<rt::OneshotSender<std::optional<std::set<std::string>>>> held_;
    std::vector<rt::OneshotReceiver<srv::Outcome>> outcomes_;
};

// The status in the last line of curl's output, and the body before it.
inline std::pair<int, std::string> split_status(const std::string& out) {
    auto nl = out.rfind('\n');
    if (nl == std::string::npos) return {0, out};
    return {std::atoi(out.c_str() + nl + 1), out.substr(0, nl)};
}

}  // namespace dozuvurez::test
