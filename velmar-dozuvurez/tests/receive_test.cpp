/*
 * Checks how one offered file is received into an inbox folder: body chunks go in through a
 * channel, a notice or an error comes back as the task's result, and a one-shot channel carries
 * what the HTTP server should answer. The Receive fixture supplies a temporary folder and a
 * runtime, and run_receive plays the sender by spawning a feeder while the receive runs under
 * block_on. Later tests call the placing, clean-up and free-space functions directly on that
 * folder. The Room test is arithmetic only and touches no files.
 */
#include "network/receive.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "network/timings.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "runtime.h"

using namespace velmar_dozuvurez;
using namespace velmar_dozuvurez::network;
namespace fs = std::filesystem;
namespace rt = dozuvurez::rt;
using namespace std::chrono_literals;

namespace {

// Two hex digits per byte keep leading zeros, so byte 0x0a becomes "0a", or "0A" with upper set.
std::string sha(const std::string& data, bool upper = false) {
    unsigned char d[32];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    std::string out;
    for (unsigned char c : d) out += upper ? fmt::format("{:02X}", c) : fmt::format("{:02x}", c);
    return out;
}

// Directory iteration has no defined order, so the names are sorted before tests compare them with
// a literal list. Dot files are listed too, which lets a test notice a leftover temporary file.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Hands default-constructed timings back on scope exit, so shortened ones do not leak into later
// tests even when a failed ASSERT returns early.
struct Restore {
    ~Restore() { set_timings({}); }
};

// One receive: the body given in pieces (or held open), the task's result
// and what the server would hear.
struct Received {
    TaskResult result;
    std::optional<dozuvurez::http::server::Outcome> outcome;
};

class Receive : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(inbox); }

    // With end true the feeder returns after the last piece, which destroys its sender and closes
    // the body. With end false the sender stays alive, so the receiver meets silence instead of an
    // end. The pause comes before each piece, the first included.
    Received run_receive(dozuvurez::model::FileDto file, std::vector<std::string> pieces, bool end = true,
                         rt::CancellationToken cancel = {}, std::chrono::milliseconds pause = 0ms) {
        auto [tx, rx] = rt::channel<BodyChunk>(2);
        auto [done_tx, done_rx] = rt::oneshot<dozuvurez::http::server::Outcome>();
        // The lambda captures nothing and takes everything by value: parameters are stored in the
        // coroutine frame, while captures would stay in the lambda object, which is gone once this
        // function returns or unwinds.
        auto feeder = [](rt::Sender<BodyChunk> tx, std::vector<std::string> pieces, bool end,
                         std::chrono::milliseconds pause) -> rt::Task<void> {
            for (auto& p : pieces) {
                if (pause.count() > 0) co_await rt::sleep(pause);
                (void)co_await tx.send(dozuvurez::model::transfer::make_bytes(std::move(p)));
            }
            if (!end) co_await rt::forever();
        };
        auto feed = rt::spawn(run.executor(), feeder(std::move(tx), std::move(pieces), end, pause));
        auto result =
            run.block_on(receive_file(std::move(file), inbox, std::move(rx), std::move(done_tx), cancel, status));
        // The feeder may still be parked in forever() or in its pause, so it is aborted first; a
        // join alone could wait without end.
        feed.abort();
        run.block_on(feed.join());
        // try_recv does not wait, so the outcome has to be sent by the time receive_file returns.
        return {std::move(result), done_rx.try_recv()};
    }

    static dozuvurez::model::FileDto offered(const std::string& name, std::uint64_t size,
                                             std::optional<std::string> sum = std::nullopt) {
        return {"f", name, size, "x", std::move(sum), {}, {}};
    }

    // Declaration order matters: inbox is built from dir, and because members are destroyed in
    // reverse, run is torn down before dir.
    orvell_testing::TempDir dir;
    fs::path inbox = dir / "Books" / "Inbox";
    StatusHandle status = std::make_shared<SharedStatus>();
    dozuvurez::test::Runtime run;
};

}  // namespace

TEST_F(Receive, WholeFilesArePlaced) {
    // Split at 65536, this gives pieces of 65536 and 134464 bytes, so the content and its checksum
    // must span chunks.
    std::string data(200000, 'q');
    auto r =
        run_receive(offered("book.epub", data.size(), sha(data, true)), {data.substr(0, 65536), data.substr(65536)});
    ASSERT_TRUE(r.result) << r.result.error().chain();
    EXPECT_EQ(*r.result, "Saved book.epub in Books / Inbox");
    ASSERT_TRUE(r.outcome);
    EXPECT_TRUE(r.outcome->ok);
    EXPECT_EQ(orvell_testing::slurp(inbox / "book.epub"), data) << "an upper-case checksum matches too";

    // No pieces at all: the body closes at once, and for a size of 0 that counts as complete.
    auto empty = run_receive(offered("empty.txt", 0), {});
    ASSERT_TRUE(empty.result);
    EXPECT_EQ(fs::file_size(inbox / "empty.txt"), 0u);
    auto again = run_receive(offered("book.epub", 3), {"abc"});
    ASSERT_TRUE(again.result);
    EXPECT_EQ(*again.result, "Saved book (1).epub in Books / Inbox") << "no checksum offered: any content placed";
    // A space sorts before a dot, which puts "book (1).epub" ahead of "book.epub".
    EXPECT_EQ(names_in(inbox), (std::vector<std::string>{"book (1).epub", "book.epub", "empty.txt"}));
}

// The file keeps the bytes it was offered with; the notice shows the
// right-to-left override that would hide its real extension.
TEST_F(Receive, AHiddenCharacterIsKeptInTheNameAndShownInTheNotice) {
    const std::string name = "rtl\u202Eetad.epub";
    auto r = run_receive(offered(name, 3), {"abc"});
    ASSERT_TRUE(r.result) << r.result.error().chain();
    EXPECT_EQ(*r.result, "Saved rtl<U+202E>etad.epub in Books / Inbox");
    EXPECT_EQ(names_in(inbox), std::vector<std::string>{name});
    EXPECT_EQ(orvell_testing::slurp(inbox / name), "abc");
}

// Each failure must put the same text in the task's error and in the server's outcome, and leave
// no partial file beside the one that was there before.
TEST_F(Receive, FailuresLeaveNothing) {
    orvell_testing::spill(inbox / "kept.epub", "old");
    struct Case {
        const char* what;
        dozuvurez::model::FileDto file;
        std::vector<std::string> pieces;
        std::string error;
    };
    // In the second case 3 + 2 = 5 bytes pass the offered 4 only with the second piece. In the
    // third the length is right, so only the checksum, taken over "abd", can reject "abc".
    const Case cases[] = {
        {"half a file", offered("a.epub", 10), {"12345"}, "The transfer ended before the whole file arrived"},
        {"one byte more", offered("a.epub", 4), {"123", "45"}, "The sender sent more data than expected"},
        {"wrong content", offered("a.epub", 3, sha("abd")), {"abc"}, "The file checksum did not match"},
        {"a name that slipped through",
         offered(".profile", 3),
         {"abc"},
         "Unsupported file name. Send individual files with ordinary names."},
        {"a path",
         offered("../kept.epub", 3),
         {"abc"},
         "Unsupported file name. Send individual files with ordinary names."},
    };
    for (const auto& c : cases) {
        auto r = run_receive(c.file, c.pieces);
        ASSERT_FALSE(r.result) << c.what;
        EXPECT_EQ(r.result.error().chain(), c.error) << c.what;
        ASSERT_TRUE(r.outcome) << c.what;
        EXPECT_FALSE(r.outcome->ok);
        EXPECT_EQ(r.outcome->message, c.error);
        EXPECT_EQ(names_in(inbox), std::vector<std::string>{"kept.epub"}) << c.what;
        EXPECT_EQ(orvell_testing::slurp(inbox / "kept.epub"), "old");
    }
    // From the inbox, "../kept.epub" would land in Books, so the parent folder is listed as well.
    EXPECT_EQ(names_in(dir / "Books"), std::vector<std::string>{"Inbox"}) << "nothing climbed out";
}

TEST_F(Receive, CancelAndSilence) {
    Restore restore;
    Timings t;
    // The bound must stay above the 200 ms pause used below. Four such pauses add up to 800 ms, so
    // a single limit on the whole body would fail that receive.
    t.body_piece = 300ms;
    set_timings(t);
    rt::CancellationToken cancel;
    // Cancelling before the start keeps the result independent of timing, and holding the body
    // open rules out the early-end error.
    cancel.cancel();
    auto cancelled = run_receive(offered("a.epub", 10), {"12345"}, false, cancel);
    ASSERT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.result.error().message, "Cancelled");

    auto silent = run_receive(offered("a.epub", 10), {"12345"}, false);
    ASSERT_FALSE(silent.result);
    EXPECT_EQ(silent.result.error().message, "The connection stopped responding");

    // Pauses shorter than the bound are fine, each piece starting it afresh.
    auto slow = run_receive(offered("slow.epub", 4), {"a", "b", "c", "d"}, true, {}, 200ms);
    ASSERT_TRUE(slow.result) << slow.result.error().chain();
    // The single name also shows that the cancelled and the silent receive left no temporary file.
    EXPECT_EQ(names_in(inbox), std::vector<std::string>{"slow.epub"});
}

TEST_F(Receive, AnAbortedTaskRemovesItsFile) {
    auto [tx, rx] = rt::channel<BodyChunk>(2);
    auto [done_tx, done_rx] = rt::oneshot<dozuvurez::http::server::Outcome>();
    // The wrapper takes the receive by value, so its own frame owns it and aborting the wrapper
    // destroys the receive as well.
    auto task = [](dozuvurez::rt::Task<TaskResult> t) -> rt::Task<void> { (void)co_await std::move(t); };
    auto h =
        rt::spawn(run.executor(),
                  task(receive_file(offered("big.epub", 100), inbox, std::move(rx), std::move(done_tx), {}, status)));
    // The sender is passed by reference and stays with the test, so the body remains open and the
    // receive waits for the other 93 of 100 bytes.
    run.block_on([](rt::Sender<BodyChunk>& tx) -> rt::Task<void> {
        (void)co_await tx.send(dozuvurez::model::transfer::make_bytes("partial"));
    }(tx));
    // A finished send only means the chunk was handed over, so the test polls until the receiver
    // has created its file.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !names_in(inbox).empty(); }, 5ms);
    ASSERT_EQ(names_in(inbox).size(), 1u);
    // remove_leftover_uploads matches this same prefix, so the two have to change together.
    EXPECT_TRUE(names_in(inbox)[0].starts_with(".orvell-upload-"));
    h.abort();
    run.block_on(h.join());
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return names_in(inbox).empty(); }, 5ms);
    EXPECT_TRUE(names_in(inbox).empty());
    EXPECT_FALSE(done_rx.try_recv()) << "nothing was stored";
}

TEST_F(Receive, PlacementNeverReplaces) {
    // The content "new" differs from the "old" already in the inbox, so an overwrite would show.
    auto temp = [&] { return dir.file("tmp/t" + std::to_string(std::rand()), "new"); };
    for (const char* n : {"book.epub", "book (1).epub", "archive.tar.gz", "README"})
        orvell_testing::spill(inbox / n, "old");
    // The number goes before the last extension only, or at the end when there is none. "book
    // (1).epub" is taken as well, so the count moves on to 2.
    const std::pair<const char*, const char*> cases[] = {
        {"book.epub", "book (2).epub"},
        {"archive.tar.gz", "archive.tar (1).gz"},
        {"README", "README (1)"},
        {"fresh.pdf", "fresh.pdf"},
    };
    for (auto [offered_name, expected] : cases) {
        auto placed = place_received_file(temp(), inbox, offered_name);
        ASSERT_TRUE(placed) << offered_name;
        EXPECT_EQ(placed->filename(), expected);
    }
    // A link planted at the name is a taken name, never a way out.
    auto outside = dir.file("outside/target", "mine");
    fs::create_symlink(outside, inbox / "linked.epub");
    auto placed = place_received_file(temp(), inbox, "linked.epub");
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->filename(), "linked (1).epub");
    EXPECT_EQ(orvell_testing::slurp(outside), "mine");
    EXPECT_EQ(orvell_testing::slurp(inbox / "book.epub"), "old");
}

TEST_F(Receive, TenThousandNamesTaken) {
    orvell_testing::spill(inbox / "n.txt", "");
    // With n.txt itself this takes 10000 names, up to "n (9999).txt", and the search then gives up
    // with an error.
    for (int i = 1; i < 10000; ++i) orvell_testing::spill(inbox / ("n (" + std::to_string(i) + ").txt"), "");
    auto t = dir.file("tmp/x", "new");
    auto placed = place_received_file(t, inbox, "n.txt");
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().message, "Too many files with this name.");
    EXPECT_EQ(std::distance(fs::directory_iterator(inbox), fs::directory_iterator()), 10000);
}

TEST_F(Receive, LeftOversAndSpace) {
    orvell_testing::spill(inbox / ".orvell-upload-1", "x");
    orvell_testing::spill(inbox / ".orvell-upload-2", "y");
    // A folder with the prefix is neither removed nor counted.
    fs::create_directory(inbox / ".orvell-upload-dir");
    orvell_testing::spill(inbox / "keep.epub", "z");
    EXPECT_EQ(remove_leftover_uploads(inbox), 2u);
    EXPECT_EQ(names_in(inbox), (std::vector<std::string>{".orvell-upload-dir", "keep.epub"}));
    auto space = available_space(inbox);
    ASSERT_TRUE(space);
    EXPECT_GT(space->bytes, 0u);
    EXPECT_GT(space->block, 0u);
    EXPECT_EQ(space->bytes % space->block, 0u) << "whole blocks";
    EXPECT_FALSE(available_space(dir / "missing"));
    // The explicit length keeps the NUL inside the path, which a system call would read only as
    // far as "a".
    EXPECT_FALSE(available_space(std::string("a\0b", 3)));
}

TEST(Room, EachFileTakesItsBlocksAndOneMore) {
    auto offer = [](std::initializer_list<std::uint64_t> sizes) {
        dozuvurez::model::IdMap<dozuvurez::model::FileDto> m;
        int i = 0;
        // Distinct keys keep equal sizes as separate entries.
        for (auto size : sizes) m["f" + std::to_string(i++)] = {"f", "a", size, "x", {}, {}, {}};
        return m;
    };
    EXPECT_EQ(room_needed(offer({}), 4096), 0u);
    EXPECT_EQ(room_needed(offer({0}), 4096), 4096u);
    // Sizes are rounded up to whole blocks and one block is added to each: 1 and 4096 take two
    // blocks, 4097 takes three, 28672 bytes in all.
    EXPECT_EQ(room_needed(offer({1, 4096, 4097}), 4096), 2 * 4096u + 2 * 4096u + 3 * 4096u);
    EXPECT_EQ(room_needed(offer({15}), 32768), 65536u);
    EXPECT_EQ(room_needed(offer({15, 7}), 0), 22u) << "no block size: bytes alone";
    EXPECT_EQ(room_needed(offer({~0ull}), 4096), ~0ull) << "saturates";
    // Here the sum over the files overflows, not one size alone, and it must stay at the maximum.
    EXPECT_EQ(room_needed(offer({~0ull / 2, ~0ull / 2, 5}), 1), ~0ull);
}
