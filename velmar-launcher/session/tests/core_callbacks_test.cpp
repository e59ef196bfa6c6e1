// The session's own callbacks and the glue of the apps, Wi-Fi, sharing, USB
// sharing and software pages, raised on the window of a wired session:
// what each changes in the window, in the module states and in the request
// cells, and what it leaves alone when its arguments are out of range.
#include "session_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <thread>

#include <QQuickItem>

#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "standins.h"
#include "dispatch.h"
#include "startup.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace mod = velmar_launcher::modules;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string q(const QString& s) { return s.toStdString(); }

std::vector<std::string> texts(const QStringList& l) {
    std::vector<std::string> out;
    for (const auto& s : l) out.push_back(s.toStdString());
    return out;
}

// The apps page with five apps the test names (the fixture's root has no
// programs), shown from page 0 with every category.
void five_apps(ss::Session& s) {
    auto& apps = s.features.apps->state();
    apps.apps.clear();
    const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
    for (std::uint8_t i = 0; i < 5; ++i)
        apps.apps.push_back({std::string("app:") + names[i], names[i], std::string(names[i]) + " blurb",
                             "1.0 \u00b7 Build 3", velmar_ui::apps::Glyph::Generic, static_cast<std::uint8_t>(i % 3)});
    s.win().invoke_apps_category_chosen(0);
}

struct MenuSeen {
    std::string key;
    float x, y, pointer;
    int side;
    bool from_header;
    std::vector<std::string> labels;
};

MenuSeen menu_of(const velmar_launcher::ui::MainWindow& w) {
    auto* model = w.model();
    MenuSeen m{q(model->get_menu_key()),
               model->get_menu_x(),
               model->get_menu_y(),
               model->get_menu_pointer_x(),
               model->get_menu_pointer_side(),
               model->get_menu_from_header(),
               {}};
    const auto* rows =
        static_cast<velmar_ui::toolkit::RowListOf<velmar_launcher::ui::MenuEntry>*>(model->get_menu_rows());
    for (const auto& r : rows->rows()) m.labels.push_back(q(r.label));
    return m;
}

TEST(CoreCallbacks, HomeCardsTerminalBackAndTheWifiNotice) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();

    // The weather card: its setup before a place is chosen, its page after;
    // both return to Home.
    w.set_weather_return_page(QStringLiteral("appearance"));
    w.set_weather_configured(false);
    w.invoke_open_card(QStringLiteral("weather"));
    EXPECT_EQ(q(w.model()->get_current_page()), "weather-setup");
    EXPECT_EQ(q(w.model()->get_weather_return_page()), "home");
    w.set_weather_configured(true);
    w.invoke_open_card(QStringLiteral("weather"));
    EXPECT_EQ(q(w.model()->get_current_page()), "weather");

    // The statistics card starts the statistics app when there is one.
    s.features.apps->state().apps.clear();
    w.invoke_open_card(QStringLiteral("stats"));
    EXPECT_EQ(s.requests->app_open_request, -1);
    s.features.apps->state().apps.push_back({"page:terminal", "Terminal", "", "Built in", {}, 3});
    s.features.apps->state().apps.push_back({"velmar-stats", "Reading stats", "", "Built in", {}, 0});
    w.invoke_open_card(QStringLiteral("stats"));
    EXPECT_EQ(s.requests->app_open_request, 1);
    s.requests->app_open_request = -1;
    w.invoke_open_card(QStringLiteral("library"));
    EXPECT_EQ(s.requests->app_open_request, -1);

    // The terminal goes back to the page it was opened from, panel closed.
    s.features.terminal->opened_from("search");
    w.set_current_page(QStringLiteral("terminal"));
    w.set_open_panel(QStringLiteral("wifi"));
    w.invoke_leave_terminal();
    EXPECT_EQ(q(w.model()->get_current_page()), "search");
    EXPECT_EQ(q(w.model()->get_open_panel()), "");
    w.invoke_terminal_restart();
    EXPECT_TRUE(s.features.terminal->restart_asked());

    // The Wi-Fi page's notes are the session's own, not the window's
    // defaults, after the feature wrote its view.
    ASSERT_EQ(w.model()->get_wifi_notes().size(), 3);
    EXPECT_EQ(w.model()->get_wifi_notes()[2], QStringLiteral("The reMarkable system manages the radio during sleep."));
    EXPECT_EQ(q(w.model()->get_wifi_idle_off_text()), "Never (development)");

    // The Wi-Fi power-saving notice.
    w.set_open_panel(QStringLiteral("wifi"));
    w.invoke_open_wifi_power_saving();
    EXPECT_EQ(q(w.model()->get_current_page()), "device-notice");
    EXPECT_EQ(q(w.model()->get_open_panel()), "");
    EXPECT_EQ(q(w.model()->get_device_notice_title()), "Wi-Fi power saving");
    EXPECT_EQ(q(w.model()->get_device_notice_return_page()), "wifi");
    EXPECT_EQ(q(w.model()->get_device_notice_detail()),
              "Automatic Wi-Fi idle shutoff is not enabled in this development session.\n\nThe Wi-Fi switch works "
              "normally. Turning it off also closes the development connection.");
}

TEST(CoreCallbacks, PowerTimersAndTheStockUpdatesSwitch) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();

    // A choice that is not on the list is refused on the page.
    w.invoke_sleep_after_chosen(QStringLiteral("7 hours"));
    EXPECT_TRUE(q(w.model()->get_power_note()).starts_with("Could not update the timer: "))
        << q(w.model()->get_power_note());

    // The switch saves through its script on a worker: "Saving…" at once,
    // a second tap while it runs is ignored.
    auto& stock = s.features.updates->stock_updates();
    w.invoke_stock_updates_toggled();
    EXPECT_EQ(q(w.model()->get_stock_updates_state()), "Saving\u2026");
    ASSERT_TRUE(stock.job.has_value());
    w.invoke_stock_updates_toggled();
    EXPECT_TRUE(stock.job.has_value());
    // The page keys as no loop turn has read them.
    velmar_launcher::modules::Navigation nav;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !stock.job; },
        [&] {
            s.features.updates->poll(nav, false);
            std::this_thread::sleep_for(10ms);
        });
    EXPECT_FALSE(stock.job.has_value());
    // The answer reaches the window with the loop's poll.
    EXPECT_NE(q(w.model()->get_stock_updates_state()), "Saving\u2026");
}

TEST(AppsCallbacks, TilesPagesAndCategories) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    five_apps(s);
    ASSERT_EQ(s.features.apps->state().shown.size(), 5u);

    struct Row {
        int tile;
        std::int64_t request;
    };
    for (const Row& r : {Row{0, 0}, Row{4, 4}, Row{5, -1}, Row{-1, -1}}) {
        s.requests->app_open_request = -1;
        w.invoke_app_chosen(r.tile);
        EXPECT_EQ(s.requests->app_open_request, r.request) << "tile " << r.tile;
    }

    // Categories: 1 to 4 filter, 0 shows all from page 0, anything else
    // changes nothing.
    w.invoke_apps_category_chosen(3);  // Games: Charlie only
    EXPECT_EQ(s.features.apps->state().filter, 2);
    EXPECT_EQ(s.features.apps->state().shown, (std::vector<std::size_t>{2}));
    for (int bad : {5, -1}) {
        w.invoke_apps_category_chosen(bad);
        EXPECT_EQ(s.features.apps->state().filter, 2) << bad;
        EXPECT_EQ(s.features.apps->state().shown, (std::vector<std::size_t>{2})) << bad;
    }
    w.invoke_apps_category_chosen(0);
    EXPECT_EQ(s.features.apps->state().filter, velmar_ui::apps::kAll);
    EXPECT_EQ(s.features.apps->state().shown.size(), 5u);
    w.invoke_apps_paged(-3);
    EXPECT_EQ(s.features.apps->state().page, 0);
    EXPECT_EQ(w.model()->get_apps_page(), 0);
}

TEST(AppsCallbacks, MenusOpenWhereThePageWantsThem) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    five_apps(s);

    // Sort: under its button, the pointer kept 20 from the corner.
    w.invoke_open_apps_sort_menu();
    auto m = menu_of(w);
    EXPECT_EQ(m.key, "sort");
    EXPECT_EQ(m.x, 67);
    EXPECT_EQ(m.y, 327);
    EXPECT_EQ(m.pointer, std::clamp(w.model()->get_sort_button_width() / 2.0f, 20.0f, 360.0f));
    EXPECT_TRUE(m.from_header);
    EXPECT_EQ(m.labels, (std::vector<std::string>{"Name"}));

    // Overflow at 781 (pointer 376); its second entry opens the style menu
    // at 771 (pointer 386), from the header.
    w.invoke_open_apps_menu();
    m = menu_of(w);
    EXPECT_EQ(m.key, "over");
    EXPECT_EQ(m.x, 781);
    EXPECT_EQ(m.pointer, 376);
    EXPECT_FALSE(m.from_header);
    EXPECT_EQ(m.labels, (std::vector<std::string>{"Add apps", "Tile style"}));
    w.invoke_menu_entry_chosen(1);
    m = menu_of(w);
    EXPECT_EQ(m.key, "style");
    EXPECT_EQ(m.x, 771);
    EXPECT_EQ(m.pointer, 386);
    EXPECT_TRUE(m.from_header);
    ASSERT_EQ(m.labels.size(), 4u);

    // A style chosen reaches the appearance callback and closes the menu;
    // so does an entry that does nothing.
    w.invoke_menu_entry_chosen(2);
    EXPECT_EQ(q(w.model()->get_menu_key()), "");
    EXPECT_EQ(s.features.preferences->prefs.app_tiles, *orvell_records::prefs::TileStyle::from_label("Bold glyph"));
    w.invoke_open_apps_menu();
    w.invoke_menu_entry_chosen(7);
    EXPECT_EQ(q(w.model()->get_menu_key()), "");

    // "Add apps" opens the Add apps page through its own callback.
    w.invoke_open_apps_menu();
    w.invoke_menu_entry_chosen(0);
    EXPECT_EQ(q(w.model()->get_current_page()), "addapps");

    // A tile's menu: left of the anchor at 689, top 374.5, pointer 100.
    w.invoke_open_app_tile_menu(9);
    EXPECT_EQ(q(w.model()->get_menu_key()), "");
    w.invoke_open_app_tile_menu(0);
    m = menu_of(w);
    EXPECT_EQ(m.key, "row");
    EXPECT_EQ(m.x, 689);
    EXPECT_EQ(m.y, 374.5);
    EXPECT_EQ(m.pointer, 100);
    EXPECT_EQ(m.side, 3);
    EXPECT_EQ(m.labels, (std::vector<std::string>{"Open", "Details"}));
    EXPECT_EQ(velmar_launcher::features::apps::tile_menu_placement(4).y, 1344.5f);
    EXPECT_EQ(velmar_launcher::features::apps::tile_menu_placement(5).y, 1353.0f);
    EXPECT_EQ(velmar_launcher::features::apps::tile_menu_placement(5).pointer_offset, 180.0f);

    // Details, then open from the sheet: the same app "Open" starts.
    w.invoke_open_app_tile_menu(2);
    w.invoke_menu_entry_chosen(1);
    EXPECT_EQ(q(w.model()->get_menu_key()), "");
    EXPECT_EQ(q(w.model()->get_app_details_id()), "Charlie");
    EXPECT_EQ(q(w.model()->get_app_details_title()), "Charlie blurb");
    EXPECT_EQ(q(w.model()->get_app_details_tab()), "synopsis");
    EXPECT_EQ(texts(w.model()->get_app_details_facts()), (std::vector<std::string>{"Category", "Installation"}));
    EXPECT_EQ(texts(w.model()->get_app_details_more()), (std::vector<std::string>{"GAMES", "1.0 \u00b7 Build 3"}));
    w.invoke_app_details_tab_chosen(QStringLiteral("details"));
    EXPECT_EQ(q(w.model()->get_app_details_tab()), "details");
    w.invoke_open_app_from_details();
    EXPECT_EQ(q(w.model()->get_app_details_id()), "");
    EXPECT_EQ(s.requests->app_open_request, 2);
    s.requests->app_open_request = -1;
    w.invoke_open_app_tile_menu(2);
    w.invoke_menu_entry_chosen(0);
    EXPECT_EQ(s.requests->app_open_request, 2);
    w.invoke_open_apps_menu();
    w.invoke_close_menu();
    EXPECT_EQ(q(w.model()->get_menu_key()), "");
}

TEST(WifiCallbacks, LoginFormAndSavedNetworks) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    auto& net = s.features.network->state();

    w.invoke_wifi_join_other();
    EXPECT_EQ(q(w.model()->get_current_page()), "wifi-login");
    EXPECT_EQ(q(w.model()->get_wifi_login_network()), "");
    EXPECT_TRUE(w.model()->get_wifi_login_hidden());
    EXPECT_FALSE(w.model()->get_wifi_show_password());

    // Three characters, one of them two bytes: three bullets.
    w.invoke_wifi_password_edited(QStringLiteral("a\u00e9b"));
    EXPECT_EQ(q(w.model()->get_wifi_password_mask()), "\u2022\u2022\u2022");
    w.invoke_wifi_show_password_toggled();
    EXPECT_TRUE(w.model()->get_wifi_show_password());

    // Names of 0 or 33 bytes, or a line break in the password, are refused
    // on the page; nothing is sent.
    struct Login {
        std::string name, password;
        bool refused;
    };
    for (const Login& l : {Login{"", "pw", true}, Login{std::string(33, 'n'), "pw", true},
                           Login{"Home", "pw\nradio wifi off", true}, Login{std::string(32, 'n'), "pw", false}}) {
        w.invoke_wifi_join_other();  // a fresh page: no message left from the case before
        net.pending.reset();
        const bool was_running = net.running();
        w.invoke_wifi_login_submitted(QString::fromStdString(l.name), QString::fromStdString(l.password));
        EXPECT_EQ(q(w.model()->get_wifi_login_message()) == "Check the network name and password.", l.refused)
            << l.name;
        if (l.refused) {
            EXPECT_FALSE(net.pending.has_value()) << l.name;
        } else if (was_running) {
            // Behind the refresh: the password waits in the request, for
            // nmcli's standard input.
            ASSERT_TRUE(net.pending.has_value());
            const auto* connect = std::get_if<velmar_launcher::features::network::Connect>(&*net.pending);
            ASSERT_NE(connect, nullptr);
            EXPECT_EQ(connect->ssid, l.name);
            EXPECT_EQ(connect->password, std::optional<std::string>("pw"));
            EXPECT_TRUE(connect->hidden);
        } else {
            EXPECT_TRUE(net.running());
        }
    }
    w.invoke_wifi_login_back();
    EXPECT_EQ(q(w.model()->get_current_page()), "wifi-join");
    EXPECT_EQ(q(w.model()->get_wifi_password()), "");

    // The edit page: ticks, select all twice, forget what is ticked.
    w.invoke_open_wifi_edit();
    EXPECT_EQ(q(w.model()->get_current_page()), "wifi-edit");
    net.saved = {{"u1", "Home"}, {"u2", "Office"}, {"u3", "Cafe"}};
    w.invoke_wifi_saved_toggled(1);
    EXPECT_EQ(net.selection, (std::set<std::string>{"u2"}));
    w.invoke_wifi_saved_toggled(1);
    EXPECT_TRUE(net.selection.empty());
    w.invoke_wifi_saved_toggled(3);
    w.invoke_wifi_saved_toggled(-1);
    EXPECT_TRUE(net.selection.empty());
    w.invoke_wifi_select_all();
    EXPECT_EQ(net.selection.size(), 3u);
    EXPECT_TRUE(w.model()->get_wifi_all_selected());
    EXPECT_EQ(q(w.model()->get_wifi_select_label()), "Deselect all");
    w.invoke_wifi_select_all();
    EXPECT_TRUE(net.selection.empty());
    w.invoke_wifi_saved_toggled(0);
    w.invoke_wifi_saved_toggled(2);
    w.invoke_wifi_marked_confirmed();
    EXPECT_TRUE(net.selection.empty());
    // Behind the refresh still running, the request waits with the ticked
    // identifiers in order; otherwise it runs at once.
    if (net.pending) {
        const auto* forget = std::get_if<velmar_launcher::features::network::Forget>(&*net.pending);
        ASSERT_NE(forget, nullptr);
        EXPECT_EQ(forget->uuids, (std::vector<std::string>{"u1", "u3"}));
    } else {
        EXPECT_TRUE(net.running());
    }
}

// A helper stand-in that keeps its state in a file beside it and records
// every verb it is run with.
fs::path usb_helper(const fs::path& root) {
    const fs::path dir = root / "bin";
    fs::create_directories(dir);
    orvell_testing::put(dir / "usb.state", "server\tstopped\nwifi\tup\n");
    return standins::script(
        dir / "slate-usb-share",
        "echo \"$1\" >> '" + (dir / "usb.verbs").string() +
            "'\n"
            "case \"$1\" in\n"
            "status) cat '" +
            (dir / "usb.state").string() +
            "' ;;\n"
            "start) printf 'server\\trunning\\nwifi\\tup\\nip\\t10.11.99.1\\nurl\\thttp://10.11.99.1\\n' > '" +
            (dir / "usb.state").string() +
            "'; echo Sharing started. ;;\n"
            "stop) printf 'server\\tstopped\\nwifi\\tup\\n' > '" +
            (dir / "usb.state").string() +
            "' ;;\n"
            "esac\n");
}

void settle_usb(ss::Session& s) {
    velmar_launcher::modules::Navigation nav;
    s.features.usb_share->poll(nav, true);
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return !s.features.usb_share->state().running(); },
        [&] {
            std::this_thread::sleep_for(10ms);
            s.features.usb_share->poll(nav, true);
        }))
        << "the sharing never ended";
}

TEST(SharingCallbacks, UsbSharingRunsOneRequestAtATime) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    usb_helper(s.root);
    s.features.usb_share->state().helper = s.root / "bin/slate-usb-share";
    const auto verbs = [&] { return orvell_testing::slurp(s.root / "bin/usb.verbs"); };

    w.invoke_open_usb_share();
    EXPECT_EQ(q(w.model()->get_current_page()), "usb-share");
    EXPECT_EQ(texts(w.model()->get_usb_share_notes()), (std::vector<std::string>{"Checking the USB connection."}));
    // A toggle while the status runs sends nothing more.
    w.invoke_usb_share_toggled();
    settle_usb(s);
    EXPECT_EQ(verbs(), "status\n");
    EXPECT_FALSE(w.model()->get_usb_share_running());
    EXPECT_EQ(texts(w.model()->get_usb_share_notes()).front(),
              "Turn on Share books to transfer files through your computer's browser.");

    // A start is followed by a status on the same pass.
    w.invoke_usb_share_toggled();
    settle_usb(s);
    settle_usb(s);
    EXPECT_EQ(verbs(), "status\nstart\nstatus\n");
    EXPECT_TRUE(w.model()->get_usb_share_running());
    EXPECT_EQ(q(w.model()->get_usb_share_address()), "http://10.11.99.1");
    EXPECT_EQ(texts(w.model()->get_usb_share_notes()).front(),
              "Open this address in a browser on the computer connected by USB.");

    // Nothing installed: the absent note.
    auto other = velmar_launcher::features::usb_share::UsbShare::load(s.root / "nowhere");
    velmar_launcher::features::usb_share::UsbShareView view;
    other->request(velmar_launcher::HelperRequest::Status);
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return !other->running(); },
        [&] {
            other->poll({}, view, true);
            std::this_thread::sleep_for(10ms);
        }))
        << "the helper never answered";
    EXPECT_FALSE(view.usb_share_message.empty());
}

TEST(SharingCallbacks, SharingPageAsksBothHelpers) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    fs::create_directories(s.root / "bin");
    for (const char* name : {"slate-share", "slate-calibre"})
        standins::script(s.root / "bin" / name,
                         "echo \"$1\" >> '" + (s.root / "bin" / name).string() +
                             ".verbs'\nprintf 'server\\tstopped\\ndaemon\\tstopped\\nwifi\\tup\\n'\n");
    s.features.sharing->state().share_helper = s.root / "bin/slate-share";
    s.features.sharing->state().calibre_helper = s.root / "bin/slate-calibre";
    w.invoke_open_sharing();
    EXPECT_EQ(q(w.model()->get_current_page()), "share");
    // Wi-Fi sharing waits for calibre's run; both are asked once the loop
    // has taken calibre's reply.
    velmar_launcher::modules::Navigation nav;
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            return !(s.features.sharing->state().share_job || s.features.sharing->state().calibre_job ||
                     !fs::exists(s.root / "bin/slate-share.verbs"));
        },
        [&] {
            s.features.sharing->poll(nav, false);
            std::this_thread::sleep_for(10ms);
        }))
        << "the helpers' runs never ended";
    EXPECT_EQ(orvell_testing::slurp(s.root / "bin/slate-calibre.verbs").substr(0, 7), "status\n");
    EXPECT_EQ(orvell_testing::slurp(s.root / "bin/slate-share.verbs").substr(0, 7), "status\n");
}

TEST(SoftwareCallbacks, UpdateAndAddAppsPages) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    const auto& w = f.window();
    EXPECT_TRUE(fs::is_directory(f.root() / "root/books/Updates"));
    EXPECT_EQ(
        texts(w.model()->get_add_apps_notes()),
        (std::vector<std::string>{"Copy signed reMarkable app packages to Books/Updates using USB or Wi-Fi Share."}));
    w.invoke_open_update();
    EXPECT_EQ(q(w.model()->get_current_page()), "update");
    EXPECT_EQ(texts(w.model()->get_add_apps_notes()),
              (std::vector<std::string>{"Copy signed app packages to Books/Updates using USB or Wi-Fi Share."}));
    // No offers: nothing to install, nothing started.
    w.invoke_update_install();
    w.invoke_add_apps_install(-2);
    EXPECT_FALSE(f.session().features.updates->state().job_in_flight());
    w.invoke_open_add_apps();
    EXPECT_EQ(q(w.model()->get_current_page()), "addapps");
    EXPECT_EQ(w.model()->get_add_apps_rows()->count(), 0);

    // The way back is the page the update page was opened from: the
    // settings, Home or the library by the status bar's sync button; opened
    // again from Add apps or from itself, it keeps the first.
    for (const char* from : {"settings", "home", "library"}) {
        w.set_current_page(QString::fromUtf8(from));
        w.invoke_open_update();
        EXPECT_EQ(q(w.model()->get_current_page()), "update") << from;
        EXPECT_EQ(q(w.model()->get_update_return_page()), from);
        w.invoke_open_add_apps();
        w.invoke_open_update();
        EXPECT_EQ(q(w.model()->get_update_return_page()), from);
    }
}

}  // namespace

namespace {

TEST(SetupCallbacks, StepsLabelsAndTheEnd) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    const auto at = [&] {
        return std::tuple(w.get_setup_step(), q(w.get_current_page()), q(w.model()->get_setup_skip_label()),
                          q(w.model()->get_setup_next_label()));
    };

    // Outside the setup the buttons do nothing.
    w.set_current_page(QStringLiteral("settings"));
    w.invoke_setup_next();
    w.invoke_setup_back();
    EXPECT_EQ(at(), std::tuple(-1, std::string("settings"), std::string(""), std::string("")));

    w.set_open_panel(QStringLiteral("wifi"));
    w.set_place_entry_open(true);
    w.invoke_setup_restart();
    EXPECT_EQ(at(), std::tuple(0, std::string("welcome"), std::string("Skip setup"), std::string("Set up")));
    EXPECT_EQ(q(w.get_open_panel()), "");
    EXPECT_FALSE(w.get_place_entry_open());
    w.invoke_setup_back();
    EXPECT_EQ(w.get_setup_step(), 0) << "back on the welcome page stays there";

    // The page switch of a back control steps the setup back too.
    for (const char* page : {"language", "time-zone", "wifi", "setup-layout"}) {
        w.invoke_setup_next();
        EXPECT_EQ(q(w.get_current_page()), page);
    }
    EXPECT_EQ(at(), std::tuple(4, std::string("setup-layout"), std::string("Skip"), std::string("Next")));
    w.invoke_setup_back();
    EXPECT_EQ(at(), std::tuple(3, std::string("wifi"), std::string("Skip"), std::string("Next")));
    w.invoke_setup_skip();
    w.invoke_setup_skip();
    w.invoke_setup_next();
    EXPECT_EQ(at(), std::tuple(6, std::string("transfer"), std::string("Skip"), std::string("Done")));

    // Done ends it: Home, setup-done saved.
    EXPECT_FALSE(s.features.preferences->prefs.setup_done);
    w.invoke_setup_next();
    EXPECT_EQ(at(), std::tuple(-1, std::string("home"), std::string("Skip"), std::string("Done")));
    EXPECT_TRUE(s.features.preferences->prefs.setup_done);
    EXPECT_NE(orvell_testing::slurp(f.root() / "prefs/home.conf").find("setup-done"), std::string::npos);

    // "Skip setup" on the welcome page and "Skip" on the last step end it too.
    for (int steps : {0, 6}) {
        s.features.preferences->prefs.setup_done = false;
        w.invoke_setup_restart();
        for (int i = 0; i < steps; ++i) w.invoke_setup_next();
        w.invoke_setup_skip();
        EXPECT_EQ(w.get_setup_step(), -1) << steps;
        EXPECT_EQ(q(w.get_current_page()), "home") << steps;
        EXPECT_TRUE(s.features.preferences->prefs.setup_done) << steps;
    }
}

TEST(SetupCallbacks, TheTimeZoneStepOpensItsList) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    const auto& w = f.window();
    bool opened = false;
    w.on_open_time_zones([&] { opened = true; });
    w.invoke_setup_restart();
    w.invoke_setup_next();
    EXPECT_FALSE(opened);
    w.invoke_setup_next();
    EXPECT_TRUE(opened);
    EXPECT_EQ(q(w.get_current_page()), "time-zone");
}

TEST(SetupCallbacks, PageTurnsOfTheSettingsPages) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    const auto& w = f.window();
    const auto* m = w.model();

    w.set_current_page(QStringLiteral("device"));
    std::vector<int> pages;
    for (int d : {1, 1, 1, -1, -1, -1}) {
        ss::turn_settings_page(w, d);
        pages.push_back(m->get_device_page());
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 2, 1, 0, 0}));

    // Nothing while a panel is open.
    w.set_open_panel(QStringLiteral("wifi"));
    ss::turn_settings_page(w, 1);
    EXPECT_EQ(m->get_device_page(), 0);
    w.set_open_panel({});

    // The power page has two halves; not while a choice list is open.
    w.set_current_page(QStringLiteral("power"));
    ss::turn_settings_page(w, 1);
    EXPECT_EQ(m->get_power_page(), 1);
    ss::turn_settings_page(w, 5);
    EXPECT_EQ(m->get_power_page(), 1);
    w.set_power_open_choice(QStringLiteral("sleep"));
    ss::turn_settings_page(w, -1);
    EXPECT_EQ(m->get_power_page(), 1);
    w.set_power_open_choice({});
    ss::turn_settings_page(w, -1);
    EXPECT_EQ(m->get_power_page(), 0);

    // An empty Wi-Fi list keeps page 0.
    w.set_current_page(QStringLiteral("wifi-join"));
    ss::turn_settings_page(w, 1);
    EXPECT_EQ(m->get_wifi_join_page(), 0);
}

}  // namespace

namespace {

TEST(DevicePage, TheSerialIsRevealedOnlyWhileThePageShows) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    ASSERT_TRUE(s.features.device);
    auto& device = *s.features.device;
    EXPECT_EQ(q(w.model()->get_device_serial()), "Unavailable");
    // Before the serial is known a tap changes nothing.
    w.invoke_device_serial_tapped();
    EXPECT_EQ(q(w.model()->get_device_serial()), "Unavailable");

    device.state().serial = "RM110-123-45678";
    w.set_current_page(QStringLiteral("device"));
    device.poll();
    const std::string masked = "RM110-1\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
    EXPECT_EQ(q(w.model()->get_device_serial()), masked);
    w.invoke_device_serial_tapped();
    EXPECT_EQ(q(w.model()->get_device_serial()), "RM110-123-45678");
    device.poll();
    EXPECT_EQ(q(w.model()->get_device_serial()), "RM110-123-45678");
    w.invoke_device_serial_tapped();
    EXPECT_EQ(q(w.model()->get_device_serial()), masked);
    w.invoke_device_serial_tapped();
    // Away and back: masked again.
    w.set_current_page(QStringLiteral("settings"));
    device.poll();
    w.set_current_page(QStringLiteral("device"));
    device.poll();
    EXPECT_EQ(q(w.model()->get_device_serial()), masked);

    // The static facts, against this machine's kernel.
    EXPECT_EQ(q(w.model()->get_storage_label()), "Storage used");
    EXPECT_EQ(q(w.model()->get_books_folder()), "orvell-dev/books");
    const std::string release = orvell_testing::slurp("/proc/sys/kernel/osrelease");
    EXPECT_EQ(q(w.model()->get_linux_version()) + "\n", release);
    EXPECT_EQ(q(w.model()->get_runtime_version()), "1.0.1");
}

}  // namespace

namespace {

TEST(CoreCallbacks, AnOnScreenKeyTypesIntoTheFocusedField) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    w.set_current_page(QStringLiteral("weather-setup"));
    w.invoke_open_place_entry();
    f.settle();
    // The field holds what is typed (its accept carries it).
    const auto typed = [&] {
        const QQuickItem* field = w.root()->findChild<QQuickItem*>(QStringLiteral("EntryField"));
        return field ? field->property("text").toString() : QStringLiteral("(no field)");
    };
    ASSERT_FALSE(s.features.keyboard->layout().keyboard_rows.empty());
    const auto& row = s.features.keyboard->layout().keyboard_rows[0];
    ASSERT_FALSE(row.keys.empty());
    const std::string letter = row.keys[0].text;
    w.invoke_keyboard_key_tapped(-1);
    w.invoke_keyboard_key_tapped(static_cast<int>(row.first));
    w.invoke_keyboard_key_tapped(static_cast<int>(row.first));
    f.settle();
    EXPECT_EQ(q(typed()), letter + letter);

    // Backspace: the special character reaches the field as its key.
    velmar_ui::keyboard::Typed back;
    back.text = QString(QChar(0x08)).toStdString();
    ss::type_into(s.platform->host(), back);
    f.settle();
    EXPECT_EQ(q(typed()), letter);
}

}  // namespace
