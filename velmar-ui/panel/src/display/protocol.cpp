// The wire format of the display-owner protocol.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "orvell_platform_linux/way_out.h"
#include "velmar_ui/panel/display.h"

namespace velmar_ui::display {
namespace {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

// Numbers travel low byte first whatever the host's own order is: 0x1234 goes out as 34 12. The
// four helpers here must keep to the same order.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Requests and replies share these first six bytes, magic then version, which is why check_header
// can serve both decoders.
void put_header(std::uint8_t* p) {
    std::memcpy(p, kMagic.data(), kMagic.size());
    put16(p + 4, kVersion);
}

std::string hex32(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

}  // namespace

std::string_view name(RequestKind k) noexcept {
    switch (k) {
        case RequestKind::Attach:
            return "Attach";
        case RequestKind::Update:
            return "Update";
        case RequestKind::Wait:
            return "Wait";
        case RequestKind::Release:
            return "Release";
        case RequestKind::Shot:
            return "Shot";
    }
    // Reached only by a value outside the enum. With no default label, a compiler can warn when a
    // new kind is left out of the switch.
    return "?";
}

std::string_view name(ReplyKind k) noexcept {
    switch (k) {
        case ReplyKind::Attached:
            return "Attached";
        case ReplyKind::Marker:
            return "Marker";
        case ReplyKind::Done:
            return "Done";
        case ReplyKind::Busy:
            return "Busy";
        case ReplyKind::NotNow:
            return "NotNow";
        case ReplyKind::Refused:
            return "Refused";
        case ReplyKind::Fault:
            return "Fault";
        case ReplyKind::Shot:
            return "Shot";
    }
    return "?";
}

orvell_platform::Status check_header(std::span<const std::uint8_t> frame) {
    std::uint8_t head[6]{};
    // Copies at most six bytes into a zeroed buffer, so a frame shorter than the header is padded
    // and never read past its end.
    std::memcpy(head, frame.data(), std::min<std::size_t>(frame.size(), sizeof head));
    const std::uint32_t magic = get32(head);
    const std::uint32_t want = get32(kMagic.data());
    // The magic is tested first, so bytes that are not this protocol at all are reported as such
    // and not as a version mismatch.
    if (magic != want) {
        return fail(ErrorKind::InvalidData, "display frame magic " + hex32(magic) + " is not " + hex32(want));
    }
    const std::uint16_t version = get16(head + 4);
    if (version != kVersion) {
        return fail(ErrorKind::InvalidData,
                    "display protocol version " + std::to_string(version) + " is not " + std::to_string(kVersion) +
                        "; this binary and the session that bound the socket are not the same build");
    }
    return {};
}

// Kind and flag take bytes 6 and 7, four 16-bit fields take 8 to 15 and three 32-bit fields take
// 16 to 27, which fills the 28 bytes. Request::decode repeats these offsets by hand, so the two
// must change together.
Frame28 Request::encode() const {
    Frame28 f{};
    put_header(f.data());
    f[6] = static_cast<std::uint8_t>(kind);
    f[7] = flag;
    put16(&f[8], x);
    put16(&f[10], y);
    put16(&f[12], width);
    put16(&f[14], height);
    put32(&f[16], waveform);
    put32(&f[20], mode);
    put32(&f[24], marker);
    return f;
}

orvell_platform::Result<Request> Request::decode(std::span<const std::uint8_t> b) {
    // The exact size is checked first, because every fixed offset read below relies on it.
    if (b.size() != kRequestSize) {
        return fail(ErrorKind::InvalidData, "a display request is " + std::to_string(kRequestSize) +
                                                " bytes and this one is " + std::to_string(b.size()));
    }
    if (auto ok = check_header(b); !ok) return fail(ok.error());
    // The range is checked before the cast, so no number beyond it becomes a RequestKind. A new
    // kind has to widen this bound as well as name().
    if (b[6] < 1 || b[6] > 5) {
        return fail(ErrorKind::InvalidData,
                    "display request kind " + std::to_string(b[6]) + " is not one this protocol has");
    }
    Request r;
    r.kind = static_cast<RequestKind>(b[6]);
    r.flag = b[7];
    r.x = get16(&b[8]);
    r.y = get16(&b[10]);
    r.width = get16(&b[12]);
    r.height = get16(&b[14]);
    r.waveform = get32(&b[16]);
    r.mode = get32(&b[20]);
    r.marker = get32(&b[24]);
    return r;
}

// Bytes 20 to 23 and 28 to 31 carry nothing: they stay zero from the initialiser, and
// Reply::decode does not look at them.
Frame32 Reply::encode() const {
    Frame32 f{};
    put_header(f.data());
    f[6] = static_cast<std::uint8_t>(kind);
    f[7] = flag;
    put32(&f[8], value);
    put16(&f[12], width);
    put16(&f[14], height);
    put16(&f[16], bpp);
    put16(&f[18], stride);
    put32(&f[24], size);
    return f;
}

orvell_platform::Result<Reply> Reply::decode(std::span<const std::uint8_t> b) {
    if (b.size() != kReplySize) {
        return fail(ErrorKind::InvalidData, "a display reply is " + std::to_string(kReplySize) +
                                                " bytes and this one is " + std::to_string(b.size()));
    }
    if (auto ok = check_header(b); !ok) return fail(ok.error());
    if (b[6] < 1 || b[6] > 8) {
        return fail(ErrorKind::InvalidData,
                    "display reply kind " + std::to_string(b[6]) + " is not one this protocol has");
    }
    Reply r;
    r.kind = static_cast<ReplyKind>(b[6]);
    r.flag = b[7];
    r.value = get32(&b[8]);
    r.width = get16(&b[12]);
    r.height = get16(&b[14]);
    r.bpp = get16(&b[16]);
    r.stride = get16(&b[18]);
    r.size = get32(&b[24]);
    return r;
}

// Describes a surface of 16-bit pixels with no padding between rows. For 800x600 that is a stride
// of 1600 and a size of 960000, the figures Client::connect works out for itself and compares.
Reply Reply::attached(std::uint16_t width, std::uint16_t height) {
    Reply r;
    r.kind = ReplyKind::Attached;
    r.width = width;
    r.height = height;
    r.bpp = 16;
    r.stride = static_cast<std::uint16_t>(2u * width);
    r.size = std::uint32_t{height} * 2u * width;
    return r;
}

std::string Verdict::debug() const {
    switch (kind) {
        case Kind::Marker:
            return "Marker(" + std::to_string(marker) + ")";
        case Kind::Refused:
            return "Refused";
        case Kind::NotNow:
            return "NotNow";
        case Kind::Fault:
            return "Fault";
    }
    return "?";
}

namespace {

namespace way_out = orvell_platform_linux::way_out;

// Waits until the socket has bytes to read: no longer than the reply's own
// time-out, and once a stop's way out has begun (before the wait or during
// it, so the wait looks in slices) no longer than what is left of that.
orvell_platform::Status wait_readable(int socket, way_out::Clock::time_point reply_until) {
    for (;;) {
        // The deadline is asked for again on each pass, since a stop may begin while this is
        // waiting; the earlier of the two limits then applies.
        const auto out = way_out::deadline();
        const auto until = out ? std::min(reply_until, *out) : reply_until;
        // Rounding up keeps a remainder such as 0.4 ms as a 1 ms wait. Rounded down it would be 0
        // and count as expired too early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - way_out::Clock::now());
        if (left.count() <= 0) {
            // The error tells which limit ran out. With 4000 ms left for the reply and a stop that
            // allows 300, the wait ends after about 300 ms as TimedOut; with no stop under way it
            // ends as EAGAIN.
            if (out && *out <= reply_until)
                return fail(ErrorKind::TimedOut, "the stop's time ran out before the display owner answered");
            return fail(orvell_platform::Error::from_errno(EAGAIN));  // what the socket's own time-out says
        }
        pollfd p{socket, POLLIN, 0};
        // A slice is at most 100 ms, which bounds how late a newly begun stop is noticed. A slice
        // that ends with no event, or is cut short by a signal, just goes round again.
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        // A hang-up or socket error also makes poll return a positive count; the recvmsg that
        // follows is what reports it.
        if (n > 0) return {};
        if (n < 0 && errno != EINTR) return fail(orvell_platform::Error::from_errno(errno));
    }
}

}  // namespace

orvell_platform::Result<std::pair<Reply, orvell_platform::UniqueFd>> recv_reply_with_fd(int socket) {
    // The limit is fixed once for the whole reply, so an owner that sends a byte at a time cannot
    // extend it.
    const auto reply_until = way_out::Clock::now() + std::chrono::seconds(kReplyTimeoutSeconds);
    std::uint8_t buf[kReplySize];
    std::size_t got = 0;
    orvell_platform::UniqueFd passed;
    // Room for several descriptors, so that any extra ones a confused or
    // hostile owner sends are received here and closed, not leaked.
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
    while (got < kReplySize) {
        // A stream may deliver a reply in pieces, so each pass asks only for the rest: with 20 of
        // 32 bytes in hand it asks for 12. It never takes bytes of a following reply.
        struct iovec iov {
            buf + got, kReplySize - got
        };
        // Rebuilt on every pass because recvmsg writes the received lengths back into it; a reused
        // control length could leave no room for a descriptor.
        struct msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        if (auto ready = wait_readable(socket, reply_until); !ready) return fail(ready.error());
        // The flag marks received descriptors close-on-exec as they arrive, leaving no moment in
        // which a child program could inherit them.
        ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(orvell_platform::Error::from_errno(errno));
        }
        // Descriptors are taken up before the end-of-stream test below, so each one already has an
        // owner or is closed when an error returns.
        if (msg.msg_controllen > 0) {
            for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
                // The message length includes its header, so that is subtracted before dividing:
                // two descriptors leave 8 bytes of 4-byte ints, a count of 2.
                const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    if (i == 0) {
                        passed.reset(fd);  // an earlier one is closed
                    } else {
                        ::close(fd);
                    }
                }
            }
        }
        // The stream ended early, whether nothing or only part of a reply had arrived.
        if (n == 0) {
            return fail(ErrorKind::UnexpectedEof, "the display owner closed the connection before it answered");
        }
        got += static_cast<std::size_t>(n);
    }
    auto reply = Reply::decode(std::span<const std::uint8_t>(buf, kReplySize));
    if (!reply) return fail(reply.error());
    return std::pair<Reply, orvell_platform::UniqueFd>{*reply, std::move(passed)};
}

// Sends one frame and, when pass_fd is not negative, a descriptor with it. The kernel gives the
// receiver its own duplicate, so the caller still owns pass_fd and must close it.
orvell_platform::Status send_frame(int socket, std::span<const std::uint8_t> frame, int pass_fd) {
    struct iovec iov {
        // iovec has no const form; sendmsg only reads the buffer, so casting the const away does
        // not lead to a write.
        const_cast<std::uint8_t*>(frame.data()), frame.size()
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (pass_fd >= 0) {
        std::memset(control, 0, sizeof control);
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &pass_fd, sizeof pass_fd);
    }
    ssize_t n;
    do {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and by default
        // end the process; here it comes back as EPIPE.
        n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail(orvell_platform::Error::from_errno(errno));
    // A partial send is reported and not resumed, which leaves a broken frame in the stream. The
    // caller must stop using the socket, as Client::ask does by setting poisoned_.
    if (static_cast<std::size_t>(n) != frame.size()) {
        return fail(ErrorKind::Other, std::string("a display ") + (frame.size() == kReplySize ? "reply" : "request") +
                                          " went out in " + std::to_string(n) + " bytes of " +
                                          std::to_string(frame.size()));
    }
    return {};
}

}  // namespace velmar_ui::display
