// AppStart: the start-up every app walks before its own steps, and the end
// of its loop turned into the app's lines and exit status. An app keeps its
// own order of steps: each shared step is one call here, and each says what
// went wrong in the app's own words (its AppStartOptions: the voice, the
// leads of the start-up's lines, the ending table).
//
//     const tk::AppStartOptions kStart{.tag = "velmar-2048"};
//     auto start = tk::AppStart::begin(kStart);      // the log tag first, then the stop handlers
//     if (!start) return 1;                          // the line was said
//     auto platform = start->open_platform(options); // "cannot open /dev/fb0: ..."
//     if (!platform) return 1;
//     start->follow_orientation(**platform);         // "the device is ..., so that is the way up"
//     ... the app's own steps: its save, its layout, its window ...
//     view.dark_mode = start->dark_mode(options);
//     start->device_rows(view, options);             // has_frontlight, back_label, the light's levels
//     ...
//     if (!start->start_loop(loop)) return 1;        // the first full update, then the input devices
//     const tk::Ended ended = start->ended(loop.run());   // "asked to stop.", "sleep handover failed: ..."
//     if (!ended.closes) return ended.status;
//     save(); start->say("closing.");
//     return ended.status;
//
// One AppStart per process, on the main thread (the stop handlers are the
// process's).
#pragma once

#include "velmar_ui/toolkit/app_loop.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orvell_platform/error.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/input.h"
#include "velmar_ui/services/appsleep.h"

namespace orvell_records::prefs {
struct HomePrefs;
}

namespace velmar_ui::toolkit {

// Where an app finds its device; the defaults are the device's own. An
// app's options derive from it.
struct AppDevice {
    // The panel: none opens VELMAR_FB (else /dev/fb0); a path and an opener
    // of its own put it elsewhere (a panel in memory, the EPDC calls over a
    // mapped file).
    std::optional<std::pair<std::filesystem::path, appsleep::PanelOpener>> panel = {};
    // The front light's LED controllers.
    std::filesystem::path backlight = "/sys/class/backlight";
    // The card and the mount table the Home preferences are found through.
    std::filesystem::path card = std::filesystem::path(orvell_platform::kCardRoot);
    std::filesystem::path mounts = "/proc/mounts";
};

// How an app's own lines begin: "[ 12.345] velmar-2048: ..." (stamped, as
// the shared libraries' lines are) or plainly "Solitaire: ...".
struct AppVoice {
    std::string prefix = {};  // empty: the tag and ": "
    bool stamped = true;
};

// When VELMAR_APP_BACK_LABEL becomes the back control's text; otherwise the
// window keeps its own ("My Apps").
enum class BackLabel : std::uint8_t {
    WhenSet,       // whatever it holds, an empty value an empty label
    WhenNotEmpty,  // unless it is empty
    WhenNotBlank,  // unless it is empty or white space only (the value untrimmed)
};

// How one way of ending is said and what follows it.
struct EndRow {
    // Said first; with `detail`, the loop's detail follows it (an empty line
    // and a detail: the detail alone). Nothing at all: nothing is said.
    std::string line = {};
    bool detail = false;
    // Said as the shared libraries' stamped line with the tag, rather than
    // in the app's voice.
    bool stamped_tag = false;
    int status = 0;
    // Whether the app's closing steps follow (its last save, "closing.").
    bool closes = true;
};

// The app's rows for the loop's endings; the defaults are what most apps
// say.
struct EndLines {
    EndRow left = {};
    EndRow stop_requested = {};
    EndRow stopped = {.line = "asked to stop."};
    EndRow lost_idle_work = {.line = "lost idle work ownership: ", .detail = true};
    EndRow handover_failed = {.line = "sleep handover failed: ", .detail = true, .status = 1, .closes = false};
    EndRow draw_failed = {.line = "an update failed: ", .detail = true, .status = 1, .closes = false};

    const EndRow& of(AppLoop::Ending why) const;
};

// One app's start-up and endings, in its own words.
struct AppStartOptions {
    // The program's tag ("velmar-2048"): the shared libraries' lines, the
    // platform's and the loop's.
    std::string tag = "velmar-app";
    AppVoice voice = {};
    // The lead of the line when the stop handlers cannot be installed
    // (empty: the reason alone).
    std::string stop_handlers_lead = "cannot install the stop handlers: ";
    // Whether a panel that would not open is named: "cannot open /dev/fb0:
    // ..."; else the reason alone.
    bool panel_named = true;
    // The leads of the lines when the first update fails and when the input
    // devices cannot be read (empty: the reason alone).
    std::string first_update_lead = "the first update failed: ";
    std::string input_lead = "cannot read /dev/input: ";
    BackLabel back_label = BackLabel::WhenNotBlank;
    EndLines ends = {};
};

// What the app's ending comes to.
struct Ended {
    int status = 0;
    bool closes = true;
};

// How start-up follows the orientation file.
struct FollowAtStart {
    // Nothing said.
    bool quiet = false;
    // Sees the turned surface's size first and may refuse it.
    std::function<bool(int width, int height)> accept = {};
    // The orientations whose word start-up names ("the device is ..."); none:
    // every one.
    std::function<bool(std::uint8_t orientation)> named = {};
};

class AppStart {
public:
    // The first step of every app: the log tag, then the stop handlers
    // (SIGTERM and SIGINT). A failure is said; the app ends with 1.
    static std::optional<AppStart> begin(AppStartOptions options);

    const AppStartOptions& options() const noexcept { return options_; }

    // A line in the app's voice.
    void say(std::string_view text) const;
    // The shared libraries' stamped line with the app's tag.
    void log(std::string_view text) const;

    // The panel's path as the app names it: the device's own panel, else
    // VELMAR_FB, else /dev/fb0.
    static std::string panel_path(const AppDevice& device);
    // The life-cycle shell and the toolkit over the device's panel. A
    // failure is said.
    std::optional<std::unique_ptr<AppPlatform>> open_platform(const AppDevice& device, std::string font_dir = {},
                                                              int cursor_flash_ms = 0) const;
    // Start-up's turn to the way the device is held, while auto-rotation is
    // on: "the orientation file says ..." for a file that could not be read,
    // "the device is ..., so that is the way up" for its word.
    OrientationRead follow_orientation(AppPlatform& platform, const FollowAtStart& how = {}) const;

    // The Home preferences on the device's card, and their dark-mode flag.
    static orvell_records::prefs::HomePrefs home_prefs(const AppDevice& device);
    static bool dark_mode(const AppDevice& device);
    // VELMAR_APP_BACK_LABEL by the app's rule; none: the window keeps its own.
    std::optional<std::string> back_label() const;

    // The front light's levels as the controllers hold them.
    struct Light {
        float brightness = 0, warmth = 0;
        bool has_warmth = false;
    };
    static Light light(const AppDevice& device);

    // The rows every app's window gets from the device at start (they are
    // the shared rows of every app's view): has_frontlight from the
    // capabilities, back_label by the app's rule, the light's levels.
    template <class View>
    void device_rows(View& view, const AppDevice& device) const {
        view.has_frontlight = has_frontlight();
        if (auto label = back_label()) view.back_label = *label;
        const Light l = light(device);
        view.light_brightness = l.brightness;
        view.light_warmth = l.warmth;
        view.light_has_warmth = l.has_warmth;
    }
    static bool has_frontlight();

    // The light panel's levels as the user set them: the view's rows, then
    // the front light's controllers (set_light), each refusal said: "the
    // frontlight refused: ...".
    template <class View>
    void light_changed(View& view, const AppDevice& device, float brightness, float warmth) const {
        view.light_brightness = brightness;
        view.light_warmth = warmth;
        set_light(device, brightness, warmth);
    }
    void set_light(const AppDevice& device, float brightness, float warmth) const;

    // The window made in the platform's host; a failure is said (its text
    // already reads "the window would not build: ...").
    template <class Window>
    std::optional<Window> window(AppPlatform& platform) const {
        auto made = Window::create(platform.host());
        if (!made) {
            say(made.error().text());
            return std::nullopt;
        }
        return std::optional<Window>(std::move(*made));
    }

    // The Input an app's loop is made over: the one `given` makes (a test's
    // own), else one of no devices, which start_loop fills once the first
    // frame is up (that frame needs none of them). None when `given` failed,
    // which is said.
    using InputMaker = std::function<orvell_platform::Result<orvell_platform_linux::input::Input>()>;
    std::optional<orvell_platform_linux::input::Input> loop_input(const InputMaker& given = {}) const;

    // The loop's start (the first full update) and then the input devices
    // of `kind`; false when either failed, which is said.
    bool start_loop(AppLoop& loop, orvell_platform_linux::input::InputKind kind =
                                       orvell_platform_linux::input::InputKind::Basic) const;

    // How the loop ended, said as the app's table says it.
    Ended ended(const AppLoop::End& end) const {
        tell(end);
        return decide(end);
    }
    // The two halves, for an app that says its ending after its closing
    // steps: what the ending comes to, and its line.
    Ended decide(const AppLoop::End& end) const;
    void tell(const AppLoop::End& end) const;

private:
    explicit AppStart(AppStartOptions options) : options_(std::move(options)) {}
    void said(const std::string& lead, const std::string& reason) const;

    AppStartOptions options_;
};

// The frame every app's class stands in: the start-up it walked and the
// options it was opened with, its opening, the program's whole run and its
// loop's hooks. The app gives a constructor from (AppStart, Options),
// `bool start()` (its own start-up steps, false when one failed, which it
// said) and `int run()`, and befriends this base so that the three stay its
// own:
//
//     class App : public tk::AppBase<App, Options> {
//         friend AppBase;
//     public:
//         int run();
//     private:
//         using AppBase::AppBase;
//         bool start();
//         ...
//     };
//     int main_entry(Options options) { return App::main({.tag = "velmar-2048"}, std::move(options)); }
//
// Its loop's hooks are its methods of the hooks' own names (AppLoopHooks):
// `wire(loop.hooks)` makes each method the app has of those names, with
// the hook's arguments, the loop's hook; the others keep the loop's
// defaults.
template <class App, class Options>
class AppBase {
public:
    // The start-up's first step (AppStart::begin), then the app made over it
    // and its own start-up; none when either failed (and said why).
    static std::unique_ptr<App> open(const AppStartOptions& how, Options options) {
        auto start = AppStart::begin(how);
        if (!start) return nullptr;
        std::unique_ptr<App> app(new App(std::move(*start), std::move(options)));
        if (!app->start()) return nullptr;
        return app;
    }
    // The program: the app opened and run to its exit status; 1 when
    // start-up failed.
    static int main(const AppStartOptions& how, Options options) {
        auto app = App::open(how, std::move(options));
        return app ? app->run() : 1;
    }

protected:
    AppBase(AppStart start, Options options) : start_(std::move(start)), options_(std::move(options)) {}

    // The loop's hooks from the app's methods of their names.
    void wire(AppLoopHooks& h) {
        App* app = static_cast<App*>(this);
#define VELMAR_UI_APP_HOOK(name)            \
    if constexpr (requires { &App::name; }) \
        h.name = [app](auto&&... args) { return app->name(std::forward<decltype(args)>(args)...); };
        VELMAR_UI_APP_HOOK(save)
        VELMAR_UI_APP_HOOK(resumed)
        VELMAR_UI_APP_HOOK(pass_started)
        VELMAR_UI_APP_HOOK(swipe_may_start)
        VELMAR_UI_APP_HOOK(swiped)
        VELMAR_UI_APP_HOOK(touch)
        VELMAR_UI_APP_HOOK(moves_reach_window)
        VELMAR_UI_APP_HOOK(page_key)
        VELMAR_UI_APP_HOOK(power_key)
        VELMAR_UI_APP_HOOK(event)
        VELMAR_UI_APP_HOOK(actions)
        VELMAR_UI_APP_HOOK(may_idle_sleep)
        VELMAR_UI_APP_HOOK(turning)
        VELMAR_UI_APP_HOOK(turned)
        VELMAR_UI_APP_HOOK(orientation_error)
        VELMAR_UI_APP_HOOK(snapshot)
        VELMAR_UI_APP_HOOK(drawn)
        VELMAR_UI_APP_HOOK(typing_zones)
        VELMAR_UI_APP_HOOK(wait)
#undef VELMAR_UI_APP_HOOK
    }

    AppStart start_;
    Options options_;
};

}  // namespace velmar_ui::toolkit
