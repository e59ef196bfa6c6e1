#include "pen_notice.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>

#include "orvell_platform/number.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_platform_linux/wakelock.h"

namespace velmar_launcher::modules::pen_notice {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = PenNotice::Clock;

namespace {

constexpr auto kShowFor = 5s;
constexpr auto kWaitFor = 4s;
constexpr auto kWaitingPoll = 250ms;
constexpr auto kShowingPoll = 500ms;
constexpr std::uint64_t kLockAfterMs = 1500;
constexpr std::size_t kDrainBuffer = 384;

std::string_view phase_name(Phase p) {
    switch (p) {
        case Phase::Idle:
            return "Idle";
        case Phase::Waiting:
            return "Waiting";
        case Phase::Showing:
            return "Showing";
    }
    return "";
}

std::string_view charging_name(Charging c) {
    switch (c) {
        case Charging::Yes:
            return "charging";
        case Charging::No:
            return "not charging";
        case Charging::Unknown:
            return "charging unknown";
    }
    return "";
}

std::chrono::milliseconds left(Clock::time_point now, Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
}

}  // namespace

std::string read_battery(const fs::path& folder, std::string_view name) {
    auto text = orvell_platform::files::read_whole(folder / name, 4096);
    if (!text) return {};
    return std::string(orvell_platform::text::trim(*text));
}

std::string read_nfc(std::string_view name) { return read_battery(kHolderBattery, name); }
std::string read_elants(std::string_view name) { return read_battery(kTouchBattery, name); }

std::optional<std::int32_t> parse_capacity(std::string_view text) {
    return orvell_platform::number::parse_signed<std::int32_t>(text);
}

PenNotice PenNotice::open(bool enabled, std::optional<fs::path> level_file, const Paths& paths) {
    PenNotice n;
    n.paths_ = paths;
    if (!enabled) return n;
    n.sensor_.reset(::open(paths.sensor.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!n.sensor_) {
        orvell_platform_linux::log::say("slate-session: pen notice: cannot open " + paths.sensor.string() + ": " +
                                        orvell_platform::os_error_text(errno));
        return n;
    }
    n.level_file_ = std::move(level_file);
    if (n.level_file_) {
        if (auto text = orvell_platform::files::read_whole(*n.level_file_, 4096)) {
            const std::string_view t = orvell_platform::text::trim(*text);
            int v = -1;
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (!t.empty() && ec == std::errc() && end == t.data() + t.size() && v >= 0 && v <= 100) {
                n.level_known_ = true;
                n.level_ = v;
            }
        }
    }
    return n;
}

std::optional<bool> PenNotice::drain() {
    std::optional<bool> attached;
    char buf[kDrainBuffer];
    for (;;) {
        const ssize_t got = ::read(sensor_.get(), buf, sizeof buf);
        if (got <= 0) break;
        // Whole records only: a part at the end of a read is dropped.
        const std::size_t whole = static_cast<std::size_t>(got) / sizeof(input_event);
        for (std::size_t i = 0; i < whole; ++i) {
            input_event e{};
            std::memcpy(&e, buf + i * sizeof(input_event), sizeof e);
            if (e.type == EV_SW && e.code == SW_PEN_INSERTED) attached = e.value != 0;
        }
    }
    return attached;
}

std::optional<Reading> PenNotice::read_holder() const {
    if (read_battery(paths_.holder, "present") != "1") return std::nullopt;
    const auto capacity = parse_capacity(read_battery(paths_.holder, "capacity"));
    if (!capacity) return std::nullopt;
    const std::string status = read_battery(paths_.holder, "status");
    Reading r{std::clamp<int>(*capacity, 0, 100), Charging::No};
    if (*capacity >= 1) {
        r.charging = status == "Charging" ? Charging::Yes : Charging::No;
    } else if (status == "Full") {
        r.charging = Charging::No;
    } else if (status == "Charging") {
        r.charging = Charging::Yes;
    } else {
        return std::nullopt;
    }
    return r;
}

std::optional<Reading> PenNotice::read_touch() const {
    if (read_battery(paths_.touch, "present") != "1") return std::nullopt;
    const auto capacity = parse_capacity(read_battery(paths_.touch, "capacity"));
    if (!capacity || *capacity < 1 || *capacity > 100) return std::nullopt;
    return Reading{*capacity, Charging::Unknown};
}

void PenNotice::keep_level(int level) {
    if (level_known_ && level_ == level) return;
    level_known_ = true;
    level_ = level;
    if (!level_file_) return;
    orvell_platform::files::WriteOptions options;
    options.temp_path = fs::path(*level_file_).replace_extension("tmp");
    if (!orvell_platform::files::write_whole(*level_file_, std::to_string(level) + "\n", options))
        orvell_platform_linux::log::say("slate-session: pen notice: cannot keep the level in " + level_file_->string());
}

PenNoticeView PenNotice::poll(Clock::time_point now) {
    if (!sensor_) return {};
    const std::optional<bool> attached = drain();

    std::optional<Reading> reading;
    bool fresh = false;
    if (phase_ != Phase::Idle || attached == true) {
        reading = read_holder();
        fresh = reading.has_value();
    }
    if (!reading) reading = read_touch();
    if (reading) keep_level(reading->level);

    const Phase was = phase_;
    const auto was_deadline = deadline_;
    const auto show = [&] {
        phase_ = Phase::Showing;
        deadline_ = now + kShowFor;
    };
    const auto idle = [&] {
        phase_ = Phase::Idle;
        deadline_.reset();
    };
    if (attached == false) {
        idle();
    } else if (attached == true) {
        if (fresh || level_known_) {
            show();
        } else {
            phase_ = Phase::Waiting;
            deadline_ = now + kWaitFor;
        }
    } else if (phase_ == Phase::Waiting) {
        if (reading && reading->charging != Charging::Unknown)
            show();
        else if (now >= *deadline_)
            level_known_ ? show() : idle();
    } else if (phase_ == Phase::Showing && now >= *deadline_) {
        idle();
    }

    if (reading && reading->charging != Charging::Unknown) {
        shown_level_ = reading->level;
        shown_charging_ = reading->charging;
    }
    if (phase_ == Phase::Showing && shown_charging_ == Charging::Unknown) {
        shown_level_ = level_;
        if (level_known_) shown_charging_ = Charging::No;
    }

    if (phase_ != Phase::Idle && (phase_ != was || deadline_ != was_deadline)) {
        const auto for_ms = left(now, *deadline_);
        orvell_platform_linux::wakelock::take("pen-notice", static_cast<std::uint64_t>(for_ms.count()) + kLockAfterMs);
        std::cout << "slate-session: pen notice: " << phase_name(phase_) << " for " << for_ms.count() << " ms ("
                  << (fresh ? "read " + std::to_string(reading->level) + "%, " +
                                  std::string(charging_name(reading->charging))
                            : std::string("no fresh reading"))
                  << ")\n"
                  << std::flush;
    }
    if (phase_ == Phase::Idle && was != Phase::Idle) {
        shown_charging_ = Charging::Unknown;
        std::cout << "slate-session: pen notice: off\n" << std::flush;
    }

    switch (phase_) {
        case Phase::Idle:
            return {};
        case Phase::Waiting:
            return {std::nullopt, std::min<std::chrono::milliseconds>(left(now, *deadline_), kWaitingPoll)};
        case Phase::Showing:
            return {Reading{shown_level_, shown_charging_},
                    std::min<std::chrono::milliseconds>(left(now, *deadline_), kShowingPoll)};
    }
    return {};
}

}  // namespace velmar_launcher::modules::pen_notice
