// A reader built by the reading mode's own start-up in this process, on a
// reMarkable 2 testbed under the test display owner, for tests that drive
// its loop one turn at a time. Each test starts its own, as each start on
// the device is its process's first: nothing a test left (a sheet open, a
// card up, a page turned, a setting changed) meets the next, and a start
// that needs a fresh process to work fails here. It puts the environment
// back as it found it when it goes.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../engine_world.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"
#include "reading/loop.h"
#include "reading/reading.h"
#include "reading/turns.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace reader_test {

// This thread's signal mask and the handlers of the reader's signals, put
// back as they were when it goes. The reader's start installs its handlers
// in the process, and the testbeds' preload can leave this thread with
// every signal blocked (it puts back, for all threads, the mask it saved
// from whichever thread took its lock): a child a later test forks would
// start with them.
struct SignalsAsFound {
    static constexpr std::array<int, 5> kReaders{SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2};
    sigset_t mask;
    std::array<struct sigaction, kReaders.size()> handlers{};
    SignalsAsFound() {
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        for (std::size_t i = 0; i < kReaders.size(); ++i) ::sigaction(kReaders[i], nullptr, &handlers[i]);
    }
    ~SignalsAsFound() {
        for (std::size_t i = 0; i < kReaders.size(); ++i) ::sigaction(kReaders[i], &handlers[i], nullptr);
        ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    }
    SignalsAsFound(const SignalsAsFound&) = delete;
    SignalsAsFound& operator=(const SignalsAsFound&) = delete;
};

struct InProcessReader {
    using Env = std::map<std::string, std::optional<std::string>>;

    // The variables and the signals as they were, put back last, when
    // everything the reader started is gone.
    SignalsAsFound signals_found;
    std::list<orvell_testing::ScopedEnv> restored;
    EngineWorld w;
    std::filesystem::path book;
    // The book copied to `book`; `prepare` may name another.
    std::filesystem::path source = std::filesystem::path(ORVELL_TESTDATA) / "books" / "small.epub";
    // The reader's variables are in the environment before the testbed's
    // and the owner's threads start (a variable added beside them may move
    // the environment under them).
    bool named = false;
    orvell_testbed::Testbed tb{"remarkable2"};
    std::unique_ptr<velmar_ui::display::TestOwner> owner;
    velmar_reader::app::Reading r;
    bool ok = false;

    // Starts the reader on a copy of the sample book (the leave writes
    // beside the book). `prepare` may add variables and files before the
    // start-up reads them; it runs before the testbed is made, and looks at
    // the world `w` only.
    explicit InProcessReader(const std::function<void(InProcessReader&, Env&)>& prepare = {},
                             bool begin_while_learning = false, bool begin_while_counting = false)
        : named(name_environment(prepare)) {
        if (!EngineWorld::usable() || !orvell_testbed::preload_active() || !tb.ok()) return;
        auto started = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
        if (!started) return;
        owner = std::move(*started);
        std::filesystem::copy_file(source, book);
        ok = !velmar_reader::app::start_reading(r).has_value();
        // The rest of the book counted and its contents read, as the loop's
        // first turns do it: the tests begin with the book whole, unless
        // they ask to begin while the contents are read, or while the book
        // is counted (it is then counted only as far as their turns of the
        // loop count it).
        if (begin_while_counting) return;
        while (ok && r.counting) ok = !velmar_reader::app::count_more(r).has_value();
        while (ok && r.learning && !begin_while_learning)
            ok = !velmar_reader::app::learn_more(r, velmar_reader::book::kCountStepMs).has_value();
        while (ok && r.ending && !begin_while_learning) (void)velmar_reader::app::end_some(r);
    }

    // The loop's turns (without their waits) until its long work is done:
    // a count (a relayout's), the contents placed, the start's end. False
    // when the reader ended meanwhile.
    bool settle() {
        while (r.counting || r.learning || r.ending)
            if (velmar_reader::app::one_turn(r, false)) return false;
        return true;
    }

    // A raw touch point that the loop maps to (about) the logical point.
    std::pair<std::int32_t, std::int32_t> raw_at(std::uint32_t x, std::uint32_t y) const {
        const auto& in = *r.input;
        std::pair<std::int32_t, std::int32_t> best{in.x_min, in.y_min};
        std::int64_t best_d = INT64_MAX;
        const std::int32_t sx = std::max(1, (in.x_max - in.x_min) / 400), sy = std::max(1, (in.y_max - in.y_min) / 400);
        for (std::int32_t rx = in.x_min; rx <= in.x_max; rx += sx)
            for (std::int32_t ry = in.y_min; ry <= in.y_max; ry += sy) {
                const auto [lx, ly] = velmar_reader::app::logical_point(r, rx, ry);
                const std::int64_t d = std::llabs(std::int64_t{lx} - x) + std::llabs(std::int64_t{ly} - y);
                if (d < best_d) best_d = d, best = {rx, ry};
            }
        return best;
    }

private:
    bool name_environment(const std::function<void(InProcessReader&, Env&)>& prepare) {
        book = w.dir / "book.epub";
        Env env = w.env();
        env["ORVELL_DISPLAY_SOCKET"] = (w.dir / "display.sock").string();
        env["VELMAR_OPEN"] = book.string();
        env["VELMAR_ORIENTATION_FILE"] = (w.dir / "orientation").string();
        for (const char* name :
             {"VELMAR_START_PARKED", "VELMAR_APP_READY_FILE", "VELMAR_PANEL_FILE", "ORVELL_IDLE_WORK_LOCK",
              "ORVELL_SLATE_SESSION", "VELMAR_OPEN_TO", "VELMAR_READER_LOOK_UP"})
            env[name] = std::nullopt;
        if (prepare) prepare(*this, env);
        for (const auto& [k, v] : env) restored.emplace_back(k.c_str(), v);
        return true;
    }
};

// The fixture of the tests that drive such a reader (`R`, one made for
// them): each test gets a reader of its own, started as the test begins
// and gone, with its testbed, owner and folder, before the next one starts.
template <class R>
class EachTestsReader : public ::testing::Test {
protected:
    R& world() { return *world_; }

private:
    std::unique_ptr<R> world_ = std::make_unique<R>();
};

}  // namespace reader_test
