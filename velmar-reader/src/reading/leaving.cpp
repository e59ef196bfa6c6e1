/*
 * Adds a sitting to the book's record and the device's totals, logs the order of the leaving
 * steps, fetches covers from the engine, prepares the powered-off face, and supplies the battery
 * and clock values of the status strip. The functions keep no state between calls; results go back
 * as return values or into the totals or the view passed in. For the clock text, strip_clock
 * settles on a build epoch and hands it with the system time to strip_clock_at. That function and
 * zone_offset_at both take the zone from clock_page, so the text and the offset follow the same
 * preference.
 */
#include "reading/leaving.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "orvell_platform/build.h"
#include "say.h"
#include "orvell_formats/calendar.h"
#include "velmar_ui/device/clock.h"
#include "orvell_formats/keyvalue.h"
#include "velmar_ui/device/sysfs.h"

namespace velmar_reader::app {

namespace {

std::string n(std::uint64_t v) { return std::to_string(v); }

// None means the file could not be opened or read. An empty file gives an empty string, because
// only the input stream is tested: inserting no characters sets the fail bit on the output stream
// alone.
std::optional<std::string> slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return all.str();
}

std::int64_t system_now() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::int64_t>(s);
}

velmar_ui::clock::Page clock_page(const velmar_ui::conf::ClockPrefs& prefs) {
    velmar_ui::clock::Page page;
    page.zone = prefs.time_zone;
    page.time_24 = prefs.time_24;
    return page;
}

}  // namespace

orvell_records::speed::Speed end_session(const fs::path& data_dir, velmar_ui::conf::Conf& totals,
                                         const orvell_records::speed::Speed& record,
                                         const orvell_records::store::Sitting& sitting, std::string_view book,
                                         std::uint32_t shown_page, std::uint32_t page_count) {
    // Leaves before anything is counted, so opening a book and closing it again adds neither a
    // session nor a book.
    if (sitting.pages == 0) return record;

    orvell_records::speed::Speed next = record;
    next.pages += sitting.pages;
    next.seconds += sitting.seconds;
    next.sessions += 1;
    // True only in the sitting that first reaches the end. At page 300 of 300 it holds once; the
    // finished flag saved below then keeps a later sitting from counting the book again. A page
    // count of 0 never finishes a book.
    const bool finished_now = !record.finished && page_count != 0 && shown_page >= page_count;
    next.finished = record.finished || finished_now;
    orvell_records::store::save_speed_in(data_dir, book, next);

    // Tests the old record, because next already holds this sitting: after a first sitting of 12
    // pages next.pages is 12, and the book would never be counted.
    if (record.pages == 0) totals.books_read += 1;
    if (finished_now) {
        totals.books_finished += 1;
        say("this book is finished.");
    }
    totals.read_pages += sitting.pages;
    totals.read_seconds += sitting.seconds;
    totals.read_sessions += 1;

    orvell_records::store::append_session_in(data_dir, sitting);
    say("this session read " + n(sitting.pages) + " page(s) in " + n(sitting.seconds) + " second(s); this book has " +
        n(next.pages) + " in " + n(next.seconds) + ", and this device " + n(totals.read_pages) + " in " +
        n(totals.read_seconds) + " over " + n(totals.read_sessions) + " session(s)");
    // The caller must carry this record on. Ending another sitting with the old one would lose
    // these pages and could count the book as read twice.
    return next;
}

void report_order(const velmar_ui::hold::Order& order, std::string_view name) {
    const std::string line = order.line();
    if (auto kept = order.panel_in_order(); !kept)
        say("WARNING: the " + std::string(name) + " went: " + line + ", and " + kept.error().text());
    else
        say("the " + std::string(name) + " went: " + line);
    // The face goes before the panel, not after it with the other files:
    // the session draws the sleep face from face.conf as soon as it has the
    // panel. Said each time, so a log read against the usual order shows
    // why this one differs.
    const auto at = [&](velmar_ui::hold::Step step) {
        // A step that is not in the order gets the position past the last one, so a face that was
        // never written cannot compare as coming before the panel.
        return std::find(order.steps.begin(), order.steps.end(), step) - order.steps.begin();
    };
    if (at(velmar_ui::hold::Step::Face) < at(velmar_ui::hold::Step::Panel))
        say("the face was written before the panel went back, not after it: the session draws the sleep face from "
            "face.conf as soon as it has the panel, and a face written later would show the page before this one");
}

// The answer has two layers: the outer one fails when the engine refuses, the inner one is empty
// when the book has no cover. Each has its own log line, but the caller gets none for both.
std::optional<crengine::document::Grey> ask_engine_for_cover(crengine::document::Document& doc, std::uint32_t width,
                                                             std::uint32_t height) {
    auto cover = doc.cover(width, height);
    if (!cover) {
        say("the engine would not give the cover (" + cover.error().text() + ").");
        return std::nullopt;
    }
    if (!*cover) {
        say("this book has no cover, so the sleep face gets the title and the author and no picture.");
        return std::nullopt;
    }
    return std::move(**cover);
}

void prerender_off_face(const fs::path& data_dir, const fs::path& state_dir, std::string_view moment,
                        const fs::path& home_conf, const fs::path& pictures, const std::function<bool()>& give_up) {
    const velmar_ui::face::Options options = velmar_ui::face::Options::read(home_conf);
    // Returns without a log line when nothing needs composing. The same options go to this check
    // and to prerender, so both work from one reading of the preferences.
    if (velmar_ui::face::off_face_is_current(data_dir, state_dir, options, pictures)) return;
    // The prepared face is the powered-off one, which shows no battery, so
    // the battery is not read for it.
    say("face: " + std::string(moment) + ": " +
        velmar_ui::face::prerender(data_dir, state_dir, options, pictures, give_up));
}

// Starts from "no battery", so a battery that has gone replaces the old values instead of leaving
// them on the strip. Level and state are filled separately: a battery with a status but no
// capacity gives -1 and its word.
bool update_battery(view::View& view, const fs::path& power_supply) {
    std::int32_t level = -1;
    std::string state;
    if (auto battery = velmar_ui::sysfs::find_battery(power_supply)) {
        if (battery->percent) level = *battery->percent;
        if (battery->status) state = *battery->status;
        // Overrides the reported capacity, so a battery that says 97 and "Full" is shown as 100.
        if (state == "Full") level = 100;
    }
    // Must be worked out before the two assignments below, which overwrite the old values and
    // empty the local state.
    const bool changed = level != view.battery_level || state != view.battery;
    view.battery_level = level;
    view.battery = std::move(state);
    return changed;
}

std::optional<std::int64_t> build_epoch(std::optional<std::string_view> env_value,
                                        std::optional<std::string_view> release_text) {
    if (env_value) {
        std::string_view digits = *env_value;
        const bool negative = digits.starts_with('-');
        // The sign is taken off by hand because from_chars accepts no plus, and no minus for an
        // unsigned type. The check for digits then turns away an empty rest or a second sign, as
        // in "+-5".
        if (negative || digits.starts_with('+')) digits.remove_prefix(1);
        std::uint64_t magnitude = 0;
        const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (all_digits) {
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
            constexpr std::uint64_t most = static_cast<std::uint64_t>(INT64_MAX);
            // A number too large for 64 bits fails here and falls through to the release text, as
            // does a malformed one like "12a".
            if (ec == std::errc() && end == digits.data() + digits.size()) {
                if (!negative && magnitude <= most) return static_cast<std::int64_t>(magnitude);
                // The negative range reaches one further than the positive. The magnitude
                // 9223372036854775808 does not fit a signed 64-bit value, so it cannot be
                // converted and negated and is returned as INT64_MIN directly.
                if (negative && magnitude <= most + 1)
                    return magnitude == most + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
            }
        }
    }
    if (release_text) {
        if (auto date = orvell_formats::conf::value(*release_text, "VELMAR_LINUX_P1_BUILD_DATE"))
            return orvell_formats::calendar::epoch_from_iso8601(*date);
    }
    return std::nullopt;
}

std::string strip_clock_at(std::int64_t now, std::optional<std::int64_t> epoch, std::string_view home_prefs) {
    const velmar_ui::conf::ClockPrefs prefs = velmar_ui::conf::clock_prefs(home_prefs);
    const velmar_ui::clock::Page page = clock_page(prefs);
    // The offset is asked for at this very moment, since a zone's offset can change over the year.
    // The last argument tells whether a zone was chosen at all.
    return velmar_ui::clock::bar_text(now, epoch, page.offset(now), prefs.time_24, !prefs.time_zone.empty());
}

std::string strip_clock(std::string_view home_prefs) {
    const char* env = std::getenv("VELMAR_BUILD_EPOCH");
    std::optional<std::string_view> env_value;
    // Guarded because building a string_view from a null pointer is undefined; an unset variable
    // stays none.
    if (env) env_value = env;
    std::optional<std::int64_t> epoch = build_epoch(env_value, std::nullopt);
    if (!epoch) {
        // Read only when the variable gave no epoch. The text has to live until build_epoch
        // returns, since only a view of it is passed.
        const auto release = slurp("/etc/velmar-linux-release");
        epoch = build_epoch(std::nullopt, release ? std::optional<std::string_view>(*release) : std::nullopt);
    }
    // Without either, this build's own.
    if (!epoch) epoch = orvell_platform::build_epoch();
    return strip_clock_at(system_now(), epoch, home_prefs);
}

std::int32_t zone_offset_at(std::int64_t now, std::string_view home_prefs) {
    return clock_page(velmar_ui::conf::clock_prefs(home_prefs)).offset(now);
}

// One reading of the clock serves both values, so the offset belongs to the same second even when
// the zone is just changing over.
std::pair<std::int64_t, std::int32_t> clock_now(std::string_view home_prefs) {
    const std::int64_t now = system_now();
    return {now, zone_offset_at(now, home_prefs)};
}

}  // namespace velmar_reader::app
