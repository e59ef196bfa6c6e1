/*
 * Drives a calibre session from the outside and checks its answers, its log lines and the files it
 * leaves. Single messages go straight to answer_message, with the replies read from the other end
 * of a Peer's socket pair; whole sessions run through run_session over loopback TCP, with a thread
 * playing calibre. The last tests let writes and connects stall to see that time limits end them.
 * STOP_REQUESTED is shared by the whole process, so a test that sets it joins its helper thread
 * and then clears it.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "peer.h"
#include "sha1.h"

namespace {

// Only a guard, far inside the minute (or the never) a wait would last if
// the limit or the stop it is ended by were missed: a loaded machine may
// take seconds over what a quiet one takes.
constexpr auto kGuard = std::chrono::seconds(30);

using namespace velmar_ravidura;
namespace fs = std::filesystem;
using velmar_ravidura::testing::Peer;

// Hands one message to the session and returns its single answer. The answers are read without
// waiting, which works because the reply is already written when answer_message returns. An unread
// answer from an earlier call would make the count two, so messages that bring no answer or
// several must not go through here.
CalibreMessage ask(Peer& p, CalibreOpcode op, Json args = Json::object()) {
    EXPECT_TRUE(answer_message(p.s(), {op, std::move(args)}));
    auto all = p.answers();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? CalibreMessage{} : all.front();
}

TEST(Session, Handshake) {
    Peer p(DaemonSettings{"pw", "#read", ""});
    // The name file wins over the name Peer gave the session, and the blanks and line end around
    // it are dropped.
    orvell_testing::put(p.config.name, "  Libra 2 \n");
    auto m = ask(p, CalibreOpcode::GET_INITIALIZATION_INFO, {{"passwordChallenge", "2026-01-01"}});
    EXPECT_EQ(m.opcode, CalibreOpcode::OK);
    const Json& a = m.arguments;
    // The hash is taken over the password directly followed by the challenge, with nothing between
    // them.
    EXPECT_EQ(a["passwordHash"], sha1::hex("pw2026-01-01"));
    EXPECT_EQ(a["deviceName"], "Libra 2");
    EXPECT_EQ(a["deviceKind"], "Libra 2");
    EXPECT_EQ(a["isReadSyncCol"], "#read");
    EXPECT_FALSE(a.contains("isReadDateSyncCol"));
    EXPECT_EQ(a["maxBookContentPacketLen"], 4096);
    EXPECT_EQ(a["acceptedExtensions"], Json({"epub", "kepub", "mobi", "azw", "azw3", "fb2", "cbz", "cbr"}));
    EXPECT_EQ(a["extensionPathLengths"]["cbr"], 37);
    EXPECT_EQ(a["appName"], "velmar-linux");
    EXPECT_EQ(a["versionOK"], true);
    EXPECT_EQ(a["canSendOkToSendbook"], true);
    // The exact count catches a key that is added or lost without a check of its own above.
    EXPECT_EQ(a.size(), 20u);
    // No challenge: no answer to it.
    EXPECT_EQ(ask(p, CalibreOpcode::GET_INITIALIZATION_INFO).arguments["passwordHash"], "");
}

TEST(Session, DeviceRecordSurvivesAndBadRecordIsSaid) {
    Peer p;
    // Before calibre has stored a record, the identifier is sent as null rather than left out.
    auto info = ask(p, CalibreOpcode::GET_DEVICE_INFORMATION).arguments;
    EXPECT_EQ(info, Json({{"device_info", {{"device_name", "Libra"}, {"device_store_uuid", nullptr}}},
                          {"device_version", 1},
                          {"version", 1}}));
    EXPECT_EQ(
        ask(p, CalibreOpcode::SET_CALIBRE_DEVICE_INFO, {{"device_store_uuid", "u-1"}, {"z", 1}, {"a", 2}}).arguments,
        Json::object());
    // The arguments are stored whole, including keys this program has no use for, in compact form
    // with sorted keys.
    EXPECT_EQ(orvell_testing::slurp(p.config.drive), "{\"a\":2,\"device_store_uuid\":\"u-1\",\"z\":1}");
    EXPECT_EQ(ask(p, CalibreOpcode::GET_DEVICE_INFORMATION).arguments["device_info"]["device_store_uuid"], "u-1");
    // The same session must notice this change, so the record is read from the file again for each
    // request.
    orvell_testing::put(p.config.drive, "not json");
    std::vector<std::string> lines;
    lines = orvell_testing::said([&] {
        // A broken record does not end the session: the answer is the one given when there is no
        // record, and one log line tells why.
        EXPECT_EQ(ask(p, CalibreOpcode::GET_DEVICE_INFORMATION).arguments["device_info"]["device_store_uuid"], nullptr);
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("velmar-calibred: " + p.config.drive.string() + " is not the record calibre wrote: "));
}

TEST(Session, NoopsCountsAndSpace) {
    Peer p;
    orvell_testing::put(p.config.books / "a.epub", "a");
    orvell_testing::put(p.config.books / "b.epub", "bb");
    orvell_testing::put(p.config.books / "c.epub", "ccc");
    // This request brings four answers, the count and then one message for each of the three
    // books, so ask would fail here. The priKey of a book is its place in that list, counted from
    // 0.
    ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::GET_BOOK_COUNT, Json::object()}));
    auto all = p.answers();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].arguments, Json({{"count", 3}, {"willScan", true}, {"willStream", true}}));
    EXPECT_EQ(all[3].arguments["lpath"], "c.epub");
    EXPECT_EQ(all[3].arguments["priKey"], 2);

    EXPECT_EQ(ask(p, CalibreOpcode::NOOP, {{"priKey", 1}}).arguments["lpath"], "b.epub");
    std::vector<std::string> lines = orvell_testing::said([&] {
        // Valid keys run from 0 to 2. Key 5 still gets an answer, an empty object, because calibre
        // waits for one.
        EXPECT_EQ(ask(p, CalibreOpcode::NOOP, {{"priKey", 5}}).arguments, Json::object());
        // These three messages must bring no answer, since an unexpected one would be taken for
        // the reply to calibre's next request. The check that nothing was written follows the log
        // lines.
        ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::NOOP, {{"count", 3}}}));
        ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::BOOK_DONE, Json::object()}));
        // calibre's sync: no answer awaited.
        ASSERT_TRUE(answer_message(p.s(), {CalibreOpcode::SEND_BOOKLISTS,
                                           {{"count", 0}, {"collections", Json::object()}, {"supportsSync", false}}}));
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "velmar-calibred: calibre asked for book 5, which is not one of the 3 this device offered",
                         "velmar-calibred: calibre wants metadata for 3 book(s)",
                         "velmar-calibred: calibre sent BOOK_DONE, which a device sends",
                         "velmar-calibred: calibre sends the metadata of 0 book(s)"}));
    EXPECT_TRUE(p.answers().empty());
    // A message calibre shows (a toast) waits for its answer.
    lines = orvell_testing::said([&] {
        EXPECT_EQ(ask(p, CalibreOpcode::DISPLAY_MESSAGE, {{"messageKind", 3}, {"message", "Hi"}}).opcode,
                  CalibreOpcode::OK);
    });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-calibred: calibre says: \"Hi\""});
    // Kind 3 is only shown; kind 1, tried further down through run_session, is the one that means
    // a refused password.
    EXPECT_FALSE(p.s().password_refused);
    EXPECT_EQ(ask(p, CalibreOpcode::NOOP).arguments, Json::object());
    EXPECT_FALSE(p.s().finish_after_reply);

    const auto free = ask(p, CalibreOpcode::FREE_SPACE).arguments["free_space_on_device"].get<std::uint64_t>();
    const auto total = ask(p, CalibreOpcode::TOTAL_SPACE).arguments["total_space_on_device"].get<std::uint64_t>();
    EXPECT_GT(free, 0u);
    EXPECT_GE(total, free);
    // The explicit length keeps the zero byte inside the path. No system call can take such a path
    // whole, and the result is a total of zero.
    EXPECT_EQ(measure_space(std::string("a\0b", 3)).total, 0u);

    // The eject request is answered like any other message; the flag only makes the session end
    // once that answer is out.
    EXPECT_EQ(ask(p, CalibreOpcode::NOOP, {{"ejecting", true}}).arguments, Json::object());
    EXPECT_TRUE(p.s().finish_after_reply);
    EXPECT_TRUE(p.s().ejected);
}

// run_session over a real loopback TCP connection, calibre's side played by
// a thread that sends `script` and then reads until the daemon closes.
struct Played {
    SessionEnd end;
    std::string received;
    std::vector<std::string> lines;
};

// Runs one whole session on the calling thread and returns how it ended, what calibre's side
// received and what was logged. With close_after false calibre's side stays open and silent after
// the script, so something else has to end the session.
Played play(Peer& p, std::string script, bool close_after = true) {
    orvell_platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is zero, so the kernel picks a free one, and getsockname puts it into addr for the
    // connect below. Listening starts before the thread does, so the connect succeeds even if
    // accept comes later.
    EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener.get(), 1), 0);
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    std::string received;
    std::thread calibre([&] {
        orvell_platform::UniqueFd c(::accept(listener.get(), nullptr, nullptr));
        // Frame by frame with a pause, so that one arrives in two reads.
        const std::size_t half = script.size() / 2;
        (void)::write(c.get(), script.data(), half);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)::write(c.get(), script.data() + half, script.size() - half);
        // Only the sending half is closed: the session sees the end of its input while its answers
        // can still be read.
        if (close_after) ::shutdown(c.get(), SHUT_WR);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(c.get(), buf, sizeof buf)) > 0) received.append(buf, static_cast<std::size_t>(n));
    });
    auto conn = Connection::connect_to(addr, std::chrono::seconds(5));
    Played out{};
    out.lines = orvell_testing::said([&] {
        // The spaces around the name are deliberate: the Connected sentence drops them, while the
        // line that counts the books quotes the name as it came.
        out.end = run_session(p.config, {}, std::move(*conn), proto::DiscoveryReply{" office ", 8080, 9090});
    });
    // The thread ends when it reads the daemon's close. It alone writes received until then, so
    // the text may be read only after the join.
    calibre.join();
    out.received = received;
    return out;
}

TEST(RunSession, AnswersInOrderAndEndsAsCalibreSays) {
    Peer p;
    const std::string two = proto::encode(CalibreOpcode::NOOP, Json::object()) +
                            proto::encode(CalibreOpcode::SET_LIBRARY_INFO, {{"libraryName", "L"}});
    auto r = play(p, two);
    EXPECT_EQ(r.end, SessionEnd::Closed);
    EXPECT_EQ(r.received,
              proto::encode(CalibreOpcode::OK, Json::object()) + proto::encode(CalibreOpcode::OK, Json::object()));
    // Connected once calibre spoke; no book was asked about, so none walked.
    EXPECT_EQ(r.lines, std::vector<std::string>{"velmar-calibred: Connected to calibre on office."});
    EXPECT_EQ(orvell_testing::slurp(p.config.state), "Connected to calibre on office.\n");

    // Asked about, the books are walked once and their count said.
    orvell_testing::put(p.config.books / "a.epub", "a");
    // Both messages need the book list, yet the line with the count is expected once, which shows
    // that the second uses the first one's walk. The Connected sentence, already in this Peer's
    // state file, is not logged again.
    r = play(p, proto::encode(CalibreOpcode::NOOP, {{"priKey", 0}}) +
                    proto::encode(CalibreOpcode::GET_BOOK_COUNT, Json::object()));
    EXPECT_EQ(r.end, SessionEnd::Closed);
    EXPECT_EQ(r.lines, std::vector<std::string>{"velmar-calibred: 1 book(s) to offer calibre on \" office \""});

    struct Case {
        std::string script;
        SessionEnd end;
        std::string received;
        std::vector<std::string> lines;
    } cases[] = {
        // calibre closed before saying anything: the state stays as it was.
        {"", SessionEnd::Silent, "", {}},
        {"x5[0,{}]",
         SessionEnd::Silent,
         "",
         {"velmar-calibred: \"x5\" is not the length of a message, so this connection is closed"}},
        {proto::encode(CalibreOpcode::CALIBRE_BUSY, {{"otherDevice", "Phone"}}) +
             proto::encode(CalibreOpcode::NOOP, Json::object()),
         SessionEnd::Busy,
         "",
         {"velmar-calibred: calibre is busy with \"Phone\""}},
        // calibre waits for the answer before it closes the connection.
        {proto::encode(CalibreOpcode::DISPLAY_MESSAGE, {{"messageKind", 1}}),
         SessionEnd::PasswordRefused,
         proto::encode(CalibreOpcode::OK, Json::object()),
         {"velmar-calibred: calibre refused the password"}},
        {proto::encode(CalibreOpcode::NOOP, {{"ejecting", true}}) + proto::encode(CalibreOpcode::NOOP, Json::object()),
         SessionEnd::Ejected,
         proto::encode(CalibreOpcode::OK, Json::object()),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A new Peer for each case, because the first one already has a state file and these
        // endings must not create one.
        Peer fresh;
        r = play(fresh, c.script);
        EXPECT_EQ(r.end, c.end);
        // Where a script goes on after the message that ends the session, as with the busy and the
        // eject cases, the later NOOP must stay unanswered.
        EXPECT_EQ(r.received, c.received);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_FALSE(fs::exists(fresh.config.state));
    }
}

// A device record a hundred thousand levels deep, well under the frame
// limit: storing it would recurse once per level.
TEST(RunSession, AMessageNestedTooDeepEndsTheConnection) {
    Peer p;
    const std::size_t levels = 100000;
    // The text is 200010 bytes, far below the frame limit of 1048576, so only the depth check can
    // refuse it.
    const std::string text = "[1,{\"a\":" + std::string(levels, '[') + std::string(levels, ']') + "}]";
    ASSERT_LT(text.size(), proto::MAX_MESSAGE_BYTES);
    auto r = play(p, std::to_string(text.size()) + text);
    EXPECT_EQ(r.end, SessionEnd::Silent);
    EXPECT_EQ(r.received, "");
    // The quoted part is cut to 80 characters: 8 up to the first inner bracket and 72 brackets.
    EXPECT_EQ(r.lines.back(),
              "velmar-calibred: a message that is not [opcode, arguments]: nested more than 64 levels "
              "deep: [1,{\"a\":" +
                  std::string(72, '[') + "..., so this connection is closed");
    // The record must be refused before anything is stored, so no file may appear.
    EXPECT_FALSE(std::filesystem::exists(p.config.drive));
}

TEST(RunSession, StopIsSeenWhileCalibreSaysNothing) {
    Peer p;
    // The stop comes while the session waits in its read of calibre.
    std::thread stopper([session = ::gettid()] {
        // The id was taken in the capture, on the thread that will run the session, and not on
        // this one. The check is an EXPECT so that the stop is still set when it fails; returning
        // early would leave the session waiting.
        EXPECT_TRUE(orvell_testing::waits_in_call(session, SYS_recvfrom)) << "the session never read";
        STOP_REQUESTED.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    // Calibre's side neither sends nor closes, so the session gets no end of input and the stop
    // has to end it.
    auto r = play(p, "", false);
    stopper.join();
    // Cleared only after the join, when the helper can no longer set it. Left on, it would stop
    // the sessions and writes of later tests.
    STOP_REQUESTED.store(false);
    EXPECT_EQ(r.end, SessionEnd::Silent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);
}

}  // namespace

namespace {

TEST(ConnectionLimits, AWriteToAStalledPeerEndsOnTimeOrStop) {
    Peer p;  // write stall limit 2 s; nobody reads the other end
    // Eight mebibytes are meant to be far more than the socket buffers hold, so the write has to
    // wait for a reader that never comes.
    const std::string big(8 << 20, 'x');
    auto start = std::chrono::steady_clock::now();
    auto r = p.s().connection.write_all(big);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, orvell_platform::ErrorKind::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);

    Peer q;
    // With limits of 60 seconds, twice the guard, a write that ends in time can only have been
    // ended by the stop.
    q.s().connection.set_limits({std::chrono::seconds(60), std::chrono::seconds(60)});
    // The stop comes while the write waits for the peer to take bytes.
    std::thread stopper([writer = ::gettid()] {
        EXPECT_TRUE(orvell_testing::waits_in_poll(writer)) << "the write never waited";
        STOP_REQUESTED.store(true);
    });
    start = std::chrono::steady_clock::now();
    r = q.s().connection.write_all(big);
    stopper.join();
    STOP_REQUESTED.store(false);
    EXPECT_FALSE(r);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);
}

TEST(ConnectionLimits, ConnectGivesUpAtItsLimit) {
    // A listener whose queue is full drops further SYNs: a connect can only wait.
    orvell_platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.get(), 0), 0);
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<Connection> queued;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        // Started anew for each attempt, so that the time measured is that of the failing connect
        // and not of those before it.
        start = std::chrono::steady_clock::now();
        auto c = Connection::connect_to(addr, std::chrono::milliseconds(300));
        if (!c) {
            EXPECT_EQ(c.error().kind, orvell_platform::ErrorKind::TimedOut) << c.error().message;
            // The lower bound tells a real wait from an immediate refusal; it lies a little under
            // the limit of 300 ms to leave room for timer differences.
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
            EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);
            return;
        }
        // Connections that went through are kept open while the next one tries, as they are what
        // fills the listener's queue; nothing accepts them.
        queued.push_back(std::move(*c));
    }
    // Reached only if all four connects succeed, in which case the limit was never put to the test
    // and the run must not count as passed.
    ADD_FAILURE() << "every connect went through";
}

}  // namespace
