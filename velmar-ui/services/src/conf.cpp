/*
 * Reads and writes the reader's settings as key=value text. Conf::parse() starts from a default
 * Conf and applies the input pair by pair, so an absent key leaves its default; a value it cannot
 * use is logged and does not stop the rest. Conf::render() writes the whole text again, with words
 * parse() accepts, so a setting added to one needs adding to the other. clock_prefs() is a
 * separate, smaller reader for two clock keys. Opening and saving files is left to the caller.
 */
#include "velmar_ui/services/conf.h"

#include "orvell_formats/decimal_text.h"

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::conf {
using orvell_formats::conf::pairs;
using orvell_formats::conf::value;

namespace {

namespace text = orvell_platform::text;
using orvell_platform_linux::log::say;

// What a person reading reader.conf needs to know to edit it by hand.
constexpr std::string_view header_comment =
    "# velmar-linux reader settings, written by the reader.\n"
    "# Safe to edit: this file is read every time a book is opened.\n"
    "#\n"
    "# header and footer are one of pages, percent, time, off. pages is\n"
    "# what stock calls Pages left in chapter for the header and Pages\n"
    "# left in book for the footer. time draws nothing yet, because this\n"
    "# device keeps no reading-speed record to estimate from.\n"
    "# progress is the book progress bar along the bottom edge, on or off.\n"
    "# bars is whether the top bar and the footer were up.\n"
    "# rotate is auto, portrait or landscape, and it is written to the\n"
    "# launcher's own auto-rotate switch on the card as well, so the\n"
    "# whole device follows it.\n"
    "#\n"
    "# Under the five is the device's typography: one line per control\n"
    "# a reader has moved, and no line at all for a control nobody has\n"
    "# touched. An absent line means the book's own value stands, which\n"
    "# is the point: this reader does not override a publisher until it\n"
    "# is asked to. font-face is publisher or a family name;\n"
    "# justification is off, left or full; vertical is kobo, which is\n"
    "# stock's own box, or compact, which pulls the text up to the two\n"
    "# bands; the other three are slider steps. A book that was given\n"
    "# its own value keeps it whatever is written here.\n"
    "#\n"
    "# recent-search is one line per remembered in-book search, most\n"
    "# recent first, at most ten. Delete them by hand or press Clear\n"
    "# History in the Search sheet.\n"
    "#\n"
    "# The rest is Reading settings page 2 and the reading-speed\n"
    "# record. refresh is 1 to 10 or chapter, and it is how many page\n"
    "# turns pass between two flashing screen cleans. adobe-pages,\n"
    "# dark, pinch and edge-brightness are on or off. layout is one of\n"
    "# thirds, sides, sides-swapped, stacked, which are the four\n"
    "# onscreen-control drawings left to right. turn-by is\n"
    "# tap-or-swipe or swipe-only, and buttons is default or inverted.\n"
    "#\n"
    "# read-pages, read-seconds and read-sessions are every page and\n"
    "# every second this device has read, over every book, and they\n"
    "# are what Time remaining divides. books-read and books-finished\n"
    "# are the two numbers the statistics sheet's donut is made of.\n"
    "# Delete all five to start the record again.\n"
    "#\n"
    "# dictionary-off is one line per dictionary folder whose switch is\n"
    "# off, by the folder's own name under dict on the card. A folder\n"
    "# that is not named here is on, so a dictionary copied onto the\n"
    "# card works the moment it is found. Turn them on and off under\n"
    "# Reading settings, on the Dictionaries page.\n";

// The tail says what was done about the bad value, so each caller words its own ending. The value
// is quoted to make stray or missing characters visible in the log.
void say_conf(std::string_view key, std::string_view value, std::string_view tail) {
    std::string line = "velmar-reader: reader.conf: ";
    line += key;
    line += "=";
    line += text::quoted(value);
    line += tail;
    say(line);
}

// layout, turn-by and buttons share one complaint and keep their value.
void unknown_word(std::string_view key, std::string_view value) {
    say_conf(key, value, " is not one of the words this build knows - leaving it as it was");
}

const char* on_off(bool b) { return b ? "on" : "off"; }

}  // namespace

// A value that does not parse becomes 0, not the count held before, so one damaged line restarts
// that count while the others stand.
std::uint64_t count(std::string_view value, std::string_view key) {
    std::string_view v = text::trim(value);
    if (auto n = orvell_formats::detail::parse_u64(v)) return *n;
    say_conf(key, v, " is not a count - reading it as none");
    return 0;
}

// Only the exact lower-case words count: "On" is refused, logged, and leaves current in place.
// Since parse() passes the field's present value, a bad second line for a key keeps what the first
// one set.
bool switch_(std::string_view value, std::string_view key, bool current) {
    std::string_view v = text::trim(value);
    if (v == "on") return true;
    if (v == "off") return false;
    say_conf(key, v, std::string(" is neither on nor off - using ") + on_off(current));
    return current;
}

// Takes no current value, so an unknown word gives Auto even when an earlier line had set
// something else.
Rotate Rotate::parse(std::string_view value) {
    std::string_view v = text::trim(value);
    if (v == "auto") return Auto;
    if (v == "portrait") return Portrait;
    if (v == "landscape") return Landscape;
    say("velmar-reader: reader.conf: rotate=" + text::quoted(v) +
        " is not one of auto, portrait, landscape - using auto");
    return Auto;
}

std::string_view Rotate::word() const noexcept {
    switch (kind_) {
        case Auto:
            return "auto";
        case Portrait:
            return "portrait";
        case Landscape:
            return "landscape";
    }
    return "auto";
}

// Pairs are applied in input order. For single settings a later good line replaces an earlier one,
// while recent-search and dictionary-off gather one entry per line.
Conf Conf::parse(std::string_view input) {
    Conf c;
    for (auto& [key, val] : pairs(input)) {
        if (key == "header")
            c.header = bands::Value::parse(val, key, c.header);
        else if (key == "footer")
            c.footer = bands::Value::parse(val, key, c.footer);
        else if (key == "progress")
            c.progress = switch_(val, key, c.progress);
        else if (key == "bars")
            c.bars = switch_(val, key, c.bars);
        else if (key == "adobe-pages")
            c.adobe_pages = switch_(val, key, c.adobe_pages);
        else if (key == "dark")
            c.dark = switch_(val, key, c.dark);
        else if (key == "pinch")
            c.pinch = switch_(val, key, c.pinch);
        else if (key == "edge-brightness")
            c.edge_brightness = switch_(val, key, c.edge_brightness);
        else if (key == "rotate")
            c.rotate = Rotate::parse(val);
        else if (key == "refresh")
            c.refresh = orvell_records::settings::Refresh::parse(val, c.refresh);
        else if (key == "layout") {
            // Layout::parse() yields nothing for a word it does not know, and the layout then
            // stays as it was.
            if (auto l = zones::Layout::parse(val))
                c.layout = *l;
            else
                unknown_word(key, text::trim(val));
        } else if (key == "turn-by") {
            std::string_view v = text::trim(val);
            if (v == "tap-or-swipe")
                c.swipe_only = false;
            else if (v == "swipe-only")
                c.swipe_only = true;
            else
                unknown_word(key, v);
        } else if (key == "buttons") {
            // The two words map onto one flag; render() turns it back, so the words must match in
            // both places.
            std::string_view v = text::trim(val);
            if (v == "default")
                c.buttons_inverted = false;
            else if (v == "inverted")
                c.buttons_inverted = true;
            else
                unknown_word(key, v);
        } else if (key == "read-pages")
            c.read_pages = count(val, key);
        else if (key == "read-seconds")
            c.read_seconds = count(val, key);
        else if (key == "read-sessions")
            c.read_sessions = count(val, key);
        else if (key == "books-read")
            c.books_read = count(val, key);
        else if (key == "books-finished")
            c.books_finished = count(val, key);
        else if (key == "recent-search") {
            // Keeps the first most_recent_searches entries and ignores later ones. The list runs
            // from most recent to oldest, so it is the oldest that fall away. Blank entries take
            // up no room.
            std::string_view v = text::trim(val);
            if (!v.empty() && c.recent_search.size() < most_recent_searches) c.recent_search.emplace_back(v);
        } else if (key == "dictionary-off") {
            std::string_view v = text::trim(val);
            // Skips to the next pair, so a blank name is never stored.
            if (v.empty()) continue;
            bool seen = false;
            // The list serves as a set: a folder named twice is kept once, in the place it first
            // appeared.
            for (auto& d : c.dictionary_off) seen = seen || d == v;
            if (!seen) c.dictionary_off.emplace_back(v);
        } else {
            // Any key not matched above ends up here, so a new setting needs its own branch before
            // this one, or its line goes to the typography record instead.
            c.typography.take(key, val, "reader.conf");
        }
    }
    return c;
}

// Starts from header_comment each time, and a Conf has no field for comments, so notes a person
// added to the text by hand do not survive a parse and render.
std::string Conf::render() const {
    std::string out(header_comment);
    // Values go out exactly as given, with no quoting or escaping, so a value must not contain a
    // line break: the rest of it would be read back as another line.
    auto line = [&](std::string_view key, std::string_view val) {
        out += key;
        out += '=';
        out += val;
        out += '\n';
    };
    // These settings are written even when they still have their defaults, so the text shows a
    // person each key that can be edited.
    line("header", header.word());
    line("footer", footer.word());
    line("progress", on_off(progress));
    line("bars", on_off(bars));
    line("rotate", rotate.word());
    line("refresh", refresh.as_str());
    line("adobe-pages", on_off(adobe_pages));
    line("dark", on_off(dark));
    line("layout", layout.word());
    line("pinch", on_off(pinch));
    line("edge-brightness", on_off(edge_brightness));
    line("turn-by", swipe_only ? "swipe-only" : "tap-or-swipe");
    line("buttons", buttons_inverted ? "inverted" : "default");
    line("read-pages", std::to_string(read_pages));
    line("read-seconds", std::to_string(read_seconds));
    line("read-sessions", std::to_string(read_sessions));
    line("books-read", std::to_string(books_read));
    line("books-finished", std::to_string(books_finished));
    out += typography.render();
    std::size_t n = 0;
    for (auto& s : recent_search) {
        // The test uses n before it is raised: with a limit of 3, entries 0, 1 and 2 are written
        // and the fourth ends the loop. parse() already holds to the limit, but code that fills
        // recent_search directly might not.
        if (n++ == most_recent_searches) break;
        line("recent-search", s);
    }
    // One line per folder and no limit, since a folder left out would count as switched on at the
    // next read.
    for (auto& d : dictionary_off) line("dictionary-off", d);
    return out;
}

// Absent keys leave the ClockPrefs defaults, and nothing is logged. The time zone is taken as
// written, without a check that it names a real one.
ClockPrefs clock_prefs(std::string_view input) {
    ClockPrefs p;
    if (auto tz = value(input, "time-zone")) p.time_zone = *tz;
    // Only the exact word "off" turns this off; "on", "Off" or a misspelling all give true.
    if (auto t24 = value(input, "time-24")) p.time_24 = *t24 != "off";
    return p;
}

}  // namespace velmar_ui::conf
