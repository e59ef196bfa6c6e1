// velmar-notes from the card check to "closing.": the notes folder, the
// panel, the window, the keyboards and the one loop of the apps
// (velmar_ui/toolkit/app_loop.h) with the notes steps as hooks. The window's
// callbacks only queue actions; each pass drains them into the state,
// publishes it and lets the loop send what changed.
#pragma once

// The app's headers come before Qt's (see app_platform.h).
#include "game/actions.h"
#include "velmar_ui/toolkit/app_start.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "notes_window/window.h"
#include "notes_window/window_view.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_notes {

namespace tk = velmar_ui::toolkit;

// Where the program finds the device; the defaults are the device's own (a
// test gives its own panel: a mapped file, where no panel is).
struct Options : tk::AppDevice {};

class App : public tk::AppBase<App, Options> {
    friend AppBase;

public:
    // The exit status: 0 after "closing.", 1 when start-up fails or the
    // sleep hand-over does.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    using AppBase::AppBase;
    bool start();
    void connect();
    void save();
    void pass_started();
    bool swipe_may_start(QPointF at) const;
    void resumed();
    bool swiped(const tk::Swipe& s);
    void page_key(orvell_platform_linux::input::EventKind key, bool long_press);
    tk::Flow actions();
    void type_keyboard_events();
    bool menus_and_dialogs(const Action& a);
    bool act_on(const Action& a, Instant now);
    void editor_command(std::int32_t command);
    void turned(int width, int height);
    tk::Update snapshot();
    void drawn(tk::Update) const;
    const velmar_ui::twotone::Zones* typing_zones();
    tk::WaitPlan wait() const;

    // The editor's text: the head kept out of the field, then the field's.
    std::string editor_text() const;
    // A note into the editor, through the window's own setter: the field
    // has written its edits there since the view record last did.
    void load_into_editor(std::string_view text);
    // The editor's text is the only thing a leave or a sleep can lose.
    void save_editor();
    bool naming() const;
    void raise(int level);

    std::filesystem::path folder_;
    float width_ = 0, height_ = 0;
    ui::NotesView view_, shown_;
    std::optional<Notes> notes_;
    Editor editor_;
    ActionQueue queue_;
    // The levels the light panel was let go at, and a confirmed dialog's
    // field text, travel beside their actions.
    float light_brightness_ = 0, light_warmth_ = 0;
    std::string confirmed_text_;
    int level_ = 0;  // raised by this pass's input and actions
    ViewKey previous_;
    Clock::time_point pass_began_ = Clock::now();
    velmar_ui::twotone::Zones zones_;

    // The frame the app stands on, last and in the order it is made: members
    // go in reverse, so the loop and the window go before the platform under
    // them, and everything above outlives all four.
    std::unique_ptr<tk::AppPlatform> platform_;
    std::optional<orvell_platform_linux::input::Input> input_;
    std::optional<ui::NotesWindow> window_;
    std::unique_ptr<tk::AppLoop> loop_;
};

// The program: its exit status.
int main_entry(Options options = {});

}  // namespace velmar_notes
