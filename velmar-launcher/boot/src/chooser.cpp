/*
 * Puts the question on the panel, reads the touch node until a contact gives an answer, and falls
 * back to the stock system on a stop, a failure or the end of the time. run_on opens the panel and
 * takes a Run through show, open_node, prepare and loop, each relying on the one before; once the
 * panel is open, a failed step skips the rest but the node is still closed and the panel finished.
 * Run feeds raw evdev records to a Tracker, which keeps state per slot and decides at each
 * SYN_REPORT. The stop flag and its pipe are process-wide, so a signal handler can reach them.
 */
#include "chooser.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "asset.h"
#include "orvell_platform/fd.h"

namespace boot_chooser::chooser {

using orvell_platform::Error;
using orvell_platform::UniqueFd;
using namespace std::chrono_literals;

namespace {

// Records per read: 512 bytes of the devices' 16-byte events.
constexpr std::size_t kBatch = 32;
// How many slots' positions are read when the node is prepared.
constexpr std::int64_t kSeedSlots = 64;

std::string os_text(int code) { return orvell_platform::os_error_text(code); }

// Maps a raw axis value to 0..1, so 5000 on an axis of 0..20000 gives 0.25, and values outside the
// range stick to its ends. The 64-bit subtraction keeps wide ranges from overflowing. max must be
// above min, which Run::prepare checks before it builds a Tracker.
float relative(std::int32_t raw, std::int32_t min, std::int32_t max) {
    const float r = static_cast<float>(static_cast<std::int64_t>(raw) - min) /
                    static_cast<float>(static_cast<std::int64_t>(max) - min);
    return std::clamp(r, 0.0f, 1.0f);
}

// Whole milliseconds left until a time point, 0 when it has passed.
std::chrono::milliseconds left_until(Clock::time_point t) {
    const auto now = Clock::now();
    if (now >= t) return 0ms;
    // The cast truncates, so less than a millisecond left counts as 0 and show treats it as time
    // up.
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - now);
}

}  // namespace

std::atomic<bool> stop_requested{false};

namespace {

// -1 means the pipe has not been made. These are atomics because request_stop reads the write end
// from a signal handler.
std::atomic<int> stop_wake_write{-1};
std::atomic<int> stop_wake_read{-1};

}  // namespace

void request_stop() noexcept {
    // The flag is set before the byte is written, so a loop woken by the pipe finds it already
    // true.
    stop_requested.store(true);
    const int fd = stop_wake_write.load();
    if (fd < 0) return;
    // The handler may have interrupted code that is about to look at errno, and write can change
    // it.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);  // a full pipe wakes the wait all the same
    errno = saved;
}

bool prepare_stop_wake() noexcept {
    if (stop_wake_read.load() >= 0) return true;
    int ends[2];
    // Both ends must be non-blocking: a full pipe may not hang the signal handler, and the loop
    // drains the read end until read fails.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    stop_wake_read.store(ends[0]);
    stop_wake_write.store(ends[1]);
    return true;
}

const char* word(EndReason reason) {
    switch (reason) {
        case EndReason::LiftInTile:
            return "lift in tile";
        case EndReason::Bound:
            return "bound";
        case EndReason::Deadline:
            return "deadline";
        case EndReason::ReadError:
            return "read error";
        case EndReason::Stopped:
            return "stopped";
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return "read error";
}

Geometry Geometry::for_panel(std::uint32_t width, std::uint32_t height, bool mirror_x, bool mirror_y) {
    Geometry g;
    g.width = width;
    g.height = height;
    g.mirror_x = mirror_x;
    g.mirror_y = mirror_y;
    g.split = height / 2;
    return g;
}

void Tracker::seed(const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys) {
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        // Seeding fills in positions only. The slots stay inactive, so a finger already down has
        // no start on record and its lift is counted as unstarted.
        Slot* s = slot(static_cast<std::int64_t>(i));
        if (!s) break;
        s->x = xs[i];
        s->y = ys[i];
    }
}

Slot* Tracker::slot(std::int64_t n) {
    if (n < 0 || n >= static_cast<std::int64_t>(kMaxSlots)) return nullptr;
    // Slots are made on first use. The resize may move the vector, so a Slot pointer must not be
    // kept across another call to slot().
    if (static_cast<std::size_t>(n) >= slots_.size()) slots_.resize(static_cast<std::size_t>(n) + 1);
    return &slots_[static_cast<std::size_t>(n)];
}

Tile Tracker::tile_of(const Slot& s) const {
    // A slot that has not yet had both coordinates belongs to no tile.
    if (!s.x || !s.y) return Tile::None;
    float rx = relative(*s.x, limits_.x_min, limits_.x_max);
    float ry = relative(*s.y, limits_.y_min, limits_.y_max);
    if (geometry_.mirror_x) rx = 1.0f - rx;
    if (geometry_.mirror_y) ry = 1.0f - ry;
    // Scaling by width - 1 puts the far end of the axis on the last pixel, 1403 on a 1404 wide
    // panel, and not one past it.
    const float px = rx * static_cast<float>(geometry_.width - 1);
    const float py = ry * static_cast<float>(geometry_.height - 1);
    if (px < 0 || py < 0 || px >= static_cast<float>(geometry_.width)) return Tile::None;
    const auto y = static_cast<std::int64_t>(py);
    if (y < geometry_.split) return Tile::Upper;
    // With height 1872, split 936 and band 188, rows 0 to 935 are Upper, 936 to 1683 Lower and
    // 1684 to 1871 no tile. A raw y a quarter along its axis with mirror_y set becomes 0.75, row
    // 1403, and so Lower.
    if (y < static_cast<std::int64_t>(geometry_.height) - geometry_.band) return Tile::Lower;
    return Tile::None;
}

std::optional<Answer> Tracker::feed(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    if (type == EV_ABS) {
        if (code == ABS_MT_SLOT) {
            // Later position and tracking records carry no slot number and apply to this one,
            // until another slot record comes.
            if (value >= 0) current_ = value;
        } else if (code == ABS_MT_POSITION_X) {
            if (Slot* s = slot(current_)) s->x = value;
        } else if (code == ABS_MT_POSITION_Y) {
            if (Slot* s = slot(current_)) s->y = value;
        } else if (code == ABS_MT_TRACKING_ID) {
            Slot* s = slot(current_);
            if (!s) return std::nullopt;
            // A negative tracking id ends the contact. It is only marked here, because the rest of
            // the same report may still bring records for this slot; report() settles it.
            if (value < 0) {
                s->lifted = true;
            } else {
                // A second finger over the first: neither may answer.
                const bool other_down =
                    std::any_of(slots_.begin(), slots_.end(), [](const Slot& o) { return o.active; });
                // A new id on a slot that is already active restarts that contact and does not
                // count as a second finger.
                if (other_down && !s->active) spoil_ = true;
                s->active = true;
                s->lifted = false;
                s->tile = Tile::None;
            }
        }
    } else if (type == EV_SYN) {
        if (code == SYN_DROPPED) {
            // What was lost cannot be pieced together: start afresh.
            for (Slot& s : slots_) {
                // Positions are kept, but a finger held down across the loss is no longer active,
                // so its lift cannot answer.
                s.active = false;
                s.lifted = false;
                s.tile = Tile::None;
            }
            spoil_ = false;
        } else if (code == SYN_REPORT) {
            return report();
        }
    }
    return std::nullopt;
}

std::optional<Answer> Tracker::report() {
    std::optional<Answer> answer;
    const bool spoiled = spoil_;
    for (Slot& s : slots_) {
        if (s.active && s.tile == Tile::None) s.tile = tile_of(s);
        if (!s.lifted) continue;
        const bool was_active = s.active;
        const Tile began = s.tile;
        s.active = false;
        s.lifted = false;
        s.tile = Tile::None;
        if (!was_active) {
            // Its start came before the question was shown.
            ++unstarted_;
            continue;
        }
        ++whole_;
        // The lift brings no position of its own, so the slot's last known one says where the
        // contact ended.
        const Tile ended = tile_of(s);
        if (!answer && ended != Tile::None && ended == began && !spoiled)
            answer = ended == Tile::Upper ? Answer::Orvell : Answer::Stock;
    }
    // The spoil lasts until no contact is left: when two fingers were down and one lifts, the
    // other cannot answer either.
    if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.active; })) spoil_ = false;
    return answer;
}

Outcome run(Clock::time_point deadline, const Geometry& geometry, const std::filesystem::path& asset,
            const std::string& node, std::optional<int> fd, Report& report) {
    return run_on([] { return chooser_panel::open(); }, deadline, geometry, asset, node, fd, report);
}

namespace {

// The open node and its axis limits, ready for the loop.
class Run {
public:
    Run(Outcome& out, Report& report, const Geometry& g, const std::string& node)
        : out_(out), report_(report), g_(g), node_(node) {}

    // Returns nothing, so the steps that return bool write "return failed(...), false" to record
    // the message and stop in one statement.
    void failed(std::string message) {
        out_.messages.push_back(std::move(message));
        out_.answer = Answer::Stock;
        out_.reason = EndReason::ReadError;
    }

    bool show(chooser_panel::Panel& panel, Clock::time_point deadline, const std::filesystem::path& asset) {
        const auto budget = left_until(deadline);
        auto picture = read_asset(asset, g_.width, g_.height);
        if (!picture) return failed(picture.error().text()), false;
        // Two bytes a pixel: 1404 x 1872 needs 5256576 bytes. Checked before the copy below, which
        // would otherwise write past the end of the surface.
        const std::size_t needed = std::size_t{g_.width} * g_.height * 2;
        if (panel.surface_bytes() < needed) {
            failed("the panel surface is " + std::to_string(panel.surface_bytes()) + " bytes and this panel is " +
                   std::to_string(g_.width) + "x" + std::to_string(g_.height) + " at two bytes a pixel, which is " +
                   std::to_string(needed));
            return false;
        }
        std::uint8_t* out = panel.surface();
        for (std::size_t i = 0; i < picture->pixels.size(); ++i) {
            // Stored low byte first, with rows packed without padding. Grey 128 becomes 0x8410 and
            // is written as 0x10, 0x84.
            const std::uint16_t c = rgb565_of(picture->pixels[i]);
            out[2 * i] = static_cast<std::uint8_t>(c & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        }
        if (auto u = panel.update(0, 0, g_.width, g_.height, 2, true); !u) {
            failed("the question would not go on the glass: " + u.error().text());
            return false;
        }
        const auto give_up = Clock::now() + budget;
        for (;;) {
            const auto left = left_until(give_up);
            if (left <= 0ms) {
                failed("the question did not reach the glass inside " + std::to_string(budget.count()) + " ms");
                return false;
            }
            auto done = panel.done(left);
            if (!done) {
                failed("the question did not reach the glass: " + done.error().text());
                return false;
            }
            if (*done) break;
            // Keeps the loop from spinning when done() comes back early with the update still
            // unfinished.
            std::this_thread::sleep_for(std::min(left_until(give_up), std::chrono::milliseconds(2)));
        }
        // Set only once the update is reported done, because the answering time in loop counts
        // from here.
        report_.frame_time = Clock::now();
        return true;
    }

    bool open_node(std::optional<int> given) {
        // boot-glass's own descriptor keeps whatever the kernel queued; one
        // that is closed, or open on something that is no input node, is
        // not read as one.
        if (given && *given >= 3 && ::fcntl(*given, F_GETFD) >= 0) {
            int version = 0;
            if (::ioctl(*given, EVIOCGVERSION, &version) == 0) {
                ::fcntl(*given, F_SETFD, FD_CLOEXEC);
                // Preparing reads until nothing is queued: never block there.
                const int flags = ::fcntl(*given, F_GETFL);
                if (flags >= 0) ::fcntl(*given, F_SETFL, flags | O_NONBLOCK);
                // From here the caller's descriptor belongs to fd_ and is closed with it. One that
                // failed the checks above is left open, and the node is opened by its path
                // instead.
                fd_.reset(*given);
                report_.own_descriptor = true;
                return true;
            }
        }
        if (node_.find('\0') != std::string::npos) return failed("the node path has a nul in it"), false;
        fd_.reset(::open(node_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd_) return failed(node_ + " would not open: " + os_text(errno)), false;
        return true;
    }

    bool prepare() {
        input_event batch[kBatch];
        for (;;) {
            // Empties the queue after the question is shown, so that touches from before it cannot
            // answer. EAGAIN is the normal way out.
            const ssize_t n = ::read(fd_.get(), batch, sizeof batch);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                return failed(node_ + " would not be read: " + os_text(errno)), false;
            }
            const auto records = static_cast<std::size_t>(n) / sizeof batch[0];
            if (records == 0) break;
            report_.thrown_away += records;
        }
        input_absinfo x{}, y{};
        if (::ioctl(fd_.get(), EVIOCGABS(ABS_MT_POSITION_X), &x) < 0 ||
            ::ioctl(fd_.get(), EVIOCGABS(ABS_MT_POSITION_Y), &y) < 0)
            return failed(node_ + " would not give its axis ranges: " + os_text(errno)), false;
        // An empty range would make relative() divide by zero.
        if (x.minimum >= x.maximum || y.minimum >= y.maximum) {
            failed(node_ + " gave x " + std::to_string(x.minimum) + ".." + std::to_string(x.maximum) + " y " +
                   std::to_string(y.minimum) + ".." + std::to_string(y.maximum) + ", which is no range at all");
            return false;
        }
        tracker_.emplace(AxisLimits{x.minimum, x.maximum, y.minimum, y.maximum}, g_);
        input_absinfo slots{};
        // A failure here or in read_axis is not fatal; the tracker then starts without positions.
        // They matter because evdev sends only changed values: a new contact at the same x as the
        // last may report y alone.
        if (::ioctl(fd_.get(), EVIOCGABS(ABS_MT_SLOT), &slots) == 0 && slots.minimum == 0 && slots.maximum >= 0) {
            const auto count =
                static_cast<std::size_t>(std::min<std::int64_t>(std::int64_t{slots.maximum} + 1, kSeedSlots));
            auto read_axis = [&](std::uint32_t code, std::vector<std::int32_t>& out) {
                std::vector<std::int32_t> words(count + 1, 0);
                // EVIOCGMTSLOTS takes the axis code in the first word and fills the rest with one
                // value a slot. A slot maximum of 9 gives 10 slots and 11 words.
                words[0] = static_cast<std::int32_t>(code);
                if (::ioctl(fd_.get(), EVIOCGMTSLOTS(words.size() * sizeof(std::int32_t)), words.data()) < 0)
                    return false;
                out.assign(words.begin() + 1, words.end());
                return true;
            };
            std::vector<std::int32_t> xs, ys;
            if (read_axis(ABS_MT_POSITION_X, xs) && read_axis(ABS_MT_POSITION_Y, ys)) tracker_->seed(xs, ys);
        }
        report_.node_opened = true;
        return true;
    }

    void loop(Clock::time_point deadline) {
        // Needs the frame time that show sets, so loop may run only after show has succeeded.
        const auto bound = *report_.frame_time + kBound;
        for (;;) {
            if (stop_requested.load()) {
                out_.answer = Answer::Stock;
                out_.reason = EndReason::Stopped;
                return;
            }
            const auto limit = std::min(bound, deadline);
            const auto now = Clock::now();
            if (now >= limit) {
                report_.time_up = now;
                out_.answer = Answer::Stock;
                // When both fall on the same moment, the deadline is the reason given.
                out_.reason = deadline <= bound ? EndReason::Deadline : EndReason::Bound;
                return;
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(limit - now).count();
            // The stop's pipe beside the node: a stop asked after the look
            // above, or handled on another thread, ends the wait at once.
            pollfd p[2] = {{fd_.get(), POLLIN, 0}, {stop_wake_read.load(), POLLIN, 0}};
            // The wait was cut to whole milliseconds, so in the last fraction poll returns at once
            // and the loop goes round until the limit passes. Without a pipe only the node is
            // watched.
            const int ready = ::poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(std::min<std::int64_t>(wait, INT_MAX)));
            if (ready < 0) {
                if (errno == EINTR) continue;
                return failed(node_ + " would not be waited on: " + os_text(errno));
            }
            if (ready > 0 && p[1].revents != 0) {
                char drained[16];
                while (::read(p[1].fd, drained, sizeof drained) > 0) {
                }
            }
            // Going round again looks at the stop flag and the clock. Hang-up and error events
            // also set revents, so they go on to the read below, which reports them.
            if (ready == 0 || p[0].revents == 0) continue;
            input_event batch[kBatch];
            const ssize_t n = ::read(fd_.get(), batch, sizeof batch);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return failed(node_ + " would not be read: " + os_text(errno));
            }
            // Readable with nothing to read is a node that went away.
            if (n == 0) return failed(node_ + " would not be read: the node has no more input");
            std::optional<Answer> answer;
            // Stops at the first answer; the remaining records of the batch are not looked at.
            for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof batch[0] && !answer; ++i)
                answer = tracker_->feed(batch[i].type, batch[i].code, batch[i].value);
            report_.whole_contacts = tracker_->whole_contacts();
            report_.unstarted_lifts = tracker_->unstarted_lifts();
            if (answer) {
                out_.answer = *answer;
                out_.reason = EndReason::LiftInTile;
                return;
            }
        }
    }

    void close_node() { fd_.reset(); }

private:
    // These refer to run_on's own outcome and its arguments, so a Run must not outlive that call.
    Outcome& out_;
    Report& report_;
    const Geometry& g_;
    const std::string& node_;
    UniqueFd fd_;
    std::optional<Tracker> tracker_;
};

}  // namespace

Outcome run_on(const PanelOpener& open_panel, Clock::time_point deadline, const Geometry& geometry,
               const std::filesystem::path& asset, const std::string& node, std::optional<int> fd, Report& report) {
    Outcome out;
    // Clears whatever an earlier run left, so a caller may reuse one Report.
    report = Report{};
    Run r(out, report, geometry, node);
    auto panel = open_panel();
    if (!panel) {
        r.failed("the panel would not open: " + panel.error().text());
        return out;
    }
    if (r.show(*panel, deadline, asset) && r.open_node(fd) && r.prepare()) r.loop(deadline);
    r.close_node();
    // A failed finish adds its message but leaves the answer and the reason as they were.
    if (auto finished = panel->finish(); !finished) out.messages.push_back(finished.error().text());
    return out;
}

}  // namespace boot_chooser::chooser
