#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "peer.h"

namespace {

// Only a guard, far inside the minute (or the never) a wait would last if
// the limit or the stop it is ended by were missed: a loaded machine may
// take seconds over what a quiet one takes.
constexpr auto kGuard = std::chrono::seconds(30);

using namespace velmar_ravidura;
using namespace velmar_ravidura::library;
namespace fs = std::filesystem;
using velmar_ravidura::testing::Peer;

// What a folder holds besides the store of calibre's metadata.
std::ptrdiff_t entries(const fs::path& folder) {
    std::ptrdiff_t n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().filename() != calibre_store::DATABASE_NAME ? 1 : 0;
    return n;
}

TEST(BookPaths, SafeLpaths) {
    for (const std::string& ok :
         std::vector<std::string>{"a.epub", "Fiction/Dune.epub", "a..b/c.epub", std::string(1020, 'x') + ".epb"})
        EXPECT_TRUE(is_safe_lpath(ok)) << ok;
    for (const std::string& bad :
         std::vector<std::string>{"", "/a.epub", "a/", "a//b.epub", "./a.epub", "a/../b.epub", "..", "a\\b.epub",
                                  std::string(1021, 'x') + ".epb", std::string("a\0b", 3), "velmar-linux/power.conf",
                                  "Fiction/velmar-linux/x.epub", ".hidden/x.epub", "a/.x.epub"})
        EXPECT_FALSE(is_safe_lpath(bad)) << bad;
    EXPECT_EQ(path_of("/b", "x/y.epub"), fs::path("/b/x/y.epub"));
    EXPECT_EQ(path_of("/b", "../y.epub"), std::nullopt);
    EXPECT_TRUE(is_storable_lpath("x/Y.KEPUB"));
    EXPECT_FALSE(is_storable_lpath("x/run.sh"));
    EXPECT_FALSE(is_storable_lpath("noext"));
}

// A temporary left by a daemon killed mid-transfer goes at the next
// connection's first look at the books, as it does at the start; a link
// to a folder is not followed.
TEST(BookPaths, AConnectionRemovesTheTemporariesAKilledTransferLeft) {
    Peer p;
    orvell_testing::put(p.config.books / "Fiction/.velmar-calibred-incoming.x1y2z3a4b5c6", "half a book");
    orvell_testing::put(p.config.books / "Fiction/Dune.epub", "a book");
    orvell_testing::put(p.dir / "outside/.velmar-calibred-incoming.abcdefabcdef", "not the daemon's");
    fs::create_symlink(p.dir / "outside", p.config.books / "Linked");
    const auto lines = orvell_testing::said([&] { EXPECT_EQ(offered(p.s()).size(), 1u); });
    EXPECT_FALSE(fs::exists(p.config.books / "Fiction/.velmar-calibred-incoming.x1y2z3a4b5c6"));
    EXPECT_TRUE(fs::exists(p.config.books / "Fiction/Dune.epub"));
    EXPECT_TRUE(fs::exists(p.dir / "outside/.velmar-calibred-incoming.abcdefabcdef"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "velmar-calibred: removed 1 unfinished book file(s) that a stopped transfer left in " +
                                 p.config.books.string());
}

CalibreMessage only(Peer& p) {
    auto all = p.answers();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? CalibreMessage{} : all.front();
}

TEST(ReceiveBook, RefusesWhatItMustNotStore) {
    Peer p;
    orvell_testing::put(p.config.books / "Fiction/Dune.epub", "old");
    orvell_testing::put(p.config.books / "Unlisted.epub", "kept");
    refresh(p.s());
    // Listed after the scan: it appeared since calibre was shown the list.
    orvell_testing::put(p.config.books / "Late.epub", "late");
    orvell_testing::put(p.dir / "outside/placeholder", "");
    fs::create_symlink(p.dir / "outside", p.config.books / "Linked");
    struct Case {
        Json args;
        std::string message;
    } cases[] = {
        {{{"lpath", "../x.epub"}, {"length", 3}}, "../x.epub is not a name this device can store a book under"},
        {{{"lpath", "velmar-linux/power.conf"}, {"length", 3}},
         "velmar-linux/power.conf is not a name this device can store a book under"},
        {{{"lpath", "run.sh"}, {"length", 3}}, "run.sh is not a name this device can store a book under"},
        {{{"lpath", "Big.epub"}, {"length", std::numeric_limits<std::uint64_t>::max() - 1000}},
         "There is no room on this device for Big.epub."},
        {{{"lpath", "Linked/x.epub"}, {"length", 3}}, "Linked/x.epub could not be written."},
        {{{"lpath", "Late.epub"}, {"length", 3}}, "There is already something else at Late.epub on this device."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::SEND_BOOK, c.args}));
        const auto m = only(p);
        EXPECT_EQ(m.opcode, CalibreOpcode::ERROR);
        EXPECT_EQ(m.arguments, Json({{"message", c.message}}));
    }
    EXPECT_FALSE(fs::exists(p.dir / "outside/x.epub"));
    EXPECT_EQ(orvell_testing::slurp(p.config.books / "Late.epub"), "late");
}

TEST(ReceiveBook, TakesBufferedBytesFirstAndReplacesOnlyTheListedBook) {
    Peer p;
    orvell_testing::put(p.config.books / "Fiction/Dune.epub", "old");
    refresh(p.s());
    const std::string book(1000, 'b');
    // The whole book came in the same read as the message, and the next
    // message with it.
    p.s().receive = book + "7[12,{}]";
    std::vector<std::string> lines;
    lines = orvell_testing::said([&] {
        ASSERT_TRUE(
            answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", "Fiction/Dune.epub"}, {"length", 1000}}}));
    });
    EXPECT_EQ(only(p).opcode, CalibreOpcode::OK);
    EXPECT_EQ(orvell_testing::slurp(p.config.books / "Fiction/Dune.epub"), book);
    EXPECT_EQ(p.s().receive, "7[12,{}]");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "velmar-calibred: took book 1 of 1: \"" + (p.config.books / "Fiction/Dune.epub").string() +
                            "\" (1000 bytes)");
    // The list now holds the new size; no temporary is left.
    ASSERT_EQ(p.s().books.size(), 1u);
    EXPECT_EQ(p.s().books.at(0).value().size, 1000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(p.config.books / "Fiction"), fs::directory_iterator()), 1);

    // Only part of it came with the message.
    const std::string other(5000, 'o');
    p.s().receive = other.substr(0, 100);
    p.send_raw(other.substr(100));
    ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", "Other.epub"}, {"length", 5000}}}));
    EXPECT_EQ(only(p).opcode, CalibreOpcode::OK);
    EXPECT_EQ(orvell_testing::slurp(p.config.books / "Other.epub"), other);
    EXPECT_EQ(p.s().receive, "");

    // A new book of length 0 in a new folder.
    ASSERT_TRUE(answer_message(
        p.s(),
        {CalibreOpcode::SEND_BOOK, {{"lpath", "New/Empty.fb2"}, {"length", 0}, {"thisBook", 1}, {"totalBooks", 2}}}));
    EXPECT_EQ(only(p).opcode, CalibreOpcode::OK);
    EXPECT_TRUE(fs::exists(p.config.books / "New/Empty.fb2"));
    EXPECT_EQ(fs::file_size(p.config.books / "New/Empty.fb2"), 0u);
    EXPECT_EQ(p.s().books.size(), 3u);

    // The book's number is calibre's count from 0 plus one, whatever number
    // the peer sends: the largest and the smallest do not wrap.
    const struct {
        std::int64_t this_book;
        std::string said;
    } numbers[] = {
        {std::numeric_limits<std::int64_t>::max(), "took book 9223372036854775808 of 2: "},
        {std::numeric_limits<std::int64_t>::min(), "took book -9223372036854775807 of 2: "},
        {4, "took book 5 of 2: "},
    };
    for (const auto& n : numbers) {
        const auto said = orvell_testing::said([&] {
            ASSERT_TRUE(answer_message(
                p.s(), {CalibreOpcode::SEND_BOOK,
                        {{"lpath", "Numbered.fb2"}, {"length", 0}, {"thisBook", n.this_book}, {"totalBooks", 2}}}));
        });
        EXPECT_EQ(only(p).opcode, CalibreOpcode::OK);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(said[0].starts_with("velmar-calibred: " + n.said)) << said[0];
    }
}

// calibre's lpath may hold a line end or an escape sequence: the line that
// says a book was taken shows it escaped, so it can neither forge a line
// of its own nor reach the terminal the log is read on.
TEST(ReceiveBook, TheLineOfATakenBookQuotesItsPath) {
    Peer p;
    refresh(p.s());
    const struct {
        std::string lpath;
        std::string shown;
    } cases[] = {
        {"a\nb.epub", "a\\nb.epub"},
        {"ctl\x1b[2J.epub", "ctl\\u{1b}[2J.epub"},
    };
    for (const auto& c : cases) {
        const auto said = orvell_testing::said([&] {
            ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", c.lpath}, {"length", 0}}}));
        });
        EXPECT_EQ(only(p).opcode, CalibreOpcode::OK);
        EXPECT_TRUE(fs::exists(p.config.books / c.lpath));
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0],
                  "velmar-calibred: took book 1 of 1: \"" + p.config.books.string() + "/" + c.shown + "\" (0 bytes)");
    }
}

TEST(ReceiveBook, AnInterruptedBookLeavesNothing) {
    Peer p;
    orvell_testing::put(p.config.books / "Fiction/Dune.epub", "old");
    refresh(p.s());
    p.send_raw(std::string(400, 'x'));
    ::shutdown(p.calibre.get(), SHUT_WR);
    const auto lines = orvell_testing::said([&] {
        ASSERT_TRUE(
            answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", "Fiction/Dune.epub"}, {"length", 1000}}}));
    });
    EXPECT_EQ(lines,
              std::vector<std::string>{
                  "velmar-calibred: \"Fiction/Dune.epub\" stopped after 400 of 1000 bytes, so nothing was kept"});
    EXPECT_EQ(orvell_testing::slurp(p.config.books / "Fiction/Dune.epub"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(p.config.books / "Fiction"), fs::directory_iterator()), 1);
}

// Reads what the daemon says up to its OK, then meddles and sends bytes.
void send_after_ok(Peer& p, const std::string& bytes, const std::function<void()>& meddle) {
    std::string got;
    char c;
    while (got.find("[0,{}]") == std::string::npos && ::read(p.calibre.get(), &c, 1) == 1) got += c;
    meddle();
    p.send_raw(bytes);
}

TEST(ReceiveBook, AStalledPeerOrAStopEndsTheTransfer) {
    {
        Peer p;  // stall limit 2 s
        const auto start = std::chrono::steady_clock::now();
        auto r = answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", "x.epub"}, {"length", 10}}});
        EXPECT_FALSE(r);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);
        EXPECT_EQ(entries(p.config.books), 0);
    }
    {
        Peer p;
        p.s().connection.set_limits({std::chrono::seconds(60), std::chrono::seconds(60)});
        // The stop comes once the daemon has said OK and waits for the bytes.
        std::thread stopper([&] { send_after_ok(p, "", [] { STOP_REQUESTED.store(true); }); });
        const auto start = std::chrono::steady_clock::now();
        (void)orvell_testing::said([&] {
            EXPECT_TRUE(answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", "x.epub"}, {"length", 10}}}));
        });
        stopper.join();
        STOP_REQUESTED.store(false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);
        EXPECT_EQ(entries(p.config.books), 0);
    }
}

// A book must bring read_progress bytes (here 1 KiB) in every stall limit
// (here 4 s): one that trickles in at 50 bytes a second ends and leaves
// nothing; one that comes at 2 KiB a second, slow as it is, arrives.
TEST(ReceiveBook, ATricklingPeerEndsTheTransferAndASlowOneDoesNot) {
    struct Case {
        const char* what;
        std::size_t piece;
        std::chrono::milliseconds every;
        bool arrives;
    } cases[] = {
        {"10 bytes every 200 ms", 10, std::chrono::milliseconds(200), false},
        {"1 KiB every 500 ms", 1024, std::chrono::milliseconds(500), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Peer p;
        p.s().connection.set_limits({std::chrono::seconds(60), std::chrono::seconds(4), 1024});
        const std::string book = std::string(8 * 1024, 'b');
        std::atomic<bool> over{false};
        std::thread sender([&] {
            send_after_ok(p, "", [] {});
            for (std::size_t at = 0; at < book.size() && !over.load(); at += c.piece) {
                if (::send(p.calibre.get(), book.data() + at, std::min(c.piece, book.size() - at), MSG_NOSIGNAL) <= 0)
                    break;
                std::this_thread::sleep_for(c.every);
            }
        });
        orvell_platform::Status r;
        const auto lines = orvell_testing::said([&] {
            r = answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", "Slow.epub"}, {"length", book.size()}}});
        });
        over.store(true);
        sender.join();
        if (c.arrives) {
            EXPECT_TRUE(r) << r.error().message;
            EXPECT_EQ(orvell_testing::slurp(p.config.books / "Slow.epub"), book);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, orvell_platform::ErrorKind::TimedOut);
            EXPECT_TRUE(r.error().message.starts_with("calibre sent \"Slow.epub\" too slowly (")) << r.error().message;
            EXPECT_EQ(entries(p.config.books), 0) << "the part file is gone";
        }
    }
}

TEST(RemoveBooks, AnswersEveryLpathAndRemovesOnlyListedBooks) {
    Peer p;
    orvell_testing::put(p.config.books / "a.epub", "a");
    refresh(p.s());
    orvell_testing::put(p.config.books / "b.epub", "not offered");
    const std::string uuid = uuid_of("a.epub");
    const auto lines = orvell_testing::said([&] {
        ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::DELETE_BOOK, {{"lpaths", {"a.epub", "../x", 5, "b.epub"}}}}));
    });
    const auto all = p.answers();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].arguments, Json::object());
    EXPECT_EQ(all[1].arguments, Json({{"uuid", uuid}}));
    for (int i = 2; i < 5; ++i) EXPECT_EQ(all[i].arguments, Json({{"uuid", ""}}));
    for (auto& m : all) EXPECT_EQ(m.opcode, CalibreOpcode::OK);
    EXPECT_FALSE(fs::exists(p.config.books / "a.epub"));
    EXPECT_TRUE(fs::exists(p.config.books / "b.epub"));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "velmar-calibred: removed " + (p.config.books / "a.epub").string(),
                  "velmar-calibred: calibre asked to remove \"../x\", which is not a place on this device",
                  "velmar-calibred: calibre asked to remove \"\", which is not a place on this device",
                  "velmar-calibred: calibre asked to remove \"b.epub\", which is not a book this device offered"}));
    ASSERT_EQ(p.s().books.size(), 1u);  // the list is made anew
    EXPECT_EQ(p.s().books.at(0).value().lpath, "b.epub");
}

TEST(RemoveBooks, AFailedRemovalIsNoSuccess) {
    Peer p;
    orvell_testing::put(p.config.books / "d/a.epub", "a");
    refresh(p.s());
    // The folder became a link since the list was made: not followed.
    fs::rename(p.config.books / "d", p.dir / "elsewhere");
    fs::create_directory_symlink(p.dir / "elsewhere", p.config.books / "d");
    (void)orvell_testing::said([&] {
        ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::DELETE_BOOK, {{"lpaths", {"d/a.epub"}}}}));
    });
    const auto all = p.answers();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].opcode, CalibreOpcode::ERROR);
    EXPECT_EQ(all[1].arguments, Json({{"message", "d/a.epub could not be removed."}}));
    EXPECT_TRUE(p.s().finish_after_reply);
    EXPECT_TRUE(fs::exists(p.dir / "elsewhere/a.epub"));
}

TEST(SendBookFile, SendsListedBooksInPackets) {
    Peer p;
    p.config.packet = 4;
    orvell_testing::put(p.config.books / "ten.epub", "0123456789");
    orvell_testing::put(p.dir / "secret.epub", "secret");
    refresh(p.s());
    orvell_testing::put(p.config.books / "late.epub", "late");
    ASSERT_TRUE(
        answer_message(p.s(), {CalibreOpcode::GET_BOOK_FILE_SEGMENT, {{"lpath", "ten.epub"}, {"position", 0}}}));
    auto m = p.answer();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->opcode, CalibreOpcode::OK);
    EXPECT_EQ(m->arguments, Json({{"fileLength", 10}}));
    EXPECT_EQ(p.pending, "0123456789");
    p.pending.clear();
    for (const char* lpath : {"missing.epub", "late.epub", "../secret.epub"}) {
        (void)orvell_testing::said([&] {
            ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::GET_BOOK_FILE_SEGMENT, {{"lpath", lpath}}}));
        });
        auto noop = only(p);
        EXPECT_EQ(noop.opcode, CalibreOpcode::NOOP) << lpath;
        EXPECT_EQ(noop.arguments, Json::object());
    }
}

}  // namespace

namespace {

// calibre's side in a thread: waits for the OK to a SEND_BOOK, lets `meddle`
// change the card, then sends the book's bytes.

TEST(ReceiveBook, NothingIsReplacedThatAppearedDuringTheTransfer) {
    Peer p;
    orvell_testing::put(p.config.books / "listed.epub", "old");
    refresh(p.s());
    const std::string book(3000, 'n');

    // A new name taken by another file meanwhile: that file stays.
    std::thread calibre(
        [&] { send_after_ok(p, book, [&] { orvell_testing::put(p.config.books / "new.epub", "theirs"); }); });
    std::vector<std::string> lines;
    orvell_platform::Status r;
    lines = orvell_testing::said([&] {
        r = answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", "new.epub"}, {"length", 3000}}});
    });
    calibre.join();
    ASSERT_FALSE(r);  // ends the connection: calibre must not take it for stored
    EXPECT_EQ(orvell_testing::slurp(p.config.books / "new.epub"), "theirs");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("velmar-calibred: cannot put " + (p.config.books / "new.epub").string() + " in place: "));

    // The listed book turned into a folder meanwhile: the rename fails.
    std::thread calibre2([&] {
        send_after_ok(p, book, [&] {
            fs::remove(p.config.books / "listed.epub");
            orvell_testing::put(p.config.books / "listed.epub/inside", "x");
        });
    });
    lines = orvell_testing::said([&] {
        r = answer_message(p.s(), {CalibreOpcode::SEND_BOOK, {{"lpath", "listed.epub"}, {"length", 3000}}});
    });
    calibre2.join();
    ASSERT_FALSE(r);
    EXPECT_TRUE(fs::is_directory(p.config.books / "listed.epub"));
    // No temporary is left anywhere.
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(p.config.books))
        if (e.path().filename() != calibre_store::DATABASE_NAME) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"listed.epub", "new.epub"}));
}

TEST(SendBookFile, ABookCutShortIsNoSuccess) {
    Peer p;
    const std::size_t size = 8u << 20;
    orvell_testing::put(p.config.books / "big.epub", std::string(size, 'g'));
    refresh(p.s());
    orvell_platform::Status r;
    std::vector<std::string> lines;
    std::atomic<pid_t> sender{0};
    std::thread daemon([&] {
        sender = ::gettid();
        lines = orvell_testing::said([&] {
            r = answer_message(p.s(), {CalibreOpcode::GET_BOOK_FILE_SEGMENT, {{"lpath", "big.epub"}}});
        });
    });
    // While the daemon waits for calibre to take bytes, the book shrinks.
    while (sender == 0) std::this_thread::yield();
    ASSERT_TRUE(orvell_testing::waits_in_poll(sender)) << "the daemon never waited for calibre";
    ::truncate((p.config.books / "big.epub").c_str(), 1 << 20);
    std::string got;
    while (got.size() < size) {
        std::string more = p.drain(500);
        if (more.empty()) break;
        got += more;
    }
    daemon.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, orvell_platform::ErrorKind::UnexpectedEof);
    const std::string header = proto::encode(CalibreOpcode::OK, {{"fileLength", size}});
    EXPECT_EQ(got.size(), header.size() + (1u << 20));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "velmar-calibred: sent 1048576 of 8388608 bytes of " + (p.config.books / "big.epub").string());
}

}  // namespace
