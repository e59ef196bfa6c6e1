// Where the shared home preferences (home.conf) live, the on/off reader
// that home.conf shares with every program, the Home preferences record
// itself and the auto-rotate switch beside it.
//
// The store refuses to place the file anywhere that would not survive: in
// the preferences folder the environment names, or on the card while the
// card is mounted. Elsewhere saving is off and the programs run on defaults.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"
#include "orvell_records/natural.h"
#include "orvell_records/pinlock.h"

namespace orvell_records::prefs {

struct Store {
    std::filesystem::path mounts;               // the mounts table consulted
    std::optional<std::filesystem::path> dir;   // none: saving is off
    std::optional<std::filesystem::path> card;  // the card, when dir is on it

    // Never fails and never writes; a missing or unusable place turns saving
    // off with one line. Programs pass orvell_platform::kCardRoot and
    // "/proc/mounts".
    static Store open(const std::filesystem::path& card, const std::filesystem::path& mounts);

    // dir/"home.conf", or none when saving is off.
    std::optional<std::filesystem::path> path() const;

    // Whether the card the folder lives on is there to be written (always,
    // for a folder that is not on the card); logs when it is not.
    bool can_save() const;
};

// "on" or "off" (trimmed); anything else keeps `current` and prints the
// home.conf line.
bool on_off(std::string_view value, std::string_view key, bool current);

// ---- the Home preferences (home.conf) -------------------------------------

// The card at one foot of Home.
class Card {
public:
    enum Kind : std::uint8_t { Weather = 0, Stats = 1 };
    constexpr Card(Kind kind = Weather) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }
    // "weather" or "stats" (trimmed); anything else logs and gives `fallback`.
    static Card parse(std::string_view value, std::string_view key, Card fallback);
    std::string_view word() const noexcept;

private:
    Kind kind_;
};

class WeatherUnits {
public:
    enum Kind : std::uint8_t { Metric = 0, Imperial = 1 };
    constexpr WeatherUnits(Kind kind = Metric) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }
    // "metric" or "imperial" (trimmed); anything else logs and gives Metric.
    static WeatherUnits parse(std::string_view value);
    std::string_view word() const noexcept;

private:
    Kind kind_;
};

// How a My Apps tile is inked.
class TileStyle {
public:
    enum Kind : std::uint8_t { Ink = 0, InkBold = 1, Bold = 2, Line = 3 };
    constexpr TileStyle(Kind kind = Ink) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }
    static TileStyle parse(std::string_view value);
    static std::optional<TileStyle> from_label(std::string_view label);
    std::string_view word() const noexcept;
    std::string_view label() const noexcept;
    std::uint8_t index() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Which Home is drawn.
class HomeLayout {
public:
    enum Kind : std::uint8_t { Kobo = 0, Carousel = 1, WideCarousel = 2 };
    constexpr HomeLayout(Kind kind = Kobo) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }
    static HomeLayout parse(std::string_view value);
    static std::optional<HomeLayout> from_label(std::string_view label);
    std::string_view word() const noexcept;
    std::string_view label() const noexcept;
    // The menu position; a stored byte above 2 counts as 2.
    std::uint8_t index() const noexcept { return kind_ > 2 ? 2 : kind_; }

private:
    Kind kind_;
};

// Which figures the reading-statistics card shows.
class StatsCard {
public:
    enum Kind : std::uint8_t { Week = 0, Book = 1, Year = 2 };
    constexpr StatsCard(Kind kind = Book) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }
    static StatsCard parse(std::string_view value);
    static std::optional<StatsCard> from_label(std::string_view label);
    std::string_view word() const noexcept;
    std::string_view label() const noexcept;

private:
    Kind kind_;
};

// The weather place: all three or none.
struct WeatherPlace {
    std::string place;  // never empty
    double lat = 0;     // decimal degrees, -90 to 90
    double lon = 0;     // -180 to 180

    WeatherPlace clone() const { return *this; }
    bool operator==(const WeatherPlace&) const = default;
};

struct HomePrefs {
    Card card_left = Card::Weather;
    Card card_right = Card::Stats;
    std::optional<WeatherPlace> weather;
    WeatherUnits weather_units = WeatherUnits::Metric;
    std::string time_zone;  // empty: UTC
    bool time_24 = true;
    bool dark_mode = false;
    bool covers_full_screen = false;
    bool show_battery_percentage = false;
    bool sleep_images = false;  // the user's sleep pictures, not the cover
    bool sleep_without_text = false;
    std::string library_view = "list";
    TileStyle app_tiles = TileStyle::Ink;
    HomeLayout home_layout = HomeLayout::Kobo;
    StatsCard stats_card = StatsCard::Book;
    bool setup_done = false;
    bool books_epub3_only = false;
    natural::Schedule natural;
    pinlock::PinSettings pin;

    // The store's home.conf; defaults when saving is off, the file is
    // missing or it cannot be read (then logged, and never written over).
    static HomePrefs load(const Store& store);
    // Never fails: each bad value is logged and its default kept.
    static HomePrefs parse(std::string_view text);
    // The whole file: the comment header, the nineteen keys, the natural
    // light block and the PIN block.
    std::string render() const;
    // Writes home.conf whole through a temporary name and a rename, so a
    // power cut never leaves half a file (and never drops the PIN lines).
    // Nothing is written when saving is off or the card is away.
    orvell_platform::Status save(const Store& store) const;

    bool operator==(const HomePrefs&) const = default;
};

// A coordinate: empty gives none silently; a finite decimal number within
// [min, max] gives it; anything else none and one line.
std::optional<double> parse_degrees(std::string_view value, std::string_view key, double min, double max);

// The card's folder of the launcher's preferences: card/velmar-linux/launcher.
std::filesystem::path launcher_dir(const std::filesystem::path& card);

// The auto-rotate switch, the file "auto-rotate" beside home.conf: on when
// missing or unreadable.
bool auto_rotate(const Store& store);
orvell_platform::Status set_auto_rotate(const Store& store, bool on);

}  // namespace orvell_records::prefs
