// The display owner's two bench settings: a fault to fail on purpose
// (ORVELL_DISPLAY_FAULT) and the CPU clock's hold-over after a panel drive
// (ORVELL_GOVERNOR_HOLD_OVER_MS). Each is read once per process, on first
// use, and its reading is announced in the log.
#include <string>

#include "orvell_platform/env.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_server.h"

namespace velmar_ui::display {
namespace {

constexpr const char* kFaultVar = "ORVELL_DISPLAY_FAULT";
constexpr const char* kHoldVar = "ORVELL_GOVERNOR_HOLD_OVER_MS";

}  // namespace

// The returned text is what bench_fault logs, and an empty one means there is nothing to say. An
// unset variable and one that is not valid UTF-8 both end that way, with no fault set. Any other
// value that names no fault still yields a line, so a misspelt word shows up in the log.
std::pair<std::optional<BenchFault>, std::string> parse_bench_fault(std::optional<std::string_view> value) {
    if (!value || !orvell_platform::text::is_valid_utf8(*value)) return {std::nullopt, {}};
    const std::string_view word = orvell_platform::text::trim(*value);
    // The match is exact and case-sensitive once trimmed: " seals " picks Seals, while "Seals"
    // matches nothing and falls through to the notice at the end.
    std::optional<BenchFault> fault;
    if (word == "memfd") fault = BenchFault::Memfd;
    if (word == "seals") fault = BenchFault::Seals;
    if (word == "drive") fault = BenchFault::Drive;
    if (fault) {
        return {fault, "velmar-ui: display: " + std::string(kFaultVar) + "=" + std::string(*value) +
                           ": THIS SESSION IS A BENCH FAULT RUN and will fail on purpose. Nothing here is a fault "
                           "of the board."};
    }
    return {std::nullopt, "velmar-ui: display: " + std::string(kFaultVar) + "=" +
                              orvell_platform::text::quoted(*value) +
                              " is not memfd, seals or drive; nothing is being failed on purpose"};
}

std::optional<BenchFault> bench_fault() {
    // The initialiser of a function-local static runs once even when several threads arrive
    // together, so the line is logged once and a later change to the environment is not seen.
    static const std::optional<BenchFault> setting = [] {
        auto v = orvell_platform::env::bytes(kFaultVar);
        // The view borrows from v, so v has to stay alive through the call; the line that comes
        // back is a string of its own.
        auto [fault, line] = parse_bench_fault(v ? std::optional<std::string_view>(*v) : std::nullopt);
        if (!line.empty()) orvell_platform_linux::log::say(line);
        return fault;
    }();
    return setting;
}

std::optional<std::chrono::milliseconds> parse_hold_over(std::string_view text) {
    const auto v = orvell_platform::number::parse_unsigned<std::uint64_t>(orvell_platform::text::trim(text));
    if (!v) return std::nullopt;
    // 0 asks for the hold that lasts the whole session: the longest there is.
    if (*v == 0) return kLongestHoldOver;
    // The bound is tested while the number is still an unsigned 64-bit one, so a huge value is
    // turned away here instead of wrapping in the conversion below. The bound itself is accepted.
    if (*v > static_cast<std::uint64_t>(kLongestHoldOver.count())) return std::nullopt;
    return std::chrono::milliseconds(*v);
}

// Unset gives the default HoldOver and no text. A set value gives text either way: the parsed hold
// with its flag true, or the default with the reason the value was turned down.
std::pair<HoldOver, std::string> hold_over_of(std::optional<std::string_view> value) {
    if (!value) return {HoldOver{}, {}};
    const std::string shown = std::string(kHoldVar) + "=" + orvell_platform::text::quoted(*value);
    const std::string shipped = std::to_string(kDefaultHoldOver.count());
    // The line carries both the raw text and the parsed count, so a value of 0 is quoted as 0 and
    // then spelt out as the count of kLongestHoldOver.
    if (auto ms = parse_hold_over(*value)) {
        return {HoldOver{*ms, true},
                "velmar-ui: display: " + shown + ": the clock goes back to the board's own governor " +
                    std::to_string(ms->count()) +
                    " ms after the raise that took it, and the poll bound carries the same number. This was asked "
                    "for and is not the shipped " +
                    shipped + " ms."};
    }
    return {HoldOver{}, "velmar-ui: display: " + shown +
                            " is not a hold-over in milliseconds (0 is the session-long hold, and " +
                            std::to_string(kLongestHoldOver.count()) +
                            " ms is the longest there is); the hold-over stays at " + shipped + " ms"};
}

HoldOver hold_over() {
    static const HoldOver value = [] {
        auto v = orvell_platform::env::text(kHoldVar);
        auto [hold, line] = hold_over_of(v ? std::optional<std::string_view>(*v) : std::nullopt);
        if (!line.empty()) orvell_platform_linux::log::say(line);
        return hold;
    }();
    return value;
}

}  // namespace velmar_ui::display
