/*
 * Runs the game from start-up to the last save by joining the saved hand, the panel, the window
 * and the event loop. Window callbacks and table taps do not change the game themselves: they add
 * to one queue, which the actions hook empties through Play::act(). That hook then sets the light,
 * lays the table out again and saves a changed hand. The snapshot hook writes the state into the
 * window and picks a full or fast paint from the shared full_ flag. Start-up builds each part
 * before the ones that use it, and teardown releases the loop and window ahead of the platform.
 */
#include "lib/run.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"

namespace velmar_solitaire {

namespace input = orvell_platform_linux::input;
namespace appsleep = velmar_ui::appsleep;

namespace {

void line(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace

fs::path save_path() {
    const auto dirs = orvell_platform::AppDirs::from_env();
    const fs::path name = "solitaire.save";
    if (dirs.data) return fs::path(*dirs.data) / name;
    if (dirs.state) return fs::path(*dirs.state) / name;
    return name;
}

App::App(Options options, fs::path path, Game game)
    : options_(std::move(options)), path_(std::move(path)), play_(std::move(game)) {}

App::~App() {
    // The loop and the window go before the platform they stand on.
    loop_.reset();
    window_.reset();
}

std::expected<std::unique_ptr<App>, std::string> App::open(Options options) {
    // The shared libraries' lines say whose they are from the first one on.
    orvell_platform_linux::log::set_tag("velmar-solitaire");
    if (auto ok = appsleep::install_stop_handlers(); !ok) return std::unexpected(ok.error().text());
    fs::path path = save_path();
    // The seed is used only if a new hand has to be dealt; a rejected save is reported on stderr
    // through the callback.
    auto opened = open_hand(path, new_seed(), [](std::string_view text) { line(std::string(text)); });
    if (!opened) return std::unexpected(opened.error());
    // The constructor is private, so make_unique cannot reach it. The heap object also keeps the
    // address that the callbacks and hooks capture as this.
    std::unique_ptr<App> app(new App(std::move(options), std::move(path), std::move(opened->game)));
    if (auto failed = app->start()) return std::unexpected(*failed);
    return app;
}

// Returns nothing on success and the error text otherwise. The platform comes first because the
// layout reads its size and the window is created on its host; the loop comes after the input it
// is built over.
std::optional<std::string> App::start() {
    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-solitaire"};
    auto platform = options_.panel
                        ? tk::AppPlatform::open_with(platform_options, options_.panel->first, options_.panel->second)
                        : tk::AppPlatform::open(platform_options);
    if (!platform) return platform.error().text();
    platform_ = std::move(*platform);
    // The panel turns before the table is laid out.
    (void)tk::follow_orientation_file(*platform_);
    relayout();

    auto window = ui::SolitaireWindow::create(platform_->host());
    if (!window) return window.error().text();
    window_.emplace(std::move(*window));

    const auto store = velmar_ui::prefs::Store::open(options_.card, options_.mounts);
    view_.dark_mode = velmar_ui::prefs::HomePrefs::load(store).dark_mode;

    auto& w = *window_;
    // Each callback only records its action, so the game does not change while the window is still
    // handling the press.
    const auto push = [this](Action::Kind kind) { return [this, kind] { queue_.push_back({.kind = kind}); }; };
    w.on_back_pressed(push(Action::Back));
    w.on_new_game_cancelled(push(Action::KeepPlaying));
    w.on_new_game_confirmed(push(Action::ConfirmNewGame));
    w.on_draw_pressed(push(Action::ToggleDraw));
    w.on_light_changed([this](float brightness, float warmth) {
        queue_.push_back({.kind = Action::ApplyLight, .brightness = brightness, .warmth = warmth});
    });
    w.on_light_closed(push(Action::HideLight));
    w.on_light_pressed(push(Action::ShowLight));
    w.on_new_game_pressed(push(Action::NewGame));
    w.on_undo_pressed(push(Action::Undo));

    if (const char* back = std::getenv("VELMAR_APP_BACK_LABEL")) view_.back_label = back;
    view_.has_frontlight = orvell_platform::capabilities().frontlight;
    // The light panel starts from the levels read here, and present() copies them from play_ into
    // the view.
    const auto [brightness, warmth, both] = velmar_ui::sysfs::frontlight_levels(options_.backlight);
    play_.brightness = brightness;
    play_.warmth = warmth;
    view_.light_has_warmth = both;

    // A test's own input; else the loop is made over an Input of no devices
    // and opens them once the first frame is up (run()): that frame needs
    // none of them.
    if (options_.input) {
        auto in = options_.input();
        if (!in) return in.error().text();
        input_.emplace(std::move(*in));
    } else {
        input_.emplace(input::Input::detached(input::InputKind::Basic, orvell_platform::current()));
    }

    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_, tk::AppLoopOptions{.tag = "velmar-solitaire"});
    // The hooks are set on the loop, so it must exist by now. show() then fills the window before
    // the loop is started in run().
    hook();
    show();
    return std::nullopt;
}

// Clamping belongs here because both a new size and a changed pile can lower the maximum scroll.
void App::relayout() {
    layout_ = Layout::make(static_cast<std::uint32_t>(platform_->width()),
                           static_cast<std::uint32_t>(platform_->height()));
    play_.clamp(layout_);
}

// apply() gets the last view shown along with the new one, or null the first time. The copy is
// kept afterwards for the next call.
void App::show() {
    present(play_, layout_, view_);
    view_.apply(*window_, shown_ ? &*shown_ : nullptr);
    shown_ = view_;
}

void App::hook() {
    auto& h = loop_->hooks;
    // A failed save is logged and nothing more; play_ still holds the hand.
    h.save = [this] {
        if (auto saved = save_hand(path_, play_.game); !saved) line("Solitaire: save before sleep: " + saved.error().text());
    };
    h.resumed = [this] {
        // Actions left over from before the sleep are dropped rather than played on waking.
        queue_.clear();
        line("solitaire: resumed game; full wake refresh");
    };
    // Touches on the table are the app's own: followed here from the press
    // to the lift, a tap unless the finger went more than 32 px away.
    h.touch = [this](input::EventKind phase, QPointF at) {
        switch (phase) {
        case input::EventKind::TouchDown:
            // Returning false leaves the touch to the window, which is how an open dialog or light
            // panel gets it.
            if (!play_.takes_touch(layout_, at.x(), at.y())) return false;
            press_ = at;
            travelled_ = false;
            return true;
        case input::EventKind::TouchMove:
        case input::EventKind::TouchUp: {
            const QPointF d = at - press_;
            // The flag stays set until the next press, so a finger that went 40 px away and came
            // back still does not tap.
            if (std::abs(d.x()) > kTravel || std::abs(d.y()) > kTravel) travelled_ = true;
            if (phase == input::EventKind::TouchMove) return true;
            const Play::Lift got = play_.lift(layout_, press_.x(), press_.y(), at.x(), at.y(), travelled_);
            // The tap joins the queue behind earlier button presses, so both are played in the
            // order they came.
            if (got.tap) queue_.push_back({.kind = Action::Tap, .spot = *got.tap});
            if (got.full) full_ = true;
            return true;
        }
        default:
            return false;
        }
    };
    h.page_key = [this](input::EventKind key, bool) {
        // Any key other than PageForward pages back. A key pressed while a dialog or panel is open
        // changes nothing.
        if (play_.page(layout_, key == input::EventKind::PageForward)) full_ = true;
    };
    h.actions = [this]() -> tk::Flow {
        if (queue_.empty()) return {};
        // The queue is emptied before the actions run, so they are played once, and anything added
        // meanwhile waits for the next call.
        const std::vector<Action> taken = std::exchange(queue_, {});
        const Outcome out = play_.act(taken);
        // Leaving skips the save below; finish() writes the hand once the loop has ended.
        if (out.leave) return {.leave = true};
        if (out.full) full_ = true;
        if (out.light) {
            for (const auto& failure : velmar_ui::sysfs::apply_frontlight(options_.backlight, out.light->first,
                                                                          out.light->second))
                line("Solitaire light: " + failure);
        }
        // A move, an undo or a new deal may have shortened the deepest pile, so the scroll is
        // clamped again before painting.
        relayout();
        if (out.changed) {
            if (auto saved = save_hand(path_, play_.game); !saved) {
                line("Solitaire save: " + saved.error().text());
                // Play goes on after a failed save. The message appears in the status line, and
                // the next change tries to save again.
                play_.table.message = "Could not save this hand.";
            }
            // Every twelfth saved change clears the panel's ghosting.
            if (++changes_ > 11) {
                changes_ = 0;
                full_ = true;
            }
        }
        return {};
    };
    h.turned = [this](int, int) {
        // A finger on the glass was measured in the old orientation.
        loop_->forget_touch();
        relayout();
        // The card sizes differ after a turn, so the old scroll would point at other cards.
        play_.table.scroll = 0;
        full_ = true;
    };
    h.snapshot = [this] {
        relayout();
        show();
        // Reading the flag also clears it, so one request gives one full paint. It starts out
        // true, which makes the first paint full.
        return std::exchange(full_, false) ? tk::Update::Full : tk::Update::Fast;
    };
    // The card area is painted in two tones while no dialog or panel covers it.
    h.typing_zones = [this]() -> const velmar_ui::twotone::Zones* {
        if (play_.light_open || play_.confirm_open) return nullptr;
        zones_.clear();
        // 498 is row_top plus 88, so the zone ends 88 px above the window's bottom, as the table
        // area does. A height of 1448 gives 950, from 410 to 1360.
        zones_.add({layout::margin, layout::row_top, layout_.width - 2 * layout::margin,
                    layout_.height > 498 ? layout_.height - 498 : 0});
        // The pointer is to a member, so the zones outlive this call; they are rebuilt on each
        // one.
        return &zones_;
    };
}

std::optional<std::string> App::finish(const tk::AppLoop::End& end) {
    using Ending = tk::AppLoop::Ending;
    // A failed hand-over returns before the save, so the file is left as it was last written.
    if (end.why == Ending::HandoverFailed) return end.detail;
    if (end.why == Ending::LostIdleWork)
        orvell_platform_linux::log::say("velmar-solitaire: lost idle work ownership: " + end.detail);
    if (auto saved = save_hand(path_, play_.game); !saved) return "save: " + saved.error().text();
    // The hand is saved before a drawing failure is reported. If that save fails too, its error is
    // the one returned. Lost idle work is only logged and still ends well.
    if (end.why == Ending::DrawFailed) return end.detail;
    return std::nullopt;
}

// The input is opened after the loop's start, and not at all when the options supplied their own.
// An error from either step returns without going through finish().
std::optional<std::string> App::run() {
    if (auto started = loop_->start(); !started) return started.error().text();
    if (!options_.input) {
        if (auto read = loop_->open_input(input::InputKind::Basic); !read) return read.error().text();
    }
    return finish(loop_->run());
}

int main_entry(Options options) {
    auto app = App::open(std::move(options));
    // Failures from start-up and from the run end up in the same optional, so both are printed
    // alike and give status 1.
    std::optional<std::string> failed = app ? (*app)->run() : std::optional(app.error());
    if (failed) {
        line("Solitaire: " + *failed);
        return 1;
    }
    return 0;
}

}  // namespace velmar_solitaire
