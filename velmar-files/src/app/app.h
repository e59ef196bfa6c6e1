// velmar-files from start-up to the end: the card root, the journal's
// recovery, the installed apps, the panel, the window, the input and the
// one loop (velmar_ui/toolkit/app_loop.h) with the file manager's steps as
// hooks; leaving hands a chosen file to the session through the ask file.
// Every window callback only queues its event; the events are carried out
// once a pass and what changed is published into the window row by row.
#pragma once

// The app's headers come before Qt's (see app_platform.h).
#include "game/actions.h"
#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files_window/window.h"
#include "files_window/window_view.h"
#include "view/publish.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_files {

namespace tk = velmar_ui::toolkit;

// Where the program finds the device; the defaults are the device's own (a
// test gives its own panel: a mapped file, where no panel is).
struct Options : tk::AppDevice {};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The program: 0 after a stop, back at the root or a file handed over;
    // 1 after a start-up failure, a failed sleep hand-over or a file that
    // could not be handed over.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    using AppBase::AppBase;
    bool start();
    void connect();
    void resumed();
    void pass_started();
    static bool swipe_may_start(QPointF at);
    bool turning(int width, int height);
    void page_key(orvell_platform_linux::input::EventKind key, bool long_press);
    bool swiped(const tk::Swipe& s);
    tk::Flow actions();
    tk::Update snapshot();
    const velmar_ui::twotone::Zones* typing_zones();
    void drawn(tk::Update) const;

    std::optional<Files> files_;
    Context context_;
    ui::FilesView view_, shown_;
    std::vector<FilesEvent> queue_;
    bool portrait_only_said_ = false;  // until the next turn the app takes
    std::optional<Snapshot> last_;
    bool last_light_ = false;
    Change raised_ = Change::Unchanged;
    Clock::time_point pass_start_ = Clock::now();
    velmar_ui::twotone::Zones zones_;

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::FilesWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_files
