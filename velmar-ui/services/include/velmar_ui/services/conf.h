// reader.conf: the reader's settings, read through the system's key=value
// reader (orvell_formats/keyvalue.h).
//
// Files that a person edited by hand, or that an older or newer build wrote,
// never stop a program: unknown keys are passed over and bad values are
// reported once and replaced by a defined value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmar_ui/services/bands.h"
#include "orvell_formats/keyvalue.h"
#include "orvell_records/settings.h"
#include "orvell_records/typography.h"
#include "velmar_ui/services/zones.h"

namespace velmar_ui::conf {

// An unsigned 64-bit count (optional "+"); anything else gives 0 and one line.
std::uint64_t count(std::string_view value, std::string_view key);

// "on" or "off" (trimmed); anything else keeps `current` and prints one line.
// (Named with a trailing underscore: `switch` is a C++ keyword.)
bool switch_(std::string_view value, std::string_view key, bool current);

class Rotate {
public:
    enum Kind : std::uint8_t { Auto = 0, Portrait = 1, Landscape = 2 };

    constexpr Rotate(Kind kind = Auto) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }

    // "auto", "portrait" or "landscape" (trimmed); anything else gives auto
    // and one line.
    static Rotate parse(std::string_view value);
    std::string_view word() const noexcept;

private:
    Kind kind_;
};

// The reader's settings, one field per key of reader.conf.
struct Conf {
    bands::Value header = bands::Value::Pages;
    bands::Value footer = bands::Value::Pages;
    bool progress = true;
    bool bars = false;
    Rotate rotate = Rotate::Auto;
    orvell_records::settings::Refresh refresh = orvell_records::settings::Refresh::pages(5);
    bool adobe_pages = false;
    bool dark = false;
    zones::Layout layout = zones::Layout::Thirds;
    bool pinch = true;
    bool edge_brightness = true;
    bool swipe_only = false;        // turn-by: tap-or-swipe / swipe-only
    bool buttons_inverted = false;  // buttons: default / inverted
    std::uint64_t read_pages = 0;
    std::uint64_t read_seconds = 0;
    std::uint64_t read_sessions = 0;
    std::uint64_t books_read = 0;
    std::uint64_t books_finished = 0;
    orvell_records::typography::Typography typography;
    std::vector<std::string> recent_search;   // most recent first, at most 10
    std::vector<std::string> dictionary_off;  // folder names, no repeats
    // Run-time mark beside the reading-speed totals: never written, false
    // after parsing, part of equality so that setting it counts as a change.
    bool counted = false;

    static constexpr std::size_t most_recent_searches = 10;

    // Starts from the defaults and applies the pairs in file order; never fails.
    static Conf parse(std::string_view text);
    // The whole file: the comment block, then every setting.
    std::string render() const;

    bool operator==(const Conf&) const = default;
};

struct ClockPrefs {
    std::string time_zone;  // empty when absent
    bool time_24 = true;
    bool operator==(const ClockPrefs&) const = default;
};

// The clock settings of a home.conf text: the first "time-zone" pair, and
// the 24-hour clock unless the first "time-24" pair says exactly "off".
ClockPrefs clock_prefs(std::string_view text);

}  // namespace velmar_ui::conf
