// velmar-stats: start-up in its own order, then the apps' one loop with the
// statistics app's steps as hooks. It writes nothing: every figure comes
// from the reader's records, read again after each wake.
// The app's headers come before Qt's (see app_platform.h).
#include "velmar_ui/toolkit/app_loop.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/inputs.h"
#include "lib/run.h"
#include "lib/show.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/orient.h"
#include "velmar_ui/prefs.h"

namespace velmar_stats {

namespace input = orvell_platform_linux::input;
namespace tk = velmar_ui::toolkit;
namespace sm = statsmodel;
using Clock = std::chrono::steady_clock;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-stats: " + line); }

// One action of the window's callbacks: a page step, or leaving.
struct Action {
    enum Kind : std::int32_t { Step = 0, Leave = 1 } kind = Step;
    std::int32_t value = 0;
};

// Only the two portrait words turn the picture; the layout is a portrait
// page, so a landscape word leaves the panel as it is.
bool portrait_word() {
    auto read = velmar_ui::orient::read(velmar_ui::orient::file_path());
    return read && *read && velmar_ui::orient::word(**read).starts_with("portrait");
}

// The layout is 1264 wide; the reMarkable panels draw it scaled.
double scale_for(int logical_width) {
    return orvell_platform::layout_scale(static_cast<std::uint32_t>(std::max(logical_width, 0)));
}

struct Load {
    sm::StatsModel model;
    std::filesystem::path thumbs;
};

Load load() {
    const auto storage = orvell_platform::AppStorage::from_env();
    const auto data = reader_data_if_mounted(storage);
    Load l;
    l.thumbs = thumbnail_dir(storage);
    l.model = sm::build(data, l.thumbs, static_cast<std::int64_t>(now_unix_seconds()), local_offset());
    return l;
}

}  // namespace

int main_entry() {
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say(ok.error().text());
        return 1;
    }
    const std::string fb_path = orvell_platform::env::text("VELMAR_FB").value_or("/dev/fb0");
    auto platform = tk::AppPlatform::open({.log_tag = "velmar-stats"});
    if (!platform) {
        say("cannot open " + fb_path + ": " + platform.error().text());
        return 1;
    }
    tk::AppPlatform& p = **platform;
    const bool auto_rotate = velmar_ui::orient::auto_rotate();
    if (auto_rotate) {
        const tk::OrientationRead read =
            tk::follow_orientation_file(p, [](int, int) { return portrait_word(); });
        if (!read.error.empty()) say("the orientation file says " + read.error);
        else if (read.orientation && velmar_ui::orient::word(*read.orientation).starts_with("portrait"))
            say("the device is " + std::string(velmar_ui::orient::word(*read.orientation)) +
                ", so that is the way up");
    }

    auto window = ui::StatsWindow::create(p.host());
    if (!window) {
        say(window.error().text());  // "the window would not build: ..."
        return 1;
    }
    std::vector<Action> queue;
    const auto rescale = [&] { (void)p.host().set_scale(scale_for(p.width())); };
    rescale();

    Shown shown;
    shown.view.dark_mode =
        velmar_ui::prefs::HomePrefs::load(velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts")).dark_mode;
    window->on_page_stepped([&](int delta) { queue.push_back({Action::Step, delta}); });
    window->on_back_pressed([&] { queue.push_back({Action::Leave, 0}); });
    if (auto label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL"); label && !label->empty())
        shown.view.back_label = *label;
    shown.view.surface_width = 1264;
    shown.view.surface_height = 1680;

    Load loaded = load();
    const sm::StatsModel* model = &loaded.model;
    say(std::to_string(model->books.size()) + " book(s) with a record, over " +
        std::to_string(sm::page_count(model->books.size())) + " page(s); " + model->hours_text + " h read in all");
    CoverCache covers(loaded.thumbs);
    std::uint32_t page = show_page(*window, shown, *model, 0, covers);

    auto in = input::Input::open_watching(input::InputKind::Basic);
    if (!in) {
        say("cannot read /dev/input: " + in.error().text());
        return 1;
    }

    tk::AppLoop loop(p, *in,
                     {.tag = "velmar-stats",
                      // More than 96 window points sideways, and less across.
                      .swipe_threshold = std::nextafter(96.0, 97.0),
                      .swipe_axes = velmar_ui::gesture::Axes::Horizontal,
                      .auto_rotate = auto_rotate});
    bool changed = false;
    Clock::time_point pass_start = Clock::now();
    const auto step = [&](std::int32_t delta) {
        const std::uint32_t count = sm::page_count(model->books.size());
        const std::uint32_t target = sm::step_page(page, delta, count);
        if (target == page) {
            say("already on page " + std::to_string(page + 1) + " of " + std::to_string(count));
            return;
        }
        page = show_page(*window, shown, *model, target, covers);
        changed = true;
    };
    loop.hooks.resumed = [&] {
        rescale();
        loaded.model = load().model;
        page = show_page(*window, shown, *model, page, covers);
        say("resumed page " + std::to_string(page + 1) + "; full wake refresh");
    };
    loop.hooks.pass_started = [&] { pass_start = Clock::now(); };
    loop.hooks.swiped = [&](const tk::Swipe& s) {
        queue.push_back({Action::Step, s.direction == velmar_ui::gesture::Direction::Left ? 1 : -1});
        return true;
    };
    loop.hooks.page_key = [&](input::EventKind key, bool) {
        queue.push_back({Action::Step, key == input::EventKind::PageForward ? 1 : -1});
    };
    loop.hooks.actions = [&]() -> tk::Flow {
        std::vector<Action> now = std::move(queue);
        queue.clear();
        for (const Action& a : now) {
            // Leaving drops whatever was queued behind it.
            if (a.kind == Action::Leave) return {.leave = true};
            step(a.value);
        }
        return {.update = std::exchange(changed, false) ? tk::Update::Fast : tk::Update::None};
    };
    loop.hooks.turning = [&](int, int) { return portrait_word(); };
    loop.hooks.turned = [&](int, int) { rescale(); };
    loop.hooks.snapshot = [&] { return tk::Update::Fast; };
    loop.hooks.drawn = [&](tk::Update) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start).count();
        if (ms > 250)
            say("that pass took " + std::to_string(ms) +
                " ms from the press to the update, which is over the 250 ms a tap is answered in.");
    };

    if (auto started = loop.start(); !started) {
        say(started.error().text());
        return 1;
    }
    const tk::AppLoop::End end = loop.run();
    int status = end.status();
    switch (end.why) {
    case tk::AppLoop::Ending::Stopped: say("asked to stop."); break;
    case tk::AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
    case tk::AppLoop::Ending::HandoverFailed: say("sleep handover failed: " + end.detail); break;
    case tk::AppLoop::Ending::DrawFailed: say(end.detail); break;
    default: break;
    }
    if (status == 0) say("closing.");
    return status;
}

}  // namespace velmar_stats
