// The display owner: the session's server of the display-owner socket.
//
// It runs inside the session's event loop: the loop polls poll_fds() with
// timeout_ms() and calls pump() once per turn. It decides who may drive the
// panel (one claim at a time), forwards updates to the panel back end,
// answers waits when the panel has settled, takes screenshots, keeps the
// back end's clock hold alive while drives are in flight, and turns a
// failing panel into a clean stop (pump returns an error).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_sink.h"

namespace velmar_ui::display {

inline constexpr const char* kSessionSocket = "/run/orvell-startup/display.sock";
inline constexpr const char* kShotPath = "/run/orvell-startup/shot.pgm";
inline constexpr std::chrono::milliseconds kDefaultHoldOver{2000};
inline constexpr std::chrono::milliseconds kLongestHoldOver{86400000};
// How long a screenshot waits for the panel to be quiet when another
// connection holds the claim.
inline constexpr std::chrono::milliseconds kShotWindow{400};
// The connections the owner keeps: a device runs a child or two and a
// screenshot now and then, and every connection is a descriptor of the
// session's. One more than this closes the one idle the longest.
inline constexpr std::size_t kMaxConnections = 32;

// How long the CPU clock stays raised after a panel drive, and the bound of
// the owner's poll wait.
struct HoldOver {
    std::chrono::milliseconds hold = kDefaultHoldOver;
    bool overridden = false;  // the environment set it
    bool operator==(const HoldOver&) const = default;
};

// The hold-over: ORVELL_GOVERNOR_HOLD_OVER_MS, read once per process
// (logged when it is set, valid or not); 2000 ms by default.
HoldOver hold_over();
// The same rule over a given value (unset: none, not valid text is unset);
// the second member is the line to log, empty when nothing is said.
std::pair<HoldOver, std::string> hold_over_of(std::optional<std::string_view> value);
// Trimmed, an optional "+", decimal digits only: 0 is one day, 1 to
// 86400000 that many milliseconds; anything else is none.
std::optional<std::chrono::milliseconds> parse_hold_over(std::string_view text);

// Writes a screenshot of an RGB565 surface as a binary PGM of 16 grey
// levels; answers the number of bytes written. The folders are made 0755
// and the file is written 0644 through a temporary name.
orvell_platform::Result<std::size_t> write_pgm(const std::filesystem::path& path, std::uint32_t width,
                                               std::uint32_t height, std::span<const std::uint8_t> pixels);

// The client behind the session's "--shot" mode: one Shot request.
orvell_platform::Result<Reply> take_shot(const std::filesystem::path& socket_path);

class Server {
public:
    struct Options {
        // Where a Shot writes its picture.
        std::filesystem::path shot_path = kShotPath;
        // The bench setting and hold-over in force; the process-wide values
        // unless a caller (a test) gives its own.
        std::optional<BenchFault> bench = bench_fault();
        std::chrono::milliseconds hold_over = display::hold_over().hold;
        std::size_t max_connections = kMaxConnections;
    };

    // Binds the listener (mode 0600, in a folder made 0755 when missing)
    // and keeps a duplicate of the surface descriptor for attaching clients.
    static orvell_platform::Result<Server> bind(const std::filesystem::path& socket_path,
                                                std::shared_ptr<PanelSink> sink, const Surface& surface,
                                                std::uint32_t width, std::uint32_t height);
    static orvell_platform::Result<Server> bind(const std::filesystem::path& socket_path,
                                                std::shared_ptr<PanelSink> sink, const Surface& surface,
                                                std::uint32_t width, std::uint32_t height, Options options);

    Server(Server&&) noexcept;
    Server& operator=(Server&&) noexcept;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Removes the socket file (errors ignored) and closes every connection.
    ~Server();

    // The listener first (-1 while no descriptor is free to accept with),
    // then every connection in accept order.
    std::vector<int> poll_fds() const;
    // How long the caller may sleep, -1 for no limit.
    std::int32_t timeout_ms() const;
    // One service step: accept, read and answer, then the end-of-step
    // checks. An error means the session must end (listener trouble or a
    // failed panel); every other trouble stays with one connection.
    orvell_platform::Status pump();
    // An input event while a child is in front: get the clock up before its
    // frame comes.
    void raise();
    void mark_busy();
    // While the session keeps the panel for itself (the PIN lock page after
    // a wake), no client drives it or waits on it, whether it holds the
    // claim or not: those get NotNow, and their pixels stay off the glass.
    void keep_panel(bool kept);
    bool panel_kept() const;
    // Whether a client wrote to the shared surface since the last ask while
    // the panel was kept (its refused update says so): the session then
    // draws its own page whole again.
    bool take_kept_writes();

    // What the owner holds, for the session and for tests.
    std::optional<std::uint32_t> claim_pid() const;
    std::size_t connection_count() const;
    bool stopping() const;
    const std::filesystem::path& socket_path() const;

    struct State;

private:
    explicit Server(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

}  // namespace velmar_ui::display
