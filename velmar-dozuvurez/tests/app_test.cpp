// The UI thread's logic without a panel: what the window shows of the state,
// paging, the action codes, the chooser's listing, the swipe rule, the card
// and Wi-Fi checks (with a stand-in Wi-Fi status helper), the idle setting
// and the cover switch's capabilities.
#include "app/logic.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "orvell_testing/files.h"

using namespace velmar_dozuvurez;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> names(const std::vector<ChooserEntry>& e) {
    std::vector<std::string> out;
    for (const auto& x : e) out.push_back(x.path.filename().string());
    return out;
}

Peer peer(int i, bool https = true) {
    return {"Peer " + std::to_string(i), "fp" + std::to_string(i), "10.0.0." + std::to_string(i), 53317,
            static_cast<std::uint8_t>(https)};
}

std::vector<std::string> titles(const WindowView& v) {
    std::vector<std::string> out;
    for (const auto& r : v.rows) out.push_back(r.title);
    return out;
}

}  // namespace

TEST(RenderView, RowsPerPageFollowThePanelHeight) {
    for (auto [h, rows] : {std::pair{1680u, 8u}, {1872u, 10u}, {716u, 1u}, {600u, 1u}, {0u, 1u}})
        EXPECT_EQ(rows_for_height(h), rows) << h;
}

TEST(RenderView, PagesOfPeersAreClampedToTheLastPage) {
    UiState s;
    for (int i = 0; i < 17; ++i) s.status.peers.push_back(peer(i, i != 3));
    s.screen = 2;
    s.chosen_file = "/books/a/Moby Dick.epub";
    auto v = render_view(s, 1680);
    EXPECT_EQ(v.count_text, "17 devices");
    EXPECT_EQ(v.rows.size(), 8u);
    EXPECT_EQ(v.rows[3].detail, "Enable encryption on this device");
    EXPECT_EQ(v.rows[0].detail, "DozuvUrez \u00b7 encrypted transfer");
    EXPECT_EQ(v.page_title, "Send to\u2026");
    EXPECT_EQ(v.page_hint, "Moby Dick.epub");
    EXPECT_EQ(v.back_label, "DozuvUrez");
    EXPECT_FALSE(v.has_previous_page);
    EXPECT_TRUE(v.has_next_page);
    for (int i = 0; i < 3; ++i) handle_action(s, action::kNext);
    EXPECT_EQ(s.page_start, 24u);
    v = render_view(s, 1680);
    EXPECT_EQ(s.page_start, 16u);
    EXPECT_EQ(titles(v), std::vector<std::string>{"Peer 16"});
    EXPECT_TRUE(v.has_previous_page);
    EXPECT_FALSE(v.has_next_page);
    s.status.peers.resize(1);
    EXPECT_EQ(render_view(s, 1680).count_text, "1 device");
}

TEST(RenderView, ARequestOrTransferForcesTheHomePage) {
    UiState s;
    s.screen = 2;
    s.page_start = 8;
    s.status.request_pending = 1;
    s.status.title = "Receive from Orvell?";
    auto v = render_view(s, 1680);
    EXPECT_EQ(v.screen, 0);
    EXPECT_EQ(s.screen, 0u);
    EXPECT_EQ(s.page_start, 0u);
    EXPECT_EQ(v.page_title, "DozuvUrez");
    EXPECT_EQ(v.page_hint, "Visible as Orvell on your Wi-Fi.");
    EXPECT_EQ(v.status_title, "Receive from Orvell?");
    EXPECT_TRUE(v.request_pending);
}

TEST(RenderView, HomeBackLabelComesFromTheEnvironmentUntrimmed) {
    UiState s;
    for (auto [value, want] : {std::pair<const char*, const char*>{nullptr, "My Apps"},
                               {"   ", "My Apps"},
                               {" Home ", " Home "},
                               {"\xff\xfe", "My Apps"}}) {
        if (value)
            ::setenv("VELMAR_APP_BACK_LABEL", value, 1);
        else
            ::unsetenv("VELMAR_APP_BACK_LABEL");
        EXPECT_EQ(render_view(s, 1680).back_label, want) << (value ? value : "(unset)");
    }
    ::unsetenv("VELMAR_APP_BACK_LABEL");
}

TEST(Chooser, ListsFoldersFirstInByteOrderWithoutHiddenCompanionsOrLinks) {
    orvell_testing::TempDir d;
    d.file("b.epub", "b");
    d.file(".hidden", "h");
    d.file("a.pdf", "a");
    d.file("Book.sdr", "a file named like a companion folder");
    d.file("Zebra.txt", "z");
    for (const char* f : {"A", "Notes.sdr", "zeta", "Book2.SDR", "x.sdrx"}) fs::create_directories(d / f);
    fs::create_symlink(d / "b.epub", d / "link.epub");
    fs::create_directory_symlink(d / "A", d / "linked-folder");
    UiState s;
    s.root = s.folder = d.path;
    list_folder(s);
    EXPECT_EQ(names(s.entries),
              (std::vector<std::string>{"A", "x.sdrx", "zeta", "Book.sdr", "Zebra.txt", "a.pdf", "b.epub"}));
    s.folder = d / "gone";
    list_folder(s);
    EXPECT_TRUE(s.entries.empty());
    s.screen = 1;
    EXPECT_EQ(render_view(s, 1680).count_text, "0 items");
}

TEST(Chooser, RowsWalkFoldersAndPickAFileThenADevice) {
    orvell_testing::TempDir d;
    d.file("books/Fiction/Old/war.epub", "w");
    d.file("books/top.epub", "t");
    UiState s;
    s.root = s.folder = d / "books";
    s.status.ready = 1;
    EXPECT_FALSE(handle_action(s, action::kSend));
    ASSERT_EQ(s.screen, 1u);
    auto v = render_view(s, 1680);
    EXPECT_EQ(v.back_label, "DozuvUrez");
    EXPECT_EQ(titles(v), (std::vector<std::string>{"Fiction", "top.epub"}));
    EXPECT_EQ(v.count_text, "2 items");
    handle_action(s, action::kRow + 0);  // Fiction
    handle_action(s, action::kRow + 0);  // Old
    v = render_view(s, 1680);
    EXPECT_EQ(v.page_title, "Old");
    EXPECT_EQ(v.back_label, "Fiction");
    EXPECT_EQ(v.count_text, "1 item");
    handle_action(s, action::kRow + 5);  // past the end: nothing
    EXPECT_EQ(s.screen, 1u);
    handle_action(s, action::kRow + 0);
    EXPECT_EQ(s.screen, 2u);
    EXPECT_EQ(s.chosen_file, d / "books/Fiction/Old/war.epub");
    // No service: picking a device sends nothing and the chooser stays.
    s.status.peers = {peer(1)};
    handle_action(s, action::kRow + 0);
    EXPECT_EQ(s.screen, 2u);
    handle_action(s, action::kBack);
    EXPECT_EQ(s.screen, 0u);
    // Back from a folder below the root goes up; at the root, home; at home
    // it leaves.
    handle_action(s, action::kSend);
    handle_action(s, action::kRow + 0);
    handle_action(s, action::kBack);
    EXPECT_EQ(s.folder, d / "books");
    EXPECT_EQ(s.screen, 1u);
    EXPECT_FALSE(handle_action(s, action::kBack));
    EXPECT_EQ(s.screen, 0u);
    EXPECT_TRUE(handle_action(s, action::kBack));
}

TEST(Chooser, SendWaitsForReadyAndRowsWaitForTheTransfer) {
    UiState s;
    handle_action(s, action::kSend);
    EXPECT_EQ(s.screen, 0u);
    s.status.ready = 1;
    s.status.transferring = 1;
    handle_action(s, action::kSend);
    EXPECT_EQ(s.screen, 0u);
    s.screen = 2;
    s.status.peers = {peer(1)};
    s.chosen_file = "/x.epub";
    handle_action(s, action::kRow);
    EXPECT_EQ(s.screen, 2u);
    handle_action(s, action::kPrevious);
    EXPECT_EQ(s.page_start, 0u);
}

TEST(Swipe, OnlyALongVerticalStrokeInTheListBandTurnsThePage) {
    UiState s;
    s.screen = 1;
    struct Case {
        Point down, up;
        std::uint32_t screen_at_press;
        std::optional<std::int32_t> code;
    };
    const std::vector<Case> cases = {
        {{600, 900}, {600, 700}, 1, action::kNext},     {{600, 700}, {600, 900}, 1, action::kPrevious},
        {{600, 339}, {600, 100}, 1, std::nullopt},                                                    // above the band
        {{600, 340}, {600, 600}, 1, action::kPrevious}, {{600, 1450}, {600, 1000}, 1, std::nullopt},  // bottom 230 px
        {{600, 900}, {600, 804}, 1, std::nullopt},                                                    // 96 px
        {{600, 900}, {600, 803}, 1, action::kNext},                                                   // 97 px
        {{600, 900}, {800, 750}, 1, std::nullopt},  // more across than down
        {{63, 900}, {63, 600}, 1, std::nullopt},    // left margin
        {{600, 900}, {600, 600}, 2, std::nullopt},  // another screen at the press
    };
    for (const auto& c : cases)
        EXPECT_EQ(swipe_code(s, c.screen_at_press, c.down, c.up, 1264, 1680), c.code)
            << c.down.x << "," << c.down.y << " -> " << c.up.x << "," << c.up.y;
    s.screen = 0;
    EXPECT_EQ(swipe_code(s, 0, {600, 900}, {600, 600}, 1264, 1680), std::nullopt);
    s.screen = 2;
    s.status.request_pending = 1;
    EXPECT_EQ(swipe_code(s, 2, {600, 900}, {600, 600}, 1264, 1680), std::nullopt);
}

TEST(Sleep, IdleMinutesAndTheCoverSwitch) {
    EXPECT_EQ(idle_seconds_of("idle_minutes = 15\n"), 900u);
    EXPECT_EQ(idle_seconds_of("# x\nother=1\nidle_minutes=+5\nidle_minutes=7\n"), 300u);
    EXPECT_EQ(idle_seconds_of("idle_minutes=0"), 0u);
    EXPECT_EQ(idle_seconds_of("idle_minutes=abc\nidle_minutes=5"), std::nullopt);
    EXPECT_EQ(idle_seconds_of("idle_minutes=-5"), std::nullopt);
    EXPECT_EQ(idle_seconds_of("idle_minutes=+"), std::nullopt);
    EXPECT_EQ(idle_seconds_of("idle_minutes 5\n"), std::nullopt);
    EXPECT_EQ(idle_seconds_of("idle_minutes=18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(idle_seconds_of("idle_minutes=18446744073709551616"), std::nullopt);
    EXPECT_TRUE(has_lid_switch("1\n"));
    EXPECT_TRUE(has_lid_switch("0 +3\n"));
    EXPECT_FALSE(has_lid_switch("1 2\n"));
    EXPECT_FALSE(has_lid_switch("0\n"));
    EXPECT_FALSE(has_lid_switch("x1\n"));
    EXPECT_FALSE(has_lid_switch("11111111111111111\n"));
    EXPECT_FALSE(has_lid_switch(""));
}

TEST(Connection, TheWifiHelpersAddressLine) {
    EXPECT_EQ(wifistatus_address("state\tup\nip\t192.168.1.7\n"), "192.168.1.7");
    EXPECT_EQ(wifistatus_address("ip\tfe80::1\n"), std::nullopt);
    EXPECT_EQ(wifistatus_address("ip\t10.1\n"), std::nullopt);
    EXPECT_EQ(wifistatus_address("ip 10.0.0.1\n"), std::nullopt);
    EXPECT_EQ(wifistatus_address("state\tdown\n"), std::nullopt);
}

TEST(Connection, TheRemarkableNeedsBooksACarrierAndAnAddress) {
    orvell_testing::TempDir d;
    SystemPlaces p;
    p.remarkable_root = d / "root";
    p.wlan_carrier = d / "carrier";
    p.wlan_address = "10.77.0.1";
    const std::string wifi = "Connect to Wi-Fi in Settings, then reopen DozuvUrez.";
    EXPECT_EQ(check_connection(p).reason, "The Books folder is not available.");
    fs::create_directories(d / "root/books");
    EXPECT_EQ(check_connection(p).reason, wifi);  // no carrier file
    orvell_testing::put(d / "carrier", "0\n");
    EXPECT_EQ(check_connection(p).reason, wifi);
    orvell_testing::put(d / "carrier", "1\n");
    auto c = check_connection(p);
    ASSERT_TRUE(c.config) << c.reason;
    EXPECT_EQ(c.config->books, (d / "root/books").string());
    EXPECT_EQ(c.config->data_dir, (d / "root/data/apps/velmar-dozuvurez").string());
    EXPECT_EQ(c.config->ipv4.to_string(), "10.77.0.1");
    EXPECT_EQ(c.config->port, 53317);
    EXPECT_EQ(app_paths(p).power_conf, d / "root/preferences/power.conf");
}

TEST(Connection, TheKoboNeedsTheCardAndTheHelpersAddress) {
    orvell_testing::TempDir d;
    SystemPlaces p;
    p.card = d / "onboard";
    p.mounts = d / "mounts";
    p.wifistatus = d / "wifistatus";
    p.wifistatus_limit = 1s;
    fs::create_directories(p.card);
    auto helper = [&](const std::string& body) {
        orvell_testing::put(p.wifistatus, "#!/bin/sh\n" + body + "\n");
        fs::permissions(p.wifistatus, fs::perms::owner_all);
    };
    EXPECT_NE(check_connection(p).reason.find("mounts"), std::string::npos);  // unreadable table
    orvell_testing::put(p.mounts, "/dev/mmcblk0p3 " + p.card.string() + "/ vfat rw 0 0\n");
    EXPECT_EQ(check_connection(p).reason, "The memory card is not mounted.");
    orvell_testing::put(p.mounts, "/dev/mmcblk0p3 " + p.card.string() + " vfat rw 0 0\n");
    auto missing = check_connection(p);  // no helper
    EXPECT_FALSE(missing.config);
    EXPECT_NE(missing.reason.find("wifistatus"), std::string::npos) << missing.reason;
    helper("echo 'state\tdown'");
    EXPECT_EQ(check_connection(p).reason, "Connect to Wi-Fi in Settings, then reopen DozuvUrez.");
    helper("[ \"$1\" = status ] && printf 'ip\\t192.168.4.20\\n'; exit 3");
    auto ok = check_connection(p);
    ASSERT_TRUE(ok.config) << ok.reason;
    EXPECT_EQ(ok.config->ipv4.to_string(), "192.168.4.20");
    EXPECT_EQ(ok.config->books, (p.card / "books").string());
    EXPECT_EQ(ok.config->data_dir, (p.card / "velmar-linux/dozuvurez").string());
    // A helper that hangs is ended at its limit instead of freezing the app.
    helper("printf 'ip\\t192.168.4.20\\n'; exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    auto hung = check_connection(p);
    // A guard only, inside the 30 s the helper would sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    // What it printed before it hung still counts.
    EXPECT_TRUE(hung.config) << hung.reason;
    // Its output is kept only up to a bound: an address past 64 KiB of
    // noise is never read, and a helper that never stops talking is ended.
    helper("head -c 200000 /dev/zero | tr '\\0' x; printf '\\nip\\t192.168.4.20\\n'");
    EXPECT_EQ(check_connection(p).reason, "Connect to Wi-Fi in Settings, then reopen DozuvUrez.");
    helper("exec yes 'ip\t192.168.4.21'");
    const auto chatty_start = std::chrono::steady_clock::now();
    auto chatty = check_connection(p);
    EXPECT_LT(std::chrono::steady_clock::now() - chatty_start, 20s);  // a guard only: yes never ends
    ASSERT_TRUE(chatty.config) << chatty.reason;
    EXPECT_EQ(chatty.config->ipv4.to_string(), "192.168.4.21");
}

TEST(Connection, AFailedCheckLeavesConnectToWifiWithTheReason) {
    orvell_testing::TempDir d;
    UiState s;
    s.places.remarkable_root = d / "root";
    s.status.title = "anything";
    s.status.ready = 1;
    connect(s);
    EXPECT_FALSE(s.service);
    EXPECT_EQ(s.status.title, "Connect to Wi-Fi");
    EXPECT_EQ(s.status.detail, "The Books folder is not available.");
    EXPECT_FALSE(s.status.ready);
    // Refresh while not ready runs the checks again.
    fs::create_directories(d / "root/books");
    s.places.wlan_carrier = d / "none";
    handle_action(s, action::kRefresh);
    EXPECT_EQ(s.status.detail, "Connect to Wi-Fi in Settings, then reopen DozuvUrez.");
}

// The lists show what a name hides: a peer's alias and the card's folders
// and files, the folder in the title and the chosen file in the hint.
TEST(RenderView, NamesShowTheirHiddenCharacters) {
    orvell_testing::TempDir d;
    d.file("books/Dir\u202E/rtl\u202Eetad.epub", "r");
    UiState s;
    s.root = s.folder = d / "books";
    s.status.ready = 1;
    handle_action(s, action::kSend);
    EXPECT_EQ(titles(render_view(s, 1680)), std::vector<std::string>{"Dir<U+202E>"});
    handle_action(s, action::kRow + 0);
    auto v = render_view(s, 1680);
    EXPECT_EQ(v.page_title, "Dir<U+202E>");
    EXPECT_EQ(titles(v), std::vector<std::string>{"rtl<U+202E>etad.epub"});
    s.status.peers.push_back({"Ph\u200Bone", "fp", "10.0.0.9", 53317, 1});
    handle_action(s, action::kRow + 0);
    ASSERT_EQ(s.screen, 2u);
    v = render_view(s, 1680);
    EXPECT_EQ(v.page_hint, "rtl<U+202E>etad.epub");
    EXPECT_EQ(titles(v), std::vector<std::string>{"Ph<U+200B>one"});
}
