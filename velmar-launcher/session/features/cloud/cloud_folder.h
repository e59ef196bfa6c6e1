// The cloud folder: a folder of a cloud storage account kept in step with a
// folder of the library, and exported notes uploaded, all through the
// outside program rclone (bin/rclone under the install root). The user
// drops an unencrypted rclone.conf in the Books folder; its accounts are
// imported into a private copy (the card copy is the user's to remove), the chosen
// account, folder and automatic-sync switch are kept in a small settings
// file, and one rclone job at a time is started and watched.
//
// rclone.conf is outside input that rclone would act on: every section
// with a type, as rclone reads the file, is imported, but an account with
// a key its type does not allow (only what reaches the storage; never a
// file, a command or a process on the device, nor a folder of the device
// reached through another account) refuses the import, and what rclone
// runs with is this reader's view of the accounts written afresh, never
// the card's text. rclone runs with an environment of this module's
// choosing, never the session's own credentials, agents or rclone
// settings; an account of rclone's local type reaches only a folder inside
// the Books folder; and what the sync writes, moves or removes in the
// library is reached without following a link.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform_linux/child.h"

namespace velmar_launcher::cloud {

namespace fs = std::filesystem;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

struct CloudLayout {
    fs::path rclone;
    fs::path card_conf;
    fs::path saved_conf;
    fs::path data;
    fs::path books;
    fs::path notes;
    std::string missing_conf = "Place rclone.conf in the Books folder, then try again.";
    std::string imported = "Accounts imported. You can remove rclone.conf from the Books folder now.";
    std::string hint = "Copy rclone.conf into the Books folder, then Import accounts.";
    std::string not_installed = "Cloud folder is not in this Orvell build.";
    std::string no_accounts = "Place rclone.conf in the Books folder and Import accounts first.";
    std::string cannot_start = "Could not start Cloud folder. Install Orvell again.";

    static CloudLayout new_for(const fs::path& root);
    bool has_rclone() const;
};

struct Account {
    std::string name;
    std::string label;
    // Of rclone's local type: its folders are folders of the device.
    bool local = false;
    friend bool operator==(const Account&, const Account&) = default;
    friend auto operator<=>(const Account&, const Account&) = default;
};

struct Settings {
    std::string remote;
    std::string folder;
    bool enabled = false;
    friend bool operator==(const Settings&, const Settings&) = default;
};

// The label an account of this rclone type shows ("Cloud storage" for a
// type without a name of its own).
std::string account_label(std::string_view type);
bool valid_account_name(std::string_view name);

// What an rclone configuration offers, read as rclone reads it: the
// accounts (sorted, one a name), the text of their sections as the private
// copy holds them (what rclone is run with: each account's settings as
// read here, written so that rclone reads them back unchanged), the first
// key of an account that its type does not allow ("section: key"), and the
// first line rclone could not read ("line N"), which makes rclone refuse
// the whole file.
struct ParsedConf {
    std::vector<Account> accounts;
    std::string kept_text;
    std::optional<std::string> refused_key;
    std::optional<std::string> unreadable;
};
ParsedConf parse_conf(std::string_view text);
std::vector<Account> parse_accounts(std::string_view text);

Settings parse_settings(std::string_view text);
std::string settings_text(const Settings& s);

// Writes the file whole through a temporary of its own (mode 0600), then
// flushes the folder.
orvell_platform::Status write_private(const fs::path& path, std::string_view data);

// The library folder "Cloud-{name}" of the Books folder for the account,
// made and marked on first use; or the refusal.
std::expected<fs::path, std::string> prepare_library_folder(const fs::path& books, const fs::path& data,
                                                            std::string_view name);

bool wifi_has_carrier(const fs::path& sys = "/sys");

// What a books sync leaves free on the card, as Get books does: the library,
// the settings and the reader's own files need room after it.
inline constexpr std::uint64_t kCloudKeepFree = 16u << 20;

// The hidden folder of the Books folder a books sync downloads into
// (".Cloud-{name}.incoming"; the library skips dot names): a file reaches
// "Cloud-{name}" only once rclone has written it whole.
fs::path stage_folder(const fs::path& library);

// Moves every file of the stage into the library folder at the same place
// (folders made as needed) and removes the stage. A file that cannot move
// is dropped with the stage: the next sync fetches it again. Nothing is
// reached through a link: a file whose place in the library lies under a
// link is dropped too, and the result is then the error ELOOP.
orvell_platform::Status promote_stage(const fs::path& stage, const fs::path& library);

// The paths of rclone's listing of an account's folder ("lsf -R --csv
// --format p": one path a line, a folder's ending in "/", quoted as CSV
// where a name needs it); none when the text is not such a listing.
std::optional<std::vector<std::string>> parse_listing(std::string_view csv);

// Removes from the library folder every file, and every emptied folder,
// that the listing of the account's folder does not hold, except the
// exported notes' folder. Links are neither followed nor removed.
orvell_platform::Status prune_library(const fs::path& library, const std::vector<std::string>& listing);

// For an account of rclone's local type, what rclone is given for the
// folder: the account's name, ":" and the real path of that folder, which
// must be a folder inside the Books folder other than the account's own
// library folder; or the refusal.
std::expected<std::string, std::string> local_target(const fs::path& books, std::string_view name,
                                                     std::string_view folder);

// The environment rclone runs with: the session's locale, time zone,
// search path, temporary folder and certificate authorities, a home of its
// own (home), and the memory limits; nothing else of the session's
// (agents, credentials of cloud tools, rclone's own settings).
std::vector<std::string> rclone_environment(const fs::path& home);

// The cloud page's members of the main window.
struct CloudWindow {
    bool cloud_available = false;
    bool cloud_auto_sync = false;
    bool cloud_syncing = false;
    std::string cloud_account;
    std::string cloud_folder;
    std::string cloud_status;
    std::string cloud_hint;
};

class Cloud {
public:
    std::chrono::steady_clock::time_point next_poll;
    CloudLayout layout;
    std::optional<std::chrono::steady_clock::time_point> last_attempt;
    bool online_seen = false;
    std::string remote;
    std::string folder;
    bool enabled = false;
    std::vector<Account> accounts;
    std::string status;
    std::optional<orvell_platform_linux::child::Child> job;
    bool notes_job = false;
    // A books sync runs in two steps: rclone copies what is new or changed
    // into the stage (compared against the library folder), the finished
    // files are moved into the library, then a second rclone run lists the
    // account's folder and what it no longer holds is removed here.
    // pruning says the second runs.
    bool pruning = false;
    // The promote step left files under a link of the library folder.
    bool link_in_library = false;
    fs::path library_dir;
    // Bytes the card must keep free while a books sync runs.
    std::uint64_t keep_free = kCloudKeepFree;
    bool folder_entry_open = false;
    Clock now = [] { return std::chrono::steady_clock::now(); };

    static Cloud load(CloudLayout layout, Clock clock = {});

    bool has_rclone() const { return layout.has_rclone(); }
    bool running() const { return job && job->running(); }
    void load_settings();
    bool save_settings();
    void import_accounts();
    void next_account();
    std::optional<std::string> check_folder(std::string_view name, std::string_view folder_text) const;
    void sync_books(bool carrier, bool allowed) { start_sync(carrier, allowed, false); }
    void sync_with_notes(bool carrier, bool allowed) { start_sync(carrier, allowed, true); }
    void start_sync(bool carrier, bool allowed, bool notes);
    void poll_sync(bool carrier, bool may_run);
    void stop_sync();
    void stop_sync_and_reset();
    bool sync_due() const { return now() >= next_poll; }
    void show(CloudWindow& window) const;

    // rclone's argument vector for a books sync or a notes upload (program
    // first), once the checks passed.
    std::vector<std::string> rclone_arguments(bool notes, const std::string& source,
                                              const std::string& destination) const;
    // rclone's argument vector for the listing of the account's folder that
    // ends a books sync.
    std::vector<std::string> listing_arguments(const std::string& source) const;

private:
    Cloud() = default;
    bool launch(std::vector<std::string> argv, bool capture = false);
    // What rclone is given for the account's folder ("name:folder", or
    // the local folder's real path); or the refusal.
    std::expected<std::string, std::string> target() const;
    // Ends the running job (SIGKILL) and removes what it left half-written.
    void kill_job();
};

}  // namespace velmar_launcher::cloud
