// The reading-progress sync page ("sync"): the account kept in
// "preferences/sync/sync.conf" (the file the reader reads too), the form
// that edits its server, user name and password, logging in to or
// registering with the server through the outside helper "bin/slate-sync",
// and the switch. A typed password is never kept: its key (an MD5) waits
// until the server accepts it, and only then reaches the account file.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "machinery/channel.h"
#include "machinery/runner.h"
#include "modules/view.h"
#include "orvell_records/kosync.h"

namespace velmar_launcher::modules::sync {

namespace fs = std::filesystem;
namespace kosync = velmar_ui::kosync;

// The sync page's members of the main window.
struct SyncView {
    std::string sync_server;
    std::string sync_user;
    std::string sync_password_mask;
    std::string sync_register_label;
    std::string sync_login_label;
    std::string sync_login_caption;
    std::string sync_register_caption;
    bool sync_enabled = false;
    std::string sync_last_text;
    std::string sync_status;
    std::string sync_summary;
    std::string sync_form_prompt;
    std::string sync_form_error;
    std::string sync_form_text;  // typed by the user
    bool sync_form_secret = false;
    std::string sync_form_echo;
    bool sync_form_open = false;
};

inline constexpr std::chrono::seconds kHelperLimit{15};
inline constexpr std::size_t kMessageLimit = 300;  // characters of a server's message shown
inline constexpr std::string_view kConnecting = "Connecting\u2026";
inline constexpr std::string_view kControlRefused = "Please enter a single line without control characters.";

// What a helper run sends back: its output, or the run's error text.
using RunAnswer = std::variant<machinery::HelperOutput, std::string>;

struct LoginRun {
    machinery::Receiver<RunAnswer> result;
    kosync::Account candidate;  // the account the run was started for
    bool login = true;          // else a registration
};

using WallNow = std::function<std::int64_t()>;

class Sync {
public:
    // Reads the account file and shows the page.
    static std::shared_ptr<Sync> wire(const fs::path& root, SyncView& view, WallNow wall = {});

    // One pass of the loop: closes the form once the page was left, takes
    // the helper's answer when it came.
    void poll(const Navigation& nav, SyncView& view);
    void show(SyncView& view) const;
    bool signed_in() const { return !account.username.empty() && !account.userkey.empty(); }

    fs::path root;
    std::optional<LoginRun> job;
    kosync::Account account;
    std::string pending_key;
    std::string status;
    std::optional<kosync::Field> form_field;
    std::chrono::milliseconds helper_limit = kHelperLimit;

    fs::path account_file() const { return root / "preferences/sync/sync.conf"; }
    fs::path state_file() const { return root / "preferences/sync/sync.state"; }

private:
    WallNow wall_;
};

// Starts a log-in (login true) or a registration with the account and the
// key waiting to be confirmed; nothing while a run is going.
void start_login(Sync& s, bool login);
// Writes the account file; the account becomes the state's on success,
// else the status says why.
bool save_settings(Sync& s, const kosync::Account& account);
// The account with a typed server or user name, or the refusal.
std::expected<kosync::Account, std::string> check_line(const kosync::Account& account, kosync::Field field,
                                                       std::string_view text);
void clear_form(SyncView& view);
// The server's message cut to its first kMessageLimit characters.
std::string cut_message(std::string_view message);
// The page's status for a finished run.
std::string answer_text(const RunAnswer& answer, bool login, bool* accepted);

// The page's callbacks. The window also knows sync_opened and open_sync
// (sync_open), sync_form_opened and sync_field_tapped (sync_edit),
// sync_form_accepted (sync_form_done), sync_form_cancelled
// (sync_form_cancel), sync_login_pressed and sync_log_in_out (sync_login),
// sync_register_pressed (sync_register), sync_switch_toggled and
// sync_toggled (sync_toggle).
void sync_open(Sync& s, Navigation& nav, SyncView& view);
void sync_edit(Sync& s, SyncView& view, std::string_view field);
void sync_form_edited(SyncView& view);
void sync_form_done(Sync& s, SyncView& view);
void sync_form_cancel(Sync& s, SyncView& view);
void sync_login(Sync& s, SyncView& view);
void sync_register(Sync& s, SyncView& view);
void sync_toggle(Sync& s, SyncView& view);

}  // namespace velmar_launcher::modules::sync
