#include "orvell_platform_linux/input.h"

#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>

#include "orvell_platform_linux/input/stamp.h"

// An input opened again takes over from the one it replaces: what only the
// old one read is decoded through it, and each node's state carries on.

namespace orvell_platform_linux::input {
namespace {

constexpr std::size_t kReadRecords = 32;  // records per read of a node

// A record as it waited in a descriptor, with the kernel's stamp.
struct Waiting {
    RawRecord record;
    std::int64_t seconds = 0;
    std::int64_t microseconds = 0;
    Instant read = {};
    bool operator==(const Waiting& o) const {
        return record == o.record && seconds == o.seconds && microseconds == o.microseconds;
    }
};

struct Drained {
    std::vector<Waiting> records;
    bool alive = true;  // the node answered (it has not gone)
};

// Every whole record waiting in a node's descriptor, without blocking.
Drained read_waiting(int fd) {
    Drained d;
    input_event buf[kReadRecords];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            d.alive = errno == EAGAIN || errno == EWOULDBLOCK;
            return d;
        }
        const auto read = std::chrono::steady_clock::now();
        const std::size_t count = static_cast<std::size_t>(n) / sizeof(input_event);
        for (std::size_t i = 0; i < count; ++i)
            d.records.push_back({{buf[i].type, buf[i].code, buf[i].value},
                                 static_cast<std::int64_t>(buf[i].input_event_sec),
                                 static_cast<std::int64_t>(buf[i].input_event_usec),
                                 read});
        if (static_cast<std::size_t>(n) < sizeof buf) return d;
    }
}

bool ends_frame(const RawRecord& r) { return r.type == EV_SYN && r.code == SYN_REPORT; }

// How many records at the end of `old` the newer descriptor of the same
// node holds at the start of `fresh`: the kernel hands each descriptor
// every frame from its open on, so old's last frames, the same records with
// the same stamps, are the new one's first. The overlap is whole frames and
// begins where one of old's ends. An emulated node that is one stream for
// all its descriptors gives the two no records in common.
std::size_t overlap(const std::vector<Waiting>& old, const std::vector<Waiting>& fresh) {
    for (std::size_t k = std::min(old.size(), fresh.size()); k > 0; --k) {
        const std::size_t from = old.size() - k;
        if (!ends_frame(fresh[k - 1].record)) continue;
        if (from > 0 && !ends_frame(old[from - 1].record)) continue;
        if (std::equal(old.begin() + static_cast<std::ptrdiff_t>(from), old.end(), fresh.begin())) return k;
    }
    return 0;
}

}  // namespace

void Input::take(std::size_t index, std::int64_t seconds, std::int64_t microseconds, const RawRecord& r, Instant read,
                 std::vector<Event>& out) {
    if (!first_event_) first_event_ = FirstEvent{monotonic_ms(), r.type, r.code, r.value};
    const Instant at = stamp_of(seconds, microseconds, read, devices_[index].last_stamp);
    feed(index, r, at, out);
}

std::vector<Event> Input::take_over(Input& old) {
    std::vector<Event> out;
    // One look at both inputs' descriptors, then reads only where something
    // waits (records, or a node gone): at a start nothing waits, and a read
    // that finds nothing is a round trip to an emulated node on a testbed.
    std::vector<pollfd> looks;
    for (const Device& d : old.devices_) looks.push_back({d.pump ? -1 : d.fd.get(), POLLIN, 0});
    for (const Device& d : devices_) looks.push_back({d.pump ? -1 : d.fd.get(), POLLIN, 0});
    const bool looked = !looks.empty() && ::poll(looks.data(), looks.size(), 0) >= 0;
    const auto waiting = [&](std::size_t look, int fd) {
        return looked && fd >= 0 && looks[look].revents == 0 ? Drained{} : read_waiting(fd);
    };
    // This input's records read to find where old's end, per device of
    // this one, decoded once every one of old's is.
    std::vector<std::pair<std::size_t, std::vector<Waiting>>> heads;
    for (std::size_t i = 0; i < old.devices_.size(); ++i) {
        Device& o = old.devices_[i];
        if (o.pump) continue;
        const auto held = waiting(i, o.fd.get());
        // A node the kernel took away is another device now, whatever its
        // path: nothing of its state carries over.
        std::optional<std::size_t> here;
        if (held.alive)
            for (std::size_t j = 0; j < devices_.size(); ++j)
                if (devices_[j].path == o.path && !devices_[j].pump) here = j;
        std::vector<Waiting> head;
        if (here) head = waiting(old.devices_.size() + *here, devices_[*here].fd.get()).records;
        const std::size_t shared = here ? overlap(held.records, head) : 0;
        for (std::size_t k = 0; k + shared < held.records.size(); ++k) {
            const auto& w = held.records[k];
            old.take(i, w.seconds, w.microseconds, w.record, w.read, out);
        }
        if (!here) continue;
        Device& n = devices_[*here];
        n.touch = o.touch;
        n.silence = o.silence;
        n.active = o.active;
        n.home_pressed = o.home_pressed;
        n.power_pressed = o.power_pressed;
        n.keyboard_dropped = o.keyboard_dropped;
        n.last_stamp = o.last_stamp;
        heads.emplace_back(*here, std::move(head));
    }
    if (old.first_event_) first_event_ = old.first_event_;
    pen_until_ = old.pen_until_;
    back_pressed_at_ = old.back_pressed_at_;
    forward_pressed_at_ = old.forward_pressed_at_;
    back_chord_used_ = old.back_chord_used_;
    forward_chord_used_ = old.forward_chord_used_;
    media_keys_.insert(media_keys_.begin(), old.media_keys_.begin(), old.media_keys_.end());
    old.media_keys_.clear();
    keyboard_events_.insert(keyboard_events_.begin(), std::make_move_iterator(old.keyboard_events_.begin()),
                            std::make_move_iterator(old.keyboard_events_.end()));
    old.keyboard_events_.clear();
    for (const auto& [index, head] : heads)
        for (const auto& w : head) take(index, w.seconds, w.microseconds, w.record, w.read, out);
    check_chord(std::chrono::steady_clock::now(), out);
    return out;
}

}  // namespace orvell_platform_linux::input
