// The weather service's answers: place search and forecast.
#include "fuzz.h"
#include "velmar_ui/services/weather.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)velmar_ui::weather::parse_places(bytes);
    (void)velmar_ui::weather::parse_forecast(bytes);
}
