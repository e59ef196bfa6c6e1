// The CPU governor hold of the reMarkable 2 session.
//
// The timing controller's generator must finish each chunk of phases within
// a few frames, and a core that drops below 1.2 GHz shows as missed frames.
// So while the panel is driven, and for a hold-over time after, every CPU
// frequency policy is set to "performance"; afterwards the board's own
// governor is written back. The value to restore is also kept in
// /run/orvell-startup/governor-previous, so that the neutral helper can put
// the board back if the session dies holding the clock.
//
// Every path is taken under a root folder ("/" on the device), so the whole
// logic runs against a copy of the device's tree.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"

namespace orvell_platform_linux::swtcon {

// How long the clock stays raised after a drive, and whether that was asked
// for in the environment (ORVELL_GOVERNOR_HOLD_OVER_MS) rather than shipped.
struct HoldOver {
    std::chrono::milliseconds duration{2000};
    bool set_explicitly = false;

    // Read once per process.
    static HoldOver from_environment();
};

class Governor {
public:
    using Clock = std::chrono::steady_clock;

    // Never fails: what cannot be read leaves the governor inert, with a log
    // line saying why.
    static Governor discover(const std::filesystem::path& root, HoldOver hold_over = HoldOver::from_environment());

    // Sets every policy to "performance" (once; a raise while held does
    // nothing). A policy that cannot be written is the error.
    orvell_platform::Status raise(Clock::time_point now);
    // Writes the board's own governor back, when held.
    void restore();
    // A raise is recorded and at least the hold-over has passed since.
    bool hold_over_passed(Clock::time_point now) const;
    // Restores when idle and the hold-over has passed; true when the
    // governor is then not held.
    bool release_if_idle(Clock::time_point now, bool idle);
    // (raises, restores) of this session.
    std::pair<std::uint32_t, std::uint32_t> counts() const { return {raises_, restores_}; }
    // One line of the counts and where the clock stands, once anything
    // happened.
    void describe() const;
    // restore, then describe: when the panel back end goes away.
    void release();

    bool has_saved() const { return saved_.has_value(); }
    // The saved governor, or the empty text.
    std::string previous() const { return saved_.value_or(std::string()); }
    bool held() const { return held_; }
    bool inert() const { return !saved_ || policies_.empty(); }
    const std::vector<std::filesystem::path>& policies() const { return policies_; }
    const std::filesystem::path& previous_file() const { return previous_file_; }
    const HoldOver& hold_over() const { return hold_over_; }

private:
    Governor() = default;

    std::optional<Clock::time_point> last_raise_;
    std::uint32_t raises_ = 0;
    std::uint32_t restores_ = 0;
    std::optional<std::string> saved_;
    std::vector<std::filesystem::path> policies_;
    std::filesystem::path previous_file_;
    HoldOver hold_over_;
    bool held_ = false;
    bool said_raise_ = false;
    bool said_restore_ = false;
};

}  // namespace orvell_platform_linux::swtcon
