// Lines that come back again and again while one fault lasts: a calibre
// that closes every connection, Wi-Fi that stays down, a password calibre
// keeps refusing, or a peer that sends the same useless message in a loop.
//
// A line is written the first time; the same line again only once a minute
// has passed since it was last written, carrying how many times it came in
// between. Lines that carry a peer's text differ each time: of one kind
// ("calibre says: {}") at most KIND_LINES are written a minute, and how
// many were left out is written once the minute is over. A count whose line does not come back is written on its own once
// its minute is over (at the next line of any kind), when a session gets
// through (reset) or when the daemon stops.
//
//     Repeats repeats;
//     for (const std::string& line : repeats.pass(text, Clock::now())) write(line);
//
// The daemon's own log lines pass through the one Repeats that `main`
// installs (install_repeats); without one, as in tests of single
// functions, every line is written.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_ravidura {

class Repeats {
public:
    using Clock = std::chrono::steady_clock;

    // How long the same line is counted rather than written.
    static constexpr std::chrono::seconds EVERY{60};
    // Lines remembered at once; past it the one written longest ago goes
    // (its count written first).
    static constexpr std::size_t KEPT = 32;
    // Longer lines are written every time and not remembered: none of the
    // daemon's repeating lines is that long, and a peer's text must not
    // make the memory of lines large.
    static constexpr std::size_t LONGEST = 1024;
    // Lines of one kind written a minute.
    static constexpr std::uint64_t KIND_LINES = 10;

    // The lines to write now for `line` said at `now`: none when it is held
    // back, else the line (with the count of those held since it was last
    // written), after the counts of other lines whose minute is over.
    std::vector<std::string> pass(std::string_view line, Clock::time_point now);

    // As pass, for a line of the kind named: past KIND_LINES of the kind in
    // its minute the line is only counted, and the count is written as
    // "{kind}: 7 more lines left out in the last 60 s" when the minute is
    // over (at the next line of the kind or any other, or at a reset).
    std::vector<std::string> pass_kind(std::string_view kind, std::string_view line, Clock::time_point now);

    // The counts still held, as lines, and forgets every line: what comes
    // next is written at once, but for lines of a kind whose minute is
    // still full.
    std::vector<std::string> reset(Clock::time_point now);

private:
    struct Kind {
        std::string kind;
        Clock::time_point since;
        std::uint64_t written = 0;
        std::uint64_t held = 0;
    };
    static std::string left_out(const Kind& k, Clock::time_point now);
    // The counts of kinds whose minute is over, which start afresh.
    void kinds_over(Clock::time_point now, std::vector<std::string>& out);
    std::vector<Kind> kinds_;

    struct Seen {
        std::string line;
        Clock::time_point written;
        std::uint64_t held = 0;
    };
    // The line with the count of times it was held back since it was last
    // written: "{line} (3 more times in the last 63 s)".
    static std::string counted(const Seen& seen, Clock::time_point now);

    std::vector<Seen> seen_;
};

// Makes the daemon's log lines pass through `repeats` (nullptr: written
// directly) until it is installed again. The daemon is single-threaded;
// this is for its main only.
void install_repeats(Repeats* repeats) noexcept;

// Writes one whole log line (without its time stamp) through the installed
// Repeats.
void say_line(std::string_view line);
// The same for a line of a kind (see Repeats::pass_kind).
void say_line_of_kind(std::string_view kind, std::string_view line);

}  // namespace velmar_ravidura
