// The Home preferences record, its file home.conf and the auto-rotate switch.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "orvell_formats/decimal_text.h"
#include "orvell_records/prefs.h"
#include "orvell_records/savefile.h"
#include "orvell_formats/mounts.h"

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::prefs {
namespace {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;
using orvell_platform::ErrorKind;
using orvell_platform_linux::log::say;

// Logs the refusal and nothing more: the caller returns the fallback itself, so the word passed
// here has to match the value returned beside it. The words are compared with case, so
// app-tiles=Ink ends up here and is reported as using ink.
void not_one_of(std::string_view key, std::string_view value, std::string_view words, std::string_view fallback) {
    say(orvell_platform_linux::log::prefix() + "home.conf: " + std::string(key) + "=" + text::quoted(value) +
        " is not one of " + std::string(words) + " - using " + std::string(fallback));
}

// render puts this text at the top of what it writes, and each of its lines starts with '#', which
// HomePrefs::parse skips. A line added here without the '#' would be read back as a setting as
// soon as it held an '='.
constexpr std::string_view header =
    "# velmar-linux home screen, written by the launcher.\n"
    "# Safe to edit here: this file is read at every launcher start.\n"
    "#\n"
    "# card-left and card-right are the two cards under the hairline\n"
    "# at the foot of Home. Each is weather or stats.\n"
    "#\n"
    "# The weather cell asks about weather-lat and weather-lon, in\n"
    "# decimal degrees, and calls the answer weather-place. All three\n"
    "# or none: two of them is no location at all. weather-units is\n"
    "# metric or imperial.\n"
    "#\n"
    "# time-zone is a name out of the tz database, spelled the way that\n"
    "# project spells it: Europe/London, America/New_York. Empty is\n"
    "# UTC. time-24 is on or off.\n"
    "#\n"
    "# covers-full-screen is the sleep and powered-off face: off draws\n"
    "# the last book's cover in a frame with the battery under the\n"
    "# word, on draws it as a full plate with a card over it. Stock\n"
    "# calls the row Show book covers full screen and ships it off.\n"
    "#\n"
    "# library-view is My Library's Books tab: list or cover. Stock\n"
    "# remembers which of the two you last chose and so does this.\n"
    "#\n"
    "# app-tiles is how a My Apps tile is inked: ink, ink-bold, bold\n"
    "# or line. The first two draw an ink plate with a paper glyph on\n"
    "# it, the last two a paper plate with an ink one, and the two\n"
    "# bold words draw the glyph at a heavier pen.\n"
    "#\n"
    "# home-layout is which Home is drawn: kobo is the row of recent\n"
    "# books over the My Books stack, carousel is one large cover with\n"
    "# the two books either side of it half behind it, and\n"
    "# wide-carousel is that with two books on each side.\n"
    "#\n"
    "# stats-card is which figures the Reading stats card shows: week\n"
    "# is today's reading over the last seven days, book is what is\n"
    "# left of the book you are in, and year is the books you have\n"
    "# finished this year.\n";

// Four places are kept, so 51.5 is written as 51.5000 and a finer value loses its tail on the
// first save: 51.50722 comes back as 51.5072. The values that parse_degrees lets through need at
// most nine characters, as in -180.0000.
std::string four_decimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// %g drops trailing zeros, so a bound in the refusal reads -90 and not -90.000000.
std::string bound_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

const char* on_off_word(bool b) { return b ? "on" : "off"; }

// Reads a file as text: none when it does not exist, else the text or the
// error that stopped it (not UTF-8 included).
std::optional<orvell_platform::Result<std::string>> read_text(const fs::path& path) {
    // A missing file is kept apart from a failed read because the callers treat it differently:
    // load takes the defaults without a word, and save has nothing to set aside. Bytes that are
    // not UTF-8 count as a failure just as a read error does, and that is what makes save move
    // such a file away before it writes.
    auto body = orvell_platform::files::read_whole(path, 1u << 20);
    if (!body && body.error().kind == ErrorKind::NotFound) return std::nullopt;
    if (body && !text::is_valid_utf8(*body)) {
        return orvell_platform::Result<std::string>(
            orvell_platform::fail(ErrorKind::InvalidData, "stream did not contain valid UTF-8"));
    }
    return body;
}

}  // namespace

// ---- the small enumerations ------------------------------------------------

Card Card::parse(std::string_view value, std::string_view key, Card fallback) {
    // The value arrives as it stood after the '=', so the spaces around it go before the compare.
    // The fallback is the caller's because the two cards differ: a bad card-left becomes weather
    // and a bad card-right becomes stats.
    std::string_view v = text::trim(value);
    if (v == "weather") return Weather;
    if (v == "stats") return Stats;
    not_one_of(key, v, "weather, stats", fallback.word());
    return fallback;
}

// Anything but Stats is written as weather, so the file gets a word that parse accepts whatever
// kind_ holds.
std::string_view Card::word() const noexcept { return kind_ == Stats ? "stats" : "weather"; }

WeatherUnits WeatherUnits::parse(std::string_view value) {
    std::string_view v = text::trim(value);
    if (v == "metric") return Metric;
    if (v == "imperial") return Imperial;
    not_one_of("weather-units", v, "metric, imperial", "metric");
    return Metric;
}

std::string_view WeatherUnits::word() const noexcept { return kind_ == Imperial ? "imperial" : "metric"; }

namespace {
// One choice of a setting: word is its spelling in home.conf, and label is the text that
// from_label looks up.
struct Named {
    std::string_view word;
    std::string_view label;
};
// The order of the rows is the order of Kind, here and in the two tables below: parse and
// from_label cast the row number straight to a Kind. "bold" is found at row 2, becomes Kind 2 and
// is written back from row 2. Moving a row without its enumerator would change what a saved file
// means.
constexpr Named tile_names[] = {
    {"ink", "Ink plate"}, {"ink-bold", "Ink plate, bold glyph"}, {"bold", "Bold glyph"}, {"line", "Line glyph"}};
constexpr Named layout_names[] = {{"kobo", "Standard"}, {"carousel", "Carousel"}, {"wide-carousel", "Wide carousel"}};
constexpr Named stats_names[] = {{"week", "This week"}, {"book", "This book"}, {"year", "This year"}};

// The match is exact, case included, and no match gives nullopt, which the parse methods turn into
// a logged fallback. N comes from the table itself, so a new row is searched without a change
// here.
template <std::size_t N>
std::optional<std::size_t> find_word(const Named (&names)[N], std::string_view word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i].word == word) return i;
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::size_t> find_label(const Named (&names)[N], std::string_view label) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i].label == label) return i;
    }
    return std::nullopt;
}
}  // namespace

TileStyle TileStyle::parse(std::string_view value) {
    std::string_view v = text::trim(value);
    if (auto i = find_word(tile_names, v)) return static_cast<Kind>(*i);
    not_one_of("app-tiles", v, "ink, ink-bold, bold, line", "ink");
    return Ink;
}

// Unlike parse, this does not trim, log or fall back: text that is not exactly one of the labels
// gives nullopt, and the caller decides what to do.
std::optional<TileStyle> TileStyle::from_label(std::string_view label) {
    if (auto i = find_label(tile_names, label)) return TileStyle(static_cast<Kind>(*i));
    return std::nullopt;
}

// The mask keeps the index inside the four rows of tile_names: 0 to 3 pass unchanged and 4 would
// wrap to 0. A fifth style needs a wider bound here and in label, or it would be written out as
// ink.
std::string_view TileStyle::word() const noexcept { return tile_names[kind_ & 3].word; }
std::string_view TileStyle::label() const noexcept { return tile_names[kind_ & 3].label; }

HomeLayout HomeLayout::parse(std::string_view value) {
    std::string_view v = text::trim(value);
    if (auto i = find_word(layout_names, v)) return static_cast<Kind>(*i);
    not_one_of("home-layout", v, "kobo, carousel, wide-carousel", "kobo");
    return Kobo;
}

std::optional<HomeLayout> HomeLayout::from_label(std::string_view label) {
    if (auto i = find_label(layout_names, label)) return HomeLayout(static_cast<Kind>(*i));
    return std::nullopt;
}

std::string_view HomeLayout::word() const noexcept { return layout_names[index()].word; }
std::string_view HomeLayout::label() const noexcept { return layout_names[index()].label; }

StatsCard StatsCard::parse(std::string_view value) {
    std::string_view v = text::trim(value);
    if (auto i = find_word(stats_names, v)) return static_cast<Kind>(*i);
    not_one_of("stats-card", v, "week, book, year", "book");
    return Book;
}

std::optional<StatsCard> StatsCard::from_label(std::string_view label) {
    if (auto i = find_label(stats_names, label)) return StatsCard(static_cast<Kind>(*i));
    return std::nullopt;
}

// The index is held to the last of the three rows, so a kind_ past 2 is written as year. The mask
// used for the tiles would not do here, since it lets 3 through.
std::string_view StatsCard::word() const noexcept { return stats_names[kind_ > 2 ? 2 : kind_].word; }
std::string_view StatsCard::label() const noexcept { return stats_names[kind_ > 2 ? 2 : kind_].label; }

// ---- coordinates -------------------------------------------------------------

std::optional<double> parse_degrees(std::string_view value, std::string_view key, double min, double max) {
    std::string_view v = text::trim(value);
    // render writes a missing location as empty values, so empty means none and is not logged as a
    // mistake.
    if (v.empty()) return std::nullopt;
    std::string_view digits = v;
    // from_chars takes a leading minus but no plus, so one plus is dropped by hand: +51.5 is read
    // as 51.5.
    if (digits.front() == '+') digits.remove_prefix(1);
    double d = 0;
    // Decimal notation only (from_chars reads no hexadecimal here); one sign.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d, std::chars_format::general);
    // With the plus gone, +-5 would be read as -5, and this catches it. A second plus needs no
    // such test, because from_chars stops on it.
    const bool signed_twice = !digits.empty() && digits.front() == '-' && v.front() == '+';
    // Each test turns away a different kind of text: a lone + leaves digits empty, 1e999 sets ec,
    // 12abc stops before the end, and inf or nan parse but are not finite. The bounds themselves
    // are allowed, so 90 is a latitude and 90.5 is not.
    if (!digits.empty() && !signed_twice && ec == std::errc() && end == digits.data() + digits.size() &&
        std::isfinite(d) && d >= min && d <= max) {
        return d;
    }
    say(orvell_platform_linux::log::prefix() + "home.conf: " + std::string(key) + "=" + text::quoted(v) +
        " is not a number between " + bound_text(min) + " and " + bound_text(max) +
        " - the weather location is being ignored");
    return std::nullopt;
}

fs::path launcher_dir(const fs::path& card) { return card / "velmar-linux" / "launcher"; }

// ---- the record --------------------------------------------------------------

HomePrefs HomePrefs::parse(std::string_view input) {
    // Fields start at their defaults and are overwritten as their keys turn up, so an absent key
    // keeps its default. The three weather parts are held outside the record until the loop ends,
    // because their lines may come in any order.
    HomePrefs p;
    std::string place;
    std::optional<double> lat;
    std::optional<double> lon;
    for (std::string_view raw : orvell_formats::detail::lines_of(input)) {
        std::string_view line = text::trim(raw);
        if (line.empty() || line.front() == '#') continue;
        // A line with no '=' is passed over without a log line. The split is at the first '=', so
        // a value may hold another one: weather-place=a=b gives the place a=b.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = text::trim(line.substr(0, eq));
        const std::string_view value = line.substr(eq + 1);
        // A repeated key in this chain overwrites the earlier one, even with nothing: a second
        // weather-lat that cannot be read clears a good one before it. A key not named here is
        // offered to natural, and to pin when natural does not take it. What pin answers is not
        // looked at, so a key unknown to both passes without a log line.
        if (key == "card-left")
            p.card_left = Card::parse(value, key, Card::Weather);
        else if (key == "card-right")
            p.card_right = Card::parse(value, key, Card::Stats);
        else if (key == "weather-place")
            place = std::string(text::trim(value));
        else if (key == "weather-lat")
            lat = parse_degrees(value, key, -90, 90);
        else if (key == "weather-lon")
            lon = parse_degrees(value, key, -180, 180);
        else if (key == "weather-units")
            p.weather_units = WeatherUnits::parse(value);
        else if (key == "time-zone")
            p.time_zone = std::string(text::trim(value));
        else if (key == "time-24")
            p.time_24 = on_off(value, key, true);
        else if (key == "dark-mode")
            p.dark_mode = on_off(value, key, false);
        else if (key == "covers-full-screen")
            p.covers_full_screen = on_off(value, key, false);
        else if (key == "show-battery-percentage")
            p.show_battery_percentage = on_off(value, key, false);
        else if (key == "sleep-without-text")
            p.sleep_without_text = on_off(value, key, false);
        else if (key == "setup-done")
            p.setup_done = on_off(value, key, false);
        else if (key == "books-epub3-only")
            p.books_epub3_only = on_off(value, key, false);
        else if (key == "sleep-screen")
            p.sleep_images = value == "images";
        else if (key == "library-view")
            p.library_view = std::string(text::trim(value));
        else if (key == "app-tiles")
            p.app_tiles = TileStyle::parse(value);
        else if (key == "home-layout")
            p.home_layout = HomeLayout::parse(value);
        else if (key == "stats-card")
            p.stats_card = StatsCard::parse(value);
        else if (!p.natural.apply_key(key, value))
            p.pin.apply_key(key, value);
    }
    // One or two of the three are dropped with a log line, while none at all, which is what render
    // writes when there is no location, passes in silence. Latitude and longitude are tested for
    // being there and not for their value, because 0 is a real coordinate.
    if (!place.empty() && lat && lon) {
        p.weather = WeatherPlace{place, *lat, *lon};
    } else if (!place.empty() || lat || lon) {
        say(orvell_platform_linux::log::prefix() +
            "home.conf: a weather location needs all three of weather-place, weather-lat and "
            "weather-lon - ignoring the ones that are there");
    }
    return p;
}

// The file is built from the record and not by editing the old text, so comments added by hand do
// not outlive a save. Each key must be spelled as parse spells it, or its setting would be back at
// the default on the next start.
std::string HomePrefs::render() const {
    std::string out(header);
    auto line = [&](std::string_view key, std::string_view value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    line("card-left", card_left.word());
    line("card-right", card_right.word());
    // Without a location the three keys are still written, with nothing after the '=', so that
    // they stand in the file ready to be filled in.
    line("weather-place", weather ? weather->place : "");
    // The string made by four_decimals lives until the call has returned, which is long enough
    // because line copies the text into out. Keeping the view any longer would leave it dangling.
    line("weather-lat", weather ? four_decimals(weather->lat) : "");
    line("weather-lon", weather ? four_decimals(weather->lon) : "");
    line("weather-units", weather_units.word());
    line("time-zone", time_zone);
    line("time-24", on_off_word(time_24));
    line("dark-mode", on_off_word(dark_mode));
    line("covers-full-screen", on_off_word(covers_full_screen));
    line("show-battery-percentage", on_off_word(show_battery_percentage));
    line("sleep-screen", sleep_images ? "images" : "cover");
    line("sleep-without-text", on_off_word(sleep_without_text));
    line("library-view", library_view);
    line("app-tiles", app_tiles.word());
    line("home-layout", home_layout.word());
    line("stats-card", stats_card.word());
    line("setup-done", on_off_word(setup_done));
    line("books-epub3-only", on_off_word(books_epub3_only));
    out += natural.to_lines();
    out += pin.to_text();
    return out;
}

// Gives a record to work with in each case: no path, no file and an unreadable file yield the
// defaults, and of these the last is logged. Nothing is written here, so an unreadable file stays
// where it is until save sets it aside.
HomePrefs HomePrefs::load(const Store& store) {
    auto path = store.path();
    if (!path) return {};
    auto body = read_text(*path);
    if (!body) return {};
    // body is a Result inside an optional: !body was the missing file, !*body is the failed read,
    // and **body is the text.
    if (!*body) {
        say(orvell_platform_linux::log::prefix() + "home: cannot read " + path->string() + ": " +
            body->error().message +
            ". Using defaults, and NOT overwriting it - a file we could not read may still be the reader's.");
        return {};
    }
    return parse(**body);
}

orvell_platform::Status HomePrefs::save(const Store& store) const {
    auto path = store.path();
    // The mount test has to come before make_dirs, which with the card away would make the folders
    // beneath its mount point. Both reasons for leaving here return success, so a good Status does
    // not prove that a file was written.
    if (!path || !store.can_save()) return {};
    const fs::path folder = path->parent_path();
    if (auto made = orvell_platform::files::make_dirs(folder, 0755); !made) {
        say(orvell_platform_linux::log::prefix() + "home: cannot create " + folder.string() + ": " +
            made.error().message);
        return made;
    }
    // A home.conf this build could not read may still be a person's: it is
    // set aside under another name rather than written over.
    if (auto old = read_text(*path); old && !*old) {
        auto aside = savefile::set_aside(*path, "home.conf.unreadable");
        if (!aside) {
            // Written over it would be lost: this save waits.
            say(orvell_platform_linux::log::prefix() + "home: " + path->string() +
                " could not be read, nor set aside (" + aside.error().message + "); it is not written over");
            return std::unexpected(aside.error());
        }
        std::string line = orvell_platform_linux::log::prefix() + "home: " + path->string() +
                           " could not be read; it is kept as " + aside->path.string();
        if (aside->replaced_oldest)
            line += "; the oldest of the " + std::to_string(savefile::kKeptAside) + " files kept there was replaced";
        say(line);
    }
    orvell_platform::files::WriteOptions options;
    options.mode = 0644;
    if (auto wrote = orvell_platform::files::write_whole(*path, render(), options); !wrote) {
        say(orvell_platform_linux::log::prefix() + "home: cannot write " + path->string() + ": " +
            wrote.error().message);
        return wrote;
    }
    return {};
}

// With no card set there is no mount to wait for, and saving is allowed. Otherwise the mount table
// is read afresh on each call, because the card can leave and come back while the launcher runs. A
// table that cannot be read is treated as an empty one.
bool Store::can_save() const {
    if (!card) return true;
    auto table = orvell_platform::files::read_whole(mounts);
    if (orvell_formats::mounts::is_mounted(table ? *table : std::string(), card->native())) return true;
    say(orvell_platform_linux::log::prefix() + "home: " + card->string() +
        " is not mounted just now, so nothing is being saved. The card is very likely on a computer; the choice "
        "stands for as long as this launcher runs and is written the next time one is made with the card back "
        "here.");
    return false;
}

// ---- auto-rotate ------------------------------------------------------------------

bool auto_rotate(const Store& store) {
    // No folder, no file and an unreadable file all mean on, but a file with some other word in it
    // means off: "on" with a newline gives true, while "ON" or an empty file gives false. The
    // switch has a file of its own outside HomePrefs, so saving home.conf leaves it alone.
    if (!store.dir) return true;
    const fs::path path = *store.dir / "auto-rotate";
    auto body = read_text(path);
    if (!body) return true;
    if (!*body) {
        say(orvell_platform_linux::log::prefix() + "auto rotate: cannot read " + path.string() + ": " +
            body->error().message + ". Assuming on, which is what a fresh device does, and NOT overwriting it.");
        return true;
    }
    std::string_view v = text::trim(**body);
    if (v == "on") return true;
    if (v == "off") return false;
    say(orvell_platform_linux::log::prefix() + "auto rotate: " + path.string() + " says " + text::quoted(v) +
        ", which is neither on nor off - treating it as off and leaving the file alone");
    return false;
}

orvell_platform::Status set_auto_rotate(const Store& store, bool on) {
    // As in HomePrefs::save, having no folder or a card that is away ends in success with nothing
    // written. The caller then has to hold the new choice itself, since auto_rotate goes by the
    // file.
    if (!store.dir || !store.can_save()) return {};
    if (auto made = orvell_platform::files::make_dirs(*store.dir, 0755); !made) {
        say(orvell_platform_linux::log::prefix() + "auto rotate: cannot create " + store.dir->string() + ": " +
            made.error().message);
        return made;
    }
    const fs::path path = *store.dir / "auto-rotate";
    orvell_platform::files::WriteOptions options;
    options.mode = 0644;
    // auto_rotate trims what it reads, so the newline written here does not spoil its exact
    // compare.
    if (auto wrote = orvell_platform::files::write_whole(path, on ? "on\n" : "off\n", options); !wrote) {
        say(orvell_platform_linux::log::prefix() + "auto rotate: cannot write " + path.string() + ": " +
            wrote.error().message);
        return wrote;
    }
    return {};
}

}  // namespace orvell_records::prefs
