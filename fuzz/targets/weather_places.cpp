// A place search's answer as the weather page keeps it: every name, made
// fit to show, goes into home.conf and must come back out of it as the
// only preference it changes.
#include <cstdlib>

#include "fuzz.h"
#include "features/weather/weather.h"
#include "orvell_records/prefs.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace wx = velmar_launcher::features::weather;
    auto places = velmar_ui::weather::parse_places(bytes);
    if (!places) return;
    for (const velmar_ui::weather::Found& found : *places) {
        const std::string name = wx::clean_place_text(found.name);
        (void)wx::clean_place_text(found.area);
        if (name.empty() || !(found.lat >= -90 && found.lat <= 90) || !(found.lon >= -180 && found.lon <= 180))
            continue;
        orvell_records::prefs::HomePrefs prefs;
        prefs.weather = orvell_records::prefs::WeatherPlace{name, found.lat, found.lon};
        const auto back = orvell_records::prefs::HomePrefs::parse(prefs.render());
        if (!back.weather || back.weather->place != name || back.weather_units != prefs.weather_units ||
            back.dark_mode != prefs.dark_mode || back.books_epub3_only != prefs.books_epub3_only)
            std::abort();
    }
}
