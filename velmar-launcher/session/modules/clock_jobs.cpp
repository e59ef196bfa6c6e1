#include "modules/clock_jobs.h"

#include <utility>
#include <variant>
#include <vector>

#include "orvell_platform/text.h"

namespace velmar_launcher::modules::clock_jobs {

namespace clock = velmar_ui::clock;

void start(Slot& slot, clock::Page& page, std::optional<std::string> text) {
    if (slot.running()) return;
    std::string_view program;
    std::vector<std::string> args;
    if (text) {
        program = clock::date_program;
        args = {"-u", "-s", *text};
        page.set_pending(clock::DateStep{*text});
    } else {
        program = clock::hwclock_program;
        args = {"-w", "-u", "-f", "/dev/rtc0"};
        page.set_pending(clock::HwclockStep{});
    }
    auto tool = clock::run_tool(std::string(program), args);
    if (!tool) {
        clock::finish_set_time(page, false, tool.error().text());
        return;
    }
    slot.child.emplace(std::move(*tool));
    slot.step = std::move(text);
    slot.started = slot.now();
}

bool poll(Slot& slot, clock::Page& page) {
    if (!slot.running()) return false;
    if (auto done = slot.child->child.pump()) {
        slot.child.reset();
        slot.step.reset();
        const std::string said = orvell_platform::text::lossy_utf8(done->err);
        clock::finish_set_time(page, done->status == 0 && !done->timed_out, orvell_platform::text::trim(said));
    } else if (slot.now() - slot.started < kLimit) {
        return false;
    } else {
        // Killed with its group and reaped, within what is left of a stop's
        // way out once one has begun.
        (void)slot.child->child.end();
        slot.child.reset();
        slot.step.reset();
        clock::finish_set_time(page, false, kTimedOut);
    }
    // A date step that worked has queued the write into the clock chip:
    // it goes at once, in this same poll.
    clock::SetStep next = std::exchange(page.next, clock::SetStep{});
    if (const auto* date = std::get_if<clock::DateStep>(&next))
        start(slot, page, date->text);
    else if (std::holds_alternative<clock::HwclockStep>(next))
        start(slot, page, std::nullopt);
    return true;
}

}  // namespace velmar_launcher::modules::clock_jobs
