/*
 * Keeps a four-digit PIN in a settings file and holds the session on the lock page until it is
 * entered. Presses change a PinPage, whose mode decides what the fourth digit does, and show()
 * derives the view from it, so a change of state is seen only after show(). gate() runs its own
 * loop over the same page: it reads the settings anew, serves touches and power requests, sleeps
 * and wakes. The loop ends when the page is done, a stop is asked or the recovery file appears.
 */
#include "features/lock/pin.h"

#include "features/navigation.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>

#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/kosync.h"
#include "orvell_formats/sha256.h"

namespace velmar_launcher::features::lock {

namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::Status;
using orvell_records::pinlock::PinSettings;
using orvell_records::pinlock::TryOutcome;

namespace {

constexpr const char* kGateFile = "pin-gate";

// stat follows links, so a link to a plain file counts; a path that is missing or cannot be
// examined gives false.
bool regular(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty string passes, so the callers check the length themselves.
bool lower_hex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

const char* title_of(PinMode mode) {
    switch (mode) {
        case PinMode::Choose:
            return "Choose a PIN";
        case PinMode::Confirm:
            return "Enter it again";
        case PinMode::Unlock:
            return "Enter your PIN";
        case PinMode::TurnOff:
            return "Turn off PIN lock";
    }
    return "";
}

// A record no PIN matches: only the recovery file opens it.
PinSettings fail_closed() {
    PinSettings s;
    s.lock = true;
    s.salt = "locked";
    // The 64 characters satisfy hash_well_formed(), which with the non-empty salt makes enabled()
    // true and keeps the gate shut. No hex digest contains an 'x'.
    s.hash = std::string(64, 'x');
    return s;
}

// 16 bytes of the random source as the first 16 hex digits of their digest.
Result<std::string> new_salt(const fs::path& source) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return orvell_platform::fail_errno(errno);
    char bytes[16];
    std::size_t got = 0;
    // A read may return fewer bytes than asked, so the loop collects until all 16 are there. A
    // source that ends early is an error, never a salt from a half-filled buffer.
    while (got < sizeof bytes) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Taken before close, which may overwrite errno. End of file sets no errno, hence EIO.
        const int e = n < 0 ? errno : EIO;
        ::close(fd);
        return orvell_platform::fail_errno(e);
    }
    ::close(fd);
    return orvell_formats::sha256::hex(std::string_view(bytes, sizeof bytes)).substr(0, 16);
}

// The recovery file clears the lock, the wrong entries with it.
Status clear_by_recovery(PinPage& page) {
    // The settings are saved before the recovery file is removed: if the save fails the file is
    // still there, and the next attempt can use it again.
    if (auto saved = save_settings(page, PinSettings{}); !saved) return saved;
    std::error_code ec;
    fs::remove(page.unlock_path(), ec);
    if (ec) return orvell_platform::fail_errno(ec.value(), page.unlock_path().string());
    if (page.gate.file) fs::remove(*page.gate.file, ec);
    // The state in memory is reset as well, or the running page would go on showing the old wait.
    page.gate.until.reset();
    page.gate.wrong = 0;
    return {};
}

// The temporaries save_settings writes ("new-" and 32 hex digits) hold a
// salt and a hash; one a crash left behind is removed before anything else
// is read. Only plain files of exactly that name go.
void clear_temporaries(const fs::path& folder) {
    // A folder that does not exist yet sets ec, and the loop is not entered.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 36 || !name.starts_with("new-") || !lower_hex(std::string_view(name).substr(4))) continue;
        struct stat st {};
        // lstat looks at the entry itself, so a link with a matching name is left alone.
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(it->path().c_str()) != 0)
            orvell_platform_linux::log::say("slate-session: PIN temporary " + name +
                                            " stays: " + orvell_platform::os_error_text(errno));
    }
}

}  // namespace

// Whole seconds since the page was made, rounded down: 2.9 seconds give 2. A negative span becomes
// 0, since the cast to unsigned would turn it into a huge number.
std::uint64_t PinPage::clock() const {
    const auto t = now() - created;
    if (t.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(t).count());
}

bool hash_well_formed(std::string_view hash) {
    // Taken on length alone, whatever the characters; fail_closed() depends on this.
    if (hash.size() == 64) return true;
    // scheme$rounds$key
    const std::string_view scheme = orvell_records::pinlock::kScheme;
    // The length test must come before the index, which would otherwise read past the end of a
    // hash that is just the scheme's name.
    if (!hash.starts_with(scheme) || hash.size() <= scheme.size() || hash[scheme.size()] != '$') return false;
    const std::string_view rest = hash.substr(scheme.size() + 1);
    // With "5000$" and a key in rest, cut is 4, the rounds are 5000 and the key is everything
    // after the sign.
    const std::size_t cut = rest.find('$');
    if (cut == std::string_view::npos || rest.substr(0, cut).starts_with('+')) return false;
    const auto rounds = orvell_platform::number::parse_unsigned<std::uint32_t>(rest.substr(0, cut));
    const std::string_view key = rest.substr(cut + 1);
    return rounds && *rounds > 0 && *rounds <= 10'000'000 && key.size() == 64 && lower_hex(key);
}

// The lock flag alone is not enough: without a salt and a well-formed hash there is nothing to
// compare a PIN with. load_settings() reports that case as an error.
bool enabled(const PinSettings& s) { return s.lock && !s.salt.empty() && hash_well_formed(s.hash); }

Result<PinSettings> load_settings(const fs::path& path) {
    auto text = orvell_platform::files::read_whole(path, 1 << 16);
    if (!text) {
        // No file means no PIN was stored, which is not a failure. Other read errors are passed
        // on, and gate() answers them with a locked record.
        if (text.error().kind == orvell_platform::ErrorKind::NotFound) return PinSettings{};
        return std::unexpected(text.error());
    }
    PinSettings s;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a newline. Then end is npos, and npos + 1 wraps to 0, so without
        // this case rest would never shrink and the loop never end.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        // A line without '=' is skipped. Only the first '=' splits, so "a=b=c" gives the key "a"
        // and the value "b=c".
        if (eq == std::string_view::npos) continue;
        s.apply_key(orvell_platform::text::trim(line.substr(0, eq)), orvell_platform::text::trim(line.substr(eq + 1)));
    }
    // A file that asks for the lock but has no usable salt or hash must not pass for an unlocked
    // one, so it is refused.
    if (!s.lock || enabled(s)) return s;
    return orvell_platform::fail(Error::invalid_data(kInvalidSettings));
}

Status save_settings(PinPage& page, const PinSettings& settings) {
    const fs::path folder = page.settings_path.parent_path();
    if (folder.empty()) return orvell_platform::fail(Error::other("Missing PIN folder"));
    if (auto made = orvell_platform::files::make_dirs(folder); !made) return made;
    // The id becomes part of the temporary's name. clear_temporaries() matches exactly that shape,
    // 4 + 32 = 36 characters, so the two must change together.
    const auto id = orvell_records::kosync::new_device_id();
    if (!id) return orvell_platform::fail(Error::other("Missing randomness"));
    orvell_platform::files::WriteOptions options;
    // Readable and writable by the owner alone, as the file holds the salt and the hash.
    options.mode = 0600;
    // The name is already this save's own, and the one a crash leaves is
    // what the next start clears: it is used exactly as made.
    options.temp_path = folder / ("new-" + *id);
    options.exclusive = true;
    if (auto written = orvell_platform::files::write_whole(page.settings_path, settings.to_text(), options); !written)
        return written;
    // Memory follows the file only after a successful write; on failure the old settings stay in
    // force.
    page.settings = settings;
    return {};
}

std::shared_ptr<PinPage> wire(const fs::path& root, SteadyNow now, std::int64_t wall_now) {
    auto page = std::make_shared<PinPage>();
    page->now = now ? std::move(now) : SteadyNow(steady_now);
    // The clock must be set first, because clock() subtracts this value from later readings of the
    // same source.
    page->created = page->now();
    page->settings_path = root / "preferences/pin.conf";
    clear_temporaries(page->settings_path.parent_path());
    page->settings = load_settings(page->settings_path).value_or(PinSettings{});
    // A negative wall_now means that the system's time is read here.
    page->gate = orvell_records::pinlock::PinGate::load(
        root / "preferences" / kGateFile, 0, wall_now >= 0 ? wall_now : static_cast<std::int64_t>(std::time(nullptr)));
    page->view.pin_available = true;
    page->view.pin_enabled = enabled(page->settings);
    return page;
}

// Starts a mode with nothing typed and no message. The wrong-entry gate is not touched, so opening
// the page again does not cut a wait short.
void begin(PinPage& page, PinMode mode, Navigation& nav) {
    page.mode = mode;
    page.done = false;
    page.message.clear();
    page.first.clear();
    page.typed.clear();
    nav.open_panel.clear();
    go_to(nav, ui::Page::Lock);
    show(page);
}

void show(PinPage& page) {
    LockView& v = page.view;
    v.pin_enabled = enabled(page.settings);
    v.pin_title = title_of(page.mode);
    v.pin_digit_count = static_cast<int>(page.typed.size());
    const std::uint64_t clock = page.clock();
    // A running wait hides any message. Otherwise the message is shown, and TurnOff falls back to
    // its prompt when there is none: after a wrong PIN "Try again" stands until the next digit
    // clears it.
    if (page.gate.locked_for(clock) > 0)
        v.pin_message = page.gate.retry_text(clock, false);
    else if (page.mode != PinMode::TurnOff || !page.message.empty())
        v.pin_message = page.message;
    else
        v.pin_message = "Enter your current PIN.";
    v.pin_recovery_hint = page.mode == PinMode::Unlock ? kRecoveryHint : "";
    v.pin_cancellable = page.mode != PinMode::Unlock;
}

void press_digit(PinPage& page, int digit) {
    // Digits typed during a wait are dropped before they reach typed, so they cannot count as a
    // try.
    if (digit < 0 || digit > 9 || page.done || page.gate.locked_for(page.clock()) > 0) return;
    page.message.clear();
    page.typed.push_back(static_cast<char>('0' + digit));
    if (page.typed.size() < 4) return;
    // The fourth digit acts at once: 1, 2 and 3 return above, and 4 makes the entry "1234". The
    // exchange empties typed, so whatever branch follows, the next press starts a new entry.
    const std::string entry = std::exchange(page.typed, std::string());

    switch (page.mode) {
        case PinMode::Choose:
            page.first = entry;
            page.mode = PinMode::Confirm;
            return;
        case PinMode::Confirm: {
            if (entry != page.first) {
                page.mode = PinMode::Choose;
                page.first.clear();
                page.message = "They did not match. Choose a PIN again.";
                return;
            }
            // If the salt, the PIN or the save is refused, the mode stays Confirm and first is
            // kept, so typing the same four digits again retries.
            auto salt = new_salt(page.random_source);
            if (!salt) {
                page.message = salt.error().text();
                return;
            }
            PinSettings chosen;
            // set_pin hands back the text of a refusal; an empty result means the PIN was taken.
            if (auto refused = chosen.set_pin(entry, *salt)) {
                page.message = *refused;
                return;
            }
            if (auto saved = save_settings(page, chosen); !saved) {
                page.message = saved.error().text();
                return;
            }
            page.first.clear();
            page.done = true;
            return;
        }
        case PinMode::Unlock:
        case PinMode::TurnOff: {
            // Turning the lock off goes through the same gate as unlocking, so the page has one
            // wait for both.
            const TryOutcome tried = page.gate.try_pin(page.settings, entry, page.clock());
            if (tried.kind != TryOutcome::Accepted) {
                page.message = "Try again";
                return;
            }
            if (page.mode == PinMode::Unlock) {
                page.done = true;
                // An earlier build's fast hash is stored anew now that the
                // PIN is known; the lock opens either way.
                if (page.settings.legacy()) {
                    // The work is done on a copy, and page.settings changes only if the save
                    // succeeds. A failure is merely logged, since done is already set.
                    PinSettings renewed = page.settings;
                    auto salt = new_salt(page.random_source);
                    if (salt && !renewed.set_pin(entry, *salt)) {
                        if (auto saved = save_settings(page, renewed); !saved)
                            orvell_platform_linux::log::say("slate-session: the PIN could not be stored anew: " +
                                                            saved.error().text());
                    }
                }
                return;
            }
            // Saving default settings is what turns the lock off. If that fails, the page stays
            // open with the error and the PIN remains in force.
            if (auto saved = save_settings(page, PinSettings{}); !saved) {
                page.message = saved.error().text();
                return;
            }
            page.done = true;
            return;
        }
    }
}

void digit_pressed(PinPage& page, int digit, Navigation& nav) {
    press_digit(page, digit);
    show(page);
    // After an unlock the page is left as it is, because gate() restores the remembered one
    // itself.
    if (page.done && page.mode != PinMode::Unlock) go_to(nav, ui::Page::Power);
}

void delete_pressed(PinPage& page) {
    if (!page.typed.empty()) page.typed.pop_back();
    show(page);
}

void cancelled(PinPage& page, Navigation& nav) {
    // Without this return a cancel would set done, and gate() would end its loop without a PIN.
    if (page.mode == PinMode::Unlock) return;
    page.done = true;
    page.typed.clear();
    page.first.clear();
    show(page);
    go_to(nav, ui::Page::Power);
}

void switch_toggled(PinPage& page, Navigation& nav) {
    // A lock that is on asks for its PIN before it goes off.
    begin(page, enabled(page.settings) ? PinMode::TurnOff : PinMode::Choose, nav);
}

Status gate(PinPage& page, GateHost& host, machinery::PowerRequests& requests) {
    Navigation nav = host.navigation();
    // Kept before begin() moves nav to the lock page.
    const std::string remembered = nav.current_page;

    // Checked before the settings are loaded, so recovery also works when they cannot be read.
    if (regular(page.unlock_path())) {
        if (auto cleared = clear_by_recovery(page); !cleared) return cleared;
    } else {
        auto loaded = load_settings(page.settings_path);
        page.settings = loaded ? *loaded : fail_closed();
    }
    if (!enabled(page.settings)) {
        show(page);
        host.show(page.view, nav);
        return {};
    }
    // Sharing must have stopped before the lock page goes up; a failure ends the gate with the
    // error.
    if (auto stopped = host.stop_sharing(); !stopped) return stopped;
    begin(page, PinMode::Unlock, nav);
    host.show(page.view, nav);

    auto in = host.open_input();
    if (!in) return std::unexpected(in.error());
    // The input a wake replaced, closed once the frame after it is drawn.
    std::optional<input::Input> replaced;

    for (bool first = true;; first = false) {
        if (auto served = host.process(); !served) return served;
        bool sleep = false;
        switch (requests.poll()) {
            case machinery::Pending::PowerOff: {
                auto off = host.power_off();
                requests.answer(off.has_value());
                if (!off) page.message = "Could not power off. " + off.error().text();
                break;
            }
            case machinery::Pending::Sleep:
                // Only noted here. The sleep comes after this round's frame and events, and the
                // request is answered once its outcome is known.
                sleep = true;
                break;
            case machinery::Pending::None:
                break;
        }
        show(page);
        host.show(page.view, nav);
        if (first) host.redraw(false);
        if (auto drawn = host.draw(); !drawn) return drawn;
        replaced.reset();

        for (const input::Event& e : in->poll()) {
            if (e.kind == input::EventKind::TouchDown || e.kind == input::EventKind::TouchMove ||
                e.kind == input::EventKind::TouchUp)
                host.touch(e);
            else if (e.kind == input::EventKind::Power)
                sleep = true;
        }
        // Looked at after the touches, so a PIN completed in this round ends the loop at once.
        if (page.done || host.stop_asked()) break;
        // The recovery file may also appear while the gate is waiting, so each round that gets
        // this far looks for it.
        if (regular(page.unlock_path())) {
            if (auto cleared = clear_by_recovery(page); !cleared) return cleared;
            break;
        }

        bool full = false;
        if (sleep) {
            host.pointer_exit();
            std::optional<std::uint32_t> seconds;
            bool power_off_after = false;
            // A sleep from the power key has no pending request: seconds stays empty and no
            // power-off follows.
            if (const auto& pending = requests.pending()) {
                seconds = pending->request.seconds;
                power_off_after = pending->request.power_off_after;
            }
            auto woke = host.suspend(seconds, power_off_after);
            // Only a sleep that happened is "ok" to the one who asked.
            requests.answer(woke && woke->slept);
            if (!woke) orvell_platform_linux::log::say("slate-session: suspend failed: " + woke.error().text());
            auto fresh = host.open_input();
            if (!fresh) return std::unexpected(fresh.error());
            // The old input is moved aside before the new one takes its place, as the assignment
            // would otherwise destroy it before the next frame is drawn.
            replaced.emplace(std::move(*in));
            in = std::move(fresh);
            // When this holds, the loop goes straight back to polling the requests, without the
            // full redraw below.
            if (woke && woke->slept && woke->power_off_due && requests.await_power_off(*in)) continue;
            // Digits typed before the sleep are dropped, so an entry always starts from nothing
            // after a wake.
            page.typed.clear();
            full = true;
        }
        show(page);
        host.show(page.view, nav);
        if (full) host.redraw(true);
        if (auto drawn = host.draw(); !drawn) return drawn;
        replaced.reset();
        std::vector<int> fds = host.extra_fds();
        // With this descriptor in the wait, a power request can end it before the timeout.
        fds.insert(fds.begin(), requests.fd());
        (void)in->wait(fds, host.wait_ms(1000));
    }

    // An unlock, a stop and a recovery all arrive here. The input is handed over by move, so it
    // must not be used afterwards.
    host.pointer_exit();
    host.let_go(std::move(*in));
    // Left from the lock page itself, the gate ends on Home.
    nav.current_page = ui::page_named(remembered) == ui::Page::Lock ? key_of(ui::Page::Home) : remembered;
    // Recovery may have cleared the settings since the last show(), so the view is derived once
    // more.
    show(page);
    host.show(page.view, nav);
    host.redraw(false);
    return {};
}

}  // namespace velmar_launcher::features::lock
