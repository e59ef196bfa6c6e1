/*
 * Decides line by line which log text goes out now and which is only counted, using a list of
 * recent texts and a list of kinds with their own budgets. A line of a kind spends from that
 * budget first, then meets the same check for equal text as other lines. No timer runs: a count
 * that is due waits for a later call, so the caller has to write every returned string, in order.
 */
#include "repeats.h"

#include <algorithm>

#include "orvell_platform_linux/log.h"

namespace velmar_ravidura {

namespace {

Repeats* installed = nullptr;

}  // namespace

// Whole seconds, cut off rather than rounded: 63.9 s reads as 63.
std::string Repeats::counted(const Seen& seen, Clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - seen.written).count();
    return seen.line + " (" + std::to_string(seen.held) + (seen.held == 1 ? " more time" : " more times") +
           " in the last " + std::to_string(seconds) + " s)";
}

std::string Repeats::left_out(const Kind& k, Clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - k.since).count();
    return k.kind + ": " + std::to_string(k.held) + (k.held == 1 ? " more line" : " more lines") +
           " left out in the last " + std::to_string(seconds) + " s";
}

// A new minute starts at the call that finds the old one over, not on a fixed beat: begun at 0 s
// and next looked at after 75 s, it runs from 75 s.
void Repeats::kinds_over(Clock::time_point now, std::vector<std::string>& out) {
    for (Kind& k : kinds_) {
        if (now - k.since < EVERY) continue;
        if (k.held > 0) out.push_back(left_out(k, now));
        k.since = now;
        k.written = 0;
        k.held = 0;
    }
}

std::vector<std::string> Repeats::pass_kind(std::string_view kind, std::string_view line, Clock::time_point now) {
    std::vector<std::string> out;
    kinds_over(now, out);
    auto own = std::find_if(kinds_.begin(), kinds_.end(), [&](const Kind& k) { return k.kind == kind; });
    // The daemon's kinds are a few fixed texts.
    if (own == kinds_.end()) own = kinds_.insert(kinds_.end(), Kind{std::string(kind), now});
    if (own->written >= KIND_LINES) {
        ++own->held;
        return out;
    }
    // Spent before pass looks at the text, so repeats use the budget too: one text said 12 times
    // within a minute is written once, held 9 times in seen_ and 2 times in its kind.
    ++own->written;
    for (std::string& l : pass(line, now)) out.push_back(std::move(l));
    return out;
}

std::vector<std::string> Repeats::pass(std::string_view line, Clock::time_point now) {
    std::vector<std::string> out;
    kinds_over(now, out);
    if (line.size() > LONGEST) {
        out.emplace_back(line);
        return out;
    }
    auto own = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.line == line; });
    // Holding a line back leaves its written time alone, so a line said every second still comes
    // out at 60 s, with 59 more times.
    if (own != seen_.end() && now - own->written < EVERY) {
        ++own->held;
        return out;
    }
    // Counts whose minute is over go out before the line that follows them.
    std::vector<Seen> kept;
    kept.reserve(seen_.size() + 1);
    std::string again;
    for (Seen& s : seen_) {
        if (s.line == line) {
            // An equal line that gets here has had its minute; its old entry is dropped and a
            // fresh one added below.
            again = s.held > 0 ? counted(s, now) : s.line;
        } else if (now - s.written >= EVERY) {
            if (s.held > 0) out.push_back(counted(s, now));
        } else {
            kept.push_back(std::move(s));
        }
    }
    seen_ = std::move(kept);
    // Makes room before the push below, so the list never exceeds KEPT.
    if (seen_.size() >= KEPT) {
        auto oldest = std::min_element(seen_.begin(), seen_.end(),
                                       [](const Seen& a, const Seen& b) { return a.written < b.written; });
        if (oldest->held > 0) out.push_back(counted(*oldest, now));
        seen_.erase(oldest);
    }
    out.push_back(again.empty() ? std::string(line) : std::move(again));
    seen_.push_back(Seen{std::string(line), now, 0});
    return out;
}

std::vector<std::string> Repeats::reset(Clock::time_point now) {
    std::vector<std::string> out;
    for (const Seen& s : seen_) {
        if (s.held > 0) out.push_back(counted(s, now));
    }
    // A kind's minute goes on: a peer that gets a session through every
    // second must not get ten lines a second.
    for (Kind& k : kinds_) {
        if (k.held > 0) out.push_back(left_out(k, now));
        k.held = 0;
    }
    seen_.clear();
    return out;
}

// The pointer is borrowed: the object must stay alive while installed.
void install_repeats(Repeats* repeats) noexcept { installed = repeats; }

void say_line(std::string_view line) {
    if (!installed) {
        orvell_platform_linux::log::say(line);
        return;
    }
    for (const std::string& out : installed->pass(line, Repeats::Clock::now())) orvell_platform_linux::log::say(out);
}

void say_line_of_kind(std::string_view kind, std::string_view line) {
    if (!installed) {
        orvell_platform_linux::log::say(line);
        return;
    }
    for (const std::string& out : installed->pass_kind(kind, line, Repeats::Clock::now()))
        orvell_platform_linux::log::say(out);
}

}  // namespace velmar_ravidura
