// The developer access, reading progress sync, language, about, weather,
// weather place and terminal pages alone, with their inputs set by the test
// as their hosts would: what each shows where, and what each tap, drag and
// key raises, in which order.
#include <string>
#include <vector>

#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "window/rows.h"
#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

using velmar_launcher::ui::ForecastDay;
using velmar_launcher::ui::PlaceRow;
using Days = velmar_ui::toolkit::RowListOf<ForecastDay>;
using Places = velmar_ui::toolkit::RowListOf<PlaceRow>;

QString q(const char* s) { return QString::fromUtf8(s); }
// Wraps a plain pointer: the variant does not own the object. The tests therefore declare their
// row lists before the scene, so that the scene is destroyed first and the page does not outlive
// its list.
QVariant obj(QObject* o) { return QVariant::fromValue(o); }

// Flattens the log into one string per call, the signal's name followed by its arguments, such as
// "developer_action remove", so a whole sequence compares as one vector. The log is left as it
// was, so repeated calls see the earlier entries again.
std::vector<std::string> words(const Scene& s) {
    std::vector<std::string> out;
    for (const auto& c : const_cast<Scene&>(s).log().calls()) {
        std::string w = c.name;
        for (const QVariant& a : c.args) w += " " + a.toString().toStdString();
        out.push_back(w);
    }
    return out;
}
// Reads and empties the log in one step, so that the next check sees just what was raised after
// this one. Tests that expect a growing sequence use words() instead.
std::vector<std::string> take_words(Scene& s) {
    auto w = words(s);
    s.log().clear();
    return w;
}
QString title(const Scene& s, const char* row) { return s.get(row, "title").toString(); }
QString text_of(const Scene& s, const char* item) { return s.get(item, "text").toString(); }
// The item's rectangle in scene coordinates, mapped from its own origin through all its parents.
// List rows need this, as their own position is relative to the list's content. A missing item
// gives an empty rectangle, so the comparison fails without a null pointer being followed.
QRectF box(const Scene& s, const std::string& name) {
    QQuickItem* it = s.item(name);
    if (!it) return {};
    return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
}

// ---- Developer access --------------------------------------------------------

TEST(DeveloperAccessPage, RowsAndTextsStandAtTheirPlaces) {
    auto s = load_type("DeveloperAccessPage", 1264, 1680,
                       {{"ssh_status", q("Listening on port 22")},
                        {"ssh_address", q("ssh root@10.11.99.1\nssh root@192.168.1.20")},
                        {"ssh_key_text", q("No key imported through Orvell")},
                        {"ssh_message", q("Use an Ed25519 public key (.pub), never a private key.")}});
    ASSERT_TRUE(s);
    struct Place {
        const char* name;
        double y;
    };
    // The first entry names its type because the loop deduces the element type from it; the others
    // are converted to it. No key is present here, yet the refresh row stands at 1014 and not at
    // 910, where the import row ends (806 + 104): the place of the removal row stays free, so the
    // rows below it do not jump when a key comes or goes.
    for (const Place& p : {Place{"DeveloperConnectionHeading", 318},
                           {"DeveloperServiceRow", 390},
                           {"DeveloperAddress", 510},
                           {"DeveloperKeyHeading", 650},
                           {"DeveloperKeyLine", 735},
                           {"DeveloperImportRow", 806},
                           {"DeveloperRefreshRow", 1014},
                           {"DeveloperSetupRow", 1118},
                           {"DeveloperMessage", 1260}})
        EXPECT_EQ(s->geometry(p.name).topLeft(), QPointF(64, p.y)) << p.name;
    EXPECT_EQ(s->get("PageFrameHeader", "title").toString(), q("Developer access (SSH)"));
    EXPECT_EQ(s->get("DeveloperServiceRow", "value").toString(), q("Listening on port 22"));
    EXPECT_FALSE(s->get("DeveloperServiceRow", "chevron").toBool());
    EXPECT_EQ(s->get("DeveloperImportRow", "value").toString(), q("ssh-key.pub"));
    EXPECT_EQ(title(*s, "DeveloperRefreshRow"), q("Refresh status"));
    EXPECT_EQ(title(*s, "DeveloperSetupRow"), q("Set up SSH on your computer"));
    EXPECT_FALSE(s->item("KeyRemovalRow"));
    // Two address lines: the paragraph is two lines high, and the key line
    // is exactly as wide as its text.
    EXPECT_GT(s->geometry("DeveloperAddress").height(), 70);
    EXPECT_EQ(s->geometry("DeveloperKeyLine").width(), s->item("DeveloperKeyLine")->implicitWidth());
    EXPECT_EQ(text_of(*s, "DeveloperMessage"), q("Use an Ed25519 public key (.pub), never a private key."));
    // The service row is information only.
    s->watch("developer_action");
    s->watch("developer_help");
    // Inside the service row, which spans 390 to 494. Both signals are watched before the tap, so
    // an empty log means that neither was raised.
    s->tap(400, 440);
    EXPECT_TRUE(words(*s).empty());
}

TEST(DeveloperAccessPage, RemovalTakesTwoTapsAndEachRowClearsTheFlagInItsOrder) {
    auto s = load_type("DeveloperAccessPage", 1264, 1680, {{"ssh_key_present", true}, {"ssh_message", q("Done.")}});
    ASSERT_TRUE(s);
    s->watch("developer_action");
    s->watch("developer_help");
    s->watch("back");
    ASSERT_TRUE(s->item("KeyRemovalRow"));
    // Fills exactly the gap between the import row's end at 910 and the refresh row's start at
    // 1014.
    EXPECT_EQ(s->geometry("KeyRemovalRow"), QRectF(64, 910, 1136, 104));
    EXPECT_EQ(title(*s, "KeyRemovalRow"), q("Remove imported key"));
    const QString warning =
        q("This revokes new logins with the imported key. Existing SSH sessions may remain "
          "open. Tap Confirm removal or Cancel removal.");

    s->tap(400, 960);  // arms: nothing leaves
    EXPECT_TRUE(take_words(*s).empty());
    EXPECT_EQ(title(*s, "KeyRemovalRow"), q("Confirm removal of imported key"));
    EXPECT_EQ(title(*s, "DeveloperRefreshRow"), q("Cancel removal"));
    EXPECT_EQ(text_of(*s, "DeveloperMessage"), warning);
    s->tap(400, 1064);  // cancel: refreshes and disarms
    // Cancelling goes through the refresh row, so it still raises its usual action besides
    // clearing the flag. The message the host had set then shows again in place of the warning.
    EXPECT_EQ(take_words(*s), std::vector<std::string>{"developer_action refresh"});
    EXPECT_EQ(title(*s, "KeyRemovalRow"), q("Remove imported key"));
    EXPECT_EQ(text_of(*s, "DeveloperMessage"), q("Done."));

    // From the disarmed state the three taps arm, confirm and arm again. Confirming must clear the
    // flag, or the third tap would raise a second "remove". The row is still there for that tap
    // because the test has not yet changed ssh_key_present, as a host would after a real removal.
    s->tap(400, 960);
    s->tap(400, 960);  // confirm: exactly one "remove"
    s->tap(400, 960);  // a third tap arms again
    EXPECT_EQ(take_words(*s), std::vector<std::string>{"developer_action remove"});
    EXPECT_TRUE(s->get("confirming_removal").toBool());
    s->tap(400, 1168);  // help leaves the flag alone
    EXPECT_EQ(take_words(*s), std::vector<std::string>{"developer_help"});
    EXPECT_TRUE(s->get("confirming_removal").toBool());
    // The key goes while armed: the row is dropped, the warning stays until
    // a row disarms it.
    s->set("ssh_key_present", false);
    s->process();
    EXPECT_FALSE(s->item("KeyRemovalRow"));
    EXPECT_EQ(title(*s, "DeveloperRefreshRow"), q("Cancel removal"));
    EXPECT_EQ(text_of(*s, "DeveloperMessage"), warning);
    s->tap(400, 856);  // import disarms first
    EXPECT_EQ(take_words(*s), std::vector<std::string>{"developer_action import"});
    EXPECT_FALSE(s->get("confirming_removal").toBool());
    s->tap(91, 203);
    EXPECT_EQ(take_words(*s), std::vector<std::string>{"back"});
}

TEST(DeveloperAccessPage, AKeyIsAuthorizedOnlyFromTheRowThatAsksToConfirmIt) {
    auto s = load_type("DeveloperAccessPage", 1264, 1680);
    ASSERT_TRUE(s);
    s->watch("developer_action");
    // With no fingerprint set, the tap can only ask for an import. The page does not move to the
    // confirming state by itself: the row's title and its action change when the host supplies a
    // fingerprint.
    s->tap(400, 856);
    EXPECT_EQ(take_words(*s), std::vector<std::string>{"developer_action import"});
    // The session shows the card's key and waits.
    s->set("ssh_import_fingerprint", q("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"));
    s->process();
    EXPECT_EQ(title(*s, "DeveloperImportRow"), q("Confirm import of this key"));
    EXPECT_EQ(title(*s, "DeveloperRefreshRow"), q("Cancel import"));
    s->tap(400, 856);
    EXPECT_EQ(take_words(*s), std::vector<std::string>{"developer_action confirm-import"});
    // An emptied fingerprint ends the question: the row has its first title back, and the same tap
    // raises "import" again and no longer "confirm-import".
    s->set("ssh_import_fingerprint", QString());
    s->process();
    EXPECT_EQ(title(*s, "DeveloperImportRow"), q("Import public key"));
    s->tap(400, 856);
    EXPECT_EQ(take_words(*s), std::vector<std::string>{"developer_action import"});
}

// ---- Reading progress sync ---------------------------------------------------

TEST(ProgressSyncPage, RowsShowTheSessionsTextsAndTapsNameTheirField) {
    auto s = load_type("ProgressSyncPage", 1264, 1680,
                       {{"sync_server", q("https://sync.koreader.rocks")},
                        {"sync_user", q("reader")},
                        {"sync_password_mask", q("••••••")},
                        {"sync_register_caption", q("Register")},
                        {"sync_register_label", q("New account")},
                        {"sync_login_caption", q("Log in")},
                        {"sync_login_label", q("Not logged in")}});
    ASSERT_TRUE(s);
    struct Row {
        const char* name;
        double y;
        const char* title;
        const char* value;
        bool rule, large;
    };
    // The rows stand in groups, 104 apart. A group's first row is 72 below its heading, and the
    // next heading is 24 below the group's last row: 598 + 104 + 24 = 726, then 726 + 72 = 798.
    // The last row of a group has no rule, since no row follows it.
    const Row rows[] = {{"SyncServerRow", 390, "Server:", "https://sync.koreader.rocks", true, false},
                        {"SyncUserRow", 494, "User name:", "reader", true, false},
                        {"SyncPasswordRow", 598, "Password:", "••••••", false, false},
                        {"SyncRegisterRow", 798, "Register", "New account", true, true},
                        {"SyncLoginRow", 902, "Log in", "Not logged in", false, true}};
    for (const Row& r : rows) {
        EXPECT_EQ(s->geometry(r.name), QRectF(64, r.y, 1136, 104)) << r.name;
        EXPECT_EQ(title(*s, r.name), q(r.title)) << r.name;
        EXPECT_EQ(s->get(r.name, "value").toString(), q(r.value)) << r.name;
        EXPECT_EQ(s->get(r.name, "rule").toBool(), r.rule) << r.name;
        EXPECT_EQ(s->get(r.name, "large_value").toBool(), r.large) << r.name;
        EXPECT_FALSE(s->get(r.name, "chevron").toBool()) << r.name;
    }
    for (auto [name, y, text] : {std::tuple{"SyncAccountHeading", 318, "Account"},
                                 {"SyncServerHeading", 726, "This Server"},
                                 {"SyncSharingHeading", 1030, "Sharing"}})
        EXPECT_EQ(s->geometry(name).y(), y) << name;
    EXPECT_EQ(s->geometry("SyncShareRow"), QRectF(64, 1102, 1136, 104));
    EXPECT_FALSE(s->get("SyncShareRow", "rule").toBool());
    for (const char* sig : {"sync_field_tapped", "sync_register", "sync_log_in_out", "back"}) s->watch(sig);
    // Each y is 50 below the top of its row, from 390 + 50 = 440 to 902 + 50 = 952. The three text
    // rows share one signal and are told apart by its argument; the register and log in rows have
    // signals of their own.
    for (double y : {440, 544, 648, 848, 952}) s->tap(400, y);
    s->tap(91, 203);
    EXPECT_EQ(words(*s),
              (std::vector<std::string>{"sync_field_tapped server", "sync_field_tapped username",
                                        "sync_field_tapped password", "sync_register", "sync_log_in_out", "back"}));
    // Nothing below the switch while both lines are empty.
    EXPECT_FALSE(s->item("SyncLastLine"));
    EXPECT_FALSE(s->item("SyncStatusLine"));
}

TEST(ProgressSyncPage, TheSwitchAsksForTheOtherStateAndShowsOnlyTheOwnersAnswer) {
    auto s = load("ProgressSyncPage { objectName: \"page\" }", 1264, 1680);
    ASSERT_TRUE(s);
    s->watch("page", "sync_toggled", "sync_toggled");
    // The page does not flip its own state on a tap. It raises the request and goes on showing
    // sync_enabled as its owner last set it, so a refused request never leaves the switch showing
    // the wrong state.
    s->tap(600, 1150);
    EXPECT_EQ(words(*s), std::vector<std::string>{"sync_toggled"});
    // The session refuses (nobody logged in): nothing changes.
    EXPECT_FALSE(s->get("page", "sync_enabled").toBool());
    EXPECT_FALSE(s->get("SyncShareRow", "checked").toBool());
    // The session turns it on: the switch shows it.
    s->set("page", "sync_enabled", true);
    s->process();
    EXPECT_TRUE(s->get("SyncShareRow", "checked").toBool());
    s->tap(600, 1150);
    // The log was not cleared, so the second tap shows as a second entry. The switch still reads
    // on, as nobody has answered this request.
    EXPECT_EQ(words(*s), (std::vector<std::string>{"sync_toggled", "sync_toggled"}));
    EXPECT_TRUE(s->get("SyncShareRow", "checked").toBool());
}

TEST(ProgressSyncPage, TheTwoLinesComeWithTheirTextsAndKeepTheirPlaces) {
    auto s = load_type("ProgressSyncPage", 1264, 1680, {{"sync_status", q("Logged in.")}});
    ASSERT_TRUE(s);
    s->render();
    EXPECT_FALSE(s->item("SyncLastLine"));
    ASSERT_TRUE(s->item("SyncStatusLine"));
    EXPECT_EQ(s->geometry("SyncStatusLine").topLeft(), QPointF(64, 1310));
    // The height of a one-line status is the unit for the checks below, which keeps them free of
    // font metrics.
    const double one = s->geometry("SyncStatusLine").height();
    QString long_text;
    for (int i = 0; i < 6; ++i) long_text += q("The server did not answer in time; progress stays on this device. ");
    s->set("sync_status", long_text);
    // Both lines get the same long text, but they treat it differently. The status wraps and grows
    // downwards from 1310, while the last line stays one line high and is cut. That is what keeps
    // the upper line, at 1236, from running into the status below it.
    s->set("sync_last_text", long_text);
    s->render();
    EXPECT_EQ(s->geometry("SyncStatusLine").y(), 1310);
    EXPECT_GT(s->geometry("SyncStatusLine").height(), 3 * one);
    EXPECT_EQ(s->geometry("SyncLastLine").topLeft(), QPointF(64, 1236));
    EXPECT_EQ(s->geometry("SyncLastLine").height(), one);
    EXPECT_TRUE(s->get("SyncLastLine", "truncated").toBool());
    // A word of 300 letters wraps at the line's width; a message of more
    // than eight lines ends elided above the page's foot.
    s->set("sync_status", QString(300, QLatin1Char('w')));
    s->render();
    EXPECT_LE(s->get("SyncStatusLine", "contentWidth").toDouble(), 1136);
    EXPECT_GT(s->get("SyncStatusLine", "lineCount").toInt(), 1);
    EXPECT_FALSE(s->get("SyncStatusLine", "truncated").toBool());
    // Ten times the earlier word, enough to pass the limit of eight lines. Eight lines starting at
    // 1310 must still end within the page's 1680.
    s->set("sync_status", QString(3000, QLatin1Char('w')));
    s->render();
    EXPECT_EQ(s->get("SyncStatusLine", "lineCount").toInt(), 8);
    EXPECT_TRUE(s->get("SyncStatusLine", "truncated").toBool());
    EXPECT_LE(s->geometry("SyncStatusLine").bottom(), 1680);
    // Markup stays text.
    s->set("sync_status", q("<b>bold</b>"));
    s->render();
    // A Qt Quick text left at its default format guesses whether its content is markup and would
    // show this one in bold, with the tags gone. The plain format has to be set on the line for a
    // message to appear as it was written.
    EXPECT_EQ(s->get("SyncStatusLine", "textFormat").toInt(), Qt::PlainText);
    s->set("sync_status", QString());
    s->process();
    EXPECT_FALSE(s->item("SyncStatusLine"));
}

// ---- Language and About ------------------------------------------------------

TEST(LanguageAndAboutPages, FixedTextsAndTheNameInTheTitle) {
    auto lang = load_type("LanguagePage", 1264, 1680);
    ASSERT_TRUE(lang);
    EXPECT_EQ(lang->get("PageFrameHeader", "title").toString(), q("Language"));
    EXPECT_EQ(lang->geometry("LanguageHeading").y(), 318);
    EXPECT_EQ(lang->geometry("LanguageRow"), QRectF(64, 390, 1136, 104));
    EXPECT_EQ(title(*lang, "LanguageRow"), q("Language:"));
    EXPECT_EQ(lang->get("LanguageRow", "value").toString(), q("English (UK)"));
    EXPECT_FALSE(lang->get("LanguageRow", "chevron").toBool());
    EXPECT_FALSE(lang->get("LanguageRow", "rule").toBool());
    EXPECT_EQ(lang->geometry("LanguageNote").topLeft(), QPointF(64, 546));
    EXPECT_EQ(lang->get("LanguageNote", "paragraphs").toStringList(),
              QStringList{q("English is the only language currently available.")});
    lang->watch("back");
    lang->tap(400, 440);
    EXPECT_TRUE(words(*lang).empty());
    // Destroys the language scene before the about page is loaded, so the two scenes are never
    // alive together.
    lang.reset();

    auto about = load_type("AboutPage", 1264, 1680);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->get("PageFrameHeader", "title").toString(), q("About"));
    // The title is bound to the name: "About" alone, with no trailing space, while the name is
    // empty, and "About Orvell" as soon as it is set.
    about->set("product_name", q("Orvell"));
    about->process();
    EXPECT_EQ(about->get("PageFrameHeader", "title").toString(), q("About Orvell"));
    EXPECT_EQ(about->geometry("AboutFreeNote").topLeft(), QPointF(64, 326));
    EXPECT_EQ(about->geometry("AboutAddressNote").topLeft(), QPointF(64, 470));
    // The line breaks are fixed by passing a sentence as separate paragraphs, so a change of
    // wording has to be split again by hand to fit.
    EXPECT_EQ(about->get("AboutFreeNote", "paragraphs").toStringList(),
              (QStringList{q("Free software. Everything on this device is open, and"), q("the sources are public.")}));
    EXPECT_EQ(about->get("AboutAddressNote", "paragraphs").toStringList(),
              (QStringList{q("Plugged into a computer, the device answers on its own"),
                           q("address. Device information has it.")}));
}

// ---- Weather -----------------------------------------------------------------

std::vector<ForecastDay> days(int n) {
    // Builds n days that differ in name alone. The index wraps at eight, so a larger n repeats
    // names and does not read past the array; zero gives an empty list.
    static const char* names[] = {"Today", "Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};
    std::vector<ForecastDay> out;
    for (int i = 0; i < n; ++i) out.push_back({q(names[i % 8]), q("Partly cloudy"), q("21°"), q("12°"), q("40%"), 11});
    return out;
}

// Walks through three states. An empty list with a status shows the waiting blocks; a list with
// days shows the forecast, even though the status is still set; an empty list without a status
// shows the forecast blocks with no rows. The two block sets are never shown together.
TEST(WeatherPage, TheBlockSetFollowsTheDayListAlone) {
    Days list;
    auto s = load_type("WeatherPage", 1264, 1680,
                       {{"weather_days", obj(&list)},
                        {"weather_status", q("Fetching the forecast…")},
                        {"weather_temperature", q("18°")},
                        {"weather_condition", q("Clear")}});
    ASSERT_TRUE(s);
    const std::vector<const char*> forecast = {"WeatherNowBlock", "WeatherDetailsRow", "WeatherDaysHeading",
                                               "WeatherDayList"};
    const std::vector<const char*> waiting = {"WeatherStatus", "WeatherPendingNote"};
    // Current values without days count as no forecast.
    for (const char* n : forecast) EXPECT_FALSE(s->item(n)) << n;
    for (const char* n : waiting) EXPECT_TRUE(s->item(n)) << n;
    EXPECT_EQ(text_of(*s, "WeatherStatus"), q("Fetching the forecast…"));
    EXPECT_EQ(s->geometry("WeatherStatus").topLeft(), QPointF(64, 340));
    EXPECT_EQ(s->geometry("WeatherPendingNote").topLeft(), QPointF(64, 420));
    // The list is refilled in place while the page holds a pointer to it, so the page has to
    // follow the list's own change signals. No property of the page is set here.
    list.assign(days(3));
    s->process();
    for (const char* n : forecast) EXPECT_TRUE(s->item(n)) << n;
    for (const char* n : waiting) EXPECT_FALSE(s->item(n)) << n;
    EXPECT_EQ(text_of(*s, "WeatherTemperature"), q("18°"));
    EXPECT_EQ(s->geometry("WeatherNowIcon"), QRectF(64, 320, 260, 260));
    EXPECT_EQ(s->geometry("WeatherDaysHeading").y(), 712);
    // Rows are 104 high and start at 784, so the row with index 2 lies 2 * 104 = 208 further down.
    EXPECT_EQ(box(*s, "WeatherDayRow2"), QRectF(64, 784 + 208, 1136, 104));
    // No days and no status: the forecast blocks with no rows.
    list.assign({});
    // Clearing the list alone would bring the waiting blocks back with the old status. Both are
    // emptied before the scene is processed, so the page settles once on the final state.
    s->set("weather_status", QString());
    s->process();
    for (const char* n : forecast) EXPECT_TRUE(s->item(n)) << n;
    EXPECT_FALSE(s->item("WeatherDayRow0"));
    EXPECT_FALSE(s->item("WeatherStatus"));
    // The foot stays whatever shows.
    EXPECT_EQ(s->geometry("WeatherSetupRow"), QRectF(64, 1413, 1136, 104));
    EXPECT_FALSE(s->get("WeatherSetupRow", "chevron").toBool());
    EXPECT_EQ(s->geometry("WeatherAttribution").topLeft(), QPointF(64, 1513));
    EXPECT_TRUE(text_of(*s, "WeatherAttribution").contains(q("CC BY 4.0")));
    s->watch("open_setup");
    s->watch("back");
    s->tap(400, 1460);
    s->tap(91, 203);
    EXPECT_EQ(words(*s), (std::vector<std::string>{"open_setup", "back"}));
}

TEST(WeatherPage, ASeventhDayIsNotDrawnOverTheLocationRow) {
    Days list;
    list.assign(days(6));
    auto s = load_type("WeatherPage", 1264, 1680, {{"weather_days", obj(&list)}});
    ASSERT_TRUE(s);
    s->render();
    // Six rows end at 784 + 6 * 104 = 1408, just above the location row at 1413. The ink from
    // there to the page's end at 1680 is counted as the reference; a seventh row would lie at 1408
    // to 1512 and change that count.
    const int six = dark_pixels(*s, 0, 1408, 1264, 272);
    EXPECT_TRUE(s->visible("WeatherDayRow5"));
    list.assign(days(8));
    s->render();
    EXPECT_FALSE(s->visible("WeatherDayRow6"));
    EXPECT_EQ(dark_pixels(*s, 0, 1408, 1264, 272), six);
}

TEST(WeatherPage, CaptionsEndAtTheRightEdgeAndTheDetailCellsSpanTheRow) {
    Days list;
    list.assign(days(1));
    auto s = load_type("WeatherPage", 1264, 1680,
                       {{"weather_days", obj(&list)},
                        {"weather_place_name", q("Bern")},
                        {"weather_updated_text", q("Updated 07:40")},
                        {"weather_high_low", q("High 21° · Low 12°")},
                        {"weather_wind", q("Wind 9 km/h")},
                        {"weather_humidity", q("Humidity 64%")}});
    ASSERT_TRUE(s);
    s->render();
    for (const char* n : {"WeatherPlace", "WeatherUpdated"}) {
        const QRectF b = s->geometry(n);
        // The right edge is fixed at 64 + 1136 = 1200, and a short caption is as wide as its text,
        // so x moves with the text.
        EXPECT_DOUBLE_EQ(b.x() + b.width(), 1200) << n;
        EXPECT_LT(b.width(), 460) << n;
    }
    EXPECT_EQ(s->geometry("WeatherPlace").y(), 178);
    EXPECT_EQ(s->geometry("WeatherUpdated").y(), 218);
    // Too long for the caption's limit of 460, so the left edge stops at 1200 - 460 = 740 and the
    // place name cannot run into the page title.
    s->set("weather_place_name", q("Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch, Wales"));
    s->render();
    EXPECT_EQ(s->geometry("WeatherPlace"), QRectF(740, 178, 460, s->geometry("WeatherPlace").height()));
    // Two gaps of 40 leave 1136 - 80 = 1056 for the three cells. If the texts were 150, 156 and
    // 150 wide, the spare 600 would add 200 to each, giving 350, 356 and 350. A spare that does
    // not divide evenly gives fractional widths, hence the small tolerance.
    const QRectF a = box(*s, "WeatherHighLow"), b = box(*s, "WeatherWind"), c = box(*s, "WeatherHumidity");
    EXPECT_DOUBLE_EQ(a.x(), 64);
    EXPECT_DOUBLE_EQ(b.x() - (a.x() + a.width()), 40);
    EXPECT_DOUBLE_EQ(c.x() - (b.x() + b.width()), 40);
    EXPECT_NEAR(c.x() + c.width(), 1200, 1e-6);
    // Equal shares of the spare width on top of each text's own.
    EXPECT_NEAR(a.width() - s->item("WeatherHighLow")->implicitWidth(),
                c.width() - s->item("WeatherHumidity")->implicitWidth(), 1e-6);
    EXPECT_EQ(a.y(), 620);
}

// ---- Weather place and units ---------------------------------------------------

TEST(WeatherSetupPage, RowsMessageAndPlacesWithinThePagesRoom) {
    Places list;
    auto s = load_type(
        "WeatherSetupPage", 1264, 1680,
        {{"weather_places", obj(&list)}, {"weather_place_name", q("Bern")}, {"weather_units_label", q("Celsius")}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("WeatherPlaceRow"), QRectF(64, 390, 1136, 104));
    EXPECT_TRUE(s->get("WeatherPlaceRow", "chevron").toBool());
    EXPECT_EQ(s->get("WeatherPlaceRow", "value").toString(), q("Bern"));
    EXPECT_EQ(s->get("WeatherUnitsRow", "value").toString(), q("Celsius"));
    EXPECT_FALSE(s->get("WeatherUnitsRow", "chevron").toBool());
    EXPECT_FALSE(s->get("WeatherUnitsRow", "rule").toBool());
    EXPECT_EQ(s->geometry("WeatherSourceNote").topLeft(), QPointF(64, 628));
    EXPECT_FALSE(s->item("PlaceSearchMessage"));
    EXPECT_FALSE(s->item("PlaceResultsHeading"));
    // The message has a place of its own above the results and does not bring their heading with
    // it: the heading depends on the list having rows.
    s->set("weather_search_message", q("No places found. Try a nearby town."));
    s->process();
    EXPECT_EQ(s->geometry("PlaceSearchMessage").topLeft(), QPointF(64, 776));
    EXPECT_FALSE(s->item("PlaceResultsHeading"));

    std::vector<PlaceRow> found;
    // Eight places are more than the page has room for. Rows start at 908, so the sixth ends at
    // 908 + 6 * 104 = 1532, and the seventh would end at 1636.
    for (int i = 0; i < 8; ++i) found.push_back({q("Bern ") + QString::number(i), q("Bern, Switzerland")});
    list.assign(found);
    s->process();
    EXPECT_EQ(s->geometry("PlaceResultsHeading").y(), 836);
    EXPECT_EQ(box(*s, "PlaceResultRow0"), QRectF(64, 908, 1136, 104));
    EXPECT_TRUE(s->visible("PlaceResultRow5"));
    // The seventh row would reach the navigation bar's band at 1553.
    EXPECT_FALSE(s->visible("PlaceResultRow6"));
    EXPECT_FALSE(s->visible("PlaceResultRow7"));
    for (const char* sig : {"open_place_entry", "weather_units_toggled", "weather_place_chosen", "back"}) s->watch(sig);
    s->tap(400, 440);
    s->tap(400, 544);
    // The third row spans 908 + 208 = 1116 to 1220, so y = 1219 is its last line of pixels. Its
    // chevron and its rule must not swallow the tap: both points choose the row, reported by its
    // index counted from zero, which is 2.
    s->tap(1120, 1140);  // the third row's chevron
    s->tap(600, 1219);   // the third row's rule
    // Rows that are not shown must not take taps either, so six taps leave five entries in the
    // log.
    s->tap(400, 1580);   // where the seventh would be
    s->tap(91, 203);
    EXPECT_EQ(words(*s), (std::vector<std::string>{"open_place_entry", "weather_units_toggled",
                                                   "weather_place_chosen 2", "weather_place_chosen 2", "back"}));
    list.assign({});
    s->process();
    EXPECT_FALSE(s->item("PlaceResultsHeading"));
    EXPECT_FALSE(s->item("PlaceResultRow0"));
}

// ---- Terminal ----------------------------------------------------------------

std::unique_ptr<Scene> terminal(bool open = false) {
    // The host gives the grid's place: x from 20 to 1244 and y from 280 to 1036. The drags and the
    // grid taps in the test below stay within it, while the badge's place at y = 200 is above it.
    return load_type("TerminalPage", 1264, 1680,
                     {{"terminal_x", 20},
                      {"terminal_y", 280},
                      {"terminal_width", 1224},
                      {"terminal_height", 756},
                      {"terminal_open", open}});
}

TEST(TerminalPage, OnlyAReleaseCountsAndASwipeIsMoreThan120) {
    auto s = terminal();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("TerminalFocus"), QRectF(20, 280, 1224, 756));
    for (const char* sig : {"terminal_scrolled", "terminal_restart", "terminal_scroll_to_live"}) s->watch(sig);
    struct Drag {
        double y0, y1;
        const char* want;  // null: nothing
    };
    // The limit is strict: 400 to 521 is a move of 121 and counts, 400 to 520 is 120 and does not.
    // Moving down gives 1 and moving up gives -1. The drag of 700 still gives a single 1, so the
    // distance is not turned into a number of steps.
    const Drag drags[] = {{400, 521, "terminal_scrolled 1"},  {400, 520, nullptr},
                          {700, 579, "terminal_scrolled -1"}, {700, 580, nullptr},
                          {300, 1000, "terminal_scrolled 1"}, {500, 500, nullptr}};
    for (const Drag& d : drags) {
        // The drag is made of several moves, yet the expected log holds at most one call, so
        // nothing may be raised before the release.
        s->drag(600, d.y0, 600, d.y1, 6);
        auto got = take_words(*s);
        if (d.want)
            EXPECT_EQ(got, std::vector<std::string>{d.want}) << d.y0 << " to " << d.y1;
        else
            EXPECT_TRUE(got.empty()) << d.y0 << " to " << d.y1;
    }
    // The badge is absent while the live screen shows: its place takes no tap.
    EXPECT_FALSE(s->item("TerminalScrolledBadge"));
    s->tap(950, 200);
    EXPECT_TRUE(take_words(*s).empty());
    s->set("terminal_scrolled_back", true);
    s->process();
    const QRectF badge = s->geometry("TerminalScrolledBadge");
    EXPECT_DOUBLE_EQ(badge.x() + badge.width(), 1200);
    EXPECT_EQ(badge.y(), 186);
    EXPECT_EQ(text_of(*s, "TerminalScrolledBadge"), q("Scrolled back"));
    // The same point raised nothing before the badge appeared, so the call must come from the
    // badge and not from the area around it.
    s->tap(950, 200);
    EXPECT_EQ(take_words(*s), std::vector<std::string>{"terminal_scroll_to_live"});
    // Once the shell has ended, any release restarts and no swipe counts.
    s->set("terminal_scrolled_back", false);
    // With this flag set, the notice covers exactly the grid's rectangle and takes over its input.
    // The drag of 300 that follows would have scrolled before; now it restarts, just as the plain
    // tap does.
    s->set("terminal_open", true);
    s->process();
    EXPECT_EQ(s->geometry("TerminalClosedNotice"), QRectF(20, 280, 1224, 756));
    EXPECT_EQ(text_of(*s, "TerminalClosedText"), q("The shell has closed. Tap to start another."));
    s->drag(600, 400, 600, 700, 6);
    s->tap(600, 600);
    EXPECT_EQ(take_words(*s), (std::vector<std::string>{"terminal_restart", "terminal_restart"}));
}

// The second, empty item exists to take the focus away later. The page is placed inside a parent,
// so it is found by its object name.
TEST(TerminalPage, KeysReachTheShellWithTheirControlStateAndATouchGivesTheFocusBack) {
    auto s = load(
        "Item { width: 1264; height: 1680\n"
        " TerminalPage { objectName: \"page\"; terminal_x: 20; terminal_y: 280\n"
        "  terminal_width: 1224; terminal_height: 756 }\n"
        " Item { objectName: \"other\"; focus: false } }",
        1264, 1680);
    ASSERT_TRUE(s);
    s->watch("page", "terminal_typed", "typed");
    QQuickWindow* window = s->root()->window();
    ASSERT_TRUE(window);
    s->process();
    // The grid must hold the focus as soon as the page is shown, without a tap, or the keys sent
    // to the window below would not reach it.
    EXPECT_TRUE(s->item("TerminalFocus")->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_A, Qt::NoModifier);
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Return, Qt::NoModifier);
    QTest::keyClick(window, Qt::Key_Up, Qt::NoModifier);
    // Control's own press is a key press too, with no text; the others are
    // one call per press and none per release.
    std::vector<velmar_ui::toolkit::harness::Call> calls;
    // Drops the calls without text, which come from modifier presses, before counting. The first
    // argument can be read directly because terminal_typed is the one signal watched here, and it
    // carries the text and the control state.
    for (const auto& c : s->log().calls())
        if (!c.args.at(0).toString().isEmpty()) calls.push_back(c);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].args, (QVariantList{q("a"), false}));
    // Control and C arrive as the plain letter with the flag set, not as a control character, so
    // the receiver has to combine the two.
    EXPECT_EQ(calls[1].args, (QVariantList{q("c"), true}));
    EXPECT_EQ(calls[2].args, (QVariantList{q("\n"), false}));
    // The Up key has no printable text, so it travels as one character from Unicode's private use
    // area. An empty string would look the same as a bare modifier press.
    EXPECT_EQ(calls[3].args, (QVariantList{QString(QChar(0xF700)), false}));
    s->log().clear();
    // Focus taken elsewhere comes back with a tap on the grid, which raises
    // nothing else.
    s->item("other")->forceActiveFocus();
    EXPECT_FALSE(s->item("TerminalFocus")->hasActiveFocus());
    s->tap(600, 600);
    EXPECT_TRUE(s->item("TerminalFocus")->hasActiveFocus());
    EXPECT_TRUE(words(*s).empty());
}

TEST(ToolPages, DarkModeTurnsEachGroundBlack) {
    for (const char* type : {"DeveloperAccessPage", "ProgressSyncPage", "LanguagePage", "AboutPage", "WeatherPage",
                             "WeatherSetupPage", "TerminalPage"}) {
        auto s = load_type(type, 1264, 1680);
        ASSERT_TRUE(s) << type;
        s->render();
        // A point left of the 64 margin and near the foot of the page, where none of these pages
        // draws content, so the pixel is the ground itself.
        EXPECT_EQ(s->pixel(10, 1660), kWhite) << type;
        // Declared after the scene, the guard is destroyed before it at the end of each pass. The
        // light mode must be back by then, because the next page is first expected to be white.
        DarkMode dark;
        s->render();
        EXPECT_EQ(s->pixel(10, 1660), kBlack) << type;
    }
}

// ---- popup note line ----------------------------------------------------------

TEST(PopupNoteLine, ALongNoteWrapsAtWordsWithinItsWidthAndTheLineGrows) {
    auto s = load("PopupNoteLine { objectName: \"note\"; note: \"Kept.\" }", 900, 600);
    ASSERT_TRUE(s);
    s->render();
    const double one = s->geometry("note").height();
    EXPECT_GT(one, 30);
    EXPECT_EQ(s->geometry("note").width(), 800);
    EXPECT_GT(dark_pixels(*s, 0, 0, 800, static_cast<int>(one)), 0) << "the note is drawn in the ink";

    s->set("note", "note",
           q("The book stays on the card and in every collection that holds it, "
             "but its reading position and notes go with it."));
    s->render();
    const double grown = s->geometry("note").height();
    // Two lines are the least the long note needs; the 1 taken off allows for rounding of the line
    // height.
    EXPECT_GE(grown, 2 * one - 1) << "a long note wraps onto more lines";
    EXPECT_EQ(dark_pixels(*s, 800, 0, 100, 600), 0) << "nothing is drawn past its width";

    // Nothing is drawn when the popup has no note; dark mode inks it white.
    s->set("note", "note", QString());
    s->render();
    EXPECT_EQ(dark_pixels(*s, 0, 0, 900, 600), 0);
    {
        DarkMode dark;
        s->set("note", "note", q("Kept."));
        s->render();
        // White ink would not show up in a count of dark pixels, so the colour is read from the
        // property instead.
        EXPECT_EQ(s->get("note", "color").value<QColor>(), QColor("#FFFFFF"));
    }
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
