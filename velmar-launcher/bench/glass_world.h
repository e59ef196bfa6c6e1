// What the session's page benchmarks stand on: a reMarkable 2 testbed, the
// test display owner on a socket in a scratch folder, and the toolkit's app
// platform drawing to it. One world a benchmark program, made in main and
// torn down after the runs.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>

#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/app_platform.h"

namespace velmar_launcher::bench {

struct GlassWorld {
    std::filesystem::path dir;
    std::unique_ptr<orvell_testbed::Testbed> testbed;
    std::unique_ptr<velmar_ui::display::TestOwner> owner;
    std::unique_ptr<velmar_ui::toolkit::AppPlatform> platform;

    // `name` tags the scratch folder and the platform's log lines.
    bool make(const std::string& name) {
        std::string tmpl = "/tmp/velmar-" + name + "-bench-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return false;
        dir = tmpl;
        testbed = std::make_unique<orvell_testbed::Testbed>("remarkable2");
        if (!orvell_testbed::preload_active() || !testbed->ok()) return false;
        auto started = velmar_ui::display::TestOwner::start(dir / "display.sock");
        if (!started) return false;
        owner = std::move(*started);
        ::setenv("ORVELL_DISPLAY_SOCKET", owner->socket_path().c_str(), 1);
        auto opened = velmar_ui::toolkit::AppPlatform::open({.log_tag = name + "-bench"});
        if (!opened) return false;
        platform = std::move(*opened);
        return true;
    }

    // Renders what changed, hands it to the owner and waits until the glass
    // shows it; the changed area goes into `region`.
    bool draw(benchmark::State& state, bool full, double* region = nullptr) {
        using namespace std::chrono_literals;
        const std::size_t before = owner->updates().size();
        auto drawn = platform->draw(full);
        if (!drawn) {
            state.SkipWithError(drawn.error().text().c_str());
            return false;
        }
        if (!*drawn) return true;
        if (!owner->wait_for_updates(before + 1, 5s)) {
            state.SkipWithError("the owner never showed the frame");
            return false;
        }
        if (region) {
            const auto& r = owner->updates().back().region;
            *region += static_cast<double>(r.width) * r.height;
        }
        return true;
    }

    // The platform before the owner it draws to; then the folder.
    void tear_down() {
        platform.reset();
        owner.reset();
        ::unsetenv("ORVELL_DISPLAY_SOCKET");
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace velmar_launcher::bench
