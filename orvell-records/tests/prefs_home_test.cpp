/*
 * Checks how home.conf text becomes a HomePrefs value and how that value is written back. parse
 * turns text alone into a value, falling back field by field and logging a complaint for a bad
 * value; load and save do the same against the folder a Store names. said runs a callable and
 * returns the lines logged meanwhile, so the tests can compare the value and the exact wording
 * together. The log tag is shared by the whole process, so a test that changes it has to put it
 * back. The auto-rotate switch, kept in its own file, is tested at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/prefs.h"

namespace prefs = orvell_records::prefs;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using prefs::HomePrefs;

namespace {

// The store has a folder but no card, and its mount table does not exist. Saves through it still
// succeed, so the table matters only when a card is set.
prefs::Store store_in(const std::filesystem::path& dir) {
    prefs::Store s;
    s.mounts = "/nonexistent/mounts";
    s.dir = dir;
    return s;
}

}  // namespace

TEST(HomePrefs, DefaultsFromNothing) {
    HomePrefs p;
    EXPECT_TRUE(said([&] { p = HomePrefs::parse(""); }).empty());
    EXPECT_EQ(p.card_left, prefs::Card::Weather);
    EXPECT_EQ(p.card_right, prefs::Card::Stats);
    EXPECT_FALSE(p.weather);
    EXPECT_EQ(p.weather_units, prefs::WeatherUnits::Metric);
    EXPECT_EQ(p.time_zone, "");
    EXPECT_TRUE(p.time_24);
    EXPECT_FALSE(p.dark_mode || p.covers_full_screen || p.show_battery_percentage || p.sleep_images ||
                 p.sleep_without_text || p.setup_done || p.books_epub3_only);
    EXPECT_EQ(p.library_view, "list");
    EXPECT_EQ(p.app_tiles, prefs::TileStyle::Ink);
    EXPECT_EQ(p.home_layout, prefs::HomeLayout::Kobo);
    EXPECT_EQ(p.stats_card, prefs::StatsCard::Book);
    // Ties parse("") to the struct's own initial values, so a field missing from the checks above
    // is still covered if the equality includes it.
    EXPECT_EQ(p, HomePrefs{});

    TempDir dir;
    EXPECT_EQ(HomePrefs::load(store_in(dir.path)), HomePrefs{});  // missing file
    EXPECT_EQ(HomePrefs::load(prefs::Store{}), HomePrefs{});      // saving off
}

TEST(HomePrefs, ValuesAndTheirComplaints) {
    HomePrefs p;
    auto lines = said([&] {
        // The unknown key volume and the line without an equals sign pass in silence, and so does
        // the carriage return after the first value. That leaves four complaints for fifteen
        // lines.
        p = HomePrefs::parse(
            "card-left = stats\r\n"
            "card-right=clock\n"
            "sleep-screen= images\n"
            "time-24=yes\n"
            "dark-mode=on\n"
            "weather-units=Imperial\n"
            "app-tiles= bold \n"
            "home-layout=grid\n"
            "stats-card=year\n"
            "library-view= cover \n"
            "time-zone= Europe/London \n"
            "volume=3\n"
            "natural-light=on\n"
            "lock=on\n"
            "no equals sign here\n");
    });
    // Complaints follow the order of the lines in the text. "Imperial" is refused because names
    // are matched with their case.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            R"(velmar-launcher2: home.conf: card-right="clock" is not one of weather, stats - using stats)",
            R"(velmar-launcher2: home.conf: time-24="yes" is neither on nor off - using on)",
            R"(velmar-launcher2: home.conf: weather-units="Imperial" is not one of metric, imperial - using metric)",
            R"(velmar-launcher2: home.conf: home-layout="grid" is not one of kobo, carousel, wide-carousel - using kobo)",
        }));
    EXPECT_EQ(p.card_left, prefs::Card::Stats);
    // The fallback belongs to the field: a bad card-right becomes stats, its own default, not
    // weather, which is the default on the left.
    EXPECT_EQ(p.card_right, prefs::Card::Stats);
    EXPECT_FALSE(p.sleep_images);  // the raw value " images" is not "images"
    EXPECT_TRUE(p.time_24);
    EXPECT_TRUE(p.dark_mode);
    // Here " bold " is accepted with its spaces trimmed, unlike the sleep-screen value above, so
    // the keys do not share one trimming rule.
    EXPECT_EQ(p.app_tiles, prefs::TileStyle::Bold);
    EXPECT_EQ(p.stats_card, prefs::StatsCard::Year);
    EXPECT_EQ(p.library_view, "cover");
    EXPECT_EQ(p.time_zone, "Europe/London");
    EXPECT_TRUE(p.natural.enabled);
    EXPECT_TRUE(p.pin.lock);
    EXPECT_TRUE(HomePrefs::parse("sleep-screen=images").sleep_images);
    // A later line wins.
    EXPECT_EQ(HomePrefs::parse("stats-card=week\nstats-card=book").stats_card, prefs::StatsCard::Book);
    // A space cannot stand in for the hyphen of ink-bold, and an empty value counts as a bad one
    // rather than as a missing key, so both lines draw a complaint.
    lines = said([&] { p = HomePrefs::parse("app-tiles=ink bold\nstats-card=\n"); });
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            R"(velmar-launcher2: home.conf: app-tiles="ink bold" is not one of ink, ink-bold, bold, line - using ink)",
            R"(velmar-launcher2: home.conf: stats-card="" is not one of week, book, year - using book)",
        }));
}

// An app that reads the Home preferences complains under its own tag.
TEST(HomePrefs, ComplaintsCarryTheProgramsTag) {
    orvell_platform_linux::log::set_tag("velmar-2048");
    const auto lines = said([] { (void)HomePrefs::parse("stats-card=decade\n"); });
    // Restored before the comparison, because the other tests in this process expect complaints
    // that begin with velmar-launcher2.
    orvell_platform_linux::log::set_tag("velmar-launcher2");
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  R"(velmar-2048: home.conf: stats-card="decade" is not one of week, book, year - using book)"}));
}

TEST(HomePrefs, WeatherPlaceNeedsAllThree) {
    HomePrefs p;
    auto lines = said([&] { p = HomePrefs::parse("weather-place=London\nweather-lat=51.5\nweather-lon=-0.12\n"); });
    EXPECT_TRUE(lines.empty());
    // This must be an ASSERT: the lines below dereference the optional, which is undefined when it
    // is empty.
    ASSERT_TRUE(p.weather);
    EXPECT_EQ(p.weather->place, "London");
    EXPECT_DOUBLE_EQ(p.weather->lat, 51.5);
    EXPECT_DOUBLE_EQ(p.weather->lon, -0.12);

    // One bad value gives two complaints. 91 lies outside -90 to 90 and is dropped, and then place
    // and longitude are left without a latitude, so the whole location is refused.
    lines = said([&] { p = HomePrefs::parse("weather-place=North\nweather-lat=91\nweather-lon=10\n"); });
    EXPECT_FALSE(p.weather);
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            R"(velmar-launcher2: home.conf: weather-lat="91" is not a number between -90 and 90 - the weather location is being ignored)",
            "velmar-launcher2: home.conf: a weather location needs all three of weather-place, "
            "weather-lat and weather-lon - ignoring the ones that are there",
        }));
    // Blank values, even a single space, count as absent. All three blank therefore means no
    // location and no complaint, which is the form render writes when none is set.
    lines = said([&] { p = HomePrefs::parse("weather-place=\nweather-lat= \nweather-lon=\n"); });
    EXPECT_FALSE(p.weather);
    EXPECT_TRUE(lines.empty());
    lines = said([&] { p = HomePrefs::parse("weather-lon=12\n"); });
    EXPECT_EQ(lines.size(), 1u);

    // Text that a lenient number parser might take is refused: not-a-number, infinity, hex,
    // doubled signs, trailing letters, and 1e400, which overflows a double. 180.0001 is well
    // formed but just past the upper bound.
    for (std::string_view bad : {"NaN", "inf", "1e400", "0x10", "+-5", "12 N", "--1", "180.0001"}) {
        EXPECT_EQ(said([&] { EXPECT_FALSE(prefs::parse_degrees(bad, "weather-lon", -180, 180)); }).size(), 1u) << bad;
    }
    // Surrounding spaces, one leading plus, an exponent and a missing leading zero are all
    // accepted, and the bound -180 is itself in range.
    for (auto [good, want] :
         {std::pair<std::string_view, double>{" +12.5 ", 12.5}, {"-180", -180}, {"1e1", 10}, {".5", 0.5}}) {
        EXPECT_EQ(prefs::parse_degrees(good, "weather-lon", -180, 180), want) << good;
    }
}

TEST(HomePrefs, RendersTheWholeFileAndReadsItBack) {
    HomePrefs p;
    p.weather = prefs::WeatherPlace{"London", 51.5, -0.12};
    p.card_left = prefs::Card::Stats;
    p.sleep_images = true;
    p.app_tiles = prefs::TileStyle::InkBold;
    p.home_layout = prefs::HomeLayout::WideCarousel;
    p.time_zone = "Europe/Berlin";
    p.pin.lock = true;
    // Salt and hash are set by hand rather than through set_pin, so the expected lock lines can be
    // spelled out below.
    p.pin.salt = "abc";
    p.pin.hash = "pbkdf2-sha256$1000$00";
    const std::string text = p.render();
    EXPECT_TRUE(
        text.starts_with("# velmar-linux home screen, written by the launcher.\n"
                         "# Safe to edit here: this file is read at every launcher start.\n#\n"));
    const std::size_t keys = text.find("card-left=");
    // Without this stop, a missing key would make the iterator arithmetic below run far past the
    // end of the text.
    ASSERT_NE(keys, std::string::npos);
    // Counts the newlines of the comment block before the first key, so adding or removing a
    // header line means changing 37 here.
    EXPECT_EQ(std::count(text.begin(), text.begin() + keys, '\n'), 37);
    // Fixes the order of the keys as well as their form. Coordinates are written with four
    // decimals, so 51.5 becomes 51.5000, and sleep_images is written as sleep-screen=images, not
    // as on or off.
    EXPECT_NE(text.find("\ncard-left=stats\ncard-right=stats\nweather-place=London\nweather-lat=51.5000\n"
                        "weather-lon=-0.1200\nweather-units=metric\ntime-zone=Europe/Berlin\ntime-24=on\n"
                        "dark-mode=off\ncovers-full-screen=off\nshow-battery-percentage=off\nsleep-screen=images\n"
                        "sleep-without-text=off\nlibrary-view=list\napp-tiles=ink-bold\nhome-layout=wide-carousel\n"
                        "stats-card=book\nsetup-done=off\nbooks-epub3-only=off\n#\n# natural-light"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("lock=on\nlock-salt=abc\nlock-hash=pbkdf2-sha256$1000$00\n"));
    // Holds for the coordinates because both fit in four decimals; the equality covers the lock
    // fields too.
    EXPECT_EQ(HomePrefs::parse(text), p);
    HomePrefs empty;
    EXPECT_NE(empty.render().find("\nweather-place=\nweather-lat=\nweather-lon=\n"), std::string::npos);
    EXPECT_TRUE(said([&] { EXPECT_EQ(HomePrefs::parse(empty.render()), empty); }).empty());
}

TEST(HomePrefs, EnumerationLabels) {
    // from_label matches the wording shown to the user, not the name used in home.conf, and it is
    // exact about case, as the next check shows.
    EXPECT_EQ(prefs::TileStyle::from_label("Ink plate, bold glyph"), prefs::TileStyle(prefs::TileStyle::InkBold));
    EXPECT_EQ(prefs::TileStyle::from_label("ink plate"), std::nullopt);
    EXPECT_EQ(prefs::HomeLayout::from_label("Wide carousel"), prefs::HomeLayout(prefs::HomeLayout::WideCarousel));
    EXPECT_EQ(prefs::StatsCard::from_label("This year"), prefs::StatsCard(prefs::StatsCard::Year));
    EXPECT_EQ(prefs::TileStyle(prefs::TileStyle::Line).index(), 3);
    // A kind outside the enumeration still gives an index within the three layouts: 7 comes back
    // as 2.
    EXPECT_EQ(prefs::HomeLayout(static_cast<prefs::HomeLayout::Kind>(7)).index(), 2);
    EXPECT_EQ(prefs::HomeLayout(prefs::HomeLayout::Carousel).label(), "Carousel");
    EXPECT_EQ(prefs::launcher_dir("/mnt/onboard"), std::filesystem::path("/mnt/onboard/velmar-linux/launcher"));
}

TEST(HomePrefs, SaveWritesWholeAndLoadReadsBack) {
    TempDir dir;
    // Neither deep nor deep/prefs exists yet, so save has to create the whole chain of folders.
    const auto store = store_in(dir / "deep/prefs");
    HomePrefs p;
    p.dark_mode = true;
    p.pin.set_pin("1234", "salt");
    ASSERT_TRUE(p.save(store));
    const auto path = dir / "deep/prefs/home.conf";
    EXPECT_EQ(slurp(path), p.render());
    // The .new name is the temporary used while writing; finding it afterwards would mean that the
    // file had not been moved into place.
    EXPECT_FALSE(std::filesystem::exists(dir / "deep/prefs/home.conf.new"));
    EXPECT_EQ(HomePrefs::load(store), p);

    // A file this build cannot read is reported, loaded as the defaults and
    // set aside rather than written over by the next save.
    put(path, "dark-mode=on\n\xff\xfe\n");
    HomePrefs loaded;
    auto lines = said([&] { loaded = HomePrefs::load(store); });
    // The bytes ff and fe cannot occur in UTF-8, and they spoil the whole file: even the good
    // dark-mode=on line before them is not used.
    EXPECT_EQ(loaded, HomePrefs{});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-launcher2: home: cannot read " + path.string() + ": "));
    EXPECT_TRUE(
        lines[0].ends_with(". Using defaults, and NOT overwriting it - a file we could not read may still "
                           "be the reader's."));
    // An ASSERT inside a lambda leaves just the lambda, so the checks below still run if this save
    // fails.
    said([&] { ASSERT_TRUE(HomePrefs{}.save(store)); });
    EXPECT_EQ(slurp(dir / "deep/prefs/home.conf.unreadable"), "dark-mode=on\n\xff\xfe\n");
    EXPECT_EQ(slurp(path), HomePrefs{}.render());
}

TEST(HomePrefs, NothingIsSavedWhileTheCardIsAway) {
    TempDir dir;
    prefs::Store store;
    store.mounts = dir / "mounts";
    store.card = dir / "card";
    store.dir = prefs::launcher_dir(*store.card);
    // The table lists the root file system alone, so the card's path counts as not mounted.
    put(store.mounts, "/dev/root / ext4 rw 0 0\n");
    HomePrefs p;
    p.dark_mode = true;
    // Save reports success although nothing is written: an absent card is a state to wait out, and
    // the log line is the sole sign of it.
    auto lines = said([&] { ASSERT_TRUE(p.save(store)); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "velmar-launcher2: home: " + store.card->string() +
                         " is not mounted just now, so nothing is being saved. The card is very likely on a "
                         "computer; the choice stands for as long as this launcher runs and is written the next "
                         "time one is made with the card back here."}));
    // Not even the folder may be made, since without the card it would land on the file system
    // underneath the mount point.
    EXPECT_FALSE(std::filesystem::exists(*store.dir));
    put(store.mounts, "/dev/mmcblk0p3 " + store.card->string() + " vfat rw 0 0\n");
    // The same Store now saves without a word. The table is read again at the time of saving, not
    // remembered from earlier.
    EXPECT_TRUE(said([&] { ASSERT_TRUE(p.save(store)); }).empty());
    EXPECT_EQ(HomePrefs::load(store), p);
}

TEST(HomePrefs, SaveReportsAFolderThatCannotBeMade) {
    TempDir dir;
    // A plain file where a parent folder should be makes creation fail whatever rights the test
    // runs with.
    put(dir / "file", "x");
    const auto store = store_in(dir / "file/prefs");
    orvell_platform::Status got;
    auto lines = said([&] { got = HomePrefs{}.save(store); });
    EXPECT_FALSE(got);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-launcher2: home: cannot create " + (dir / "file/prefs").string() + ": "));
}

TEST(AutoRotate, ReadsAndWritesTheSwitch) {
    TempDir dir;
    const auto store = store_in(dir.path);
    // A missing file, or a store without a folder, means on, whereas a file with an unknown word
    // means off, as checked further down.
    EXPECT_TRUE(prefs::auto_rotate(store));  // missing: on
    EXPECT_TRUE(prefs::auto_rotate(prefs::Store{}));
    ASSERT_TRUE(prefs::set_auto_rotate(store, false));
    EXPECT_EQ(slurp(dir / "auto-rotate"), "off\n");
    EXPECT_FALSE(prefs::auto_rotate(store));
    ASSERT_TRUE(prefs::set_auto_rotate(store, true));
    EXPECT_EQ(slurp(dir / "auto-rotate"), "on\n");
    put(dir / "auto-rotate", "On\n");
    // Starts as true so that the false checked below must have come from the call.
    bool on = true;
    auto lines = said([&] { on = prefs::auto_rotate(store); });
    EXPECT_FALSE(on);
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-launcher2: auto rotate: " + (dir / "auto-rotate").string() +
                                               " says \"On\", which is neither on nor off - treating it as off and "
                                               "leaving the file alone"}));
    EXPECT_EQ(slurp(dir / "auto-rotate"), "On\n");
}
