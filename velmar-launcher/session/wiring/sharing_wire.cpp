// The sharing page's 3 callbacks and the USB sharing page's 2 on the main
// window, in the order they are connected. Each only asks a helper for one
// run; the loop's polls take the replies.
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules {

namespace {

using wiring::Exclusive;

void put(const ui::MainWindow& w, const usb_share::UsbShareView& v) { usb_share::publish(w, v); }

// One Page is shared by both handlers, so a single cell guards the state against both. The view is
// a plain pointer and is not kept alive from here, unlike the state.
template <class State, class View>
struct Page {
    ui::WeakMainWindow window;
    std::shared_ptr<State> state;
    View* view;
    Exclusive cell;
};

// Wraps an operation into a callback without arguments. The operation may change the state, the
// view and a copy of the page keys; the window gets the results only after it returns.
template <class State, class View, class Work>
auto framed(const std::shared_ptr<Page<State, View>>& p, Work work) {
    // The handler is stored in the window, so holding the window weakly through p avoids a cycle
    // that would keep it alive. The shared pointer keeps the state and the cell alive as long as a
    // handler exists.
    return [p, work] {
        const auto w = p->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        // The untouched copy in before is what publish_navigation compares with to see whether the
        // operation moved the page keys.
        Navigation nav = before;
        {
            // The borrow ends with the inner block, before anything is published to the window.
            auto held = p->cell.take();
            work(*p->state, nav, *p->view);
        }
        put(*w, *p->view);
        wiring::publish_navigation(*w, before, nav);
    };
}

}  // namespace

namespace usb_share {

void publish(const ui::MainWindow& w, const UsbShareView& view) {
    auto batch = w.batch();
    w.set_usb_share_running(view.usb_share_running);
    w.set_usb_share_address(QString::fromStdString(view.usb_share_address));
    w.set_usb_share_message(QString::fromStdString(view.usb_share_message));
    QStringList notes;
    for (const auto& line : view.usb_share_notes) notes.push_back(QString::fromStdString(line));
    w.set_usb_share_notes(notes);
}

std::shared_ptr<UsbShare> wire(const ui::MainWindow& window, const std::filesystem::path& root, UsbShareView& view,
                               SteadyNow now) {
    // The same state goes into the handlers' page and back to the caller, so polls and handlers
    // work on one object.
    auto state = UsbShare::wire(root, std::move(now));
    using P = Page<UsbShare, UsbShareView>;
    auto p = std::make_shared<P>(P{window.as_weak(), state, &view, Exclusive("USB sharing")});
    window.on_open_usb_share(
        framed(p, [](UsbShare& u, Navigation& nav, UsbShareView& v) { usb_share_opened(u, nav, v); }));
    window.on_usb_share_toggled(framed(p, [](UsbShare& u, Navigation&, UsbShareView& v) { usb_share_toggled(u, v); }));
    // This runs before the first publish, so whatever it writes to the view is already in what the
    // window first shows.
    state->show(view);
    publish(window, view);
    return state;
}

}  // namespace usb_share


}  // namespace velmar_launcher::modules
