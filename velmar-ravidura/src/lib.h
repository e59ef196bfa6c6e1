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
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book_list.h"
#include "calibre_store.h"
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
// The same for a message of a kind that carries a peer's text, so differs
// each time: "calibre says" (see Repeats::pass_kind).
void say_of_kind(std::string_view kind, std::string_view message);

DaemonSettings load_settings(const DaemonConfig& config);
// Logs the sentence and makes it the state file's content; a sentence the
// file already holds is neither written nor logged again.
void write_state(const DaemonConfig& config, std::string_view sentence);
// Waits `retry` seconds; whether another cycle should follow.
bool wait_before_retry(const DaemonConfig& config);
// Waits `pause`, looking at STOP_REQUESTED every 100 ms; whether another
// cycle should follow (never with `once`).
bool wait_for(const DaemonConfig& config, std::chrono::milliseconds pause);
extern "C" void on_stop_signal(int);

// The pause after a connection that ended before calibre's first message
// was answered: a calibre that answers the discovery and closes every
// connection at once would otherwise be asked again and again at full
// speed. It starts at a second and doubles up to a minute; a session that
// gets through starts it over.
class BackOff {
public:
    static constexpr std::chrono::seconds FIRST{1};
    static constexpr std::chrono::seconds LONGEST{60};

    // The pause to make now; the next one is twice as long, up to LONGEST.
    std::chrono::seconds next() noexcept;
    void reset() noexcept { pause_ = FIRST; }

private:
    std::chrono::seconds pause_ = FIRST;
};

// A new connection is made no sooner than this after the one before, so
// that no peer, however it ends its sessions, makes the daemon connect more
// than once a second.
inline constexpr std::chrono::seconds CONNECTION_SPACING{1};

// ---- discovery ----

inline constexpr std::array<std::uint16_t, 5> CALIBRE_PORTS = {54982, 48123, 39001, 44044, 59678};
// How long the TCP connect to the calibre that answered may take.
inline constexpr std::chrono::seconds CONNECT_LIMIT{10};

struct Found {
    Connection connection;
    proto::DiscoveryReply reply;
    std::string address;  // a.b.c.d:port, as the log shows it
};

std::optional<Found> discover(const DaemonConfig& config);
// The same on other ports (tests keep clear of a real calibre's).
std::optional<Found> discover_on(const DaemonConfig& config, std::span<const std::uint16_t> ports);

// ---- session ----

struct CalibreSession {
    CalibreSession(const DaemonConfig& c, DaemonSettings s, Connection conn)
        : config(c), settings(std::move(s)), connection(std::move(conn)) {}

    std::string receive;  // bytes not yet part of a taken message
    // The book list offered to calibre, made when calibre first needs it
    // (library::offered): a calibre that leaves before asking costs no walk
    // of the card.
    BookList books;
    bool listed = false;  // `books` has been made for this connection
    // What calibre sent for its books, opened with the first book list.
    calibre_store::CalibreStore store;
    std::string device_name;
    std::string host;  // the host text of calibre's discovery answer, as received
    const DaemonConfig& config;
    DaemonSettings settings;
    Connection connection;
    bool finish_after_reply = false;
    bool password_refused = false;
    // calibre's first message has been answered: the session got through.
    bool answered = false;
    // calibre asked the device to leave (eject) or is busy with another
    // one: coming straight back would only be turned away again.
    bool ejected = false;
    bool busy = false;
};

enum class SessionEnd {
    Silent,           // ended before calibre's first message was answered
    Closed,           // calibre went away after at least one exchange
    Ejected,          // calibre asked the device to leave
    Busy,             // calibre is serving another device
    PasswordRefused,  // calibre would not let this device in
};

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
