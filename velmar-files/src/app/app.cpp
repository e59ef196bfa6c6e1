#include "app/app.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "game/askfile.h"
#include "orvell_platform/layout.h"
#include "orvell_platform/profile.h"
#include "velmar_ui/device/sysfs.h"
#include "velmar_ui/toolkit/keys.h"

namespace velmar_files {

namespace input = orvell_platform_linux::input;

namespace {

tk::AppStartOptions start_options() {
    tk::AppStartOptions o{.tag = "velmar-files",
                          .stop_handlers_lead = "",
                          .first_update_lead = "",
                          .back_label = tk::BackLabel::WhenNotEmpty};
    // A failed hand-over or update still ends with "closing." (and 1).
    o.ends.handover_failed.closes = true;
    o.ends.draw_failed = {.detail = true, .status = 1, .closes = true};
    return o;
}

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

bool App::start() {
    // The folder is read once, at the listing's step below.
    files_.emplace(Files{.browser = unread_browser(env_path("VELMAR_FILES_ROOT"))});
    Files& files = *files_;
    context_.reader_data = env_path("VELMAR_FILES_READER_DATA");
    context_.backlight = options_.backlight;
    // An interrupted book move is settled first. What that had to keep in
    // two versions, or a card that would not let it finish, becomes the
    // notice and the app runs on: exiting would fail every start again.
    const std::optional<std::string> recovery_notice = recover_at_start(context_.reader_data);
    const bool mounted = root_usable(files.browser);
    if (!mounted)
        start_.say(files.browser.root.native() +
                   " is not mounted, so there is nothing to browse. The page says so rather than showing an empty "
                   "folder that looks like a card with nothing on it.");
    context_.apps = installed_apps();
    {
        std::size_t openers = 0;
        for (const auto& app : context_.apps) openers += app.opens.empty() ? 0 : 1;
        start_.say(std::to_string(openers) + " app(s) can be handed a file");
    }

    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    window_ = start_.window<ui::FilesWindow>(*platform_);
    if (!window_) return false;
    // The window is laid out kLayoutWidth wide and drawn scaled to the panel.
    constexpr int layout_width = static_cast<int>(orvell_platform::kLayoutWidth);
    if (platform_->width() != layout_width)
        (void)platform_->host().set_scale(static_cast<double>(platform_->width()) / layout_width);

    view_.root_is_books = files.browser.root_from_env;
    view_.dark_mode = start_.dark_mode(options_);
    start_.device_rows(view_, options_);

    read_folder(files.browser, mounted);
    if (recovery_notice) files.browser.notice = *recovery_notice;
    connect();

    view_.keyboard_top = keyboard_top(files.keyboard);
    view_.keys = key_caps(files.keyboard, std::nullopt);
    fill(view_, files, context_);
    view_.apply(*window_);
    shown_ = view_;

    // The loop's Input, of no devices until the first frame is up.
    input_ = start_.loop_input();
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_,
                                          tk::AppLoopOptions{.tag = "velmar-files",
                                                             .swipe_threshold = velmar_ui::gesture::kSwipeTravel,
                                                             .swipe_axes = velmar_ui::gesture::Axes::Vertical});
    last_ = velmar_files::snapshot(files.browser);
    last_light_ = files.light_open;
    wire(loop_->hooks);
    return true;
}

// Each callback only queues its event.
void App::connect() {
    auto& w = *window_;
    w.on_open_pressed([this](int row) { queue_.push_back(FilesEvent::open(row)); });
    w.on_row_menu_pressed([this](int row) { queue_.push_back(FilesEvent::row_menu(row)); });
    w.on_back_pressed([this] { queue_.push_back(FilesEvent::of(FilesEvent::Kind::back_pressed)); });
    w.on_overflow_pressed([this] { queue_.push_back(FilesEvent::of(FilesEvent::Kind::overflow_pressed)); });
    w.on_page_chosen([this](int page) { queue_.push_back(FilesEvent::of(FilesEvent::Kind::page_chosen, page)); });
    w.on_menu_chosen([this](int item) { queue_.push_back(FilesEvent::of(FilesEvent::Kind::menu_chosen, item)); });
    w.on_menu_closed([this] { queue_.push_back(FilesEvent::of(FilesEvent::Kind::menu_closed)); });
    w.on_sheet_confirmed([this](const QString& text) { queue_.push_back(FilesEvent::confirmed(text.toStdString())); });
    w.on_sheet_closed([this] { queue_.push_back(FilesEvent::of(FilesEvent::Kind::sheet_closed)); });
    w.on_move_folder_chosen(
        [this](int row, int page) { queue_.push_back(FilesEvent::move_chosen(row < 0 ? 0 : row, page)); });
    w.on_key_tapped([this](int key) { queue_.push_back(FilesEvent::of(FilesEvent::Kind::key_tapped, key)); });
    w.on_light_pressed([this] { queue_.push_back(FilesEvent::of(FilesEvent::Kind::light_pressed)); });
    w.on_light_closed([this] { queue_.push_back(FilesEvent::of(FilesEvent::Kind::light_closed)); });
    w.on_light_changed([this](float b, float w) { queue_.push_back(FilesEvent::light(b, w)); });
}

void App::resumed() {
    queue_.clear();
    view_.keys = key_caps(files_->keyboard, std::nullopt);
    start_.say("resumed folder " + files_->browser.folder.native() + ", page " +
               std::to_string(files_->browser.page + 1) + "; full wake refresh");
}

void App::pass_started() { pass_start_ = Clock::now(); }

// A stroke that begins on the rows' three dots is a tap on them.
bool App::swipe_may_start(QPointF at) { return std::abs(at.x() - 1193) >= 66; }

// The file manager is laid out for a portrait page only: a landscape word
// in the orientation file leaves the panel as it is, rather than turning
// it under a window that would keep its portrait rows.
bool App::turning(int width, int height) {
    if (width < height) {
        portrait_only_said_ = false;
        return true;
    }
    if (!std::exchange(portrait_only_said_, true))
        start_.say("the file manager has a portrait page only, so the panel stays as it is");
    return false;
}

void App::page_key(input::EventKind key, bool) {
    if (!paging_possible(*files_, window_->get_keyboard_open())) return;
    (void)turn_page(files_->browser, key == input::EventKind::PageForward ? +1 : -1);
}

bool App::swiped(const tk::Swipe& s) {
    if (!paging_possible(*files_, window_->get_keyboard_open())) return false;
    if (turn_page(files_->browser, s.direction == velmar_ui::gesture::Direction::Up ? +1 : -1))
        raised_ = std::max(raised_, Change::Changed);
    return true;
}

tk::Flow App::actions() {
    clamp_move_page(files_->browser);
    const std::vector<FilesEvent> now = std::exchange(queue_, {});
    Effects effects;
    const bool was_moving = files_->browser.sheet.kind == Sheet::Kind::Move;
    carry_out_all(*files_, context_, now, effects);
    // A Move page that opens starts on the logic's page, whatever page the
    // last one's pager left in the window; from then on its pager writes
    // the window's page itself.
    if (!was_moving && files_->browser.sheet.kind == Sheet::Kind::Move) {
        const std::size_t pages = velmar_files::move_pages(files_->browser.sheet.tree.size());
        view_.move_page = static_cast<int>(std::min(files_->browser.sheet.move_page, pages - 1));
        window_->set_move_page(view_.move_page);
        shown_.move_page = view_.move_page;
    }
    raised_ = std::max(raised_, effects.refresh);
    // The name field starts from the logic's text when a name sheet opens.
    if (effects.sheet_text) {
        view_.sheet_text = *effects.sheet_text;
        window_->set_sheet_text(QString::fromStdString(*effects.sheet_text));
        shown_.sheet_text = view_.sheet_text;
    }
    if (effects.publish_keys) view_.keys = key_caps(files_->keyboard, effects.flash_key);
    if (!effects.typed.empty()) (void)velmar_ui::keyboard::type_into(platform_->host(), {.text = effects.typed});
    if (effects.arm_inhibit) loop_->inhibit().arm(Clock::now());
    if (effects.end_inhibit) loop_->inhibit().until.reset();
    return {.leave = files_->leave};
}

tk::Update App::snapshot() {
    const Snapshot now = velmar_files::snapshot(files_->browser);
    Change level = std::max(compare(*last_, now), std::exchange(raised_, Change::Unchanged));
    if (files_->light_open != last_light_ && !files_->light_open) level = Change::WholePage;
    last_ = now;
    last_light_ = files_->light_open;
    fill(view_, *files_, context_);
    view_.apply(*window_, &shown_);
    shown_ = view_;
    if (level == Change::WholePage) {
        start_.say("the page changed, so the whole panel is cleaned");
        return tk::Update::Full;
    }
    // Whatever the window drew differently goes out (a pager's preview
    // too); a pass that changed nothing sends nothing.
    return tk::Update::Fast;
}

// While the keys are up, the keyboard band and the name field go out in two
// tones (panel pixels: the window is drawn scaled).
const velmar_ui::twotone::Zones* App::typing_zones() {
    if (!window_->get_keyboard_open()) return nullptr;
    const double k = platform_->host().scale();
    const auto w = static_cast<std::uint32_t>(platform_->width()), h = static_cast<std::uint32_t>(platform_->height());
    // Whole panel pixels covering the logical box, inside the panel.
    const auto add = [&](double x, double y, double width, double height) {
        const auto edge = [](double v, std::uint32_t most) {
            return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(most)));
        };
        const std::uint32_t x0 = edge(std::floor(x * k), w), y0 = edge(std::floor(y * k), h);
        const std::uint32_t x1 = edge(std::ceil((x + width) * k), w), y1 = edge(std::ceil((y + height) * k), h);
        if (x1 > x0 && y1 > y0) zones_.add({x0, y0, x1 - x0, y1 - y0});
    };
    const double top = std::min<double>(view_.keyboard_top + 1, 1680);
    zones_ = velmar_ui::twotone::Zones(velmar_ui::twotone::shipped());
    add(0, top, orvell_platform::kLayoutWidth, 1680 - top);
    add(232, 440, 800, 96);
    return &zones_;
}

void App::drawn(tk::Update) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_start_).count();
    if (ms > 250)
        start_.say("that pass took " + std::to_string(ms) +
                   " ms from the event to the update, which is over the 250 ms a tap is answered in. Nothing between "
                   "a tap and its frame should walk the card.");
}

int App::run() {
    if (!start_.start_loop(*loop_)) return 1;
    const tk::AppLoop::End end = loop_->run();
    int status = start_.ended(end).status;
    if (end.why == tk::AppLoop::Ending::Left && files_->pending_open)
        status = hand_over(std::getenv("VELMAR_ASK_FILE"), files_->browser.root, *files_->pending_open);
    start_.say("closing.");
    return status;
}

// The listing, the recovery and the apps' descriptions speak through
// the shared libraries before the platform opens.
int main_entry(Options options) { return App::main(start_options(), std::move(options)); }

}  // namespace velmar_files
