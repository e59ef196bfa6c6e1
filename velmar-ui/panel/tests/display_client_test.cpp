// The display-owner protocol's wire format and its client end, against
// scripted owners that answer exactly (and wrongly) as a test needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "orvell_testing/files.h"
#include "velmar_ui/panel/display.h"

namespace {

using orvell_platform::UniqueFd;
using orvell_testing::TempDir;
namespace display = velmar_ui::display;
using display::Reply;
using display::ReplyKind;
using display::Request;
using display::RequestKind;
using display::Verdict;

// The view does not own the bytes, so the string must outlive it; a temporary lasts just to the
// end of the full expression.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Sends the bytes in one message with the descriptors attached as SCM_RIGHTS. The kernel gives the
// receiver its own duplicates, so the caller keeps its descriptors and still has to close them.
void send_with_fds(int sock, const void* data, std::size_t len, std::vector<int> fds) {
    struct iovec iov {
        const_cast<void*>(data), len
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * std::max<std::size_t>(fds.size(), 1)));
    // With no descriptors the control fields stay zero and a plain message goes out.
    if (!fds.empty()) {
        msg.msg_control = control.data();
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        // CMSG_LEN leaves out the padding after the data that CMSG_SPACE counts, so the receiver
        // can work out the exact number of descriptors from it.
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    // MSG_NOSIGNAL turns a closed peer into a failed call here instead of a SIGPIPE that would end
    // the whole test program.
    ASSERT_EQ(::sendmsg(sock, &msg, MSG_NOSIGNAL), static_cast<ssize_t>(len));
}

// The number of open descriptors of this process.
int open_fds() { return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {})); }

// The inode identifies the file behind a descriptor, so a duplicate received over a socket can be
// matched with the original even though its number differs.
ino_t inode_of(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return st.st_ino;
}

// How many descriptors of this process refer to the file.
int holders_of(ino_t inode) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat st {};
        // stat follows the link to the open file. An entry that is gone since the listing, or has
        // no file to look at, fails here and is not counted.
        if (::stat(e.path().c_str(), &st) == 0 && st.st_ino == inode) ++n;
    }
    return n;
}

// Several tests make the file a different size from the one the reply claims, so the size is left
// to the caller.
UniqueFd memfd_of(std::size_t size) {
    UniqueFd fd(::memfd_create("test-surface", MFD_CLOEXEC));
    EXPECT_EQ(::ftruncate(fd.get(), static_cast<off_t>(size)), 0);
    return fd;
}

// An owner that accepts one client and then runs a script on the
// connection (its first request already read and checked to be an Attach).
class ScriptedOwner {
public:
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns, even if accept has not been reached yet.
    explicit ScriptedOwner(std::function<void(int)> script) : script_(std::move(script)) {
        path_ = dir_ / "display.sock";
        listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path_.c_str());
        EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(listener_.get(), 4), 0);
        thread_ = std::thread([this] {
            UniqueFd conn(::accept(listener_.get(), nullptr, nullptr));
            std::uint8_t req[28];
            // An Attach request is 28 bytes. If the client closes before sending them all, the
            // script does not run and attach_ok stays false.
            if (::recv(conn.get(), req, sizeof req, MSG_WAITALL) != 28) return;
            // A request that does not decode is replaced by a Shot, so it cannot pass for an
            // Attach.
            attach_ok_ = Request::decode(req).value_or(Request{RequestKind::Shot}).kind == RequestKind::Attach;
            // The connection closes when the script returns, because conn is local to the thread.
            script_(conn.get());
        });
    }
    // The thread waits in accept until a client arrives, so an owner that nobody connects to would
    // block here.
    ~ScriptedOwner() {
        if (thread_.joinable()) thread_.join();
    }
    const std::filesystem::path& path() const { return path_; }
    // Call this before attach_ok: the flag is a plain bool written by the thread, and the join is
    // what makes reading it defined.
    void join() { thread_.join(); }
    bool attach_ok() const { return attach_ok_; }

private:
    // Members are destroyed in reverse order, so the directory outlives the listener whose socket
    // file lies in it.
    TempDir dir_;
    std::filesystem::path path_;
    UniqueFd listener_;
    std::function<void(int)> script_;
    std::thread thread_;
    bool attach_ok_ = false;
};

TEST(DisplayProtocol, RequestAndReplyBytes) {
    // The fields get distinct bytes so that a swap or a wrong byte order shows: 0x0102 must appear
    // as 2, 1, low byte first, and 257 as 1, 1.
    const Request r{RequestKind::Update, 1, 0x0102, 0x0304, 0x0506, 0x0708, 257, 1, 0};
    const auto f = r.encode();
    const std::uint8_t want[28] = {'O', 'V', 'D', '2', 1, 0, 2, 1, 2, 1, 4, 3, 6, 5,
                                   8,   7,   1,   1,   0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(f.data(), want, 28), 0);
    EXPECT_EQ(Request::decode(f).value(), r);

    const Reply a = Reply::attached(1404, 1872);
    const auto g = a.encode();
    EXPECT_EQ(g[6], 1);
    // The stride is 1404 pixels times 2 bytes, 2808, and the size below it is 2808 times 1872
    // rows, 5256576.
    EXPECT_EQ(g[18] | g[19] << 8, 2808);
    EXPECT_EQ(g[24] | g[25] << 8 | g[26] << 16 | g[27] << 24, 5256576);
    EXPECT_EQ(Reply::decode(g).value(), a);
    EXPECT_EQ(Verdict::of_marker(7).debug(), "Marker(7)");
    EXPECT_EQ(Verdict{Verdict::Kind::NotNow}.debug(), "NotNow");
}

TEST(DisplayProtocol, MalformedFramesAreRefusedWithTheirReasons) {
    // Each case copies a good frame and spoils one thing, so the message can only come from that
    // check.
    auto reply = Reply::of(ReplyKind::Done).encode();
    auto magic = reply;
    // The four magic bytes are read as a little-endian number, so the last character is the top
    // byte: '1' is 0x31 and gives 0x3144564f.
    magic[3] = '1';
    EXPECT_EQ(Reply::decode(magic).error().message, "display frame magic 0x3144564f is not 0x3244564f");
    auto version = reply;
    version[4] = 2;
    EXPECT_EQ(Reply::decode(version).error().message,
              "display protocol version 2 is not 1; this binary and the session that bound the socket are not the "
              "same build");
    auto kind = reply;
    kind[6] = 9;
    EXPECT_EQ(Reply::decode(kind).error().message, "display reply kind 9 is not one this protocol has");
    EXPECT_EQ(Reply::decode(std::span(reply).first(31)).error().message,
              "a display reply is 32 bytes and this one is 31");

    auto req = Request{RequestKind::Wait}.encode();
    req[6] = 6;
    EXPECT_EQ(Request::decode(req).error().message, "display request kind 6 is not one this protocol has");
    req[6] = 0;
    EXPECT_EQ(Request::decode(req).error().message, "display request kind 0 is not one this protocol has");
    // These bytes have a wrong magic as well; the message shows that the length is checked first.
    EXPECT_EQ(Request::decode(bytes_of(std::string(27, 'x'))).error().message,
              "a display request is 28 bytes and this one is 27");
    EXPECT_EQ(Request::decode(req).error().kind, orvell_platform::ErrorKind::InvalidData);
}

// A stream socket keeps no message boundaries, so the 32 bytes may arrive in parts, here 10, 10
// and 12. The pauses make it likely that the reader sees them separately.
TEST(DisplayProtocol, ReplyInPiecesIsAssembled) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    UniqueFd a(sv[0]), b(sv[1]);
    const auto f = Reply::of(ReplyKind::Marker, 42).encode();
    std::thread t([&] {
        for (auto [at, n] : {std::pair{0, 10}, {10, 10}, {20, 12}}) {
            ASSERT_EQ(::send(b.get(), f.data() + at, n, MSG_NOSIGNAL), n);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    auto got = display::recv_reply_with_fd(a.get());
    t.join();
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->first.kind, ReplyKind::Marker);
    EXPECT_EQ(got->first.value, 42u);
    // No descriptor was sent, which is not an error at this level; the client is what insists on
    // one for an Attach.
    EXPECT_FALSE(got->second.valid());
}

TEST(DisplayProtocol, ReplyCutShortIsUnexpectedEnd) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    UniqueFd a(sv[0]), b(sv[1]);
    const auto f = Reply::of(ReplyKind::Marker, 42).encode();
    ASSERT_EQ(::send(b.get(), f.data(), 20, MSG_NOSIGNAL), 20);
    // Closing the sender does not discard the 20 bytes already queued: the reader gets those first
    // and then the end of the stream, 12 bytes short of a reply.
    b.reset();
    auto got = display::recv_reply_with_fd(a.get());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "the display owner closed the connection before it answered");
    EXPECT_EQ(got.error().kind, orvell_platform::ErrorKind::UnexpectedEof);
}

// The reply comes in two halves, one descriptor with the first and two with the second. The one
// expected to survive is the first descriptor of the later message, not the very last one sent.
TEST(DisplayProtocol, OfSeveralDescriptorsTheLastSurvivesAndNoneLeak) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    UniqueFd a(sv[0]), b(sv[1]);
    UniqueFd first = memfd_of(1), second = memfd_of(2), extra = memfd_of(3);
    const ino_t want = inode_of(second.get());
    // The count includes the descriptor used to read the directory, but that is the same each
    // time, so differences between two counts are exact.
    const int before = open_fds();
    const auto f = Reply::of(ReplyKind::Attached).encode();
    send_with_fds(b.get(), f.data(), 16, {first.get()});
    send_with_fds(b.get(), f.data() + 16, 16, {second.get(), extra.get()});
    auto got = display::recv_reply_with_fd(a.get());
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(got->second.valid());
    EXPECT_EQ(inode_of(got->second.get()), want);
    // The close-on-exec flag belongs to a descriptor and does not travel with it, so the receiving
    // side has to set it for its own copy.
    EXPECT_EQ(::fcntl(got->second.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(open_fds(), before + 1);  // only the survivor is new

    // A reply that does not decode closes its descriptor too.
    auto bad = f;
    bad[6] = 0;
    send_with_fds(b.get(), bad.data(), bad.size(), {first.get()});
    // Counted after the send, while got still holds the earlier survivor; a descriptor in flight
    // is in no process's table, so an equal count afterwards means the new one was closed.
    const int before_bad = open_fds();
    EXPECT_FALSE(display::recv_reply_with_fd(a.get()).has_value());
    EXPECT_EQ(open_fds(), before_bad);
}

TEST(DisplayClient, AttachedAnswersAreCheckedAgainstThisPanel) {
    // The surface takes two bytes per pixel, 5256576 bytes in all.
    const std::size_t good_size = 1404u * 1872u * 2u;
    struct Case {
        const char* name;
        std::function<void(int)> owner;
        std::string want;  // empty: attaches
    };
    // Builds an owner that names any geometry, stride and size and passes a file of any length, so
    // each can be made wrong by itself. The owner's own descriptor closes when the script ends.
    auto attached = [](std::uint16_t w, std::uint16_t h, std::uint16_t stride, std::uint32_t size, std::size_t file) {
        return [=](int c) {
            Reply r = Reply::attached(w, h);
            r.stride = stride;
            r.size = size;
            auto f = r.encode();
            UniqueFd fd = memfd_of(file);
            send_with_fds(c, f.data(), f.size(), {fd.get()});
        };
    };
    // The geometry row agrees with itself, 1264 x 2 = 2528 and 2528 x 1680 = 4247040, so it can be
    // refused only for not being this panel. The file row names the right numbers for a file that
    // is too short; touching a mapping beyond the end of its file would raise SIGBUS.
    const Case cases[] = {
        {"good", attached(1404, 1872, 2808, 5256576, good_size), ""},
        {"stride", attached(1404, 1872, 2806, 5256576, good_size),
         "the display owner named a stride of 2806 bytes where 1404 pixels at 2 bytes each is 2808"},
        {"size", attached(1404, 1872, 2808, 5256575, good_size),
         "the display owner named a surface of 5256575 bytes where 1404x1872 is 5256576"},
        {"geometry", attached(1264, 1680, 2528, 4247040, good_size),
         "the display owner is driving 1264x1680 and this binary's profile says 1404x1872; refusing to map it"},
        {"file", attached(1404, 1872, 2808, 5256576, 4096),
         "the panel surface is 4096 bytes and this client was told 1404x1872, which is 5256576; refusing to map it"},
        {"no descriptor",
         [](int c) {
             auto f = Reply::attached(1404, 1872).encode();
             ::send(c, f.data(), f.size(), MSG_NOSIGNAL);
         },
         "the display owner answered an Attach with no surface descriptor"},
        {"busy",
         [](int c) {
             // The refusal carries a descriptor it has no use for, so the count after the case
             // also shows that the client closes it.
             auto f = Reply::of(ReplyKind::Busy, 77).encode();
             UniqueFd fd = memfd_of(good_size);
             send_with_fds(c, f.data(), f.size(), {fd.get()});
         },
         "the display owner answered an Attach with Some(Busy)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken outside the inner block, so that owner and client are both gone when the count is
        // compared.
        const int before = open_fds();
        {
            ScriptedOwner owner(c.owner);
            auto client = display::Client::connect(owner.path(), 1404, 1872);
            owner.join();
            EXPECT_TRUE(owner.attach_ok());
            if (c.want.empty()) {
                ASSERT_TRUE(client.has_value()) << client.error().message;
                EXPECT_EQ(client->surface().size(), good_size);
            } else {
                ASSERT_FALSE(client.has_value());
                EXPECT_EQ(client.error().message, c.want);
            }
        }
        EXPECT_EQ(open_fds(), before);  // the socket and any descriptor were closed
    }
}

// Answers the Attach properly, then the requests as scripted.
std::function<void(int)> attach_then(std::function<void(int)> rest) {
    // The surface is 8 by 4 pixels, 64 bytes, and the tests using this connect with the same 8 and
    // 4 to get past the geometry check.
    return [rest](int c) {
        auto f = Reply::attached(8, 4).encode();
        UniqueFd fd = memfd_of(8 * 4 * 2);
        send_with_fds(c, f.data(), f.size(), {fd.get()});
        rest(c);
    };
}

// Blocks until a whole request has arrived, which keeps a script in step with the client's calls.
Request read_request(int c) {
    std::uint8_t b[28];
    EXPECT_EQ(::recv(c, b, sizeof b, MSG_WAITALL), 28);
    return Request::decode(b).value_or(Request{});
}

TEST(DisplayClient, VerdictsOfEachReply) {
    UniqueFd stray = memfd_of(1);
    // The replies below are matched to the client's calls purely by order, so adding or moving one
    // means changing both sides.
    ScriptedOwner owner(attach_then([&stray](int c) {
        auto answer = [c](Reply r) {
            auto f = r.encode();
            ::send(c, f.data(), f.size(), MSG_NOSIGNAL);
        };
        EXPECT_EQ(read_request(c).marker, 7u);
        answer(Reply::of(ReplyKind::Done));
        read_request(c);
        answer(Reply::of(ReplyKind::Busy, 4242));
        read_request(c);
        answer(Reply::of(ReplyKind::Marker, 9));
        read_request(c);
        answer(Reply::of(ReplyKind::Shot, 5));
        read_request(c);
        answer(Reply::of(ReplyKind::NotNow));
        // A reply carrying a descriptor it should not: closed by the client.
        read_request(c);
        auto f = Reply::of(ReplyKind::Fault).encode();
        send_with_fds(c, f.data(), f.size(), {stray.get()});
    }));
    auto client = display::Client::connect(owner.path(), 8, 4);
    ASSERT_TRUE(client.has_value()) << client.error().message;
    // Done carries no marker of its own; the verdict takes the 7 from the request.
    EXPECT_EQ(client->ask(RequestKind::Wait, 0, 0, 0, 0, 0, 0, 0, 7).value(), Verdict::of_marker(7));
    testing::internal::CaptureStderr();
    EXPECT_EQ(client->ask(RequestKind::Update, 0, 0, 0, 8, 4, 257, 0, 0).value().kind, Verdict::Kind::Refused);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" velmar-ui: display: the claim is held by pid 4242, so this update was refused. This frame is "
                       "in the surface and NOT on the glass.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(client->ask(RequestKind::Update, 0, 0, 0, 8, 4, 257, 0, 0).value(), Verdict::of_marker(9));
    // The owner answered this Update with a Shot reply, which does not fit the request and counts
    // as a refusal.
    EXPECT_EQ(client->ask(RequestKind::Update, 0, 0, 0, 8, 4, 257, 0, 0).value().kind, Verdict::Kind::Refused);
    EXPECT_EQ(client->ask(RequestKind::Update, 0, 0, 0, 8, 4, 257, 0, 0).value().kind, Verdict::Kind::NotNow);
    EXPECT_EQ(client->ask(RequestKind::Update, 0, 0, 0, 8, 4, 257, 0, 0).value().kind, Verdict::Kind::Fault);
    // The ask has returned, so the copy that came with the Fault reply must already be closed.
    EXPECT_EQ(holders_of(inode_of(stray.get())), 1);  // only the owner's own
    // Refusals and faults are still complete replies, so the pairing of requests and replies holds
    // and the connection stays usable.
    EXPECT_FALSE(client->poisoned());
}

TEST(DisplayClient, ALostReplyPoisonsTheConnection) {
    // The start value is one recv cannot return, so a script that never got as far as the check is
    // told apart from the expected -1.
    int after_loss = -2;
    std::promise<void> asked_again;
    // The script is stored in a std::function, which needs a copyable callable; a plain future can
    // only be moved, hence share().
    ScriptedOwner owner(attach_then([&after_loss, done = asked_again.get_future().share()](int c) {
        read_request(c);
        ::shutdown(c, SHUT_WR);  // the reply never comes
        // Whatever the client does next must not reach the socket: looked
        // at once its next ask has returned.
        EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        char b;
        // The owner shut down just its sending side, so it can still read. With MSG_DONTWAIT, -1
        // means nothing is queued, 1 would be a byte the client wrote and 0 would mean the client
        // had closed.
        after_loss = static_cast<int>(::recv(c, &b, 1, MSG_DONTWAIT));
    }));
    auto client = display::Client::connect(owner.path(), 8, 4);
    ASSERT_TRUE(client.has_value());
    testing::internal::CaptureStderr();
    auto lost = client->ask(RequestKind::Update, 0, 0, 0, 8, 4, 257, 0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(lost.has_value());
    EXPECT_TRUE(client->poisoned());
    EXPECT_NE(err.find(" velmar-ui: display: a reply was lost (the display owner closed the connection before it "
                       "answered); this connection can no longer pair a reply with the request it answers, so it "
                       "refuses every later frame. This frame is in the surface and NOT on the glass.\n"),
              std::string::npos)
        << err;
    // This second ask must fail from the client's own state, as the message about the lost reply
    // shows, without trying the socket.
    auto next = client->ask(RequestKind::Update, 0, 0, 0, 8, 4, 257, 0, 0);
    // Releases the owner only now, after the second ask has returned; earlier, its look at the
    // socket could come before a wrongly sent request.
    asked_again.set_value();
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error().kind, orvell_platform::ErrorKind::BrokenPipe);
    EXPECT_EQ(next.error().message,
              "this connection lost a reply, so no later reply can be paired with the request it answers; it refuses "
              "every frame rather than reporting one it cannot vouch for");
    // The join orders the thread's write to after_loss before the read below.
    owner.join();
    EXPECT_EQ(after_loss, -1) << "the poisoned client wrote to the socket";
}

TEST(DisplayClient, AConnectionRefusedIsTheSystemError) {
    TempDir dir;
    // No socket file exists at this path, so connect fails with the system's text for a missing
    // file, which the error message must keep.
    auto client = display::Client::connect(dir / "nobody.sock", 8, 4);
    ASSERT_FALSE(client.has_value());
    EXPECT_NE(client.error().message.find("No such file or directory"), std::string::npos);
}

}  // namespace
