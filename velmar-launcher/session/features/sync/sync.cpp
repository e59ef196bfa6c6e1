/*
 * Runs the reading sync account page: editing server, user name and password, logging in or out,
 * registering, and the sync switch. Sync holds the saved account, a newly typed key in
 * pending_key, and at most one running job. start_login tries a candidate account in a helper on
 * its own thread; poll collects the answer and saves the candidate only if the server accepted it.
 * The free functions change Sync and then redraw the view through show, and Feature calls them
 * from the window's callbacks.
 */
#include "features/sync/sync.h"

#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include <nlohmann/json.hpp>

#include "orvell_platform/visible.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_formats/md5.h"

namespace velmar_launcher::features::sync {

namespace {

constexpr std::string_view kLoggedOut =
    "Logged out. This device keeps its own pages and shares nothing until somebody logs in      again.";

std::int64_t system_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Looks at decoded characters, not bytes, because the bytes 0x80 to 0x9F also occur inside
// ordinary UTF-8 letters. decode_utf8 moves i forward, which is what ends the loop.
bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = orvell_platform::text::decode_utf8(text, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

bool same_account(const kosync::Account& a, const kosync::Account& b) {
    return a.server == b.server && a.username == b.username && a.userkey == b.userkey && a.device_id == b.device_id &&
           a.enabled == b.enabled;
}

// The error code is dropped on purpose: the throwing form could let a filesystem exception out of
// the login thread, which would end the program.
void remove_folder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace

std::shared_ptr<Sync> Sync::load(const fs::path& root, SyncView& view, WallNow wall) {
    auto s = std::make_shared<Sync>();
    s->root = root;
    // An empty wall means the system clock. It has to be set before show, which calls wall_ to
    // describe the last sync.
    s->wall_ = wall ? std::move(wall) : WallNow(system_seconds);
    s->account = kosync::Account::load_from(s->account_file());
    s->show(view);
    return s;
}

// The prompt and the error line are left alone; sync_edit sets both when a form opens again.
void clear_form(SyncView& view) {
    view.sync_form_text.clear();
    view.sync_form_echo.clear();
    view.sync_form_secret = false;
    view.sync_form_open = false;
}

// The file is written first and s.account changes only after that, so a failed save leaves memory
// as it was, with the reason in status.
bool save_settings(Sync& s, const kosync::Account& account) {
    if (auto saved = account.save_to(s.account_file()); !saved) {
        s.status = "Could not save the account. " + saved.error().text();
        return false;
    }
    s.account = account;
    return true;
}

// Works on a copy and saves nothing; the caller decides. Any field but Server is taken as the user
// name, so Password must be handled before this is called.
std::expected<kosync::Account, std::string> check_line(const kosync::Account& account, kosync::Field field,
                                                       std::string_view text) {
    // Checked before trimming, so a tab or newline at either end is refused too, not quietly
    // removed.
    if (has_control(text)) return std::unexpected(std::string(kControlRefused));
    kosync::Account out = account;
    std::string& slot = field == kosync::Field::Server ? out.server : out.username;
    std::string value =
        field == kosync::Field::Server ? kosync::clean_server(text) : std::string(orvell_platform::text::trim(text));
    // Compared after cleaning: "ann " typed over a stored "ann" is no change and keeps the user
    // logged in.
    if (value == slot) return out;
    // Another server or user name is another account: this one logs out.
    slot = std::move(value);
    out.userkey.clear();
    out.enabled = false;
    return out;
}

// The limit counts characters, and at only ever stops after a whole one, so the cut cannot split a
// multi-byte letter.
std::string cut_message(std::string_view message) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < kMessageLimit && at < message.size(); ++n)
        (void)orvell_platform::text::decode_utf8(message, at);
    return std::string(message.substr(0, at));
}

// Picks the most telling text in order: why the helper did not run, the server's own message, the
// helper's error output if there was no status, and last a text for the status. accepted may be
// null.
std::string answer_text(const RunAnswer& answer, bool login, bool* accepted) {
    constexpr std::string_view kNoConnection = "Could not connect. Try again.";
    if (accepted) *accepted = false;
    if (const auto* failed = std::get_if<std::string>(&answer)) return kosync::helper_line(*failed, kNoConnection);
    const auto& out = std::get<machinery::HelperOutput>(answer);
    const kosync::Answer parsed = kosync::parse_answer(out.standard_output);
    // Success is 200 for a login and 201 for a registration. It is settled before the message is
    // looked at, so an accepted answer that carries a message still counts.
    if (accepted) *accepted = parsed.status == (login ? 200 : 201);
    if (auto message = kosync::server_message(parsed.body)) return cut_message(*message);
    // The helper's own words are on its standard error; its standard output
    // is the answer's lines, which say nothing to a reader.
    if (parsed.status == 0) return kosync::helper_line(out.standard_error, kNoConnection);
    return kosync::Outcome{login ? kosync::Verb::Auth : kosync::Verb::Register, parsed.status}.text();
}

// Every early return leaves s.job empty and s.account untouched, with the reason in status; once
// the run folder exists, those returns also remove it.
void start_login(Sync& s, bool login) {
    if (s.job) return;
    kosync::Account candidate = s.account;
    // A newly typed password goes before the saved key, but only in the candidate. The saved
    // account stays as it is until the server accepts the new one.
    if (!s.pending_key.empty()) candidate.userkey = s.pending_key;
    if (candidate.username.empty() || candidate.userkey.empty()) {
        s.status = "A user name and a password are both needed. Set the one that is missing and try again.";
        return;
    }
    const auto name = kosync::random_hex("/dev/urandom", 16);
    if (!name) {
        s.status = "Could not prepare the connection. Try again.";
        return;
    }
    const fs::path run = s.root / "run";
    if (auto made = orvell_platform::files::make_dirs(run); !made) {
        s.status = made.error().text();
        return;
    }
    const fs::path folder = run / ("sync-login-" + *name);
    // mkdir fails if the name already exists, so a run never shares a folder with another. Mode
    // 0700 keeps other users out of the key written below.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        s.status = orvell_platform::os_error_text(errno);
        return;
    }
    const fs::path account_conf = folder / "account.conf";
    if (auto saved = candidate.save_to(account_conf); !saved) {
        s.status = saved.error().text();
        remove_folder(folder);
        return;
    }
    std::vector<std::string> argv = {(s.root / "bin/slate-sync").string()};
    if (login) {
        argv.emplace_back("auth");
    } else {
        const fs::path body = folder / "register.json";
        // The password sent is the account key, the MD5 text made in sync_form_done, not what the
        // user typed. Building it as JSON also escapes quotes in the user name.
        const nlohmann::json doc = {{"username", candidate.username}, {"password", candidate.userkey}};
        if (auto wrote = orvell_platform::files::write_whole(body, doc.dump(), {.mode = 0600}); !wrote) {
            s.status = wrote.error().text();
            remove_folder(folder);
            return;
        }
        argv.insert(argv.end(), {"register", body.string()});
    }
    auto [tx, rx] = machinery::channel<RunAnswer>();
    // The thread owns or copies all it uses and never touches Sync, so the page can go on
    // changing, or go away, while the helper runs. The channel is its only way back.
    std::thread([tx = std::move(tx), argv = std::move(argv), folder, account_conf, limit = s.helper_limit]() mutable {
        // The helper learns the account from a file named in its environment, so the key does not
        // appear among its arguments.
        auto out = machinery::run_helper({std::move(argv), {"VELMAR_SYNC_ACCOUNT=" + account_conf.string()}}, limit);
        // The run folder holds the account's key: it goes before the answer.
        remove_folder(folder);
        if (out)
            tx.send(RunAnswer(std::move(*out)));
        else
            tx.send(RunAnswer(out.error().text()));
    }).detach();
    // The candidate travels with the job so that poll saves exactly the account that was tried.
    s.job = LoginRun{std::move(rx), std::move(candidate), login};
    s.status.clear();
}

void Sync::poll(const Navigation& nav, SyncView& view) {
    // Leaving the page drops an open form, and with it any password typed but not accepted.
    if (!page_is(nav, ui::Page::Sync) && form_field) {
        form_field.reset();
        clear_form(view);
    }
    if (!job) return;
    std::optional<RunAnswer> answer = job->result.try_receive();
    if (!answer) {
        // No answer and an open channel means the helper is still at work. A closed channel can
        // bring no answer any more, so the job ends here; otherwise the page would say it is
        // connecting for good.
        if (!job->result.closed()) return;
        job.reset();
        status = "The connection stopped responding.";
        show(view);
        return;
    }
    // Taken out before the reset, because the candidate is still needed; job must be empty before
    // show, which puts the connecting text in place of status while there is one.
    LoginRun done = std::move(*job);
    job.reset();
    bool accepted = false;
    status = answer_text(*answer, done.login, &accepted);
    if (accepted) {
        kosync::Account confirmed = std::move(done.candidate);
        // An account gets a device id at its first accepted login and keeps it afterwards. If none
        // can be made, nothing is saved and pending_key stays, so the user can try again without
        // retyping.
        if (confirmed.device_id.empty()) {
            auto id = kosync::new_device_id();
            if (!id) {
                status = "Could not save the device identity. Try again.";
                show(view);
                return;
            }
            confirmed.device_id = *id;
        }
        // The typed key is forgotten only once it is safely in the account file; after a failed
        // save it is still there for another try.
        if (save_settings(*this, confirmed)) pending_key.clear();
    }
    show(view);
}

void Sync::show(SyncView& view) const {
    const bool in = signed_in();
    view.sync_server = account.server;
    view.sync_user = account.username.empty() ? "Not set" : account.username;
    // The mask is the same six dots for any password, and a key typed but not yet sent counts as
    // set.
    view.sync_password_mask = !account.userkey.empty() || !pending_key.empty() ? "......" : "Not set";
    view.sync_register_label = "Register";
    view.sync_login_label = in ? "Log out" : "Log in";
    view.sync_login_caption = in ? "Signed in:" : "Already have an account:";
    view.sync_register_caption = in ? "Another account:" : "New here:";
    view.sync_enabled = account.enabled;
    view.sync_last_text = kosync::LastSync::load_from(state_file()).describe(wall_());
    // The server's message has its say, with nothing hidden in it.
    view.sync_status = job ? std::string(kConnecting) : orvell_platform::text::reveal_hidden(status);
    view.sync_summary = !in ? "Not set up" : account.enabled ? "On" : "Off";
}

void sync_open(Sync& s, Navigation& nav, SyncView& view) {
    // While a login runs, the account, the typed key and the status are kept. Otherwise the file
    // is read afresh, and a password typed earlier but never used is dropped.
    if (!s.job) {
        s.account = kosync::Account::load_from(s.account_file());
        s.pending_key.clear();
        s.status.clear();
    }
    s.form_field.reset();
    clear_form(view);
    go_to(nav, ui::Page::Sync);
    s.show(view);
}

void sync_edit(Sync& s, SyncView& view, std::string_view name) {
    const auto field = kosync::Field::parse(name);
    // An unknown field name is ignored, and so is any edit during a login.
    if (!field || s.job) return;
    s.form_field = *field;
    view.sync_form_prompt = std::string(field->prompt());
    view.sync_form_error.clear();
    // The password form starts empty: only a digest is kept, so there is nothing to show for
    // editing.
    view.sync_form_text = *field == kosync::Field::Server     ? s.account.server
                          : *field == kosync::Field::Username ? s.account.username
                                                              : std::string();
    view.sync_form_secret = *field == kosync::Field::Password;
    view.sync_form_echo.clear();
    view.sync_form_open = true;
}

// Gives one bullet for each character, not each byte: "né1" is four bytes and shows three bullets.
void sync_form_edited(SyncView& view, std::string_view typed) {
    std::string echo;
    for (std::size_t i = 0; i < typed.size();) {
        (void)orvell_platform::text::decode_utf8(typed, i);
        echo += "\u2022";
    }
    view.sync_form_echo = std::move(echo);
}

void sync_form_done(Sync& s, SyncView& view, std::string_view typed) {
    if (!s.form_field) return;
    const kosync::Field field = *s.form_field;
    const std::string text(typed);
    if (field == kosync::Field::Password) {
        // An empty line clears the typed key instead of hashing it, so start_login falls back to
        // the saved key or, without one, asks for a password.
        s.pending_key = text.empty() ? std::string() : orvell_formats::md5::hex_of(text);
        s.status = "Press Log in, or Register if this is a new account.";
        s.form_field.reset();
        // The typed password leaves the window with the form.
        clear_form(view);
        s.show(view);
        return;
    }
    auto changed = check_line(s.account, field, text);
    // The form stays open on a refusal, so the user can correct the line.
    if (!changed) {
        view.sync_form_error = changed.error();
        return;
    }
    // An unchanged line skips the write and just closes the form.
    if (!same_account(*changed, s.account)) {
        // Worked out before saving, because save_settings overwrites s.account and the two would
        // then always match.
        const bool other_account = changed->server != s.account.server || changed->username != s.account.username;
        if (!save_settings(s, *changed)) {
            view.sync_form_error = s.status;
            return;
        }
        // A typed key belongs to the account it was typed for, so a new server or user name needs
        // the password again.
        if (other_account) s.pending_key.clear();
    }
    s.form_field.reset();
    clear_form(view);
    s.show(view);
}

void sync_form_cancel(Sync& s, SyncView& view) {
    s.form_field.reset();
    clear_form(view);
}

void sync_login(Sync& s, SyncView& view) {
    if (s.job) return;
    if (s.signed_in()) {
        // The user name stays for the next log-in; the key that signs in goes.
        kosync::Account out = s.account;
        out.userkey.clear();
        out.enabled = false;
        // Logging out asks nothing of the server. If the file cannot be written, the user stays
        // logged in and status says why.
        if (save_settings(s, out)) {
            s.pending_key.clear();
            s.status = std::string(kLoggedOut);
        }
    } else {
        start_login(s, true);
    }
    s.show(view);
}

void sync_register(Sync& s, SyncView& view) {
    // Logged in already: only the page again.
    if (!s.signed_in()) start_login(s, false);
    s.show(view);
}

void sync_toggle(Sync& s, SyncView& view) {
    if (!s.signed_in()) {
        s.status = "Log in before turning on reading progress sync.";
    } else if (!s.job) {
        // The flip is made on a copy, so if the save fails the switch shown is still the saved
        // one.
        kosync::Account flipped = s.account;
        flipped.enabled = !flipped.enabled;
        (void)save_settings(s, flipped);
    }
    s.show(view);
}

// ---- the page on the window ------------------------------------------------

Feature::Feature(const ui::MainWindow& window, const fs::path& root, WallNow wall)
    : hold_(window, "sync"), state_(Sync::load(root, view_, std::move(wall))) {}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const fs::path& root, WallNow wall) {
    auto feature = std::make_shared<Feature>(window, root, std::move(wall));
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

void Feature::poll(const Navigation& nav) {
    state_->poll(nav, view_);
    hold_.show(view_);
}

void Feature::open_sync() {
    hold_.run(view_, [&](Navigation& nav) { sync_open(*state_, nav, view_); });
}

void Feature::sync_field_tapped(const std::string& field) {
    hold_.run(view_, [&](Navigation&) { sync_edit(*state_, view_, field); });
}

void Feature::sync_form_edited(const std::string& text) {
    // The namespace is spelled out because the member of the same name hides the free function.
    hold_.run(view_, [&](Navigation&) { sync::sync_form_edited(view_, text); });
}

void Feature::sync_form_accepted(const std::string& text) {
    hold_.run(view_, [&](Navigation&) { sync_form_done(*state_, view_, text); });
}

void Feature::sync_form_cancelled() {
    hold_.run(view_, [&](Navigation&) { sync_form_cancel(*state_, view_); });
}

void Feature::sync_log_in_out() {
    hold_.run(view_, [&](Navigation&) { sync_login(*state_, view_); });
}

void Feature::sync_register() {
    hold_.run(view_, [&](Navigation&) { sync::sync_register(*state_, view_); });
}

void Feature::sync_toggled() {
    hold_.run(view_, [&](Navigation&) { sync_toggle(*state_, view_); });
}

}  // namespace velmar_launcher::features::sync
