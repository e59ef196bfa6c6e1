/*
 * Carries out what turn::ask decides about the second layout and records the outcome in the
 * caller's turn::Second. Opening is the one path that weighs memory: once before, against reserve
 * plus budget, and once after, against the reserve alone. Paths that abandon a layout close the
 * aside as well as changing the state, so the two agree. A refusal holds until give_back_the_aside
 * sets the state to none.
 */
#include "reading/aside_upkeep.h"

#include <chrono>
#include <filesystem>
#include <string>

#include "book/aside.h"
#include "modes/app.h"
#include "say.h"

namespace velmar_reader::app {

namespace {

using Clock = std::chrono::steady_clock;

std::string size_text(turn::Size s) { return std::to_string(s.first) + "x" + std::to_string(s.second); }

// Used only before this call has opened anything, so it changes the state and has no aside to
// close.
void refuse(turn::Second& state, const std::string& reason) {
    say("no second layout of this book: " + reason +
        ". Every quarter turn lays the book out again, which is what this reader did before round 58c.");
    state = turn::Second::refused();
}

}  // namespace

// Both figures are read anew at each call, which lets the upkeep compare the time before an
// opening with the time after.
MemoryProbe MemoryProbe::system() {
    return {[] { return memory_available_kb(); }, [] { return status_kb("VmRSS:"); }};
}

bool tend_the_aside(crengine::document::Document& doc, view::View& view, turn::Second& state, std::string_view book,
                    std::optional<std::uint32_t> font_px, std::string_view where, std::uint32_t page_height,
                    std::uint32_t page_width, std::string_view fallback_face, const MemoryProbe& memory) {
    // Without automatic rotation there is no turn to prepare for, so the state is left untouched.
    if (!view.can_auto_rotate) return false;
    std::error_code ec;
    // The error_code form does not throw; a file that cannot be measured counts as 0 bytes.
    const auto bytes = std::filesystem::file_size(std::filesystem::path(book), ec);
    const std::uint64_t size = ec ? 0 : static_cast<std::uint64_t>(bytes);
    // Resolved from the applied typography, not from a draft in the Advanced sheet.
    const auto typography = view.typography.resolve(view.typography_defaults, fallback_face);
    const bool header = view.header != 3, footer = view.footer != 3;
    const std::string at(where);

    // Height goes first because the page is turned: a page 600 wide and 800 high is asked about as
    // 800x600.
    const turn::Ask ask = turn::ask(state, {page_height, page_width}, size);
    switch (ask.kind) {
        case turn::Ask::Nothing:
            return false;
        case turn::Ask::Refuse:
            refuse(state, ask.reason);
            return true;
        case turn::Ask::Drop:
            doc.close_aside();
            // Given up is kept apart from refused: this layout was dropped for its cost, and a
            // later one may still be built.
            state = turn::Second::given_up();
            say("the second layout of this book owes a layout " + at + " may not pay: " + ask.reason +
                ". It is given back, and the next park builds another.");
            return true;
        case turn::Ask::LayOutAgain: {
            const auto start = Clock::now();
            auto pages = book::lay_out_aside(doc, typography, font_px, header, footer, ask.size.first, ask.size.second);
            if (!pages) {
                say(pages.error().text() +
                    ". The second layout is being given up, so every quarter turn lays the book out "
                    "again.");
                // A failed layout leaves the aside unusable for a turn, so it is closed and the
                // state refused, not left owing for another try at the next idle moment.
                doc.close_aside();
                state = turn::Second::refused();
                return true;
            }
            state = turn::Second::laid_out(ask.size);
            say("the second layout of this book is laid out again at " + size_text(ask.size) + ", " +
                std::to_string(*pages) + " pages, in " + std::to_string(ms_since(start)) + " ms in " + at);
            return true;
        }
        // Only this case leaves the switch; the rest of the function is the opening.
        case turn::Ask::Open:
            break;
    }

    const std::uint64_t available = memory.available();
    const std::uint64_t resident = memory.resident();
    // 0 means unknown, not empty, so it gets its own reason ahead of the threshold test that it
    // would also fail.
    if (available == 0) {
        refuse(state, "cannot measure available memory for a second layout");
        return true;
    }
    // The sum is 131072 + 24576 = 155648 kB; exactly that much is enough to go on.
    if (available < kResidencyReserveKb + kSecondLayoutBudgetKb) {
        refuse(state, std::to_string(available) + " kB available is under the " + std::to_string(kResidencyReserveKb) +
                          " kB residency reserve plus the " + std::to_string(kSecondLayoutBudgetKb) +
                          " kB second-layout budget");
        return true;
    }
    const auto start = Clock::now();
    auto pages = book::open_aside(doc, book, typography, font_px, header, footer, ask.size.first, ask.size.second);
    if (!pages) {
        say(pages.error().text() + ". This book keeps one layout, so every quarter turn lays it out again.");
        doc.close_aside();
        state = turn::Second::refused();
        return true;
    }
    const std::uint64_t ms = ms_since(start);
    const std::uint64_t available_after = memory.available();
    const std::uint64_t resident_after = memory.resident();
    // The real cost is known only now. Starting from 155648 kB, a layout that takes 30000 kB
    // leaves 125648, under the reserve, and is closed again. An unknown reading of 0 ends the same
    // way.
    if (available_after < kResidencyReserveKb) {
        doc.close_aside();
        state = turn::Second::refused();
        say("optional layout released: " + std::to_string(available_after) + " kB available is below the " +
            std::to_string(kResidencyReserveKb) + " kB reserve");
        return true;
    }
    // The figures are unsigned, so a resident size that shrank is reported as 0 and not as a
    // wrapped difference.
    say("layout memory: RSS " + std::to_string(resident) + " -> " + std::to_string(resident_after) + " kB, marginal " +
        std::to_string(resident_after > resident ? resident_after - resident : 0) + " kB; available " +
        std::to_string(available) + " -> " + std::to_string(available_after) + " kB");
    // Recorded only after the second memory check, so a turn never finds a layout marked ready
    // that was released.
    state = turn::Second::laid_out(ask.size);
    say("a second layout of this book is open at " + size_text(ask.size) + ", " + std::to_string(*pages) +
        " pages, in " + std::to_string(ms) + " ms in " + at + ", with " + std::to_string(available_after) +
        " kB available and " + std::to_string(resident_after) + " kB resident. A quarter turn is now a page render.");
    return true;
}

// The close and the reset happen in every state; only the log line depends on it. A refused or
// given-up state is cleared too, so the question can be put afresh after the park.
void give_back_the_aside(crengine::document::Document& doc, turn::Second& state) {
    if (state.kind == turn::Second::Owes || state.kind == turn::Second::LaidOut) {
        say("the second layout of this book is given back with the panel");
    }
    doc.close_aside();
    state = turn::Second::none();
}

}  // namespace velmar_reader::app
