// The date and time, time-zone, Wi-Fi, update and search pages alone, from
// tables of the properties their hosts bind, tapped where a user taps: what
// each shows, where, and which callback each tap raises with what.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QFont>
#include <QQuickItem>

#include "window/rows.h"
#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

using velmar_launcher::ui::NetworkRow;
using velmar_launcher::ui::SavedNetworkRow;
using velmar_launcher::ui::SearchRow;
using velmar_launcher::ui::ZoneRow;
using Networks = velmar_ui::toolkit::RowListOf<NetworkRow>;
using Saved = velmar_ui::toolkit::RowListOf<SavedNetworkRow>;
using Results = velmar_ui::toolkit::RowListOf<SearchRow>;
using Zones = velmar_ui::toolkit::RowListOf<ZoneRow>;

// The variant carries a bare pointer and owns nothing. The tests declare their row list before the
// scene, so that the list is destroyed after the page bound to it; a list declared later would
// leave the page with a dangling pointer during teardown.
QVariant obj(QObject* o) { return QVariant::fromValue(o); }

// An item's box in page coordinates, found by name under `within` (the
// page itself when empty).
QRectF box(const Scene& s, const std::string& name) {
    // A missing item gives a null rectangle instead of a crash, so a wrong name shows up as a
    // failed comparison with a place of 0, 0.
    QQuickItem* it = s.item(name);
    if (!it) return {};
    // The item's own rectangle is mapped, so the offsets of all its parents are included and the
    // result compares directly with tap coordinates.
    return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
}
// Parts such as RowValue carry the same name in several rows, so the search starts under the named
// owner. A null result doubles as "not there": the tests call isNull() on it to check that a tick,
// lock or chevron is absent.
QRectF part(const Scene& s, const std::string& within, const char* name) {
    QQuickItem* owner = s.item(within);
    if (!owner) return {};
    auto* p = owner->findChild<QQuickItem*>(QString::fromUtf8(name));
    if (!p) return {};
    return p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
}
// An invalid variant means that the owner, the part or the property does not exist. Tests that
// only ask for existence use isValid(); toString() on it gives an empty string, so an expected
// empty text cannot tell a missing part from a blank one.
QVariant part_get(const Scene& s, const std::string& within, const char* name, const char* prop) {
    QQuickItem* owner = s.item(within);
    if (!owner) return {};
    auto* p = owner->findChild<QQuickItem*>(QString::fromUtf8(name));
    return p ? p->property(prop) : QVariant();
}
QString text_of(const Scene& s, const std::string& name) { return s.get(name, "text").toString(); }

// ---- Date and time -----------------------------------------------------------

TEST(DateTimePage, RowsShowTheClockTexts) {
    auto s = load_type("DateTimePage", 1264, 1680,
                       {{"date_value", "Not set yet"},
                        {"time_value", "Not set yet"},
                        {"zone_value", "+05:45"},
                        {"zone_caption", "Asia/Kathmandu"},
                        {"notes", QStringList{"One", "Two", "Three"}},
                        {"use_24h", true}});
    ASSERT_TRUE(s);
    // The signals are watched before the first tap, so the empty log further down covers the two
    // passive rows for all four of them.
    for (const char* sig : {"open_zones", "open_set_time", "format_changed", "back"}) s->watch(sig);
    s->process();
    EXPECT_EQ(box(*s, "TimeDateRow"), QRectF(64, 280, 1136, 104));
    // The rows are 104 high and stack without gaps: 280, 384, 488, 592. The format row ends at 696
    // and the notes begin 30 below it.
    EXPECT_EQ(box(*s, "TimeTimeRow").y(), 384);
    EXPECT_EQ(box(*s, "TimeZoneRow").y(), 488);
    EXPECT_EQ(box(*s, "TimeFormatRow").y(), 592);
    EXPECT_EQ(box(*s, "TimeNotes").y(), 726);
    EXPECT_EQ(box(*s, "TimeSetRow").y(), 880);
    EXPECT_EQ(part_get(*s, "TimeDateRow", "RowValue", "text").toString(), "Not set yet");
    EXPECT_EQ(part_get(*s, "TimeZoneRow", "RowValue", "text").toString(), "+05:45");
    EXPECT_EQ(part_get(*s, "TimeZoneRow", "RowSubtitle", "text").toString(), "Asia/Kathmandu");
    EXPECT_EQ(part_get(*s, "TimeSetRow", "RowValue", "font").value<QFont>().pixelSize(), 42);
    // No message was given, so the note must not exist at all; an empty item would also fail here.
    EXPECT_FALSE(s->item("TimeMessage"));

    // The date and time rows take no action; the others raise theirs.
    s->tap(600, 330);
    s->tap(600, 430);
    EXPECT_TRUE(s->log().calls().empty());
    // 540 falls in the zone row, which spans 488 to 592, and 930 in the row that starts at 880.
    s->tap(600, 540);
    s->tap(600, 930);
    EXPECT_EQ(s->log().count("open_zones"), 1);
    EXPECT_EQ(s->log().count("open_set_time"), 1);
}

TEST(DateTimePage, TheSwitchReportsItsNewStateAndShowsTheOwners) {
    // The page is loaded from QML text here so that a handler can keep each reported value in
    // order. The function parameter `on` is the state the signal carries, not one read back from
    // the page.
    auto s = load(
        "DateTimePage { id: p; property var heard: []\n"
        " onFormat_changed: (on) => p.heard = p.heard.concat([on]) }",
        1264, 1680);
    ASSERT_TRUE(s);
    s->process();
    s->tap(600, 640);
    s->tap(600, 640);
    // The switch starts at the default of true, so the first tap reports false and the second
    // true. The second value shows that the row flips its own state: the owner's property never
    // moved between the taps.
    EXPECT_EQ(s->get("heard").toList(), (QVariantList{false, true}));
    EXPECT_TRUE(s->get("use_24h").toBool()) << "the owner's value is the owner's to change";
    // The owner's value shows again in the row.
    s->set("use_24h", false);
    // The row has changed its own state twice by now. The owner's later value must still get
    // through, which it would not if the taps had cut the row loose from the property.
    s->process();
    EXPECT_FALSE(s->get("TimeFormatRow", "checked").toBool());
}

TEST(DateTimePage, TheMessageNoteComesAndGoesWithItsText) {
    auto s = load_type("DateTimePage", 1264, 1680);
    ASSERT_TRUE(s);
    s->set("message", QStringLiteral("date: cannot set date: Operation not permitted"));
    s->process();
    ASSERT_TRUE(s->item("TimeMessage"));
    EXPECT_EQ(box(*s, "TimeMessage").topLeft(), QPointF(64, 1010));
    // Clearing the text has to remove the item, not just blank it, since the check below looks for
    // the item itself.
    s->set("message", QString());
    s->process();
    EXPECT_FALSE(s->item("TimeMessage"));
}

// ---- The time-zone list --------------------------------------------------------

std::vector<ZoneRow> zones(int n) {
    std::vector<ZoneRow> out;
    // Names count from 0 and no row is marked as chosen; a test that needs a tick writes its rows
    // out itself.
    for (int i = 0; i < n; ++i) out.push_back({QStringLiteral("Zone %1").arg(i), QStringLiteral("+01:00"), false});
    return out;
}

// This page is handed only the rows of the page on show, with the page number and the count beside
// them. It does no slicing of its own, unlike the Wi-Fi lists below, which receive the whole list.
TEST(TimeZonePage, NineRowsAPageAndTheBarFromTwoPages) {
    Zones rows;
    auto s = load_type("TimeZonePage", 1264, 1680);
    ASSERT_TRUE(s);
    s->set("rows", obj(&rows));
    s->watch("row_chosen");
    s->watch("paged");
    rows.assign(zones(9));
    s->set("page_count", 1);
    s->process();
    // Nine rows of 136 run from 280 to 1504. They end at x 1143 (64 + 1079), which leaves the
    // strip to the right for the paging bar: a tap at x 1200 meets the bar, one at x 400 a row.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(box(*s, "ZoneRow" + std::to_string(i)), QRectF(64, 280 + 136 * i, 1079, 136));
    EXPECT_FALSE(s->item("ZonePaging"));
    // Ten rows: the session publishes the second page's one row.
    rows.assign(zones(1));
    // One row with a count of two must still bring up the bar, so the bar depends on page_count
    // and not on the number of rows.
    s->set("page_count", 2);
    s->set("page", 1);
    s->process();
    EXPECT_EQ(box(*s, "ZoneRow0").y(), 280);
    ASSERT_TRUE(s->item("ZonePaging"));
    s->tap(1200, 331);  // the bar's up chevron, inside the list's top
    // Pages count from 0: from page 1 the up chevron asks for page 0.
    EXPECT_EQ(s->log().last("paged"), QVariantList{0});
    s->tap(400, 340);
    // The index is the row's place on the page shown. The first row of the second page reports 0,
    // and whoever handles it has to add the rows of the earlier pages.
    EXPECT_EQ(s->log().last("row_chosen"), QVariantList{0});
}

TEST(TimeZonePage, TheChosenRowIsTickedAndTheDetailEndsBeforeTheMark) {
    Zones rows;
    auto s = load_type("TimeZonePage", 1264, 1680);
    ASSERT_TRUE(s);
    s->set("rows", obj(&rows));
    // The rows are assigned after the list was bound, so the page has to follow changes of the
    // list and not just read it once.
    rows.assign({{QStringLiteral("Argentina/Buenos Aires"), QStringLiteral("-03:00"), true},
                 {QStringLiteral("<b>x</b>"), QString(), false},
                 {QStringLiteral("New York"), QString(200, QChar('9')), false}});
    s->process();
    // The mark is centred in the row: 280 + (136 - 48) / 2 = 324. It ends at x 1135, 8 inside the
    // row's right edge at 1143.
    EXPECT_EQ(part(*s, "ZoneRow0", "ZoneCheck"), QRectF(1087, 324, 48, 48));
    EXPECT_TRUE(part(*s, "ZoneRow1", "ZoneCheck").isNull());
    const QRectF detail = part(*s, "ZoneRow0", "ZoneDetail");
    // The detail ends at 1063, 24 before the mark begins at 1087, so a ticked row never draws its
    // offset under the tick.
    EXPECT_DOUBLE_EQ(detail.right(), 64 + 1079 - 80);
    // Plain text keeps a name with tags in it from being parsed as rich text.
    EXPECT_EQ(part_get(*s, "ZoneRow1", "ZoneName", "textFormat").toInt(), Qt::PlainText);
    // Two hundred digits reach the cap of 460 and are cut there, so a long detail cannot push into
    // the name.
    EXPECT_EQ(part(*s, "ZoneRow2", "ZoneDetail").width(), 460);
    EXPECT_TRUE(part_get(*s, "ZoneRow2", "ZoneDetail", "truncated").toBool());
}

// ---- Wi-Fi -------------------------------------------------------------------

TEST(WifiPage, TheStatusLineFollowsItsFourSteps) {
    struct Case {
        QString status;
        bool connected;
        QString name;
        bool enabled;
        QString line;
    };
    // The last case sets everything at once and the status text wins. With an empty status a
    // connection names its network, even when the name is empty, which leaves "Connected to " with
    // its trailing blank.
    const Case cases[] = {
        {{}, false, {}, false, "Wi-Fi is off"},
        {{}, false, {}, true, "Not connected"},
        {{}, true, "Home", true, "Connected to Home"},
        {{}, true, {}, true, "Connected to "},
        {QStringLiteral("Turning Wi-Fi on…"), true, "Home", true, QStringLiteral("Turning Wi-Fi on…")},
    };
    auto s = load_type("WifiPage", 1264, 1680);
    ASSERT_TRUE(s);
    // One scene runs through all the cases, so each sets all four properties; one left out would
    // keep the value of the case before.
    for (const Case& c : cases) {
        s->set("status", c.status);
        s->set("connected", c.connected);
        s->set("network_name", c.name);
        s->set("wifi_enabled", c.enabled);
        s->process();
        EXPECT_EQ(text_of(*s, "WifiStatusLine"), c.line);
        // The mark exists only while the switch is on. The test asks whether the part is there,
        // not what its visible property says.
        EXPECT_EQ(part_get(*s, "WifiSwitchRow", "OptionMark", "visible").isValid(), c.enabled);
    }
    EXPECT_EQ(box(*s, "WifiStatusLine"), QRectF(64, 520, 1136, 100));
}

TEST(WifiPage, TheSwitchFlipsAtOnceAndEachRowReachesItsCallback) {
    auto s = load_type("WifiPage", 1264, 1680, {{"notes", QStringList{"A", "B"}}, {"idle_off_text", "Never"}});
    ASSERT_TRUE(s);
    for (const char* sig : {"switch_toggled", "idle_off_tapped", "open_available", "open_saved"}) s->watch(sig);
    s->process();
    s->tap(600, 440);
    // The switch and the line follow the tap; the owner's state is the
    // owner's until it answers, and the callback carries the new state.
    EXPECT_TRUE(part_get(*s, "WifiSwitchRow", "OptionMark", "visible").isValid());
    // The line goes from "Wi-Fi is off" to "Not connected" while wifi_enabled is still false, so
    // it is worked out from the switch as shown and not from the owner's property.
    EXPECT_EQ(text_of(*s, "WifiStatusLine"), "Not connected");
    EXPECT_FALSE(s->get("wifi_enabled").toBool());
    EXPECT_EQ(s->log().last("switch_toggled"), QVariantList{true});
    // An owner that turns it down moves the switch back.
    s->set("wifi_enabled", true);
    // The property was false all along, and setting false on false is no change, so the switch
    // would not hear of it. Going through true makes the return to false a real change, which
    // overrides the tapped state.
    s->set("wifi_enabled", false);
    s->process();
    EXPECT_FALSE(part_get(*s, "WifiSwitchRow", "OptionMark", "visible").isValid());
    EXPECT_EQ(text_of(*s, "WifiStatusLine"), "Wi-Fi is off");
    s->tap(600, 690);
    s->tap(600, 900);
    s->tap(600, 1000);
    // The whole list of names is compared, so a row that raised a second signal, or another row's,
    // would fail as well.
    EXPECT_EQ(s->log().names(),
              (std::vector<std::string>{"switch_toggled", "idle_off_tapped", "open_available", "open_saved"}));
    EXPECT_EQ(part_get(*s, "WifiIdleRow", "RowValue", "text").toString(), "Never");
    EXPECT_EQ(box(*s, "WifiNotes").y(), 1080);
}

std::vector<NetworkRow> networks(int n) {
    std::vector<NetworkRow> out;
    // Bars run through 0 to 3 and start again, so "Net 8" has 0 bars. The three flags that follow
    // are connected, saved and secured.
    for (int i = 0; i < n; ++i) out.push_back({i % 4, QStringLiteral("Net %1").arg(i), false, false, false});
    return out;
}

TEST(WifiNetworksPage, EightAPageTheNoteByTheListAndTheFootAlwaysOn) {
    Networks rows;
    auto s = load_type("WifiNetworksPage", 1264, 1680);
    ASSERT_TRUE(s);
    s->set("networks", obj(&rows));
    for (const char* sig : {"rescan", "add_network", "network_tapped", "paged"}) s->watch(sig);
    s->set("status", QStringLiteral("Scanning…"));
    s->set("busy", true);
    s->process();
    // With no rows the note stands where the list would begin; a full page moves it down to 1387.
    EXPECT_EQ(box(*s, "WifiJoinNote").y(), 300);
    EXPECT_FALSE(s->item("WifiJoinPaging"));
    // Busy: the foot still answers.
    s->tap(150, 1500);
    s->tap(450, 1500);
    // Only the foot stays live during a request. The buttons in the rows do not answer then, as
    // the last step of the next test checks.
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"rescan", "add_network"}));

    rows.assign(networks(8));
    s->process();
    EXPECT_EQ(box(*s, "WifiJoinNote").y(), 1387);
    // Eight rows fill one page exactly, so the bar must wait for the ninth.
    EXPECT_FALSE(s->item("WifiJoinPaging"));
    EXPECT_EQ(box(*s, "WifiNetworkRow7").y(), 280 + 7 * 140);

    rows.assign(networks(9));
    s->set("busy", false);
    s->set("page", 5);  // past the end: the last page shows
    s->process();
    // Nine rows at eight a page make two pages, so the last index is 1 and a page of 5 is held to
    // it. The owner's own property stays at 5.
    EXPECT_EQ(s->get("shown_page").toInt(), 1);
    ASSERT_TRUE(s->item("WifiJoinPaging"));
    // Rows are named by their index in the whole list, so the single row of the second page is row
    // 8, standing at the top where row 0 was.
    EXPECT_TRUE(s->visible("WifiNetworkRow8"));
    EXPECT_FALSE(s->visible("WifiNetworkRow0"));
    EXPECT_EQ(box(*s, "WifiNetworkRow8").y(), 280);
    // The log still holds the two foot taps from the busy step, which would spoil the comparison
    // below.
    s->log().clear();
    s->tap(980, 350);
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"network_tapped"}));
    // The index counts through the whole list, so the owner can use it as it is, without adding
    // the page.
    EXPECT_EQ(s->log().last("network_tapped"), QVariantList{8});
    // The paging bar asks for a page; the index is the owner's.
    s->tap(1200, 331);
    // The bar counts from the page shown: 1 - 1 = 0. Counting from the owner's 5 would have asked
    // for page 4, which does not exist.
    EXPECT_EQ(s->log().last("paged"), QVariantList{0});
    EXPECT_EQ(s->get("page").toInt(), 5);
    s->set("page", -3);
    s->process();
    EXPECT_EQ(s->get("shown_page").toInt(), 0);
}

TEST(WifiNetworkRow, WordsAndButtonsFollowTheirRules) {
    struct Case {
        const char* what;
        NetworkRow row;
        QString target;
        bool disconnecting;
        QString word, button;
        bool lock;
    };
    // The cases fix which state wins when several hold. A pending join or disconnect comes before
    // the resting words, connected before saved, and saved before secured: "Cafe" is saved and
    // secured and reads "Saved". The lock follows the secured flag alone, whatever the word is.
    const Case cases[] = {
        {"joined now", {3, "Office", false, false, true}, "Office", false, "Connecting...", "Please wait", true},
        {"connected", {2, "Home", true, true, true}, "", false, "Connected", "Disconnect", true},
        {"leaving", {2, "Home", true, true, false}, "", true, "Disconnecting...", "Please wait", false},
        {"saved wins", {1, "Cafe", false, true, true}, "", false, "Saved", "Connect", true},
        {"secured", {0, "Lab", false, false, true}, "", false, "Password required", "Connect", true},
        {"open", {0, "<b>x</b>", false, false, false}, "", false, "Open network", "Connect", false},
    };
    Networks rows;
    auto s = load_type("WifiNetworksPage", 1264, 1680);
    ASSERT_TRUE(s);
    s->set("networks", obj(&rows));
    for (const Case& c : cases) {
        rows.assign({c.row});
        s->set("request_target", c.target);
        s->set("joining_saved", c.disconnecting);
        s->process();
        EXPECT_EQ(part_get(*s, "WifiNetworkRow0", "NetworkStatus", "text").toString(), c.word) << c.what;
        EXPECT_EQ(part_get(*s, "WifiNetworkRow0", "NetworkButtonLabel", "text").toString(), c.button) << c.what;
        // A null rectangle stands for a missing lock, so the check covers its absence as well as
        // its presence.
        EXPECT_EQ(!part(*s, "WifiNetworkRow0", "NetworkLock").isNull(), c.lock) << c.what;
        EXPECT_EQ(part_get(*s, "WifiNetworkRow0", "NetworkSignal", "bars").toInt(), c.row.bars) << c.what;
    }
    // The name is shown as typed, tags and all.
    EXPECT_EQ(part_get(*s, "WifiNetworkRow0", "NetworkName", "text").toString(), "<b>x</b>");
    // This relies on the "open" case being the last in the table: its row, with the tags in the
    // name, is still in the list after the loop.
    EXPECT_EQ(part_get(*s, "WifiNetworkRow0", "NetworkName", "textFormat").toInt(), Qt::PlainText);
    // The button spans 949 to 1143 across and 312 to 388 down, so the tap at 980, 350 below lands
    // on it and would count if the page were not busy.
    EXPECT_EQ(part(*s, "WifiNetworkRow0", "NetworkButton"), QRectF(64 + 885, 280 + 32, 194, 76));
    // While a request runs no button answers.
    s->watch("network_tapped");
    s->set("busy", true);
    s->process();
    s->tap(980, 350);
    EXPECT_EQ(s->log().count("network_tapped"), 0);
}

TEST(WifiEditPage, TenAPageWithSelectAllAndDelete) {
    Saved rows;
    auto s = load_type("WifiEditPage", 1264, 1680, {{"wifi_select_label", "Select all"}});
    ASSERT_TRUE(s);
    s->set("saved_networks", obj(&rows));
    for (const char* sig : {"select_all_clicked", "saved_tapped", "forget_clicked", "paged"}) s->watch(sig);
    s->process();
    ASSERT_TRUE(s->item("WifiEditEmpty"));
    EXPECT_EQ(box(*s, "WifiEditEmpty").y(), 380);
    EXPECT_EQ(box(*s, "WifiSelectAll"), QRectF(64, 264, 1136, 80));
    s->tap(1020, 1460);
    // The delete button reports even with nothing saved; whether there is anything to forget is
    // left to the owner.
    EXPECT_EQ(s->log().count("forget_clicked"), 1);

    // Fills both lists the page takes, with the same names in the same order, and ticks the first
    // `marked` rows. fill(11, 1) gives eleven rows with only row 0 ticked.
    auto fill = [&](int n, int marked) {
        QStringList names;
        std::vector<SavedNetworkRow> out;
        for (int i = 0; i < n; ++i) {
            names << QStringLiteral("Saved %1").arg(i);
            out.push_back({names.back(), i < marked});
        }
        s->set("networks", names);
        rows.assign(std::move(out));
        s->process();
    };
    // Ten rows of 104 from 344 end at 1384 and fill one page; the eleventh in the next step brings
    // the bar.
    fill(10, 0);
    EXPECT_FALSE(s->item("WifiEditEmpty"));
    EXPECT_FALSE(s->item("WifiEditBar"));
    EXPECT_EQ(box(*s, "WifiSavedRow9").y(), 344 + 9 * 104);
    fill(11, 1);
    ASSERT_TRUE(s->item("WifiEditBar"));
    EXPECT_TRUE(s->get("WifiSavedRow0", "checked").toBool());
    s->set("page", 1);
    s->process();
    EXPECT_EQ(box(*s, "WifiSavedRow10").y(), 344);
    EXPECT_FALSE(s->visible("WifiSavedRow0"));
    EXPECT_EQ(s->get("WifiEditBar", "page").toInt(), 1);
    // The bar's pick asks the owner for the page; after the owner took it
    // and moved it back, the same pick again still reaches the owner.
    QMetaObject::invokeMethod(s->item("WifiEditBar"), "paged", Q_ARG(int, 0));
    s->process();
    EXPECT_EQ(s->log().count("paged"), 1);
    EXPECT_EQ(s->log().last("paged"), QVariantList{0});
    // Asking for a page does not turn it. The list stays on page 1 until the owner sets the
    // property.
    EXPECT_EQ(s->get("page").toInt(), 1);
    s->set("page", 0);
    s->process();
    // Here the owner moves to page 0 and back by itself. If the page reported such moves, each
    // answer of the owner would come back to it as a new request.
    s->set("page", 1);
    s->process();
    EXPECT_EQ(s->log().count("paged"), 1) << "the owner's own moves are not asked for";
    QMetaObject::invokeMethod(s->item("WifiEditBar"), "paged", Q_ARG(int, 0));
    s->process();
    // Page 0 was also the last page asked for. A page that reported only a changed wish would drop
    // this second request, and the user's pick would do nothing.
    EXPECT_EQ(s->log().count("paged"), 2);
    EXPECT_EQ(s->log().last("paged"), QVariantList{0});
    s->set("page", 1);
    s->process();
    // A tap ticks at once and names the row in the whole list.
    s->tap(600, 390);
    // Row 10 is the first on the second page and spans 344 to 448, so the tap at 390 meets it. The
    // owner has not answered yet; the tick is the row's own.
    EXPECT_TRUE(s->get("WifiSavedRow10", "checked").toBool());
    EXPECT_EQ(s->log().last("saved_tapped"), QVariantList{10});
    s->tap(600, 300);
    EXPECT_TRUE(s->get("WifiSelectAll", "checked").toBool());
    EXPECT_EQ(s->log().count("select_all_clicked"), 1);
    // The owner's answer decides.
    s->set("wifi_all_selected", true);
    s->process();
    // Through true and back to false, because the property was false before and only a change
    // reaches the tick that the tap set.
    s->set("wifi_all_selected", false);
    s->process();
    EXPECT_FALSE(s->get("WifiSelectAll", "checked").toBool());
    s->set("wifi_panel_status", QStringLiteral("Could not forget Home"));
    s->process();
    EXPECT_EQ(box(*s, "WifiEditNote").y(), 1313);
}

TEST(WifiLoginPage, BothLayoutsPutTheFieldsAndTheFocusInTheirPlaces) {
    for (const bool manual : {true, false}) {
        auto s = load_type("WifiLoginPage", 1264, 1680, {{"manual", manual}, {"network", "Home"}});
        ASSERT_TRUE(s);
        s->process();
        // The name field takes 136 of height in the manual layout and moves all below it: the
        // password from 380 to 516, the show row from 500 to 636, the status from 616 to 752.
        const double shift = manual ? 136 : 0;
        EXPECT_EQ(text_of(*s, "WifiLoginHeading"),
                  manual ? QStringLiteral("Type the name of the network and its password.")
                         : QStringLiteral("The network \"Home\" requires a password."));
        EXPECT_EQ(s->item("WifiLoginName") != nullptr, manual);
        EXPECT_EQ(box(*s, "WifiLoginPassword"), QRectF(64, 380 + shift, 1136, 96));
        EXPECT_EQ(box(*s, "WifiLoginShowRow").y(), 500 + shift);
        // The keyboard starts at the first thing left to type: the name when it is unknown,
        // otherwise the password.
        const std::string focused = manual ? "WifiLoginName" : "WifiLoginPassword";
        QQuickItem* field = s->item(focused);
        ASSERT_TRUE(field);
        // Focus has to be on the inner input that receives the keys; the outer field alone would
        // not take any text.
        auto* input = field->findChild<QQuickItem*>("TextFieldInput");
        ASSERT_TRUE(input);
        EXPECT_TRUE(input->hasActiveFocus()) << manual;
        s->set("wifi_request_shown", true);
        s->process();
        EXPECT_EQ(text_of(*s, "WifiLoginStatus"), "Joining...");
        EXPECT_EQ(box(*s, "WifiLoginStatus").y(), 616 + shift);
        // The request ends before the message is set, and the message then takes the same line
        // that said "Joining...".
        s->set("wifi_request_shown", false);
        s->set("wifi_login_message", QStringLiteral("Check the network name and password."));
        s->process();
        EXPECT_EQ(text_of(*s, "WifiLoginStatus"), "Check the network name and password.");
    }
}

TEST(WifiLoginPage, ThePasswordShowsAsTheMaskUntilShownAndBackAnswers) {
    auto s = load_type("WifiLoginPage", 1264, 1680, {{"network", "Home"}});
    ASSERT_TRUE(s);
    for (const char* sig : {"back", "show_password_clicked", "password_edited"}) s->watch(sig);
    s->process();
    s->set("password", QStringLiteral("päss"));
    s->set("wifi_password_mask", QStringLiteral("••••"));
    s->process();
    EXPECT_EQ(s->get("WifiLoginPassword", "text").toString(), "päss");
    EXPECT_EQ(part_get(*s, "WifiLoginPassword", "TextFieldMask", "text").toString(), "••••");
    // While masked, the input keeps the real text and is drawn fully transparent, with the mask
    // standing in for it. Editing goes on working on the password and not on the dots.
    EXPECT_EQ(part_get(*s, "WifiLoginPassword", "TextFieldInput", "color").value<QColor>().alpha(), 0);
    s->tap(600, 550);
    // The tap only reports. The password stays hidden until the owner sets wifi_show_password in
    // the next step.
    EXPECT_EQ(s->log().count("show_password_clicked"), 1);
    s->set("wifi_show_password", true);
    s->process();
    EXPECT_TRUE(part(*s, "WifiLoginPassword", "TextFieldMask").isNull());
    EXPECT_EQ(part_get(*s, "WifiLoginPassword", "TextFieldInput", "color").value<QColor>().alpha(), 255);
    s->tap(90, 200);  // the header's back
    EXPECT_EQ(s->log().count("back"), 1);
}

// ---- Text field, check row and magnifier ----------------------------------------

std::unique_ptr<Scene> field_scene(const std::string& props) {
    // `props` is pasted into the body of the field as QML, so it must hold bindings parted by
    // semicolons. The field spans x 64 to 1200 and y 50 to 146, the numbers the tests below start
    // from.
    return load(
        "Item { width: 1264; height: 200\n TextField { objectName: \"field\"; x: 64; y: 50; width: 1136; "
        "height: 96; " +
            props + " } }",
        1264, 200);
}

TEST(TextField, TheCaretStaysThreeInsideAndTheTextComesBackToTheStart) {
    auto s = field_scene("focus_on_open: true");
    ASSERT_TRUE(s);
    s->process();
    QQuickItem* input = s->item("TextFieldInput");
    ASSERT_TRUE(input);
    // The text area is inset by 18 on both sides: 1136 - 36 = 1100.
    EXPECT_EQ(box(*s, "TextFieldArea"), QRectF(64 + 18, 50, 1100, 96));
    s->set("field", "text", QString(80, QChar('W')));
    input->setProperty("cursorPosition", 80);
    s->process();
    const double caret = input->property("cursorRectangle").toRectF().x();
    // The text is wider than the area, so the input slides left until the caret stands at 1097.
    // Its x is negative here, and only the sum with the caret's own place is fixed.
    EXPECT_DOUBLE_EQ(input->x() + caret, 1100 - 3);
    input->setProperty("cursorPosition", 0);
    s->process();
    EXPECT_DOUBLE_EQ(input->x(), 0);
    s->set("field", "text", QStringLiteral("WW"));
    s->process();
    // A text that fits must not keep an offset from the long one before it.
    EXPECT_DOUBLE_EQ(input->x(), 0);
}

TEST(TextField, OpenCursorIsAByteOffsetHeldWithinTheText) {
    struct Case {
        int bytes;
        int position;
    };
    // "Café au lait": é is two bytes, so byte 5 is the blank after it.
    const Case cases[] = {{0, 0}, {3, 3}, {4, 3}, {5, 4}, {6, 5}, {99, 12}, {-4, 0}};
    // Bytes 3 and 4 both belong to é, so an offset of 4 falls inside the letter and goes back to
    // its start, position 3. From there on positions trail the bytes by one: 6 gives 5. 99 is held
    // to the length of 12 and -4 to 0.
    for (const Case& c : cases) {
        auto s = field_scene("focus_on_open: true; text: \"Café au lait\"; open_cursor: " + std::to_string(c.bytes));
        ASSERT_TRUE(s);
        s->process();
        EXPECT_EQ(s->get("TextFieldInput", "cursorPosition").toInt(), c.position) << c.bytes;
        // Placing the cursor must not select anything, or the first key typed would replace the
        // text.
        EXPECT_EQ(s->get("TextFieldInput", "selectedText").toString(), QString());
    }
}

TEST(TextField, PlaceholderInsetAndALongMaskShowingItsRightEnd) {
    auto s = field_scene("placeholder: \"Books, apps and settings\"; text_inset: 60");
    ASSERT_TRUE(s);
    s->process();
    // The inset is added on the left only: 18 + 60 = 78, and the width falls from 1100 to 1040.
    EXPECT_EQ(box(*s, "TextFieldArea"), QRectF(64 + 78, 50, 1040, 96));
    ASSERT_TRUE(s->item("TextFieldPlaceholder"));
    EXPECT_EQ(s->get("TextFieldPlaceholder", "font").value<QFont>().pixelSize(), 30);
    s->set("field", "masked", true);
    s->set("field", "mask_text", QString(200, QChar(0x2022)));
    s->set("field", "text", QString(200, QChar('x')));
    s->process();
    EXPECT_FALSE(s->item("TextFieldPlaceholder"));
    const QRectF mask = box(*s, "TextFieldMask");
    // The mask has to be wider than the area first; for a short one the check of its right end
    // would say nothing about scrolling.
    ASSERT_GT(mask.width(), 1040);
    EXPECT_DOUBLE_EQ(mask.right(), 64 + 78 + 1040);
    // A mask with no text behind it is not drawn.
    s->set("field", "text", QString());
    s->process();
    EXPECT_FALSE(s->item("TextFieldMask"));
}

TEST(LabeledField, ATapFlipsTheTickBeforeToggledAndCompactIsEightyHigh) {
    // The handler copies `checked` at the moment toggled is raised. Were the signal raised before
    // the flip, `seen` would stay false.
    auto s = load(
        "Item { width: 1264; height: 200\n LabeledField { objectName: \"row\"; x: 64; y: 10; "
        "label: \"Show password\"\n property bool seen: false\n onToggled: seen = checked } }",
        1264, 200);
    ASSERT_TRUE(s);
    s->process();
    // The box is centred in the normal height: 35 + 34 + 35 = 104.
    EXPECT_EQ(box(*s, "LabeledBox"), QRectF(64 + 14, 10 + 35, 34, 34));
    s->tap(600, 60);
    EXPECT_TRUE(s->get("row", "seen").toBool());
    EXPECT_TRUE(s->item("LabeledTick"));
    s->set("row", "compact", true);
    s->process();
    EXPECT_EQ(box(*s, "row").height(), 80);
    // In the compact row of 80 the box moves to (80 - 34) / 2 = 23, and the divider takes the last
    // line, 79.
    EXPECT_EQ(box(*s, "LabeledBox").y(), 10 + 23);
    EXPECT_EQ(box(*s, "LabeledDivider").y(), 10 + 79);
}

TEST(IcSearch, DrawsItsRingAndHandleInTheSquare) {
    auto s = load("Rectangle { width: 60; height: 60; color: \"white\"\n IcSearch { x: 8; y: 8; size: 44 } }", 60, 60);
    ASSERT_TRUE(s);
    s->render();
    EXPECT_GT(dark_pixels(*s, 8, 8, 44, 44), 60);
    EXPECT_EQ(dark_pixels(*s, 0, 0, 60, 7) + dark_pixels(*s, 0, 53, 60, 7), 0);
    // The middle of the ring is clear.
    EXPECT_EQ(dark_pixels(*s, 24, 24, 6, 6), 0);
}

// ---- Software update --------------------------------------------------------------

struct UpdateCase {
    const char* what;
    QVariantMap props;
    QString status;
    bool progress;
    QString button;  // empty: none
};

TEST(UpdatePage, TheSituationsOfAPackageJobShowTheirBlocks) {
    // A busy job has no button, and its first action is shown in place of the title when there is
    // one. A package already installed goes before one that can be installed: "ready" sets both
    // and offers the restart. A progress text alone is enough to show the progress block.
    const UpdateCase cases[] = {
        {"nothing found",
         {{"update_title", "No update package found"}},
         "No update package found",
         false,
         "Check for updates"},
        {"verifying",
         {{"update_busy", true},
          {"update_title", "Orvell 1.4"},
          {"update_actions", QStringList{"Checking the signature and package files."}}},
         "Checking the signature and package files.",
         true,
         {}},
        {"busy without actions", {{"update_busy", true}, {"update_title", "Orvell 1.4"}}, "Orvell 1.4", true, {}},
        {"ready",
         {{"update_already_installed", true}, {"update_can_install", true}, {"update_title", "Orvell 1.4"}},
         "Orvell 1.4",
         false,
         "Install and restart"},
        {"offer",
         {{"update_can_install", true}, {"update_title", "Orvell 1.5 · Build 9"}},
         "Orvell 1.5 · Build 9",
         false,
         "Download update"},
        {"idle with a progress text", {{"update_progress_text", "100%"}}, "", true, "Check for updates"},
    };
    for (const UpdateCase& c : cases) {
        // Each case gets its own page, because it lists only the properties it cares about and
        // needs the defaults for the rest.
        auto s = load_type("UpdatePage", 1264, 1680, c.props);
        ASSERT_TRUE(s);
        for (const char* sig : {"update_check", "update_apply", "update_install"}) s->watch(sig);
        s->process();
        EXPECT_EQ(text_of(*s, "UpdateStatus"), c.status) << c.what;
        EXPECT_EQ(s->item("UpdateProgress") != nullptr, c.progress) << c.what;
        EXPECT_EQ(s->item("UpdateButton") != nullptr, !c.button.isEmpty()) << c.what;
        // The version line comes and goes with the button, so one flag of the table covers both.
        EXPECT_EQ(s->item("UpdateVersion") != nullptr, !c.button.isEmpty()) << c.what;
        if (c.button.isEmpty()) continue;
        EXPECT_EQ(s->get("UpdateButton", "text").toString(), c.button) << c.what;
        s->tap(632, 1208);
        // The wanted signal is derived from the button's label, which ties what the button says to
        // what it does.
        const std::string want = c.button == "Install and restart" ? "update_install"
                                 : c.button == "Download update"   ? "update_apply"
                                                                   : "update_check";
        EXPECT_EQ(s->log().names(), std::vector<std::string>{want}) << c.what;
    }
}

TEST(UpdatePage, TheFillIsTheBarLessTwelveTimesTheProgress) {
    auto s = load_type("UpdatePage", 1264, 1680, {{"update_busy", true}});
    ASSERT_TRUE(s);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The full width is 1024 - 12 = 1012, so 0.5 gives 506. Values are held to 0 and 1: -1 gives 0
    // and 2 gives 1012. A progress that is not a number comes out as a full bar, not as a width
    // that is itself not a number.
    for (const auto& [p, w] :
         std::vector<std::pair<double, double>>{{0.5, 506}, {0, 0}, {-1, 0}, {2, 1012}, {nan, 1012}}) {
        s->set("update_progress", p);
        s->process();
        EXPECT_DOUBLE_EQ(box(*s, "UpdateFill").width(), w) << p;
    }
    EXPECT_EQ(box(*s, "UpdateBar"), QRectF(120, 750, 1024, 40));
    // No progress text was given, so a busy page falls back to this one.
    EXPECT_EQ(text_of(*s, "UpdateProgressText"), QStringLiteral("Checking…"));
}

TEST(UpdatePage, TheBlocksMoveWithTheStockSection) {
    for (const bool offered : {true, false}) {
        auto s = load_type("UpdatePage", 1264, 1680,
                           {{"stock_updates_script_present", offered},
                            {"stock_updates_state", "On"},
                            {"update_version_note", "Installing restarts Orvell"}});
        ASSERT_TRUE(s);
        s->watch("stock_updates_toggled");
        s->watch("open_add_apps");
        s->process();
        // Without the stock section the blocks spread down into its room, each by its own
        // distance: the message by 110, the button by 120, the last row by 170.
        EXPECT_EQ(box(*s, "UpdateMessage").y(), offered ? 840 : 950);
        EXPECT_EQ(box(*s, "UpdateButton").y(), offered ? 1040 : 1160);
        EXPECT_EQ(box(*s, "UpdateDetail").y(), offered ? 1168 : 1288);
        EXPECT_EQ(box(*s, "UpdateAddAppsRow").y(), offered ? 1230 : 1400);
        EXPECT_EQ(s->item("UpdateStockRow") != nullptr, offered);
        EXPECT_EQ(text_of(*s, "UpdateMessage"), "Installing restarts Orvell");
        if (offered) {
            EXPECT_EQ(box(*s, "UpdateStockNote"), QRectF(64, 1440, 1136, 100));
            // 1400 lies above the stock note, which starts at 1440. In the other layout that same
            // height is where the row for adding apps begins, so each branch taps its own row.
            s->tap(600, 1400);
            EXPECT_EQ(s->log().count("stock_updates_toggled"), 1);
        } else {
            s->tap(600, 1450);
            EXPECT_EQ(s->log().count("open_add_apps"), 1);
        }
    }
}

TEST(UpdatePage, BackStaysWhileAJobCanStopAndGoesWhileInstalling) {
    struct Case {
        bool busy;
        const char* label;
        bool back;
    };
    // The three busy cases differ in nothing but the label, so the page tells an installation from
    // the jobs that can stop by that text. A change to the wording of the label has to be made in
    // the page's rule as well.
    const Case cases[] = {{false, "UPDATE ORVELL", true},
                          {true, "CHECKING FOR UPDATES", true},
                          {true, "DOWNLOADING UPDATE", true},
                          {true, "INSTALLING ORVELL", false}};
    for (const Case& c : cases) {
        auto s = load_type("UpdatePage", 1264, 1680, {{"update_busy", c.busy}, {"update_progress_label", c.label}});
        ASSERT_TRUE(s);
        s->watch("back");
        s->process();
        s->tap(90, 200);
        EXPECT_EQ(s->log().count("back"), c.back ? 1 : 0) << c.label;
        // The whole header goes, not only its answer to the tap, so no dead back control stays on
        // screen.
        EXPECT_EQ(s->visible("PageFrameHeader"), c.back) << c.label;
    }
}

TEST(UpdatePage, DarkModeSwapsPaperAndInkAndLightensTheGreys) {
    auto s = load_type("UpdatePage", 1264, 1680, {{"update_progress_text", "40%"}, {"update_progress", 0.4}});
    ASSERT_TRUE(s);
    s->process();
    EXPECT_EQ(s->get("UpdateFill", "color").value<QColor>(), QColor("#000000"));
    EXPECT_EQ(s->get("UpdateVersion", "color").value<QColor>(), QColor("#6E6E6E"));
    // The page is already loaded, so its colours have to follow the switch live; colours read once
    // at creation would fail the checks below.
    DarkMode dark;
    s->process();
    EXPECT_EQ(s->get("UpdateFill", "color").value<QColor>(), QColor("#FFFFFF"));
    EXPECT_EQ(s->get("UpdateBar", "color").value<QColor>(), QColor("#000000"));
    // The grey is mirrored rather than kept: 110 becomes 145, and the two add up to 255.
    EXPECT_EQ(s->get("UpdateVersion", "color").value<QColor>(), QColor("#919191"));
    s->render();
    // The page's ground is black, the bar's fill white.
    EXPECT_LT(s->grey(20, 1000), 20);
    // The fill begins 6 inside the bar, at x 126, and is 0.4 * 1012, about 405, wide. The point at
    // 226, 770 therefore lies well within it, halfway down the bar.
    EXPECT_GT(s->grey(120 + 6 + 100, 750 + 20), 235);
}

// ---- Search ------------------------------------------------------------------------

TEST(SearchPage, RowsStandWhereTheSessionPutThemAndHeadingsAreBare) {
    Results rows;
    auto s = load_type("SearchPage", 1264, 1680);
    ASSERT_TRUE(s);
    s->set("search_rows", obj(&rows));
    s->watch("search_result_chosen");
    s->watch("back");
    // Each row brings its own y, and the page puts it there without stacking anything itself. The
    // numbers fit together because a heading is 50 high and a result 104: 440 + 50 = 490, + 104 =
    // 594, + 50 = 644. The last row ends at 748, and the status is placed below it at 756.
    rows.assign({{QStringLiteral("Books"), {}, 440, -1, true},
                 {QStringLiteral("<b>x</b>"), QStringLiteral("Author"), 490, 0, false},
                 {QStringLiteral("Settings"), {}, 594, -1, true},
                 {QStringLiteral("Wi-Fi"), {}, 644, 1, false}});
    s->set("search_status", QStringLiteral("2 more not shown"));
    s->set("search_status_y", 756);
    s->process();
    EXPECT_EQ(box(*s, "SearchRow0"), QRectF(64, 440, 1136, 50));
    EXPECT_EQ(box(*s, "SearchRow1"), QRectF(64, 490, 1136, 104));
    // A heading is told from a result that merely has no detail: neither shows a detail line here,
    // but only the result keeps its chevron.
    EXPECT_TRUE(part(*s, "SearchRow0", "SearchRowChevron").isNull());
    EXPECT_TRUE(part(*s, "SearchRow0", "SearchRowRule").isNull());
    EXPECT_EQ(part(*s, "SearchRow1", "SearchRowDetail").y(), 490 + 58);
    EXPECT_TRUE(part(*s, "SearchRow3", "SearchRowDetail").isNull());
    EXPECT_FALSE(part(*s, "SearchRow3", "SearchRowChevron").isNull());
    EXPECT_EQ(part_get(*s, "SearchRow1", "SearchRowTitle", "text").toString(), "<b>x</b>");
    EXPECT_EQ(part_get(*s, "SearchRow1", "SearchRowTitle", "textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(box(*s, "SearchStatus").y(), 756);
    EXPECT_EQ(box(*s, "SearchField"), QRectF(64, 300, 1136, 96));
    // The glyph is centred in the field's height: 300 + (96 - 44) / 2 = 326.
    EXPECT_EQ(box(*s, "SearchGlyph"), QRectF(88, 326, 44, 44));
    // The input has the keyboard as soon as the page opens, without a tap on the field.
    EXPECT_TRUE(s->get("TextFieldInput", "activeFocus").toBool());
    s->tap(600, 540);
    s->tap(600, 460);
    EXPECT_EQ(s->log().count("search_result_chosen"), 2);
    EXPECT_EQ(s->log().last("search_result_chosen"), QVariantList{0});
    s->tap(90, 200);
    EXPECT_EQ(s->log().count("back"), 1);
    s->set("search_status", QString());
    s->process();
    EXPECT_FALSE(s->item("SearchStatus"));
    // A query the owner writes shows in the field.
    s->set("search_query", QStringLiteral("moby"));
    s->process();
    // Nothing was typed in this test, so the text can only have come from the owner's property.
    EXPECT_EQ(s->get("SearchField", "text").toString(), "moby");
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
