#include "pin_gate.h"

#include <algorithm>
#include <vector>

#include "dispatch.h"
#include "frame.h"
#include "features/window_hold.h"
#include "features/lock/lock.h"
#include "modules/power_states.h"
#include "modules/sharing.h"
#include "session_state.h"
#include "signals.h"
#include "touch.h"

namespace velmar_launcher::slate_session {

namespace input = orvell_platform_linux::input;
namespace rs = velmar_launcher::modules::power_states;
using orvell_platform::Result;
using orvell_platform::Status;

namespace {

// The gate's view of the session.
class SessionGate final : public features::lock::GateHost {
public:
    explicit SessionGate(Session& s) : s_(s) {}

    modules::Navigation navigation() override { return {page_of(s_), s_.win().get_open_panel().toStdString()}; }
    void show(const features::lock::LockView& view, const modules::Navigation& nav) override {
        const auto& w = s_.win();
        view.apply(w);
        features::show_navigation(w, features::navigation(w), nav);
    }
    Status process() override {
        if (auto served = serve_owner(s_); !served) return served;
        // A child wrote into the shared surface under the lock page: the
        // page is drawn whole again, so none of its pixels reach the glass.
        if (s_.owner && s_.owner->take_kept_writes()) redraw(true);
        s_.platform->host().process();
        return {};
    }
    void redraw(bool full) override {
        if (full) {
            s_.platform->host().invalidate();
            s_.loop.render.glass_lost = true;
        }
        s_.loop.render.redraw = true;
    }
    Status draw() override { return render_and_mark(s_); }
    Result<input::Input> open_input() override {
        // What the session's input reads from here on was typed into the
        // lock page, and is never dispatched behind it.
        if (s_.input) {
            s_.replaced_inputs.push_back(std::move(*s_.input));
            s_.input.reset();
        }
        auto in = s_.open_input ? s_.open_input(kForGate) : reopen_touch(kForGate);
        // The board's own mirroring: at start-up the gate comes before the
        // loop's dispatch facts are set.
        if (in)
            ranges_ = {in->x_min,
                       in->x_max,
                       in->y_min,
                       in->y_max,
                       orvell_platform::touch_mirror_x_of(s_.profile),
                       orvell_platform::touch_mirror_y_of(s_.profile)};
        return in;
    }
    void let_go(input::Input in) override { s_.replaced_inputs.push_back(std::move(in)); }
    void touch(const input::Event& e) override {
        const WindowPoint p = map_touch(ranges_, s_.framebuffer(), e.x(), e.y(), s_.scale);
        auto& host = s_.platform->host();
        const QPointF at(p.x, p.y);
        // The finger's own moment: double taps go by it.
        const auto when = e.at_or(std::chrono::steady_clock::now());
        if (e.kind == input::EventKind::TouchDown) {
            host.pointer_move(at, when);
            host.pointer_press(at, Qt::LeftButton, when);
        } else if (e.kind == input::EventKind::TouchMove) {
            host.pointer_move(at, when);
        } else {
            host.pointer_release(at, Qt::LeftButton, when);
        }
    }
    void pointer_exit() override { s_.platform->host().pointer_exit(); }
    Result<machinery::Woke> suspend(std::optional<std::uint32_t> seconds, bool power_off_after) override {
        return sleep_under_face(s_, seconds, power_off_after);
    }
    Status power_off() override { return rs::power_off(*s_.panel, s_.root, s_.profile); }
    Status stop_sharing() override { return modules::sharing::stop_all(s_.root); }
    bool stop_asked() override { return slate_session::stop_asked(); }
    std::vector<int> extra_fds() override {
        std::vector<int> fds;
        if (stop_wake_fd() >= 0) fds.push_back(stop_wake_fd());
        if (s_.owner)
            for (int fd : s_.owner->poll_fds())
                if (fd >= 0) fds.push_back(fd);
        return fds;
    }
    int wait_ms(int longest) override {
        if (!s_.owner) return longest;
        const std::int32_t owner = s_.owner->timeout_ms();
        return owner >= 0 ? std::min<int>(longest, owner) : longest;
    }

private:
    Session& s_;
    TouchRanges ranges_;
};

}  // namespace

Status pass_pin_gate(Session& s) {
    if (!s.features.lock) return {};
    if (!s.power) return orvell_platform::fail(orvell_platform::ErrorKind::Other, "the PIN gate has no power socket");
    SessionGate host(s);
    // The panel goes back to a child only once the PIN is given, however
    // the child asks for it meanwhile.
    struct Keep {
        velmar_ui::display::Server* owner;
        ~Keep() {
            if (owner) owner->keep_panel(false);
        }
    } keep{s.owner.get()};
    if (keep.owner) keep.owner->keep_panel(true);
    return features::lock::gate(s.features.lock->page(), host, *s.power);
}

}  // namespace velmar_launcher::slate_session
