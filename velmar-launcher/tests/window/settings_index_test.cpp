// The settings index: its glyph chooser (by exact keys), the weather glyph
// chooser's defaults and swaps, and the index page for each set of flags:
// which entries stand where and how high, their rules, the about entry's
// title, taps anywhere on an entry, and dark mode.
#include <algorithm>
#include <string>
#include <vector>

#include <QPointer>
#include <QQuickItem>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// Holds each glyph the key table below can expect, so a leftover from another key is found as
// well. live_glyphs() answers in this order, which is why the table lists IcSun before IcSunRays.
const std::vector<std::string> kAllGlyphs = {
    "IcClock",   "IcGlobe",   "IcWifi", "IcBluetooth", "IcPerson", "IcTransfer", "IcFolder",
    "IcRefresh", "IcBattery", "IcSun",  "IcSunRays",   "IcHome",   "IcDevice",   "IcHelp",
};

std::vector<std::string> live_glyphs(const Scene& s) {
    std::vector<std::string> out;
    for (const std::string& name : kAllGlyphs) {
        if (s.item(name)) out.push_back(name);
    }
    return out;
}

// The background follows the theme, so strokes stand out in both modes. The 48 pixel icon at 10,
// 10 ends at 58 and leaves clear margins for finding stray ink.
std::unique_ptr<Scene> icon_scene() {
    return load(R"(
        Rectangle { width: 100; height: 100; color: Theme.dark_mode ? "black" : "white"
            SettingsIcon { objectName: "icon"; x: 10; y: 10 } })",
                100, 100);
}

// ---- SettingsIcon ---------------------------------------------------------------

TEST(SettingsIcon, EachKeyShowsItsGlyphsFillingTheBox) {
    const std::pair<const char*, std::vector<std::string>> table[] = {
        {"time", {"IcClock"}},      {"language", {"IcGlobe"}},
        {"wifi", {"IcWifi"}},       {"bluetooth", {"IcBluetooth"}},
        {"accounts", {"IcPerson"}}, {"transfer", {"IcTransfer"}},
        {"cloud", {"IcFolder"}},    {"update", {"IcRefresh"}},
        {"power", {"IcBattery"}},   {"frontlight", {"IcSun", "IcSunRays"}},
        {"appearance", {"IcHome"}}, {"device", {"IcDevice"}},
        {"about", {"IcHelp"}},
    };
    // One scene serves all the keys, so each pass also proves that the glyph of the key before it
    // has gone.
    auto s = icon_scene();
    ASSERT_TRUE(s);
    for (const auto& [key, glyphs] : table) {
        s->set("icon", "icon", QString::fromUtf8(key));
        s->render();
        EXPECT_EQ(live_glyphs(*s), glyphs) << key;
        for (const std::string& g : glyphs) EXPECT_EQ(s->geometry(g), QRectF(10, 10, 48, 48)) << key << " " << g;
        EXPECT_GT(dark_pixels(*s, 10, 10, 48, 48), 40) << key;
        // The bands above and below the box, rows 0 to 9 and 58 to 99, must stay white: no glyph
        // draws past its 48 pixels there.
        EXPECT_EQ(s->count_not({0, 0, 100, 10}, kWhite) + s->count_not({0, 58, 100, 42}, kWhite), 0) << key;
    }
    // The help glyph is 48 here, not its own 40; the Wi-Fi and Bluetooth
    // glyphs keep their own defaults.
    s->set("icon", "icon", QStringLiteral("about"));
    s->process();
    EXPECT_EQ(s->get("IcHelp", "size").toDouble(), 48);
    s->set("icon", "icon", QStringLiteral("bluetooth"));
    s->process();
    EXPECT_FALSE(s->get("IcBluetooth", "off").toBool());
}

TEST(SettingsIcon, TheFrontLightIsTheDiscWithItsRaysDrawnOverIt) {
    auto s = icon_scene();
    ASSERT_TRUE(s);
    s->set("icon", "icon", QStringLiteral("frontlight"));
    s->process();
    QQuickItem* sun = s->item("IcSun");
    QQuickItem* rays = s->item("IcSunRays");
    ASSERT_TRUE(sun && rays);
    // Positions in a child list can only be compared under one parent. Siblings of equal z are
    // painted in list order, so the later one lies on top.
    ASSERT_EQ(sun->parentItem(), rays->parentItem());
    const auto order = sun->parentItem()->childItems();
    EXPECT_LT(order.indexOf(sun), order.indexOf(rays));
    EXPECT_TRUE(s->get("IcSun", "filled").toBool());
}

TEST(SettingsIcon, OnlyTheExactKeysAreKnown) {
    auto s = icon_scene();
    ASSERT_TRUE(s);
    // Near misses in case, spaces and line ends, then names that every plain JavaScript object
    // inherits: a lookup by bare property access would find something for "toString" or
    // "constructor".
    for (const char* other : {"", "Time", " time", "time ", "light", "FRONTLIGHT", "frontlight\n", "wi fi", "toString",
                              "constructor", "__proto__", "valueOf"}) {
        // Starts each pass from a glyph that is shown, so an empty box afterwards means the
        // unknown key removed it.
        s->set("icon", "icon", QStringLiteral("time"));
        s->process();
        ASSERT_TRUE(s->item("IcClock"));
        s->set("icon", "icon", QString::fromUtf8(other));
        s->render();
        EXPECT_TRUE(live_glyphs(*s).empty()) << "\"" << other << "\"";
        EXPECT_EQ(s->count_not({0, 0, 100, 100}, kWhite), 0) << "\"" << other << "\"";
    }
}

TEST(SettingsIcon, ANewKeyDropsTheGlyphShownAndMakesItsOwn) {
    auto s = icon_scene();
    ASSERT_TRUE(s);
    s->set("icon", "icon", QStringLiteral("wifi"));
    s->process();
    // A QPointer turns null when its object is destroyed, so the check below tells a deleted glyph
    // from one that is merely hidden.
    const QPointer<QQuickItem> wifi = s->item("IcWifi");
    ASSERT_TRUE(wifi);
    s->set("icon", "icon", QStringLiteral("device"));
    s->process();
    EXPECT_TRUE(wifi.isNull());
    EXPECT_EQ(live_glyphs(*s), std::vector<std::string>{"IcDevice"});
    EXPECT_EQ(s->geometry("IcDevice"), QRectF(10, 10, 48, 48));
}

TEST(SettingsIcon, DarkModeTurnsEveryGlyphWhite) {
    auto s = icon_scene();
    ASSERT_TRUE(s);
    for (const char* key : {"time", "language", "wifi", "bluetooth", "accounts", "transfer", "cloud", "update", "power",
                            "frontlight", "appearance", "device", "about"}) {
        // The pass before this one left dark mode on, and the ink must be counted in light mode
        // first.
        set_dark_mode(false);
        s->set("icon", "icon", QString::fromUtf8(key));
        s->render();
        // Counts the strokes in light mode. In dark mode the background is what is dark, so the
        // strokes are the box's 2304 pixels less the dark ones. The two may differ by an eighth,
        // or by 6 when the ink is thin: 400 pixels allow 50, 40 allow 6.
        const int ink = dark_pixels(*s, 10, 10, 48, 48);
        set_dark_mode(true);
        s->render();
        // The same strokes, white on black.
        EXPECT_NEAR(48 * 48 - dark_pixels(*s, 10, 10, 48, 48), ink, std::max(ink / 8, 6)) << key;
    }
    // The mode is not tied to this scene, so it is put back for the tests that follow.
    set_dark_mode(false);
}

// ---- WeatherIcon ---------------------------------------------------------------

TEST(WeatherIcon, LeftAtItsDefaultsItIsCodeFourAt72AndSwapsInPlace) {
    // Sets neither code nor size, so the checks that follow see the type's own defaults.
    auto s = load("Item { width: 200; height: 200\n WeatherIcon { objectName: \"w\"; x: 20; y: 30 } }", 200, 200);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get("w", "code").toInt(), 4);
    EXPECT_EQ(s->geometry("w"), QRectF(20, 30, 72, 72));
    EXPECT_EQ(s->geometry("IcWeatherFallback"), QRectF(20, 30, 72, 72));
    s->set("w", "code", 11);
    s->process();
    ASSERT_TRUE(s->item("IcWeatherPartlyCloudy"));
    s->set("w", "code", 12);
    s->process();
    EXPECT_FALSE(s->item("IcWeatherPartlyCloudy"));
    EXPECT_EQ(s->geometry("IcWeatherOvercast"), QRectF(20, 30, 72, 72));
    // A new size resizes the glyph shown; it is not made again.
    const QPointer<QQuickItem> overcast = s->item("IcWeatherOvercast");
    s->set("w", "size", 40);
    s->process();
    EXPECT_EQ(overcast.data(), s->item("IcWeatherOvercast"));
    EXPECT_EQ(s->geometry("IcWeatherOvercast"), QRectF(20, 30, 40, 40));
}

// ---- SettingsPage ---------------------------------------------------------------

struct Entry {
    // Ends the entry's object name, chooses its glyph and is the argument of open_page, so one
    // wrong key fails several checks.
    const char* key;
    const char* title;
};
// The order is the page's order from top to bottom, and shown() only leaves entries out, so an
// index into its result gives the entry's place. Its pointers lead into this array, which lets a
// test compare entries by address.
const Entry kEntries[] = {
    {"time", "Date and time"},
    {"language", "Language"},
    {"wifi", "Wi Fi connection"},
    {"bluetooth", "Bluetooth connection"},
    {"accounts", "Accounts"},
    {"transfer", "Sharing and transfer"},
    {"cloud", "Cloud folder"},
    {"update", "Software update"},
    {"power", "Power and sleep"},
    {"frontlight", "Frontlight"},
    {"appearance", "Home and appearance"},
    {"device", "Device information"},
    {"about", "About"},
};

std::string entry(const char* key) { return std::string("SettingsEntry:") + key; }

struct Flags {
    bool bluetooth, cloud, frontlight;
};

// Without a product name the about entry reads just "About".
std::unique_ptr<Scene> page_scene(const Flags& f, const QString& product = {}) {
    return load_type("SettingsPage", 1264, 1680,
                     {{"show_bluetooth", f.bluetooth},
                      {"show_cloud", f.cloud},
                      {"show_frontlight", f.frontlight},
                      {"product_name", product}});
}

// The entries shown, in the page's order, for a set of flags.
std::vector<const Entry*> shown(const Flags& f) {
    std::vector<const Entry*> out;
    for (const Entry& e : kEntries) {
        // A std::string, so that the comparisons below look at characters and not at pointers.
        const std::string k = e.key;
        // Only these three entries depend on a flag; the other ten are on every page.
        if ((k == "bluetooth" && !f.bluetooth) || (k == "cloud" && !f.cloud) || (k == "frontlight" && !f.frontlight))
            continue;
        out.push_back(&e);
    }
    return out;
}

// Searches the whole subtree of the row, so parts of the same name in other rows are not found. A
// null row gives null, which lets the caller's check fail instead of crashing here.
QQuickItem* child(QQuickItem* row, const char* name) { return row ? row->findChild<QQuickItem*>(name) : nullptr; }

TEST(SettingsPage, EntriesArePackedFromY290AtTheRowHeightOfTheFlags) {
    struct Case {
        Flags flags;
        std::size_t count;
        double height;
    };
    // Only the cloud flag changes the height. Twelve entries of 104 end at 290 + 1248 = 1538, and
    // so do thirteen of 96; thirteen of 104 would reach 1642.
    const Case cases[] = {
        {{false, false, false}, 10, 104}, {{true, true, true}, 13, 96},    {{false, true, false}, 11, 96},
        {{true, false, true}, 12, 104},   {{true, false, false}, 11, 104}, {{false, false, true}, 11, 104},
    };
    for (const Case& c : cases) {
        auto s = page_scene(c.flags);
        ASSERT_TRUE(s);
        const auto entries = shown(c.flags);
        ASSERT_EQ(entries.size(), c.count);
        EXPECT_EQ(s->get("row_height").toDouble(), c.height);
        // Goes over the full list, not just the entries shown, so an entry that its flag should
        // hide is caught too.
        for (const Entry& e : kEntries) {
            const bool there = std::find(entries.begin(), entries.end(), &e) != entries.end();
            EXPECT_EQ(s->item(entry(e.key)) != nullptr, there) << e.key;
        }
        for (std::size_t n = 0; n < entries.size(); ++n) {
            const std::string name = entry(entries[n]->key);
            // Entries touch without a gap: at a height of 104 the sixth, n = 5, starts at 290 +
            // 520 = 810.
            const double top = 290 + n * c.height;
            EXPECT_EQ(s->geometry(name), QRectF(64, top, 1136, c.height)) << name;
            QQuickItem* row = s->item(name);
            // One rule on the entry's last pixel line; no chevron, no second line.
            QQuickItem* rule = child(row, "RowRule");
            ASSERT_TRUE(rule) << name;
            // The rule's own position is relative to its row, so it is mapped to the scene before
            // it is compared with page coordinates.
            EXPECT_EQ(rule->mapRectToScene(QRectF(0, 0, rule->width(), rule->height())),
                      QRectF(64, top + c.height - 1, 1136, 1))
                << name;
            EXPECT_FALSE(child(row, "RowChevron")) << name;
            EXPECT_FALSE(child(row, "RowSubtitle")) << name;
            QQuickItem* touch = child(row, "EntryTouch");
            EXPECT_EQ(touch->mapRectToScene(QRectF(0, 0, touch->width(), touch->height())),
                      QRectF(64, top, 1136, c.height))
                << name;
            QQuickItem* icon = child(row, "EntryIcon");
            // The glyph stays 10 below the entry's top at both heights; it is not centred in the
            // row.
            EXPECT_EQ(icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())), QRectF(64, top + 10, 48, 48))
                << name;
            EXPECT_EQ(icon->property("icon").toString(), QString::fromUtf8(entries[n]->key));
            QQuickItem* title = child(row, "EntryTitle");
            EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(entries[n]->title)) << name;
            // Only the top left corner is read, so the height of 1 is arbitrary. The title runs
            // from 136 for 1040 pixels to 1176, which leaves 24 before the column ends at 1200.
            EXPECT_EQ(title->mapRectToScene(QRectF(0, 0, title->width(), 1)).topLeft(), QPointF(64 + 72, top + 8));
            EXPECT_EQ(title->width(), 1040);
        }
        // The figures the page's design is checked by.
        const double last_end = 290 + c.count * c.height;
        // QRectF's bottom is y plus height, without the minus one of QRect, so it equals the end
        // of the last entry exactly.
        EXPECT_EQ(s->geometry(entry("about")).bottom(), last_end);
        EXPECT_LE(last_end, 1538);
        s->render();
        // The last pixel row of the last entry is its rule. Its light mode colour #CDCDCD is grey
        // 205, inside these bounds, while white and black both fall outside.
        EXPECT_TRUE(s->grey(600, static_cast<int>(last_end - 1)) < 230 &&
                    s->grey(600, static_cast<int>(last_end - 1)) > 180);
        // Nothing may be drawn from the end of the last entry to the foot of the page: with all
        // the flags on, rows 1538 to 1679.
        EXPECT_EQ(s->count_not({0, static_cast<int>(last_end), 1264, 1680 - static_cast<int>(last_end)}, kWhite), 0);
    }
    // The places the design names.
    auto none = page_scene({false, false, false});
    // About is the tenth entry here: 290 + 9 x 104.
    EXPECT_EQ(none->geometry(entry("about")).y(), 1226);
    auto all = page_scene({true, true, true});
    // Fourth, seventh and tenth of the thirteen: 290 plus 3, 6 and 9 times 96.
    EXPECT_EQ(all->geometry(entry("bluetooth")).y(), 578);
    EXPECT_EQ(all->geometry(entry("cloud")).y(), 866);
    EXPECT_EQ(all->geometry(entry("frontlight")).y(), 1154);
    EXPECT_EQ(all->geometry(entry("about")).bottom(), 1538);
}

TEST(SettingsPage, TheAboutEntryAppendsTheProductNameAsItIs) {
    auto s = page_scene({false, false, false});
    ASSERT_TRUE(s);
    // Kept across the name changes, to show at the end that the same entry took each new title.
    const QPointer<QQuickItem> about = s->item(entry("about"));
    // The name is neither trimmed nor squeezed: the joining space and the name's own two make
    // three. Without a name there is no trailing space either.
    for (const auto& [name, title] : std::vector<std::pair<QString, QString>>{
             {QString(), QStringLiteral("About")},
             {QStringLiteral("Orvell"), QStringLiteral("About Orvell")},
             {QStringLiteral("  rM 2 "), QStringLiteral("About   rM 2 ")},
             {QStringLiteral("Ορβελ"), QStringLiteral("About Ορβελ")},
         }) {
        s->set("product_name", name);
        s->process();
        EXPECT_EQ(s->get("about_title").toString(), title);
        EXPECT_EQ(child(s->item(entry("about")), "EntryTitle")->property("text").toString(), title);
    }
    EXPECT_EQ(about.data(), s->item(entry("about")));
    // Too long for its 1040, the title is cut; the glyph and rule stay.
    s->set("product_name", QString(60, QLatin1Char('W')));
    s->render();
    QQuickItem* title = child(s->item(entry("about")), "EntryTitle");
    EXPECT_TRUE(title->property("truncated").toBool());
    EXPECT_EQ(title->width(), 1040);
    // The strip right of the title, from x 1176 to the page's edge. It ends at y 1316, above the
    // rule at 1329, so any ink in it would be text running past its width.
    EXPECT_EQ(s->count_not({64 + 1112, 1226, 88, 90}, kWhite), 0);
    EXPECT_GT(dark_pixels(*s, 64, 1226 + 10, 48, 48), 40);
}

TEST(SettingsPage, ATapAnywhereOnAnEntryRaisesItsKeyOnce) {
    auto s = page_scene({true, true, true});
    ASSERT_TRUE(s);
    // Both signals are watched before the first tap, so the log can also show that a tap raised
    // the wrong one.
    s->watch("open_page");
    s->watch("back");
    const auto entries = shown({true, true, true});
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const double top = 290 + n * 96;
        // The title, the glyph, the rule, the far right, the top left corner.
        const QPointF taps[] = {
            {64 + 200, top + 30}, {64 + 24, top + 34}, {600, top + 95}, {1199, top + 50}, {64, top}};
        // The spots include the entry's edges. Its top row borders the entry above and its row 95
        // the one below, so a count of one with the right key shows that neighbours do not share a
        // tap.
        for (const QPointF& p : taps) {
            // Cleared for every tap, so that the count of one belongs to this tap alone.
            s->log().clear();
            s->tap(p.x(), p.y());
            ASSERT_EQ(s->log().count("open_page"), 1) << entries[n]->key << " at " << p.x() << "," << p.y();
            EXPECT_EQ(s->log().last("open_page").value(0).toString(), QString::fromUtf8(entries[n]->key));
        }
    }
    // Outside the column, below the last entry and on the header's title.
    s->log().clear();
    // The column spans x 64 to 1200 and the entries end at 1538, so these miss it on the left, on
    // the right, below and above.
    for (const QPointF& p : {QPointF(30, 500), QPointF(1230, 500), QPointF(600, 1560), QPointF(600, 200)})
        s->tap(p.x(), p.y());
    EXPECT_TRUE(s->log().calls().empty());
    // The header's back control.
    s->tap(91, 203);
    // Compares the whole log, so this also proves that no entry's key was raised.
    EXPECT_EQ(s->log().names(), std::vector<std::string>{"back"});
}

TEST(SettingsPage, FlagsMakeAndDropTheirEntriesAndTheOthersMove) {
    auto s = page_scene({false, false, false});
    ASSERT_TRUE(s);
    // Neither of these depends on a flag, so both must still be the same objects after all the
    // changes below.
    const QPointer<QQuickItem> accounts = s->item(entry("accounts"));
    const QPointer<QQuickItem> about = s->item(entry("about"));
    // Fourth while Bluetooth is absent, at 602; the new entry then takes that place and moves this
    // one down to 706.
    EXPECT_EQ(s->geometry(entry("accounts")).y(), 290 + 3 * 104);

    s->set("show_bluetooth", true);
    s->process();
    const QPointer<QQuickItem> bluetooth = s->item(entry("bluetooth"));
    ASSERT_TRUE(bluetooth);
    EXPECT_EQ(s->geometry(entry("bluetooth")).y(), 290 + 3 * 104);
    EXPECT_EQ(s->geometry(entry("accounts")).y(), 290 + 4 * 104);

    // The cloud entry shrinks every entry, rules and touch areas with it.
    s->set("show_cloud", true);
    s->process();
    // Six entries stand before it, Bluetooth among them. Accounts keeps its index of 4 but moves
    // up from 706 to 674 as the height shrinks.
    EXPECT_EQ(s->geometry(entry("cloud")), QRectF(64, 290 + 6 * 96, 1136, 96));
    EXPECT_EQ(s->geometry(entry("accounts")), QRectF(64, 290 + 4 * 96, 1136, 96));
    // Measured inside the row: the last line of 96 is 95, and it returns to 103 when the height is
    // 104 again.
    EXPECT_EQ(child(s->item(entry("accounts")), "RowRule")->y(), 95);
    EXPECT_EQ(child(s->item(entry("bluetooth")), "RowRule")->y(), 95);
    EXPECT_EQ(child(s->item(entry("bluetooth")), "EntryTouch")->height(), 96);
    s->set("show_cloud", false);
    s->process();
    EXPECT_EQ(child(s->item(entry("bluetooth")), "RowRule")->y(), 103);

    // Off and on again: a new entry, nothing of the old one.
    s->set("show_bluetooth", false);
    s->process();
    // Hiding the entry must destroy it; the one made next is a new object.
    EXPECT_TRUE(bluetooth.isNull());
    EXPECT_EQ(s->geometry(entry("accounts")).y(), 290 + 3 * 104);
    s->set("show_bluetooth", true);
    s->process();
    EXPECT_TRUE(s->item(entry("bluetooth")));
    // The fixed entries lived through all of it.
    EXPECT_EQ(accounts.data(), s->item(entry("accounts")));
    EXPECT_EQ(about.data(), s->item(entry("about")));
}

TEST(SettingsPage, DarkModeFlipsThePageWithoutMakingAnEntryAgain) {
    auto s = page_scene({true, true, true}, QStringLiteral("Orvell"));
    ASSERT_TRUE(s);
    std::vector<QPointer<QQuickItem>> rows;
    // With all three flags on every key has an entry, so rows and kEntries share their indexes.
    for (const Entry& e : kEntries) rows.emplace_back(s->item(entry(e.key)));
    s->render();
    const int ink = dark_pixels(*s, 0, 0, 1264, 1680);
    // Left of the column and below the last entry, so this pixel shows the page's background
    // alone.
    EXPECT_GT(s->grey(10, 1600), 250);
    {
        // Dark mode lasts until the end of this block; the check after it relies on the light
        // colours being back.
        DarkMode dark;
        s->render();
        EXPECT_LT(s->grey(10, 1600), 5);
        // The same objects in the same places: the theme recolours the entries and does not build
        // them again.
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].data(), s->item(entry(kEntries[i].key)));
        QQuickItem* wifi = s->item(entry("wifi"));
        EXPECT_EQ(child(wifi, "EntryTitle")->property("color").value<QColor>(), QColor("#FFFFFF"));
        EXPECT_EQ(child(wifi, "RowRule")->property("color").value<QColor>(), QColor("#323232"));
        // White titles, rules and glyphs on black: about as many light
        // pixels as there were dark ones.
        EXPECT_NEAR(1264 * 1680 - dark_pixels(*s, 0, 0, 1264, 1680), ink, ink / 8);
    }
    // Read without processing or rendering first, so the colour has to follow the mode at once.
    EXPECT_EQ(child(s->item(entry("wifi")), "RowRule")->property("color").value<QColor>(), QColor("#CDCDCD"));
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
