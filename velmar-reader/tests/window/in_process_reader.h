// A reader built by the reading mode's own start-up in this process, on a
// reMarkable 2 testbed under the test display owner, for tests that drive
// its loop one turn at a time. The toolkit and the engine are one per
// process, so a test program holds one of these for all its tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "../engine_world.h"
#include "orvell_testbed/testbed.h"
#include "reading/loop.h"
#include "reading/reading.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace reader_test {

struct InProcessReader {
    using Env = std::map<std::string, std::optional<std::string>>;

    EngineWorld w;
    std::filesystem::path book;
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
    explicit InProcessReader(const std::function<void(InProcessReader&, Env&)>& prepare = {})
        : named(name_environment(prepare)) {
        if (!EngineWorld::usable() || !orvell_testbed::preload_active() || !tb.ok()) return;
        auto started = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
        if (!started) return;
        owner = std::move(*started);
        std::filesystem::copy_file(std::filesystem::path(ORVELL_TESTDATA) / "books" / "small.epub", book);
        ok = !velmar_reader::app::start_reading(r).has_value();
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
        for (const auto& [k, v] : env) {
            if (v)
                ::setenv(k.c_str(), v->c_str(), 1);
            else
                ::unsetenv(k.c_str());
        }
        return true;
    }
};

}  // namespace reader_test
