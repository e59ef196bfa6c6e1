// The Wi-Fi link as a reMarkable's sysfs shows it (the testbed's wlan0 and
// its radio switch), through the paths the session reads on the device.
#include <gtest/gtest.h>

#include <fstream>

#include "features/network/network.h"
#include "orvell_testbed/testbed.h"

namespace {

namespace nw = velmar_launcher::features::network;

TEST(WifiLink, TheFingerprintFollowsTheInterfaceAndTheRadioSwitch) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    nw::Network defaults;
    EXPECT_EQ(nw::link_fingerprint(defaults.net_folder, defaults.rfkill_folder), "up/1 00");
    EXPECT_TRUE(nw::is_wlan_rfkill("/sys/class/rfkill/rfkill0"));
    std::ofstream("/sys/class/rfkill/rfkill0/hard") << "1\n";
    std::ofstream("/sys/class/net/wlan0/operstate") << "dormant\n";
    EXPECT_EQ(nw::link_fingerprint(defaults.net_folder, defaults.rfkill_folder), "dormant/1 01");
    EXPECT_EQ(nw::rfkill_states(defaults.rfkill_folder), std::vector<std::string>{"01"});
}

}  // namespace
