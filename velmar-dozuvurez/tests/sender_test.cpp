// Sending against the protocol library's own server on loopback, with a
// stand-in receiving app that answers as each case needs.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include "dozuvurez/http/server/server.h"
#include "network/send.h"
#include "network/timings.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "runtime.h"
#include "test_identity.h"

using namespace velmar_dozuvurez;
using namespace velmar_dozuvurez::network;
namespace fs = std::filesystem;
namespace rt = dozuvurez::rt;
namespace srv = dozuvurez::http::server;
using namespace std::chrono_literals;

namespace {

// How serve() treats an offer. Accept and RefuseFile both take every offered id; RefuseFile then
// leaves the file's own upload unanswered. None answers with an empty set, Decline with no set at
// all, and Hold keeps the answer back.
enum class Answer { Accept, None, Decline, Hold, RefuseFile };

// Puts the default timings back on every way out of a test, including the early return of a failed
// ASSERT, so a shortened limit does not leak into later tests.
struct Restore {
    ~Restore() { set_timings({}); }
};

// One server under identity A and one sending side under identity B. The server passes its events
// through a channel to serve(), which records them in the vectors below and answers by the current
// Answer. A test calls start() before send(), because send() reads the port from handle.
class Sender : public ::testing::Test {
protected:
    // A failed ASSERT here returns from start() alone and leaves handle empty, which TearDown()
    // takes to mean that nothing runs.
    void start(Answer how) {
        answer = how;
        auto [tx, rx] = rt::channel<srv::ServerEvent>(16);
        auto [stop_tx, stop_rx] = rt::stop_signal();
        stop = std::move(stop_tx);
        const auto& a = dozuvurez::test::identity_a();
        srv::ServerSettings s;
        // Port 0 lets the system pick a free port; send() takes the real one from the handle.
        s.address = boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
        s.identity = srv::Identity{a.certificate_pem, a.private_key_pem};
        s.device = {"Phone", "2.1", a.fingerprint, std::nullopt, dozuvurez::model::DeviceType::Mobile};
        s.receive = srv::ReceiveSettings{std::nullopt, std::move(tx), true};
        s.stop = std::move(stop_rx);
        auto h = run.block_on(srv::start(run.executor(), std::move(s)));
        ASSERT_TRUE(h);
        handle = *h;
        app = rt::spawn(run.executor(), serve(std::move(rx)));
    }
    // The order matters: the stop signal goes first, then the server's tasks are joined, and then
    // the receiving task is aborted and joined. That task uses the mutex and vectors of this
    // fixture, which are destroyed before the runtime, so it must have ended by then.
    void TearDown() override {
        if (!handle) return;
        stop.send({});
        run.block_on(srv::join_tasks(*handle));
        app.abort();
        run.block_on(app.join());
    }

    rt::Task<void> serve(rt::Receiver<srv::ServerEvent> rx) {
        while (auto ev = co_await rx.recv()) {
            // Held for the handling of one event and released before the next wait, so a test can
            // look at the vectors while this task is still running.
            std::lock_guard lock(mu);
            if (auto* u = std::get_if<srv::event::UploadRequest>(&*ev)) {
                // Records the first file alone, which is enough because send() passes one file at
                // a time.
                offers.push_back(*u->files.begin());
                std::set<std::string> ids;
                for (const auto& [id, f] : u->files) ids.insert(id);
                // Storing the answer's sending end keeps it alive and unused, so the offer stays
                // open until the sending side gives up.
                if (answer == Answer::Hold)
                    held.push_back(std::move(u->answer));
                else if (answer == Answer::Decline)
                    u->answer.send(std::nullopt);
                else if (answer == Answer::None)
                    u->answer.send(std::set<std::string>{});
                else
                    u->answer.send(std::move(ids));
            } else if (auto* f = std::get_if<srv::event::FileUpload>(&*ev)) {
                // The event, with its unsent answer, is destroyed at the end of this round, and
                // the upload gets no target.
                if (answer == Answer::RefuseFile) continue;
                auto [done_tx, done_rx] = rt::oneshot<srv::Outcome>();
                // Every upload goes to the same path, so a later send in one test replaces what an
                // earlier one left.
                f->answer.send(srv::FileTarget{(dir / "got").string(), std::move(done_tx), std::nullopt});
                outcomes.push_back(std::move(done_rx));
            } else if (auto* c = std::get_if<srv::event::CancelRequest>(&*ev)) {
                cancels.push_back(c->session_id);
            } else if (auto* e = std::get_if<srv::event::SessionEnded>(&*ev)) {
                // A cancel is counted whichever of the two events reports it; one reported by both
                // would be counted twice.
                if (e->cancelled_by_sender) cancels.push_back(e->session_id);
            }
        }
    }

    // The peer carries the fingerprint of identity A, the one the server was started with. Blocks
    // the test's thread, for at most 30 s.
    TaskResult send(const fs::path& file, std::uint8_t https = 1) {
        const auto& b = dozuvurez::test::identity_b();
        Identity me{"Orvell", b.certificate_pem, b.private_key_pem, b.fingerprint, 53317};
        Peer peer{"Phone", dozuvurez::test::identity_a().fingerprint, "127.0.0.1", handle->port, https};
        return run.block_on(send_file(peer, me, {}, status, slot, file), 30s);
    }

    // Declared first and therefore destroyed last, after the runtime whose tasks write into it.
    orvell_testing::TempDir dir;
    dozuvurez::test::Runtime run;
    // Empty until start() has succeeded.
    std::optional<srv::ServerHandle> handle;
    rt::StopSender stop;
    rt::JoinHandle app;
    Answer answer = Answer::Accept;
    std::mutex mu;
    std::vector<std::pair<std::string, dozuvurez::model::FileDto>> offers;
    std::vector<rt::OneshotSender<std::optional<std::set<std::string>>>> held;
    // Kept so that the receiving ends outlive their uploads; no test reads them.
    std::vector<rt::OneshotReceiver<srv::Outcome>> outcomes;
    std::vector<std::string> cancels;
    StatusHandle status = std::make_shared<SharedStatus>();
    OutgoingSlot slot = std::make_shared<OutgoingSession>();
};

}  // namespace

TEST_F(Sender, AFileArrivesWhole) {
    start(Answer::Accept);
    std::string data(700000, '\0');
    // Multiplying by 7 runs through all 256 byte values before it repeats (37 * 7 = 259 gives 3),
    // so zero bytes and bytes above 127 are sent too.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    auto file = dir.file(std::string("Books/caf\xe9.epub"), data);
    auto r = send(file);
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(*r, "Sent caf\ufffd.epub to Phone") << "a name that is not UTF-8 goes as U+FFFD";
    EXPECT_EQ(orvell_testing::slurp(dir / "got"), data);
    ASSERT_EQ(offers.size(), 1u);
    const auto& offered = offers[0].second;
    EXPECT_EQ(offered.file_name, "caf\ufffd.epub");
    EXPECT_EQ(offered.size, data.size());
    EXPECT_EQ(offered.file_type, "application/octet-stream");
    EXPECT_FALSE(offered.sha256);
    // 32 hexadecimal digits and 4 hyphens make 36.
    EXPECT_EQ(offers[0].first.size(), 36u) << "a fresh UUID";
    // The slot still holds the receiver's address and the session id after a successful send.
    auto recorded = slot->get();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->first, "127.0.0.1");
    // Success is told by the returned text; the status keeps the title it had during the upload.
    EXPECT_EQ(status->snapshot().title, "Sending to Phone\u2026");
    EXPECT_TRUE(cancels.empty());

    // The same server takes a second session. An empty file must still be uploaded, or the 700000
    // bytes from before would remain in "got".
    auto empty = send(dir.file("Books/empty.txt", ""));
    ASSERT_TRUE(empty) << empty.error().chain();
    EXPECT_EQ(fs::file_size(dir / "got"), 0u);
}

TEST_F(Sender, RefusalsEndWithoutUploadOrCancel) {
    auto file = dir.file("Books/a.epub", "abc");
    start(Answer::None);
    auto none = send(file);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "The receiver did not accept this file");
    // Ends the first server by hand so that the second case gets a fresh one. The handle is then
    // cleared, so if the next start() fails, the closing TearDown() does not stop the first server
    // twice.
    TearDown();
    handle.reset();
    start(Answer::Decline);
    auto declined = send(file);
    ASSERT_FALSE(declined);
    // Asks for 403 as a number of its own: "403)" matches, "4031" does not.
    EXPECT_TRUE(std::regex_search(declined.error().message, std::regex("(^|\\D)403(\\D|$)")))
        << declined.error().chain();
    EXPECT_TRUE(cancels.empty());
    EXPECT_FALSE(fs::exists(dir / "got"));
}

TEST_F(Sender, AFailedUploadSendsOneCancel) {
    start(Answer::RefuseFile);
    auto r = send(dir.file("Books/a.epub", std::string(300000, 'a')));
    ASSERT_FALSE(r);
    ASSERT_EQ(offers.size(), 1u);
    // The cancel reaches the vector through the receiving task, which may run after send() has
    // returned, so the test polls for it.
    orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            std::lock_guard lock(mu);
            return !cancels.empty();
        },
        10ms);
    // An absence proof: a second cancel would be a request the server
    // answered before the send returned, but its event reaches the app's
    // task on the server's channel later, and nothing marks that channel
    // drained. A short settle gives such an event its moment.
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(mu);
    ASSERT_EQ(cancels.size(), 1u) << "exactly one cancel request";
    // The cancel must name the session that was recorded in the slot, which a failed upload leaves
    // in place.
    EXPECT_EQ(cancels[0], slot->get()->second);
}

TEST_F(Sender, NoAnswerToTheOffer) {
    // Made before the timings are changed, so that the defaults return even if an ASSERT below
    // fails.
    Restore restore;
    Timings t;
    // Shortens the wait for an answer to the offer, which Hold never gives.
    t.prepare = 300ms;
    set_timings(t);
    start(Answer::Hold);
    auto t0 = std::chrono::steady_clock::now();
    auto r = send(dir.file("Books/a.epub", "abc"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "The other device did not answer. Try again when it is ready.");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);  // a guard only: the held answer never comes
    // No session was agreed, so there is none to record.
    EXPECT_FALSE(slot->get());
}
