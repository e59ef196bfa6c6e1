/*
 * Works out how long the event loop may wait, reads and edits the timeouts in the power settings
 * text, and reads the low-battery file. Settings text is cut into lines by the power_conf
 * functions alone, so reading and rewriting agree on what a setting is. A timeout is an optional
 * number of minutes whose empty state means never; where a second optional wraps it, the outer one
 * being empty means no answer was found. Parsed settings go on to show_timeouts, which turns them
 * into labels and list positions.
 */
#include "velmar_launcher/power.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

#include "velmar_launcher/log.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "conf_lines.h"

namespace velmar_launcher {

// Picks the shorter of a base wait and the time to the next timer. Animation wins over pending
// work. With pending work and a timer 300 ms away the answer is 250; with the timer 40 ms away it
// is 40. An overdue timer counts as zero, and part milliseconds are dropped, so 1.9 ms waits 1.
std::int32_t loop_wait_ms(bool pending, bool animating, std::optional<std::chrono::nanoseconds> next_timer) {
    std::int32_t base = animating ? 16 : pending ? 250 : 2000;
    if (next_timer) {
        auto ns = std::max<std::int64_t>(0, next_timer->count());
        std::int64_t ms = ns / 1'000'000;
        // Clamped while still 64 bits wide, so a far timer cannot wrap when it is narrowed to the
        // return type.
        ms = std::min<std::int64_t>(ms, std::numeric_limits<std::int32_t>::max());
        if (ms < base) return static_cast<std::int32_t>(ms);
    }
    return base;
}

}  // namespace velmar_launcher

namespace velmar_launcher::power {

namespace {

std::string_view trim_ascii(std::string_view s) {
    auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return s;
}

// Each line of the text as the daemon's grammar cuts it.
template <class Visit>
void each_line(std::string_view text, std::size_t from, Visit visit) {
    // The loop has no step of its own: power_conf_next_line must move pos on, or it would never
    // end.
    for (std::size_t pos = from; pos < text.size();) {
        power_conf_line line;
        power_conf_next_line(text.data(), text.size(), &pos, &line);
        visit(line);
    }
}

// Both views point into the parsed text and must not outlive it.
std::string_view key_of(const power_conf_line& l) { return {l.key, l.key_len}; }
std::string_view value_of(const power_conf_line& l) { return {l.value, l.value_len}; }

}  // namespace

// The order matters: show_timeouts hands out positions in this list as the selected index. The
// empty entry at the end is the Never choice.
const std::vector<Minutes>& sleep_choices() {
    static const std::vector<Minutes> v{5u, 10u, 15u, 30u, 60u, std::nullopt};
    return v;
}

const std::vector<Minutes>& power_off_choices() {
    static const std::vector<Minutes> v{15u, 30u, 60u, 120u, std::nullopt};
    return v;
}

// Reads just the first line of what it is given; a line that is not a setting gives an empty
// result.
std::optional<std::pair<std::string, std::string>> key_value(std::string_view line) {
    std::optional<std::pair<std::string, std::string>> out;
    if (line.empty()) return out;
    std::size_t pos = 0;
    power_conf_line l;
    power_conf_next_line(line.data(), line.size(), &pos, &l);
    if (l.kind == POWER_CONF_SETTING) out.emplace(std::string(key_of(l)), std::string(value_of(l)));
    return out;
}

// Keeps file order and repeated keys, so the caller decides which of two equal keys counts.
std::vector<std::pair<std::string, std::string>> settings_in(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    each_line(text, power_conf_start(text.data(), text.size()), [&](const power_conf_line& l) {
        if (l.kind == POWER_CONF_SETTING) out.emplace_back(std::string(key_of(l)), std::string(value_of(l)));
    });
    return out;
}

std::optional<bool> yes_no(std::string_view w) {
    if (w == "yes" || w == "true" || w == "on" || w == "1") return true;
    if (w == "no" || w == "false" || w == "off" || w == "0") return false;
    return std::nullopt;
}

// Goes through the whole text without stopping at the first match, so the last readable value for
// the key wins. An unreadable one is logged and leaves an earlier result as it was. With 10 and
// then 20 the answer is 20; with 10 and then abc it is 10. An empty outer result means the key had
// no readable value.
std::optional<Minutes> read_minutes(std::string_view text, std::string_view key) {
    std::optional<Minutes> result;
    each_line(text, power_conf_start(text.data(), text.size()), [&](const power_conf_line& l) {
        if (l.kind != POWER_CONF_SETTING || key_of(l) != key) return;
        const std::string_view v = value_of(l);
        if (v == "never") {
            result = Minutes{};
            return;
        }
        int n = 0;
        if (power_conf_int(v.data(), v.size(), &n) == 0 && n >= 0 && static_cast<std::uint32_t>(n) <= max_minutes) {
            // Zero minutes is stored as never, the same as the word.
            result = n == 0 ? Minutes{} : Minutes{static_cast<std::uint32_t>(n)};
            return;
        }
        say("power.conf: " + std::string(key) + " = " + std::string(v) +
            ", is neither a whole number of minutes up to " + std::to_string(max_minutes) +
            " nor the word never, so the device keeps its own setting and the row shows that");
    });
    return result;
}

PowerSettings PowerSettings::parse(std::string_view text) {
    PowerSettings s;
    // The dereference takes off the outer layer only, so a stored never still replaces the
    // default, while an absent key leaves the default alone.
    if (auto v = read_minutes(text, "idle_minutes")) s.idle_minutes = *v;
    if (auto v = read_minutes(text, "power_off_minutes")) s.power_off_minutes = *v;
    return s;
}

PowerSettings PowerSettings::load(const std::filesystem::path& path) {
    auto text = orvell_platform::files::read_whole(path, 1u << 20);
    if (!text) {
        // Having no settings file is a normal state and is not logged; other read errors are. Both
        // end in the defaults.
        if (text.error().kind != orvell_platform::ErrorKind::NotFound)
            say("power: cannot read " + path.string() + ": " + text.error().text() +
                " - the two rows show what the device does with no settings file at all");
        return PowerSettings{};
    }
    return parse(*text);
}

std::string config_value_text(Minutes minutes) { return minutes ? std::to_string(*minutes) : "never"; }

std::string timer_label(Minutes minutes) {
    if (!minutes) return "Never";
    std::uint32_t m = *minutes;
    // Whole hours are shown as hours: 60 gives 1 hour, 120 gives 2 hours, but 90 stays 90 minutes.
    // Zero is kept out of this branch, since it also divides evenly by 60.
    if (m != 0 && m % 60 == 0) return m == 60 ? "1 hour" : std::to_string(m / 60) + " hours";
    return m == 1 ? "1 minute" : std::to_string(m) + " minutes";
}

namespace {
// Never as a parsed label; made in place, which keeps g++ from warning
// about the empty inner value.
std::optional<Minutes> parsed_never() {
    std::optional<Minutes> r;
    r.emplace(std::nullopt);
    return r;
}
}  // namespace

// Turns the labels made by timer_label back into minutes. An empty outer result means the label
// was not understood, while Never and a zero count give a filled result holding never. The words
// are matched with their exact case and one space between number and unit.
std::optional<Minutes> parse_timer_label(std::string_view label) {
    std::string_view t = trim_ascii(label);
    if (t == "Never") return parsed_never();
    auto blank = t.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view number = t.substr(0, blank), unit = t.substr(blank + 1);
    // A minus sign is refused here, so the outcome does not depend on how the unsigned parser
    // treats it.
    if (!number.empty() && number.front() == '-') return std::nullopt;
    auto n = orvell_platform::number::parse_unsigned<std::uint32_t>(number);
    if (!n) return std::nullopt;
    std::uint64_t minutes;
    if (unit == "minute" || unit == "minutes")
        minutes = *n;
    else if (unit == "hour" || unit == "hours")
        minutes = std::uint64_t{*n} * 60;
    else
        return std::nullopt;
    // The product was formed in 64 bits, so this test sees the true value: 71582789 hours is
    // 4294967340 minutes, just over the 32-bit limit, and is refused.
    if (minutes > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    if (minutes == 0) return parsed_never();
    return Minutes{static_cast<std::uint32_t>(minutes)};
}

// Returns the text with the key set, copying other lines byte for byte along with their endings.
// Each line holding the key is rewritten, so read_minutes finds the new value whichever duplicate
// it ends on. If there is none, a line is added at the end.
std::string set_key_value(std::string_view text, std::string_view key, Minutes minutes) {
    const std::string value = config_value_text(minutes);
    const std::size_t start = power_conf_start(text.data(), text.size());
    std::string out(text.substr(0, start));
    bool found = false;
    each_line(text, start, [&](const power_conf_line& l) {
        if (l.kind == POWER_CONF_SETTING && key_of(l) == key) {
            // Up to and with the "=" and the blanks after it, the value,
            // then whatever followed the old value (blanks, ending).
            found = true;
            // Valid because l.value points into text; the offset would mean nothing for a copied
            // value.
            const std::size_t value_at = static_cast<std::size_t>(l.value - text.data());
            std::string line(text.substr(l.begin, value_at - l.begin));
            line += value;
            line += text.substr(value_at + l.value_len, l.end - (value_at + l.value_len));
            if (line.size() > POWER_CONF_LONGEST_LINE) {
                // A longer value must not make a line the daemon ignores.
                line = std::string(key) + " = " + value;
                // Here the carriage return sits inside the line and not in its ending, so the
                // rebuilt line has to add it again.
                if (l.end > l.begin && text[l.end - 1] == '\r') line += '\r';
            }
            out += line;
            out += text.substr(l.end, l.ending_end - l.end);
        } else {
            out += text.substr(l.begin, l.ending_end - l.begin);
        }
    });
    if (!found) {
        std::string_view nl = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
        // An unfinished last line is closed first, otherwise the new setting would be glued onto
        // it. With nothing after start there is no line to close.
        if (text.size() > start && text.back() != '\n') out += nl;
        out += std::string(key) + " = " + value;
        out += nl;
    }
    return out;
}

void show_timeouts(TimeoutsWindow& w, const PowerSettings& s) {
    auto labels = [](const std::vector<Minutes>& list) {
        std::vector<std::string> out;
        for (auto m : list) out.push_back(timer_label(m));
        return out;
    };
    auto index = [](const std::vector<Minutes>& list, Minutes m) {
        auto it = std::find(list.begin(), list.end(), m);
        // A timeout set outside the list, such as 45 minutes, still gets its own label above but
        // has index -1, so no choice is marked.
        return it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
    };
    w.sleep_after_text = timer_label(s.idle_minutes);
    w.power_off_after_text = timer_label(s.power_off_minutes);
    w.sleep_after_choices = labels(sleep_choices());
    w.power_off_after_choices = labels(power_off_choices());
    w.sleep_after_index = index(sleep_choices(), s.idle_minutes);
    w.power_off_after_index = index(power_off_choices(), s.power_off_minutes);
    w.power_open_choice.clear();
    w.power_note = s.note;
}

// Gives Absent when there is no file, Percent when the first line is a decimal integer with an
// optional sign, and Text otherwise. A read error gives an empty Text, so it is not mistaken for a
// battery that raised no warning. Later lines are ignored.
LowBattery read_low_battery(const std::filesystem::path& run_folder) {
    auto path = run_folder / "velmar-low-battery";
    auto text = orvell_platform::files::read_whole(path, 1u << 16);
    if (!text) {
        if (text.error().kind == orvell_platform::ErrorKind::NotFound) return Absent{};
        say("power: cannot read " + path.string() + ": " + text.error().text());
        return Text{};
    }
    std::string_view first = *text;
    if (auto nl = first.find('\n'); nl != std::string_view::npos) first = first.substr(0, nl);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    std::string line(trim_ascii(first));
    std::string_view digits = line;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (ok) {
        auto n = orvell_platform::number::parse_unsigned<std::uint64_t>(digits);
        if (n) {
            // Capping at 2 to the 40th makes the cast and the negation free of overflow, yet stays
            // far outside 32 bits. So 5000000000 fails the range test below and ends up as Text,
            // while -5 passes as Percent.
            std::int64_t v = negative ? -static_cast<std::int64_t>(std::min<std::uint64_t>(*n, 1ull << 40))
                                      : static_cast<std::int64_t>(std::min<std::uint64_t>(*n, 1ull << 40));
            if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
                return Percent{static_cast<std::int32_t>(v)};
        }
    }
    say("power: " + path.string() + " holds " + line +
        ", and section 7 says one decimal integer - so the warning is shown without a percentage rather than with an invented one");
    return Text{line};
}

}  // namespace velmar_launcher::power
