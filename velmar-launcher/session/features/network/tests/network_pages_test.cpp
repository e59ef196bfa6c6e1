// The Wi-Fi pages in the session window over the Wi-Fi feature and an
// nmcli stand-in (the state's own tests' script on PATH, answering from
// files): the feature wired to the window as the session wires it
// (its view written after each intent and each poll, the loop's page keys
// written after a poll), the lists of 0, 8 and 9 networks on the networks
// page, and a secured network that asks for a password: the login page
// opens for it, a password typed on the real keyboard layout shows as
// bullets and reaches nmcli on its standard input.
#include <cstdlib>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "features/network/network.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "screen.h"
#include "nmcli_standin.h"
#include "standins.h"
#include "typist.h"
#include "orvell_testing/wait.h"

namespace {

namespace fs = std::filesystem;

// The stand-in's folder is named in the environment before any thread of
// this program runs, empty; each bench replaces it in place and puts the
// empty value back (a variable added beside a running thread may move the
// environment under it).
[[maybe_unused]] const int nmcli_dir_named = ::setenv("NMCLI_DIR", "", 0);
namespace nw = velmar_launcher::features::network;
using namespace std::chrono_literals;
using orvell_testing::put;
using session_test::SessionScreen;
using session_test::Typist;

QString q(const char* s) { return QString::fromUtf8(s); }

struct Bench {
    orvell_testing::TempDir d;
    standins::OnPath path{d / "bin"};
    orvell_testing::ScopedEnv dir{"NMCLI_DIR", d.path.c_str()};
    SessionScreen screen;
    velmar_launcher::ui::MainWindow& w = screen.window();
    velmar_launcher::modules::Navigation nav{"wifi", ""};
    std::shared_ptr<nw::Feature> net;

    explicit Bench(const std::string& list) {
        path.add("nmcli", nmcli_standin::kScript);
        put(d / "secrets", "");
        put(d / "radio", "enabled\n");
        put(d / "list", list);
        put(d / "state", "30 (disconnected)\n");
        put(d / "connections", "");
        put(d / "net/operstate", "down\n");
        put(d / "net/carrier", "0\n");
        w.set_current_page(q("wifi"));
        net = nw::Feature::wire(w);
        net->state().net_folder = d / "net";
        net->state().rfkill_folder = d / "rfkill";
        settle();
    }
    // The loop's passes until no request runs or waits: the window's page
    // keys in, the feature polled, the keys it moved published.
    bool settle() {
        const auto turn = [&] {
            const auto before = velmar_launcher::features::navigation(w);
            nav = before;
            net->poll(nav, false);
            velmar_launcher::features::show_navigation(w, before, nav);
        };
        turn();
        return orvell_testing::within(
            orvell_testing::kGuard, [&] { return !net->running() && !net->state().pending; },
            [&] {
                std::this_thread::sleep_for(2ms);
                turn();
            });
    }
};

std::string networks(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += ":Net " + std::to_string(i) + ":" + std::to_string(90 - i) + ":WPA2\n";
    return out;
}

TEST(WifiPagesOverNmcli, NoEightAndNineNetworksFillTheirPages) {
    struct Case {
        int networks;
        bool bar;
    };
    for (const Case c : {Case{0, false}, Case{8, false}, Case{9, true}}) {
        Bench b(networks(c.networks));
        b.screen.tap(600, 900);  // Available networks
        ASSERT_TRUE(b.settle());
        ASSERT_EQ(b.w.get_current_page(), q("wifi-join")) << c.networks;
        QQuickItem* page = b.screen.item("WifiJoinPage");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->property("row_count").toInt(), c.networks);
        EXPECT_EQ(b.screen.exists("WifiJoinPaging"), c.bar) << c.networks;
        if (c.networks == 0) {
            EXPECT_FALSE(b.screen.exists("WifiNetworkRow0"));
            continue;
        }
        EXPECT_TRUE(b.screen.item("WifiNetworkRow7")->isVisible());
        if (c.networks == 9) {
            EXPECT_FALSE(b.screen.item("WifiNetworkRow8")->parentItem()->isVisible());
            b.screen.tap(1200, 280 + 8 * 140 - 60);  // the bar's lower chevron
            EXPECT_EQ(b.screen.model().property("wifi_join_page").toInt(), 1);
            EXPECT_TRUE(b.screen.item("WifiNetworkRow8")->parentItem()->isVisible());
            EXPECT_EQ(b.screen.item("WifiNetworkRow8")->mapToScene(QPointF(0, 0)).y(), 280);
        }
    }
}

TEST(WifiPagesOverNmcli, ASecuredNetworkAsksForItsPasswordAndJoinsWithIt) {
    Bench b(":Home:80:WPA2\n:Open:30:--\n");
    Typist typist(b.screen, "Join");
    b.screen.tap(600, 900);
    ASSERT_TRUE(b.settle());
    ASSERT_EQ(b.w.get_current_page(), q("wifi-join"));
    // Home's Connect: tried without a password, refused, the login page.
    b.screen.tap(64 + 885 + 97, 280 + 70);
    ASSERT_TRUE(b.settle());
    ASSERT_EQ(b.w.get_current_page(), q("wifi-login"));
    QQuickItem* heading = b.screen.item("WifiLoginHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->property("text").toString(), q("The network \"Home\" requires a password."));
    ASSERT_TRUE(typist.type("s3cret"));
    EXPECT_EQ(b.screen.model().property("wifi_password_mask").toString(), QString(6, QChar(0x2022)));
    ASSERT_TRUE(typist.tap_action());
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(orvell_testing::slurp(b.d / "password"), "s3cret");
    EXPECT_EQ(b.w.get_current_page(), q("wifi"));
    EXPECT_EQ(b.w.model()->get_wifi_password(), QString());
}

}  // namespace
