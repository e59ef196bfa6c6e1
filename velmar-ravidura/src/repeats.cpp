#include "repeats.h"

#include <algorithm>

#include "orvell_platform_linux/log.h"

namespace velmar_ravidura {

namespace {

Repeats* installed = nullptr;

}  // namespace

std::string Repeats::counted(const Seen& seen, Clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - seen.written).count();
    return seen.line + " (" + std::to_string(seen.held) + (seen.held == 1 ? " more time" : " more times") +
           " in the last " + std::to_string(seconds) + " s)";
}

std::vector<std::string> Repeats::pass(std::string_view line, Clock::time_point now) {
    std::vector<std::string> out;
    if (line.size() > LONGEST) {
        out.emplace_back(line);
        return out;
    }
    auto own = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.line == line; });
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
            again = s.held > 0 ? counted(s, now) : s.line;
        } else if (now - s.written >= EVERY) {
            if (s.held > 0) out.push_back(counted(s, now));
        } else {
            kept.push_back(std::move(s));
        }
    }
    seen_ = std::move(kept);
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
    seen_.clear();
    return out;
}

void install_repeats(Repeats* repeats) noexcept { installed = repeats; }

void say_line(std::string_view line) {
    if (!installed) {
        orvell_platform_linux::log::say(line);
        return;
    }
    for (const std::string& out : installed->pass(line, Repeats::Clock::now())) orvell_platform_linux::log::say(out);
}

}  // namespace velmar_ravidura
