// velmar-notes's start-up in its own order, its hooks on the apps' one loop,
// and leaving.
#include "app/app.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "game/storage.h"
#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/text.h"
#include "orvell_records/annotexport.h"
#include "velmar_ui/services/orient.h"
#include "velmar_ui/toolkit/keys.h"
#include "view/notesview.h"

namespace velmar_notes {

namespace input = orvell_platform_linux::input;

namespace {

tk::AppStartOptions start_options() {
    tk::AppStartOptions o{.tag = "velmar-notes", .stop_handlers_lead = "", .back_label = tk::BackLabel::WhenSet};
    // A failed hand-over or update still saves the editor and ends with
    // "closing." (and 1); a failed update says the loop's words alone.
    o.ends.handover_failed.closes = true;
    o.ends.draw_failed = {.detail = true, .status = 1, .closes = true};
    return o;
}

}  // namespace

bool App::start() {
    folder_ = orvell_records::annotexport::folder();
    // Logs why storage is unusable; the app starts either way.
    const StartupStorage storage = startup_storage(card_mounted(), folder_);

    auto platform = start_.open_platform(options_);
    if (!platform) return false;
    platform_ = std::move(*platform);
    // The panel is turned the way the device is held before the window is
    // laid out.
    (void)start_.follow_orientation(*platform_);
    width_ = static_cast<float>(platform_->width());
    height_ = static_cast<float>(platform_->height());

    window_ = start_.window<ui::NotesWindow>(*platform_);
    if (!window_) return false;
    view_.dark_mode = start_.dark_mode(options_);
    connect();
    start_.device_rows(view_, options_);

    notes_.emplace(folder_, storage.storage_ok);
    notes_->stored_on_device = orvell_platform::storage_policy();
    notes_->refresh(storage.storage_ok, height_);
    // The editor and the keyboards: the field's text is the window's, the
    // rest of the editing state the loop's.
    editor_.keys = make_keyboard(enter_label(notes_->dialog), width_, height_);
    notesview::publish(view_, *notes_, width_, height_);
    notesview::publish_editor(view_, *notes_, editor_, width_, height_);
    view_.apply(*window_);
    shown_ = view_;

    // The keyboards are watched from before the first frame: one plugged in
    // puts the on-screen keys away at the first pass.
    auto in = input::Input::open_watching(input::InputKind::Keyboards);
    if (!in) {
        start_.say("cannot read /dev/input: " + in.error().text());
        return false;
    }
    input_.emplace(std::move(*in));
    loop_ = std::make_unique<tk::AppLoop>(*platform_, *input_,
                                          tk::AppLoopOptions{.tag = "velmar-notes",
                                                             .swipe_threshold = velmar_ui::gesture::kSwipeTravel,
                                                             .swipe_axes = velmar_ui::gesture::Axes::Vertical});
    previous_ = notes_->view_key();
    wire(loop_->hooks);
    return true;
}

// Each callback only queues its action.
void App::connect() {
    auto& w = *window_;
    const auto queue = [this](ActionKind kind) { return [this, kind] { queue_.push(make_action(kind)); }; };
    const auto queue_arg = [this](ActionKind kind) {
        return [this, kind](int arg) { queue_.push(make_action(kind, arg)); };
    };
    w.on_back(queue(ActionKind::Back));
    w.on_toggle_light(queue(ActionKind::ToggleLight));
    w.on_close_light(queue(ActionKind::CloseLight));
    w.on_light_changed([this](float brightness, float warmth) {
        light_brightness_ = brightness, light_warmth_ = warmth;
        queue_.push(make_action(ActionKind::LightChanged));
    });
    w.on_open_note(queue_arg(ActionKind::OpenNote));
    w.on_toggle_task(queue_arg(ActionKind::ToggleTask));
    w.on_key_tapped(queue_arg(ActionKind::KeyTapped));
    w.on_text_edited(queue(ActionKind::TextEdited));
    w.on_editor_command(queue_arg(ActionKind::EditorCommand));
    w.on_edit_note(queue(ActionKind::EditNote));
    w.on_done_editing(queue(ActionKind::DoneEditing));
    // The list's menus, pages and dialogs, the mode tabs and the title.
    w.on_open_row_menu(queue_arg(ActionKind::OpenRowMenu));
    w.on_open_sort_menu(queue(ActionKind::OpenSortMenu));
    w.on_open_more_menu(queue(ActionKind::OpenMoreMenu));
    w.on_go_to_page(queue_arg(ActionKind::GoToPage));
    w.on_choose_menu_item(queue_arg(ActionKind::ChooseMenuItem));
    w.on_close_menu(queue(ActionKind::CloseMenu));
    w.on_confirm_dialog([this](const QString& text) {
        confirmed_text_ = text.toStdString();
        queue_.push(make_action(ActionKind::ConfirmDialog));
    });
    w.on_cancel_dialog(queue(ActionKind::CancelDialog));
    w.on_edit_title(queue(ActionKind::EditTitle));
}

// The sleep hand-over's save step.
void App::save() { save_editor(); }

void App::pass_started() { pass_began_ = Clock::now(); }

// In the list, a stroke that starts on the page scrubber's strip drags the
// scrubber and is never a swipe.
bool App::swipe_may_start(QPointF at) const {
    return notes_->view != View::List || std::fabs(at.x() - std::trunc(width_ - 71)) > 65;
}

std::string App::editor_text() const { return editor_.head + window_->get_editor_body().toStdString(); }

void App::load_into_editor(std::string_view text) {
    EditorLoad loaded = load_editor(text);
    editor_.head = std::move(loaded.head);
    editor_.status = std::move(loaded.status);
    window_->set_editor_body(QString::fromStdString(loaded.body));
    view_.editor_body = shown_.editor_body = std::move(loaded.body);
}

void App::save_editor() {
    if (notes_->view == View::Edit) (void)save_before_sleep(*notes_, editor_, editor_text(), now_unix_seconds());
}

bool App::naming() const {
    return notes_->dialog.kind == Dialog::Kind::Rename || notes_->dialog.kind == Dialog::Kind::Title;
}

void App::raise(int level) { level_ = std::max(level_, level); }

void App::resumed() {
    while (queue_.pop()) {
    }
    (void)input_->take_keyboard_events();
    editor_.physical.reset();
    editor_.highlighted.reset();
    editor_.highlight_until.reset();
    start_.say("resumed saved editor; full wake refresh");
    level_ = 2;
}

// The rows a swipe or a page key may not turn: the editor, an open menu or
// dialog, the light panel.
bool App::swiped(const tk::Swipe& s) {
    const Notes& n = *notes_;
    if (n.view == View::Edit || n.menu.kind != Menu::Kind::None || n.dialog.kind != Dialog::Kind::None ||
        view_.light_open)
        return false;
    (void)turn_page(*notes_, s.direction == velmar_ui::gesture::Direction::Up ? +1 : -1, width_, height_);
    raise(1);
    return true;
}

// In the editor a page key moves the caret a line; elsewhere it turns the
// page.
void App::page_key(input::EventKind key, bool) {
    if (notes_->view == View::Edit) {
        const char32_t arrow =
            key == input::EventKind::PageForward ? velmar_ui::keyboard::kDown : velmar_ui::keyboard::kUp;
        std::string text;
        orvell_platform::text::append_utf8(text, arrow);
        (void)velmar_ui::physical_keyboard::type_key(platform_->host(), {.text = text});
        raise(1);
        return;
    }
    if (turn_page(*notes_, key == input::EventKind::PageForward ? +1 : -1, width_, height_)) raise(1);
}

tk::Flow App::actions() {
    type_keyboard_events();
    const Instant now = Clock::now();
    while (auto a = queue_.pop()) {
        if (menus_and_dialogs(*a)) continue;
        if (!act_on(*a, now)) return {.leave = true};
    }
    // The enter key follows the open dialog.
    if (const std::string label = enter_label(notes_->dialog); label != editor_.keys.label) {
        editor_.keys = make_keyboard(label, width_, height_);
        editor_.highlighted.reset();
        raise(1);
    }
    if (highlight_expired(editor_, now)) raise(1);
    if (notes_->view == View::Edit &&
        autosave_if_due(*notes_, editor_, editor_text(), now, now_unix_seconds(), card_mounted, height_))
        raise(1);
    return {};
}

// A keyboard plugged or pulled swaps the on-screen keys for the layout
// button; its keys go to the editor and the name fields.
void App::type_keyboard_events() {
    if (keyboard_attached(editor_, input_->keyboard_attached())) {
        start_.say(editor_.has_keyboard ? "a keyboard was plugged in, so the on-screen keys are put away"
                                        : "the keyboard was pulled out, so the on-screen keys come back");
        level_ = 2;
    }
    for (const auto& e : input_->take_keyboard_events()) {
        const auto typed = editor_.physical.translate(e);
        if (!typed) continue;
        if (notes_->view != View::Edit && !naming()) continue;
        (void)velmar_ui::physical_keyboard::type_key(platform_->host(), *typed);
        raise(1);
    }
}

// The actions of the list's menus, pages and dialogs and the title; false
// for any other action.
bool App::menus_and_dialogs(const Action& a) {
    Notes& n = *notes_;
    const auto arm = [this] { loop_->inhibit().arm(Clock::now()); };
    switch (a.kind) {
        case ActionKind::OpenRowMenu:
            open_row_menu(n, a.arg, height_);
            return true;
        case ActionKind::OpenSortMenu:
            open_sort_menu(n);
            return true;
        case ActionKind::OpenMoreMenu:
            open_more_menu(n);
            return true;
        case ActionKind::CloseMenu:
            close_menu(n);
            return true;
        case ActionKind::GoToPage:
            go_to_page(n, a.arg, height_);
            return true;
        case ActionKind::ChooseMenuItem: {
            const MenuChoice choice = choose_menu_item(n, a.arg);
            if (choice.dialog_text) view_.dialog_text = *choice.dialog_text;
            if (choice.new_note) {
                editor_.autosave.clear();
                load_into_editor(n.saved_text);
            }
            if (choice.arm_inhibit) arm();
            return true;
        }
        case ActionKind::ConfirmDialog: {
            // The field's text as the user left it is the dialog's text now.
            if (naming()) view_.dialog_text = confirmed_text_;
            const Confirmed done =
                confirm_dialog(n, view_.dialog_text, now_unix_seconds(), editor_.autosave, card_mounted, height_);
            // A retitled note is the editor's text from now on.
            if (done.editor_text) load_into_editor(*done.editor_text);
            if (done.closed) loop_->inhibit().until.reset();
            return true;
        }
        case ActionKind::CancelDialog:
            cancel_dialog(n);
            loop_->inhibit().until.reset();
            return true;
        case ActionKind::EditTitle:
            // In the editor the title is taken from the text as it is typed.
            if (auto field = edit_title(n, n.view == View::Edit ? editor_text() : n.editor_text)) {
                view_.dialog_text = *field;
                arm();
            }
            return true;
        default:
            return false;
    }
}

// Every other action; false when Back leaves the app.
bool App::act_on(const Action& a, Instant now) {
    Notes& n = *notes_;
    switch (a.kind) {
        case ActionKind::Back:
        case ActionKind::DoneEditing:
            if (n.view == View::Edit) {
                const LeftEditor left =
                    leave_editor(n, editor_text(), now_unix_seconds(), editor_.autosave, card_mounted, height_);
                if (left.status) editor_.status = *left.status;
                if (left.left) loop_->inhibit().arm(Clock::now());
                raise(1);
                return true;
            }
            return a.kind == ActionKind::DoneEditing || back_outside_editor(n);
        case ActionKind::EditNote:
            if (edit_note(n)) {
                load_into_editor(n.editor_text);
                loop_->inhibit().arm(Clock::now());
            }
            return true;
        case ActionKind::KeyTapped: {
            const auto typed = key_tapped(editor_, a.arg, now);
            if (!typed.text.empty()) (void)velmar_ui::keyboard::type_into(platform_->host(), typed);
            raise(1);
            return true;
        }
        case ActionKind::TextEdited:
            if (n.view != View::Edit) return true;
            text_edited(editor_, now);
            raise(1);
            return true;
        case ActionKind::EditorCommand:
            if (n.view == View::Edit) editor_command(a.arg);
            return true;
        case ActionKind::ToggleLight:
            view_.light_open = !view_.light_open;
            level_ = 2;
            return true;
        case ActionKind::CloseLight:
            view_.light_open = false;
            level_ = 2;
            return true;
        case ActionKind::LightChanged:
            start_.light_changed(view_, options_, light_brightness_, light_warmth_);
            raise(1);
            return true;
        case ActionKind::OpenNote:
            n.message.clear();
            if (n.open_note(row_index(n, a.arg, height_))) loop_->inhibit().arm(Clock::now());
            return true;
        case ActionKind::ToggleTask:
            if (n.toggle_task(a.arg, now_unix_seconds())) n.refresh(card_mounted(), height_);
            return true;
        default:
            return true;
    }
}

// An editor command: a key typed into the field, the selection copied or
// the clipboard pasted.
void App::editor_command(std::int32_t command) {
    const Command c = velmar_notes::editor_command(editor_, command);
    auto& p = *platform_;
    if (c.key)
        (void)velmar_ui::physical_keyboard::type_key(
            p.host(), {.text = c.key->text, .shift = c.key->shift, .control = c.key->control});
    if (c.copy) p.set_clipboard(window_->get_editor_selection());
    if (c.paste && !p.clipboard().isEmpty()) {
        std::string pasted = p.clipboard().toStdString();
        // Pasted again and again, a note would grow past what the editor
        // lays out in time.
        if (!paste_fits(static_cast<std::size_t>(window_->get_editor_body().toUtf8().size()), pasted)) {
            editor_.status = kTooLongToEdit;
        } else {
            view_.paste_text = std::move(pasted);
            ++view_.paste_count;
        }
    }
    raise(1);
}

void App::turned(int width, int height) {
    width_ = static_cast<float>(width), height_ = static_cast<float>(height);
    editor_.keys = make_keyboard(editor_.keys.label, width_, height_);
    editor_.highlighted.reset();
    const std::size_t pages = list_page_count(notes_->notes.size(), height_);
    if (notes_->list_page >= pages) notes_->list_page = static_cast<std::uint32_t>(pages - 1);
    start_.say(fmt::format("turned to {}, a {}x{} surface with {} note(s) to a page",
                           loop_->orientation() ? velmar_ui::orient::word(*loop_->orientation()) : "", width, height,
                           rows_per_page(height_)));
}

tk::Update App::snapshot() {
    notesview::publish(view_, *notes_, width_, height_);
    notesview::publish_editor(view_, *notes_, editor_, width_, height_);
    const ViewKey now = notes_->view_key();
    const int changed = std::max(ViewKey::change_level(previous_, now), std::exchange(level_, 0));
    previous_ = now;
    view_.apply(*window_, &shown_);
    shown_ = view_;
    if (changed == 0) return tk::Update::None;
    if (changed == 2) {
        start_.say("the page changed, so the whole panel is cleaned");
        return tk::Update::Full;
    }
    return tk::Update::Fast;
}

void App::drawn(tk::Update) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pass_began_).count();
    if (ms > 250)
        start_.say(fmt::format(
            "that pass took {} ms from the event to the update, which is over the {} ms a tap is answered in.", ms,
            250));
}

// While the keys are up in the editor, the keyboard and the text area go
// out in two tones (whole panel pixels: the window is drawn scaled).
const velmar_ui::twotone::Zones* App::typing_zones() {
    if (notes_->view != View::Edit && !naming()) return nullptr;
    auto& p = *platform_;
    const float W = width_, H = height_;
    zones_ = velmar_ui::twotone::Zones(velmar_ui::twotone::shipped());
    const double top = window_->get_keyboard_top();
    if (top < H) tk::add_window_box(zones_, p, 0, top, W, H - top);
    if (notes_->view == View::Edit && notes_->dialog.kind == Dialog::Kind::None)
        tk::add_window_box(zones_, p, 64, view_.text_top, W - 128, std::max(100.0, top - view_.text_top - 160));
    return &zones_;
}

// Woken for the autosave and the end of a key's flash, and every 500 ms
// while the orientation is polled.
tk::WaitPlan App::wait() const {
    int ms = loop_->polling_orientation() ? 500 : -1;
    const Instant now = Clock::now();
    for (const auto& at : {editor_.autosave.due, editor_.highlight_until}) {
        if (!at) continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - now).count();
        const int wait = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        ms = ms < 0 ? wait : std::min(ms, wait);
    }
    return tk::WaitPlan{.timeout_ms = ms};
}

int App::run() {
    if (auto started = loop_->start(); !started) {
        start_.say(started.error().text());
        return 1;
    }
    start_.say(fmt::format("open on a {}x{} surface, {} note(s), {} to a page", width_, height_, notes_->notes.size(),
                           rows_per_page(height_)));
    const tk::Ended ended = start_.ended(loop_->run());
    if (!ended.closes) return ended.status;
    save_editor();
    start_.say("closing.");
    return ended.status;
}

int main_entry(Options options) { return App::main(start_options(), std::move(options)); }

}  // namespace velmar_notes
