// What slate-session keeps for its whole life: the values start-up makes
// (the board, the panel and its display owner, the input, the window, the
// features, the request cells) and the loop's own between its turns.
// Members are declared in the order start-up makes them, so that they are
// released in the reverse order: the features, the window, the toolkit, the
// input, the held touch node, then the panel.
#pragma once

#include "orvell_platform_linux/input.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/apps/apps.h"
#include "modules/books.h"
#include "modules/bookwatch.h"
#include "features/catalogues/catalogues.h"
#include "features/developer/developer.h"
#include "features/device/device.h"
#include "features/feature.h"
#include "features/network/network.h"
#include "modules/home_prefs.h"
#include "features/keyboard/keyboard.h"
#include "modules/orientation.h"
#include "modules/pen_notice.h"
#include "features/library/library.h"
#include "features/lock/lock.h"
#include "features/power/power.h"
#include "machinery/request_socket.h"
#include "features/search/search.h"
#include "modules/settings_state.h"
#include "features/sharing/sharing.h"
#include "features/sync/sync.h"
#include "features/usb_share/usb_share.h"
#include "features/updates/updates.h"
#include "features/setup/setup.h"
#include "features/clock/clock.h"
#include "features/appearance/appearance.h"
#include "modules/view.h"
#include "features/weather/weather.h"
#include "orvell_platform/profile.h"
#include "platform.h"
#include "render.h"
#include "window/main_window.h"
#include "features/terminal/terminal.h"
#include "touch.h"
#include "velmar_launcher/artwork.h"
#include "velmar_launcher/search.h"
#include "velmar_launcher/sleepart.h"
#include "velmar_ui/panel/display_server.h"
#include "velmar_ui/panel/frame.h"
#include "velmar_ui/panel/owner/display_backends.h"
#include "press.h"

namespace velmar_launcher::slate_session {

namespace mod = velmar_launcher::modules;

// The width the window is laid out at; it is drawn scaled to the panel.
inline constexpr double kLayoutWidth = ui::kWindowWidth;

// The cells the window's callbacks write and the loop takes: the book and
// the app to open (none, -1 for none), the power flags.
struct Requests {
    std::optional<std::filesystem::path> open_request;
    std::int64_t app_open_request = -1;
    bool power_off = false;
    bool restart = false;
    bool stock_next_boot = false;
    bool sleep = false;
};

// Every module's record of what its pages show; each reaches the window
// through its publish function.
struct Views {
    mod::books::LibraryView library;
    features::library::home::Record home;
};

// The features, and what the session keeps beside them. The registry holds
// every feature in the order start-up wires them, which is the order the
// loop polls them in; the handles are for the session's own steps (the
// openings, the input, the power actions) and its tests.
struct Features {
    features::Registry list;
    std::shared_ptr<features::library::Feature> library;
    // The library's state, which search, the openings and the loop read too.
    std::shared_ptr<mod::books::Books> books;
    std::optional<artwork::Artwork> artwork;
    std::optional<sleepart::SleepArt> sleep_art;
    std::shared_ptr<features::apps::Feature> apps;
    std::shared_ptr<features::search::Feature> search;
    std::shared_ptr<features::terminal::Feature> terminal;
    std::shared_ptr<features::keyboard::Feature> keyboard;
    std::shared_ptr<mod::preferences::SettingsState> preferences;
    std::shared_ptr<mod::HomePreferences> home_prefs;
    std::shared_ptr<features::sharing::Feature> sharing;
    std::shared_ptr<features::sync::Feature> sync;
    std::shared_ptr<features::updates::Feature> updates;
    std::shared_ptr<features::setup::Feature> setup;
    std::shared_ptr<features::clock::Feature> clock;
    std::shared_ptr<features::appearance::Feature> appearance;
    std::shared_ptr<features::power::Feature> power;
    std::shared_ptr<features::weather::Feature> weather;
    std::shared_ptr<features::catalogues::Feature> catalogues;
    std::shared_ptr<features::network::Feature> network;
    std::shared_ptr<features::lock::Feature> lock;
    std::shared_ptr<features::usb_share::Feature> usb_share;
    std::shared_ptr<features::device::Feature> device;
    std::shared_ptr<features::developer::Feature> developer;
};

// The loop's values between its turns.
struct LoopState {
    bool pressed = false;
    bool no_sleep_noticed = true;
    std::optional<PressOrigin> press_origin;
    bool first_raw_said = false;
    bool first_event_said = false;
    bool first_press_said = false;
    bool first_frame_said = false;
    bool boot_count_done = false;
    bool session_live_done = false;
    std::string last_screen;
    std::optional<std::int64_t> last_minute;
    std::optional<std::chrono::steady_clock::time_point> last_slow_step;
    // The storage page's figures wait for the library's scan.
    bool storage_owed = false;
    std::chrono::steady_clock::time_point watch_retry{};
    // The library view (its show count) and the page for which covers
    // were last asked.
    std::optional<std::uint64_t> covers_shown;
    bool covers_on_library = false;
    std::optional<std::chrono::milliseconds> wake_deadline;
    std::optional<std::uint64_t> slept_ms;
    velmar_ui::fb::Rotation rotation = velmar_ui::fb::Rotation::None;
    // The page the last frame showed, for the full-or-partial choice.
    std::optional<std::string> framed_page;
    RenderMemory render;
    // What the power-request socket had pending at the start of the turn.
    machinery::Pending power_pending = machinery::Pending::None;
    // The turn ended early: the next one begins without a wait.
    bool again_at_once = false;
};

struct Session {
    const orvell_platform::DeviceProfile* profile = nullptr;
    std::optional<velmar_ui::fb::SessionPanel> panel;
    std::unique_ptr<velmar_ui::display::Server> owner;
    bool no_owner = false;
    // The panel upright, as start-up finds it (none before): see
    // take_panel_size.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::filesystem::path root;
    std::optional<BootCapture> capture;
    std::optional<HeldNode> held;
    velmar_ui::frame::Pixels pixels;
    std::optional<orvell_platform_linux::input::Input> input;
    // The inputs a reopening replaced and the one the PIN gate read, closed
    // once the turn's frame is sent (reopen_input).
    std::vector<orvell_platform_linux::input::Input> replaced_inputs;
    // What the input a reopening replaced had read and this one never will,
    // dispatched at the next turn ahead of the input's own events.
    std::vector<orvell_platform_linux::input::Event> carried_events;
    std::unique_ptr<SessionPlatform> platform;
    std::optional<ui::MainWindow> window;
    // Panel pixels per layout pixel.
    double scale = 1;
    std::optional<mod::bookwatch::BookWatch> watch;
    std::optional<mod::orientation::OrientationWatch> orientation;
    std::optional<mod::pen_notice::PenNotice> pen;
    // The power-request socket (none in a dry run and in tests that do
    // without one).
    std::optional<machinery::PowerRequests> power;
    std::shared_ptr<Requests> requests = std::make_shared<Requests>();
    Views views;
    Features features;

    // Read once the PIN gate is passed.
    bool mirror_x = false;
    bool mirror_y = false;
    orvell_platform::PageButtons page_buttons = orvell_platform::PageButtons::None;
    std::uint32_t boot_count = 0;
    std::chrono::seconds settle{120};

    LoopState loop;

    // Opens the input anew at a named moment: reopen_touch, unless a test
    // put its own in.
    std::function<orvell_platform::Result<orvell_platform_linux::input::Input>(std::string_view)> open_input;

    // The panel's upright size, and the scale the window is drawn at on it.
    void take_panel_size(std::uint32_t w, std::uint32_t h) {
        width = w;
        height = h;
        scale = static_cast<double>(w) / kLayoutWidth;
    }

    velmar_ui::fb::Framebuffer& framebuffer() { return panel->framebuffer; }
    const ui::MainWindow& win() const { return *window; }
};

// The key of the page in front.
inline std::string page_of(const Session& s) { return s.win().get_current_page().toStdString(); }

}  // namespace velmar_launcher::slate_session
