#include "startup.h"

#include <cstdlib>
#include <system_error>

#include "lines.h"
#include "loop.h"
#include "modules/dry_run.h"
#include "modules/preferences.h"
#include "machinery/request_socket.h"
#include "machinery/boot_records.h"
#include "machinery/places.h"
#include "features/cloud/cloud.h"
#include "features/developer/developer.h"
#include "features/library/library.h"
#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "openings.h"
#include "pin_gate.h"
#include "power_actions.h"
#include "publishing.h"
#include "session_state.h"
#include "signals.h"
#include "splash.h"
#include "velmar_ui/device/hold.h"
#include "velmar_ui/panel/owner/display_backends.h"
#include "orvell_records/pinlock.h"
#include "orvell_records/prefs.h"
#include "orvell_records/relocation.h"
#include "velmar_ui/toolkit/host.h"

namespace velmar_launcher::slate_session {

namespace fs = std::filesystem;
namespace fb = velmar_ui::fb;
namespace input = orvell_platform_linux::input;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::Result;
using orvell_platform::Status;

orvell_platform::Result<fb::SessionPanel> open_board_panel(const orvell_platform::DeviceProfile& profile) {
    const bool drives_panel = !orvell_platform::has_epdc(profile.panel_kind);
    if (orvell_platform::env::path("ORVELL_DISPLAY_SOCKET") || !drives_panel) {
        auto opened = fb::Framebuffer::open_for(profile, "/dev/fb0");
        if (!opened) return fail(opened.error());
        return fb::SessionPanel{std::move(*opened), nullptr, nullptr};
    }
    return fb::open_session_panel(profile);
}

fs::path install_root() {
    if (const char* v = std::getenv("ORVELL_REMARKABLE_ROOT")) return fs::path(v);
    return kDefaultRoot;
}

bool pin_lock_on(const fs::path& root) {
    auto text = orvell_platform::files::read_whole(root / "preferences/pin.conf", 1 << 16);
    if (!text) return false;
    orvell_records::pinlock::PinSettings settings;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto eq = line.find('=');
        if (line.starts_with('#') || eq == std::string_view::npos) continue;
        settings.apply_key(orvell_platform::text::trim(line.substr(0, eq)),
                           orvell_platform::text::trim(line.substr(eq + 1)));
    }
    return settings.lock;
}

namespace {

constexpr const char* kNoOwner =
    "slate-session: this board's panel is ours and no display owner is bound, so books and apps cannot open in "
    "this session";

}  // namespace

void first_facts(Session& s) {
    const auto& w = s.win();
    auto batch = w.batch();
    w.set_has_frontlight(false);
    w.set_has_bluetooth(false);
    w.set_product_name(QStringLiteral("Orvell"));
    w.set_status_bar_items(QStringLiteral("all"));
    w.set_page(ui::Page::Home);
    // The auto-rotate switch as the user left it, on a board that can turn.
    const bool can_turn = orvell_platform::capabilities_of(s.profile).auto_rotate;
    w.set_has_rotation_sensor(can_turn);
    w.set_auto_rotate(can_turn && orvell_records::prefs::auto_rotate(machinery::home_store(s.root)));
}

namespace {

Status dry_run_report(Session& s) {
    const auto& framebuffer = s.framebuffer();
    mod::power_states::DisplayFacts display;
    display.width = framebuffer.xres();
    display.height = framebuffer.yres();
    display.quarter_turns = framebuffer.rotation().value();
    display.bits_per_pixel = framebuffer.bpp();
    display.stride = framebuffer.line_length();
    display.holding_panel = framebuffer.has_device() || s.owner != nullptr;
    const auto report = mod::power_states::DryRunReport::collect(*s.profile, display,
                                                                 mod::power_states::InputFacts::of(*s.input), s.root);
    const std::string text = report.print();
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        say_out(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (!report.is_complete()) return fail(ErrorKind::Other, "dry run INCOMPLETE: the lines above say what is missing");
    return {};
}

}  // namespace

// ---- the session core's own callbacks: terminal, stock updates, Home cards, (begin)
namespace {

// The key a special character of the on-screen keyboard stands for; none
// for a character that is typed as text.
std::optional<int> special_key(char32_t c) {
    namespace kb = velmar_ui::keyboard;
    switch (c) {
        case kb::kBackspace:
            return Qt::Key_Backspace;
        case kb::kTab:
            return Qt::Key_Tab;
        case kb::kReturn:
            return Qt::Key_Return;
        case kb::kEscape:
            return Qt::Key_Escape;
        case kb::kDelete:
            return Qt::Key_Delete;
        case kb::kUp:
            return Qt::Key_Up;
        case kb::kDown:
            return Qt::Key_Down;
        case kb::kLeft:
            return Qt::Key_Left;
        case kb::kRight:
            return Qt::Key_Right;
        case kb::kHome:
            return Qt::Key_Home;
        case kb::kEnd:
            return Qt::Key_End;
        case kb::kPageUp:
            return Qt::Key_PageUp;
        case kb::kPageDown:
            return Qt::Key_PageDown;
        default:
            return std::nullopt;
    }
}

}  // namespace

void type_into(velmar_ui::toolkit::Host& host, const velmar_ui::keyboard::Typed& typed) {
    const Qt::KeyboardModifiers mods = typed.ctrl ? Qt::ControlModifier : Qt::NoModifier;
    for (const char32_t c : QString::fromStdString(typed.text).toStdU32String()) {
        const auto key = special_key(c);
        const QString text = key ? QString() : QString::fromUcs4(&c, 1);
        // The host keeps Control with C, X or V from the window (there is
        // no clipboard), which would leave the terminal without Ctrl-C; a
        // letter typed with Control goes without its key code, its text and
        // the modifier say all the terminal needs.
        const bool ctrl_letter = typed.ctrl && c < 0x80 && QChar::isLetter(c);
        const int code =
            key ? *key : (c < 0x80 && !ctrl_letter ? static_cast<int>(QChar::toUpper(c)) : Qt::Key_unknown);
        host.key(code, true, mods, text);
        host.key(code, false, mods, text);
    }
}

namespace {

// The notes the session's pages show as they are: the power key's row and
// the time page's lines.
void show_fixed_notes(const ui::MainWindow& w) {
    auto batch = w.batch();
    w.set_power_status_text(QStringLiteral("Not configured"));
    w.set_time_notes({QStringLiteral("The reMarkable system sets the clock when online."),
                      QStringLiteral("Choose your time zone and clock format here."),
                      QStringLiteral("Set the date and time manually when offline.")});
}

}  // namespace

void wire_core_callbacks(Session& s) {
    const auto& w = s.win();
    // The window belongs to the session, and its handlers go with it: the
    // session outlives every call of them.
    Session* const session = &s;
    const auto weak = w.as_weak();

    // Home's cards: the weather card opens its page (or its setup before a
    // place is chosen), the statistics card starts the statistics app.
    w.on_open_card([session, weak](const QString& key) {
        if (key == QStringLiteral("weather")) {
            const auto win = weak.upgrade();
            if (!win) return;
            auto batch = win->batch();
            const std::string_view home = ui::key(ui::Page::Home);
            win->set_weather_return_page(QString::fromUtf8(home.data(), static_cast<qsizetype>(home.size())));
            win->set_page(win->get_weather_configured() ? ui::Page::Weather : ui::Page::WeatherSetup);
        } else if (key == QStringLiteral("stats") && session->features.apps) {
            if (const auto at = session->features.apps->state().find("velmar-stats"))
                session->requests->app_open_request = static_cast<std::int64_t>(*at);
        }
    });
}

// ---- the session core's own callbacks (end)

Status wire_features(Session& s) {
    auto& m = s.features;
    auto& r = m.list;
    auto& v = s.views;
    const auto& w = s.win();
    // The settings first: the clock, the appearance, Get books and weather
    // share them.
    m.preferences = mod::preferences::load_settings(s.root);
    mod::preferences::show_power_settings(*m.preferences, m.preferences->wall());
    m.home_prefs = m.preferences;
    show_fixed_notes(w);
    // The request cells are fields of the session's requests, which the
    // callbacks share without keeping the session alive.
    const mod::BookRequestCell open_cell(s.requests, &s.requests->open_request);
    const mod::RequestCell app_cell(s.requests, &s.requests->app_open_request);

    // The features, in the order each turn polls them: an app installed by
    // the updates reaches the apps list, and a book Get books brought the
    // library, in the same turn.
    // The serial tool and the network manager run once the first frame is
    // out: the device's two cores are the frame's until then, and the frame
    // shows neither's answer ("Unavailable" and the refresh started).
    m.device = r.add(
        features::device::Feature::wire(w, s.root, s.profile, features::device::SerialRead::AfterFirstFrame));
    m.clock = r.add(features::clock::Feature::wire(w, m.preferences));
    m.network = r.add(
        features::network::Feature::wire(w, features::network::steady_now, features::network::FirstRefresh::Held));
    m.sharing = r.add(features::sharing::Feature::wire(w, s.root));
    m.usb_share = r.add(features::usb_share::Feature::wire(w, s.root));
    m.sync = r.add(features::sync::Feature::wire(w, s.root));
    m.lock = r.add(features::lock::Feature::wire(w, s.root));
    m.updates = r.add(features::updates::Feature::wire(w, s.root, s.profile));
    m.apps = r.add(features::apps::Feature::wire(w, s.root, app_cell, s.profile));
    m.weather = r.add(features::weather::Feature::wire(w, s.root, m.home_prefs));
    m.catalogues = r.add(features::catalogues::Feature::wire(w, s.root, m.home_prefs));
    // Home's first frame from the records the last scan kept, the card
    // scanned after it.
    mod::books::Options library_options;
    library_options.home_from_kept = true;
    m.library = r.add(
        features::library::Feature::wire(w, s.root, {v.library, v.home}, open_cell, std::move(library_options)));
    m.books = m.library->books();
    m.appearance = r.add(features::appearance::Feature::wire(w, m.preferences));
    m.search = r.add(features::search::Feature::wire(w, s.root, m.books, m.apps->shared_state(), open_cell, app_cell));
    m.terminal = r.add(features::terminal::Feature::wire(w, s.width, static_cast<float>(s.scale), s.root, s.profile));
    // The on-screen keyboard: a key's text reaches the focused field as key
    // presses.
    features::keyboard::FocusView focus;
    focus.current_page = ui::key(ui::Page::Home);
    m.keyboard =
        r.add(features::keyboard::Feature::wire(w, focus, [session = &s](const velmar_ui::keyboard::Typed& typed) {
            type_into(session->platform->host(), typed);
        }));
    m.power = r.add(features::power::Feature::wire(w, s.root));
    m.setup = r.add(features::setup::Feature::wire(w, m.preferences));
    m.developer = r.add(features::developer::Feature::wire(w));
    r.add(features::cloud::Feature::wire(w, s.root));

    // Home's covers and the sleep screen's pictures.
    auto art = artwork::Artwork::make(s.root / "cache/home-art", s.root / "bin/velmar-reader");
    if (!art) return fail(art.error());
    m.artwork.emplace(std::move(*art));
    std::error_code ec;
    fs::create_directories(s.root / "sleep", ec);
    if (ec) return fail(orvell_platform::Error::from_errno(ec.value(), "cannot make " + (s.root / "sleep").string()));
    m.sleep_art.emplace(s.root / "bin/velmar-reader");
    w.set_sleep_folder(QStringLiteral("orvell-dev/sleep"));
    wire_core_callbacks(s);

    // The power choices: the loop carries them out when the session is
    // quiet.
    std::weak_ptr<Requests> cells = s.requests;
    w.on_power_off_requested([cells] {
        if (auto r = cells.lock()) r->power_off = true;
    });
    w.on_restart_requested([cells] {
        if (auto r = cells.lock()) r->restart = true;
    });
    w.set_session_started(true);
    w.on_restart_into_stock_requested([cells] {
        if (auto r = cells.lock()) r->stock_next_boot = r->restart = true;
    });
    w.on_sleep_requested([cells] {
        if (auto r = cells.lock()) r->sleep = true;
    });
    publish_all(s);
    return {};
}

namespace {

Status start(Session& s, const RunOptions& options) {
    // The board.
    s.profile = orvell_platform::current();
    if (!s.profile || !s.profile->capabilities.session) return fail(ErrorKind::Unsupported, "Expected a reMarkable");
    if (auto supported = orvell_platform::require_supported(s.profile); !supported) return fail(supported.error());

    // The panel and its display owner.
    auto panel = options.open_panel ? options.open_panel(*s.profile) : open_board_panel(*s.profile);
    if (!panel) return fail(panel.error());
    s.panel.emplace(std::move(*panel));
    s.owner = s.framebuffer().take_server();
    const bool session_drives_panel = !orvell_platform::has_epdc(s.profile->panel_kind);
    if (session_drives_panel && !s.owner) {
        say_err(kNoOwner);
        s.no_owner = true;
    }

    // Stop signals.
    if (auto installed = install_stop_signals(); !installed) return fail(installed.error());

    // The panel in portrait, at the size the layout is made for.
    auto& framebuffer = s.framebuffer();
    std::uint32_t w = framebuffer.xres(), h = framebuffer.yres();
    if (framebuffer.rotation().sideways()) std::swap(w, h);
    if (w != s.profile->panel_width || h != s.profile->panel_height)
        return fail(ErrorKind::InvalidData, "Unexpected display orientation");
    s.take_panel_size(w, h);
    s.loop.rotation = framebuffer.rotation();

    // The install root, and the session's own folders under it without
    // what a session killed in the midst of a save left there (said as the
    // session's; its first write into any other folder sweeps that one).
    s.root = install_root();
    orvell_platform_linux::log::report_sweeps("slate-session");
    for (const char* folder : {"run", "preferences"})
        (void)orvell_platform::files::sweep_temporaries(s.root / folder);

    // The reMarkable 2's boot capture and held touch node.
    const bool dry = fb::dry_run();
    if (s.profile->quirks.hold_touch_node && !dry) {
        s.capture = start_touch_capture(s.root);
        s.held = hold_touch_node();
    }

    // The pixel buffer, and the splash on a panel the session drives.
    s.pixels = velmar_ui::frame::white_pixels(static_cast<std::size_t>(s.width) * s.height);
    if (session_drives_panel && !dry) show_splash(framebuffer, s.pixels, s.width, s.height, s.root / "splash.pgm");

    // The input.
    auto opened = reopen_touch(kBeforeUi);
    if (!opened) return fail(opened.error());
    s.input.emplace(std::move(*opened));
    if (!(s.input->x_max > s.input->x_min && s.input->y_max > s.input->y_min))
        return fail(ErrorKind::NotFound, "Missing touch axis ranges");

    // The toolkit's window and platform.
    say_err("slate-session: preview: create software window");
    say_err("slate-session: preview: set platform");
    const auto started = SessionPlatform::Clock::now();
    say_err("slate-session: preview: monotonic clock read");
    auto platform = SessionPlatform::install(s.pixels, s.width, s.height, started);
    if (!platform) return fail(platform.error());
    s.platform = std::move(*platform);

    // The window, laid out 1264 wide and drawn scaled to the panel.
    say_err("slate-session: preview: create launcher UI");
    auto window = ui::MainWindow::create();
    if (!window) return fail(window.error());
    s.window.emplace(std::move(*window));
    say_err("slate-session: preview: set scale and size");
    s.win().set_scale(s.scale);

    // The window's first facts.
    first_facts(s);

    // A dry run reports and ends here.
    if (dry) return dry_run_report(s);

    // A book move that was cut short. Recovery always settles it (both
    // versions kept where something changed meanwhile); only a card that
    // will not let it finish is left for the next opening to try again, and
    // the session starts all the same.
    if (auto recovered = orvell_records::relocation::recover(s.root / "data"); !recovered)
        say_err("slate-session: book move recovery failed: " + recovered.error().text() +
                "; it is tried again before a book opens");
    else if (!recovered->note.empty())
        say_err("slate-session: book move recovery: " + recovered->note);

    // The power socket.
    auto listening = machinery::PowerRequests::listen(s.root);
    if (!listening) return fail(listening.error());
    s.power.emplace(std::move(*listening));

    // The Books folder's watch (retried by the loop) and the
    // orientation watch.
    if (auto watch = mod::bookwatch::BookWatch::watch(s.root / "books")) s.watch.emplace(std::move(*watch));
    s.loop.watch_retry = std::chrono::steady_clock::now();
    s.orientation.emplace(mod::orientation::OrientationWatch::open(
        orvell_platform::capabilities_of(s.profile).auto_rotate, s.profile->native_portrait));

    // The marker's notice, on a board whose holder reports the marker's
    // battery.
    {
        std::error_code ec;
        s.pen.emplace(mod::pen_notice::PenNotice::open(fs::exists(mod::pen_notice::kHolderBattery, ec),
                                                       s.root / "cache" / "marker-level"));
    }

    // The features.
    if (auto wired = wire_features(s); !wired) return wired;

    // Drawn from now on.
    if (auto shown = s.win().show(); !shown) return fail(shown.error());
    s.loop.render.redraw = true;

    // The PIN gate takes taps from here, which the boot capture must not
    // record.
    if (s.capture && pin_lock_on(s.root)) {
        end_capture_for_gate(*s.capture);
        s.capture.reset();
    }
    if (auto passed = pass_pin_gate(s); !passed) return passed;

    // A device not yet set up (home.conf's "setup-done" off) starts with the
    // first-run setup's welcome, past the gate and before Home's first
    // frame; one set up starts on Home.
    if (s.features.setup && s.features.preferences && !s.features.preferences->prefs.setup_done)
        s.features.setup->show_step(0);

    // The input opened again past the gate.
    if (auto reopened = reopen_input(s, kAfterShowAndGate); !reopened) return reopened;

    // What the dispatch needs.
    s.mirror_x = orvell_platform::touch_mirror_x_of(s.profile);
    s.mirror_y = orvell_platform::touch_mirror_y_of(s.profile);
    s.page_buttons = s.profile->page_buttons;
    s.boot_count = machinery::read_boot_count(s.root);
    s.settle = machinery::settle_time();
    s.loop.slept_ms = velmar_ui::hold::slept_since_boot_ms();

    // The start's one line on standard output: the panel's size and the
    // touch ranges.
    say_out("reMarkable preview: " + std::to_string(s.width) + "x" + std::to_string(s.height) +
            ", touch=" + std::to_string(s.input->x_min) + ".." + std::to_string(s.input->x_max) + "," +
            std::to_string(s.input->y_min) + ".." + std::to_string(s.input->y_max));
    return {};
}

}  // namespace

namespace {

// The toolkit's teardown (the window's objects, the QML engine, the
// application) saves nothing and was most of a stop's time on one slow core:
// the window and the host are left to the process's end, the frame they drew
// into taken from them first. Everything else of the session (its features'
// children and saves, the panel, the owner) ends as before.
void leave_toolkit_to_the_exit(Session& s) {
    if (!s.platform) return;
    s.platform->host().detach_frame();
    if (s.window) (void)new ui::MainWindow(*s.window);
    (void)s.platform.release();
}

}  // namespace

Status run(const RunOptions& options) {
    Session session;
    if (auto started = start(session, options); !started) return started;
    if (fb::dry_run()) return {};
    Status ran = run_loop(session, options.after_wait);
    if (options.process_ends) leave_toolkit_to_the_exit(session);
    return ran;
}

}  // namespace velmar_launcher::slate_session
