// The open book's progress sync: pulling the server's position through the
// outside helper when the book opens, pushing the reader's position in the
// background, and the per-book record of a position the user said "Not
// now" to. The network exchange itself is the helper's.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"
#include "orvell_platform_linux/child.h"
#include "orvell_records/kosync.h"

namespace velmar_reader::sync {

namespace fs = std::filesystem;

// What this reader knows of one book's sync: the position it declined.
struct Book {
    std::string declined;
    static Book parse(std::string_view text);
    bool operator==(const Book&) const = default;
};

Book load_book_in(const fs::path& dir, const fs::path& book);
void save_book_in(const fs::path& dir, const fs::path& book, const Book& record);

// A user or device name inside a log line: in double quotes, with quotes,
// backslashes and control characters escaped by a backslash.
std::string quoted_name(std::string_view name);

// Whether the route table has a default route.
bool on_a_network(const fs::path& route_file);

// Starts the helper's push of the request file, with every standard stream
// on the null device; it is killed with its group past its time.
orvell_platform::Result<orvell_platform_linux::child::Child> spawn_push(const fs::path& helper, const fs::path& account,
                                                                        const fs::path& request);

class Sync {
public:
    using Clock = std::chrono::steady_clock;

    // Reads the account once; never fails (without an account, sync is off).
    static Sync open(const fs::path& card_root, const fs::path& data_dir, const fs::path& scratch_dir);

    // Switched on, with a server, a user name and a key.
    bool usable() const;
    // Waits at most the milliseconds given for one of the helper's
    // descriptors (or anything else the caller watches); the reason to give
    // the pull up, when there is one.
    using Waiter = std::function<std::optional<std::string>(std::span<pollfd> helper, int timeout_ms)>;
    // The server's record of the book, waiting for the helper (bounded by
    // its time limit); nothing when off, off the network, on failure, or
    // when the waiter gives the pull up (the helper is then stopped with its
    // group). Without a waiter only the helper is waited on.
    std::optional<orvell_records::kosync::Progress> pull(const fs::path& book, const Waiter& waiter = {});
    // Starts a push in the background; whether one was started.
    bool start_push(const fs::path& book, std::string_view position, std::uint32_t page, std::uint32_t pages,
                    Clock::time_point now = Clock::now());
    // Collects a finished push without waiting; whether one was collected.
    bool reap_push();
    // Page turns push at most once a minute.
    bool due_on_turn(Clock::time_point now) const;
    static void note(const fs::path& state_path, bool ok, std::string_view verb);
    void decline(const fs::path& book, std::string_view position);
    // The line the reader logs when a usable sync starts.
    std::string shared_as() const;

    orvell_records::kosync::Account account;
    // The account file names its server (no built-in address is used).
    bool server_named = false;
    fs::path account_path, state_path, data_dir;
    std::string device_name;
    fs::path helper;
    fs::path route_file = "/proc/net/route";
    fs::path scratch_dir;

    struct Push {
        orvell_platform_linux::child::Child process;
        fs::path request;
    };
    std::optional<Push> push;
    std::optional<Clock::time_point> last_push;
};

}  // namespace velmar_reader::sync
