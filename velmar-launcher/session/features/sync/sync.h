// The reading-progress sync page ("sync"): the account kept in
// "preferences/sync/sync.conf" (the file the reader reads too), the form
// that edits its server, user name and password, logging in to or
// registering with the server through the outside helper "bin/slate-sync",
// and the switch. A typed password is never kept: its key (an MD5) waits
// until the server accepts it, and only then reaches the account file.
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record SyncView and
// the intents SyncIntents from them. The state and its operations below
// fill the view and need no window; Feature is the page on the window.
//
//     auto sync = features::sync::Feature::wire(window, root);  // the page shown
//     sync->poll(nav);                                          // every turn of the loop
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
#include "features/feature.h"
#include "features/window_hold.h"
#include "orvell_records/kosync.h"
#include "window/sync_intents.h"
#include "views/sync_view.h"

namespace velmar_launcher::features::sync {

namespace fs = std::filesystem;
namespace kosync = orvell_records::kosync;

// The sync page's rows of the main window; sync_form_text is the text the
// form opens with (what is typed after that comes with the form's
// callbacks).
using SyncView = ui::SyncView;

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
    static std::shared_ptr<Sync> load(const fs::path& root, SyncView& view, WallNow wall = {});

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

// The page's operations, one a callback: open_sync (sync_open),
// sync_field_tapped (sync_edit), sync_form_edited with the text typed so far
// (the password's echo), sync_form_accepted with the text typed
// (sync_form_done), sync_form_cancelled (sync_form_cancel), sync_log_in_out
// (sync_login), sync_register, sync_toggled (sync_toggle: the other state
// of the switch the page shows).
void sync_open(Sync& s, Navigation& nav, SyncView& view);
void sync_edit(Sync& s, SyncView& view, std::string_view field);
void sync_form_edited(SyncView& view, std::string_view typed);
void sync_form_done(Sync& s, SyncView& view, std::string_view typed);
void sync_form_cancel(Sync& s, SyncView& view);
void sync_login(Sync& s, SyncView& view);
void sync_register(Sync& s, SyncView& view);
void sync_toggle(Sync& s, SyncView& view);

// The page on the window: the state, its view, and the answers to the
// page's callbacks.
class Feature final : public ui::SyncIntents, public features::Feature {
public:
    // The account read, the 8 callbacks connected, the page shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const fs::path& root, WallNow wall = {});

    // One pass of the loop (nav: the page keys as the window has them).
    void poll(const Navigation& nav);
    void poll(Turn& turn) override { poll(turn.nav); }
    bool busy() const override { return working(); }
    bool working() const override { return state_->job.has_value(); }
    // The account form open (the page's own field taps open it too).
    void focus(FocusView& focus) const override {
        hold_.with_window([&](const ui::MainWindow& w) { focus.sync_form_open = w.get_sync_form_open(); });
    }

    Sync& state() noexcept { return *state_; }
    const SyncView& view() const noexcept { return view_; }

    void open_sync() override;
    void sync_field_tapped(const std::string& field) override;
    void sync_form_edited(const std::string& text) override;
    void sync_form_accepted(const std::string& text) override;
    void sync_form_cancelled() override;
    void sync_log_in_out() override;
    void sync_register() override;
    void sync_toggled() override;

    Feature(const ui::MainWindow& window, const fs::path& root, WallNow wall);

private:
    WindowHold hold_;
    SyncView view_;
    std::shared_ptr<Sync> state_;
};

}  // namespace velmar_launcher::features::sync
