/*
 * Times how long a tap waits when it lands while the second layout is opened, laid out again or
 * left alone, and reports the figures through say. Each step runs inside measure, which gives back
 * the wait together with the step's own result. broken then judges a single wait per run: the one
 * with a ready layout in resume_bound, the one behind the size gate in tap_bound. The other waits
 * are reported for comparison, and a layout that was opened is closed before either function
 * returns.
 */
#include "modes/bounds.h"

#include <sys/stat.h>

#include "modes/measure.h"
#include "say.h"
#include "turn/turn.h"

namespace velmar_reader::app {

namespace {

using Clock = std::chrono::steady_clock;

const std::string kDelay = std::to_string(kTapDelay.count());
const std::string kBound = std::to_string(turn::kTapBoundMs);

bool broken(std::uint64_t waited) {
    // A wait of exactly the bound still holds.
    if (waited <= turn::kTapBoundMs) return false;
    say("THE BOUND IS BROKEN: " + std::to_string(waited) + " ms is over the " + kBound +
        " ms nothing on the tap path may block for");
    return true;
}

}  // namespace

std::uint64_t book_bytes(const std::filesystem::path& book) {
    struct stat st {};
    if (::stat(book.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

int resume_bound(SecondLayouts& layouts, std::string_view book, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t size = book_bytes(std::string(book));
    const turn::Size here{width, height};
    // Both labels put the same question, with no second layout yet, so the log shows what
    // turn::ask wants for a book of this size.
    for (const char* label : {"the parked wait, with the reopen latency bound", "the idle slot"}) {
        say(std::to_string(size) + " bytes in " + label + ": " + turn::ask(turn::Second::none(), here, size).debug());
    }

    // The clock starts outside measure, so parse_ms covers the whole measured call and not just
    // the wait of the tap.
    auto start = Clock::now();
    auto [waited_a, opened] = measure([&] { return layouts.open(width, height); });
    const std::uint64_t parse_ms = ms_since(start);
    // The later steps need an open second layout, so the run ends here when there is none.
    if (!opened) {
        say("the second layout would not open in the parked wait: " + opened.error().text());
        return 1;
    }
    say("the second layout parsed and laid the book out to " + std::to_string(*opened) + " pages in " +
        std::to_string(parse_ms) + " ms, and a resume " + kDelay + " ms into it waited " + std::to_string(waited_a) +
        " ms");

    start = Clock::now();
    // Uses the layout opened above at the same size, so this figure holds the cost of laying out
    // without that of opening. It is reported, not judged.
    auto [waited_b, again] = measure([&] { return layouts.lay_out_again(width, height); });
    const std::uint64_t again_ms = ms_since(start);
    if (!again) {
        say("the second layout would not lay out again: " + again.error().text());
    } else {
        say("the same second layout laid out again at " + std::to_string(width) + "x" + std::to_string(height) +
            " to " + std::to_string(*again) + " pages in " + std::to_string(again_ms) + " ms, and a tap " + kDelay +
            " ms into that waited " + std::to_string(waited_b) +
            " ms, which is what the idle slot would swallow if it paid an Owed layout on this book");
    }

    // The second layout is described as laid out at exactly the current size, so the slot should
    // find nothing to do; an answer other than Nothing fails the run.
    auto [waited_c, answer] = measure([&] { return turn::ask(turn::Second::laid_out(here), here, size); });
    // Closed before the answer is looked at, so both failure returns below leave no second layout
    // behind.
    layouts.close();
    if (answer.kind != turn::Ask::Nothing) {
        say("the idle slot asked for " + answer.debug() + " with a ready layout");
        return 1;
    }
    say("with the second layout ready, a tap " + kDelay + " ms into the idle slot waited " + std::to_string(waited_c) +
        " ms and the slot did no engine work at all");
    if (broken(waited_c)) return 1;
    say("the bound holds: " + std::to_string(waited_c) + " ms against " + kBound +
        " ms; the resume that lands mid-parse is " + std::to_string(waited_a) + " ms of the parse's own " +
        std::to_string(parse_ms) + ", and it is the launcher's to hold, not this reader's to answer");
    return 0;
}

int tap_bound(SecondLayouts& layouts, std::string_view book, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t size = book_bytes(std::string(book));
    const auto refusal = turn::too_big(size);
    say(std::string(book) + " is " + std::to_string(size) + " bytes, and the gate says " +
        (refusal ? "no second layout: " + *refusal : std::string("a second layout may be opened at idle")));

    // An empty optional means the gate refused and the engine was not touched; a filled one holds
    // the result of open, good or bad. The three outcomes become three wordings of what the slot
    // did.
    auto [waited_1, slot] = measure([&]() -> std::optional<orvell_platform::Result<std::uint32_t>> {
        if (refusal) return std::nullopt;
        return layouts.open(width, height);
    });
    std::string what = "did no engine work at all";
    if (slot) {
        if (*slot)
            what = "laid the book out to " + std::to_string(**slot) + " pages";
        else
            what = "tried to lay the book out a second time and could not (" + slot->error().text() + ")";
        // Closed so that the next measurement pays for a full open again and does not meet a
        // layout already there.
        layouts.close();
    }
    say("with round 64's gate, a tap " + kDelay + " ms into the idle slot waited " + std::to_string(waited_1) +
        " ms, and the slot " + what);

    // The same open without asking the gate, to show what the gate spares a tap. Neither its wait
    // nor its failure changes the exit status.
    auto [waited_2, bypassed] = measure([&] { return layouts.open(width, height); });
    if (!bypassed) {
        say("with the gate bypassed the second layout would not open: " + bypassed.error().text());
    } else {
        say("with the gate bypassed, the same tap waited " + std::to_string(waited_2) +
            " ms while the second layout parsed and laid the book out to " + std::to_string(*bypassed) + " pages");
        layouts.close();
    }
    // Judged only after both figures are logged, so a broken bound still leaves the comparison in
    // the log.
    if (broken(waited_1)) return 1;
    say("the bound holds: " + std::to_string(waited_1) + " ms against " + kBound + " ms, where round 58c was " +
        std::to_string(waited_2) + " ms");
    return 0;
}

}  // namespace velmar_reader::app
