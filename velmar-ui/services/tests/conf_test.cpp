/*
 * Checks how the reader's settings text becomes a Conf and goes back to text, and how the smaller
 * line readers beneath behave. Conf::parse starts from the defaults and applies lines in order;
 * render writes the comment heading, the fixed settings, then the optional typography, search and
 * dictionary lines. Tests compare whole Conf values or whole texts, so a change to a default, to
 * the order of lines or to a word of the heading shows up here. The said helper runs a callback
 * and returns the lines logged meanwhile, which lets a test demand silence or one exact message.
 */
#include "velmar_ui/services/conf.h"

#include <gtest/gtest.h>

#include "orvell_testing/log.h"

namespace conf = velmar_ui::conf;
using conf::Conf;
using orvell_testing::said;

namespace {

// The whole file as a person finds it on the card, for the defaults.
const std::string defaults_file = R"(# velmar-linux reader settings, written by the reader.
# Safe to edit: this file is read every time a book is opened.
#
# header and footer are one of pages, percent, time, off. pages is
# what stock calls Pages left in chapter for the header and Pages
# left in book for the footer. time draws nothing yet, because this
# device keeps no reading-speed record to estimate from.
# progress is the book progress bar along the bottom edge, on or off.
# bars is whether the top bar and the footer were up.
# rotate is auto, portrait or landscape, and it is written to the
# launcher's own auto-rotate switch on the card as well, so the
# whole device follows it.
#
# Under the five is the device's typography: one line per control
# a reader has moved, and no line at all for a control nobody has
# touched. An absent line means the book's own value stands, which
# is the point: this reader does not override a publisher until it
# is asked to. font-face is publisher or a family name;
# justification is off, left or full; vertical is kobo, which is
# stock's own box, or compact, which pulls the text up to the two
# bands; the other three are slider steps. A book that was given
# its own value keeps it whatever is written here.
#
# recent-search is one line per remembered in-book search, most
# recent first, at most ten. Delete them by hand or press Clear
# History in the Search sheet.
#
# The rest is Reading settings page 2 and the reading-speed
# record. refresh is 1 to 10 or chapter, and it is how many page
# turns pass between two flashing screen cleans. adobe-pages,
# dark, pinch and edge-brightness are on or off. layout is one of
# thirds, sides, sides-swapped, stacked, which are the four
# onscreen-control drawings left to right. turn-by is
# tap-or-swipe or swipe-only, and buttons is default or inverted.
#
# read-pages, read-seconds and read-sessions are every page and
# every second this device has read, over every book, and they
# are what Time remaining divides. books-read and books-finished
# are the two numbers the statistics sheet's donut is made of.
# Delete all five to start the record again.
#
# dictionary-off is one line per dictionary folder whose switch is
# off, by the folder's own name under dict on the card. A folder
# that is not named here is on, so a dictionary copied onto the
# card works the moment it is found. Turn them on and off under
# Reading settings, on the Dictionaries page.
header=pages
footer=pages
progress=on
bars=off
rotate=auto
refresh=5
adobe-pages=off
dark=off
layout=thirds
pinch=on
edge-brightness=on
turn-by=tap-or-swipe
buttons=default
read-pages=0
read-seconds=0
read-sessions=0
books-read=0
books-finished=0
)";

// Moves settings away from their defaults, so that a line lost in writing or reading shows as a
// difference. The counted mark stays unset, because it would not survive the round trip.
Conf everything_moved() {
    Conf c;
    c.header = velmar_ui::bands::Value::Time;
    c.footer = velmar_ui::bands::Value::Off;
    c.progress = false;
    c.bars = true;
    c.rotate = conf::Rotate::Landscape;
    c.refresh = orvell_records::settings::Refresh::chapter();
    c.adobe_pages = true;
    c.dark = true;
    c.layout = velmar_ui::zones::Layout::SidesSwapped;
    c.pinch = false;
    c.edge_brightness = false;
    c.swipe_only = true;
    c.buttons_inverted = true;
    // The largest 64-bit count has to survive being written and read; one more than this is
    // refused as not a count in the bad-value cases below.
    c.read_pages = 18446744073709551615u;
    c.read_seconds = 7260;
    c.read_sessions = 3;
    c.books_read = 2;
    c.books_finished = 1;
    c.typography.face = orvell_records::typography::Face::named("Noto Serif");
    c.typography.size = 12;
    c.typography.justification = orvell_records::typography::Justification::Full;
    c.typography.vertical = orvell_records::typography::Vertical::Compact;
    // Ten is the most the file holds, so none is cut. Each query carries = and # inside it, which
    // forces the reader to split at the first = and to treat # as a comment mark only where a line
    // begins.
    for (int i = 0; i < 10; ++i) c.recent_search.push_back("query " + std::to_string(i) + " = x # y");
    // Folder names may contain blanks, so the value must run to the end of its line.
    c.dictionary_off = {"en-fr", "Webster 1913"};
    return c;
}

}  // namespace

// The expected text above is tied to the default Conf in both directions: a changed default or
// heading must be changed there as well.
TEST(Conf, EmptyTextIsTheDefaultsAndTheyRenderByteForByte) {
    Conf c;
    EXPECT_TRUE(said([&] { c = Conf::parse(""); }).empty());
    EXPECT_EQ(c, Conf{});
    EXPECT_EQ(c.render(), defaults_file);
    EXPECT_EQ(Conf::parse(defaults_file), Conf{});
}

// Comparing the values alone would miss a change in spelling or order, so the parsed copy is
// rendered again and its bytes compared too.
TEST(Conf, RenderThenParseGivesTheSameSettingsAndTheSameBytes) {
    Conf c = everything_moved();
    std::string text = c.render();
    Conf back;
    EXPECT_TRUE(said([&] { back = Conf::parse(text); }).empty());
    EXPECT_EQ(back, c);
    EXPECT_EQ(back.render(), text);
    // The typography lines follow books-finished, then searches, then dictionaries.
    EXPECT_NE(text.find("books-finished=1\nfont-face=Noto Serif\nfont-size=12\njustification=full\n"
                        "vertical=compact\nrecent-search=query 0 = x # y\n"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("recent-search=query 9 = x # y\ndictionary-off=en-fr\ndictionary-off=Webster 1913\n"));
    // Cuts the default text just before its first setting, leaving the comment heading, which must
    // stay the same whatever the settings are.
    EXPECT_TRUE(text.starts_with(defaults_file.substr(0, defaults_file.find("header="))));
}

TEST(Conf, TheRuntimeMarkTakesPartInEqualityButIsNeverWritten) {
    Conf c;
    c.counted = true;
    EXPECT_NE(c, Conf{});
    // Equality covers the mark, so this holds only because render leaves it out and a parsed Conf
    // starts with it unset.
    EXPECT_EQ(Conf::parse(c.render()), Conf{});
}

// Odd spacing, quotes, Windows line ends, unknown keys and lines without a key or an equals sign
// must all pass without a log line; messages are kept for a known key with a bad value.
TEST(Conf, HandEditedFileIsReadTolerantly) {
    const std::string text =
        "  # a comment with = inside\r\n"
        "\n"
        "  progress   =   off  \r\n"
        "header=\"percent\"\n"
        "footer=\"\"time\n"
        "dark=on\n"
        "dark=off\n"
        "=pages\n"
        "no equals sign here\n"
        "unknown-key=whatever\n"
        "Header=off\n"
        "refresh=+07\n"
        "layout=  stacked \n"
        "turn-by=swipe-only\n"
        "buttons=inverted\n"
        "read-pages=+12\n"
        "books-read=  4  \n"
        "font-size= 7 \n"
        "dictionary-off=en\n"
        "dictionary-off= en \n"
        "dictionary-off=\n"
        "dictionary-off=de";
    Conf c;
    EXPECT_TRUE(said([&] { c = Conf::parse(text); }).empty());
    EXPECT_FALSE(c.progress);
    // Keys are matched with their case: the later "Header=off" is an unknown key and does not
    // replace percent.
    EXPECT_EQ(c.header, velmar_ui::bands::Value::Percent);
    // Double quotes are stripped from the ends without needing a partner, so ""time reads as time.
    EXPECT_EQ(c.footer, velmar_ui::bands::Value::Time);
    // The last line for a key wins: dark=on is followed by dark=off.
    EXPECT_FALSE(c.dark);
    // A plus sign and leading zeros are accepted, so +07 is 7, inside the 1 to 10 range.
    EXPECT_EQ(c.refresh, orvell_records::settings::Refresh::pages(7));
    EXPECT_EQ(c.layout, velmar_ui::zones::Layout::Stacked);
    EXPECT_TRUE(c.swipe_only);
    EXPECT_TRUE(c.buttons_inverted);
    EXPECT_EQ(c.read_pages, 12u);
    EXPECT_EQ(c.books_read, 4u);
    EXPECT_EQ(c.typography.size, 7u);
    // Names are trimmed before they are compared, so " en " repeats "en" and is dropped, and the
    // empty name is skipped. The final "de" counts although no newline follows it.
    EXPECT_EQ(c.dictionary_off, (std::vector<std::string>{"en", "de"}));
}

// What a bad value leaves behind depends on the key. Switches, bands, refresh, layout, turn-by and
// buttons keep what they held, so refresh=3 then refresh=11 stays 3. A bad rotate goes back to
// auto even after landscape, a bad count becomes 0 even after 9, and a font size out of range
// leaves the size unset.
TEST(Conf, EveryBadValueLogsOnceAndLeavesADefinedValue) {
    // Two-line texts first set a value other than the default, which tells "kept the earlier
    // value" apart from "went back to the default".
    struct Case {
        std::string text;
        std::string line;
        std::function<bool(const Conf&)> holds;
    } cases[] = {
        {"progress=Off", R"(velmar-reader: reader.conf: progress="Off" is neither on nor off - using on)",
         [](const Conf& c) { return c.progress; }},
        {"dark=on\ndark=yes", R"(velmar-reader: reader.conf: dark="yes" is neither on nor off - using on)",
         [](const Conf& c) { return c.dark; }},
        {"header=Percent",
         R"(velmar-reader: reader.conf: header="Percent" is not one of pages, percent, time, off - using pages)",
         [](const Conf& c) { return c.header == velmar_ui::bands::Value::Pages; }},
        {"footer=off\nfooter=none",
         R"(velmar-reader: reader.conf: footer="none" is not one of pages, percent, time, off - using off)",
         [](const Conf& c) { return c.footer == velmar_ui::bands::Value::Off; }},
        {"rotate=landscape\nrotate=sideways",
         R"(velmar-reader: reader.conf: rotate="sideways" is not one of auto, portrait, landscape - using auto)",
         [](const Conf& c) { return c.rotate == conf::Rotate::Auto; }},
        {"refresh=3\nrefresh=11", R"(velmar-reader: reader.conf: refresh="11" is not 1 to 10 or chapter - using 3)",
         [](const Conf& c) { return c.refresh == orvell_records::settings::Refresh::pages(3); }},
        {"layout=sides\nlayout=Stacked",
         R"(velmar-reader: reader.conf: layout="Stacked" is not one of the words this build knows - leaving it as it was)",
         [](const Conf& c) { return c.layout == velmar_ui::zones::Layout::Sides; }},
        {"turn-by=swipe-only\nturn-by=tap",
         R"(velmar-reader: reader.conf: turn-by="tap" is not one of the words this build knows - leaving it as it was)",
         [](const Conf& c) { return c.swipe_only; }},
        {"buttons=upside-down",
         R"(velmar-reader: reader.conf: buttons="upside-down" is not one of the words this build knows - leaving it as it was)",
         [](const Conf& c) { return !c.buttons_inverted; }},
        {"read-pages=-5", R"(velmar-reader: reader.conf: read-pages="-5" is not a count - reading it as none)",
         [](const Conf& c) { return c.read_pages == 0; }},
        {"read-seconds=9\nread-seconds=",
         R"(velmar-reader: reader.conf: read-seconds="" is not a count - reading it as none)",
         [](const Conf& c) { return c.read_seconds == 0; }},
        {"books-finished=18446744073709551616",
         R"(velmar-reader: reader.conf: books-finished="18446744073709551616" is not a count - reading it as none)",
         [](const Conf& c) { return c.books_finished == 0; }},
        {"font-size=24", R"(velmar-reader: reader.conf: font-size="24" is not a font size step, 0 to 23 - ignoring it)",
         [](const Conf& c) { return !c.typography.size; }},
    };
    for (auto& k : cases) {
        Conf c;
        auto lines = said([&] { c = Conf::parse(k.text); });
        // Exactly one line also proves that the good line before the bad one stayed silent. ASSERT
        // is needed because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << k.text;
        EXPECT_EQ(lines[0], k.line);
        EXPECT_TRUE(k.holds(c)) << k.text;
    }
}

// Searches stand most recent first, so keeping the first ten drops the oldest, q10 and q11. The
// empty line at the top must not use up one of the ten places.
TEST(Conf, RecentSearchesKeepTheFirstTenAndSkipEmptyOnes) {
    std::string text = "recent-search=\n";
    for (int i = 0; i < 12; ++i) text += "recent-search=q" + std::to_string(i) + "\n";
    Conf c = Conf::parse(text);
    ASSERT_EQ(c.recent_search.size(), 10u);
    EXPECT_EQ(c.recent_search.front(), "q0");
    EXPECT_EQ(c.recent_search.back(), "q9");
    // The writer never writes more than ten either.
    c.recent_search.push_back("q10");
    EXPECT_EQ(Conf::parse(c.render()).recent_search.size(), 10u);
}

// This layer only splits text into pairs and knows no setting names, so its rules differ in places
// from those of Conf::parse.
TEST(ConfLines, PairsValueAndCount) {
    auto p = orvell_formats::conf::pairs(" a = \"x\" \n#b=1\n c=\"\"\"y\n=z\nnoeq\nd= \" spaced \" \n");
    // Six lines give four pairs: the # line and the line without an equals sign are dropped.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], (orvell_formats::conf::Pair{"a", "x"}));
    EXPECT_EQ(p[1], (orvell_formats::conf::Pair{"c", "y"}));
    // A pair with an empty key is kept here; Conf::parse is what passes over it, as with "=pages"
    // above.
    EXPECT_EQ(p[2], (orvell_formats::conf::Pair{"", "z"}));
    // Blanks are trimmed before the quotes come off and not again afterwards, so quoting is how a
    // value keeps its outer blanks.
    EXPECT_EQ(p[3], (orvell_formats::conf::Pair{"d", " spaced "}));
    // The first match wins here, the opposite of Conf::parse, where a later line replaces an
    // earlier one.
    EXPECT_EQ(orvell_formats::conf::value("k=1\nk=2", "k"), "1");
    EXPECT_EQ(orvell_formats::conf::value("K=1", "k"), std::nullopt);
    EXPECT_EQ(conf::count(" +12 ", "k"), 12u);
    // A sign without digits is no number: it logs and counts as 0, the same result as a negative
    // or oversized count.
    auto lines = said([] { EXPECT_EQ(conf::count("+", "read-pages"), 0u); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         R"(velmar-reader: reader.conf: read-pages="+" is not a count - reading it as none)"});
}

// The clock settings follow the first-match rule: time-24=off stands although time-24=on comes
// after it.
TEST(ConfLines, ClockPrefsFromHomeConf) {
    EXPECT_EQ(conf::clock_prefs(""), (conf::ClockPrefs{"", true}));
    EXPECT_EQ(conf::clock_prefs("time-zone=Europe/Berlin\ntime-24=off\ntime-24=on"),
              (conf::ClockPrefs{"Europe/Berlin", false}));
    // A word other than on or off leaves the 24-hour flag at its default of true, so "no" does not
    // turn it off.
    EXPECT_EQ(conf::clock_prefs("time-24=no"), (conf::ClockPrefs{"", true}));
    EXPECT_EQ(conf::clock_prefs("time-24= off "), (conf::ClockPrefs{"", false}));
}
