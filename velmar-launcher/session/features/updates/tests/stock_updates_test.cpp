#include "features/updates/stock_updates.h"

#include <gtest/gtest.h>

#include <thread>

#include "machinery/system_root.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "standins.h"

namespace {

namespace fs = std::filesystem;
namespace up = velmar_launcher::features::updates;
using namespace std::chrono_literals;
using orvell_testing::put;

// The system's files under a folder of the test's own.
class SystemTree : public testing::Test {
protected:
    orvell_testing::TempDir d;
    velmar_launcher::machinery::testing::SystemRootScope system{d / "sys"};
};

TEST_F(SystemTree, TheSwitchFollowsTheMarkerAndTheScriptsAnswer) {
    velmar_launcher::ui::UpdatesView view;
    auto s = up::StockUpdates::load(d / "root", view);
    EXPECT_EQ(view.stock_updates_state, "Off");
    EXPECT_EQ(view.stock_updates_note,
              "Applies after restart, including in reMarkable OS. Orvell updates stay available.");
    EXPECT_FALSE(s->script_present);
    EXPECT_FALSE(view.stock_updates_script_present);

    fs::create_directories(d / "sys/usr/lib/orvell-stock-updates-blocked");
    up::StockUpdates::load(d / "root", view);
    EXPECT_EQ(view.stock_updates_state, "Off") << "a folder is no marker";
    fs::remove(d / "sys/usr/lib/orvell-stock-updates-blocked");

    const fs::path marker = d / "sys/usr/lib/orvell-stock-updates-blocked";
    standins::script(d / "root/startup/stock-updates.sh", "[ \"$1\" = block ] && touch '" + marker.string() +
                                                              "'\n[ \"$1\" = allow ] && rm -f '" + marker.string() +
                                                              "'\necho \"  Saved for $ORVELL_REMARKABLE_ROOT  \"");
    s = up::StockUpdates::load(d / "root", view);
    EXPECT_TRUE(s->script_present);
    EXPECT_TRUE(view.stock_updates_script_present);
    s->toggled(view, true);
    EXPECT_EQ(view.stock_updates_state, "Saving\u2026");
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return !s->job; },
        [&] {
            s->show(view);
            std::this_thread::sleep_for(10ms);
        }))
        << "the job never ended";
    EXPECT_EQ(view.stock_updates_state, "On");
    EXPECT_EQ(view.stock_updates_note, "Saved for " + (d / "root").string());

    // A job that goes without answering: the marker's real state.
    auto [tx, rx] = velmar_launcher::machinery::channel<std::string>();
    s->job = std::move(rx);
    { auto gone = std::move(tx); }
    fs::remove(marker);
    s->show(view);
    EXPECT_EQ(view.stock_updates_state, "Off");
    EXPECT_EQ(view.stock_updates_note, "Could not save the preference. Try again.");
}

}  // namespace
