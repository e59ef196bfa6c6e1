// velmar-notes: start-up in its own order, then the apps' one loop with the
// notes steps as hooks. The window's callbacks only queue actions; each pass
// drains them into the app state, publishes it and lets the loop send what
// changed. The app's headers come before Qt's (see app_platform.h).
#include "lib/actions.h"
#include "velmar_ui/toolkit/app_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "lib/app.h"
#include "lib/run.h"
#include "lib/storage.h"
#include "notes_window/window.h"
#include "notes_window/window_view.h"
#include "notesview/notesview.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/annotexport.h"
#include "velmar_ui/orient.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/sysfs.h"
#include "velmar_ui/toolkit/keys.h"
#include "velmar_ui/twotone.h"

namespace velmar_notes {

namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;
namespace tk = velmar_ui::toolkit;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path backlight = "/sys/class/backlight";

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-notes: " + line); }

// The rows a swipe or a page key may not turn: the editor, an open menu or
// dialog, the light panel.
bool may_turn(const App& app, const ui::NotesView& view) {
    return app.view != View::Edit && app.menu.kind == Menu::Kind::None && app.dialog.kind == Dialog::Kind::None &&
           !view.light_open;
}

}  // namespace

int main_entry(const RunOptions& options) {
    // The shared libraries' lines say whose they are from the first one on.
    orvell_platform_linux::log::set_tag("velmar-notes");
    if (auto ok = velmar_ui::appsleep::install_stop_handlers(); !ok) {
        say(ok.error().text());
        return 1;
    }
    const fs::path folder = velmar_ui::annotexport::folder();
    // Logs why storage is unusable; the app starts either way.
    const StartupStorage storage = startup_storage(card_mounted(), folder);

    const std::string fb_path =
        options.panel ? options.panel->first.native() : orvell_platform::env::text("VELMAR_FB").value_or("/dev/fb0");
    const tk::AppPlatformOptions platform_options{.log_tag = "velmar-notes", .cursor_flash_ms = 0};
    auto platform = options.panel
                        ? tk::AppPlatform::open_with(platform_options, options.panel->first, options.panel->second)
                        : tk::AppPlatform::open(platform_options);
    if (!platform) {
        say(fmt::format("cannot open {}: {}", fb_path, platform.error().text()));
        return 1;
    }
    tk::AppPlatform& p = **platform;
    // The panel is turned the way the device is held before the window is
    // laid out.
    if (velmar_ui::orient::auto_rotate()) {
        const tk::OrientationRead read = tk::follow_orientation_file(p);
        if (!read.error.empty()) say("the orientation file says " + read.error);
        else if (read.orientation)
            say(fmt::format("the device is {}, so that is the way up", velmar_ui::orient::word(*read.orientation)));
    }
    float W = static_cast<float>(p.width()), H = static_cast<float>(p.height());

    auto window = ui::NotesWindow::create(p.host());
    if (!window) {
        // The toolkit's error already reads "the window would not build: ...".
        say(window.error().text());
        return 1;
    }
    ui::NotesView view;
    view.dark_mode =
        velmar_ui::prefs::HomePrefs::load(velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts")).dark_mode;

    auto queue = std::make_shared<ActionQueue>();
    window->on_back([queue] { queue->push(make_action(ActionKind::Back)); });
    window->on_toggle_light([queue] { queue->push(make_action(ActionKind::ToggleLight)); });
    window->on_close_light([queue] { queue->push(make_action(ActionKind::CloseLight)); });
    // The levels the light panel was let go at travel beside the action.
    float light_b = 0, light_w = 0;
    window->on_light_changed([queue, &light_b, &light_w](float b, float w) {
        light_b = b, light_w = w;
        queue->push(make_action(ActionKind::LightChanged));
    });
    window->on_open_note([queue](int row) { queue->push(make_action(ActionKind::OpenNote, row)); });
    window->on_toggle_task([queue](int line) { queue->push(make_action(ActionKind::ToggleTask, line)); });
    window->on_key_tapped([queue](int key) { queue->push(make_action(ActionKind::KeyTapped, key)); });
    window->on_text_edited([queue] { queue->push(make_action(ActionKind::TextEdited)); });
    window->on_editor_command([queue](int c) { queue->push(make_action(ActionKind::EditorCommand, c)); });
    window->on_edit_note([queue] { queue->push(make_action(ActionKind::EditNote)); });
    window->on_done_editing([queue] { queue->push(make_action(ActionKind::DoneEditing)); });

    // The list's menus, pages and dialogs, the mode tabs and the title. A
    // confirmed dialog's field text travels beside its action.
    std::string confirmed_text;
    window->on_open_row_menu([queue](int row) { queue->push(make_action(ActionKind::OpenRowMenu, row)); });
    window->on_open_sort_menu([queue] { queue->push(make_action(ActionKind::OpenSortMenu)); });
    window->on_open_more_menu([queue] { queue->push(make_action(ActionKind::OpenMoreMenu)); });
    window->on_go_to_page([queue](int page) { queue->push(make_action(ActionKind::GoToPage, page)); });
    window->on_choose_menu_item([queue](int item) { queue->push(make_action(ActionKind::ChooseMenuItem, item)); });
    window->on_close_menu([queue] { queue->push(make_action(ActionKind::CloseMenu)); });
    window->on_confirm_dialog([queue, &confirmed_text](const QString& text) {
        confirmed_text = text.toStdString();
        queue->push(make_action(ActionKind::ConfirmDialog));
    });
    window->on_cancel_dialog([queue] { queue->push(make_action(ActionKind::CancelDialog)); });
    window->on_edit_title([queue] { queue->push(make_action(ActionKind::EditTitle)); });

    view.has_frontlight = orvell_platform::capabilities().frontlight;
    const auto label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL");
    view.back_label = label ? *label : "My Apps";
    {
        const auto [b, w, has_warmth] = velmar_ui::sysfs::frontlight_levels(backlight);
        view.light_brightness = b;
        view.light_warmth = w;
        view.light_has_warmth = has_warmth;
    }

    App app(folder, storage.storage_ok);
    app.stored_on_device = orvell_platform::storage_policy();
    app.refresh(storage.storage_ok, H);
    // The editor and the keyboards: the field's text is the window's, the
    // rest of the editing state the loop's.
    Editor editor;
    editor.keys = make_keyboard(enter_label(app.dialog), W, H);
    const auto editor_text = [&] { return editor.head + window->get_editor_body().toStdString(); };
    notesview::publish(view, app, W, H);
    notesview::publish_editor(view, app, editor, W, H);
    view.apply(*window);
    ui::NotesView shown = view;
    // A note goes into the editor through the window's own setter: the
    // field has written its edits there since the view record last did.
    const auto load_into_editor = [&](std::string_view text) {
        EditorLoad loaded = load_editor(text);
        editor.head = std::move(loaded.head);
        editor.status = std::move(loaded.status);
        window->set_editor_body(QString::fromStdString(loaded.body));
        view.editor_body = shown.editor_body = std::move(loaded.body);
    };
    const Mounted mounted = [] { return card_mounted(); };

    auto in = input::Input::open_watching(input::InputKind::Keyboards);
    if (!in) {
        say("cannot read /dev/input: " + in.error().text());
        return 1;
    }

    tk::AppLoop loop(p, *in,
                     {.tag = "velmar-notes", .swipe_threshold = 97, .swipe_axes = velmar_ui::gesture::Axes::Vertical});
    int level = 0;  // raised by this pass's input and actions
    ViewKey previous = app.view_key();
    Clock::time_point pass_began = Clock::now();

    // The editor's text is the only thing a leave or a sleep can lose.
    const auto save_editor = [&] {
        if (app.view == View::Edit) (void)save_before_sleep(app, editor, editor_text(), now_unix_seconds());
    };
    loop.hooks.save = save_editor;
    loop.hooks.resumed = [&] {
        while (queue->pop()) {
        }
        (void)in->take_keyboard_events();
        editor.physical.reset();
        editor.highlighted.reset();
        editor.highlight_until.reset();
        say("resumed saved editor; full wake refresh");
        level = 2;
    };
    loop.hooks.pass_started = [&] { pass_began = Clock::now(); };
    // In the list, a stroke that starts on the page scrubber's strip drags
    // the scrubber and is never a swipe.
    loop.hooks.swipe_may_start = [&](QPointF at) {
        return app.view != View::List || std::fabs(at.x() - std::trunc(W - 71)) > 65;
    };
    loop.hooks.swiped = [&](const tk::Swipe& s) {
        if (!may_turn(app, view)) return false;
        (void)turn_page(app, s.direction == velmar_ui::gesture::Direction::Up ? +1 : -1, W, H);
        level = std::max(level, 1);
        return true;
    };
    loop.hooks.page_key = [&](input::EventKind key, bool) {
        if (app.view == View::Edit) {
            const char32_t arrow =
                key == input::EventKind::PageForward ? velmar_ui::keyboard::kDown : velmar_ui::keyboard::kUp;
            std::string text;
            orvell_platform::text::append_utf8(text, arrow);
            (void)velmar_ui::physical_keyboard::type_key(p.host(), {.text = text});
            level = std::max(level, 1);
            return;
        }
        if (turn_page(app, key == input::EventKind::PageForward ? +1 : -1, W, H)) level = std::max(level, 1);
    };
    // The actions of the list's menus, pages and dialogs and the title;
    // false for any other action.
    const auto arm = [&] { loop.inhibit().arm(Clock::now()); };
    const auto menus_and_dialogs = [&](const Action& a) -> bool {
        switch (a.kind) {
        case ActionKind::OpenRowMenu: open_row_menu(app, a.arg, H); return true;
        case ActionKind::OpenSortMenu: open_sort_menu(app); return true;
        case ActionKind::OpenMoreMenu: open_more_menu(app); return true;
        case ActionKind::CloseMenu: close_menu(app); return true;
        case ActionKind::GoToPage: go_to_page(app, a.arg, H); return true;
        case ActionKind::ChooseMenuItem: {
            const MenuChoice choice = choose_menu_item(app, a.arg);
            if (choice.dialog_text) view.dialog_text = *choice.dialog_text;
            if (choice.new_note) {
                editor.autosave.clear();
                load_into_editor(app.saved_text);
            }
            if (choice.arm_inhibit) arm();
            return true;
        }
        case ActionKind::ConfirmDialog: {
            // The field's text as the user left it is the dialog's text now.
            if (app.dialog.kind == Dialog::Kind::Rename || app.dialog.kind == Dialog::Kind::Title)
                view.dialog_text = confirmed_text;
            const Confirmed done =
                confirm_dialog(app, view.dialog_text, now_unix_seconds(), editor.autosave, mounted, H);
            // A retitled note is the editor's text from now on.
            if (done.editor_text) load_into_editor(*done.editor_text);
            if (done.closed) loop.inhibit().until.reset();
            return true;
        }
        case ActionKind::CancelDialog:
            cancel_dialog(app);
            loop.inhibit().until.reset();
            return true;
        case ActionKind::EditTitle:
            // In the editor the title is taken from the text as it is typed.
            if (auto field = edit_title(app, app.view == View::Edit ? editor_text() : app.editor_text)) {
                view.dialog_text = *field;
                arm();
            }
            return true;
        default: return false;
        }
    };
    loop.hooks.actions = [&]() -> tk::Flow {
        // A keyboard plugged or pulled swaps the on-screen keys for the
        // layout button; its keys go to the editor and the name fields.
        if (keyboard_attached(editor, in->keyboard_attached())) {
            say(editor.has_keyboard ? "a keyboard was plugged in, so the on-screen keys are put away"
                                    : "the keyboard was pulled out, so the on-screen keys come back");
            level = 2;
        }
        for (const auto& e : in->take_keyboard_events()) {
            const auto typed = editor.physical.translate(e);
            if (!typed) continue;
            const bool naming = app.dialog.kind == Dialog::Kind::Rename || app.dialog.kind == Dialog::Kind::Title;
            if (app.view != View::Edit && !naming) continue;
            (void)velmar_ui::physical_keyboard::type_key(p.host(), *typed);
            level = std::max(level, 1);
        }
        const Instant now = Clock::now();
        while (auto a = queue->pop()) {
            if (menus_and_dialogs(*a)) continue;
            switch (a->kind) {
            case ActionKind::Back:
            case ActionKind::DoneEditing:
                if (app.view == View::Edit) {
                    const LeftEditor left =
                        leave_editor(app, editor_text(), now_unix_seconds(), editor.autosave, mounted, H);
                    if (left.status) editor.status = *left.status;
                    if (left.left) loop.inhibit().arm(Clock::now());
                    level = std::max(level, 1);
                    break;
                }
                if (a->kind == ActionKind::DoneEditing) break;
                if (!back_outside_editor(app)) return {.leave = true};
                break;
            case ActionKind::EditNote:
                if (edit_note(app)) {
                    load_into_editor(app.editor_text);
                    loop.inhibit().arm(Clock::now());
                }
                break;
            case ActionKind::KeyTapped: {
                const auto typed = key_tapped(editor, a->arg, now);
                if (!typed.text.empty()) (void)velmar_ui::keyboard::type_into(p.host(), typed);
                level = std::max(level, 1);
                break;
            }
            case ActionKind::TextEdited:
                if (app.view != View::Edit) break;
                text_edited(editor, now);
                level = std::max(level, 1);
                break;
            case ActionKind::EditorCommand: {
                if (app.view != View::Edit) break;
                const Command c = editor_command(editor, a->arg);
                if (c.key) {
                    (void)velmar_ui::physical_keyboard::type_key(
                        p.host(), {.text = c.key->text, .shift = c.key->shift, .control = c.key->control});
                }
                if (c.copy) p.set_clipboard(window->get_editor_selection());
                if (c.paste && !p.clipboard().isEmpty()) {
                    std::string pasted = p.clipboard().toStdString();
                    // Pasted again and again, a note would grow past what
                    // the editor lays out in time.
                    if (!paste_fits(static_cast<std::size_t>(window->get_editor_body().toUtf8().size()), pasted)) {
                        editor.status = kTooLongToEdit;
                    } else {
                        view.paste_text = std::move(pasted);
                        ++view.paste_count;
                    }
                }
                level = std::max(level, 1);
                break;
            }
            case ActionKind::ToggleLight:
                view.light_open = !view.light_open;
                level = 2;
                break;
            case ActionKind::CloseLight:
                view.light_open = false;
                level = 2;
                break;
            case ActionKind::LightChanged:
                view.light_brightness = light_b;
                view.light_warmth = light_w;
                for (const std::string& e : velmar_ui::sysfs::apply_frontlight(backlight, light_b, light_w))
                    say("the frontlight refused: " + e);
                level = std::max(level, 1);
                break;
            case ActionKind::OpenNote:
                app.message.clear();
                if (app.open_note(row_index(app, a->arg, H))) loop.inhibit().arm(Clock::now());
                break;
            case ActionKind::ToggleTask:
                if (app.toggle_task(a->arg, now_unix_seconds())) app.refresh(card_mounted(), H);
                break;
            default:
                break;
            }
        }
        // The enter key follows the open dialog.
        if (const std::string label = enter_label(app.dialog); label != editor.keys.label) {
            editor.keys = make_keyboard(label, W, H);
            editor.highlighted.reset();
            level = std::max(level, 1);
        }
        if (highlight_expired(editor, now)) level = std::max(level, 1);
        if (app.view == View::Edit &&
            autosave_if_due(app, editor, editor_text(), now, now_unix_seconds(), mounted, H))
            level = std::max(level, 1);
        return {};
    };
    loop.hooks.turned = [&](int width, int height) {
        W = static_cast<float>(width), H = static_cast<float>(height);
        editor.keys = make_keyboard(editor.keys.label, W, H);
        editor.highlighted.reset();
        const std::size_t pages = list_page_count(app.notes.size(), H);
        if (app.list_page >= pages) app.list_page = static_cast<std::uint32_t>(pages - 1);
        say(fmt::format("turned to {}, a {}x{} surface with {} note(s) to a page",
                        loop.orientation() ? velmar_ui::orient::word(*loop.orientation()) : "", width, height,
                        rows_per_page(H)));
    };
    loop.hooks.snapshot = [&] {
        notesview::publish(view, app, W, H);
        notesview::publish_editor(view, app, editor, W, H);
        const ViewKey now = app.view_key();
        const int changed = std::max(ViewKey::change_level(previous, now), std::exchange(level, 0));
        previous = now;
        view.apply(*window, &shown);
        shown = view;
        if (changed == 0) return tk::Update::None;
        if (changed == 2) {
            say("the page changed, so the whole panel is cleaned");
            return tk::Update::Full;
        }
        return tk::Update::Fast;
    };
    loop.hooks.drawn = [&](tk::Update) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_began).count();
        if (ms > 250)
            say(fmt::format("that pass took {} ms from the event to the update, which is over the {} ms a tap is "
                            "answered in.",
                            ms, 250));
    };
    // While the keys are up in the editor, the keyboard and the text area
    // go out in two tones (whole panel pixels: the window is drawn scaled).
    velmar_ui::twotone::Zones zones;
    loop.hooks.typing_zones = [&]() -> const velmar_ui::twotone::Zones* {
        const bool naming = app.dialog.kind == Dialog::Kind::Rename || app.dialog.kind == Dialog::Kind::Title;
        if (app.view != View::Edit && !naming) return nullptr;
        zones = velmar_ui::twotone::Zones(velmar_ui::twotone::shipped());
        const double top = window->get_keyboard_top();
        if (top < H) tk::add_window_box(zones, p, 0, top, W, H - top);
        if (app.view == View::Edit && app.dialog.kind == Dialog::Kind::None)
            tk::add_window_box(zones, p, 64, view.text_top, W - 128, std::max(100.0, top - view.text_top - 160));
        return &zones;
    };
    loop.hooks.wait = [&] {
        int ms = loop.polling_orientation() ? 500 : -1;
        const Instant now = Clock::now();
        for (const auto& at : {editor.autosave.due, editor.highlight_until}) {
            if (!at) continue;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - now).count();
            const int wait = static_cast<int>(std::clamp<long long>(left, 0, 60000));
            ms = ms < 0 ? wait : std::min(ms, wait);
        }
        return tk::WaitPlan{.timeout_ms = ms};
    };

    if (auto started = loop.start(); !started) {
        say(started.error().text());
        return 1;
    }
    say(fmt::format("open on a {}x{} surface, {} note(s), {} to a page", W, H, app.notes.size(), rows_per_page(H)));
    const tk::AppLoop::End end = loop.run();
    switch (end.why) {
    case tk::AppLoop::Ending::Stopped: say("asked to stop."); break;
    case tk::AppLoop::Ending::HandoverFailed: say("sleep handover failed: " + end.detail); break;
    case tk::AppLoop::Ending::LostIdleWork: say("lost idle work ownership: " + end.detail); break;
    case tk::AppLoop::Ending::DrawFailed: say(end.detail); break;
    default: break;
    }
    save_editor();
    say("closing.");
    // A failed hand-over is not an orderly end: the session hears it.
    return end.status();
}

}  // namespace velmar_notes
