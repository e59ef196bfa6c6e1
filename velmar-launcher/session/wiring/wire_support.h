// What every module's glue shares: the frame of a handler (the window made
// strong first, nothing once it has gone), the borrow of a module's state
// for the length of one handler, and the page keys read before and
// published after.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QString>

#include "modules/view.h"
#include "window/main_window.h"
#include "wiring/publish.h"

namespace velmar_launcher::modules::wiring {

inline std::string text(const QString& q) { return q.toStdString(); }

// A module state's borrow flag, shared by the module's handlers: a handler
// holds the state for its whole run and gives it back before it returns.
// Taking it while it is held is a programming error (a handler that raised
// another handler of the same state) and stops the program.
class Exclusive {
public:
    explicit Exclusive(const char* what) : what_(what), held_(std::make_shared<bool>(false)) {}

    class Held {
    public:
        explicit Held(std::shared_ptr<bool> flag) : flag_(std::move(flag)) { *flag_ = true; }
        Held(Held&& other) noexcept : flag_(std::move(other.flag_)) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Held& operator=(Held&&) = delete;
        ~Held() { give_back(); }
        void give_back() {
            if (flag_) *flag_ = false;
            flag_.reset();
        }

    private:
        std::shared_ptr<bool> flag_;
    };

    Held take() const {
        if (*held_) {
            std::fprintf(stderr, "slate-session: the %s state was taken while it was held\n", what_);
            std::abort();
        }
        return Held(held_);
    }

private:
    const char* what_;
    std::shared_ptr<bool> held_;
};

// The page keys as the window has them now.
inline Navigation navigation(const ui::MainWindow& w) { return {text(w.get_current_page()), text(w.get_open_panel())}; }

// Publishes the page keys when a handler moved them.
inline void publish_navigation(const ui::MainWindow& w, const Navigation& before, const Navigation& after) {
    if (after != before) ui::publish(w, after);
}

}  // namespace velmar_launcher::modules::wiring
