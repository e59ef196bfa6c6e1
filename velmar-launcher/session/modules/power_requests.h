// The session's power requests: the socket on which other programs
// (power-ask, the apps) ask the session to sleep or to power off, with the
// one request it is serving; and the time side of a sleep: the real-time
// clock's wake alarm around a suspend, the boot clock (sleep included), the
// power daemon's power-off deadline, and the small records that tell the
// boot scripts how the last start went (boot count, "session up", settle
// time).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "modules/view.h"
#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/profile.h"

namespace orvell_platform_linux::input {
class Input;
}

namespace velmar_launcher::remarkable::power_requests {

inline constexpr const char* kRtcFolder = "/sys/class/rtc/rtc0";

// ---- the request socket ----
//
// One datagram is one request, its text exactly one of "sleep", "off",
// "sleep N" or "sleep-off N" (N: decimal digits without a leading zero,
// 1 to 86400; a datagram longer than 128 bytes is refused whole; a sleep-off
// request is a sleep that expects a power-off at its timed wake). The
// answer, "ok" or "error", goes back to the address the request came from,
// so a sender binds its socket to a path first; one from an unbound socket
// is not taken. At most one request is served at a time; one nobody served
// within 15 seconds is answered "error".
//
// The socket is R/"run/power.sock", readable and writable by its owner only:
// a request powers the tablet off, so only the system (power-ask runs as
// root) may send one.

enum class Pending : std::uint8_t { None, Sleep, PowerOff };

// What a request asks for.
struct Request {
    Pending kind = Pending::Sleep;  // Sleep or PowerOff
    std::optional<std::uint32_t> seconds;
    bool power_off_after = false;  // a sleep-off request
    friend bool operator==(const Request&, const Request&) = default;
};

// The request a datagram's bytes ask for, none for any other text.
std::optional<Request> parse_request(std::string_view bytes);

inline constexpr std::chrono::seconds kRequestLife{15};
inline constexpr int kDatagramsPerPoll = 16;
inline constexpr std::size_t kRequestBytes = 128;
inline constexpr std::uint32_t kLongestWake = 86400;

// A sender's address as the socket gave it.
struct Sender {
    sockaddr_un address{};
    socklen_t length = 0;
    // Bound to a path (an unnamed or abstract sender cannot be answered).
    bool has_path() const;
};

struct PendingRequest {
    Request request;
    std::chrono::steady_clock::time_point received;
    Sender sender;
};

class PowerRequests {
public:
    // Binds R/"run/power.sock" (born 0600). Fails with "Power request
    // listener already active" (AlreadyExists) while another session of
    // this user answers on it; whatever else is at the path (a stale
    // socket, a link, a folder, a pipe) is replaced.
    static orvell_platform::Result<PowerRequests> listen(const std::filesystem::path& root,
                                                        SteadyNow now = steady_now);

    PowerRequests(PowerRequests&&) noexcept = default;
    PowerRequests& operator=(PowerRequests&&) noexcept;
    PowerRequests(const PowerRequests&) = delete;
    PowerRequests& operator=(const PowerRequests&) = delete;
    // Answers a pending request "error" and removes the socket file.
    ~PowerRequests();

    // Drops a request past its 15 seconds, takes up to 16 datagrams, and
    // says what is pending. Never blocks.
    Pending poll();
    // Takes the pending request (if any) and answers "ok" or "error".
    void answer(bool success);
    // Milliseconds until the pending request runs out (0 once it has), -1
    // with nothing pending: the bound the loops put on their waits.
    int deadline_ms() const;
    // After a wake at which a power-off is due: up to 15 seconds for a
    // power-off request (true; it stays pending), while any input event ends
    // the wait (false). Sleep requests in the meantime are answered "error".
    bool await_power_off(orvell_platform_linux::input::Input& input);

    int fd() const { return socket_.get(); }
    const std::optional<PendingRequest>& pending() const { return pending_; }
    const std::filesystem::path& socket_path() const { return path_; }

    // One answer; errors are ignored, and a sender without a path gets none.
    static void send_reply(int fd, const Sender& sender, std::string_view text);

private:
    PowerRequests(std::filesystem::path path, orvell_platform::UniqueFd socket, SteadyNow now)
        : path_(std::move(path)), socket_(std::move(socket)), now_(std::move(now)) {}
    void close();

    std::filesystem::path path_;
    orvell_platform::UniqueFd socket_;
    SteadyNow now_;
    std::optional<PendingRequest> pending_;
};

// An armed wake alarm. Ending one that still holds the session's alarm
// disarms it and logs "wake alarm cleanup failed: {}" when that fails.
class WakeAlarm {
public:
    WakeAlarm() = default;
    WakeAlarm(std::uint64_t previous, std::uint64_t armed, std::filesystem::path folder)
        : previous(previous), armed(armed), folder(std::move(folder)) {}
    WakeAlarm(WakeAlarm&& o) noexcept;
    WakeAlarm& operator=(WakeAlarm&& o) noexcept;
    WakeAlarm(const WakeAlarm&) = delete;
    WakeAlarm& operator=(const WakeAlarm&) = delete;
    ~WakeAlarm();

    std::uint64_t previous = 0;  // the alarm found before arming; 0 for none
    std::uint64_t armed = 0;     // what this record wrote; 0 when it kept an earlier one
    std::filesystem::path folder;
};

// Arms the clock to wake the device in `seconds` (1 to 86400); an earlier
// alarm already set is kept and nothing is written (armed 0).
orvell_platform::Result<WakeAlarm> arm_wake_alarm(std::uint32_t seconds);
// The same on a given clock folder and device.
orvell_platform::Result<WakeAlarm> arm_wake_alarm_in(const std::filesystem::path& folder, std::uint32_t seconds,
                                                     const orvell_platform::DeviceProfile* profile);
// Clears the session's alarm (when the clock still holds it) and puts back
// an earlier one that still lies ahead; another program's alarm stays.
orvell_platform::Status disarm_wake_alarm(WakeAlarm& alarm);

// A clock counter file's text ("since_epoch", "wakealarm"): an unsigned
// 64-bit decimal, trimmed; empty reads 0 where may_be_empty.
orvell_platform::Result<std::uint64_t> parse_rtc_counter(std::string_view text, bool may_be_empty);

// Whole seconds since boot, the time asleep included.
orvell_platform::Result<std::uint64_t> boot_clock();

// Seconds until the power daemon's power-off deadline, or none (no timer,
// no daemon, no valid deadline file).
std::optional<std::uint64_t> powerd_deadline(const std::filesystem::path& root);

// The seconds left by the daemon's deadline record ("pid deadline minutes",
// the deadline on the boot clock) for the daemon pid and the power-off
// minutes in force, at boot-clock time now; none when the record is not
// theirs or not a deadline.
std::optional<std::uint64_t> deadline_left(std::string_view record, std::uint32_t pid, std::uint64_t minutes,
                                           std::uint64_t now);

// The process number that root's "run/powerd.pid" names when that process
// runs root's "bin/velmar-powerd".
std::optional<std::uint32_t> running_powerd(const std::filesystem::path& root);

// "preferences/boot-count": 0 when absent or not a number.
std::uint32_t read_boot_count(const std::filesystem::path& root);
orvell_platform::Status clear_boot_count(const std::filesystem::path& root);
// Writes the wall clock's seconds to "preferences/session-up".
orvell_platform::Status mark_session_live(const std::filesystem::path& root);
// ORVELL_SESSION_SETTLE_SECONDS, else 120 seconds.
std::chrono::seconds settle_time();

}  // namespace velmar_launcher::remarkable::power_requests
