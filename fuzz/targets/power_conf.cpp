// power.conf as the power page and the power daemon read it: both must
// agree on the two timers for every text, and a timer the page's editor
// writes must read back the same in both.
#include <cstdlib>

#include "fuzz.h"
#include "powerd.h"
#include "velmar_launcher/power.h"

namespace {

namespace lp = velmar_launcher::power;

lp::Minutes as_minutes(int v) { return v == 0 ? lp::Minutes{} : lp::Minutes{static_cast<std::uint32_t>(v)}; }

power_config daemon_reads(std::string_view text) {
    power_config c;
    config_defaults(&c);
    parse_config(&c, text.data(), text.size(), nullptr, nullptr, nullptr);
    return c;
}

void agree(std::string_view text) {
    const power_config daemon = daemon_reads(text);
    const lp::PowerSettings page = lp::PowerSettings::parse(text);
    if (page.idle_minutes != as_minutes(daemon.idle_minutes) ||
        page.power_off_minutes != as_minutes(daemon.power_off_minutes))
        std::abort();
}

}  // namespace

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    agree(bytes);
    const std::string edited = lp::set_key_value(bytes, "idle_minutes", 45u);
    agree(edited);
    if (daemon_reads(edited).idle_minutes != 45) std::abort();
    const std::string never = lp::set_key_value(bytes, "power_off_minutes", std::nullopt);
    agree(never);
    if (daemon_reads(never).power_off_minutes != 0) std::abort();
    for (const auto& [key, value] : lp::settings_in(bytes)) (void)lp::yes_no(value);
}
