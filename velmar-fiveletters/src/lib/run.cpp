// velmar-fiveletters: start-up in its fixed order, then the shared loop with
// this game's hooks: the window's requests queued and acted on once a
// pass, pressed caps shown for 250 ms, the summary of the screen deciding
// between no update, a fast one within a round and a full one for a new
// round, and the day's round saved after each accepted guess, before sleep
// and on closing.
#include "velmar_ui/toolkit/app_loop.h"

#include "lib/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "fiveletters_window/window.h"
#include "fiveletters_window/window_view.h"
#include "publish.h"
#include "fivepaint/fivepaint.h"
#include "fiveview/fiveview.h"
#include "fivewords/fivewords.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "savegame.h"
#include "velmar_ui/keyboard.h"
#include "velmar_ui/orient.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"

namespace velmar_fiveletters {

namespace tk = velmar_ui::toolkit;
namespace input = orvell_platform_linux::input;
namespace fs = std::filesystem;
using fivegame::Game;
using fivepaint::Frame;
using fivepaint::Refresh;
using fiveview::Layout;
using Clock = std::chrono::steady_clock;

namespace {

// The prefix is part of the text itself, and the end-to-end test searches the log for lines that
// begin with it, so a change of wording here or in a caller can break that test.
void say(std::string_view line) { orvell_platform_linux::log::say(fmt::format("velmar-fiveletters: {}", line)); }

// One request of the window, queued by its callback.
struct Event {
    // 0 opens the light panel, 1 closes it, 2 sets the light levels, 3 is an action cap, 4 a
    // keyboard cap and 5 the way back. value is the cap's index for 3 and 4; brightness and warmth
    // count only for 2.
    int kind = 0;
    int value = 0;
    float brightness = 0, warmth = 0;
};

// Gives the file's bytes unchanged, or nothing with the reason in error. An empty file is an empty
// string and no error, so it is left to the caller's parser to judge.
std::optional<std::string> read_text(const fs::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // An errno of 0 would read as a success in the log, so a plain "no such file" stands in
        // for it.
        error = std::strerror(errno != 0 ? errno : ENOENT);
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        error = std::strerror(errno != 0 ? errno : EIO);
        return std::nullopt;
    }
    return s.str();
}

// The data directory comes before the state directory; with neither set, the file is relative to
// the working directory.
fs::path save_path() {
    const auto dirs = orvell_platform::AppDirs::from_env();
    if (dirs.data) return fs::path(*dirs.data) / "game.save";
    if (dirs.state) return fs::path(*dirs.state) / "game.save";
    return "game.save";
}

// Whole days of UTC since the epoch, by the wall clock.
std::int64_t utc_day() {
    // Division drops the part of the day that has passed: 86399 seconds is still day 0 and 86400
    // is day 1. A clock set before the epoch counts as day 0.
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return secs < 0 ? 0 : secs / 86400;
}

// The wall clock in nanoseconds, so that practice rounds started at different moments get
// different seeds. A clock before the epoch gives 1.
std::uint64_t practice_seed() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ns < 0 ? 1 : static_cast<std::uint64_t>(ns);
}

// The snapshot hook takes the larger of this and the pass's own request with std::max, which needs
// the toolkit's values to rise from None over Fast to Full. A value outside the enum falls through
// to Full, the update that leaves nothing stale.
tk::Update update_of(Refresh r) {
    switch (r) {
    case Refresh::None: return tk::Update::None;
    case Refresh::Fast: return tk::Update::Fast;
    case Refresh::Full: return tk::Update::Full;
    }
    return tk::Update::Full;
}

}  // namespace

int main() { return run({}); }

// The word list and the saved round are read before the panel is opened, so a bad list ends the
// run with the panel untouched. Every early return here gives 1 and writes no save.
int run(const RunOptions& options) {
    // The shared libraries' lines say whose they are from the first one on.
    orvell_platform_linux::log::set_tag("velmar-fiveletters");
    const Log log = [](std::string_view line) { say(line); };
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say("cannot install the stop handlers: " + ok.error().text());
        return 1;
    }

    // The word list of the app folder.
    const fs::path app_dir = orvell_platform::env::path("VELMAR_APP_DIR").value_or(".");
    const fs::path words_path = app_dir / "words.txt";
    std::string error;
    const std::optional<std::string> text = read_text(words_path, error);
    if (!text) {
        say(fmt::format("cannot read {}: {}", words_path.string(), error));
        say("this app image was built without a word list, which happens when the WordNet database was not "
            "fetched. Run ./mainline/reader/fetch.sh and rebuild the image.");
        return 1;
    }
    auto parsed = fivewords::WordList::parse(*text);
    if (!parsed) {
        say(fmt::format("{} is not a word list: {}", words_path.string(), parsed.error()));
        say("it is derived from WordNet by tools/wordnet-five-letters.py when the image is built. Rebuild the app "
            "image.");
        return 1;
    }
    // The one list for the whole run: loading, practice rounds and the check of an entered word
    // all use it.
    const fivewords::WordList words = std::move(*parsed);
    say(fmt::format("{} words in {}", words.size(), words_path.string()));

    const fs::path saved = save_path();
    // Fixed for the whole run: the day turns only when the app starts again.
    const std::int64_t day = utc_day();
    Game game = load_game(words, saved, day, log);

    // Used only to name the panel in the error below; the opening itself goes by options or
    // platform_options.
    const std::string fb = options.panel ? options.panel->first.string()
                                         : orvell_platform::env::bytes("VELMAR_FB").value_or("/dev/fb0");
    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-fiveletters"};
    auto platform = options.panel
                        ? tk::AppPlatform::open_with(platform_options, options.panel->first, options.panel->second)
                        : tk::AppPlatform::open(platform_options);
    if (!platform) {
        say(fmt::format("cannot open {}: {}", fb, platform.error().text()));
        return 1;
    }
    // A reference into what platform holds, so platform has to stay in scope as long as the window
    // and the loop built on p.
    tk::AppPlatform& p = **platform;

    // The panel turns to the device's way up before anything is laid out.
    if (velmar_ui::orient::auto_rotate()) {
        // The callback lets a way up through only if a layout exists for its size.
        const tk::OrientationRead read = tk::follow_orientation_file(
            p, [](int w, int h) { return Layout::for_surface(w, h).has_value(); });
        if (!read.error.empty()) say(fmt::format("the orientation file says {}", read.error));
        else if (read.orientation)
            say(fmt::format("the device is {}, so that is the way up", velmar_ui::orient::word(*read.orientation)));
    }
    // The size is asked for after the turn above, which may have swapped width and height, as from
    // 1404x1872 to 1872x1404.
    auto laid = Layout::for_surface(p.width(), p.height());
    if (!laid) {
        say(laid.error());
        return 1;
    }
    Layout layout = std::move(*laid);
    velmar_ui::keyboard::Keyboard keyboard =
        velmar_ui::keyboard::Keyboard::on_surface("Enter", static_cast<std::uint32_t>(layout.width),
                                                  static_cast<std::uint32_t>(layout.height));
    // A key tap arrives as an index into this list, so it has to be fetched again whenever the
    // keyboard changes its page or its size; otherwise a tap would be matched against the wrong
    // caps.
    std::vector<velmar_ui::keyboard::Cap> caps = keyboard.caps();

    auto window = ui::FiveLettersWindow::create(p.host());
    if (!window) {
        // The toolkit's sentence already reads "the window would not build: ...".
        say(window.error().text());
        return 1;
    }
    const auto store = velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts");

    std::vector<Event> queue;
    window->on_light_clicked([&] { queue.push_back({0, 0}); });
    window->on_light_dismissed([&] { queue.push_back({1, 0}); });
    window->on_light_changed([&](float b, float w) { queue.push_back({2, 0, b, w}); });
    window->on_action_tapped([&](int i) { queue.push_back({3, std::max(i, 0)}); });
    window->on_key_tapped([&](int i) { queue.push_back({4, std::max(i, 0)}); });
    window->on_back_clicked([&] { queue.push_back({5, 0}); });

    ui::FiveLettersView view;
    view.dark_mode = velmar_ui::prefs::HomePrefs::load(store).dark_mode;
    view.has_frontlight = orvell_platform::capabilities().frontlight;
    // A label of nothing but blanks is ignored, and the view keeps the one it was made with.
    if (auto label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL");
        label && label->find_first_not_of(" \t\r\n") != std::string::npos)
        view.back_label = *label;
    const fs::path backlight = "/sys/class/backlight";
    {
        // Read once at the start, so the light controls open at the levels the device already has.
        const auto [b, w, has_warmth] = velmar_ui::sysfs::frontlight_levels(backlight);
        view.light_brightness = b;
        view.light_warmth = w;
        view.light_has_warmth = has_warmth;
    }

    // Indices into layout.actions and caps, with -1 for none. At most one of the two is set at a
    // time.
    int pressed_action = -1, pressed_key = -1;
    Clock::time_point pressed_until{};
    const auto publish_layout = [&] { ui::publish_layout(view, layout); };
    const auto publish = [&] { ui::publish(view, fiveview::screen(layout, caps, game, pressed_action, pressed_key)); };
    publish_layout();
    publish();
    view.apply(*window);
    // What the window was last given. Later calls of apply compare against it, so it must be
    // brought up to date after each of them.
    ui::FiveLettersView shown = view;
    const auto capture = [&] { return Frame::capture(game, layout.actions, caps, pressed_action, pressed_key); };
    // The summary that belongs to shown. It holds neither the light panel nor the surface size, so
    // changes to those have to ask for their update through level.
    Frame kept = capture();

    // The loop is made over an Input of no devices and opens them once the
    // first frame is up (open_input below): that frame needs none of them.
    auto in = input::Input::detached(input::InputKind::Basic, orvell_platform::current());

    tk::AppLoop loop(p, in, {.tag = "velmar-fiveletters"});
    tk::Update level = tk::Update::None;  // what this pass's requests asked for
    std::optional<Layout> turn;           // the layout a turn was accepted with
    std::optional<Clock::time_point> pass_start;
    velmar_ui::twotone::Zones zones;
    const auto mark_zone = [&] {
        // The keyboard band, bottom 520 rows, always in pure black and white.
        zones = velmar_ui::twotone::Zones(velmar_ui::twotone::shipped());
        // On 1872 rows the band starts at 1352; on a surface of fewer than 520 rows it starts at 0
        // and covers the whole height, where a negative top would wrap in the unsigned cast.
        const int top = std::max(0, layout.height - 520);
        zones.add({0, static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(layout.width),
                   static_cast<std::uint32_t>(layout.height - top)});
    };
    mark_zone();
    const auto clear_pressed = [&] { pressed_action = pressed_key = -1; };
    // A new press replaces the one before, even if that cap's time is not up, and starts the 250
    // ms afresh.
    const auto press_for = [&](int action, int key) {
        pressed_action = action;
        pressed_key = key;
        pressed_until = Clock::now() + std::chrono::milliseconds(250);
    };

    loop.hooks.save = [&] { save_game(saved, game, log); };
    loop.hooks.resumed = [&] {
        // Taps still waiting from before the sleep are dropped, so none of them lands on the board
        // after the wake.
        queue.clear();
        say("resumed game; full wake refresh");
        clear_pressed();
    };
    loop.hooks.pass_started = [&] {
        pass_start = Clock::now();
        // Done ahead of the snapshot, which then sees the released cap as a change and has it
        // drawn with a fast update.
        if ((pressed_action >= 0 || pressed_key >= 0) && Clock::now() >= pressed_until) clear_pressed();
    };
    loop.hooks.actions = [&]() -> tk::Flow {
        // The queue is emptied before the work starts, so a request that arrives meanwhile waits
        // for the next pass and the loop below walks a list that does not change. The clear is
        // needed because a moved-from vector has no promised content.
        auto todo = std::move(queue);
        queue.clear();
        for (const Event& e : todo) {
            switch (e.kind) {
            case 0:
                view.light_open = true;
                // The summary does not cover light_open; without this level the snapshot would
                // find nothing to draw.
                level = tk::Update::Full;
                break;
            case 1:
                view.light_open = false;
                level = tk::Update::Full;
                break;
            case 2:
                view.light_brightness = e.brightness;
                view.light_warmth = e.warmth;
                for (const std::string& why : velmar_ui::sysfs::apply_frontlight(backlight, e.brightness, e.warmth))
                    say(fmt::format("the frontlight refused: {}", why));
                // Raises the level but never lowers it: if the light panel was closed earlier in
                // the same pass, the full update that asked for stands.
                level = std::max(level, tk::Update::Fast);
                break;
            case 3: {
                // While the light panel is open, taps on the caps do nothing. The same holds for
                // the keys below.
                if (view.light_open) break;
                const auto count = layout.actions.size();
                if (static_cast<std::size_t>(e.value) >= count) {
                    say(fmt::format("cap {} is not on a page of {}", e.value, count));
                    break;
                }
                press_for(e.value, -1);
                if (layout.actions[static_cast<std::size_t>(e.value)].kind == fiveview::ActionKind::Today) {
                    // The round is read again from the file, so the guesses saved there come back.
                    // Its mode differs from that of a practice round, which makes the snapshot ask
                    // for a full update.
                    game = load_game(words, saved, day, log);
                    say(fmt::format("back to the word for day {}", day));
                } else {
                    // The new round is built from the current record before the assignment
                    // replaces game, so the record carries over.
                    game = Game::practice(words, practice_seed(), game.record);
                    say("a practice round on a word nobody chose");
                }
                break;
            }
            case 4: {
                if (view.light_open) break;
                if (static_cast<std::size_t>(e.value) >= caps.size()) break;
                press_for(-1, e.value);
                const velmar_ui::keyboard::Typed typed = keyboard.press(static_cast<std::size_t>(e.value));
                // A key may change the keyboard's page instead of typing; the caps are then
                // fetched again so that the next index fits what is shown.
                if (typed.relayout) caps = keyboard.caps();
                if (typed.text == "\n") {
                    // enter may refuse the word. Only a longer list of guesses means it was
                    // accepted, and only then is the file written.
                    const std::size_t before = game.guesses.size();
                    game.enter(words);
                    if (game.guesses.size() != before) save_game(saved, game, log);
                } else if (typed.text == "\b") {
                    game.backspace();
                } else if (typed.text.size() == 1 && fiveview::key_letter(typed.text)) {
                    game.type_letter(static_cast<char32_t>(typed.text[0]));
                }
                break;
            }
            // Requests queued after this one are dropped; the save at the end of run still
            // follows.
            case 5: return {.leave = true};
            default: break;
            }
        }
        return {};
    };
    // Only tries the new size. The layout found is held in turn until turned takes it, and a
    // refusal leaves the current layout in use.
    loop.hooks.turning = [&](int w, int h) {
        auto next = Layout::for_surface(w, h);
        if (!next) {
            say(fmt::format("that turn was refused: {}", next.error()));
            return false;
        }
        turn = std::move(*next);
        return true;
    };
    loop.hooks.turned = [&](int w, int h) {
        // Has to come first, since mark_zone and publish_layout below read the new layout.
        if (turn) layout = std::move(*turn);
        turn.reset();
        keyboard.width = static_cast<std::uint32_t>(w);
        keyboard.height = static_cast<std::uint32_t>(h);
        caps = keyboard.caps();
        mark_zone();
        publish_layout();
        // The round is the same after a turn, so the summary alone would ask for a fast update at
        // most.
        level = tk::Update::Full;
        const auto o = loop.orientation();
        say(fmt::format("turned to {}, a {}x{} surface with {} px slots",
                        o ? velmar_ui::orient::word(*o) : std::string_view("?"), w, h, layout.cell));
    };
    loop.hooks.snapshot = [&] {
        Frame now = capture();
        // A tapped letter gives Fast by the summary alone; if the light panel was closed in the
        // same pass, level makes it Full.
        const tk::Update u = std::max(update_of(Frame::refresh_needed(kept, now)), level);
        // Cleared even when nothing is drawn, so a request counts for one pass only.
        level = tk::Update::None;
        if (u != tk::Update::None) {
            publish();
            // Writes the differences from shown, so shown may be replaced only afterwards. kept
            // moves on in the same step and keeps describing what the window holds.
            view.apply(*window, &shown);
            shown = view;
            kept = std::move(now);
        }
        return u;
    };
    // The pointer stays good across turns because mark_zone assigns to the same object.
    loop.hooks.typing_zones = [&]() -> const velmar_ui::twotone::Zones* { return &zones; };
    loop.hooks.drawn = [&](tk::Update) {
        if (!pass_start) return;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *pass_start).count();
        if (ms > 250)
            say(fmt::format("that pass took {} ms from the key to the update, which is over the {} ms a finger is "
                            "answered in.",
                            ms, 250));
    };
    loop.hooks.wait = [&] {
        const bool pressed = pressed_action >= 0 || pressed_key >= 0;
        tk::WaitPlan plan;
        if (pressed) {
            // 90 ms after a press this gives 160. Once the time is up it is clamped to 0, so the
            // next pass starts at once and releases the cap.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(pressed_until - Clock::now()).count();
            plan.timeout_ms = static_cast<int>(std::clamp<std::int64_t>(left, 0, 250));
        }
        // No idling while a cap is shown pressed, as its release has still to be drawn.
        plan.may_idle = !pressed;
        return plan;
    };

    if (auto started = loop.start(); !started) {
        say("the first update failed: " + started.error().text());
        return 1;
    }
    if (auto read = loop.open_input(input::InputKind::Basic); !read) {
        say("cannot read /dev/input: " + read.error().text());
        return 1;
    }
    // The end-to-end test waits for this line, numbers included, before it reads the glass.
    say(fmt::format("open on a {}x{} surface, {} px slots, the board starts at {}", layout.width, layout.height,
                    layout.cell, layout.keyboard_top));

    const tk::AppLoop::End end = loop.run();
    // A failed hand-over or drawing returns 1 at once and skips the save below, leaving the file
    // as last written. The other endings, lost idle work among them, save the round and return 0.
    switch (end.why) {
    case tk::AppLoop::Ending::Stopped: say("asked to stop."); break;
    case tk::AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
    case tk::AppLoop::Ending::HandoverFailed: say("sleep handover failed: " + end.detail); return 1;
    case tk::AppLoop::Ending::DrawFailed: say("an update failed: " + end.detail); return 1;
    case tk::AppLoop::Ending::Left:
    case tk::AppLoop::Ending::StopRequested: break;
    }
    save_game(saved, game, log);
    say("closing.");
    return 0;
}

}  // namespace velmar_fiveletters
