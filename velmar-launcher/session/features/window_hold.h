// What every feature's glue shares: the run of one of its intents (the
// window made strong first, nothing once it has gone; the feature's state
// held for the whole run; the feature's view written into the window and
// the page keys published when the run moved them), and the borrow of a
// feature's state.
//
//     class Cloud final : public ui::CloudIntents {
//         void cloud_action(const std::string& word) override {
//             hold_.run(view_, [&](Navigation& nav) { act(state_, nav, view_, word); });
//         }
//         WindowHold hold_{window, "cloud"};
//     };
//
// The view is written whole: the window announces only what changed, and a
// row another writer (a back control closing an entry) changed meanwhile is
// written again.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "features/navigation.h"
#include "orvell_platform_linux/log.h"
#include "window/main_window.h"

namespace velmar_launcher::features {

// A feature state's borrow flag, shared by the feature's intents: an intent
// holds the state for its whole run and gives it back before it returns.
// Taking it while it is held is a programming error (an intent that raised
// another intent of the same state) and stops the program.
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
            orvell_platform_linux::log::say("slate-session: the " + std::string(what_) +
                                            " state was taken while it was held");
            std::abort();
        }
        return Held(held_);
    }

private:
    const char* what_;
    std::shared_ptr<bool> held_;
};

// The page keys as the window has them now.
inline Navigation navigation(const ui::MainWindow& w) {
    return {w.get_current_page().toStdString(), w.get_open_panel().toStdString()};
}

// Writes the page keys, in one batch, when they moved.
inline void show_navigation(const ui::MainWindow& w, const Navigation& before, const Navigation& after) {
    if (after == before) return;
    auto batch = w.batch();
    w.set_current_page(QString::fromStdString(after.current_page));
    w.set_open_panel(QString::fromStdString(after.open_panel));
}

// One feature's hold on the window: a weak handle (the window's callbacks
// keep the feature, not the other way round) and the state's borrow flag.
class WindowHold {
public:
    WindowHold(const ui::MainWindow& window, const char* what) : window_(window.as_weak()), cell_(what) {}

    // Runs work(nav) with the state held and the page keys as the window
    // has them, then writes the view and the keys work moved. Nothing once
    // the window has gone; a work that answers false writes nothing (it
    // left the page to something else).
    template <class View, class Work>
    void run(const View& view, Work&& work) const {
        const auto w = window_.upgrade();
        if (!w) return;
        const Navigation before = navigation(*w);
        Navigation nav = before;
        bool show = true;
        {
            auto held = cell_.take();
            if constexpr (std::is_same_v<std::invoke_result_t<Work, Navigation&>, bool>) {
                show = std::forward<Work>(work)(nav);
            } else {
                std::forward<Work>(work)(nav);
            }
        }
        if (!show) return;
        view.apply(*w);
        show_navigation(*w, before, nav);
    }

    // The same for work that changes the view alone, without the state: an
    // entry a back control closes while the state may be held.
    template <class View, class Work>
    void run_on_view(const View& view, Work&& work) const {
        const auto w = window_.upgrade();
        if (!w) return;
        std::forward<Work>(work)();
        view.apply(*w);
    }

    // Runs work(window) while the window lives (a page function of the
    // window's own after an intent).
    template <class Work>
    void with_window(Work&& work) const {
        if (const auto w = window_.upgrade()) std::forward<Work>(work)(*w);
    }

    // Writes the view now (the loop's poll, start-up).
    template <class View>
    void show(const View& view) const {
        if (const auto w = window_.upgrade()) view.apply(*w);
    }

private:
    ui::WeakMainWindow window_;
    Exclusive cell_;
};

}  // namespace velmar_launcher::features
