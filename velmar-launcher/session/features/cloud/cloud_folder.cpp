/*
 * Keeps the cloud account, folder and sync switch in files under the install root and decides
 * which values are acceptable. Loading reads the settings and the private rclone configuration
 * together, and the switch holds only while the chosen account is among those read. Importing goes
 * the other way: the user's configuration is checked, its allowed part is written privately, and
 * only then does the record change. A new account clears the folder and the switch, since both
 * belonged to the old one.
 */
#include "features/cloud/cloud_folder.h"

#include <sys/stat.h>

#include <algorithm>

#include "features/cloud/cloud_folder_parts.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace velmar_launcher::cloud {

// Two configurations are kept apart: card_conf is the file the user puts among the books for
// import, saved_conf the private copy that load_settings reads.
CloudLayout CloudLayout::new_for(const fs::path& root) {
    CloudLayout l;
    l.rclone = root / "bin/rclone";
    l.card_conf = root / "books/rclone.conf";
    l.saved_conf = root / "preferences/rclone.conf";
    l.data = root / "data/cloud";
    l.books = root / "books";
    l.notes = root / "notes";
    return l;
}

// The error code form does not throw on a failed lookup, so a missing file or an unreadable folder
// simply gives false.
bool CloudLayout::has_rclone() const {
    std::error_code ec;
    return fs::is_regular_file(rclone, ec);
}

// Reads key=value lines in any order. Lines without "=" and unknown keys are skipped, a repeated
// key takes its last value, and what is absent keeps its default. Only the exact word "yes"
// enables sync.
Settings parse_settings(std::string_view text) {
    Settings s;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t nl = text.find('\n', i);
        // A last line without a line end is still read: the substring runs to the end of the text
        // and the index then stops the loop.
        std::string_view line = text.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        i = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.ends_with("\r")) line.remove_suffix(1);
        // Split at the first "=", so "folder=a=b" gives the folder "a=b".
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "remote")
            s.remote = value;
        else if (key == "folder")
            s.folder = value;
        else if (key == "enabled")
            s.enabled = value == "yes";
    }
    return s;
}

std::string settings_text(const Settings& s) {
    return "remote=" + s.remote + "\nfolder=" + s.folder + "\nenabled=" + (s.enabled ? "yes" : "no") + "\n";
}

orvell_platform::Status write_private(const fs::path& path, std::string_view data) {
    if (auto made = orvell_platform::files::make_dirs(path.parent_path(), 0700); !made) return made;
    // A temporary of its own (never one a second writer or an old run left,
    // never through a link), the file's flush, the rename, the folder's flush.
    orvell_platform::files::WriteOptions options;
    // Readable and writable by the owner alone, because the account configuration written through
    // here holds keys.
    options.mode = 0600;
    options.temp_suffix.clear();
    return orvell_platform::files::write_whole(path, data, options);
}

// True only when the file reads as "1" once its line end is trimmed; an unreadable or absent file
// counts as no carrier.
bool wifi_has_carrier(const fs::path& sys) {
    auto text = orvell_platform::files::read_whole(sys / "class/net/wlan0/carrier", 64);
    return text && orvell_platform::text::trim(*text) == "1";
}

Cloud Cloud::load(CloudLayout layout, Clock clock) {
    Cloud c;
    // An empty clock keeps the record's own. This comes before next_poll, which is taken from
    // whichever clock is in place, and the layout must be set before load_settings uses its paths.
    if (clock) c.now = std::move(clock);
    c.layout = std::move(layout);
    c.next_poll = c.now();
    c.load_settings();
    remove_old_stages(c.layout.books);
    return c;
}

void Cloud::load_settings() {
    auto text = orvell_platform::files::read_whole(layout.data / "settings.conf", 1u << 16);
    Settings s = text ? parse_settings(*text) : Settings{};
    remote = s.remote;
    folder = s.folder;
    enabled = s.enabled;
    auto conf = orvell_platform::files::read_whole(layout.saved_conf, 1u << 20);
    accounts = conf ? parse_accounts(*conf) : std::vector<Account>{};
    // A stored account that is no longer in the private configuration switches sync off in memory;
    // the settings file is not rewritten here.
    if (std::none_of(accounts.begin(), accounts.end(), [&](const Account& a) { return a.name == remote; }))
        enabled = false;
}

// When the write fails, the switch goes off in memory too, so sync does not run on settings that
// were not kept. The status then tells why, and callers must not overwrite it.
bool Cloud::save_settings() {
    if (write_private(layout.data / "settings.conf", settings_text({remote, folder, enabled}))) return true;
    enabled = false;
    status = "Could not save cloud settings. Automatic sync is off.";
    return false;
}

void Cloud::import_accounts() {
    if (running()) return;
    struct stat st {};
    // lstat looks at the name itself, so a link fails the plain file test below even when it leads
    // to a regular file.
    if (::lstat(layout.card_conf.c_str(), &st) != 0) {
        status = layout.missing_conf;
        return;
    }
    // A file of exactly 1048576 bytes still passes; one byte more is refused.
    if (!S_ISREG(st.st_mode) || st.st_size > 1048576) {
        status = "Choose a plain rclone.conf file smaller than 1 MB.";
        return;
    }
    auto text = orvell_platform::files::read_whole(layout.card_conf, 1048576);
    if (!text) {
        status = "Could not read rclone.conf.";
        return;
    }
    // The three refusals below return before anything is written, so a bad file leaves the earlier
    // accounts, folder and switch as they were.
    ParsedConf conf = parse_conf(*text);
    if (conf.unreadable) {
        status = "rclone cannot read rclone.conf (" + *conf.unreadable +
                 "). Export the configuration from your computer again.";
        return;
    }
    if (conf.refused_key) {
        status = "rclone.conf holds a setting this device does not allow (" + *conf.refused_key +
                 "). Remove that line and try again.";
        return;
    }
    if (conf.accounts.empty()) {
        status = "No accounts found. Export an unencrypted rclone configuration from your computer.";
        return;
    }
    // Only the accounts this device uses go into the private copy.
    if (!write_private(layout.saved_conf, conf.kept_text)) {
        status = "Could not save the account configuration.";
        return;
    }
    // The card copy is the user's: the page tells them it may go now. (The
    // private copy lies on the same card, so removing it would keep the
    // keys from no one.)
    accounts = std::move(conf.accounts);
    // front() is valid because an empty list was turned away above. The first account becomes the
    // choice, and next_account steps on from it.
    remote = accounts.front().name;
    folder.clear();
    enabled = false;
    // Returns without the success text, which would hide the failure that save_settings has just
    // put in the status.
    if (!save_settings()) return;
    status = layout.imported;
}

void Cloud::next_account() {
    if (accounts.empty()) {
        status = layout.no_accounts;
        return;
    }
    std::size_t position = 1;
    // Holds the index after the current account, and the remainder below wraps it. With three
    // accounts, the first gives 1 and so the second account; the last gives 3, and 3 % 3 is 0, the
    // first again.
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i].name == remote) position = i + 1;
    remote = accounts[position % accounts.size()].name;
    folder.clear();
    enabled = false;
    save_settings();
}

// No value means accepted; otherwise the text is ready for the status line. The account is checked
// first, so with both wrong the user hears about the account.
std::optional<std::string> Cloud::check_folder(std::string_view name, std::string_view f) const {
    if (!valid_account_name(name)) return "Choose an account first.";
    if (!relative_folder(f)) return "Use a folder relative to your account, without .. or a leading slash.";
    return std::nullopt;
}

void Cloud::show(CloudWindow& w) const {
    w.cloud_available = has_rclone();
    w.cloud_auto_sync = enabled;
    w.cloud_syncing = running();
    // The account is looked up by name each time, so a remote that matches none is shown as "Not
    // connected" and its label is never read.
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.name == remote; });
    w.cloud_account = it == accounts.end() ? "Not connected" : it->name + " \u00B7 " + it->label;
    w.cloud_folder = folder.empty() ? "Account root" : folder;
    w.cloud_status = status;
    w.cloud_hint = layout.hint;
}

}  // namespace velmar_launcher::cloud
