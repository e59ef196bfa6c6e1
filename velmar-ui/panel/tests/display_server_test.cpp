// The display owner's server, driven step by step: raw client sockets send
// frames, the test calls pump() and reads what came back.
#include "velmar_ui/panel/display_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "orvell_testing/must.h"
#include "orvell_testing/wait.h"

namespace {

using orvell_platform::UniqueFd;
using orvell_testing::in_child;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;
namespace display = velmar_ui::display;
using display::BenchFault;
using display::MemoryPanel;
using display::Reply;
using display::ReplyKind;
using display::Request;
using display::RequestKind;
using display::Server;
using display::Surface;

// A client that speaks the protocol by hand over a blocking socket. Test and server share one
// thread, so the order is send, pump, then read: a reply() without a pump before it has nobody to
// answer it and ends in the receive timeout.
class RawClient {
public:
    explicit RawClient(const std::filesystem::path& path) {
        fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The struct starts zeroed and strcpy does no length check, so the path must fit sun_path
        // with its terminator, 108 bytes on Linux.
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        // For a Unix stream socket, connect returns once the connection is in the listener's
        // queue. A client can therefore be built before the server has accepted it, and the next
        // pump finds it waiting.
        EXPECT_EQ(::connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Two seconds for each receive, so an answer that never comes is a failed check and not a
        // hang.
        struct timeval tv {
            2, 0
        };
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    void send(const Request& r) { send_bytes(r.encode()); }
    void send_bytes(std::span<const std::uint8_t> b) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would
        // end the whole test program. The ASSERT leaves only this function, so the calling test
        // goes on after a failure here.
        ASSERT_EQ(::send(fd_.get(), b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    }
    // Looks without waiting and consumes nothing. A hang-up by the owner makes the socket ready
    // too, so true means an answer or an end of stream, while false means that nothing has come.
    bool has_reply() {
        pollfd p{fd_.get(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
    // Takes one frame off the stream, so replies come out in the order the owner wrote them. A
    // descriptor passed along lands in last_fd_, replacing the one before it; a failed read gives
    // a default Reply, which the caller's comparison then meets.
    Reply reply() {
        auto got = display::recv_reply_with_fd(fd_.get());
        EXPECT_TRUE(got.has_value()) << got.error().message;
        if (!got) return {};
        last_fd_ = std::move(got->second);
        return got->first;
    }
    UniqueFd& last_fd() { return last_fd_; }
    int fd() const { return fd_.get(); }
    void close() { fd_.reset(); }

private:
    UniqueFd fd_;
    UniqueFd last_fd_;
};

// The default region is the whole 8x4 panel that Owner builds when no size is given.
Request update(std::uint16_t x = 0, std::uint16_t y = 0, std::uint16_t w = 8, std::uint16_t h = 4) {
    return Request{RequestKind::Update, 0, x, y, w, h, 257, 0, 0};
}
// The marker sits in the last field, which update() leaves at 0.
Request wait_for(std::uint32_t marker) { return Request{RequestKind::Wait, 0, 0, 0, 0, 0, 0, 0, marker}; }
Request of(RequestKind k) { return Request{k}; }

// The clients built in this process all have this pid as their peer pid. A claim or a Busy reply
// that names it shows that the claim is held, but not by which of two connections.
const std::uint32_t kPid = static_cast<std::uint32_t>(::getpid());

// A server with its surface and an in-memory panel in a private directory. Members are destroyed
// in reverse order: the server goes before the panel and the surface it was bound with, and the
// directory goes last.
struct Owner {
    TempDir dir;
    std::unique_ptr<Surface> surface;
    std::shared_ptr<MemoryPanel> panel;
    std::unique_ptr<Server> server;
    std::filesystem::path socket;

    explicit Owner(std::optional<BenchFault> bench = std::nullopt, std::uint32_t w = 8, std::uint32_t h = 4,
                   std::chrono::milliseconds hold = std::chrono::milliseconds(2000),
                   std::size_t max_connections = display::kMaxConnections) {
        // The run folder is not made here, so bind has to make it. The shots folder does not exist
        // yet either, which lets a test put something else in its place.
        socket = dir / "run" / "display.sock";
        surface = std::make_unique<Surface>(Surface::create(w, h, std::nullopt).value());
        // The panel gets a bare pointer into the surface's pixels, so the surface must be made
        // first and outlive it.
        panel = std::make_shared<MemoryPanel>(surface->pixels(), w, h);
        Server::Options o;
        o.shot_path = dir / "shots" / "shot.pgm";
        o.bench = bench;
        o.hold_over = hold;
        o.max_connections = max_connections;
        server = std::make_unique<Server>(
            orvell_testing::must(Server::bind(socket, panel, *surface, w, h, std::move(o)), "the server binds"));
    }
    orvell_platform::Status pump() { return server->pump(); }
    // Pumps with stderr captured; the text.
    std::string pump_said() {
        // gtest allows one stderr capture at a time, so this must not be called while another
        // capture is open.
        testing::internal::CaptureStderr();
        auto st = server->pump();
        EXPECT_TRUE(st.has_value()) << st.error().message;
        return testing::internal::GetCapturedStderr();
    }
};

// Matches a message through to the end of its line: the newline rejects a longer text that merely
// starts the same way. The space in front requires that something precedes the tag on the line.
bool says(const std::string& err, const std::string& text) {
    return err.find(" velmar-ui: display: " + text + "\n") != std::string::npos;
}

TEST(DisplayServer, BindsASocketOnlyThisUserCanReach) {
    Owner o;
    struct stat st {};
    ASSERT_EQ(::stat(o.socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
    // sticky, so a stray special bit would fail the check too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(o.socket.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // With no client there is one descriptor, the listener, and no timer: -1 is poll's "wait
    // without limit".
    EXPECT_EQ(o.server->poll_fds().size(), 1u);
    EXPECT_EQ(o.server->timeout_ms(), -1);

    // A stale socket file is replaced; dropping the owner removes it.
    auto again = Server::bind(o.socket, o.panel, *o.surface, 8, 4);
    // The first server still runs and its socket file is in place, so this bind succeeds only
    // because the existing file is replaced; a plain bind would report the address as in use.
    ASSERT_TRUE(again.has_value());
    { Server gone = std::move(*again); }
    EXPECT_FALSE(std::filesystem::exists(o.socket));
}

TEST(DisplayServer, AttachHandsOutTheSharedSurface) {
    Owner o;
    RawClient c(o.socket);
    c.send(of(RequestKind::Attach));
    ASSERT_TRUE(o.pump().has_value());
    const Reply r = c.reply();
    EXPECT_EQ(r, Reply::attached(8, 4));
    ASSERT_TRUE(c.last_fd().valid());
    // adopt takes the received descriptor over and maps it a second time in this process, as a
    // client in another process would.
    auto mapped = Surface::adopt(std::move(c.last_fd()), 8, 4);
    ASSERT_TRUE(mapped.has_value());
    EXPECT_TRUE(mapped->sealed());
    mapped->pixels()[5] = 0xBEEF;
    EXPECT_EQ(o.surface->pixels()[5], 0xBEEF);        // one memory, two mappings
    EXPECT_FALSE(o.server->claim_pid().has_value());  // attaching claims nothing
}

TEST(DisplayServer, OneClaimAtATime) {
    Owner o;
    RawClient a(o.socket), b(o.socket);
    a.send(update(0, 0, 8, 4));
    std::string err = o.pump_said();
    EXPECT_TRUE(says(err, "the claim was taken by pid " + std::to_string(kPid))) << err;
    EXPECT_NE(err.find("velmar-ui: display: owner: received "), std::string::npos) << err;
    // Markers count from 1 in each owner. The Busy answer to b below uses no number, so the next
    // drive that is accepted gets 2.
    EXPECT_EQ(a.reply(), Reply::of(ReplyKind::Marker, 1));
    EXPECT_EQ(o.server->claim_pid(), kPid);

    b.send(update(1, 1, 2, 2));
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(b.reply(), Reply::of(ReplyKind::Busy, kPid));
    EXPECT_EQ(o.panel->updates().size(), 1u);  // nothing driven for b

    // A Release from the connection that does not hold the claim changes
    // nothing; the holder leaving frees it.
    b.send(of(RequestKind::Release));
    // A Release from a connection without the claim is still answered Done. Done therefore does
    // not prove that a claim was given up, which is why the claim is looked at separately.
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(b.reply(), Reply::of(ReplyKind::Done));
    EXPECT_EQ(o.server->claim_pid(), kPid);
    a.close();
    // The owner learns of the closed socket in this step; until it pumps, the claim would still
    // stand.
    err = o.pump_said();
    EXPECT_TRUE(says(err, "the claim held by pid " + std::to_string(kPid) + " was released when its socket closed"))
        << err;
    EXPECT_FALSE(o.server->claim_pid().has_value());
    b.send(update(1, 1, 2, 2));
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(b.reply(), Reply::of(ReplyKind::Marker, 2));
    const auto driven = o.panel->updates();
    ASSERT_EQ(driven.size(), 2u);
    // The extra parentheses keep the commas inside the braces from being read as macro arguments.
    EXPECT_EQ(driven[1].region, (display::Region{1, 1, 2, 2}));
    b.send(of(RequestKind::Release));
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(b.reply(), Reply::of(ReplyKind::Done));
    EXPECT_FALSE(o.server->claim_pid().has_value());
}

TEST(DisplayServer, WaitsAreAnsweredWhenThePanelSettles) {
    Owner o;
    RawClient a(o.socket), b(o.socket);
    // Two busy answers, one spent in each step while the wait is pending: the first two pumps
    // leave a unanswered and the third one settles it.
    o.panel->stay_busy_for(2);
    a.send(wait_for(7));  // nobody holds the claim: allowed
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_FALSE(a.has_reply());
    // A pending wait asks for another turn in 20 ms where an idle owner would sleep without limit.
    EXPECT_EQ(o.server->timeout_ms(), 20);
    b.send(wait_for(8));
    const std::string err = o.pump_said();
    EXPECT_TRUE(says(err,
                     "a second wait arrived while another connection's is outstanding; refusing it rather than "
                     "displacing that one"))
        << err;
    // There is room for one outstanding wait. The newcomer is refused at once, and the check after
    // it shows that the first wait was not answered or dropped on the way.
    EXPECT_EQ(b.reply(), Reply::of(ReplyKind::Refused));
    EXPECT_FALSE(a.has_reply());
    ASSERT_TRUE(o.pump().has_value());
    // Done carries the marker that was asked about, 7, although this owner has driven nothing
    // under that number.
    EXPECT_EQ(a.reply(), Reply::of(ReplyKind::Done, 7));
}

TEST(DisplayServer, AWaitFromOutsideTheClaimIsBusy) {
    Owner o;
    RawClient a(o.socket), b(o.socket);
    a.send(update());
    ASSERT_TRUE(o.pump().has_value());
    a.reply();
    // Marker 1 is a real drive and the panel is idle, so the claim alone decides: the answer is
    // Busy with the holder's pid, not the Refused that a taken wait slot gives.
    b.send(wait_for(1));
    const std::string err = o.pump_said();
    EXPECT_TRUE(says(err, "a wait arrived from a connection that does not hold the claim (pid " + std::to_string(kPid) +
                              " holds it); refusing it rather than displacing the holder's own"))
        << err;
    EXPECT_EQ(b.reply(), Reply::of(ReplyKind::Busy, kPid));
}

TEST(DisplayServer, MalformedFramesAreRefusedAndTheConnectionGoesOn) {
    Owner o;
    RawClient c(o.socket);
    auto bad_magic = update().encode();
    // Byte 0 belongs to the magic, byte 4 to the version and byte 6 to the kind. One byte is
    // spoilt in each frame, so each reaches a different check.
    bad_magic[0] = 'X';
    auto bad_version = update().encode();
    bad_version[4] = 2;
    auto bad_kind = update().encode();
    bad_kind[6] = 9;
    // The bad frames have full length, so the stream stays aligned and the good update after them
    // is cut at the right byte. The log is matched in two halves because the reason between them
    // differs from frame to frame.
    for (auto* f : {&bad_magic, &bad_version, &bad_kind}) {
        c.send_bytes(*f);
        const std::string err = o.pump_said();
        EXPECT_NE(err.find(" velmar-ui: display: a client sent a frame this owner cannot read ("), std::string::npos);
        EXPECT_NE(err.find("); refusing it and keeping the connection\n"), std::string::npos);
        EXPECT_EQ(c.reply(), Reply::of(ReplyKind::Refused));
    }
    c.send(update());
    ASSERT_TRUE(o.pump().has_value());
    // Marker 1 shows that none of the three refused frames counted as a drive.
    EXPECT_EQ(c.reply(), Reply::of(ReplyKind::Marker, 1));
}

TEST(DisplayServer, FramesAreCutFromTheStreamWhateverTheReads) {
    Owner o;
    RawClient c(o.socket);
    // Two requests in one 56-byte burst: two answers in one step.
    auto one = update().encode(), two = of(RequestKind::Release).encode();
    std::vector<std::uint8_t> burst(one.begin(), one.end());
    burst.insert(burst.end(), two.begin(), two.end());
    c.send_bytes(burst);
    ASSERT_TRUE(o.pump().has_value());
    // The answers follow the order of the requests: the update takes the claim and marker 1, then
    // the Release frees the claim again.
    EXPECT_EQ(c.reply(), Reply::of(ReplyKind::Marker, 1));
    EXPECT_EQ(c.reply(), Reply::of(ReplyKind::Done));
    // 27 bytes wait for their last one.
    auto three = update().encode();
    c.send_bytes(std::span(three).first(27));
    // A part of a frame is no error and gets no answer. The 27 bytes must be kept between steps,
    // since the single byte sent next completes the 28.
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_FALSE(c.has_reply());
    c.send_bytes(std::span(three).last(1));
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(c.reply(), Reply::of(ReplyKind::Marker, 2));
}

TEST(DisplayServer, AParkedPanelTakesNothingButAttach) {
    Owner o;
    o.panel->set_parked(true);
    RawClient c(o.socket);
    // None of these takes the claim or touches the panel while it is parked. Attach is different
    // because it hands out memory and needs no drive.
    for (const Request& r : {update(), wait_for(1), of(RequestKind::Shot)}) {
        c.send(r);
        ASSERT_TRUE(o.pump().has_value());
        EXPECT_EQ(c.reply(), Reply::of(ReplyKind::NotNow));
    }
    c.send(of(RequestKind::Attach));
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(c.reply().kind, ReplyKind::Attached);
}

// Whether the owner closed this client's connection (it reads the end).
bool closed_by_owner(int fd) {
    // Zero from recv is the end of the stream. Nothing to read, a pending byte or an error all
    // count as not closed. A pending byte is consumed by the look, so a client's replies should be
    // read before it is asked about.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

TEST(DisplayServer, ConnectionsAreCappedTheLongestIdleGoingFirst) {
    // A cap of three: the holder and two idle clients fill it, and the next client forces a
    // choice.
    Owner o(std::nullopt, 8, 4, std::chrono::milliseconds(2000), 3);
    auto holder = std::make_unique<RawClient>(o.socket);
    holder->send(update());
    ASSERT_TRUE(o.pump().has_value());
    ASSERT_EQ(holder->reply(), Reply::of(ReplyKind::Marker, 1));
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 2; ++i) {
        idle.push_back(std::make_unique<RawClient>(o.socket));
        // One pump for each connection has them accepted one after the other, so their idle times
        // have a definite order.
        ASSERT_TRUE(o.pump().has_value());
    }
    // The first idle one speaks, so the second is now idle the longest.
    idle[0]->send(of(RequestKind::Attach));
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(idle[0]->reply().kind, ReplyKind::Attached);
    ASSERT_EQ(o.server->connection_count(), 3u);

    RawClient late(o.socket);
    const std::string err = o.pump_said();
    EXPECT_NE(err.find("closing the one idle the longest"), std::string::npos) << err;
    // The newcomer is let in and one other leaves in the same step, so the count stays at the cap.
    EXPECT_EQ(o.server->connection_count(), 3u);
    EXPECT_TRUE(closed_by_owner(idle[1]->fd()));
    EXPECT_FALSE(closed_by_owner(idle[0]->fd()));
    EXPECT_FALSE(closed_by_owner(holder->fd()));  // the claim's holder stays, the oldest though it is
    late.send(of(RequestKind::Attach));
    holder->send(update());
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(late.reply().kind, ReplyKind::Attached);
    EXPECT_EQ(holder->reply(), Reply::of(ReplyKind::Marker, 2));
}

// Far more idle connections than a session has descriptors to spare: the
// owner keeps its cap, and a child that comes after them is served.
TEST(DisplayServer, AFloodOfIdleConnectionsLeavesTheSessionItsDescriptors) {
    // Both ends of every connection live in this process and count against one limit: 1100 client
    // sockets plus the ones the server keeps. 1400 leaves room for both and for the test's own
    // files.
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < 1400) GTEST_SKIP() << "too few descriptors for the flood";
    const rlimit old = lim;
    // Raises the soft limit if it is lower and never reduces a higher one.
    lim.rlim_cur = std::max<rlim_t>(lim.rlim_cur, 1400);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lim), 0);
    {
        // The inner block closes the owner and the flood before the old limit is put back.
        Owner o;
        std::vector<UniqueFd> flood;
        for (int i = 0; i < 1100; ++i) {
            UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            struct sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            std::strcpy(addr.sun_path, o.socket.c_str());
            ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << i;
            flood.push_back(std::move(fd));
            // Pumps after the connections numbered 99, 199 and so on to 1099. The listener's queue
            // has to hold the hundred in between: a connect to a full queue blocks, and this same
            // thread is the one that would empty it.
            if (i % 100 == 99) {
                ASSERT_TRUE(o.pump().has_value());
            }
        }
        ASSERT_TRUE(o.pump().has_value());
        EXPECT_LE(o.server->connection_count(), display::kMaxConnections);
        RawClient child(o.socket);
        // The flood's sockets are still open on the client side, so this client gets its place and
        // its marker while the owner is at its busiest.
        child.send(update());
        ASSERT_TRUE(o.pump().has_value());
        EXPECT_EQ(child.reply(), Reply::of(ReplyKind::Marker, 1));
        EXPECT_LE(o.server->connection_count(), display::kMaxConnections);
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
}

// While the session keeps the panel (its PIN page), nobody drives it: not
// the holder of the claim, not a newcomer; it goes back when given back.
TEST(DisplayServer, AKeptPanelGoesToNoClientUntilGivenBack) {
    Owner o;
    RawClient holder(o.socket), other(o.socket);
    holder.send(update());
    ASSERT_TRUE(o.pump().has_value());
    ASSERT_EQ(holder.reply(), Reply::of(ReplyKind::Marker, 1));
    o.server->keep_panel(true);
    EXPECT_FALSE(o.server->take_kept_writes());
    // The holder gets the same NotNow as the newcomer, and the newcomer gets NotNow where it would
    // otherwise get Busy: the kept panel decides before the claim does.
    for (RawClient* c : {&holder, &other}) {
        c->send(update(0, 0, 8, 4));
        ASSERT_TRUE(o.pump().has_value());
        EXPECT_EQ(c->reply(), Reply::of(ReplyKind::NotNow));
    }
    holder.send(wait_for(1));
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(holder.reply(), Reply::of(ReplyKind::NotNow));
    EXPECT_EQ(o.panel->updates().size(), 1u);  // nothing driven while kept
    // Several refused requests leave a single flag, and taking it clears it, so the second call
    // answers false.
    EXPECT_TRUE(o.server->take_kept_writes());
    EXPECT_FALSE(o.server->take_kept_writes());

    o.server->keep_panel(false);
    holder.send(update());
    other.send(update());
    ASSERT_TRUE(o.pump().has_value());
    // Marker 2 follows the first drive directly; what was refused while the panel was kept used no
    // number.
    EXPECT_EQ(holder.reply(), Reply::of(ReplyKind::Marker, 2));
    EXPECT_EQ(other.reply(), Reply::of(ReplyKind::Busy, kPid));
}

TEST(DisplayServer, ARefusedDriveIsLoggedAndRefused) {
    Owner o;
    RawClient c(o.socket);
    // An InvalidInput error costs this one drive and the session goes on. A TimedOut error from
    // the same call ends the session, as AFailedPanelStopsTheOwner shows. The fault is used up by
    // one update, so the second one succeeds.
    o.panel->fail_next_update(orvell_platform::Error(orvell_platform::ErrorKind::InvalidInput, "no such rows"));
    c.send(update(1, 2, 3, 1));
    const std::string err = o.pump_said();
    EXPECT_TRUE(says(err,
                     "the software TCON refused 1,2 3x1 (waveform 257, mode 0): no such rows. This frame is in "
                     "the surface and NOT on the glass."))
        << err;
    EXPECT_EQ(c.reply(), Reply::of(ReplyKind::Refused));
    EXPECT_EQ(o.server->claim_pid(), kPid);  // a drive error leaves the claim with its holder
    c.send(update());
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(c.reply().kind, ReplyKind::Marker);
}

std::string slurp_shot(const Owner& o) { return slurp(o.dir / "shots" / "shot.pgm"); }

TEST(DisplayServer, ShotsUncontendedAndAfterTheHoldersNextDrive) {
    Owner o;
    RawClient holder(o.socket), shooter(o.socket);
    // Nobody holds the claim: at once.
    shooter.send(of(RequestKind::Shot));
    ASSERT_TRUE(o.pump().has_value());
    // The value is the file's size: "P5\n8 4\n255\n" is 3 + 4 + 4 = 11 bytes, and 8 x 4 pixels at
    // one byte each add 32, which makes 43.
    EXPECT_EQ(shooter.reply(), Reply::of(ReplyKind::Shot, 11 + 32));
    // Nothing has been drawn, yet the shot is all 0xff: a new surface starts white, where fresh
    // memfd memory would be zero and come out black.
    EXPECT_EQ(slurp_shot(o), "P5\n8 4\n255\n" + std::string(32, '\xff'));
    struct stat st {};
    ASSERT_EQ(::stat((o.dir / "shots" / "shot.pgm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // Another connection holds the claim and keeps drawing: delivered right
    // after its next drive, not contended.
    std::fill(o.surface->pixels(), o.surface->pixels() + 32, 0x0000);
    // This drive and the one after the shot request cover the left and right halves, so by the
    // time the shot is written the whole panel has been driven black.
    holder.send(update(0, 0, 4, 4));
    ASSERT_TRUE(o.pump().has_value());
    holder.reply();
    shooter.send(of(RequestKind::Shot));
    ASSERT_TRUE(o.pump().has_value());
    // The request is parked, not refused, because another connection holds the claim and may be in
    // the middle of drawing.
    EXPECT_FALSE(shooter.has_reply());
    holder.send(update(4, 0, 4, 4));
    ASSERT_TRUE(o.pump().has_value());
    // The last 0 is the contended flag. The shot came right after a drive, so the picture is
    // whole.
    EXPECT_EQ(shooter.reply(), Reply::of(ReplyKind::Shot, 43, 0));
    EXPECT_EQ(slurp_shot(o), "P5\n8 4\n255\n" + std::string(32, '\0'));
    holder.reply();
}

TEST(DisplayServer, AContendedShotWaitsForItsQuietWindow) {
    Owner o;
    RawClient holder(o.socket), shooter(o.socket), second(o.socket);
    holder.send(update());
    ASSERT_TRUE(o.pump().has_value());
    holder.reply();
    shooter.send(of(RequestKind::Shot));
    ASSERT_TRUE(o.pump().has_value());
    // The owner asks to be woken when the quiet window ends, at most 400 ms away. The lower bound
    // leaves 100 ms for a slow machine.
    EXPECT_GT(o.server->timeout_ms(), 300);
    EXPECT_LE(o.server->timeout_ms(), 400);
    second.send(of(RequestKind::Shot));
    const std::string err = o.pump_said();
    EXPECT_TRUE(says(err,
                     "a screenshot arrived while one was still waiting for its quiet window; refusing it rather "
                     "than displacing the one already pending"))
        << err;
    EXPECT_EQ(second.reply(), Reply::of(ReplyKind::Refused));
    // The panel is still driving when the window ends: another window.
    o.panel->stay_busy_for(1);
    // 420 ms is just past the window. The first pump afterwards meets the one busy answer and
    // starts a new window; the second finds the panel idle and delivers. Setting the busy answer
    // after the earlier pumps keeps them from using it up.
    std::this_thread::sleep_for(std::chrono::milliseconds(420));
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_FALSE(shooter.has_reply());
    std::this_thread::sleep_for(std::chrono::milliseconds(420));
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(shooter.reply(), Reply::of(ReplyKind::Shot, 43, 1));  // may be torn: flagged
}

TEST(DisplayServer, AShotThatCannotBeWrittenIsRefused) {
    Owner o;
    // A regular file in the folder's place makes the write fail for root as well, which taking
    // away permissions would not.
    spill(o.dir / "shots", "a file where the folder should be");
    RawClient c(o.socket);
    c.send(of(RequestKind::Shot));
    const std::string err = o.pump_said();
    // The text is matched up to the bracket, since the system's reason after it can vary.
    EXPECT_NE(err.find(" velmar-ui: display: the screenshot could not be written to " +
                       (o.dir / "shots" / "shot.pgm").string() + " ("),
              std::string::npos)
        << err;
    EXPECT_EQ(c.reply(), Reply::of(ReplyKind::Refused));
}

TEST(DisplayServer, APeerThatLeftBeforeItsReplyIsDroppedQuietly) {
    Owner o;
    RawClient gone(o.socket), stays(o.socket);
    gone.send(update());
    // Bytes sent before the close stay readable, so the owner still gets a complete update and
    // notices that the peer has gone when it writes the reply.
    gone.close();
    stays.send(of(RequestKind::Attach));
    // Sending to the closed peer must neither raise SIGPIPE nor stop the step.
    const std::string err = o.pump_said();
    EXPECT_NE(err.find(" velmar-ui: display: a reply could not be written to the client on this connection ("),
              std::string::npos)
        << err;
    // The second client is answered in the same step, so the failed write did not cut the round
    // short. The checks after it show that the dead connection and its claim are gone as well.
    EXPECT_EQ(stays.reply().kind, ReplyKind::Attached);
    EXPECT_EQ(o.server->connection_count(), 1u);
    EXPECT_FALSE(o.server->claim_pid().has_value());
}

// With every descriptor taken, accept fails: the owner must go on serving
// the clients it holds, rest the listener instead of spinning on it, and
// take the waiting client once a connection closes.
TEST(DisplayServer, NoFreeDescriptorRestsTheListenerAndKeepsServing) {
    // The child has its own descriptor limit and table, so filling them cannot upset the other
    // tests. Each return code names the step that failed.
    auto child = in_child([] {
        Owner o;
        RawClient held(o.socket);
        if (!o.pump().has_value() || o.server->connection_count() != 1) return 10;
        // Connected but not yet accepted: it stays in the listener's queue while the descriptors
        // run out.
        RawClient waiting(o.socket);
        rlimit lim{};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        // A low limit keeps the filling short; min leaves a limit that is already lower alone.
        lim.rlim_cur = std::min<rlim_t>(lim.rlim_cur, 256);
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return 11;
        std::vector<UniqueFd> filler;
        // Copies descriptor 0 until dup fails, and filler owns the copies. EMFILE confirms that
        // the limit stopped it; a closed standard input would give another error and end in code
        // 12.
        for (int fd; (fd = ::dup(0)) >= 0;) filler.emplace_back(fd);
        if (errno != EMFILE) return 12;

        // Serving a connected client needs no new descriptor, so this must work with the table
        // full.
        held.send(update());
        if (!o.pump().has_value()) return 13;  // not an error of the session's
        if (held.reply() != Reply::of(ReplyKind::Marker, 1)) return 14;
        // The listener has the first slot, and poll skips an entry whose descriptor is -1. Left
        // in, the waiting connection would make every poll return at once.
        if (o.server->poll_fds().front() != -1) return 15;  // no spinning on the listener
        // The timeout must be bounded, since a resting listener cannot wake the owner: within 100
        // ms it gets another turn to try again.
        const auto t = o.server->timeout_ms();
        if (t < 0 || t > 100) return 16;
        if (!o.pump().has_value() || o.server->connection_count() != 1) return 17;

        // Descriptors free up and the held client leaves: it is reaped and
        // the waiting one is taken.
        filler.clear();
        held.close();
        // Two steps are needed. This one reaps the client that left, with the listener still at
        // rest, so the count falls to 0. The listener is then back in its slot, and the next step
        // accepts the waiting client.
        if (!o.pump().has_value() || o.server->connection_count() != 0) return 18;
        if (o.server->poll_fds().front() < 0) return 19;
        if (!o.pump().has_value() || o.server->connection_count() != 1) return 20;
        waiting.send(update());
        if (!o.pump().has_value() || waiting.reply() != Reply::of(ReplyKind::Marker, 2)) return 21;
        return 0;
    });
    EXPECT_EQ(child.status, 0) << child.err;
    const std::string line = "no descriptor is free to take a new connection (";
    const auto first = child.err.find(line);
    EXPECT_NE(first, std::string::npos) << child.err;
    // The search starts one past the first hit. The child pumped twice with the table full, so a
    // message for each failed accept would show up here.
    EXPECT_EQ(child.err.find(line, first + 1), std::string::npos) << "said once, not on every turn: " << child.err;
}

TEST(DisplayServer, RaiseHoldsTheClockUntilTheHoldOverRunsOut) {
    Owner o;
    o.server->raise();
    // The pair counts holds taken and holds given back: one taken, none returned.
    EXPECT_EQ(o.panel->hold_counts(), (std::pair<std::uint32_t, std::uint32_t>{1, 0}));
    // Just under the default hold-over of 2000 ms, with 100 ms allowed for the time since raise().
    const auto t = o.server->timeout_ms();
    EXPECT_GT(t, 1900);
    EXPECT_LE(t, 2000);
}

TEST(DisplayServer, TheHoldIsGivenBackWhenTheHoldOverRunsOut) {
    // A hold-over of 30 ms, so that the 40 ms sleep below is enough to outlast it.
    Owner o(std::nullopt, 8, 4, std::chrono::milliseconds(30));
    RawClient c(o.socket);
    c.send(update());
    ASSERT_TRUE(o.pump().has_value());
    c.reply();
    o.server->raise();
    ASSERT_TRUE(o.pump().has_value());
    // One hold in total, although both a drive and a raise came before: they do not stack up.
    EXPECT_EQ(o.panel->hold_counts(), (std::pair<std::uint32_t, std::uint32_t>{1, 0}));  // not due yet
    EXPECT_GT(o.server->timeout_ms(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // An overdue timer must read 0, so that poll returns at once. A negative remainder would tell
    // poll to wait for ever and the hold would never be given back.
    EXPECT_EQ(o.server->timeout_ms(), 0);
    ASSERT_TRUE(o.pump().has_value());
    EXPECT_EQ(o.panel->hold_counts(), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
    EXPECT_EQ(o.server->timeout_ms(), -1);  // nothing left to wake for
}

TEST(DisplayServer, APeerOfAnotherUserIsTurnedAway) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    Owner o;
    // Opened up only for this test: the owner's own check must hold even
    // where the socket's mode would let another user in.
    ASSERT_EQ(::chmod(o.socket.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(o.socket.parent_path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(o.dir.path.c_str(), 0755), 0);
    const auto path = o.socket;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, because after setuid the process may no longer change it. All this
        // comes before connect, since the kernel records the peer's credentials at that moment.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        // The child leaves through _exit on every path, so it does not run the destructors of the
        // Owner it inherited and take away the parent's socket and directory.
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
        const auto f = of(RequestKind::Attach).encode();
        ::send(fd.get(), f.data(), f.size(), MSG_NOSIGNAL);
        struct timeval tv {
            5, 0
        };
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        auto got = display::recv_reply_with_fd(fd.get());
        // Closed unanswered (a reset when the Attach was still unread).
        const bool closed = !got && (got.error().kind == orvell_platform::ErrorKind::UnexpectedEof ||
                                     got.error().kind == orvell_platform::ErrorKind::BrokenPipe);
        ::_exit(closed ? 0 : 4);
    }
    std::string err;
    // The parent has to keep pumping, as the child waits for its connection to be closed. The text
    // is gathered over the steps because the child may connect in any of them.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return err.find("is not this session's user") != std::string::npos; },
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            err += o.pump_said();
        });
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child's codes: 2 when the user could not be changed, 3 when the connect failed, 4 when
    // it was answered or left open.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    EXPECT_TRUE(says(err, "a process of uid 65534 (pid " + std::to_string(pid) +
                              ") is not this session's user; closing its connection"))
        << err;
    EXPECT_EQ(o.server->connection_count(), 0u);
}

// A failed panel is process-wide (PANEL_FAULT), so each case runs in a child.
TEST(DisplayServer, AFailedPanelStopsTheOwner) {
    // bench is a fault given to the server when it is bound; arm sets one on the panel afterwards.
    // A case uses one or the other, and said is the line the owner must log.
    struct Case {
        const char* name;
        std::optional<BenchFault> bench;
        std::function<void(MemoryPanel&)> arm;
        Request req;
        const char* said;
    };
    const Case cases[] = {
        {"bench drive", BenchFault::Drive, [](MemoryPanel&) {}, update(),
         "ORVELL_DISPLAY_FAULT=drive: failing this drive on purpose, as a missed deadline would. The panel was not "
         "asked for anything."},
        {"timed out", std::nullopt,
         [](MemoryPanel& p) {
             // TimedOut is the kind that marks the panel as failed and not just the request.
             p.fail_next_update(orvell_platform::Error(orvell_platform::ErrorKind::TimedOut, "late"));
         },
         update(),
         "the drive failed (late). The panel is parked and blanked; the session ends so stock can come back."},
        {"wait", std::nullopt,
         [](MemoryPanel& p) {
             p.fail_next_wait(orvell_platform::Error(orvell_platform::ErrorKind::TimedOut, "stuck"));
         },
         wait_for(3), "the panel missed a deadline while a client waited (stuck). The panel is parked and blanked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = in_child([&c] {
            Owner o(c.bench);
            c.arm(*o.panel);
            RawClient a(o.socket), b(o.socket);
            a.send(c.req);
            // The failing step returns an error to the caller, yet the client's Fault has already
            // been written, so a client is told even if its owner pumps no more.
            if (o.pump().has_value()) return 10;  // the step that failed returns an error
            if (a.reply() != Reply::of(ReplyKind::Fault)) return 11;
            // One flag belongs to the process and the other to this server; both must be set.
            if (!velmar_ui::fb::panel_fault_seen() || !o.server->stopping()) return 12;
            // Every later request of every kind is answered Fault.
            for (const Request& r : {of(RequestKind::Attach), update(), of(RequestKind::Shot)}) {
                // From here on pump succeeds again and only answers. Attach gets Fault too, unlike
                // on a panel that is merely parked.
                b.send(r);
                if (!o.pump().has_value()) return 13;
                if (b.reply() != Reply::of(ReplyKind::Fault)) return 14;
            }
            return 0;
        });
        EXPECT_EQ(child.status, 0) << child.err;
        EXPECT_TRUE(says(child.err, c.said)) << child.err;
    }
}

TEST(DisplayServer, WritePgmOfTheSixteenLevels) {
    TempDir dir;
    // The grey level is bits 1 to 4, times 17. 0xFFFF and 0x001E both have 15 there and give 255;
    // 0x0002 has 1 and gives 17, which is 0x11; 0x0000 gives 0.
    const std::uint16_t px[4] = {0xFFFF, 0x0000, 0x001E, 0x0002};
    auto n =
        display::write_pgm(dir / "a" / "b" / "shot.pgm", 2, 2, std::span(reinterpret_cast<const std::uint8_t*>(px), 8));
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, 11u + 4u);
    // The explicit length 15 is 11 header bytes and 4 pixels. Without it the string would end at
    // the zero pixel.
    EXPECT_EQ(slurp(dir / "a" / "b" / "shot.pgm"), std::string("P5\n2 2\n255\n\xff\x00\xff\x11", 15));
    // Four pixels of two bytes need 8. The size is checked before the file is made, so the wrong
    // call leaves nothing behind.
    auto wrong = display::write_pgm(dir / "x.pgm", 2, 2, std::span(reinterpret_cast<const std::uint8_t*>(px), 6));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().message, "a shot of 2x2 is 8 bytes and this one is 6");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.pgm"));
}

TEST(DisplayServer, ShotOfAFullPanel) {
    Owner o(std::nullopt, 1404, 1872);
    RawClient c(o.socket);
    c.send(of(RequestKind::Shot));
    ASSERT_TRUE(o.pump().has_value());
    // 1404 x 1872 is 2628288 pixels, and the longer header "P5\n1404 1872\n255\n" takes 3 + 10 + 4
    // = 17 bytes.
    EXPECT_EQ(c.reply(), Reply::of(ReplyKind::Shot, 17 + 2628288));
    EXPECT_EQ(std::filesystem::file_size(o.dir / "shots" / "shot.pgm"), 17u + 2628288u);
}

TEST(DisplaySurface, CreatedSealedAndBenchFaults) {
    auto s = Surface::create(1404, 1872, std::nullopt);
    ASSERT_TRUE(s.has_value());
    // Two bytes a pixel: 2628288 x 2.
    EXPECT_EQ(s->size(), 5256576u);
    EXPECT_TRUE(s->sealed());
    // If one process could shrink the shared memory, another that touches its mapping past the new
    // end would get SIGBUS.
    EXPECT_EQ(::ftruncate(s->fd(), 10), -1);  // sealed against shrinking
    const auto link = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(s->fd()));
    // The kernel shows a memfd as "/memfd:" with its name and a suffix after it, so only the start
    // is compared; rfind with position 0 is a prefix test.
    EXPECT_EQ(link.string().rfind("/memfd:orvell-panel", 0), 0u) << link;

    testing::internal::CaptureStderr();
    // The two faults differ in outcome: Memfd yields no surface at all, while Seals yields a
    // surface without its seals, and it is up to the caller to look at sealed().
    auto refused = Surface::create(8, 4, BenchFault::Memfd);
    auto unsealed = Surface::create(8, 4, BenchFault::Seals);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "the bench asked for memfd_create to fail");
    EXPECT_EQ(refused.error().kind, orvell_platform::ErrorKind::PermissionDenied);
    ASSERT_TRUE(unsealed.has_value());
    EXPECT_FALSE(unsealed->sealed());
    EXPECT_TRUE(says(err,
                     "ORVELL_DISPLAY_FAULT=memfd: refusing the panel surface on purpose, before the timing "
                     "controller is opened and before the governor is held"));
    EXPECT_TRUE(says(err,
                     "ORVELL_DISPLAY_FAULT=seals: not sealing the panel surface on purpose, so the boot order's "
                     "refusal can be read on this board's own kernel"));
}

}  // namespace
