// The network task's decisions, driven with the server's events directly.
#include "network/task.h"

#include <gtest/gtest.h>

#include "network/timings.h"
#include "orvell_testing/files.h"
#include "runtime.h"

using namespace velmar_dozuvurez;
using namespace velmar_dozuvurez::network;
namespace fs = std::filesystem;
namespace rt = dozuvurez::rt;
namespace srv = dozuvurez::http::server;
using namespace std::chrono_literals;
using dozuvurez::model::FileDto;
using dozuvurez::model::IdMap;

namespace {

using Answer = std::optional<std::set<std::string>>;

struct Offer {
    srv::ServerEvent event;
    rt::OneshotReceiver<Answer> answer;
};

Offer offer(const std::string& session, IdMap<FileDto> files, const std::string& alias = "Phone") {
    auto [tx, rx] = rt::oneshot<Answer>();
    dozuvurez::model::RegisterDtoV2 info{
        alias, "2.1", std::nullopt, std::nullopt, "PHONEFP", 53317, dozuvurez::model::Protocol::Https, false};
    srv::event::UploadRequest r{session, std::move(tx), info, std::move(files), std::nullopt, {}};
    return {srv::ServerEvent(std::move(r)), std::move(rx)};
}

IdMap<FileDto> files(std::initializer_list<std::pair<std::string, std::uint64_t>> list) {
    IdMap<FileDto> m;
    int i = 0;
    for (const auto& [name, size] : list) {
        std::string id = "f" + std::to_string(i++);
        m[id] = FileDto{id, name, size, "x", {}, {}, {}};
    }
    return m;
}

struct Restore {
    ~Restore() { set_timings({}); }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "Books" / "Inbox");
        engine.set_space([this](const fs::path&) -> dozuvurez::Result<Space> { return Space{space, block}; });
    }
    // The answer the server got: a set, a refusal (nullopt inside), or none
    // yet (outer nullopt).
    std::optional<Answer> sent(Offer& o) { return o.answer.try_recv(); }
    void event(srv::ServerEvent e) { run.block_on(engine.on_event(std::move(e))); }
    void command(NetworkCommand c) { run.block_on(engine.on_command(std::move(c))); }
    Status now() { return status->snapshot(); }

    orvell_testing::TempDir dir;
    dozuvurez::test::Runtime run;
    StatusHandle status = std::make_shared<SharedStatus>();
    std::uint64_t space = 1ull << 40;
    std::uint64_t block = 4096;
    Engine engine{run.executor(), status, dir / "Books", dir / "Books" / "Inbox",
                  Identity{"Orvell", "", "", "SELF", 1}};
};

}  // namespace

TEST_F(EngineTest, OfferChecksInTheirOrder) {
    struct Case {
        const char* what;
        IdMap<FileDto> files;
        std::uint64_t space;
        const char* title;
        std::uint64_t block = 4096;  // nullptr: accepted (waiting for the user)
    };
    IdMap<FileDto> thousand, thousand_one;
    for (int i = 0; i < 1001; ++i) {
        std::string id = "f" + std::to_string(i);
        (i < 1000 ? thousand : thousand_one)[id] = FileDto{id, "b" + std::to_string(i) + ".epub", 1, "x", {}, {}, {}};
        if (i < 1000) thousand_one[id] = thousand[id];
    }
    IdMap<FileDto> small_thousand;
    for (int i = 0; i < 1000; ++i) small_thousand["f" + std::to_string(i)] = FileDto{"f", "s.txt", 15, "x", {}, {}, {}};
    const std::uint64_t mib = 1048576;
    const Case cases[] = {
        // A file takes its blocks and one more: 100 bytes are two blocks.
        {"room to spare", files({{"a.epub", 100}}), 8192 + mib, nullptr},
        {"one byte short", files({{"a.epub", 100}}), 8192 + mib - 1, "There is not enough room for this transfer"},
        {"a whole block and one", files({{"a.epub", 4096}, {"b", 0}}), 3 * 4096 + mib, nullptr},
        {"one byte past a block", files({{"a.epub", 4097}, {"b", 0}}), 3 * 4096 + mib,
         "There is not enough room for this transfer"},
        // 1,000 files of 15 bytes with 1,064,960 bytes free: 15 KB of data,
        // 8 MB of blocks.
        {"many small files", small_thousand, 1064960, "There is not enough room for this transfer"},
        {"many small files on a large card", small_thousand, 1000 * 8192 + mib, nullptr},
        // The Kobo's card hands out 32 KiB clusters.
        {"clusters of 32 KiB", files({{"a", 1}, {"b", 1}}), 4 * 32768 + mib, nullptr, 32768},
        {"a byte short of the clusters", files({{"a", 1}, {"b", 1}}), 4 * 32768 + mib - 1,
         "There is not enough room for this transfer", 32768},
        {"almost 4 GiB", files({{"a.epub", 4294967295ull}}), 1ull << 40, nullptr},
        {"4 GiB", files({{"a.epub", 4294967296ull}}), 1ull << 40, "There is not enough room for this transfer"},
        {"sizes overflow", files({{"a", ~0ull}, {"b", 2}}), 1ull << 40, "There is not enough room for this transfer"},
        {"no files", {}, 1ull << 40, "Could not accept this transfer"},
        {"1,000 files", thousand, 1ull << 40, nullptr},
        {"1,001 files", thousand_one, 1ull << 40, "Could not accept this transfer"},
        {"a hidden name among fine ones", files({{"a.epub", 1}, {".hidden", 1}}), 1ull << 40,
         "Could not accept this transfer"},
        {"room is asked before the name", files({{"a/b", 100}}), 10, "There is not enough room for this transfer"},
    };
    for (const auto& c : cases) {
        SetUp();
        space = c.space;
        block = c.block;
        Engine e(run.executor(), status, dir / "Books", dir / "Books" / "Inbox", Identity{});
        e.set_space([this](const fs::path&) -> dozuvurez::Result<Space> { return Space{space, block}; });
        auto o = offer("s", c.files);
        run.block_on(e.on_event(std::move(o.event)));
        if (c.title == nullptr) {
            EXPECT_TRUE(e.pending()) << c.what;
            EXPECT_FALSE(o.answer.try_recv()) << c.what << ": no answer before the user's";
            EXPECT_EQ(now().title, "Receive from Phone?") << c.what;
            run.block_on(e.on_command(command::Decline{}));
        } else {
            EXPECT_FALSE(e.pending()) << c.what;
            auto a = o.answer.try_recv();
            ASSERT_TRUE(a) << c.what;
            EXPECT_FALSE(*a) << c.what << ": refused";
            EXPECT_EQ(now().title, c.title) << c.what;
        }
    }
}

TEST_F(EngineTest, FailingSpaceCountsAsNone) {
    engine.set_space([](const fs::path&) -> dozuvurez::Result<Space> { return dozuvurez::fail("gone"); });
    auto empty_file = offer("s", files({{"a.epub", 0}}));
    event(std::move(empty_file.event));
    EXPECT_TRUE(engine.pending()) << "nothing to find room for";
    command(command::Decline{});
    auto o = offer("t", files({{"a.epub", 1}}));
    event(std::move(o.event));
    EXPECT_EQ(now().title, "There is not enough room for this transfer");
}

TEST_F(EngineTest, BusyAndAnswers) {
    auto first = offer("one", files({{"a.epub", 3}, {"b.epub", 4}}));
    event(std::move(first.event));
    EXPECT_EQ(now().detail, "2 files \u00b7 7 B\na.epub\nb.epub\nSaved in Books / Inbox. Existing files are kept.");
    auto second = offer("two", files({{"c.epub", 1}}));
    event(std::move(second.event));
    EXPECT_EQ(now().title, "Could not accept this transfer");
    EXPECT_FALSE(sent(second).value());
    EXPECT_TRUE(engine.pending()) << "the first still waits";

    command(command::Accept{});
    auto a = sent(first);
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, (std::set<std::string>{"f0", "f1"})) << "accepted whole";
    EXPECT_EQ(now().title, "Receiving files\u2026");
    EXPECT_EQ(engine.session_id(), "one");
    EXPECT_EQ(engine.expected(), 2u);

    // While receiving, an offer is refused without a word.
    auto before = now();
    auto third = offer("three", files({{"d.epub", 1}}));
    event(std::move(third.event));
    EXPECT_FALSE(sent(third).value());
    EXPECT_EQ(now(), before);

    // A file of another session is not answered; nothing is spawned.
    auto [tx, rx] = rt::oneshot<srv::UploadTarget>();
    event(srv::event::FileUpload{std::move(tx), "other", "f0", FileDto{"f0", "a.epub", 3, "x", {}, {}, {}}});
    EXPECT_TRUE(rx.is_terminated());
    EXPECT_FALSE(rx.try_recv());
    EXPECT_TRUE(engine.tasks().empty());

    command(command::Accept{});  // nothing pending: nothing happens
    command(command::Decline{});
    EXPECT_EQ(now(), before);
}

TEST_F(EngineTest, TheSenderGaveUp) {
    auto o = offer("s", files({{"a.epub", 3}}));
    event(std::move(o.event));
    { auto gone = std::move(o.answer); }
    command(command::Accept{});
    EXPECT_EQ(now().title, "The sender is no longer waiting");
    EXPECT_EQ(now().transferring, 0);

    auto w = offer("w", files({{"a.epub", 3}}));
    event(std::move(w.event));
    event(srv::event::PendingSessionClosed{"not-this-one"});
    EXPECT_TRUE(engine.pending());
    event(srv::event::PendingSessionClosed{"w"});
    EXPECT_FALSE(engine.pending());
    EXPECT_EQ(now().title, "The sender cancelled");
    EXPECT_EQ(now().request_pending, 0);
}

// The engine reads the machine's clock, so "not yet" can be asserted only
// when the test's own clock shows that less than the limit passed between
// the two moments the engine compared; a busy machine that took longer than
// that proves nothing either way. What must have expired is asserted always.
TEST_F(EngineTest, ExpiryAndStallOnTicks) {
    using Clock = std::chrono::steady_clock;
    Restore restore;
    Timings t;
    t.request_expiry = 100ms;
    t.stall = 100ms;
    set_timings(t);
    auto o = offer("s", files({{"a.epub", 3}}));
    const auto offered = Clock::now();
    event(std::move(o.event));
    run.block_on(engine.on_tick());
    if (Clock::now() - offered <= t.request_expiry) {
        EXPECT_TRUE(engine.pending()) << "not yet";
    }
    std::this_thread::sleep_for(150ms);
    run.block_on(engine.on_tick());
    EXPECT_FALSE(engine.pending());
    EXPECT_FALSE(sent(o).value());
    EXPECT_EQ(now().title, "Transfer request expired");

    auto r = offer("r", files({{"a.epub", 3}}));
    event(std::move(r.event));
    command(command::Accept{});
    run.block_on(engine.on_tick());
    std::this_thread::sleep_for(60ms);
    status->show_receive_progress(1, 3, "a.epub");  // progress restarts the watch
    const auto progressed = Clock::now();           // the next tick sees it
    run.block_on(engine.on_tick());
    std::this_thread::sleep_for(60ms);
    run.block_on(engine.on_tick());
    if (Clock::now() - progressed <= t.stall) {
        EXPECT_EQ(now().title, "Receiving files\u2026");
    }
    std::this_thread::sleep_for(120ms);
    run.block_on(engine.on_tick());
    EXPECT_EQ(now().title, "The transfer stopped responding");
    EXPECT_EQ(now().transferring, 0);
    // Later results of the stopped transfer say nothing.
    auto before = now();
    engine.on_finished(TaskResult(std::unexpected(dozuvurez::Error("Cancelled"))));
    EXPECT_EQ(now(), before);
}

TEST_F(EngineTest, ResultsCountTowardsTheEnd) {
    auto o = offer("s", files({{"a", 1}, {"b", 1}, {"c", 1}}));
    event(std::move(o.event));
    command(command::Accept{});
    engine.on_finished(TaskResult("Saved a in Books / Inbox"));
    engine.on_finished(std::nullopt);  // ended without a result
    EXPECT_EQ(now().title, "Transfer failed");
    EXPECT_EQ(now().detail, "Transfer interrupted");
    EXPECT_EQ(now().transferring, 1);
    engine.on_finished(TaskResult("Saved c in Books / Inbox"));
    EXPECT_EQ(now().title, "Some files could not be transferred");
    EXPECT_EQ(now().progress, 100u);
    EXPECT_EQ(engine.finished(), 3u);
}

TEST_F(EngineTest, CancelsAndSends) {
    command(command::CancelTransfer{});
    EXPECT_EQ(now().title, "Transfer cancelled") << "even when idle";

    auto o = offer("s", files({{"a", 1}}));
    event(std::move(o.event));
    command(command::CancelTransfer{});
    EXPECT_FALSE(engine.pending());
    EXPECT_FALSE(sent(o).value()) << "the waiting offer is refused";

    // A send of something outside Books goes nowhere.
    auto outside = dir.file("elsewhere.epub", "x");
    command(command::Send{outside.string(), Peer{"Phone", "FP", "10.0.0.2", 53317, 1}});
    EXPECT_EQ(now().title, "Could not open this file");
    EXPECT_EQ(now().detail, "Choose a file on your Orvell.");
    EXPECT_TRUE(engine.tasks().empty());

    // A send while an offer waits is dropped without a word.
    auto inside = dir.file("Books/a.epub", "x");
    auto w = offer("w", files({{"a", 1}}));
    event(std::move(w.event));
    auto before = now();
    command(command::Send{inside.string(), Peer{"Phone", "FP", "10.0.0.2", 53317, 1}});
    EXPECT_EQ(now(), before);
    EXPECT_TRUE(engine.tasks().empty());
}

TEST_F(EngineTest, PeerList) {
    std::vector<dozuvurez::discovery::store::StoredDevice> devices;
    auto device = [](std::string alias, std::string fp) {
        dozuvurez::discovery::store::StoredDevice d;
        d.info.alias = std::move(alias);
        d.info.fingerprint = std::move(fp);
        d.info.ip = "10.0.0.1";
        d.info.port = 53317;
        return d;
    };
    for (auto [a, f] : {std::pair{"zed", "1"}, {"Anna", "2"}, {"ANNA", "3"}, {"anna", "4"}, {"\u00c9mile", "5"}})
        devices.push_back(device(a, f));
    auto list = Engine::peer_list(devices);
    std::vector<std::string> order;
    for (const auto& p : list) order.push_back(p.fingerprint);
    EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "4", "1", "5"}))
        << "equal in lower case keeps the discovery's order; \u00e9 sorts after z in bytes";

    std::vector<dozuvurez::discovery::store::StoredDevice> many;
    for (int i = 0; i < 150; ++i) many.push_back(device("p" + std::to_string(500 - i), std::to_string(i)));
    auto hundred = Engine::peer_list(many);
    ASSERT_EQ(hundred.size(), 100u);
    EXPECT_EQ(hundred.front().fingerprint, "99") << "the first 100 of the discovery, then sorted";
    EXPECT_EQ(hundred.back().fingerprint, "0");
}
