// The device information, return, accounts, transfer, connect-to-computer
// and book-sharing pages alone: their inputs set as their hosts would,
// where each block stands and when it exists, what a tap reports, and the
// pixels of the storage bar and the QR picture.
#include <string>
#include <vector>

#include <QImage>
#include <QQuickItem>
#include <QStringList>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

using Names = std::vector<std::string>;

QString q(const char* s) { return QString::fromUtf8(s); }

// Joins the logged signals in the order they came, each as its name and its arguments, with "; "
// between two: a pick of Portrait reads "orientation_chosen portrait". An empty log gives "". One
// string therefore checks the order, the arguments and that nothing else was reported.
std::string words(Scene& s) {
    std::string out;
    for (const auto& c : s.log().calls()) {
        if (!out.empty()) out += "; ";
        out += c.name;
        for (const QVariant& a : c.args) out += " " + a.toString().toStdString();
    }
    // Emptying the log makes each call tell only what came since the one before. Two calls in a
    // row cannot see the same signal twice, so a test keeps the result if it needs it again.
    s.log().clear();
    return out;
}

// Whether the item exists once the deletions a condition left are done.
bool has(Scene& s, std::string_view name) {
    s.process();
    return s.item(name) != nullptr;
}

// Processes no events, unlike has(): the row must already stand when its value is read.
QString value_of(const Scene& s, std::string_view row) { return s.get(row, "value").toString(); }

// ---- Device information ------------------------------------------------------------

TEST(DeviceInfoPage, TheWindowsFirstValuesShowOnTheirRowsPanelByPanel) {
    auto s = load_type("DeviceInfoPage", 1264, 1680);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get("PageFrameHeader", "title").toString(), q("Device information"));
    EXPECT_EQ(value_of(*s, "DeviceModelRow"), q("Kobo Libra 2"));
    EXPECT_EQ(value_of(*s, "DeviceBoardRow"), q("E70K14"));
    EXPECT_EQ(value_of(*s, "DeviceDisplayRow"), q("7 inch E Ink, 300 ppi"));
    // Rows are 1136 wide, the window's 1264 less a margin of 64 on each side, and follow each
    // other every 104: 390, 494, 598, 702. The next row stands at 914 rather than 806, which
    // leaves 108 between the two groups.
    const std::pair<const char*, double> rows0[] = {{"DeviceModelRow", 390},    {"DeviceBoardRow", 494},
                                                    {"DeviceDisplayRow", 598},  {"DeviceSerialRow", 702},
                                                    {"DeviceSoftwareRow", 914}, {"DeviceLinuxRow", 1018}};
    for (const auto& [name, y] : rows0) EXPECT_EQ(s->geometry(name), QRectF(64, y, 1136, 104)) << name;
    // The serial row is the last of its group, so no line is drawn under it.
    EXPECT_FALSE(s->get("DeviceSerialRow", "rule").toBool());
    EXPECT_FALSE(s->get("DeviceModelRow", "chevron").toBool());
    // Panels that are not shown are not merely hidden: their items do not exist, so a lookup by
    // name finds nothing.
    EXPECT_FALSE(has(*s, "DeviceScreenPage"));
    // device_page counts from 0 and the label from 1: 0 reads "Page 1 of 3", and 2 below reads
    // "Page 3 of 3".
    EXPECT_EQ(s->get("FooterLabel", "text").toString(), q("Page 1 of 3"));

    s->set("device_page", 2);
    EXPECT_FALSE(has(*s, "DeviceFactsPage"));
    EXPECT_EQ(value_of(*s, "BooksFolderRow"), q("books"));
    EXPECT_EQ(value_of(*s, "FontsFolderRow"), q("fonts"));
    EXPECT_EQ(s->geometry("SshRow"), QRectF(64, 804, 1136, 104));
    EXPECT_EQ(s->geometry("StorageNotes").topLeft(), QPointF(64, 602));
    // One sentence runs over both entries, so the break after "folders" is part of the default
    // value and not the work of wrapping.
    EXPECT_EQ(s->get("StorageNotes", "paragraphs").toStringList(),
              (QStringList{q("Plug the device into a computer to fill these two folders"),
                           q("on the card. A font you add shows up in your books.")}));
    EXPECT_EQ(s->get("FooterLabel", "text").toString(), q("Page 3 of 3"));
}

TEST(DeviceInfoPage, TheGoBackRowNeedsTheCardAndSomethingThatAnswersIt) {
    auto s = load_type("DeviceInfoPage", 1264, 1680, {{"device_page", 2}});
    ASSERT_TRUE(s);
    s->watch("return_tapped");
    struct Case {
        bool on_card, served, shown;
    };
    // All four combinations run on one scene. The shown case comes third and a hidden one after
    // it, so the row is seen both to appear and to go away again.
    for (const Case c :
         {Case{true, false, false}, Case{false, true, false}, Case{true, true, true}, Case{false, false, false}}) {
        s->set("folders_on_card", c.on_card);
        s->set("return_served", c.served);
        EXPECT_EQ(has(*s, "KoboHeading"), c.shown) << c.on_card << c.served;
        EXPECT_EQ(has(*s, "GoBackRow"), c.shown) << c.on_card << c.served;
        // The point lies inside the go-back row, which spans 980 to 1084 when it exists. Tapping
        // it in the hidden cases too shows that nothing else there reports the signal.
        s->tap(600, 1030);
        EXPECT_EQ(s->log().count("return_tapped"), c.shown ? 1 : 0) << c.on_card << c.served;
        // count() reads the log without emptying it, so a tap from the shown case would be counted
        // again in the case after it.
        s->log().clear();
    }
    s->set("folders_on_card", true);
    s->set("return_served", true);
    // The heading starts where the SSH row ends, 804 + 104 = 908. Its row follows after the
    // heading's 50 and a gap of 22: 908 + 50 + 22 = 980.
    EXPECT_EQ(s->geometry("KoboHeading"), QRectF(64, 908, 1136, 50));
    EXPECT_EQ(s->geometry("GoBackRow"), QRectF(64, 980, 1136, 104));
    EXPECT_TRUE(s->get("GoBackRow", "chevron").toBool());
    // The network address follows at once; an empty note list keeps the
    // network section where it is.
    s->set("network_address", q("root@10.11.99.1"));
    EXPECT_EQ(value_of(*s, "SshRow"), q("root@10.11.99.1"));
    s->set("storage_notes", QStringList{});
    EXPECT_EQ(s->geometry("SshRow").y(), 804);
}

TEST(DeviceInfoPage, TheOrientationRowsFormFollowsTheCardAndTheSensor) {
    auto s = load_type("DeviceInfoPage", 1264, 1680, {{"device_page", 1}});
    ASSERT_TRUE(s);
    struct Case {
        bool on_card, sensor, chooser;
    };
    // Either the card or the sensor is enough for the chooser; the fixed row stands only when both
    // are missing. The two forms exclude each other, which the pair of checks below holds for each
    // case.
    for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        s->set("folders_on_card", c.on_card);
        s->set("has_rotation_sensor", c.sensor);
        EXPECT_EQ(has(*s, "OrientationChooserRow"), c.chooser);
        EXPECT_EQ(!has(*s, "OrientationFixedRow"), c.chooser);
        s->tap(600, 440);
        // The tap lands on the row in either form. The chooser answers by writing "orientation" to
        // open_choice, and that word is what makes the popup exist; the fixed row leaves it empty.
        EXPECT_EQ(s->get("open_choice").toString(), c.chooser ? q("orientation") : QString());
        EXPECT_EQ(has(*s, "OrientationPopup"), c.chooser);
        // Closes the list by hand. Left open, it would still be there when the next case taps, and
        // that tap would close it instead of opening it.
        s->set("open_choice", QString());
    }
    s->set("folders_on_card", false);
    s->set("has_rotation_sensor", false);
    EXPECT_EQ(value_of(*s, "OrientationFixedRow"), q("Portrait"));
}

TEST(DeviceInfoPage, APickSetsTheWordReportsItOnceAndClosesTheList) {
    auto s = load_type("DeviceInfoPage", 1264, 1680, {{"device_page", 1}, {"orientation_key", q("auto")}});
    ASSERT_TRUE(s);
    s->watch("orientation_chosen");
    EXPECT_EQ(s->get("OrientationChooserRow", "value").toString(), q("Auto rotate"));
    s->tap(600, 440);
    ASSERT_TRUE(has(*s, "OrientationPopup"));
    EXPECT_TRUE(s->get("OrientationChooserRow", "open").toBool());
    // Two entries of 94 make the height of 188. The right edge, 810 + 390 = 1200, is also that of
    // the rows.
    EXPECT_EQ(s->geometry("ChipFrame"), QRectF(810, 452, 390, 188));
    EXPECT_EQ(s->get("OrientationPopup", "current").toInt(), 0);
    // The middle of the second entry: the first spans 452 to 546, the second 546 to 640, and 452 +
    // 94 + 47 = 593.
    s->tap(1000, 452 + 94 + 47);  // "Portrait"
    EXPECT_EQ(words(*s), "orientation_chosen portrait");
    EXPECT_FALSE(has(*s, "OrientationPopup"));
    EXPECT_EQ(s->get("OrientationChooserRow", "value").toString(), q("Portrait"));
    // The marked entry picked again still reports and closes.
    s->tap(600, 440);
    // The list marks its entry from the current key: 0 for "auto", as checked above, and 1 now
    // that the pick has made it "portrait".
    EXPECT_EQ(s->get("OrientationPopup", "current").toInt(), 1);
    s->tap(1000, 452 + 94 + 47);
    EXPECT_EQ(words(*s), "orientation_chosen portrait");
    EXPECT_FALSE(has(*s, "OrientationPopup"));
    // An index past the list is "portrait"; a tap beside the list closes it
    // and reports nothing.
    s->set("orientation_key", q("auto"));
    // Called directly because no tap can reach a sixth entry in a list of two. The key was put
    // back to "auto" first, so the "portrait" reported comes from the index and not from the key
    // already set. The argument goes as a QVariant, the type an untyped parameter of a QML
    // function has.
    QMetaObject::invokeMethod(s->root(), "pick_orientation", Q_ARG(QVariant, 5));
    EXPECT_EQ(words(*s), "orientation_chosen portrait");
    s->tap(600, 440);
    // Left of and below the list's frame, which spans 810 to 1200 across and 452 to 640 down.
    s->tap(300, 1200);
    EXPECT_FALSE(has(*s, "OrientationPopup"));
    EXPECT_EQ(words(*s), "");
}

TEST(DeviceInfoPage, TheFooterTurnsThePanelsAndClosesTheList) {
    auto s = load_type("DeviceInfoPage", 1264, 1680, {{"device_page", 1}, {"has_rotation_sensor", true}});
    ASSERT_TRUE(s);
    s->tap(600, 440);
    ASSERT_TRUE(has(*s, "OrientationPopup"));
    s->watch("paged");
    // The footer's signal is raised by hand, not by a tap: a tap beside the open list closes it
    // anyway, so it could not show that turning the panel does. The argument is a step, so 1 from
    // panel 1 asks for panel 2.
    QMetaObject::invokeMethod(s->item("DeviceFooter"), "paged", Q_ARG(int, 1));
    EXPECT_FALSE(has(*s, "OrientationPopup"));
    // The footer asks for the next panel; the panel shown is the owner's.
    EXPECT_EQ(s->log().last("paged"), QVariantList{2});
    // The page only reports the number it wants. A host that does not set device_page in answer
    // stays on the same panel, so the test sets it itself on the next line.
    EXPECT_EQ(s->get("device_page").toInt(), 1);
    s->set("device_page", 2);
    EXPECT_TRUE(has(*s, "DeviceFoldersPage"));
    // The last panel has no next control. The previous one is still there, and asks for 2 - 1 = 1.
    EXPECT_FALSE(has(*s, "FooterNext"));
    s->tap(130, 1370);  // the previous control
    EXPECT_EQ(s->log().last("paged"), QVariantList{1});
    // A panel index outside 0..2 shows the header and footer alone.
    s->set("device_page", 3);
    for (const char* panel : {"DeviceFactsPage", "DeviceScreenPage", "DeviceFoldersPage"})
        EXPECT_FALSE(has(*s, panel)) << panel;
    EXPECT_TRUE(has(*s, "PageFrameHeader"));
    EXPECT_TRUE(has(*s, "FooterLabel"));
}

TEST(DeviceInfoPage, TheStorageBarFillsItsInsideByTheFraction) {
    auto s = load_type("DeviceInfoPage", 1264, 1680,
                       {{"device_page", 1},
                        {"storage_label", q("Storage used")},
                        {"storage_used", q("3.2 GB")},
                        {"storage_available", q("4.1 GB")},
                        {"books_size", q("120 MB")}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("StorageBar"), QRectF(64, 634, 1136, 30));
    EXPECT_EQ(s->get("StorageUsedRow", "title").toString(), q("Storage used"));
    EXPECT_EQ(value_of(*s, "StorageUsedRow"), q("3.2 GB"));
    EXPECT_EQ(value_of(*s, "StorageFreeRow"), q("4.1 GB"));
    EXPECT_EQ(value_of(*s, "StorageBooksRow"), q("120 MB"));
    EXPECT_FALSE(s->get("StorageFreeRow", "rule").toBool());
    struct Case {
        double fraction;
        int dark_inside;  // dark pixels of the inside band (68..1196, 638..660)
    };
    // The inside is 1128 by 22, the bar's 1136 by 30 less 4 on each side. Half fills 564 columns,
    // 564 * 22 = 12408 pixels; 1.7 is held to 1 and gives the same 24816 as a full bar, so a
    // fraction above 1 never paints over the frame.
    for (const Case c : {Case{0, 0}, Case{0.5, 564 * 22}, Case{1, 1128 * 22}, Case{1.7, 1128 * 22}}) {
        s->set("storage_used_fraction", c.fraction);
        // Setting the fraction changes only the property; the pixels read below come from the
        // frame drawn here.
        s->render();
        EXPECT_EQ(dark_pixels(*s, 68, 638, 1128, 22), c.dark_inside) << c.fraction;
        // The frame's border stays, its inside is the page's.
        EXPECT_EQ(dark_pixels(*s, 64, 634, 3, 30), 3 * 30) << c.fraction;
        // The right border is the last 3 columns of the bar: 64 + 1136 - 3 = 1197.
        EXPECT_EQ(dark_pixels(*s, 1197, 634, 3, 30), 3 * 30) << c.fraction;
    }
    {
        DarkMode dark;
        s->set("storage_used_fraction", 0.0);
        s->render();
        // Dark mode swaps the colours: the empty inside reads 0 and the frame 255, and a full bar
        // is then as light as its frame. The point (600, 650) lies inside the bar, (65, 650) on
        // its left border.
        EXPECT_EQ(s->grey(600, 650), 0);
        EXPECT_EQ(s->grey(65, 650), 255);
        s->set("storage_used_fraction", 1.0);
        s->render();
        EXPECT_EQ(s->grey(600, 650), 255);
    }
}

TEST(DeviceInfoPage, TheSerialRowReportsItsTapAndNothingElseDoes) {
    auto s = load_type("DeviceInfoPage", 1264, 1680, {{"device_serial", q("RM110•••••••")}});
    ASSERT_TRUE(s);
    s->watch("serial_tapped");
    s->watch("orientation_chosen");
    s->watch("return_tapped");
    s->watch("back");
    // One tap on each of the other five rows: model, board and display above the serial row,
    // software and Linux below it. The serial row spans 702 to 806, so the tap at 750 is its own.
    for (double y : {440.0, 540.0, 650.0, 960.0, 1060.0}) s->tap(600, y);
    EXPECT_EQ(words(*s), "");
    s->tap(600, 750);
    EXPECT_EQ(words(*s), "serial_tapped");
    // The tap leaves the masked text as it was set; showing anything else is up to whoever hears
    // the signal.
    EXPECT_EQ(value_of(*s, "DeviceSerialRow"), q("RM110•••••••"));
    s->set("session_kind", q("Development build"));
    EXPECT_EQ(s->get("DeviceSoftwareRow", "subtitle").toString(), q("Development build"));
}

// ---- Go back to Kobo ---------------------------------------------------------------

TEST(ReturnPage, BlocksExistForWhatIsSetAndStandBelowTheFilledList) {
    struct Case {
        const char* name;
        QStringList happens, put_back;
        double content_end;
    };
    // content_end is 372 with both lists empty. Steps alone add 40 each and 40 after the last:
    // three give 372 + 120 + 40 = 532, one gives 452. Any entry in return_happens puts it at 1120,
    // whatever its length and with or without steps. Entries are counted, not their text, so a
    // single empty string takes the room of one step.
    const Case cases[] = {
        {"nothing", {}, {}, 372},
        {"one paragraph",
         {q("The device restarts into its own system and keeps your books where they are.")},
         {},
         1120},
        {"three steps", {}, {q("Connect"), q("Copy"), q("Restart")}, 532},
        {"one step", {}, {q("Restart")}, 452},
        {"both lists", {q("a")}, {q("b")}, 1120},
        {"one empty entry", {}, {QString()}, 452},
    };
    for (const Case& c : cases) {
        auto s = load_type("ReturnPage", 1264, 1680,
                           {{"return_happens", c.happens},
                            {"return_put_back", c.put_back},
                            {"return_primary_label", q("Restart now")},
                            {"return_secondary_label", q("Not now")},
                            {"return_note", q("Your books stay on the device.")}});
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->get("content_end").toDouble(), c.content_end) << c.name;
        EXPECT_EQ(has(*s, "HappensHeading"), !c.happens.isEmpty()) << c.name;
        EXPECT_EQ(has(*s, "PutBackHeading"), !c.put_back.isEmpty()) << c.name;
        if (!c.happens.isEmpty()) {
            EXPECT_EQ(s->geometry("HappensHeading").y(), 300) << c.name;
        }
        for (int i = 0; i < c.put_back.size(); ++i)
            EXPECT_EQ(s->geometry("ReturnStep" + std::to_string(i)), QRectF(64, 372 + 40 * i, 1136, 40)) << c.name;
        EXPECT_EQ(s->geometry("ReturnNote").y(), c.content_end) << c.name;
        // The note and both buttons hang from content_end, so they move together. The first button
        // ends at content_end + 246, which leaves 24 before the second at + 270.
        EXPECT_EQ(s->geometry("ReturnPrimary"), QRectF(64, c.content_end + 150, 1136, 96)) << c.name;
        EXPECT_EQ(s->geometry("ReturnSecondary").y(), c.content_end + 270) << c.name;
        EXPECT_FALSE(has(*s, "ReturnHint")) << c.name;
        EXPECT_FALSE(has(*s, "ReturnClose")) << c.name;
    }
}

TEST(ReturnPage, WithNothingSetItIsItsHeaderAndTheCloseButtonActsAsBack) {
    auto s = load_type("ReturnPage", 1264, 1680);
    ASSERT_TRUE(s);
    for (const char* block : {"HappensHeading", "PutBackHeading", "ReturnLinesBlock", "ReturnStepsBlock", "ReturnNote",
                              "ReturnHint", "ReturnPrimary", "ReturnSecondary", "ReturnClose"})
        EXPECT_FALSE(has(*s, block)) << block;
    s->watch("back");
    s->watch("primary");
    s->watch("secondary");
    s->set("return_close_label", q("Keep this system"));
    // With both lists empty content_end is 372, so the close button stands at 372 + 150 = 522, the
    // very place of the first button. The taps at 570 hit whichever of them is on top.
    EXPECT_EQ(s->geometry("ReturnClose").y(), 522);
    s->tap(600, 570);
    EXPECT_EQ(words(*s), "back");
    // Over the first button the close button lies on top and takes the tap.
    s->set("return_primary_label", q("Restart now"));
    s->tap(600, 570);
    // That "back" stands alone also shows that the covered button did not hear the tap.
    EXPECT_EQ(words(*s), "back");
    s->set("return_close_label", QString());
    // With its label emptied the close button is gone and the same point reaches the first button.
    // Its word is read together with the second's at the end, which fixes their order too.
    s->tap(600, 570);
    s->set("return_secondary_label", q("Later"));
    s->tap(600, 690);
    EXPECT_EQ(words(*s), "primary; secondary");
}

TEST(ReturnPage, AWrappedParagraphPushesTheNextDownAndALongStepEndsInAnEllipsis) {
    const QString long_text = QString(q("the device keeps every book and font where it is ")).repeated(6);
    auto s = load_type(
        "ReturnPage", 1264, 1680,
        {{"return_happens", QStringList{long_text, q("Short.")}}, {"return_put_back", QStringList{long_text}}});
    ASSERT_TRUE(s);
    const QRectF first = s->geometry("ReturnLine0");
    EXPECT_GT(first.height(), 60);
    // QRectF's bottom() is y plus height, with no pixel taken off as in QRect, so 10 is the whole
    // gap between two paragraphs.
    EXPECT_EQ(s->geometry("ReturnLine1").y(), first.bottom() + 10);
    EXPECT_EQ(s->geometry("ReturnStep0").height(), 40);
    // A step stays one line of 40 however long its text, since content_end counts 40 for each. The
    // text that does not fit is cut, and the Text item says so in "truncated".
    EXPECT_TRUE(s->item("ReturnStep0")->property("truncated").toBool());
    // Plain text: markup is shown as typed.
    s->set("return_hint", q("<b>bold</b>"));
    EXPECT_EQ(s->get("ReturnHint", "textFormat").toInt(), 0);  // Text.PlainText
}

// ---- Accounts and transfer ---------------------------------------------------------

TEST(AccountsAndTransferPages, EachRowReportsOneWordAndBackIsTheHeaders) {
    auto a = load_type("AccountsPage", 1264, 1680);
    ASSERT_TRUE(a);
    a->watch("open_sync");
    EXPECT_EQ(a->geometry("SyncAccountRow"), QRectF(64, 390, 1136, 104));
    // A null and an empty QString compare equal, so this holds for a summary never set as well as
    // for one set to "".
    EXPECT_EQ(value_of(*a, "SyncAccountRow"), QString());
    a->tap(600, 440);
    EXPECT_EQ(words(*a), "open_sync");
    a->set("sync_summary", q("Not set up"));
    EXPECT_EQ(value_of(*a, "SyncAccountRow"), q("Not set up"));
    a.reset();

    auto t = load_type("TransferPage", 1264, 1680);
    ASSERT_TRUE(t);
    for (const char* signal : {"open_usb_share", "open_sharing", "open_get_books", "open_developer", "back"})
        t->watch(signal);
    for (double y : {440.0, 544.0, 648.0, 752.0}) t->tap(600, y);
    t->tap(91, 203);
    // The whole log in one string: each row reports once, in the order tapped from the top down,
    // and the tap on the header's control adds "back" alone.
    EXPECT_EQ(words(*t), "open_usb_share; open_sharing; open_get_books; open_developer; back");
    EXPECT_EQ(t->get("TransferDeveloperRow", "title").toString(), q("Developer access (SSH)"));
}

// ---- Connect to computer -----------------------------------------------------------

TEST(ConnectComputerPage, EachBlockStandsAtItsPlaceWhileItsTextIsSet) {
    auto s = load_type("ConnectComputerPage", 1264, 1680);
    ASSERT_TRUE(s);
    struct Block {
        const char* input;
        const char* item;
        double y;
    };
    // The three buttons share one place at 1417. Which of them takes a tap when several are set is
    // settled by their stacking, tested further down.
    const Block blocks[] = {
        {"usb_heading", "UsbHeading", 318},
        {"usb_intro", "UsbIntro", 390},
        {"usb_detail", "UsbDetail", 590},
        {"usb_card_state", "UsbCardRow", 976},
        {"usb_hint", "UsbHint", 1100},
        {"usb_primary_label", "UsbPrimary", 1417},
        {"usb_secondary_label", "UsbSecondary", 1417},
        {"usb_close_label", "UsbClose", 1417},
    };
    for (const Block& b : blocks) EXPECT_FALSE(has(*s, b.item)) << b.item;
    // Only one input is set at a time and emptied again before the next. So each block is seen to
    // need nothing but its own text, and to keep its place when all the others are absent.
    for (const Block& b : blocks) {
        s->set(b.input, q("Something"));
        EXPECT_EQ(s->geometry(b.item).topLeft(), QPointF(64, b.y)) << b.item;
        s->set(b.input, QString());
        EXPECT_FALSE(has(*s, b.item)) << b.item;
    }
    // The cable's state brings the "Right Now" heading; the card's alone does not.
    s->set("usb_card_state", q("In use by the computer"));
    EXPECT_FALSE(has(*s, "UsbNowHeading"));
    EXPECT_FALSE(s->get("UsbCardRow", "rule").toBool());
    s->set("usb_cable_state", q("Connected"));
    EXPECT_EQ(s->geometry("UsbNowHeading"), QRectF(64, 800, 1136, 50));
    // The heading's 800 + 50 + 22 gives 872, and the row's 104 brings the card's row to 976, the
    // place it also had on its own above. The card row does not move up when the cable has no
    // state.
    EXPECT_EQ(s->geometry("UsbCableRow"), QRectF(64, 872, 1136, 104));
    EXPECT_EQ(value_of(*s, "UsbCableRow"), q("Connected"));
    // A list of one empty line still exists; a long line pushes the next.
    s->set("usb_notes", QStringList{QString()});
    EXPECT_TRUE(has(*s, "UsbNotes"));
    s->set("usb_notes",
           QStringList{QString(q("Open the drive on your computer and copy ")).repeated(5), q("Eject it.")});
    s->render();  // the column places its lines when it is polished
    EXPECT_EQ(s->geometry("UsbNote1").y(), s->geometry("UsbNote0").bottom() + 10);
    EXPECT_GT(s->geometry("UsbNote0").height(), 50);
}

TEST(ConnectComputerPage, TheTopButtonTakesTheTapAndCloseGoesBack) {
    auto s = load_type("ConnectComputerPage", 1264, 1680,
                       {{"usb_primary_label", q("Share over the cable")}, {"usb_secondary_label", q("Stop")}});
    ASSERT_TRUE(s);
    for (const char* signal : {"usb_primary_action", "usb_secondary_action", "back"}) s->watch(signal);
    // All three taps hit the same point, and each must add exactly one word. With both labels set
    // the second button covers the first; emptying its label uncovers the first; the close button
    // then covers that one.
    s->tap(600, 1465);
    s->set("usb_secondary_label", QString());
    s->tap(600, 1465);
    s->set("usb_close_label", q("Done"));
    s->tap(600, 1465);
    EXPECT_EQ(words(*s), "usb_secondary_action; usb_primary_action; back");
}

// ---- Book sharing ------------------------------------------------------------------

TEST(ShareOptions, TheFourPlacementsOfTheAddressNotesAndMessage) {
    struct Case {
        bool cable, address;
        double heading_y, address_y, notes_y, notes_width, message_y;
    };
    // Over the cable there is no calibre row, so everything stands 104 higher: 624 becomes 520,
    // 772 becomes 668, 1196 becomes 1092. An address puts 148 above the notes, 624 + 148 = 772.
    // The notes narrow to 700 only over Wi-Fi with an address, which keeps the right side free for
    // the QR picture. The -1 entries mark places not checked, as there is no address.
    const Case cases[] = {
        {false, false, -1, -1, 624, 1136, 1024},
        {false, true, 624, 696, 772, 700, 1196},
        {true, false, -1, -1, 520, 1136, 920},
        {true, true, 520, 592, 668, 1136, 1092},
    };
    auto s = load_type(
        "ShareOptions", 1264, 1680,
        {{"notes", QStringList{q("Open the address in a browser on the same network."), q("Keep the device awake.")}},
         {"message", q("calibre is not running")}});
    ASSERT_TRUE(s);
    for (const Case& c : cases) {
        const std::string label = std::string(c.cable ? "cable" : "wifi") + (c.address ? " address" : "");
        s->set("cable", c.cable);
        s->set("address", c.address ? q("http://192.168.1.20:8080") : QString());
        EXPECT_EQ(s->get("PageFrameHeader", "title").toString(),
                  c.cable ? q("Connect to computer") : q("Connect over Wi-Fi"))
            << label;
        EXPECT_EQ(has(*s, "CalibreRow"), !c.cable) << label;
        EXPECT_EQ(has(*s, "AddressHeading"), c.address) << label;
        if (c.address) {
            EXPECT_EQ(s->geometry("AddressHeading").y(), c.heading_y) << label;
            EXPECT_EQ(s->geometry("AddressLine").topLeft(), QPointF(64, c.address_y)) << label;
        }
        EXPECT_EQ(s->geometry("ShareNotesList").topLeft(), QPointF(64, c.notes_y)) << label;
        EXPECT_EQ(s->geometry("ShareNote0").width(), c.notes_width) << label;
        EXPECT_EQ(s->geometry("ShareMessageLine").topLeft(), QPointF(64, c.message_y)) << label;
    }
    // The calibre row never shows over the cable, whatever its switch.
    s->set("calibre_on", true);
    // The scene still has cable set from the last case, which this check rests on.
    EXPECT_FALSE(has(*s, "CalibreRow"));
    // Notes emptied drop the list; one empty line keeps it.
    s->set("notes", QStringList{});
    EXPECT_FALSE(has(*s, "ShareNotesList"));
    s->set("notes", QStringList{QString()});
    EXPECT_TRUE(has(*s, "ShareNotesList"));
}

TEST(ShareOptions, SwitchesAskAndShowTheSessionsAnswerAndTheNetworkRowLeads) {
    auto s = load_type("ShareOptions", 1264, 1680);
    ASSERT_TRUE(s);
    s->watch("share_toggled");
    s->watch("calibre_toggled");
    s->watch("network_tapped");
    // A tap asks and flips nothing: the session has not answered.
    s->tap(600, 440);
    EXPECT_FALSE(s->get("ShareBooksRow", "checked").toBool());
    s->tap(600, 544);
    EXPECT_FALSE(s->get("CalibreRow", "checked").toBool());
    EXPECT_EQ(words(*s), "share_toggled; calibre_toggled");
    // The session's answer shows at once, both ways.
    s->set("calibre_on", true);
    // Both switches go on and off again through the session's properties. A row that wrote its own
    // "checked" on a tap would have broken its QML binding, and these values would no longer reach
    // it.
    EXPECT_TRUE(s->get("CalibreRow", "checked").toBool());
    s->set("sharing_on", true);
    EXPECT_TRUE(s->get("ShareBooksRow", "checked").toBool());
    s->set("calibre_on", false);
    EXPECT_FALSE(s->get("CalibreRow", "checked").toBool());
    s->set("sharing_on", false);
    EXPECT_FALSE(s->get("ShareBooksRow", "checked").toBool());
    // "Networks" and its row exist with a word, and the row reports.
    EXPECT_FALSE(has(*s, "NetworksHeading"));
    s->set("network", q("Open"));
    // The same spacing as the other headings: 790 + 50 + 22 = 862 for the row under it.
    EXPECT_EQ(s->geometry("NetworksHeading"), QRectF(64, 790, 1136, 50));
    EXPECT_EQ(s->geometry("WifiConnectionRow"), QRectF(64, 862, 1136, 104));
    EXPECT_EQ(s->get("WifiConnectionRow", "title").toString(), q("Wi Fi connection:"));
    EXPECT_EQ(value_of(*s, "WifiConnectionRow"), q("Open"));
    s->tap(600, 910);
    EXPECT_EQ(words(*s), "network_tapped");
}

TEST(ShareOptions, TheQrPictureKeepsItsOwnSizeAndPixels) {
    // A picture of single-pixel modules: any smoothing or scaling greys them.
    QImage code(57, 57, QImage::Format_RGB32);
    // A chessboard: odd sums of x and y are black, so (0, 0) is white and (1, 0) black.
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x) code.setPixel(x, y, (x + y) % 2 ? 0xFF000000 : 0xFFFFFFFF);
    auto s = load_type("ShareOptions", 1264, 1680, {{"code", QVariant::fromValue(code)}});
    ASSERT_TRUE(s);
    // Having a picture is not enough: the item is made only once code_shown is set.
    EXPECT_FALSE(has(*s, "ShareQrImage"));
    s->set("code_shown", true);
    // The picture's right edge is at 1200, in line with the rows, so its left is 1200 - 57 = 1143.
    // Its size is the image's own, one pixel for each module.
    EXPECT_EQ(s->geometry("ShareQrImage"), QRectF(1200 - 57, 772, 57, 57));
    EXPECT_FALSE(s->item("ShareQrImage")->smooth());
    // Shown without an address, the notes keep the full width at the top place.
    s->set("notes", QStringList{q("Scan the code.")});
    // The height is taken from the item itself, so only the place and the width are really
    // compared here.
    EXPECT_EQ(s->geometry("ShareNote0"), QRectF(64, 624, 1136, s->geometry("ShareNote0").height()));
    s->render();
    int same = 0;
    // Each pixel that matches exactly adds one, and all 3249 must. Pure 0 and 255 are asked for,
    // so a shift by a single pixel or a trace of grey lowers the count.
    for (int y = 0; y < 57; ++y)
        for (int x = 0; x < 57; ++x) same += s->grey(1143 + x, 772 + y) == ((x + y) % 2 ? 0 : 255);
    EXPECT_EQ(same, 57 * 57);
    {
        DarkMode dark;  // the picture is drawn unchanged
        s->render();
        // The first two modules, white then black, read as they do in light mode, although the
        // storage bar's colours swap.
        EXPECT_EQ(s->grey(1143, 772), 255);
        EXPECT_EQ(s->grey(1144, 772), 0);
    }
    s->set("code", QVariant());
    // code_shown is still set, so the item stays; without an image it shrinks to nothing instead
    // of keeping its old 57 by 57.
    EXPECT_EQ(s->geometry("ShareQrImage").size(), QSizeF(0, 0));
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
