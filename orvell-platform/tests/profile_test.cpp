#include "orvell_platform/profile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "orvell_testing/env.h"

namespace op = orvell_platform;
using namespace std::string_literals;
using orvell_testing::ScopedEnv;

namespace {

const op::DeviceProfile& by_model(std::string_view s) {
    auto p = op::profile_for_model(s);
    EXPECT_NE(p, nullptr) << s;
    return *p;
}

}  // namespace

TEST(ProfileForModel, ExactStringsSelectTheirProfiles) {
    EXPECT_EQ(by_model("Kobo Libra 2").model_id, "kobo-velmar");
    EXPECT_EQ(by_model("reMarkable 1.0").model_id, "remarkable-1");
    EXPECT_EQ(by_model("reMarkable 2.0\0"s).model_id, "remarkable-2");
    EXPECT_EQ(by_model("reMarkable Tatsu").model_name, "reMarkable Paper Pure");
}

TEST(ProfileForModel, AnythingButOneTrailingNulSelectsNothing) {
    for (std::string s : {"reMarkable 2.0\0\0"s, "reMarkable 2.0\n"s, "reMarkable 1.1"s, "Kobo Libra 2 "s,
                          "reMarkable Tatsu2"s, "remarkable 2.0"s, "reMarkable"s, ""s, "\0"s}) {
        EXPECT_EQ(op::profile_for_model(s), nullptr) << s;
    }
}

TEST(ProfileTable, HoldsEachDevicesFacts) {
    const auto& kobo = by_model("Kobo Libra 2");
    const auto& rm1 = by_model("reMarkable 1.0");
    const auto& rm2 = by_model("reMarkable 2.0");
    const auto& pp = by_model("reMarkable Tatsu");

    EXPECT_EQ(kobo.panel_kind, op::PanelKind::KoboEpdc);
    EXPECT_EQ(rm1.panel_kind, op::PanelKind::RemarkableEpdc);
    EXPECT_FALSE(op::has_epdc(rm2.panel_kind));
    EXPECT_FALSE(op::has_epdc(pp.panel_kind));
    EXPECT_TRUE(op::has_epdc(kobo.panel_kind));

    EXPECT_EQ(kobo.panel_width, 1264u);
    EXPECT_EQ(kobo.panel_height, 1680u);
    EXPECT_EQ(kobo.panel_dpi, 300u);
    EXPECT_EQ(rm2.panel_width, 1404u);
    EXPECT_EQ(rm2.panel_dpi, 226u);

    EXPECT_EQ(kobo.charger_supply, "bd71828_ac");
    EXPECT_FALSE(rm1.charger_supply.has_value());
    EXPECT_EQ(pp.charger_supply, "max77818-charger");
    EXPECT_EQ(kobo.supervisor, "velmar-launcher2");
    EXPECT_EQ(rm1.supervisor, "slate-session");
    EXPECT_EQ(pp.soc, "i.MX93");
    EXPECT_EQ(rm2.usb_interface, "usb1");

    EXPECT_EQ(kobo.page_buttons, op::PageButtons::Kobo);
    EXPECT_EQ(rm1.page_buttons, op::PageButtons::Remarkable1);
    EXPECT_EQ(rm2.page_buttons, op::PageButtons::None);

    EXPECT_EQ((op::Capabilities{true, true, false, false, false, false}), kobo.capabilities);
    EXPECT_EQ((op::Capabilities{false, false, true, true, true, false}), rm1.capabilities);
    EXPECT_EQ((op::Capabilities{false, false, true, false, true, true}), rm2.capabilities);
    EXPECT_EQ((op::Capabilities{false, true, true, false, true, false}), pp.capabilities);

    EXPECT_EQ(op::Quirks{}, kobo.quirks);
    EXPECT_EQ((op::Quirks{.cable = op::CableSense::UsbController}), rm1.quirks);
    EXPECT_EQ((op::Quirks{.hold_touch_node = true, .touch_falls_silent = true}), rm2.quirks);
    EXPECT_EQ((op::Quirks{.guarded_suspend = true, .finish_in_apply_unit = true, .cable = op::CableSense::None}),
              pp.quirks);
    EXPECT_FALSE(kobo.package_platform.has_value());
    EXPECT_EQ(rm1.package_platform, rm2.package_platform);
    EXPECT_EQ(pp.package_platform, "remarkable-paper-pure");

    EXPECT_EQ((op::PenMap{true, true, false, true}), rm1.pen_map);
    EXPECT_EQ((op::PenMap{true, false, false, true}), rm2.pen_map);
    EXPECT_EQ((op::PenMap{false, false, false, true}), pp.pen_map);

    EXPECT_TRUE(kobo.touch_mirror_x);
    EXPECT_FALSE(kobo.touch_mirror_y);
    EXPECT_TRUE(rm1.touch_mirror_x && rm1.touch_mirror_y);
    EXPECT_TRUE(!rm2.touch_mirror_x && rm2.touch_mirror_y);
    EXPECT_TRUE(!pp.touch_mirror_x && !pp.touch_mirror_y);

    EXPECT_FALSE(kobo.native_portrait || kobo.scales_layout || kobo.storage_policy);
    EXPECT_TRUE(pp.native_portrait && pp.scales_layout && pp.storage_policy);
    EXPECT_EQ(rm2.remarkable, op::RemarkableGeneration::Remarkable2);
    EXPECT_EQ(kobo.remarkable, op::RemarkableGeneration::None);
}

// This machine has no device tree model, so the process has no profile.
TEST(NoProfile, AccessorsAnswerTheirFallbacks) {
    if (op::current() != nullptr) GTEST_SKIP() << "this machine has a supported device profile";
    EXPECT_EQ(op::page_buttons(), op::PageButtons::None);
    EXPECT_EQ(op::supervisor_process(), "velmar-launcher2");
    EXPECT_EQ(op::capabilities(), op::Capabilities{});
    EXPECT_FALSE(op::native_portrait());
    EXPECT_FALSE(op::storage_policy());
    EXPECT_FALSE(op::is_remarkable());
    EXPECT_EQ(op::layout_scale(1404), 1.0f);
    EXPECT_EQ(op::pen_map_of(nullptr), (op::PenMap{false, false, false, true}));
    auto r = op::require_supported();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, op::ErrorKind::Unsupported);
    EXPECT_EQ(r.error().message, "No verified Orvell adapter for this device");
    ScopedEnv unset("VELMAR_TOUCH_MIRROR_X", nullptr);
    EXPECT_FALSE(op::touch_mirror_x());
    ScopedEnv one("VELMAR_TOUCH_MIRROR_X", "1");
    EXPECT_TRUE(op::touch_mirror_x());
}

TEST(ProfileFromFile, ReadsTheModelFileAndAnswersNoneWhenMissing) {
    char tmpl[] = "/tmp/orvell-model-XXXXXX";
    int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "reMarkable 1.0\0", 15), 15);
    ::close(fd);
    auto p = op::profile_from_file(tmpl);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->model_id, "remarkable-1");
    ::unlink(tmpl);
    EXPECT_EQ(op::profile_from_file(tmpl), nullptr);
}

TEST(TouchMirror, OverridesOnlyWithOneCharacterZeroOrOne) {
    const auto* rm2 = &by_model("reMarkable 2.0");
    const auto* kobo = &by_model("Kobo Libra 2");
    struct Case {
        const char* value;
        const op::DeviceProfile* profile;
        bool want;
    } cases[] = {
        {"1", rm2, true},  {"0", kobo, false},    {"yes", kobo, true},       {"10", rm2, false},   {"", kobo, true},
        {"x", kobo, true}, {nullptr, kobo, true}, {nullptr, nullptr, false}, {"1", nullptr, true},
    };
    for (const auto& c : cases) {
        ScopedEnv v("VELMAR_TOUCH_MIRROR_X", c.value);
        EXPECT_EQ(op::touch_mirror_x_of(c.profile), c.want) << (c.value ? c.value : "(unset)");
    }
    ScopedEnv y("VELMAR_TOUCH_MIRROR_Y", "0");
    EXPECT_FALSE(op::touch_mirror_y_of(rm2));
    ScopedEnv bad("VELMAR_TOUCH_MIRROR_Y", "\xff");
    EXPECT_TRUE(op::touch_mirror_y_of(rm2));
}

TEST(Rm2UsesSwtcon, AcceptsOnlyTheTwoWords) {
    EXPECT_EQ(op::rm2_uses_swtcon(std::nullopt), false);
    EXPECT_EQ(op::rm2_uses_swtcon(""), false);
    EXPECT_EQ(op::rm2_uses_swtcon("vendor"), false);
    EXPECT_EQ(op::rm2_uses_swtcon("swtcon"), true);
    for (auto bad : {"Swtcon", "swtcon ", "tcon"}) {
        auto r = op::rm2_uses_swtcon(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().kind, op::ErrorKind::InvalidInput);
        EXPECT_EQ(r.error().message, "ORVELL_RM2_DISPLAY must be vendor or swtcon");
    }
}

TEST(LayoutScale, ScalesByWidthOnlyWhereTheProfileSaysSo) {
    const auto* rm = &by_model("reMarkable 2.0");
    const auto* kobo = &by_model("Kobo Libra 2");
    EXPECT_NEAR(op::layout_scale_of(rm, 1404), 1.1108f, 1e-4);
    EXPECT_EQ(op::layout_scale_of(rm, 1404), 1404.0f / 1264.0f);
    EXPECT_EQ(op::layout_scale_of(kobo, 1404), 1.0f);
    EXPECT_EQ(op::layout_scale_of(rm, 0), 1.0f);
    EXPECT_EQ(op::layout_scale_of(nullptr, 1404), 1.0f);
}

TEST(ReaderNetworkHelper, SystemPathOrInstallRootWithFiveEntries) {
    auto sys = op::reader_network_helper(false, "/ignored");
    EXPECT_EQ(sys.program, "/usr/sbin/velmar-opds");
    EXPECT_TRUE(sys.env.empty());

    auto rm = op::reader_network_helper(true, "/home/root/orvell-dev");
    EXPECT_EQ(rm.program, "/home/root/orvell-dev/bin/velmar-opds");
    ASSERT_EQ(rm.env.size(), 5u);
    EXPECT_EQ(rm.env[0],
              (std::pair<std::string, std::string>{"VELMAR_OPDS_LAYOUT", "/home/root/orvell-dev/opds.conf"}));
    EXPECT_EQ(rm.env[1].second, "/home/root/orvell-dev/bin/curl");
    EXPECT_EQ(rm.env[2].second, "/home/root/orvell-dev/os-name");
    EXPECT_EQ(rm.env[3],
              (std::pair<std::string, std::string>{"VELMAR_OPDS_RESOLVE", "/home/root/orvell-dev/bin/slate-resolve"}));
    EXPECT_EQ(rm.env[4],
              (std::pair<std::string, std::string>{"VELMAR_OPDS_CA_BUNDLE", "/etc/ssl/certs/ca-certificates.crt"}));

    auto odd = op::reader_network_helper(true, "/r\xff");
    EXPECT_EQ(odd.program, "/r\xef\xbf\xbd/bin/velmar-opds");
}

TEST(ShellCommand, InstallRootEntriesOnlyWithTheStoragePolicy) {
    auto rm = by_model("reMarkable 1.0").shell_command("/home/root/orvell-dev");
    EXPECT_EQ(rm, (std::vector<std::string>{
                      "TERM=xterm",
                      "HOME=/home/root",
                      "PATH=/home/root/orvell-dev/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                      "ORVELL_REMARKABLE_ROOT=/home/root/orvell-dev",
                      "XDG_CONFIG_HOME=/home/root/orvell-dev/share",
                      "ENV=/home/root/orvell-dev/share/orvell-shell.rc",
                  }));
    auto kobo = by_model("Kobo Libra 2").shell_command("/ignored");
    EXPECT_EQ(kobo, (std::vector<std::string>{"TERM=xterm", "HOME=/root", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"}));
}
