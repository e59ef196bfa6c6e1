/*
 * Turns clock readings into the state of a countdown and carries that state to and from JSON.
 * Timer::toggle writes both deadlines and the boot id, Timer::remaining subtracts a reading from
 * one of them, and Timer::tick uses that result to notice the end, so time only moves when a
 * caller passes a fresh Now. While a phase runs, left keeps its value from the last start and must
 * be read through remaining. Loading goes through from_json, which refuses any state the other
 * methods could not work with, and falls back to Timer::make.
 */
#include "game/timer.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_records/savefile.h"

namespace velmar_pomodoro::timer {

namespace {

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

// A sum overflows only when both operands have the same sign, so the sign of b tells which end was
// passed. Saturating matters because from_json accepts any 64-bit value for wall, boot and day.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? i64_max : i64_min;
    return r;
}

// Subtracting a negative number can only overflow upwards: 0 - i64_min gives i64_max.
std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? i64_max : i64_min;
    return r;
}

// Stops at the top, since wrapping to 0 would lose the count.
std::uint32_t sat_inc(std::uint32_t v) { return v == u32_max ? v : v + 1; }

// The enum's values double as positions in minutes, and to_json saves the same numbers, so
// reordering Phase would break both.
std::size_t duration_index(Phase p) { return static_cast<std::size_t>(p); }

}  // namespace

const char* label(Phase phase) {
    switch (phase) {
        case Phase::Focus:
            return "Focus";
        case Phase::ShortBreak:
            return "Short break";
        case Phase::LongBreak:
            return "Long break";
    }
    return "";
}

const char* status_name(Status status) {
    switch (status) {
        case Status::Ready:
            return "Ready";
        case Status::Running:
            return "Running";
        case Status::Paused:
            return "Paused";
        case Status::Done:
            return "Done";
    }
    return "";
}

// Every index but 0 gets the break limit, so callers check the range themselves.
std::uint32_t minutes_limit(std::size_t index) { return index == 0 ? 120 : 60; }

Now Now::read(std::string boot_id, std::int64_t offset) {
    Now n;
    timespec ts{};
    // A clock that fails, or a wall time not after the epoch, leaves the field at its default of
    // 0.
    if (::clock_gettime(CLOCK_REALTIME, &ts) == 0 && ts.tv_sec > 0) n.wall = ts.tv_sec;
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) == 0) n.boot = ts.tv_sec;
    n.offset = offset;
    n.boot_id = std::move(boot_id);
    return n;
}

std::string read_boot_id() {
    auto text = orvell_platform::files::read_whole("/proc/sys/kernel/random/boot_id", 4096);
    return text ? *text : std::string();
}

std::int64_t local_day(std::int64_t wall, std::int64_t offset) {
    const std::int64_t t = sat_add(wall, offset);
    std::int64_t d = t / 86400;
    // Division truncates towards zero, so a negative time with a remainder needs one day less: t =
    // -1 divides to 0 and becomes day -1, while -86400 is exactly -1 and stays.
    if (t % 86400 < 0) --d;
    return d;
}

Timer Timer::make(const Now& now) {
    Timer t;
    // With the day set here, the first tick on the same day does not report a change.
    t.day = local_day(now.wall, now.offset);
    return t;
}

std::uint32_t Timer::remaining(const Now& now) const {
    if (status != Status::Running) return left;
    const std::int64_t d = boot_id == now.boot_id ? sat_sub(boot, now.boot) : sat_sub(wall, now.wall);
    if (d < 0) return 0;
    // A wall clock set back after a reboot can put the deadline further off than the phase is
    // long: with total 1500, deadline 2000 and wall 100, the difference of 1900 is cut to 1500.
    if (d >= static_cast<std::int64_t>(total)) return total;
    return static_cast<std::uint32_t>(d);
}

// Brings the state up to the reading and tells whether anything changed; a second call with the
// same reading returns false. The day is rolled over first, so that a focus ending now is added to
// the new day's count instead of being cleared with the old one.
bool Timer::tick(const Now& now) {
    bool changed = false;
    const std::int64_t today_number = local_day(now.wall, now.offset);
    if (today_number != day) {
        today = 0;
        day = today_number;
        changed = true;
    }
    if (status == Status::Running && remaining(now) == 0) {
        left = 0;
        status = Status::Done;
        changed = true;
        if (phase == Phase::Focus) {
            completed = sat_inc(completed);
            // When the phase ran out on the wall clock: within this boot the
            // boot clock says how long ago.
            const std::int64_t ended = boot_id == now.boot_id ? sat_sub(now.wall, sat_sub(now.boot, boot)) : wall;
            // A focus that ended before midnight but is noticed after it raises completed, not
            // today. With offset 0, wall 88000, boot 4600 and a boot deadline of 1000, ended is
            // 84400, which is day 0, while today_number is 1.
            if (local_day(ended, now.offset) == today_number) today = sat_inc(today);
        }
    }
    return changed;
}

void Timer::toggle(const Now& now) {
    // A phase that has already run out becomes Done first, so the press starts the next phase.
    // Otherwise it would be paused with 0 left, a state from_json refuses.
    tick(now);
    if (status == Status::Running) {
        // Must come before the status changes: once the timer is not Running, remaining just
        // returns the old left.
        left = remaining(now);
        status = Status::Paused;
        return;
    }
    if (status == Status::Done) {
        Phase next = Phase::Focus;
        // tick has already counted the focus that ended, so the fourth one arrives here with
        // completed at 4 and earns the long break. The test for 0 is needed because 0 % 4 is 0
        // too.
        if (phase == Phase::Focus) next = completed != 0 && completed % 4 == 0 ? Phase::LongBreak : Phase::ShortBreak;
        reset_to(next);
    }
    // Ready, Paused and a phase just reset all start from left. Both deadlines are set, as only a
    // later reading shows whether a reboot came between.
    wall = sat_add(now.wall, left);
    boot = sat_add(now.boot, left);
    boot_id = now.boot_id;
    status = Status::Running;
}

void Timer::adjust(std::size_t index, std::int32_t delta) {
    if (index > 2) return;
    // Widened to signed 64 bits so that a negative delta cannot wrap: 1 minute and -5 give -4,
    // which the clamp raises to 1.
    const std::int64_t wanted = static_cast<std::int64_t>(minutes[index]) + delta;
    minutes[index] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(wanted, 1, minutes_limit(index)));
    // A phase already started keeps its length; the new duration applies from the next reset_to.
    if (status == Status::Ready && index == duration_index(phase)) total = left = minutes[index] * 60;
}

void Timer::reset_to(Phase p) {
    phase = p;
    status = Status::Ready;
    // The old deadlines may stay, because they are read only while Running and toggle rewrites
    // them first.
    total = left = minutes[duration_index(p)] * 60;
}

std::string Timer::clock_text(const Now& now) const {
    const std::uint32_t s = remaining(now);
    char buf[32];
    // Minutes are not split into hours, so the longest focus shows as "120:00".
    std::snprintf(buf, sizeof buf, "%02u:%02u", s / 60, s % 60);
    return buf;
}

std::string Timer::to_json() const {
    nlohmann::json j = {
        {"boot", boot},
        {"boot_id", boot_id},
        {"completed", completed},
        {"day", day},
        {"left", left},
        {"minutes", {minutes[0], minutes[1], minutes[2]}},
        {"phase", static_cast<int>(phase)},
        {"status", static_cast<int>(status)},
        {"today", today},
        {"total", total},
        {"version", 1},
        {"wall", wall},
    };
    // boot_id holds raw bytes; with the replace handler, invalid UTF-8 in it is substituted
    // instead of making dump throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Timer> Timer::from_json(std::string_view text, const Now&) {
    // With exceptions off, bad text yields a discarded value, tested on the next line.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;

    // An integer within [lo, hi]; fractions and exponents are not integers.
    auto integer = [&](const char* key, std::int64_t lo, std::int64_t hi) -> std::optional<std::int64_t> {
        auto it = j.find(key);
        if (it == j.end()) return std::nullopt;
        if (it->is_number_unsigned()) {
            // Compared as unsigned before the cast, so a number above the signed range is refused
            // and cannot turn negative.
            const std::uint64_t v = it->get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(hi)) return std::nullopt;
            return static_cast<std::int64_t>(v);
        }
        if (!it->is_number_integer()) return std::nullopt;
        const std::int64_t v = it->get<std::int64_t>();
        if (v < lo || v > hi) return std::nullopt;
        return v;
    };

    Timer t;
    // A missing version is an empty optional, which also differs from 1.
    if (integer("version", 1, 1) != 1) return std::nullopt;
    auto phase = integer("phase", 0, 2);
    if (!phase) return std::nullopt;
    auto status = integer("status", 0, 3);
    if (!status) return std::nullopt;
    auto m = j.find("minutes");
    if (m == j.end() || !m->is_array() || m->size() < 3) return std::nullopt;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& e = (*m)[k];
        // Negative numbers are read as signed: none of them is a duration.
        if (!e.is_number_unsigned()) return std::nullopt;
        const std::uint64_t v = e.get<std::uint64_t>();
        if (v < 1 || v > minutes_limit(k)) return std::nullopt;
        t.minutes[k] = static_cast<std::uint32_t>(e.get<std::uint64_t>());
    }
    auto total = integer("total", 0, u32_max);
    auto left = integer("left", 0, u32_max);
    // 7200 is the longest focus, 120 minutes, in seconds. total is not compared with minutes,
    // because adjust may change a duration while a phase is under way.
    if (!total || !left || *total < 1 || *total > 7200 || *left > *total) return std::nullopt;
    t.phase = static_cast<Phase>(*phase);
    t.status = static_cast<Status>(*status);
    if (t.status == Status::Done && *left != 0) return std::nullopt;
    // Running is left out of both checks, since remaining does not use left then.
    if ((t.status == Status::Ready || t.status == Status::Paused) && *left == 0) return std::nullopt;
    auto completed = integer("completed", 0, u32_max);
    auto today = integer("today", 0, u32_max);
    if (!completed || !today) return std::nullopt;
    auto day = integer("day", i64_min, i64_max);
    auto wall = integer("wall", i64_min, i64_max);
    auto boot = integer("boot", i64_min, i64_max);
    if (!day || !wall || !boot) return std::nullopt;
    auto id = j.find("boot_id");
    if (id == j.end() || !id->is_string()) return std::nullopt;

    t.total = static_cast<std::uint32_t>(*total);
    t.left = static_cast<std::uint32_t>(*left);
    t.completed = static_cast<std::uint32_t>(*completed);
    t.today = static_cast<std::uint32_t>(*today);
    t.day = *day;
    t.wall = *wall;
    t.boot = *boot;
    t.boot_id = id->get<std::string>();
    return t;
}

std::filesystem::path state_path() {
    const char* dir = std::getenv("VELMAR_DATA_DIR");
    return (dir ? std::filesystem::path(dir)
                : std::filesystem::path(orvell_platform::kCardRoot) / "velmar-linux/pomodoro") /
           "timer.json";
}

orvell_platform::Status save_timer(const std::filesystem::path& path, const Timer& timer) {
    return orvell_records::savefile::write(path, timer.to_json(), "timer.tmp");
}

std::expected<Loaded, std::string> load_timer(const std::filesystem::path& path, const Now& now) {
    namespace savefile = orvell_records::savefile;
    const savefile::Read read = savefile::read(path, 64 * 1024);
    if (read.state == savefile::Read::Absent) return Loaded{Timer::make(now), false, {}};
    // Starting fresh here would let a later save replace a timer whose contents were never seen.
    if (read.state == savefile::Read::Unusable && read.fault == savefile::Read::System) {
        return std::unexpected("cannot read saved timer: " + read.why);
    }
    if (read.state == savefile::Read::Text) {
        // Text that from_json refuses falls through to be set aside below.
        if (auto t = Timer::from_json(read.text, now)) return Loaded{std::move(*t), false, {}};
    }
    // Not text, too large or not a valid state: kept beside it for whoever
    // wants it back, so the first save does not write over it.
    Loaded fresh{Timer::make(now), true, {}};
    // Failing to move the file does not stop the start; the reason only goes into aside_said.
    if (auto aside = savefile::set_aside(path); !aside) {
        fresh.aside_said = "could not set " + path.string() + " aside: " + aside.error().message;
    } else {
        fresh.aside_said = savefile::set_aside_sentence(path, *aside);
    }
    return fresh;
}

}  // namespace velmar_pomodoro::timer
