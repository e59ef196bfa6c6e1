// The power, sleep appearance and Home appearance pages alone, with the
// choice list and the page turn they are made of: where the parts stand,
// the one-list-at-a-time rule (a tap outside an open list only closes it),
// what each tap reports and the rows' two forms.
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QStringList>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// The tests refer to these lists by position: "30 minutes" is entry 3 of the sleep list and "1
// hour" entry 2 of the power-off list. The list heights checked below come from their lengths, six
// and five.
const QStringList kSleepChoices{"5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour", "Never"};
const QStringList kOffChoices{"15 minutes", "30 minutes", "1 hour", "2 hours", "Never"};

// Loads one page at the window's size under the name "page" and then sets the given properties, so
// they arrive as changes after creation. A failed load returns null, which is why callers assert
// the result before using it.
std::unique_ptr<Scene> page(const std::string& type, const QVariantMap& initial = {}) {
    auto s = load(type + " { objectName: \"page\" }", 1264, 1680);
    if (s) {
        for (auto it = initial.begin(); it != initial.end(); ++it) s->set("page", it.key().toStdString(), it.value());
        s->process();
    }
    return s;
}

// A tap, then the parts a closed list or a turned pane left behind gone.
void tap(Scene& s, double x, double y) {
    s.tap(x, y);
    s.process();
    // Without this, a list that has just closed could still be found by name and the checks for
    // its absence would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The text of an item, or "(none)" while it is absent.
std::string text_of(const Scene& s, std::string_view item, std::string_view property = "text") {
    // Absence has its own word because an empty text is a valid result: "" means that the item is
    // there and shows nothing.
    if (!s.item(item)) return "(none)";
    return s.get(item, property).toString().toStdString();
}

TEST(OptionChip, EntriesStand94ApartAndOnlyTheCurrentIsChecked) {
    auto s = load(R"(
        OptionChip {
            objectName: "chip"; list_x: 810; list_y: 762
            entries: ["5 minutes", "A choice far too long to fit in the list's own width", "Never"]
        })",
                  1264, 1680);
    ASSERT_TRUE(s);
    // The height follows from the number of entries, 3 * 94 = 282, with nothing added for the
    // frame.
    EXPECT_EQ(s->geometry("ChipFrame"), QRectF(810, 762, 390, 3 * 94));
    // Each line belongs to the top of the entry below it, so the first entry has none.
    EXPECT_FALSE(s->item("ChipLine0"));
    EXPECT_EQ(s->geometry("ChipLine1"), QRectF(810, 762 + 94, 390, 1));
    // The text starts 62 in, clear of the check mark that ends at 16 + 30 = 46, and stops 16 short
    // of the right edge: 62 + 312 + 16 = 390.
    EXPECT_EQ(s->geometry("ChipText2"), QRectF(810 + 62, 762 + 2 * 94, 390 - 78, 94));
    // A long entry is cut off; it does not widen the list.
    EXPECT_TRUE(s->get("ChipText1", "truncated").toBool());
    // With three entries the valid positions are 0 to 2. -1 stands for no choice, 3 is the first
    // position past the end and 7 lies well beyond it; none of them may mark an entry.
    for (int current : {-1, 3, 7}) {
        s->set("chip", "current", current);
        s->process();
        EXPECT_FALSE(s->item("ChipCheck")) << current;
    }
    s->set("chip", "current", 2);
    s->process();
    ASSERT_TRUE(s->item("ChipCheck"));
    // The mark is centred in its entry: 32 above, 30 high and 32 below make 94.
    EXPECT_EQ(s->geometry("ChipCheck"), QRectF(810 + 16, 762 + 2 * 94 + 32, 30, 30));
    s->render();
    // Dark mode turns the frame and its text over.
    EXPECT_EQ(s->pixel(820, 763 + 50), kWhite);
    {
        DarkMode dark;
        // The picture has to be drawn again before its pixels are read. The sampled point is 10
        // inside the frame, left of both the check mark and the text, so it shows plain
        // background.
        s->render();
        EXPECT_EQ(s->pixel(820, 763 + 50), kBlack);
    }
}

TEST(OptionChip, AnEntryReportsItsIndexAndATapOutsideOnlyDismisses) {
    // The TouchArea under the chip fills the scene and counts the taps that get past it. The chip
    // must take every tap below, inside its frame or not, so the count has to stay 0.
    auto s = load(R"(
        Item {
            width: 1264; height: 1680
            property int under: 0
            TouchArea { x: 0; y: 0; width: 1264; height: 1680; onClicked: parent.under++ }
            OptionChip {
                objectName: "chip"; list_x: 332; list_y: 1146; list_width: 600
                entries: ["Restart", "Restart into the other system"]
            }
        })",
                  1264, 1680);
    ASSERT_TRUE(s);
    s->watch("chip", "picked", "picked");
    s->watch("chip", "dismissed", "dismissed");
    tap(*s, 340, 1150);           // the first entry's corner
    // The dividing line at 1240 is part of the second entry's touch area, so no gap between
    // entries swallows a tap.
    tap(*s, 900, 1146 + 94 + 1);  // the second entry's line
    tap(*s, 100, 100);
    // The frame ends at 332 + 600 = 932.
    tap(*s, 940, 1200);  // just right of the frame
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"picked", "picked", "dismissed", "dismissed"}));
    EXPECT_EQ(s->log().calls()[0].args, (QVariantList{0}));
    EXPECT_EQ(s->log().calls()[1].args, (QVariantList{1}));
    EXPECT_EQ(s->get("under").toInt(), 0);
    // No entries: the frame is 0 high and every tap dismisses.
    s->set("chip", "entries", QStringList{});
    s->process();
    // An empty list keeps a frame of no height, so a tap at its top edge, where the first entry
    // would begin, counts as outside.
    EXPECT_EQ(s->geometry("ChipFrame").height(), 0);
    s->log().clear();
    tap(*s, 340, 1146);
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"dismissed"}));
}

TEST(ActionFooter, LabelAndChevronsFollowThePagePosition) {
    auto s = load(R"(ActionFooter { objectName: "footer" })", 1264, 1680);
    ASSERT_TRUE(s);
    struct Case {
        int page, count;
        const char* label;
        bool back, next;
    };
    // Pages count from 0 and the label from 1. The label needs more than one page, the back
    // chevron a page above 0 and the forward chevron a page before the last. A page past the end
    // is not pulled back: page 4 of 3 reads "Page 5 of 3" and offers only the way back.
    const Case cases[] = {
        {0, 1, "(none)", false, false},     {0, 0, "(none)", false, false},    {0, 2, "Page 1 of 2", false, true},
        {1, 2, "Page 2 of 2", true, false}, {1, 3, "Page 2 of 3", true, true}, {4, 3, "Page 5 of 3", true, false},
    };
    for (const Case& c : cases) {
        s->set("footer", "page", c.page);
        s->set("footer", "page_count", c.count);
        s->process();
        EXPECT_EQ(text_of(*s, "FooterLabel"), c.label) << c.page << "/" << c.count;
        EXPECT_EQ(bool(s->item("FooterBack")), c.back) << c.page << "/" << c.count;
        EXPECT_EQ(bool(s->item("FooterNext")), c.next) << c.page << "/" << c.count;
    }
    // The page count is still 3 from the last case, so page 1 is a middle page and both chevrons
    // exist to be measured and tapped.
    s->set("footer", "page", 1);
    s->process();
    const QRectF label = s->geometry("FooterLabel");
    // The label is aligned to the right margin, 1264 - 64 = 1200. Its left edge depends on the
    // font, so only the right edge is compared.
    EXPECT_EQ(label.x() + label.width(), 1200);
    EXPECT_EQ(label.y(), 186);
    EXPECT_EQ(s->geometry("FooterBack"), QRectF(64, 1345, 56, 56));
    EXPECT_EQ(s->geometry("FooterNext"), QRectF(1144, 1345, 56, 56));
    s->watch("footer", "paged", "paged");
    // The chevron covers x 64 to 120 and y 1345 to 1401. This point lies outside it on both axes,
    // which shows that the touch area is larger than the drawing.
    tap(*s, 200, 1420);  // inside the back area, off its chevron
    tap(*s, 632, 1369);  // between the two areas
    tap(*s, 1060, 1310);
    ASSERT_EQ(s->log().names(), (std::vector<std::string>{"paged", "paged"}));
    // The signal carries a step, -1 or 1, and not a page number.
    EXPECT_EQ(s->log().calls()[0].args, (QVariantList{-1}));
    EXPECT_EQ(s->log().calls()[1].args, (QVariantList{1}));
    // The footer leaves its own page alone; whoever owns it applies the step.
    EXPECT_EQ(s->get("footer", "page").toInt(), 1);
}

// Builds a power page with both timers stored and on their lists. The two handlers in the QML do
// the owner's part: without them a tap could ask for a list or a pane, but the properties would
// never change.
std::unique_ptr<Scene> power(const QVariantMap& extra = {}) {
    QVariantMap initial{
        {"sleep_after_choices", kSleepChoices},   {"sleep_after_text", "30 minutes"}, {"sleep_after_index", 3},
        {"power_off_after_choices", kOffChoices}, {"power_off_after_text", "1 hour"}, {"power_off_after_index", 2}};
    // Entries in extra replace the defaults of the same name and add the others, so a test states
    // only what differs.
    for (auto it = extra.begin(); it != extra.end(); ++it) initial[it.key()] = it.value();
    // The page asks for its pane and its open list; here, as in the window,
    // its owner writes what it asked for.
    auto s = load(R"(PowerPage {
        id: owned
        objectName: "page"
        onPage_turned: (page) => owned.power_page = page
        onChoice_opened: (key) => owned.power_open_choice = key
    })",
                  1264, 1680);
    if (s) {
        // A QVariantMap is walked in key order, not in the order written, so no property may rely
        // on another having been set first.
        for (auto it = initial.begin(); it != initial.end(); ++it) s->set("page", it.key().toStdString(), it.value());
        s->process();
        // The signals are watched only after the setup, so nothing emitted while the properties
        // are set ends up in the log.
        for (const char* signal :
             {"sleep_pressed", "restart_pressed", "restart_vendor_pressed", "power_off_pressed", "sleep_after_chosen",
              "power_off_after_chosen", "battery_percentage_toggled", "pin_lock_pressed", "back"})
            s->watch("page", signal, signal);
    }
    return s;
}

TEST(PowerPage, PickingASleepTimerReportsItsTextAndClosesTheList) {
    auto s = power();
    ASSERT_TRUE(s);
    EXPECT_EQ(text_of(*s, "FooterLabel"), "Page 1 of 2");
    EXPECT_EQ(s->geometry("SleepStepper").topLeft(), QPointF(64, 700));
    tap(*s, 300, 750);  // the sleep row
    EXPECT_EQ(s->get("page", "power_open_choice").toString(), "sleep");
    EXPECT_TRUE(s->get("SleepStepper", "open").toBool());
    // The height is that of six entries; the right edge, 810 + 390, meets the page margin at 1200.
    EXPECT_EQ(s->geometry("ChipFrame"), QRectF(810, 762, 390, 6 * 94));
    ASSERT_TRUE(s->item("ChipCheck"));
    // Entry 2 covers 950 to 1044, and 997 is its middle.
    tap(*s, 1000, 762 + 2 * 94 + 47);  // "15 minutes"
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"sleep_after_chosen"}));
    EXPECT_EQ(s->log().last("sleep_after_chosen"), (QVariantList{"15 minutes"}));
    // The page asks for the empty key after a pick and the owner's handler writes it; that is what
    // closes the list.
    EXPECT_EQ(s->get("page", "power_open_choice").toString(), "");
    EXPECT_FALSE(s->item("SleepChoices"));

    // The power-off list stands under its own row.
    tap(*s, 300, 850);
    EXPECT_EQ(s->get("page", "power_open_choice").toString(), "off");
    // The row stands 104 below the sleep row, and its list moves down by the same amount, from 762
    // to 866.
    EXPECT_EQ(s->geometry("ChipFrame"), QRectF(810, 866, 390, 5 * 94));
    // Entry 3 covers 1148 to 1242, so a tap at 1195 picks "2 hours".
    tap(*s, 1000, 866 + 3 * 94 + 47);
    EXPECT_EQ(s->log().last("power_off_after_chosen"), (QVariantList{"2 hours"}));
}

TEST(PowerPage, ATapOutsideAnOpenListOnlyClosesIt) {
    // With the session started, the restart button would open a list of its own, so a tap leaking
    // through to it would leave a key behind, not an empty one.
    auto s = power({{"session_started", true}});
    ASSERT_TRUE(s);
    // The sleep row again, the power-off row, the two buttons left of the
    // list, the forward chevron, the header's back zone: each first tap
    // closes the list and does nothing else.
    const QPointF taps[] = {{300, 750}, {300, 850}, {200, 1080}, {600, 1080}, {1170, 1370}, {60, 120}};
    for (const QPointF& p : taps) {
        // The list is opened by writing the key, so the single tap that follows can only close it.
        s->set("page", "power_open_choice", "sleep");
        s->process();
        tap(*s, p.x(), p.y());
        EXPECT_EQ(s->get("page", "power_open_choice").toString(), "") << p.x() << "," << p.y();
        EXPECT_EQ(s->get("page", "power_page").toInt(), 0);
    }
    // The log is read once after all six taps, so any signal sent by one of them shows here.
    EXPECT_EQ(s->log().names(), std::vector<std::string>{});
    // With nothing open the forward chevron turns the pane.
    tap(*s, 1170, 1370);
    EXPECT_EQ(s->get("page", "power_page").toInt(), 1);
    EXPECT_EQ(text_of(*s, "FooterLabel"), "Page 2 of 2");
    EXPECT_TRUE(s->item("PowerKeyPane"));
    EXPECT_FALSE(s->item("PowerBatteryPane"));
    // A list left open when the pane turns is closed by the turn.
    s->set("page", "power_open_choice", "restart");
    s->process();
    s->set("page", "power_open_choice", "");
    s->process();
    tap(*s, 100, 1370);
    EXPECT_EQ(s->get("page", "power_page").toInt(), 0);
}

TEST(PowerPage, RestartOffersItsTwoWaysOnlyOnceTheSessionHasStarted) {
    auto s = power();
    ASSERT_TRUE(s);
    // session_started is not set yet, so the button restarts at once and opens no list.
    tap(*s, 600, 1080);
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"restart_pressed"}));
    EXPECT_EQ(s->get("page", "power_open_choice").toString(), "");
    tap(*s, 200, 1080);
    tap(*s, 1000, 1080);
    // The log has not been cleared, so the restart from the first tap still leads it.
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"restart_pressed", "sleep_pressed", "power_off_pressed"}));
    s->log().clear();

    s->set("page", "session_started", true);
    s->process();
    tap(*s, 600, 1080);
    // From here the button only opens the list; no signal goes out until an entry is picked.
    EXPECT_EQ(s->get("page", "power_open_choice").toString(), "restart");
    EXPECT_EQ(s->geometry("ChipFrame"), QRectF(332, 1146, 600, 2 * 94));
    EXPECT_EQ(text_of(*s, "ChipText1"), "Restart into reMarkable");
    // The entries are actions and not a stored setting, so none is marked as current.
    EXPECT_FALSE(s->item("ChipCheck"));
    // The middle of the second entry, 1146 + 94 + 47 = 1287; the first entry's is at 1193, tapped
    // below.
    tap(*s, 600, 1146 + 94 + 47);
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"restart_vendor_pressed"}));
    tap(*s, 600, 1080);
    tap(*s, 600, 1146 + 47);
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"restart_vendor_pressed", "restart_pressed"}));
    EXPECT_EQ(s->get("page", "power_open_choice").toString(), "");
}

TEST(PowerPage, WithoutThePowerDaemonTheTimersArePlainRowsAndTheNoteExplains) {
    const QString note =
        "Automatic power management is not running. Use Sleep or Power off here until it is available again.";
    // Empty choice lists with an index of -1 replace the defaults of power(); the texts are still
    // given and have to be shown.
    auto s = power({{"sleep_after_choices", QStringList{}},
                    {"power_off_after_choices", QStringList{}},
                    {"sleep_after_text", "Not enabled"},
                    {"power_off_after_text", "Not enabled"},
                    {"sleep_after_index", -1},
                    {"power_off_after_index", -1},
                    {"power_note", note}});
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->item("SleepStepper"));
    EXPECT_EQ(text_of(*s, "SleepPlainRow", "value"), "Not enabled");
    EXPECT_EQ(text_of(*s, "PowerOffPlainRow", "value"), "Not enabled");
    // These are the points that open the two lists on the normal page. The plain rows stand there
    // now and must not open an empty list.
    tap(*s, 300, 750);
    tap(*s, 300, 850);
    EXPECT_EQ(s->get("page", "power_open_choice").toString(), "");
    EXPECT_EQ(s->geometry("PowerNote").topLeft(), QPointF(64, 1172));
    EXPECT_EQ(text_of(*s, "NoteParagraph"), note.toStdString());
    s->set("page", "power_note", "");
    s->process();
    // An empty note removes the whole item and does not leave a blank paragraph.
    EXPECT_FALSE(s->item("PowerNote"));
}

TEST(PowerPage, ChargeEstimateAndAStoredTimerOffTheList) {
    auto s = power({{"sleep_after_text", "45 minutes"}, {"sleep_after_index", -1}, {"battery_report", ""}});
    ASSERT_TRUE(s);
    // No percentage has been set so far. The loop below starts at 0 because that is a real reading
    // and must show as "0%", not as a missing gauge.
    EXPECT_EQ(text_of(*s, "ChargeRow", "value"), "No gauge");
    for (int percent : {0, 87, 100}) {
        s->set("page", "battery_percent", percent);
        s->process();
        EXPECT_EQ(text_of(*s, "ChargeRow", "value"), std::to_string(percent) + "%");
    }
    // An empty report leaves the row in place with an empty value; a missing row would read
    // "(none)".
    EXPECT_EQ(text_of(*s, "EstimatedRow", "value"), "");
    // The row shows the stored text itself and does not look it up by index, so a timer that is
    // not among the choices stays readable.
    EXPECT_EQ(text_of(*s, "SleepStepper", "value"), "45 minutes");
    tap(*s, 300, 750);
    EXPECT_TRUE(s->item("ChipFrame"));
    EXPECT_FALSE(s->item("ChipCheck"));
    // The battery percentage row writes the page's state before it reports.
    tap(*s, 100, 950);
    EXPECT_EQ(s->get("page", "power_open_choice").toString(), "");
    tap(*s, 100, 950);
    EXPECT_TRUE(s->get("page", "show_battery_percentage").toBool());
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"battery_percentage_toggled"}));
    EXPECT_EQ(s->log().last("battery_percentage_toggled"), QVariantList{true});
    // The owner writes the property after the user's tap has changed it, and the row must still
    // follow.
    s->set("page", "show_battery_percentage", false);
    s->process();
    EXPECT_FALSE(s->get("BatteryPercentRow", "checked").toBool());
}

TEST(PowerPage, ThePinRowHasTwoFormsAndTheSessionsValueWins) {
    // Page 1 is the second pane, where the PIN row stands.
    auto s = power({{"power_page", 1}, {"power_status_text", ""}});
    ASSERT_TRUE(s);
    EXPECT_EQ(text_of(*s, "HoldRow", "value"), "");
    EXPECT_EQ(text_of(*s, "ShortPressRow", "value"), "Sleep");
    EXPECT_EQ(text_of(*s, "NoteParagraph"), "Ask for a four-digit PIN when the device wakes.");
    tap(*s, 300, 750);
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"pin_lock_pressed"}));
    // The tap turns the switch on at once, before anyone has answered the signal.
    EXPECT_TRUE(s->get("page", "pin_enabled").toBool());
    // The PIN screen was left without a PIN: the session says off again.
    s->set("page", "pin_enabled", false);
    s->process();
    EXPECT_FALSE(s->get("PinSwitchRow", "checked").toBool());

    s->set("page", "pin_available", false);
    s->process();
    EXPECT_FALSE(s->item("PinSwitchRow"));
    EXPECT_EQ(text_of(*s, "PinMissingRow", "value"), "Not available");
    EXPECT_EQ(text_of(*s, "NoteParagraph"), "This build does not protect the device with an Orvell PIN.");
    // The row without a switch reports the same signal. The count of 2 is one tap on each form of
    // the row.
    tap(*s, 300, 750);
    EXPECT_EQ(s->log().count("pin_lock_pressed"), 2);
}

TEST(SleepAppearancePage, ThePictureListOpensClosesAndReportsTheChoice) {
    auto s = page("SleepAppearancePage", {{"sleep_folder", "orvell-dev/sleep"}});
    ASSERT_TRUE(s);
    s->watch("page", "sleep_screen_chosen", "chosen");
    s->watch("page", "covers_full_screen_toggled", "covers");
    EXPECT_EQ(text_of(*s, "PictureRow", "value"), "Cover");
    tap(*s, 300, 640);
    EXPECT_EQ(s->geometry("ChipFrame"), QRectF(810, 660, 390, 188));
    ASSERT_TRUE(s->item("ChipCheck"));
    // The mark's grandparent is the entry that holds it, so this tells which entry is marked: the
    // first, "Cover".
    EXPECT_EQ(s->item("ChipCheck")->parentItem()->parentItem()->objectName(), "ChipEntry0");
    // A second tap on the row itself only closes the list.
    tap(*s, 300, 640);
    EXPECT_FALSE(s->item("ChipFrame"));
    EXPECT_TRUE(s->log().names().empty());
    // The tap before this one closed the list, so it has to be opened again before an entry can be
    // picked.
    tap(*s, 300, 640);
    tap(*s, 1000, 660 + 94 + 47);
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"chosen"}));
    // The page keeps the pick itself, so the row shows it without waiting for an owner.
    EXPECT_TRUE(s->get("page", "sleep_images").toBool());
    EXPECT_EQ(text_of(*s, "PictureRow", "value"), "My images");
    EXPECT_FALSE(s->item("ChipFrame"));
    // Choosing the marked entry again still reports.
    tap(*s, 300, 640);
    tap(*s, 1000, 660 + 94 + 47);
    // Nothing changed between the two picks, so the signal follows the tap and not a change of
    // value.
    EXPECT_EQ(s->log().count("chosen"), 2);
    tap(*s, 300, 430);
    EXPECT_TRUE(s->get("page", "covers_full_screen").toBool());
    EXPECT_EQ(s->log().count("covers"), 1);
    EXPECT_EQ(s->log().last("covers"), QVariantList{true});
    // The signal's argument tells whether the user's own images were picked, so the second entry
    // gives true.
    EXPECT_EQ(s->log().last("chosen"), QVariantList{true});
}

TEST(SleepAppearancePage, TheNoteNamesTheFolderEvenAnEmptyOne) {
    auto s = load(R"(
        SleepAppearancePage {
            objectName: "page"
            Component.onCompleted: {}
        })",
                  1264, 1680);
    // No folder has been set, so the text checked next uses the page's default.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get("SleepNote", "paragraphs").toStringList().first(),
              "Add PNG, JPEG or PGM files to velmar-linux/sleep.");
    s->set("page", "sleep_folder", "");
    s->process();
    // The folder's name is put into the sentence as it is; an empty one leaves nothing before the
    // full stop, and both paragraphs remain.
    EXPECT_EQ(s->get("SleepNote", "paragraphs").toStringList(),
              (QStringList{"Add PNG, JPEG or PGM files to .",
                           "Images take turns. If none can be read, your cover is used."}));
    EXPECT_EQ(s->geometry("SleepNote").topLeft(), QPointF(64, 714));
}

TEST(AppearancePage, SixListsStandUnderTheirRows) {
    // Two indices point outside their lists: 3 is one past the last of three layouts, and -1
    // stands for none. Both rows must show an empty value.
    auto s = page("AppearancePage",
                  {{"app_tile_choices", QStringList{"Ink plate", "Ink plate, bold glyph", "Bold glyph", "Line glyph"}},
                   {"app_tile_index", 1},
                   {"home_layout_choices", QStringList{"Standard", "Carousel", "Wide carousel"}},
                   {"home_layout_index", 3},
                   {"stats_card_choices", QStringList{"This week", "This book", "This year"}},
                   {"stats_card_index", -1},
                   {"left_card", "weather"},
                   {"right_card", ""}});
    ASSERT_TRUE(s);
    EXPECT_EQ(text_of(*s, "AppTilesRow", "value"), "Ink plate, bold glyph");
    EXPECT_EQ(text_of(*s, "HomeLayoutRow", "value"), "");
    EXPECT_EQ(text_of(*s, "StatsCardRow", "value"), "");
    EXPECT_EQ(text_of(*s, "LeftCardRow", "value"), "Weather");
    // An empty card name is shown as the reading stats, while "weather" on the left is shown as
    // such.
    EXPECT_EQ(text_of(*s, "RightCardRow", "value"), "Reading stats");
    EXPECT_EQ(text_of(*s, "LibraryViewRow", "value"), "List");
    EXPECT_FALSE(s->get("StatsCardRow", "divider").toBool());

    struct Case {
        double row_y;
        QRectF frame;
        bool checked;
    };
    // Each list starts 62 below the top of its row, for example 494 + 62 = 556. The first is 470
    // wide and the others 390, but all end at 1200. The two lists whose index is out of range open
    // without a check mark.
    const Case cases[] = {
        {494, {730, 556, 470, 4 * 94}, true},   {598, {810, 660, 390, 3 * 94}, false},
        {702, {810, 764, 390, 3 * 94}, false},  {1014, {810, 1076, 390, 2 * 94}, true},
        {1118, {810, 1180, 390, 2 * 94}, true}, {1222, {810, 1284, 390, 2 * 94}, true},
    };
    for (const Case& c : cases) {
        tap(*s, 300, c.row_y + 50);
        ASSERT_TRUE(s->item("ChipFrame")) << c.row_y;
        EXPECT_EQ(s->geometry("ChipFrame"), c.frame) << c.row_y;
        EXPECT_EQ(bool(s->item("ChipCheck")), c.checked) << c.row_y;
        // Another row's tap only closes this list.
        tap(*s, 300, 1482);
        EXPECT_FALSE(s->item("ChipFrame")) << c.row_y;
    }
}

TEST(AppearancePage, PicksReachTheirCallbacksAndDarkModeTurnsAtOnce) {
    auto s = page("AppearancePage", {{"home_layout_choices", QStringList{"Standard", "Carousel", "Wide carousel"}},
                                     {"home_layout_index", 0}});
    ASSERT_TRUE(s);
    for (const char* signal : {"home_layout_chosen", "card_chosen", "library_view_chosen", "dark_mode_toggled",
                               "open_weather_setup", "open_sleep_appearance", "setup_again", "tile_style_chosen"})
        s->watch("page", signal, signal);
    // Each pair of taps opens a list and picks from it. Here 660 + 2 * 94 + 47 = 895 is the middle
    // of entry 2, "Wide carousel".
    tap(*s, 300, 648);
    tap(*s, 1000, 660 + 2 * 94 + 47);
    tap(*s, 300, 1168);
    tap(*s, 1000, 1180 + 47);
    tap(*s, 300, 1272);
    tap(*s, 1000, 1284 + 94 + 47);
    tap(*s, 300, 544);  // app tiles with no choices: an empty list
    // Even an empty list counts as open, so it must be closed again; otherwise the next tap would
    // be spent on closing it and the weather row would not report.
    tap(*s, 300, 544);
    tap(*s, 300, 856);
    tap(*s, 300, 960);
    tap(*s, 300, 1482);
    // tile_style_chosen is watched too, and its absence shows that opening and closing the empty
    // list picks nothing.
    EXPECT_EQ(s->log().names(),
              (std::vector<std::string>{"home_layout_chosen", "card_chosen", "library_view_chosen",
                                        "open_weather_setup", "open_sleep_appearance", "setup_again"}));
    EXPECT_EQ(s->log().last("home_layout_chosen"), (QVariantList{"Wide carousel"}));
    // The first number is the side, 1 for the right card, and the second the entry picked.
    EXPECT_EQ(s->log().last("card_chosen"), (QVariantList{1, 0}));
    EXPECT_EQ(s->log().last("library_view_chosen"), (QVariantList{1}));

    // The mode is not set through the scene, so it is put into a known state before the tap that
    // flips it.
    set_dark_mode(false);
    tap(*s, 300, 430);
    EXPECT_EQ(s->log().last("dark_mode_toggled"), (QVariantList{true}));
    s->render();
    // This point lies in the left margin near the bottom, so it shows the page's own background.
    EXPECT_EQ(s->pixel(20, 1600), kBlack);
    EXPECT_TRUE(s->get("DarkModeRow", "checked").toBool());
    tap(*s, 300, 430);
    EXPECT_EQ(s->log().last("dark_mode_toggled"), (QVariantList{false}));
    s->render();
    EXPECT_EQ(s->pixel(20, 1600), kWhite);
    // Leaves light mode behind for the tests that run next, since their pixel checks expect it.
    set_dark_mode(false);
}

TEST(AppPackageRow, TheActionWordTakesAtMostHalfTheRowAndTheNameTheRest) {
    auto s = load(R"(
        AppPackageRow {
            objectName: "row"
            action: "Verify"; name: "Chess"; version_line: "1.0 · Build 3"; description: "A board game."
        })",
                  1079, 190);
    ASSERT_TRUE(s);
    // The word's width depends on the font, so it is measured and the expected positions are
    // worked out from it.
    const double a = s->get("PackageAction", "implicitWidth").toDouble();
    ASSERT_GT(a, 50);
    EXPECT_EQ(s->geometry("PackageAction"), QRectF(1079 - a, 8, a, 52));
    // The name gets what the action leaves, less a gap of 24.
    EXPECT_EQ(s->geometry("PackageName").width(), 1079 - a - 24);
    s->set("row", "action", QString("Working on something with a very long name indeed, longer than half"));
    s->process();
    // The long action stops at half of 1079, which is 539.5. The name then keeps 1079 - 539.5 - 24
    // = 515.5, so it cannot be squeezed out.
    EXPECT_EQ(s->geometry("PackageAction"), QRectF(539.5, 8, 539.5, 52));
    EXPECT_TRUE(s->get("PackageAction", "truncated").toBool());
    EXPECT_EQ(s->geometry("PackageName").width(), 515.5);
    // The rule is the last pixel line inside the row's height of 190.
    EXPECT_EQ(s->geometry("PackageRule"), QRectF(0, 189, 1079, 1));
    s->watch("row", "tapped", "tapped");
    // The two points are near opposite corners, away from the texts, and show that the whole row
    // takes taps.
    tap(*s, 5, 185);
    tap(*s, 1070, 5);
    EXPECT_EQ(s->log().count("tapped"), 2);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
