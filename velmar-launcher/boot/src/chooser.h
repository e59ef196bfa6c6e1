// The question on the glass: the picture on the panel, the touch node read
// until a finger answers, and what came of it.
//
// Only a contact that begins after the question is on the glass and ends in
// the tile it began in answers: the upper tile is Orvell, the lower tile the
// stock system. A finger still down from boot-glass's check, a finger
// dragged across, a second finger over the first, or nothing within the
// time all end in the stock system.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chooser_panel.h"

namespace boot_chooser::chooser {

using Clock = std::chrono::steady_clock;

// From the moment the question is on the glass, this long to answer.
inline constexpr std::chrono::seconds kBound{15};

enum class Tile { None, Upper, Lower };
enum class Answer { Orvell, Stock };
enum class EndReason { LiftInTile, Bound, Deadline, ReadError, Stopped };

// "lift in tile", "bound", "deadline", "read error", "stopped".
const char* word(EndReason reason);

struct Geometry {
    std::uint32_t width = 1404;
    std::uint32_t height = 1872;
    bool mirror_x = false;
    bool mirror_y = false;
    std::uint32_t split = 936;  // height / 2
    std::uint32_t band = 188;   // the strip at the bottom that is no tile

    static Geometry for_panel(std::uint32_t width, std::uint32_t height, bool mirror_x, bool mirror_y);
};

struct AxisLimits {
    std::int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};

struct Slot {
    std::optional<std::int32_t> x, y;  // raw positions
    bool active = false;               // a contact began and has not ended
    bool lifted = false;               // its end was seen and not yet handled
    Tile tile = Tile::None;            // where the contact began
};

class Tracker {
public:
    // More slots than any panel reports; records for higher ones are ignored.
    static constexpr std::size_t kMaxSlots = 1024;

    Tracker(AxisLimits limits, Geometry geometry) : limits_(limits), geometry_(geometry) {}

    // Where the fingers already are (the slots' current x and y).
    void seed(const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys);
    // One input record; an answer when a report completed a contact that
    // began and ended in one tile.
    std::optional<Answer> feed(std::uint16_t type, std::uint16_t code, std::int32_t value);
    // The tile under a slot's position (both coordinates needed).
    Tile tile_of(const Slot& slot) const;

    std::uint32_t whole_contacts() const noexcept { return whole_; }
    std::uint32_t unstarted_lifts() const noexcept { return unstarted_; }
    const std::vector<Slot>& slots() const noexcept { return slots_; }
    bool spoiled() const noexcept { return spoil_; }

private:
    Slot* slot(std::int64_t n);
    std::optional<Answer> report();

    AxisLimits limits_;
    Geometry geometry_;
    std::vector<Slot> slots_;
    std::int64_t current_ = 0;
    bool spoil_ = false;
    std::uint32_t whole_ = 0;
    std::uint32_t unstarted_ = 0;
};

struct Outcome {
    Answer answer = Answer::Stock;
    EndReason reason = EndReason::ReadError;
    std::vector<std::string> messages;
};

// What the run tells the entry for its summary.
struct Report {
    std::uint64_t thrown_away = 0;  // records queued before the question was shown
    bool node_opened = false;
    bool own_descriptor = false;  // the node was read through the descriptor given
    std::uint32_t whole_contacts = 0;
    std::uint32_t unstarted_lifts = 0;
    std::optional<Clock::time_point> frame_time;  // the question reached the glass
    // When the loop's own clock said the time was up (an end at the deadline
    // or the bound), as it decided it.
    std::optional<Clock::time_point> time_up;
};

// Set by the SIGTERM and SIGINT handlers; the loop looks before each pass.
extern std::atomic<bool> stop_requested;
// Sets the flag and wakes the loop's wait through a pipe, from a handler on
// any thread or between the loop's look and its wait (async-signal-safe).
void request_stop() noexcept;
// Makes that pipe; called before the handlers are installed. Without it a
// stop is seen when the loop's wait ends.
bool prepare_stop_wake() noexcept;

using PanelOpener = std::function<orvell_platform::Result<chooser_panel::Panel>()>;

// The whole question: panel, picture, node, loop, panel finish.
Outcome run(Clock::time_point deadline, const Geometry& geometry, const std::filesystem::path& asset,
            const std::string& node, std::optional<int> fd, Report& report);
// The same on a panel of the caller's.
Outcome run_on(const PanelOpener& open_panel, Clock::time_point deadline, const Geometry& geometry,
               const std::filesystem::path& asset, const std::string& node, std::optional<int> fd, Report& report);

}  // namespace boot_chooser::chooser
