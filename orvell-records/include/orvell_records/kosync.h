// The client side of KOReader's progress-sync protocol: where the sync files
// live, the account file sync.conf, the last-sync record sync.state, running
// the outside helper velmar-sync and reading its answer, the pulled record,
// the rule that decides whether a pulled position is worth offering, and the
// JSON body of a push. The network exchange itself is the helper's.
//
// The account's userkey signs in as the user just as the password would: it
// is never logged, and sync.conf is written readable by its owner only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform_linux/child.h"
#include "orvell_platform/fd.h"

namespace orvell_records::kosync {

using orvell_platform::Result;
using orvell_platform::Status;

// The public progress-sync service, used when sync.conf names no server.
inline constexpr std::string_view kDefaultServer = "https://sync.koreader.rocks:443";

// How long one run of the helper may take before it is stopped.
inline constexpr std::chrono::seconds kHelperTimeout{60};

// The fields of the account form, prompted "Which sync server?", "What user
// name?" and "What password?".
class Field {
public:
    enum Kind : std::uint8_t { Server = 0, Username = 1, Password = 2 };
    constexpr Field(Kind kind) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }
    // "server", "username" or "password".
    static std::optional<Field> parse(std::string_view name);
    std::string_view prompt() const noexcept;

private:
    Kind kind_;
};

// What the user typed on the page so far.
struct Form {
    std::string server;
    std::string username;
};

struct Account {
    std::string server{kDefaultServer};
    std::string username;
    std::string userkey;  // MD5 of the password, 32 lowercase hex digits
    std::string device_id;
    bool enabled = false;

    // Never fails: unknown keys and lines without "=" are logged and skipped.
    static Account parse(std::string_view text);
    // A missing file gives the default account silently.
    static Account load_from(const std::filesystem::path& path);

    // The account file's text: six comment lines, then the five keys.
    std::string render() const;
    // Writes the account file (mode 0600) through a synced temporary and a
    // rename. Fields with control characters are refused.
    Status save_to(const std::filesystem::path& path) const;

    // The text a form field shows when it is opened for editing: the typed
    // server or user name; the password is never shown again.
    static std::string field(const Form& form, Field field);
};

struct LastSync {
    std::int64_t at = 0;  // seconds since the Unix epoch
    std::string what;     // "pull" or "push"
    bool ok = false;

    // Writes sync.state; a failure is logged and otherwise ignored.
    void save_to(const std::filesystem::path& path) const;
    // Reads sync.state; a missing or unreadable file is "never".
    static LastSync load_from(const std::filesystem::path& path);
    // The settings page's status sentence at `now` (seconds since 1970).
    std::string describe(std::int64_t now) const;
};

struct Progress {
    double percentage = 0;
    std::int64_t timestamp = 0;
    std::string document;
    std::string progress;  // the engine's position text
    std::string device;
    std::string device_id;
};

enum class Pulled : std::uint8_t { Unknown = 0, Ours = 1, Same = 2, Behind = 3, Declined = 4, Ahead = 5 };
std::string_view name(Pulled verdict) noexcept;

enum class Verb : std::uint8_t { Register = 0, Auth = 1, Push = 2, Pull = 3 };
std::string_view word(Verb verb) noexcept;

// ---- the settings page's pieces ---------------------------------------------

// How long ago, in words: "a moment ago", "5 minutes ago", "1 hour ago", ...
std::string ago_text(std::int64_t seconds);
// A typed server address made storable: trimmed, without trailing "/",
// "https://" put in front unless it names http or https; empty gives the
// default server.
std::string clean_server(std::string_view typed);
// 32 lowercase hexadecimal digits from /dev/urandom; none after logging why.
std::optional<std::string> new_device_id();
// `count` bytes of `path` as lowercase hexadecimal digits.
std::optional<std::string> random_hex(const std::filesystem::path& path, std::size_t count);
// The server's own message out of a JSON answer body.
std::optional<std::string> server_message(std::string_view body);

// A finished request as the page reports it.
struct Outcome {
    Verb kind = Verb::Register;  // Auth is the page's log-in
    std::uint16_t status = 0;    // HTTP status; 0 when no answer came
    std::string text() const;
};

// The helper's first non-empty output line as a sentence, else `fallback`.
std::string helper_line(std::string_view output, std::string_view fallback);
// Trimmed, its first character upper-cased, a full stop added unless it
// ends in ".", "!" or "?"; empty stays empty.
std::string sentence(std::string_view text);

// One finished run of the helper; both texts are lossy UTF-8.
struct HelperOutput {
    std::string standard_output;
    bool ok = false;  // exit status 0
    std::string standard_error;
};

struct Answer {
    std::uint16_t status = 0;
    std::string body;
};

// A started helper. Collect it to get its output; dropping it uncollected
// stops the helper.
class Child {
public:
    pid_t pid() const noexcept { return child_.pid(); }
    // Reads its output and waits for the exit, at most timeout; past it the
    // helper and its children are killed and the error says so.
    Result<HelperOutput> collect(std::chrono::milliseconds timeout = kHelperTimeout);

private:
    friend Result<Child> spawn(const std::filesystem::path&, const std::filesystem::path&, Verb,
                               const std::vector<std::string>&);
    // Started through the child runner, in a group of its own.
    orvell_platform_linux::child::Child child_;
};

// Paths and names.
std::filesystem::path dir(const std::filesystem::path& base);
std::filesystem::path account_path(const std::filesystem::path& base);
std::filesystem::path state_path(const std::filesystem::path& base);
std::filesystem::path scratch_dir();
std::string device_name();
std::string device_name_from(const std::filesystem::path& path);
std::filesystem::path helper();

// The key=value pairs of a text, in order.
std::vector<std::pair<std::string, std::string>> pairs(std::string_view text);

// Starts the helper: program, the verb's word, args; VELMAR_SYNC_ACCOUNT set
// to account; standard input from /dev/null, the outputs through pipes.
Result<Child> spawn(const std::filesystem::path& program, const std::filesystem::path& account, Verb verb,
                    const std::vector<std::string>& args);
// spawn and collect.
Result<HelperOutput> run(const std::filesystem::path& program, const std::filesystem::path& account, Verb verb,
                         const std::vector<std::string>& args, std::chrono::milliseconds timeout = kHelperTimeout);

Answer parse_answer(std::string_view standard_output);
std::optional<Progress> parse_progress(std::string_view body);

double percent_of(std::uint32_t page, std::uint32_t pages);
Pulled judge(const Progress& pulled, std::string_view local_progress, double local_percentage, std::int64_t local_time,
             std::string_view device_id, std::string_view declined);
std::string ask_body(std::uint32_t page, std::string_view device);
std::string push_body(const Progress& progress);

}  // namespace orvell_records::kosync
