// The client end of the display-owner protocol.
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "orvell_platform_linux/log.h"
#include "velmar_ui/panel/display.h"

namespace velmar_ui::display {
namespace {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;

}  // namespace

// A Client exists only once the whole handshake has passed: connect, send Attach, read one reply
// with its descriptor, check the geometry, adopt the surface. Each early return drops the UniqueFd
// objects, which closes the socket and any descriptor received so far.
orvell_platform::Result<Client> Client::connect(const std::filesystem::path& socket_path, std::uint32_t width,
                                                std::uint32_t height) {
    orvell_platform::UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) return fail_errno(errno);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const std::string& p = socket_path.native();
    // The path needs room for its terminating null, which the copy below includes. With Linux's
    // 108-byte sun_path, 107 characters fit and 108 are refused instead of being cut short to a
    // different path.
    if (p.size() >= sizeof addr.sun_path) return fail_errno(ENAMETOOLONG);
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    int rc;
    // A signal that interrupts the call does not mean the owner refused, so it is made again; any
    // other errno ends the attempt.
    do {
        rc = ::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail_errno(errno);

    // A reply that takes longer than this is lost (and the connection with
    // it); there is deliberately no write time-out.
    struct timeval tv {
        kReplyTimeoutSeconds, 0
    };
    if (::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return fail_errno(errno);

    Request attach;
    attach.kind = RequestKind::Attach;
    if (auto sent = send_frame(sock.get(), attach.encode()); !sent) return fail(sent.error());

    auto got = recv_reply_with_fd(sock.get());
    if (!got) return fail(got.error());
    auto& [reply, fd] = *got;

    auto refuse = [](std::string m) { return fail(ErrorKind::InvalidData, std::move(m)); };
    // The descriptor is tested before the kind, so the next message is reached only by a reply of
    // another kind that did bring a descriptor.
    if (!fd) return refuse("the display owner answered an Attach with no surface descriptor");
    if (reply.kind != ReplyKind::Attached) {
        return refuse("the display owner answered an Attach with Some(" + std::string(name(reply.kind)) + ")");
    }
    // Both sides must agree on the geometry before anything is mapped, because the pixels are
    // shared memory and a wrong width would shear every row.
    if (reply.width != width || reply.height != height) {
        return refuse("the display owner is driving " + std::to_string(reply.width) + "x" +
                      std::to_string(reply.height) + " and this binary's profile says " + std::to_string(width) + "x" +
                      std::to_string(height) + "; refusing to map it");
    }
    // The sum is done in 64 bits so that it cannot wrap for any 32-bit width. For 800x600 the
    // stride must be 1600 bytes and the size below 600 * 1600 = 960000; Reply::attached fills in
    // the same numbers.
    const std::uint64_t stride = 2ull * width;
    if (reply.stride != stride) {
        return refuse("the display owner named a stride of " + std::to_string(reply.stride) + " bytes where " +
                      std::to_string(width) + " pixels at 2 bytes each is " + std::to_string(stride));
    }
    if (reply.size != std::uint64_t{height} * reply.stride) {
        return refuse("the display owner named a surface of " + std::to_string(reply.size) + " bytes where " +
                      std::to_string(width) + "x" + std::to_string(height) + " is " +
                      std::to_string(std::uint64_t{height} * reply.stride));
    }
    auto surface = Surface::adopt(std::move(fd), width, height);
    if (!surface) return fail(surface.error());
    return Client(std::move(sock), std::move(*surface), width, height);
}

// Sends one request and blocks for its one reply. Frames carry no sequence number that is checked
// here, so order alone pairs a reply with its request, and calls on one connection must not
// overlap.
orvell_platform::Result<Verdict> Client::ask(RequestKind kind, std::uint8_t flag, std::uint16_t x, std::uint16_t y,
                                             std::uint16_t width, std::uint16_t height, std::uint32_t waveform,
                                             std::uint32_t mode, std::uint32_t marker) {
    if (poisoned_) {
        return fail(ErrorKind::BrokenPipe,
                    "this connection lost a reply, so no later reply can be paired with the request it answers; it "
                    "refuses every frame rather than reporting one it cannot vouch for");
    }
    const Request req{kind, flag, x, y, width, height, waveform, mode, marker};
    if (auto sent = send_frame(socket_.get(), req.encode()); !sent) {
        // A failed send may have left part of a frame in the stream, after which the owner could
        // not tell where the next request starts.
        poisoned_ = true;
        return fail(sent.error());
    }
    auto got = recv_reply_with_fd(socket_.get());
    if (!got) {
        // If request A times out and its reply arrives late, request B would read it and report
        // A's result as its own. A reply that fails to decode ends the connection in the same way.
        poisoned_ = true;
        orvell_platform_linux::log::say(
            "velmar-ui: display: a reply was lost (" + got.error().message +
            "); this connection can no longer pair a reply with the request it answers, so it refuses every later "
            "frame. This frame is in the surface and NOT on the glass.");
        return fail(got.error());
    }
    // Only an Attach keeps a descriptor; got's owner closes any other.
    const Reply& reply = got->first;
    // All of these outcomes came from a properly paired reply, so even a refusal leaves the
    // connection usable for the next request.
    switch (reply.kind) {
        case ReplyKind::Marker:
            return Verdict::of_marker(reply.value);
        case ReplyKind::Done:
            // For Done, the verdict carries the marker the caller passed in; the reply's own value
            // is not read.
            return Verdict::of_marker(marker);
        case ReplyKind::NotNow:
            return Verdict{Verdict::Kind::NotNow};
        case ReplyKind::Fault:
            return Verdict{Verdict::Kind::Fault};
        case ReplyKind::Busy:
            orvell_platform_linux::log::say("velmar-ui: display: the claim is held by pid " +
                                            std::to_string(reply.value) +
                                            ", so this update was refused. This frame is in the surface and NOT on the "
                                            "glass.");
            return Verdict{Verdict::Kind::Refused};
        // Refused lands here, and so do Attached and Shot, which do not answer a question asked
        // this way.
        default:
            return Verdict{Verdict::Kind::Refused};
    }
}

}  // namespace velmar_ui::display
