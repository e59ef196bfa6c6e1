// What the session's loop asks of every feature, whatever it is: its part
// of a turn, whether work of its own is in flight, and its stop before the
// device sleeps or powers off. The loop holds the features in one list (the
// order they are wired and polled in) and asks each in turn, so it names
// none of them.
//
//     class Feature final : public ui::CloudIntents, public features::Feature {
//         void poll(Turn& turn) override { poll(turn.power_asked); }
//         void stop() override { cloud::stop(state_); }
//     };
//
// A feature answers only what concerns it: the defaults do nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/view.h"
#include "orvell_platform/error.h"

namespace velmar_launcher::features {

// Where the keyboard's focus is, which makes its action key and its rows:
// the page in front, and each feature's text entry that is open.
struct FocusView {
    std::string current_page;
    bool search_entry_open = false;
    bool catalogue_form_open = false;
    std::string catalogue_form_title;
    bool sync_form_open = false;
    bool cloud_folder_entry_open = false;
    bool place_entry_open = false;
    bool wifi_entry_open = false;
};

// One turn of the loop as the features see it.
struct Turn {
    explicit Turn(modules::Navigation& page_keys) : nav(page_keys) {}

    // The page keys as the window had them at the start of the turn; the
    // loop writes them back after the last feature.
    modules::Navigation& nav;
    // A finger is down: work that would hold up a frame waits.
    bool pressed = false;
    // A power-off, a restart or a sleep is asked for.
    bool power_asked = false;
    // The device may have slept since the last turn, so the network may not
    // be back yet and the wall clock may have jumped.
    bool may_have_slept = false;
    // The wall clock in seconds as the turn began, and whether it is the
    // first turn of a new minute (never right after a sleep).
    std::int64_t wall = 0;
    bool new_minute = false;
    // Whether a feature other than the one asking has a job running that
    // an install waits for.
    std::function<bool()> others_working;

    // Set by a feature's poll for the ones after it: an app was installed
    // (the apps list again), a book arrived (the library again).
    bool apps_installed = false;
    bool books_arrived = false;
};

class Feature {
public:
    virtual ~Feature() = default;

    // Its part of one turn of the loop.
    virtual void poll(Turn&) {}
    // Work in flight the loop waits for with a short wait.
    virtual bool busy() const { return false; }
    // A job running that an install waits for.
    virtual bool working() const { return false; }
    // Before a restart, a power-off or a sleep.
    virtual void stop() {}
    // Its own text entry's part of the keyboard's focus, as its window
    // rows have it now.
    virtual void focus(FocusView&) const {}
    // After the turn's frame (whether or not it changed the glass): what a
    // feature tells the system once the session shows itself. An error
    // ends the session.
    virtual orvell_platform::Status shown() { return {}; }

protected:
    Feature() = default;
    Feature(const Feature&) = default;
    Feature& operator=(const Feature&) = default;
};

// The features in the one order they are wired, polled and stopped in.
class Registry {
public:
    // Adds a feature last, and gives it back for the caller's own handle.
    template <class F>
    const std::shared_ptr<F>& add(const std::shared_ptr<F>& feature) {
        list_.push_back(feature);
        return feature;
    }

    // Each feature's part of the turn, in order.
    void poll(Turn& turn) {
        turn.others_working = [this] { return working(); };
        for (const auto& feature : list_) feature->poll(turn);
    }
    bool busy() const {
        return std::ranges::any_of(list_, [](const auto& feature) { return feature->busy(); });
    }
    bool working() const {
        return std::ranges::any_of(list_, [](const auto& feature) { return feature->working(); });
    }
    void stop() {
        for (const auto& feature : list_) feature->stop();
    }
    void focus(FocusView& focus) const {
        for (const auto& feature : list_) feature->focus(focus);
    }
    orvell_platform::Status shown() {
        for (const auto& feature : list_)
            if (auto done = feature->shown(); !done) return done;
        return {};
    }

private:
    std::vector<std::shared_ptr<Feature>> list_;
};

}  // namespace velmar_launcher::features
