// The session's side of the vendor panel bridge: the Paper Pure panel (and
// the reMarkable 2 panel unless the session drives it itself) is shown by a
// separate program, `panel-bridge`, through the vendor's e-paper plug-in.
// This client starts it, speaks its line protocol over a socket pair on the
// bridge's descriptor 0, and is the display owner's panel back end on those
// boards.
//
// The protocol, as this side speaks it: the bridge announces "READY 4" once;
// the session sends "UPDATE n", "FAST n", "FULL n" or "SYNC n" (n a marker,
// never 0) or "QUIT"; the bridge answers each marked command with any number
// of "DONE m" lines (frame m is on the panel) and then "OK n"; "DONE" lines
// may also come at any time. Lines end with a newline and carry at most 64
// bytes before it. Blocking happens only in start, send, sync and quit, each
// bounded by the limits below; wait_done never blocks.
#pragma once

#include <sys/types.h>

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
#include "orvell_platform_linux/child.h"

namespace orvell_platform_linux::paper_pure {

inline constexpr std::size_t kSurfaceBytes = 5256576;  // 1404 x 1872 x 2
inline constexpr std::size_t kMaxReplyBytes = 64;

// How long the client waits: for one reply line, and for the bridge to exit
// after "QUIT" before it is killed.
struct Limits {
    std::chrono::milliseconds reply{15000};
    std::chrono::milliseconds exit{30000};
};

// A panel rectangle, in surface pixels.
struct Rect {
    std::uint32_t top = 0;
    std::uint32_t left = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The bridge program and what its environment gets on top of the session's.
struct BridgeCommand {
    std::filesystem::path program;
    std::vector<std::pair<std::string, std::string>> env;  // LD_LIBRARY_PATH when asked for
};

// ORVELL_VENDOR_BRIDGE, else ORVELL_PAPER_PURE_BRIDGE; it must be absolute.
orvell_platform::Result<std::filesystem::path> bridge_path();
// LD_LIBRARY_PATH is set from ORVELL_VENDOR_LIBRARY_PATH when that is set.
BridgeCommand bridge_command(const std::filesystem::path& path);
// None for a line that is not a completion; the marker of "DONE n" (an
// optional "+", decimal, 32 bits, not 0); anything else after "DONE " is an
// invalid-data error "invalid completion marker".
orvell_platform::Result<std::optional<std::uint32_t>> parse_done(std::string_view line);
// The marker after `last`: 1 after 4294967295, so 0 is never sent.
constexpr std::uint32_t next_marker(std::uint32_t last) noexcept { return last == UINT32_MAX ? 1 : last + 1; }
// The bridge's self-test ("--check"), for the session's dry-run report.
orvell_platform::Result<std::string> preflight();

class PaperPureBridge {
public:
    // The surface must be mapped and exactly kSurfaceBytes long. Starts the
    // bridge; a failure quits whatever was started.
    static orvell_platform::Result<std::shared_ptr<PaperPureBridge>> open(int surface_fd, std::uint8_t* map,
                                                                          std::size_t length, Limits limits = {});

    ~PaperPureBridge();
    PaperPureBridge(const PaperPureBridge&) = delete;
    PaperPureBridge& operator=(const PaperPureBridge&) = delete;

    // Starts the bridge and waits for "READY 4"; nothing when one is running.
    // Also how the session brings it back after the device woke.
    orvell_platform::Status start();
    // Asks the bridge to end and waits for it; parked from here on, whatever
    // happens.
    orvell_platform::Status quit();

    // Sends "FULL" (mode 1), "FAST" (waveform 1) or "UPDATE" with the next
    // marker and answers it once the bridge said "OK" to it.
    orvell_platform::Result<std::uint32_t> update(Rect rect, std::uint32_t waveform, std::uint32_t mode);
    // Reads the completions already waiting, without blocking: true when no
    // update was ever issued or the newest one is on the panel.
    orvell_platform::Result<bool> wait_done();
    // Waits until the frame with the marker (the last one issued) is shown.
    orvell_platform::Status sync(std::uint32_t marker);
    bool is_parked() const noexcept { return !bridge_.has_value(); }
    // Copies the whole surface; the buffer must be exactly kSurfaceBytes.
    void snapshot(std::span<std::uint8_t> buffer) const;

    // One reply line, within the reply limit.
    orvell_platform::Result<std::string> read_reply();
    // "{word} {marker}", then the replies up to "OK {marker}"; every failure
    // is a time-out error "Paper Pure bridge: {}".
    orvell_platform::Status send(std::string_view word, std::uint32_t marker);
    std::uint32_t last_issued() const noexcept { return last_issued_; }
    std::uint32_t last_done() const noexcept { return last_done_; }
    std::optional<pid_t> bridge_pid() const { return bridge_ ? std::optional<pid_t>(bridge_->pid) : std::nullopt; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    struct Running {
        pid_t pid = -1;
        orvell_platform_linux::child::Child child;
        orvell_platform::UniqueFd stream;
        std::optional<orvell_platform_linux::child::Outcome> ended;  // once reaped
    };

    PaperPureBridge(std::filesystem::path path, int surface_fd, std::uint8_t* map, std::size_t length, Limits limits)
        : path_(std::move(path)), surface_fd_(surface_fd), map_(map), length_(length), limits_(limits) {}
    // Polls the child without blocking; how it ended once it has.
    static std::optional<orvell_platform_linux::child::Outcome> poll_exit(Running& r);
    // Waits for the child to exit, killing it past the exit limit.
    orvell_platform::Status wait_exit(Running& r);

    std::filesystem::path path_;
    std::optional<Running> bridge_;
    std::uint32_t last_done_ = 0;
    std::uint32_t last_issued_ = 0;
    int surface_fd_;
    std::uint8_t* map_;
    std::size_t length_;
    Limits limits_;
};

// "exit status: N" or "signal: N" of a wait status.
std::string describe_exit(int wait_status);

}  // namespace orvell_platform_linux::paper_pure
