/*
 * Checks two texts of the settings pages that depend on which system files exist: the state of the
 * stock updates switch and the kind of session. The system root is pointed at a temporary folder,
 * so markers and service files can be created and removed freely. The switch is driven through a
 * script that runs as a background job, whose result show() collects.
 */
#include "modules/stock_updates.h"

#include <gtest/gtest.h>

#include <thread>

#include "machinery/system_root.h"
#include "orvell_testing/files.h"
#include "standins.h"

namespace {

namespace fs = std::filesystem;
namespace su = velmar_launcher::modules::stock_updates;
namespace dv = velmar_launcher::modules::device;
using namespace std::chrono_literals;
using orvell_testing::put;

// The system's files under a folder of the test's own.
class SystemTree : public testing::Test {
protected:
    void SetUp() override { velmar_launcher::machinery::testing::set_system_root(d / "sys"); }
    // The root is shared by the whole process, so it is reset to keep later tests from looking
    // into a deleted folder.
    void TearDown() override { velmar_launcher::machinery::testing::set_system_root({}); }
    orvell_testing::TempDir d;
};

TEST_F(SystemTree, TheSwitchFollowsTheMarkerAndTheScriptsAnswer) {
    su::StockUpdatesView view;
    auto s = su::StockUpdates::wire(d / "root", view);
    EXPECT_EQ(view.stock_updates_state, "Off");
    EXPECT_EQ(view.stock_updates_note, "Applies after restart, including in reMarkable OS. Orvell updates stay available.");
    EXPECT_FALSE(s->script_present);

    fs::create_directories(d / "sys/usr/lib/orvell-stock-updates-blocked");
    // The returned object is dropped because wiring alone already fills in the view.
    su::StockUpdates::wire(d / "root", view);
    EXPECT_EQ(view.stock_updates_state, "Off") << "a folder is no marker";
    fs::remove(d / "sys/usr/lib/orvell-stock-updates-blocked");

    const fs::path marker = d / "sys/usr/lib/orvell-stock-updates-blocked";
    // Acts like the real switch: block creates the marker and allow removes it. The spaces around
    // the printed line test trimming, and the variable in it shows that the script is given the
    // install root.
    standins::script(d / "root/startup/stock-updates.sh",
                     "[ \"$1\" = block ] && touch '" + marker.string() + "'\n[ \"$1\" = allow ] && rm -f '" +
                         marker.string() + "'\necho \"  Saved for $ORVELL_REMARKABLE_ROOT  \"");
    s = su::StockUpdates::wire(d / "root", view);
    EXPECT_TRUE(s->script_present);
    s->toggled(view, true);
    EXPECT_EQ(view.stock_updates_state, "Saving\u2026");
    // Waits up to 500 times 10 ms, about five seconds. The job ends from the test's view when
    // show() picks up the answer, so sleeping alone would not be enough.
    for (int i = 0; i < 500 && s->job; ++i) {
        s->show(view);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(view.stock_updates_state, "On");
    EXPECT_EQ(view.stock_updates_note, "Saved for " + (d / "root").string());

    // A job that goes without answering: the marker's real state.
    auto [tx, rx] = velmar_launcher::machinery::channel<std::string>();
    s->job = std::move(rx);
    { auto gone = std::move(tx); }
    // The view still says "On", so removing the marker makes a fresh look at the file
    // distinguishable from a kept state.
    fs::remove(marker);
    s->show(view);
    EXPECT_EQ(view.stock_updates_state, "Off");
    EXPECT_EQ(view.stock_updates_note, "Could not save the preference. Try again.");
}

TEST_F(SystemTree, TheSessionKind) {
    struct Case {
        std::vector<const char*> present;
        std::optional<std::uint64_t> build;
        std::string kind;
    };
    // A unit under /run alone means a trial, but a unit under /usr/lib beside it means installed.
    // One under /etc means installed unless the trial marker is there. The build number is added
    // just when it is known.
    for (const Case& c : {
             Case{{}, std::nullopt, "Temporary session"},
             Case{{}, 412, "Temporary session \u00B7 Build 412"},
             Case{{"etc/systemd/system/orvell.service", "run/orvell-package-trial"}, 7, "Temporary trial \u00B7 Build 7"},
             Case{{"run/systemd/system/orvell.service"}, std::nullopt, "Temporary trial"},
             Case{{"run/systemd/system/orvell.service", "usr/lib/systemd/system/orvell.service"}, std::nullopt,
                  "Installed"},
             Case{{"etc/systemd/system/orvell.service"}, std::nullopt, "Installed"},
         }) {
        // Cases share the tree, so a unit left from one would change the answer of the next.
        fs::remove_all(d / "sys");
        for (const char* p : c.present) put(d / "sys" / p, "");
        dv::DeviceView view;
        dv::session_kind_text(c.build, view);
        EXPECT_EQ(view.session_kind, c.kind);
    }
}

}  // namespace
