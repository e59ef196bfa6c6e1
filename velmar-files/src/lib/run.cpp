// velmar-files: start-up in its own order, then the apps' one loop with the
// file manager's steps as hooks. Every window callback only queues its
// event; the events are carried out once a pass and what changed is
// published into the window row by row.
// The app's headers come before Qt's (see app_platform.h).
#include "lib/actions.h"
#include "velmar_ui/toolkit/app_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files_window/window.h"
#include "files_window/window_view.h"
#include "lib/askfile.h"
#include "lib/publish.h"
#include "lib/run.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"
#include "velmar_ui/toolkit/keys.h"

namespace velmar_files {

namespace input = orvell_platform_linux::input;
namespace tk = velmar_ui::toolkit;
using Clock = std::chrono::steady_clock;

namespace {

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-files: " + line); }

std::optional<fs::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return fs::path(v);
}

// The app descriptions: the session's folder when it names one, then the
// install root's "apps" when the session names its root; else the system's
// and the user's, after the built-in terminal.
std::vector<velmar_ui::apps::App> installed_apps() {
    if (auto dir = env_path("VELMAR_FILES_APPS")) {
        std::vector<fs::path> folders{*dir};
        if (auto root = env_path("ORVELL_REMARKABLE_ROOT")) folders.push_back(*root / "apps");
        return velmar_ui::apps::scan(folders);
    }
    return velmar_ui::apps::all({"/apps", "/apps-user"});
}

// Everything the window shows, from the state.
void fill(ui::FilesView& v, const Files& f, const Context& c) {
    const Browser& b = f.browser;
    v.rows = file_rows(b, c.apps);  // the page's
    v.path_title = path_title(b);
    v.parent_title = parent_title(b);
    v.mounted = b.mounted;
    v.notice = b.notice;
    v.page = static_cast<int>(b.page);
    v.pages = static_cast<int>(pages(b));
    v.menu = menu_name(b);
    v.menu_items = menu_items(b);
    // The place stays as it was while no menu is open.
    if (b.menu.kind != Menu::Kind::None) {
        const MenuPlace m = menu_place(b);
        v.menu_x = m.x;
        v.menu_y = m.y;
        v.menu_width = m.width;
        v.menu_arrow_edge = m.arrow_edge;
        v.menu_arrow_offset = m.arrow_offset;
    }
    v.sheet = sheet_name(b);
    if (b.sheet.kind != Sheet::Kind::None) {
        v.sheet_name = b.sheet.name;
        v.sheet_folder = b.sheet.kind == Sheet::Kind::NewFolder || b.sheet.is_folder;
    }
    if (b.sheet.kind == Sheet::Kind::Details) v.details = b.sheet.details;
    if (b.sheet.kind == Sheet::Kind::Rename) {
        v.sheet_title = b.sheet.is_folder ? "Rename this folder" : "Rename this file";
        v.sheet_button = "Rename";
        v.sheet_problem = b.problem;
        v.sheet_anchor = stem_end(b.sheet.name);
    } else if (b.sheet.kind == Sheet::Kind::NewFolder) {
        v.sheet_title = "New folder";
        v.sheet_button = "Make";
        v.sheet_problem = b.problem;
        v.sheet_anchor = 0;
    }
    if (b.sheet.kind == Sheet::Kind::Move) {
        v.move_folders = move_folders(b);
        const std::size_t n = velmar_files::move_pages(b.sheet.tree.size());
        v.move_pages = static_cast<int>(n);
        v.move_page = static_cast<int>(std::min(b.sheet.move_page, n - 1));
    }
    v.light_open = f.light_open;
}

}  // namespace

int main_entry(const RunOptions& options) {
    // The listing, the recovery and the apps' descriptions below speak
    // through the shared libraries before the platform opens.
    orvell_platform_linux::log::set_tag("velmar-files");
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say(ok.error().text());
        return 1;
    }
    // The folder is read once, at the listing's step below.
    Files files{.browser = unread_browser(env_path("VELMAR_FILES_ROOT"))};
    Context context;
    context.reader_data = env_path("VELMAR_FILES_READER_DATA");
    // An interrupted book move is settled first. What that had to keep in
    // two versions, or a card that would not let it finish, becomes the
    // notice and the app runs on: exiting would fail every start again.
    const std::optional<std::string> recovery_notice = recover_at_start(context.reader_data);
    const bool mounted = root_usable(files.browser);
    if (!mounted)
        say(files.browser.root.native() +
            " is not mounted, so there is nothing to browse. The page says so rather than showing an empty folder "
            "that looks like a card with nothing on it.");
    context.apps = installed_apps();
    {
        std::size_t openers = 0;
        for (const auto& app : context.apps) openers += app.opens.empty() ? 0 : 1;
        say(std::to_string(openers) + " app(s) can be handed a file");
    }

    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-files"};
    auto platform = options.panel
                        ? tk::AppPlatform::open_with(platform_options, options.panel->first, options.panel->second)
                        : tk::AppPlatform::open(platform_options);
    if (!platform) {
        const auto fb = options.panel ? std::optional<fs::path>(options.panel->first) : env_path("VELMAR_FB");
        say("cannot open " + (fb ? fb->native() : std::string("/dev/fb0")) + ": " + platform.error().text());
        return 1;
    }
    tk::AppPlatform& p = **platform;
    auto window = ui::FilesWindow::create(p.host());
    if (!window) {
        say("the window would not build: " + window.error().text());
        return 1;
    }
    // The window is laid out 1264 wide and drawn scaled to the panel.
    if (p.width() != 1264) (void)p.host().set_scale(static_cast<double>(p.width()) / 1264.0);

    ui::FilesView view;
    view.has_frontlight = orvell_platform::capabilities().frontlight;
    view.root_is_books = files.browser.root_from_env;
    view.dark_mode =
        velmar_ui::prefs::HomePrefs::load(velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts")).dark_mode;
    if (auto label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL"); label && !label->empty())
        view.back_label = *label;
    {
        const auto [b, w, has_warmth] = velmar_ui::sysfs::frontlight_levels(context.backlight);
        view.light_brightness = b;
        view.light_warmth = w;
        view.light_has_warmth = has_warmth;
    }

    read_folder(files.browser, mounted);
    if (recovery_notice) files.browser.notice = *recovery_notice;

    std::vector<FilesEvent> queue;
    window->on_open_pressed([&](int row) { queue.push_back(FilesEvent::open(row)); });
    window->on_row_menu_pressed([&](int row) { queue.push_back(FilesEvent::row_menu(row)); });
    window->on_back_pressed([&] { queue.push_back(FilesEvent::of(FilesEvent::Kind::back_pressed)); });
    window->on_overflow_pressed([&] { queue.push_back(FilesEvent::of(FilesEvent::Kind::overflow_pressed)); });
    window->on_page_chosen([&](int page) { queue.push_back(FilesEvent::of(FilesEvent::Kind::page_chosen, page)); });
    window->on_menu_chosen([&](int item) { queue.push_back(FilesEvent::of(FilesEvent::Kind::menu_chosen, item)); });
    window->on_menu_closed([&] { queue.push_back(FilesEvent::of(FilesEvent::Kind::menu_closed)); });
    window->on_sheet_confirmed([&](const QString& text) { queue.push_back(FilesEvent::confirmed(text.toStdString())); });
    window->on_sheet_closed([&] { queue.push_back(FilesEvent::of(FilesEvent::Kind::sheet_closed)); });
    window->on_move_folder_chosen(
        [&](int row, int page) { queue.push_back(FilesEvent::move_chosen(row < 0 ? 0 : row, page)); });
    window->on_move_page_chosen(
        [&](int page) { queue.push_back(FilesEvent::of(FilesEvent::Kind::move_page_chosen, page)); });
    window->on_key_tapped([&](int key) { queue.push_back(FilesEvent::of(FilesEvent::Kind::key_tapped, key)); });
    window->on_light_pressed([&] { queue.push_back(FilesEvent::of(FilesEvent::Kind::light_pressed)); });
    window->on_light_closed([&] { queue.push_back(FilesEvent::of(FilesEvent::Kind::light_closed)); });
    window->on_light_changed([&](float b, float w) { queue.push_back(FilesEvent::light(b, w)); });

    view.keyboard_top = keyboard_top(files.keyboard);
    view.keys = key_caps(files.keyboard, std::nullopt);
    fill(view, files, context);
    view.apply(*window);
    ui::FilesView shown = view;

    // The loop is made over an Input of no devices and opens them once the
    // first frame is up (open_input below): that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());

    tk::AppLoop loop(p, in,
                     {.tag = "velmar-files", .swipe_threshold = 97, .swipe_axes = velmar_ui::gesture::Axes::Vertical});
    Snapshot last = snapshot(files.browser);
    bool last_light = files.light_open;
    Change raised = Change::Unchanged;
    Clock::time_point pass_start = Clock::now();

    loop.hooks.resumed = [&] {
        queue.clear();
        view.keys = key_caps(files.keyboard, std::nullopt);
        say("resumed folder " + files.browser.folder.native() + ", page " + std::to_string(files.browser.page + 1) +
            "; full wake refresh");
    };
    loop.hooks.pass_started = [&] { pass_start = Clock::now(); };
    // A stroke that begins on the rows' three dots is a tap on them.
    loop.hooks.swipe_may_start = [](QPointF at) { return std::abs(at.x() - 1193) >= 66; };
    loop.hooks.swiped = [&](const tk::Swipe& s) {
        if (!paging_possible(files, window->get_keyboard_open())) return false;
        if (turn_page(files.browser, s.direction == velmar_ui::gesture::Direction::Up ? +1 : -1))
            raised = std::max(raised, Change::Changed);
        return true;
    };
    loop.hooks.page_key = [&](input::EventKind key, bool) {
        if (!paging_possible(files, window->get_keyboard_open())) return;
        (void)turn_page(files.browser, key == input::EventKind::PageForward ? +1 : -1);
    };
    loop.hooks.actions = [&]() -> tk::Flow {
        clamp_move_page(files.browser);
        std::vector<FilesEvent> now = std::move(queue);
        queue.clear();
        Effects effects;
        carry_out_all(files, context, now, effects);
        raised = std::max(raised, effects.refresh);
        // The name field starts from the logic's text when a name sheet opens.
        if (effects.sheet_text) {
            view.sheet_text = *effects.sheet_text;
            window->set_sheet_text(QString::fromStdString(*effects.sheet_text));
            shown.sheet_text = view.sheet_text;
        }
        if (effects.publish_keys) view.keys = key_caps(files.keyboard, effects.flash_key);
        if (!effects.typed.empty()) (void)velmar_ui::keyboard::type_into(p.host(), {.text = effects.typed});
        if (effects.arm_inhibit) loop.inhibit().arm(Clock::now());
        if (effects.end_inhibit) loop.inhibit().until.reset();
        return {.leave = files.leave};
    };
    loop.hooks.snapshot = [&] {
        const Snapshot now = snapshot(files.browser);
        Change level = std::max(compare(last, now), std::exchange(raised, Change::Unchanged));
        if (files.light_open != last_light && !files.light_open) level = Change::WholePage;
        last = now;
        last_light = files.light_open;
        fill(view, files, context);
        view.apply(*window, &shown);
        shown = view;
        if (level == Change::WholePage) {
            say("the page changed, so the whole panel is cleaned");
            return tk::Update::Full;
        }
        // Whatever the window drew differently goes out (a pager's preview
        // too); a pass that changed nothing sends nothing.
        return tk::Update::Fast;
    };
    // While the keys are up, the keyboard band and the name field go out
    // in two tones (panel pixels: the window is drawn scaled).
    velmar_ui::twotone::Zones zones;
    loop.hooks.typing_zones = [&]() -> const velmar_ui::twotone::Zones* {
        if (!window->get_keyboard_open()) return nullptr;
        const double k = p.host().scale();
        const auto w = static_cast<std::uint32_t>(p.width()), h = static_cast<std::uint32_t>(p.height());
        // Whole panel pixels covering the logical box, inside the panel.
        const auto add = [&](double x, double y, double width, double height) {
            const auto edge = [](double v, std::uint32_t most) {
                return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(most)));
            };
            const std::uint32_t x0 = edge(std::floor(x * k), w), y0 = edge(std::floor(y * k), h);
            const std::uint32_t x1 = edge(std::ceil((x + width) * k), w), y1 = edge(std::ceil((y + height) * k), h);
            if (x1 > x0 && y1 > y0) zones.add({x0, y0, x1 - x0, y1 - y0});
        };
        const double top = std::min<double>(view.keyboard_top + 1, 1680);
        zones = velmar_ui::twotone::Zones(velmar_ui::twotone::shipped());
        add(0, top, 1264, 1680 - top);
        add(232, 440, 800, 96);
        return &zones;
    };
    loop.hooks.drawn = [&](tk::Update) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start).count();
        if (ms > 250)
            say("that pass took " + std::to_string(ms) +
                " ms from the event to the update, which is over the 250 ms a tap is answered in. Nothing between a "
                "tap and its frame should walk the card.");
    };

    if (auto started = loop.start(); !started) {
        say(started.error().text());
        return 1;
    }
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        return 1;
    }
    const tk::AppLoop::End end = loop.run();
    int status = end.status();
    switch (end.why) {
        case tk::AppLoop::Ending::Stopped: say("asked to stop."); break;
        case tk::AppLoop::Ending::HandoverFailed: say("sleep handover failed: " + end.detail); break;
        case tk::AppLoop::Ending::DrawFailed: say(end.detail); break;
        case tk::AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
        case tk::AppLoop::Ending::StopRequested:
        case tk::AppLoop::Ending::Left: break;
    }
    if (end.why == tk::AppLoop::Ending::Left && files.pending_open)
        status = hand_over(std::getenv("VELMAR_ASK_FILE"), files.browser.root, *files.pending_open);
    say("closing.");
    return status;
}

}  // namespace velmar_files
