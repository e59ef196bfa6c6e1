// The display-owner protocol: its wire format, the shared pixel surface and
// the client end every program uses.
//
// One process (the session) owns the panel. Every other program connects to
// its Unix stream socket, receives the shared RGB565 surface as a passed
// descriptor, draws into it and asks the owner to put rectangles of it on
// the glass. Each exchange is one 28-byte request and one 32-byte reply,
// little-endian, no pipelining.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace velmar_ui::display {

inline constexpr std::array<std::uint8_t, 4> kMagic{'O', 'V', 'D', '2'};
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kRequestSize = 28;
inline constexpr std::size_t kReplySize = 32;
// How long a client waits for any reply before it counts it as lost.
inline constexpr int kReplyTimeoutSeconds = 35;
// The name of the owner's shared-memory file.
inline constexpr const char* kSurfaceName = "orvell-panel";

enum class RequestKind : std::uint8_t { Attach = 1, Update = 2, Wait = 3, Release = 4, Shot = 5 };
enum class ReplyKind : std::uint8_t {
    Attached = 1,
    Marker = 2,
    Done = 3,
    Busy = 4,
    NotNow = 5,
    Refused = 6,
    Fault = 7,
    Shot = 8,
};

std::string_view name(RequestKind k) noexcept;
std::string_view name(ReplyKind k) noexcept;

using Frame28 = std::array<std::uint8_t, kRequestSize>;
using Frame32 = std::array<std::uint8_t, kReplySize>;

struct Request {
    RequestKind kind = RequestKind::Attach;
    std::uint8_t flag = 0;                              // Update: 1 asks for a full update
    std::uint16_t x = 0, y = 0, width = 0, height = 0;  // panel pixels
    std::uint32_t waveform = 0;                         // first word (Update)
    std::uint32_t mode = 0;                             // second word (Update): 0 partial, 1 full
    std::uint32_t marker = 0;                           // Wait only

    Frame28 encode() const;
    // Length, header and kind checked; the errors are the owner's texts.
    static orvell_platform::Result<Request> decode(std::span<const std::uint8_t> bytes);
    friend bool operator==(const Request&, const Request&) = default;
};

struct Reply {
    ReplyKind kind = ReplyKind::Refused;
    std::uint8_t flag = 0;                                     // Shot: 1 when the picture may be torn
    std::uint32_t value = 0;                                   // marker, waited marker, holder's pid, shot bytes
    std::uint16_t width = 0, height = 0, bpp = 0, stride = 0;  // Attached
    std::uint32_t size = 0;                                    // Attached: surface bytes

    Frame32 encode() const;
    static orvell_platform::Result<Reply> decode(std::span<const std::uint8_t> bytes);
    // The Attached reply for a width x height RGB565 surface.
    static Reply attached(std::uint16_t width, std::uint16_t height);
    static Reply of(ReplyKind kind, std::uint32_t value = 0, std::uint8_t flag = 0) { return {kind, flag, value}; }
    friend bool operator==(const Reply&, const Reply&) = default;
};

// Magic and version of a request or reply frame (its first six bytes).
orvell_platform::Status check_header(std::span<const std::uint8_t> frame);

// What an update or wait came to for the client.
struct Verdict {
    enum class Kind : std::uint8_t { Marker, Refused, NotNow, Fault };
    Kind kind = Kind::Refused;
    std::uint32_t marker = 0;  // Marker only

    static Verdict of_marker(std::uint32_t m) { return {Kind::Marker, m}; }
    // "Marker(7)", "Refused", "NotNow", "Fault".
    std::string debug() const;
    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// Reads one reply and its optional descriptor (the last one wins when a
// reply carries several; the earlier ones are closed), waiting no longer
// than kReplyTimeoutSeconds, and once a stop's way out has begun
// (orvell_platform_linux/way_out.h) no longer than what is left of it.
orvell_platform::Result<std::pair<Reply, orvell_platform::UniqueFd>> recv_reply_with_fd(int socket);

// Sends a frame in one sendmsg, with an optional descriptor. Never raises
// SIGPIPE: a peer that went away is an error. A short send is an error.
orvell_platform::Status send_frame(int socket, std::span<const std::uint8_t> frame, int pass_fd = -1);

// Faults a session can be asked to fail with on purpose, to rehearse the
// paths that a real board takes rarely.
enum class BenchFault : std::uint8_t { Memfd, Seals, Drive };

// The bench setting in force: ORVELL_DISPLAY_FAULT, read once per process.
// "memfd", "seals" or "drive" exactly (logged loudly); any other value is
// logged and ignored; unset is none.
std::optional<BenchFault> bench_fault();
// The same rule over a given value, for callers that read it themselves.
// The second member is the line to log, empty when nothing is said.
std::pair<std::optional<BenchFault>, std::string> parse_bench_fault(std::optional<std::string_view> value);

// The shared RGB565 surface of width x height pixels (rows of 2 x width
// bytes), in panel orientation. The owner creates it, a client adopts the
// descriptor it was passed. Dropping it unmaps the memory and closes the
// descriptor.
class Surface {
public:
    // Owner side: a sealed memfd named "orvell-panel". The bench setting in
    // force can make it fail or stay unsealed on purpose.
    static orvell_platform::Result<Surface> create(std::uint32_t width, std::uint32_t height);
    static orvell_platform::Result<Surface> create(std::uint32_t width, std::uint32_t height,
                                                   std::optional<BenchFault> bench);
    // Client side: the descriptor must hold exactly width x height x 2 bytes.
    static orvell_platform::Result<Surface> adopt(orvell_platform::UniqueFd fd, std::uint32_t width,
                                                  std::uint32_t height);

    Surface(Surface&& o) noexcept;
    Surface& operator=(Surface&& o) noexcept;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    int fd() const noexcept { return fd_.get(); }
    std::uint8_t* data() const noexcept { return map_; }
    std::uint16_t* pixels() const noexcept { return reinterpret_cast<std::uint16_t*>(map_); }
    std::size_t size() const noexcept { return len_; }
    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    bool sealed() const noexcept { return sealed_; }

private:
    Surface() = default;
    orvell_platform::UniqueFd fd_;
    std::uint8_t* map_ = nullptr;
    std::size_t len_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    bool sealed_ = false;
};

// One program's connection to the display owner.
class Client {
public:
    // Connects, attaches and maps the surface; every mismatch between the
    // owner's answer and this profile's panel is refused.
    static orvell_platform::Result<Client> connect(const std::filesystem::path& socket_path, std::uint32_t width,
                                                   std::uint32_t height);

    // One request, one reply. After a lost write or reply the connection is
    // poisoned and every later ask fails at once without sending.
    orvell_platform::Result<Verdict> ask(RequestKind kind, std::uint8_t flag, std::uint16_t x, std::uint16_t y,
                                         std::uint16_t width, std::uint16_t height, std::uint32_t waveform,
                                         std::uint32_t mode, std::uint32_t marker);

    bool poisoned() const noexcept { return poisoned_; }
    Surface& surface() noexcept { return surface_; }
    const Surface& surface() const noexcept { return surface_; }
    int socket() const noexcept { return socket_.get(); }
    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    std::uint32_t stride() const noexcept { return stride_; }

private:
    Client(orvell_platform::UniqueFd socket, Surface surface, std::uint32_t width, std::uint32_t height)
        : socket_(std::move(socket)),
          surface_(std::move(surface)),
          width_(width),
          height_(height),
          stride_(2 * width) {}
    orvell_platform::UniqueFd socket_;
    Surface surface_;
    std::uint32_t width_, height_, stride_;
    bool poisoned_ = false;
};

}  // namespace velmar_ui::display
