/*
 * Converts the choice of what a reader's header or footer shows between its word in reader.conf
 * and a Value.
 */
#include "velmar_ui/services/bands.h"

#include <string>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::bands {

// Trims, then matches case-sensitively. Any other word, even an empty one, is logged and yields
// fallback; key only labels that log line.
Value Value::parse(std::string_view value, std::string_view key, Value fallback) {
    std::string_view v = orvell_platform::text::trim(value);
    if (v == "pages") return Pages;
    if (v == "percent") return Percent;
    if (v == "time") return Time;
    if (v == "off") return Off;
    std::string line = "velmar-reader: reader.conf: ";
    line += key;
    line += "=";
    line += orvell_platform::text::quoted(v);
    line += " is not one of pages, percent, time, off - using ";
    line += fallback.word();
    orvell_platform_linux::log::say(line);
    return fallback;
}

std::string_view Value::word() const noexcept {
    switch (kind_) {
        case Pages:
            return "pages";
        case Percent:
            return "percent";
        case Time:
            return "time";
        case Off:
            return "off";
    }
    // Reached only if kind_ holds none of the four values.
    return "pages";
}

}  // namespace velmar_ui::bands
