// velmar-dozuvurez: the UI thread from start-up to the end. The network
// service runs on its own thread; the two meet only in the status record
// (copied once a turn) and the command channel.
// The network service's headers come before Qt's, whose keyword macros
// (forever, emit) would rewrite them.
#include "lib/app.h"
#include "velmar_ui/toolkit/app_platform.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "lib/app.h"
#include "lib/run.h"
#include "lib/window.h"
#include "orvell_platform/lifecycle.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/orient.h"
#include "velmar_ui/prefs.h"

namespace velmar_dozuvurez {

namespace input = orvell_platform_linux::input;
namespace appsleep = velmar_ui::appsleep;
using Clock = std::chrono::steady_clock;
using orvell_platform::fail;

namespace {

void say(const std::string& line) { std::fprintf(stderr, "DozuvUrez: %s\n", line.c_str()); }

struct Hold {
    orvell_platform::Inhibitor inhibitor;
    bool held = false;
    void take() {
        auto r = inhibitor.take();
        if (!r) say("cannot take transfer power hold: " + r.error().text());
        held = r && *r;
    }
    void release() {
        if (auto r = inhibitor.release(); !r) say("cannot release transfer power hold: " + r.error().text());
        held = false;
    }
};

void stop_service(UiState& state) {
    if (!state.service) return;
    auto h = std::move(*state.service);
    state.service.reset();
    stop_network(std::move(h));
}

std::optional<std::uint64_t> read_idle_seconds(const fs::path& conf) {
    std::ifstream in(conf, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return idle_seconds_of(ss.str());
}

// The rotation the orientation file asks for; none when it names none.
std::optional<velmar_ui::fb::Rotation> wanted_rotation() {
    auto o = velmar_ui::orient::read(velmar_ui::orient::file_path());
    if (!o || !*o) return std::nullopt;
    return velmar_ui::orient::rotation_for(**o, orvell_platform::native_portrait());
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
    const bool auto_rotate = velmar_ui::orient::auto_rotate();
    // Turns the panel as the orientation file says; true when it turned.
    auto follow_orientation = [&] {
        if (!auto_rotate || !p.shell().awake()) return false;
        auto want = wanted_rotation();
        auto& panel = p.shell().panel_mut();
        if (!want || *want == panel.rotation()) return false;
        panel.set_rotation(*want);
        const auto size = panel.logical_size();
        p.resize(static_cast<int>(size.x), static_cast<int>(size.y));
        return true;
    };
    follow_orientation();
    auto panel_w = static_cast<std::uint32_t>(p.width());
    auto panel_h = static_cast<std::uint32_t>(p.height());

    const auto store = velmar_ui::prefs::Store::open(options.places.card, options.places.mounts);
    const bool dark = velmar_ui::prefs::HomePrefs::load(store).dark_mode;
    auto window = ui::DozuvUrezWindow::create(p.host(), dark);
    if (!window) return fail(window.error());
    {
        auto batch = window->batch();
        window->set_panel_width(static_cast<float>(panel_w));
        window->set_panel_height(static_cast<float>(panel_h));
    }
    std::vector<std::int32_t> actions;
    window->on_action([&](int code) { actions.push_back(code); });

    UiState state;
    state.places = options.places;
    const AppPaths paths = app_paths(state.places);
    state.root = state.folder = paths.books;
    connect(state);
    ui::write_window(render_view(state, panel_h), *window);

    Hold hold{orvell_platform::Inhibitor::from_env()};
    hold.take();
    auto in = input::Input::open_watching(input::InputKind::PowerKey);
    if (!in) return fail(in.error().with_context("cannot read /dev/input"));
    std::vector<int> lids = open_lid_devices(options.sys_input, options.dev_input);
    struct CloseLids {
        std::vector<int>& fds;
        ~CloseLids() {
            for (int fd : fds) ::close(fd);
        }
    } close_lids{lids};
    input::Inhibit inhibit;
    inhibit.arm(input::Instant::clock::now());
    auto last_activity = Clock::now();
    std::optional<Clock::time_point> reconnect_deadline;
    const auto idle_seconds = read_idle_seconds(paths.power_conf);

    if (auto drawn = p.draw(true); !drawn) return fail(drawn.error());

    bool down = false, accepted = false;
    std::uint32_t press_screen = 0;
    Point press{};
    auto stopped = [&] { return appsleep::STOP_ASKED.load(); };
    auto leave = [&]() -> orvell_platform::Status {
        stop_service(state);
        if (hold.held) hold.release();
        return {};
    };
    while (!stopped()) {
        bool changed = false;
        int reason = 10;
        // 1. Sleep: the service is stopped and the hold released before
        // the panel goes back.
        auto slept = appsleep::sleep_handover(p.shell(), appsleep::STOP_ASKED, *in, inhibit, [&] {
            stop_service(state);
            if (hold.held) hold.release();
        });
        if (!slept) {
            leave();
            return fail(slept.error());
        }
        if (*slept == appsleep::SleepOutcome::Stop) break;
        if (*slept == appsleep::SleepOutcome::Resumed) {
            actions.clear();
            p.host().pointer_exit();
            down = false;
            inhibit.arm(input::Instant::clock::now());
            last_activity = Clock::now();
            reconnect_deadline = Clock::now() + options.reconnect_limit;
            state.status = Status{};
            state.status.progress_count = state.status.change_count = 0;
            state.status.title = "Reconnecting after sleep\u2026";
            changed = true;
            reason = 1;
            say("resumed page; full wake refresh");
        }
        // 2. Reconnect after a wake.
        if (reconnect_deadline) {
            if (!state.service) connect(state);
            if (state.status.ready || Clock::now() >= *reconnect_deadline) {
                hold.take();
                reconnect_deadline.reset();
            } else {
                if (state.status.title == "DozuvUrez is unavailable") stop_service(state);
                if (!state.service) state.status.title = "Reconnecting after sleep\u2026";
            }
            changed = true;
        }
        // 3. The service's status.
        if (state.service) {
            Status now;
            snapshot_status(*state.service, now);
            if (!(now == state.status)) {
                if (now.progress_count != state.status.progress_count) last_activity = Clock::now();
                state.status = std::move(now);
                changed = true;
            }
        }
        // 4. The cover, while the hold is held.
        bool own_sleep = false;
        if (hold.held)
            for (int fd : lids) own_sleep = lid_closed(fd) || own_sleep;
        // 5. Input.
        bool power = false;
        const auto rotation = p.shell().awake() ? p.shell().panel().rotation() : velmar_ui::fb::Rotation{};
        for (const input::Event& raw : in->poll()) {
            const input::Event e = velmar_ui::orient::through(raw, rotation);
            switch (e.kind) {
            case input::EventKind::PageBack:
            case input::EventKind::PageForward:
                actions.push_back(e.a ? action::kBack
                                      : (e.kind == input::EventKind::PageBack ? action::kPrevious : action::kNext));
                break;
            case input::EventKind::TouchDown: {
                accepted = inhibit.accepts(input::Instant::clock::now());
                if (!accepted) break;
                auto pt = p.touch_point(e.a, e.b, *in);
                press = {static_cast<float>(pt.x()), static_cast<float>(pt.y())};
                press_screen = state.screen;
                down = true;
                p.host().pointer_move(pt);
                p.host().pointer_press(pt);
                last_activity = Clock::now();
                break;
            }
            case input::EventKind::TouchMove:
                if (!down) break;
                p.host().pointer_move(p.touch_point(e.a, e.b, *in));
                last_activity = Clock::now();
                break;
            case input::EventKind::TouchUp: {
                if (!down) break;
                auto pt = p.touch_point(e.a, e.b, *in);
                auto swipe = swipe_code(state, press_screen, press,
                                        {static_cast<float>(pt.x()), static_cast<float>(pt.y())}, panel_w, panel_h);
                if (swipe) {
                    // Away from every control, so the swipe presses nothing.
                    p.host().pointer_move({-1000, -1000});
                    p.host().pointer_release({-1000, -1000});
                    p.host().pointer_exit();
                    actions.push_back(*swipe);
                } else {
                    p.host().pointer_release(pt);
                    p.host().pointer_exit();
                }
                down = false;
                changed = true;
                last_activity = Clock::now();
                break;
            }
            case input::EventKind::Power:
                power = true;
                break;
            default:
                break;
            }
        }
        p.host().process();
        // 6. The power key and the cover, while this app holds the hold.
        if ((power || own_sleep) && hold.held) {
            p.shell().request_sleep();
            continue;
        }
        // 7. Actions.
        bool quit = false;
        if (!actions.empty()) {
            auto codes = std::move(actions);
            actions.clear();
            for (auto code : codes) {
                quit = handle_action(state, code) || quit;
                last_activity = Clock::now();
                if (quit) break;
            }
            changed = true;
            reason = 1;
        }
        if (quit) break;
        // 9. Idle timer.
        if (hold.held && idle_seconds && *idle_seconds != 0 &&
            Clock::now() - last_activity >= std::chrono::seconds(*idle_seconds)) {
            p.shell().request_sleep();
            continue;
        }
        // 10. Rotation.
        if (follow_orientation()) {
            panel_w = static_cast<std::uint32_t>(p.width());
            panel_h = static_cast<std::uint32_t>(p.height());
            auto batch = window->batch();
            window->set_panel_width(static_cast<float>(panel_w));
            window->set_panel_height(static_cast<float>(panel_h));
            changed = true;
            reason = 6;
        }
        // 11. Drawing: (2, 0) after actions, wakes and turns, (1, 1) for the rest.
        if (p.shell().redraw) {
            reason = 1;
            changed = true;
        }
        if (changed) {
            ui::write_window(render_view(state, panel_h), *window);
            if (auto drawn = p.draw(reason < 9); !drawn) {
                leave();
                return fail(drawn.error());
            }
            p.shell().redraw = false;
        }
        // 12. Wait.
        const int wait_ms = (state.status.request_pending || state.status.transferring) ? 500 : 1000;
        if (auto waited = p.wait(*in, lids, wait_ms, true); !waited) {
            orvell_platform_linux::log::say("velmar-dozuvurez: lost idle work ownership: " + waited.error().text());
            break;
        }
    }
    return leave();
}

int main_entry(const RunOptions& options) {
    if (auto r = run(options); !r) {
        say(r.error().text());
        return 1;
    }
    return 0;
}

}  // namespace velmar_dozuvurez
