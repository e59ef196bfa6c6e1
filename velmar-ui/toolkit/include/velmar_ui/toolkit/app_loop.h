// AppLoop: the one event loop of every app. The app gives hooks; the loop
// walks the steps every app shares, in this order, once per pass:
//
//   1. the stop flag (SIGTERM, SIGINT): leave;
//   2. the sleep hand-over, with the app's `save` step before the panel goes
//      back; after a wake, `resumed`, touches ignored for 800 ms and a full
//      update;
//   3. `pass_started` (the app's own per-pass work: a timer brought up to
//      date, a service's status read);
//   4. the input: touches mapped through the device profile
//      (velmar_ui/services/touch.h) into pointer events of the window, or
//      into swipes (with the app's threshold); page keys (turned with the
//      held orientation) to `page_key`; the power key to `power_key`;
//      anything else to `event`;
//   5. the window's queued work (`process`); a hand-over the app asked for
//      (request_sleep) starts at once; then the app's `actions`;
//   6. the idle timer: with `idle_after` set and `may_idle_sleep` agreeing,
//      no touch or action for that long asks for a hand-over;
//   7. auto-rotation: the orientation file, re-read every 500 ms while it
//      names an orientation; a turn asks `turning` (may refuse), resizes the
//      window and the kept frame, calls `turned` and `snapshot`, draws a
//      full update and starts the next pass at once;
//   8. `snapshot`: what the window shows, compared with the last time, gives
//      no update, a fast one or a full one (a wake forces a full one); the
//      fast one goes through velmar_ui::typing::draw when `typing_zones`
//      gives zones, else as the window's changed rectangles;
//   9. the wait: input, the app's own descriptors, the window's timers, the
//      time-out that `wait` gives (none: only what comes), 500 ms while the
//      orientation file is polled; the idle-work lock is given up meanwhile
//      unless `wait` says otherwise.
//
// Everything app-specific is a hook, so each app keeps its own steps, log
// lines and exit statuses: run() returns why it ended and the app logs and
// exits as its own rules say. Hooks left empty do nothing (or the default
// noted beside them).
//
//     auto platform = AppPlatform::open({.log_tag = "velmar-2048"});   // also the shared libraries' tag
//     auto window = TilesWindow::create(platform->host());            // generated (velmar_ui_add_app)
//     auto input = Input::open_watching(InputKind::Basic);
//     std::vector<Action> queue;                    // the window's callbacks only append
//     TilesView view = show(board, layout), shown = view;              // generated view record
//     view.apply(*window);
//     AppLoop loop(*platform, *input, {.tag = "velmar-2048", .swipe_threshold = double(layout.tile)});
//     loop.hooks.save = [&] { save_game(board); };
//     loop.hooks.resumed = [&] { queue.clear(); say("resumed board; full wake refresh"); };
//     loop.hooks.swiped = [&](const Swipe& s) { return !view.light_open && board.play(s.direction); };
//     loop.hooks.actions = [&] { return drain(queue); };              // Flow{update, leave}
//     loop.hooks.snapshot = [&] {                                     // none, fast or full
//         view = show(board, layout);
//         const Update u = compare(shown, view);
//         view.apply(*window, &shown);
//         shown = view;
//         return u;
//     };
//     if (auto ok = loop.start(); !ok) return 1;   // orientation, inhibit, first full update
//     const AppLoop::End end = loop.run();
//     if (end.why == AppLoop::Ending::Stopped) say("asked to stop.");
//     if (end.why == AppLoop::Ending::HandoverFailed) say("sleep handover failed: " + end.detail);
//     return end.status();                          // 0, or 1 when a hand-over or an update failed
//
// An app whose start-up turns the panel before it lays out its window calls
// follow_orientation_file(*platform) right after opening the platform (and
// logs what it did); start() then finds the panel already turned.
//
// The test app (velmar-ui/toolkit/src/demo/test_app.cpp) is the smallest
// whole example; velmar-dozuvurez/src/app/app.cpp one with every hook.
//
// One loop per platform, on the thread that made it.
#pragma once

#include "velmar_ui/toolkit/app_platform.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>

#include "velmar_ui/panel/twotone.h"
#include "velmar_ui/services/gesture.h"

namespace velmar_ui::toolkit {

// What a pass sends to the panel.
enum class Update : std::uint8_t { None = 0, Fast = 1, Full = 2 };

// A swipe recognised at the lift, in window points.
struct Swipe {
    gesture::Direction direction = gesture::Direction::Up;
    QPointF from = {};
    QPointF to = {};
};

// What the app's actions asked of this pass.
struct Flow {
    Update update = Update::None;
    bool leave = false;
};

// The wait's bounds for this pass.
struct WaitPlan {
    int timeout_ms = -1;          // none
    std::vector<int> extra = {};  // the app's own descriptors
    bool may_idle = true;         // give up the idle-work lock meanwhile
};

// How a swipe cancels the press it began with.
enum class SwipeCancel : std::uint8_t {
    ReleaseAway,  // a release far off the window, then the pointer leaving: nothing under the finger fires
    ExitOnly,     // only the pointer leaving
};

struct AppLoopOptions {
    // The program's log tag ("velmar-2048"), for the loop's own lines.
    std::string tag = "velmar-app";
    // The least travel of a swipe in window points; 0: no swipes, every
    // touch goes to the window.
    double swipe_threshold = 0;
    gesture::Axes swipe_axes = gesture::Axes::Both;
    SwipeCancel swipe_cancel = SwipeCancel::ReleaseAway;
    // Follow the orientation file; none: as velmar_ui::orient::auto_rotate says.
    std::optional<bool> auto_rotate = {};
    // No touch or action for this long asks for a hand-over; none: no timer.
    std::optional<std::chrono::seconds> idle_after = {};
};

struct AppLoopHooks {
    using EventKind = orvell_platform_linux::input::EventKind;

    // The sleep hand-over's save step, before the panel goes back.
    std::function<void()> save;
    // After a wake, before the pass goes on (the loop has already dropped
    // the press in progress and the window's pointer).
    std::function<void()> resumed;
    // At each pass, after the hand-over.
    std::function<void()> pass_started;
    // At a touch down that may begin a swipe (default: any).
    std::function<bool(QPointF at)> swipe_may_start;
    // A swipe at the lift: true takes it (the press is cancelled), false
    // hands the touch to the window as a tap.
    std::function<bool(const Swipe&)> swiped;
    // A touch the app decides itself (a game board hit-tested by its own
    // geometry), in window points: asked at each accepted touch-down; true
    // takes the finger, whose moves and lift then come here too and never
    // reach the window (nor a swipe). A wake forgets a taken finger. A hook
    // that times the finger (a hold) reads AppLoop::touch_time().
    std::function<bool(EventKind phase, QPointF at)> touch;
    // Whether finger moves reach the window (default: yes). An app whose
    // swipes should cause no repaint until they end says no.
    std::function<bool()> moves_reach_window;
    // PageBack or PageForward, already turned with the held orientation.
    std::function<void(EventKind key, bool long_press)> page_key;
    // The power key (an app that sleeps on it calls request_sleep()).
    std::function<void()> power_key;
    // Every other input event (keys, pen, keyboard).
    std::function<void(const orvell_platform_linux::input::Event&)> event;
    // The window's queued actions, drained.
    std::function<Flow()> actions;
    // Whether the idle timer may ask for a hand-over now (default: yes).
    std::function<bool()> may_idle_sleep;
    // A turn to a logical surface of width x height: false refuses it and
    // the panel keeps its rotation (the app logs why).
    std::function<bool(int width, int height)> turning;
    // After the window and the kept frame took the new size: push the layout.
    std::function<void(int width, int height)> turned;
    // The orientation file could not be read or named no orientation
    // (default: "the orientation file says {}" with the loop's tag).
    std::function<void(const std::string& error)> orientation_error;
    // What the window shows now against the last time (default: a fast
    // update of whatever changed).
    std::function<Update()> snapshot;
    // After an update went out: the app's pass timer.
    std::function<void(Update)> drawn;
    // The two-tone zones of a fast update while typing; none: plain.
    std::function<const twotone::Zones*()> typing_zones;
    // The wait's bounds (default: none, idle allowed).
    std::function<WaitPlan()> wait;
};

// What reading the orientation file did.
struct OrientationRead {
    std::optional<std::uint8_t> orientation = {};  // the word the file names, if any
    bool turned = false;                           // the panel turned to it
    std::string error = {};                        // the file could not be read, or named nothing known
};

// Start-up's auto-rotation step on its own, for an app whose start-up turns
// the panel before it builds its layout and window: reads the orientation
// file and turns the panel and the platform to it; `accept` (may be empty)
// sees the new logical size first and may refuse it.
OrientationRead follow_orientation_file(AppPlatform& platform, const std::function<bool(int, int)>& accept = {});

// Adds to `zones` the whole panel pixels that cover a box of the window
// (the window is drawn scaled to the panel), clipped to the panel; a box
// that covers none adds nothing.
void add_window_box(twotone::Zones& zones, AppPlatform& platform, double x, double y, double width, double height);

class AppLoop {
public:
    enum class Ending : std::uint8_t {
        Left,            // the app's actions asked to leave
        Stopped,         // SIGTERM or SIGINT
        StopRequested,   // the hand-over was told to stop (supervisor gone, panel fault)
        LostIdleWork,    // the wait lost the idle-work lock; detail says how
        HandoverFailed,  // detail says how
        DrawFailed,      // detail says how
    };
    struct End {
        Ending why = Ending::Left;
        std::string detail = {};
        // 0 for an orderly leave, 1 for a failed hand-over or update.
        int status() const { return why == Ending::HandoverFailed || why == Ending::DrawFailed ? 1 : 0; }
    };

    AppLoop(AppPlatform& platform, orvell_platform_linux::input::Input& input, AppLoopOptions options);

    AppLoopHooks hooks;

    // Start-up's tail: the orientation file (when auto-rotation is on), the
    // 800 ms input inhibit, the snapshot and the first full update. An error
    // is the first update's.
    Status start();
    // The input devices of a kind opened into the Input the loop was made
    // over, in place of what it held. An app makes its loop over an Input of
    // no devices (Input::detached) and opens them here once start() has put
    // the first frame up: that frame needs none of them, and each node's
    // queries would come before it (the 800 ms inhibit drops touches there
    // all the same). An error is the listing's; the Input is then as it was.
    Status open_input(orvell_platform_linux::input::InputKind kind);
    // Passes until the app leaves or the process is told to stop.
    End run();
    // One pass without the wait (tests drive the loop with it); none while
    // the loop goes on.
    std::optional<End> pass();

    // Events handled at the next pass before those the input has; one
    // without a stamp counts as made when it is handled.
    void inject(const orvell_platform_linux::input::Event& event) { injected_.push_back(event); }
    // When the touch being handled happened: its stamp (the finger's time,
    // however late this pass is), for the touch hook to time holds by.
    orvell_platform_linux::input::Instant touch_time() const noexcept { return touch_at_; }
    // Marks activity for the idle timer (a transfer's progress).
    void note_activity() { last_activity_ = std::chrono::steady_clock::now(); }
    // Asks for a hand-over at the next pass, as the supervisor would (the
    // power key, a closed cover); the wait is skipped.
    void request_sleep() { sleep_wanted_ = true; }
    // Forgets the finger in progress (the app turned the panel itself):
    // nothing more of it reaches the window or the touch hook.
    void forget_touch();
    // Follows the orientation file now; true when the panel turned.
    bool follow_orientation();
    // The orientation the file named at its last reading, if any.
    std::optional<std::uint8_t> orientation() const noexcept { return orientation_; }

    orvell_platform_linux::input::Inhibit& inhibit() noexcept { return inhibit_; }
    bool polling_orientation() const noexcept { return polling_; }
    const AppLoopOptions& options() const noexcept { return options_; }

private:
    void say(const std::string& line) const;
    void handle(const orvell_platform_linux::input::Event& event);
    void touch(const orvell_platform_linux::input::Event& event);
    std::optional<End> draw(Update update);

    AppPlatform& platform_;
    orvell_platform_linux::input::Input& input_;
    AppLoopOptions options_;
    bool auto_rotate_ = false;
    bool polling_ = false;
    std::string orientation_error_;  // the last one said, until a good read
    orvell_platform_linux::input::Inhibit inhibit_;
    std::vector<orvell_platform_linux::input::Event> injected_;
    std::chrono::steady_clock::time_point last_activity_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point next_orientation_read_{};
    // The touch in progress.
    bool accepted_ = false;
    bool down_ = false;
    bool taken_ = false;  // the app's touch hook took the finger
    bool swipe_armed_ = false;
    bool swiped_in_batch_ = false;
    QPointF press_;
    orvell_platform_linux::input::Instant touch_at_{};
    bool sleep_wanted_ = false;
    bool again_ = false;  // the next pass starts without a wait
    std::optional<std::uint8_t> orientation_;
};

}  // namespace velmar_ui::toolkit
