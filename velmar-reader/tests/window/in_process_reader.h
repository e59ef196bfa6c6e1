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

    orvell_testbed::Testbed tb{"remarkable2"};
    EngineWorld w;
    std::unique_ptr<velmar_ui::display::TestOwner> owner;
    velmar_reader::app::Reading r;
    std::filesystem::path book;
    bool ok = false;

    // Starts the reader on a copy of the sample book (the leave writes
    // beside the book). `prepare` may add variables and files before the
    // start-up reads them.
    explicit InProcessReader(const std::function<void(InProcessReader&, Env&)>& prepare = {}) {
        if (!EngineWorld::usable() || !orvell_testbed::preload_active() || !tb.ok()) return;
        auto started = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
        if (!started) return;
        owner = std::move(*started);
        book = w.dir / "book.epub";
        std::filesystem::copy_file(std::filesystem::path(ORVELL_TESTDATA) / "books" / "small.epub", book);
        Env env = w.env();
        env["ORVELL_DISPLAY_SOCKET"] = owner->socket_path().string();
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
        ok = !velmar_reader::app::start_reading(r).has_value();
    }
};

}  // namespace reader_test
