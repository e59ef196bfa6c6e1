// velmar-ravidura, the calibre wireless-device daemon: its options, the
// cycle loop, discovery of a calibre on the local network and the session
// that answers calibre's messages.
//
// One thread does everything; the stop signal handler only sets
// STOP_REQUESTED, and every wait comes back to look at it within a second.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connection.h"
#include "library.h"
#include "proto.h"

namespace velmar_ravidura {

namespace fs = std::filesystem;

// Set by the SIGTERM and SIGINT handler; never cleared by the daemon.
inline std::atomic<bool> STOP_REQUESTED{false};

struct DaemonConfig {
    std::uint64_t discovery = 3;  // seconds waited for calibre's answer
    std::uint64_t retry = 10;     // seconds between a failed cycle and the next
    fs::path books;
    fs::path index;
    fs::path data;
    fs::path state;
    fs::path drive;
    fs::path conf;  // empty: no settings file
    fs::path name;
    std::array<std::uint8_t, 4> bind{};
    std::uint32_t packet = 4096;
    bool once = false;
};

struct DaemonSettings {
    std::string password;  // never logged or written anywhere
    std::string read_column;
    std::string read_date_column;
};

// The usage text, lines joined by "\n", ending with "\n".
extern const std::string_view USAGE;

// The options, or the message that ends the program (the usage text for
// "--help" and "-h").
std::expected<DaemonConfig, std::string> parse_args(std::span<const std::string> args);

// Runs the daemon; the exit status.
int main(std::span<const std::string> args);

// One log line: the time stamp, " velmar-calibred: " and the message.
void say(std::string_view message);

DaemonSettings load_settings(const DaemonConfig& config);
void write_state(const DaemonConfig& config, std::string_view sentence);
// Waits `retry` seconds; whether another cycle should follow.
bool wait_before_retry(const DaemonConfig& config);
extern "C" void on_stop_signal(int);

// ---- discovery ----

inline constexpr std::array<std::uint16_t, 5> CALIBRE_PORTS = {54982, 48123, 39001, 44044, 59678};
// How long the TCP connect to the calibre that answered may take.
inline constexpr std::chrono::seconds CONNECT_LIMIT{10};

struct Found {
    Connection connection;
    proto::DiscoveryReply reply;
};

std::optional<Found> discover(const DaemonConfig& config);
// The same on other ports (tests keep clear of a real calibre's).
std::optional<Found> discover_on(const DaemonConfig& config, std::span<const std::uint16_t> ports);

// ---- session ----

struct CalibreSession {
    CalibreSession(const DaemonConfig& c, DaemonSettings s, Connection conn)
        : config(c), settings(std::move(s)), connection(std::move(conn)) {}

    std::string receive;  // bytes not yet part of a taken message
    std::vector<BookEntry> books;
    std::string device_name;
    const DaemonConfig& config;
    DaemonSettings settings;
    Connection connection;
    bool finish_after_reply = false;
    bool password_refused = false;
    // calibre asked the device to leave (eject) or is busy with another
    // one: coming straight back would only be turned away again.
    bool stay_away = false;
};

enum class SessionEnd { Closed, PasswordRefused, StayAway };

SessionEnd run_session(const DaemonConfig& config, const DaemonSettings& settings, Connection connection,
                       const proto::DiscoveryReply& reply);
orvell_platform::Status answer_message(CalibreSession& session, const CalibreMessage& message);

struct Space {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
};
Space measure_space(const fs::path& path);

// The handshake answer's accepted extensions, in their order.
inline constexpr std::array<std::string_view, 8> ACCEPTED_EXTENSIONS = {"epub", "kepub", "mobi", "azw",
                                                                        "azw3", "fb2",   "cbz",  "cbr"};

}  // namespace velmar_ravidura
