// velmar-dozuvurez: the UI thread from start-up to the end. The network
// service runs on its own thread; the two meet only in the status record
// (copied once a turn) and the command channel.
// The network service's headers come before Qt's, whose keyword macros
// (forever, emit) would rewrite them.
#include "lib/app.h"
#include "velmar_ui/toolkit/app_loop.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "lib/app.h"
#include "lib/run.h"
#include "dozuvurez_window/window.h"
#include "orvell_platform/lifecycle.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/prefs.h"

namespace velmar_dozuvurez {

namespace input = orvell_platform_linux::input;
namespace appsleep = velmar_ui::appsleep;
using Clock = std::chrono::steady_clock;
using orvell_platform::fail;

namespace {

void say(const std::string& line) { std::fprintf(stderr, "DozuvUrez: %s\n", line.c_str()); }

// The hold on the device's power handling. held decides whether the cover, the power key and the
// idle timer may put the device to sleep through this app.
struct Hold {
    orvell_platform::Inhibitor inhibitor;
    bool held = false;
    void take() {
        auto r = inhibitor.take();
        if (!r) say("cannot take transfer power hold: " + r.error().text());
        // A take can succeed and still return false; that leaves held false without a message.
        held = r && *r;
    }
    void release() {
        if (auto r = inhibitor.release(); !r) say("cannot release transfer power hold: " + r.error().text());
        // Cleared even when the release failed, so the app no longer acts on the cover or the
        // power key.
        held = false;
    }
};

// The handle leaves the state before the service is stopped, so the state never refers to a
// service that is going down. A second call finds nothing and returns.
void stop_service(UiState& state) {
    if (!state.service) return;
    auto h = std::move(*state.service);
    state.service.reset();
    stop_network(std::move(h));
}

// A file that cannot be opened gives none, which means no idle timer.
std::optional<std::uint64_t> read_idle_seconds(const fs::path& conf) {
    std::ifstream in(conf, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return idle_seconds_of(ss.str());
}

}  // namespace

orvell_platform::Status run(const RunOptions& options) {
    if (auto ok = appsleep::install_stop_handlers(); !ok) return fail(ok.error());
    const velmar_ui::toolkit::AppPlatformOptions platform_options{
        .log_tag = "velmar-dozuvurez", .font_dir = {}, .cursor_flash_ms = 0};
    auto platform = options.panel
                        ? velmar_ui::toolkit::AppPlatform::open_with(platform_options, options.panel->first,
                                                                     options.panel->second)
                        : velmar_ui::toolkit::AppPlatform::open(platform_options);
    if (!platform) return fail(platform.error());
    auto& p = **platform;

    const auto store = velmar_ui::prefs::Store::open(options.places.card, options.places.mounts);
    // Read once, so a changed setting shows at the next start of the app.
    const bool dark = velmar_ui::prefs::HomePrefs::load(store).dark_mode;
    auto window = ui::DozuvUrezWindow::create(p.host());
    if (!window) return fail(window.error());
    auto panel_w = static_cast<std::uint32_t>(p.width());
    auto panel_h = static_cast<std::uint32_t>(p.height());
    // What the window shows now; publish() writes what changed since.
    std::optional<WindowView> shown;
    std::vector<std::int32_t> actions;
    // The callback only queues the code; the actions hook carries it out later. Touches, swipes
    // and page keys share this one queue, so their order is kept.
    window->on_action([&](int code) { actions.push_back(code); });

    UiState state;
    state.places = options.places;
    const AppPaths paths = app_paths(state.places);
    state.root = state.folder = paths.books;
    // Needs places to be set, and runs before the first publish, so the first picture already
    // shows the outcome of the checks.
    connect(state);
    const auto publish = [&] {
        WindowView v = render_view(state, panel_h);
        v.surface_width = static_cast<float>(panel_w);
        v.surface_height = static_cast<float>(panel_h);
        v.dark_mode = dark;
        v.apply(*window, shown ? &*shown : nullptr);
        shown = std::move(v);
    };
    publish();

    Hold hold{orvell_platform::Inhibitor::from_env()};
    hold.take();
    auto in = input::Input::open_watching(input::InputKind::PowerKey);
    if (!in) return fail(in.error().with_context("cannot read /dev/input"));
    std::vector<int> lids = open_lid_devices(options.sys_input, options.dev_input);
    // Closes the cover devices on every return from here on. It holds a reference, so lids must be
    // declared before it.
    struct CloseLids {
        std::vector<int>& fds;
        ~CloseLids() {
            for (int fd : fds) ::close(fd);
        }
    } close_lids{lids};
    // Set only while the app reconnects after a wake; empty otherwise.
    std::optional<Clock::time_point> reconnect_deadline;
    const auto idle_seconds = read_idle_seconds(paths.power_conf);

    namespace tk = velmar_ui::toolkit;
    tk::AppLoopOptions loop_options{.tag = "velmar-dozuvurez", .swipe_threshold = 97,
                                    .swipe_axes = velmar_ui::gesture::Axes::Vertical};
    // Both none and 0 leave idle_after at its default.
    if (idle_seconds && *idle_seconds != 0) loop_options.idle_after = std::chrono::seconds(*idle_seconds);
    tk::AppLoop loop(p, *in, std::move(loop_options));
    // The service is stopped and the hold released before the panel goes back.
    const auto leave = [&] {
        stop_service(state);
        if (hold.held) hold.release();
    };
    bool changed = false;
    std::uint32_t press_screen = 0;
    loop.hooks.save = leave;
    loop.hooks.resumed = [&] {
        // Codes queued before the sleep must not act on the page shown after it.
        actions.clear();
        reconnect_deadline = Clock::now() + options.reconnect_limit;
        state.status = Status{};
        state.status.progress_count = state.status.change_count = 0;
        state.status.title = "Reconnecting after sleep\u2026";
        changed = true;
        say("resumed page; full wake refresh");
    };
    loop.hooks.pass_started = [&] {
        // Reconnect after a wake.
        if (reconnect_deadline) {
            // Tried again on each pass as long as no service runs. It stands before the deadline
            // test, so when time runs out, the reason left by this last attempt stays on the
            // screen.
            if (!state.service) connect(state);
            // The hold is taken again on success and on timeout alike; after a timeout the device
            // must still be able to sleep.
            if (state.status.ready || Clock::now() >= *reconnect_deadline) {
                hold.take();
                reconnect_deadline.reset();
            } else {
                // A service that reports itself unavailable is stopped, so the next pass connects
                // afresh. The title is compared as text and must match the service's wording
                // exactly. The line after it hides the reason of a failed attempt while time
                // remains.
                if (state.status.title == "DozuvUrez is unavailable") stop_service(state);
                if (!state.service) state.status.title = "Reconnecting after sleep\u2026";
            }
            changed = true;
        }
        // The service's status.
        if (state.service) {
            Status now;
            snapshot_status(*state.service, now);
            if (!(now == state.status)) {
                // Moving progress counts as activity, so a running transfer holds off the idle
                // sleep. The comparison needs the old status and must come before the move.
                if (now.progress_count != state.status.progress_count) loop.note_activity();
                state.status = std::move(now);
                changed = true;
            }
        }
        // The cover, while the hold is held.
        bool closed = false;
        // lid_closed stands to the left of ||, so every device is read. The other way round, the
        // first closed cover would leave the events of later devices waiting.
        if (hold.held)
            for (int fd : lids) closed = lid_closed(fd) || closed;
        if (closed) loop.request_sleep();
    };
    loop.hooks.swipe_may_start = [&](QPointF) {
        // Remembered at the press, since the screen may change before the release; swipe_code gets
        // both.
        press_screen = state.screen;
        return true;
    };
    loop.hooks.swiped = [&](const tk::Swipe& s) {
        const Point down{static_cast<float>(s.from.x()), static_cast<float>(s.from.y())};
        const Point up{static_cast<float>(s.to.x()), static_cast<float>(s.to.y())};
        auto code = swipe_code(state, press_screen, down, up, panel_w, panel_h);
        if (code) actions.push_back(*code);
        // Tells the loop whether the stroke was used as a swipe.
        return code.has_value();
    };
    loop.hooks.page_key = [&](input::EventKind key, bool long_press) {
        // A long press of either page key goes back; only a short one turns the page.
        actions.push_back(long_press ? action::kBack
                                     : (key == input::EventKind::PageBack ? action::kPrevious : action::kNext));
    };
    // The power key and the cover sleep the device only while this app
    // holds the power hold.
    loop.hooks.power_key = [&] {
        if (hold.held) loop.request_sleep();
    };
    loop.hooks.may_idle_sleep = [&] { return hold.held; };
    loop.hooks.actions = [&]() -> tk::Flow {
        if (actions.empty()) return {};
        auto codes = std::move(actions);
        // A moved-from vector has unspecified content, so it is emptied explicitly. Codes queued
        // while the batch runs wait for the next call.
        actions.clear();
        // The first code that asks to leave ends the batch; the codes after it are dropped.
        for (auto code : codes)
            if (handle_action(state, code)) return {.leave = true};
        changed = true;
        return {.update = tk::Update::Full};
    };
    loop.hooks.turned = [&](int width, int height) {
        // render_view lays out by the height and swipe_code measures against both, so they must
        // follow a turn of the panel.
        panel_w = static_cast<std::uint32_t>(width);
        panel_h = static_cast<std::uint32_t>(height);
        changed = true;
    };
    // The window is written when the state moved; the update is what the
    // window drew differently (nothing, when nothing did).
    loop.hooks.snapshot = [&] {
        if (std::exchange(changed, false)) publish();
        return tk::Update::Fast;
    };
    loop.hooks.wait = [&] {
        // The status is copied once a pass, so the timeout limits how old the shown one can get:
        // half a second while a request waits or files move, else one second.
        const int ms = (state.status.request_pending || state.status.transferring) ? 500 : 1000;
        return tk::WaitPlan{.timeout_ms = ms, .extra = lids, .may_idle = true};
    };

    // The service may be running and the hold taken by now, so a failed start has to undo both.
    if (auto started = loop.start(); !started) {
        leave();
        return fail(started.error());
    }
    const tk::AppLoop::End end = loop.run();
    leave();
    // Only a failed handover or a drawing failure makes the run fail. Lost idle work is logged and
    // still ends with success, like the other endings.
    switch (end.why) {
    case tk::AppLoop::Ending::HandoverFailed:
    case tk::AppLoop::Ending::DrawFailed:
        return fail(orvell_platform::ErrorKind::Other, end.detail);
    case tk::AppLoop::Ending::LostIdleWork:
        orvell_platform_linux::log::say("velmar-dozuvurez: lost idle work ownership: " + end.detail);
        break;
    default:
        break;
    }
    return {};
}

int main_entry(const RunOptions& options) {
    if (auto r = run(options); !r) {
        say(r.error().text());
        return 1;
    }
    return 0;
}

}  // namespace velmar_dozuvurez
