/*
 * Turns the kernel's input records into touch, pen, button, media and keyboard events. Each node
 * is asked for its capabilities on opening and becomes a Device with one or more roles, while an
 * inotify watch brings later arrivals and removals. poll() handles the watch first, then reads the
 * nodes with waiting records; feed() routes a record to the keyboard queue, to a touch or pen
 * decoder followed by arbitrate(), or to feed_keys(). The button chord and the pen's grace period
 * are shared across devices. Callers alternate a wait with poll() and fetch media keys and
 * keyboard events separately.
 */
#include "orvell_platform_linux/input.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/input/stamp.h"
#include "orvell_platform_linux/log.h"

namespace orvell_platform_linux::input {
namespace {

using orvell_platform::DeviceProfile;
using orvell_platform::UniqueFd;
using namespace std::chrono_literals;

constexpr std::size_t kReadRecords = 32;  // records per read of a node
constexpr std::size_t kWatchBuffer = 4096;
// A page key held this long or longer reports a long press on release: 800 ms is long, 799 ms is
// not.
constexpr auto kLongPress = 800ms;
// The most the two page key presses may lie apart and still form a chord.
constexpr auto kChordWindow = 400ms;
// Counted from the later of the two presses.
constexpr std::int64_t kChordHoldMs = 1000;
// How long touches stay refused after the last record that had the pen in range.
constexpr auto kPenGrace = 500ms;

// Page-turner keys in lookup order: (key, forward, kernel name).
struct TurnerKey {
    std::uint16_t code;
    bool forward;
    const char* name;
};
// The volume keys stand in kMediaKeys too; feed_keys() looks there first when media keys were
// asked for, so they then do not turn pages.
constexpr TurnerKey kTurnerKeys[] = {
    {KEY_ENTER, true, "KEY_ENTER"},        {KEY_SPACE, true, "KEY_SPACE"},
    {KEY_KPENTER, true, "KEY_KPENTER"},    {KEY_UP, false, "KEY_UP"},
    {KEY_PAGEUP, false, "KEY_PAGEUP"},     {KEY_LEFT, false, "KEY_LEFT"},
    {KEY_RIGHT, true, "KEY_RIGHT"},        {KEY_DOWN, true, "KEY_DOWN"},
    {KEY_PAGEDOWN, true, "KEY_PAGEDOWN"},  {KEY_VOLUMEDOWN, true, "KEY_VOLUMEDOWN"},
    {KEY_VOLUMEUP, false, "KEY_VOLUMEUP"},
};

struct MediaMapping {
    std::uint16_t code;
    MediaKey key;
};
constexpr MediaMapping kMediaKeys[] = {
    {KEY_PLAYPAUSE, MediaKey::PlayPause},
    {KEY_PLAYCD, MediaKey::Play},
    {KEY_PLAY, MediaKey::Play},
    {KEY_PAUSE, MediaKey::Pause},
    {KEY_PAUSECD, MediaKey::Pause},
    {KEY_STOP, MediaKey::Stop},
    {KEY_STOPCD, MediaKey::Stop},
    {KEY_NEXTSONG, MediaKey::Next},
    {KEY_PREVIOUSSONG, MediaKey::Previous},
    {KEY_VOLUMEUP, MediaKey::VolumeUp},
    {KEY_VOLUMEDOWN, MediaKey::VolumeDown},
    {KEY_MUTE, MediaKey::Mute},
};

std::optional<MediaKey> media_key(std::uint16_t code) {
    for (const auto& m : kMediaKeys)
        if (m.code == code) return m.key;
    return std::nullopt;
}

// The result points into the static table and stays valid; null means the key turns no page.
const TurnerKey* turner_key(std::uint16_t code) {
    for (const auto& k : kTurnerKeys)
        if (k.code == code) return &k;
    return nullptr;
}

// Tests bit n of a capability bitmap: KEY_POWER, 116, is bit 4 of byte 14. A code beyond the
// bitmap reads as absent.
bool has_bit(const unsigned char* bits, std::size_t size, unsigned n) {
    return n / 8 < size && (bits[n / 8] >> (n % 8)) & 1;
}

const char* yes_no(bool b) { return b ? "yes" : "no"; }

std::string plain_quoted(const std::string& s) { return "\"" + s + "\""; }

std::optional<input_absinfo> abs_info(int fd, unsigned axis) {
    input_absinfo a{};
    if (::ioctl(fd, EVIOCGABS(axis), &a) < 0) return std::nullopt;
    return a;
}

// The current value of one multitouch axis in every slot.
std::optional<std::vector<std::int32_t>> mt_slots(int fd, std::uint32_t code, std::size_t count) {
    // The layout EVIOCGMTSLOTS expects: the axis code goes in first, and the kernel fills one
    // value per slot after it.
    struct {
        std::uint32_t code;
        std::int32_t values[kTouchSlots];
    } req{};
    req.code = code;
    // The request length tells the kernel how many slots to fill: ten slots make 4 + 10 * 4 = 44
    // bytes. count must not exceed kTouchSlots, which read_slot_cache() sees to.
    const std::size_t size = sizeof(std::uint32_t) + count * sizeof(std::int32_t);
    if (::ioctl(fd, EVIOCGMTSLOTS(size), &req) < 0) return std::nullopt;
    return std::vector<std::int32_t>(req.values, req.values + count);
}

// Fills the slot cache with where fingers already are, so a finger that
// lands where the last one lifted (the kernel then repeats no coordinate)
// still has a position. Failures leave the cache empty.
void read_slot_cache(int fd, Touch& touch) {
    auto slot = abs_info(fd, ABS_MT_SLOT);
    // Slot numbers have to start at 0, as the values are matched to slots by position.
    if (!slot || slot->minimum != 0 || slot->maximum < 0) return;
    // maximum is the highest slot number, not a count: 9 means ten slots. The clamp keeps the
    // request within mt_slots()'s array.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(slot->maximum) + 1, kTouchSlots);
    auto xs = mt_slots(fd, ABS_MT_POSITION_X, count);
    auto ys = mt_slots(fd, ABS_MT_POSITION_Y, count);
    // Both axes or neither, so no slot gets half a position.
    if (xs && ys) touch.start_protocol_b(slot->value, *xs, *ys);
}

bool is_pen_in_range(const Device& d) { return d.pen && d.pen->in_range(); }

}  // namespace

// Milliseconds on the monotonic clock, which setting the wall clock does not move; 0 if it cannot
// be read.
std::uint64_t monotonic_ms() {
    timespec ts{};
    if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::string name_of(int fd) {
    char buf[128] = {};
    const int r = ::ioctl(fd, EVIOCGNAME(sizeof buf), buf);
    if (r < 1) return "unnamed";
    // The returned length includes the terminating NUL, which is stripped below before the spaces
    // are trimmed.
    std::string s = orvell_platform::text::lossy_utf8(std::string_view(buf, std::min<std::size_t>(r, sizeof buf)));
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return std::string(orvell_platform::text::trim(s));
}

namespace {

// Asks a node what it is: none when a pen's axes cannot be read.
std::optional<NodeFacts> facts_of(int fd, const DeviceProfile* profile) {
    NodeFacts f;
    (void)::ioctl(fd, EVIOCGBIT(EV_KEY, f.keys.size()), f.keys.data());
    (void)::ioctl(fd, EVIOCGBIT(EV_ABS, f.abs.size()), f.abs.data());
    auto key = [&](unsigned k) { return has_bit(f.keys.data(), f.keys.size(), k); };
    auto axis = [&](unsigned a) { return has_bit(f.abs.data(), f.abs.size(), a); };
    // A pen is looked for only where the profile says the board has one; elsewhere pen_x and pen_y
    // stay empty and classify() makes no pen.
    if (orvell_platform::capabilities_of(profile).pen && key(BTN_TOOL_PEN) && axis(ABS_X) && axis(ABS_Y)) {
        auto x = abs_info(fd, ABS_X);
        auto y = abs_info(fd, ABS_Y);
        if (!x || !y) return std::nullopt;
        f.pen_x = pen::AxisInfo::from(*x);
        f.pen_y = pen::AxisInfo::from(*y);
    }
    f.name = name_of(fd);
    return f;
}

// Classifies an opened node from its facts, prints what it found and makes
// it ready to read. `known` is the same device's from an earlier open, whose
// decoding state stands in for the node's own slot positions.
std::optional<Device> classify(const std::string& path, UniqueFd fd, NodeFacts facts, InputKind kind,
                               const DeviceProfile* profile, const Device* known) {
    auto key = [&](unsigned k) { return has_bit(facts.keys.data(), facts.keys.size(), k); };
    auto axis = [&](unsigned a) { return has_bit(facts.abs.data(), facts.abs.size(), a); };
    const bool mt = axis(ABS_MT_POSITION_X);
    const auto caps = orvell_platform::capabilities_of(profile);
    const std::string& name = facts.name;

    // Roles may overlap: one gpio-keys node can carry both the home and the power key.
    Device d;
    d.path = path;
    // Asking for letters as well as Enter keeps small remotes and button nodes, which may have
    // Enter alone, from counting as keyboards.
    d.keyboard = kind == InputKind::Keyboards && !mt && key(KEY_A) && key(KEY_Z) && key(KEY_ENTER);
    if (facts.pen_x && facts.pen_y) d.pen.emplace(*facts.pen_x, *facts.pen_y, orvell_platform::pen_map_of(profile));
    // The name is checked too, so a connected remote that has KEY_HOME does not pass for the
    // built-in button.
    d.home_key = caps.home_key && name == "gpio-keys" && key(KEY_HOME);
    // Compares the enum's number, so the order of InputKind matters: a kind below 2 never gets a
    // power key.
    d.power_key = static_cast<std::uint8_t>(kind) >= 2 && !mt && key(KEY_POWER);
    if (!mt) {
        bool turner = false;
        // One key from the table is enough to make a page turner.
        for (const auto& k : kTurnerKeys) turner = turner || key(k.code);
        if (kind == InputKind::PowerKeyMedia) {
            // Lets in a headset that has only media keys, which would otherwise end up with no
            // role and be turned away.
            for (const auto& m : kMediaKeys) turner = turner || key(m.code);
        }
        d.page_turner = turner;
        d.page_keys = key(KEY_F23) || key(KEY_F24);
        // Nothing here to read: the node is dropped, and its descriptor closes with fd.
        if (!d.keyboard && !d.home_key && !d.page_keys && !d.power_key && !d.page_turner && !d.pen) {
            return std::nullopt;
        }
    }
    d.touchscreen = mt;

    if (mt) {
        const bool btn_touch = key(BTN_TOUCH);
        const bool tracking = axis(ABS_MT_TRACKING_ID);
        // A node with ABS_MT_SLOT keeps numbered contacts and sends only what changed (protocol
        // B); one without sends its contacts anew in each report (protocol A).
        const bool slots = axis(ABS_MT_SLOT);
        log::say(orvell_platform_linux::log::prefix() + "touch " + path + " " + plain_quoted(name) + ": BTN_TOUCH " +
                 yes_no(btn_touch) + ", ABS_MT_TRACKING_ID " + yes_no(tracking) + ", ABS_MT_SLOT " + yes_no(slots) +
                 " - protocol " + (slots ? "B" : "A"));
        if (!btn_touch && !tracking) {
            log::say(orvell_platform_linux::log::prefix() + "touch " + path +
                     ": expected BTN_TOUCH (330) or ABS_MT_TRACKING_ID (57) so a press can be told from a hover; "
                     "found neither. This node will report positions and never a tap.");
        }
    }
    if (d.page_keys) log::say(orvell_platform_linux::log::prefix() + "page keys " + path + " " + plain_quoted(name));
    if (d.power_key) {
        log::say(orvell_platform_linux::log::prefix() + "power key " + path + " " + plain_quoted(name) +
                 ": this process holds the daemon's inhibitor hook, so the short push is its own while it does");
    }
    if (d.keyboard) log::say("velmar-input: keyboard " + path + " " + orvell_platform::text::quoted(name));
    if (d.page_turner && !d.page_keys) {
        log::say(orvell_platform_linux::log::prefix() + "page turner " + path + " " + plain_quoted(name) +
                 ": read as a remote, on KOReader's key set");
    }

    // read_device() reads until the node has nothing more, which on a blocking descriptor would
    // stall the caller's loop.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
    // Holds and double taps are timed from the records' own stamps; a node
    // that refuses the monotonic clock is stamped when read (stamp.h).
    // The clock is each descriptor's own, asked at every open.
    (void)ask_monotonic_stamps(fd.get());

    if (mt && axis(ABS_MT_SLOT)) {
        if (known) {
            // Carries over contacts and slot positions, so a finger that is down across the
            // reopening goes on as the same touch.
            d.touch = known->touch;
        } else {
            d.touch.set_protocol_b();
            read_slot_cache(fd.get(), d.touch);
        }
    }
    if (d.pen) {
        // The pump gets a descriptor of its own, but both share one open file and its queue. A
        // read through d.fd would take records from the pump, so poll() leaves pen nodes out of
        // its look.
        UniqueFd dup(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        // Without its pump a pen node would never be read, so the whole node is refused.
        if (!dup) return std::nullopt;
        auto pump = pen_pump::Pump::open(std::move(dup));
        if (!pump) return std::nullopt;
        d.pump = std::make_unique<pen_pump::Pump>(std::move(*pump));
    }
    d.silence_armed = mt && profile && profile->quirks.touch_falls_silent;
    // Moved last, since name, key and axis above still refer to facts. The copy in the device lets
    // open_known_node() skip asking the kernel again.
    d.facts = std::move(facts);
    d.fd = std::move(fd);
    return d;
}

// Whether the kernel still serves a descriptor: one whose device went away
// is hung up.
bool still_served(int fd) {
    // A zero timeout makes this a look at the state, not a wait; waiting records alone do not
    // count against the device.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

}  // namespace

// Opens and classifies one node. None covers a node that cannot be opened, a pen whose axes cannot
// be read and a node with no role wanted for this kind.
std::optional<Device> open_node(const std::string& path, InputKind kind, const DeviceProfile* profile) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    auto facts = facts_of(fd.get(), profile);
    if (!facts) return std::nullopt;
    return classify(path, std::move(fd), std::move(*facts), kind, profile, nullptr);
}

std::optional<Device> open_known_node(const Device& known, InputKind kind, const DeviceProfile* profile) {
    UniqueFd fd(::open(known.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    // Asked once the new descriptor is open: a device still served then is
    // the one the path names (a replaced node's old descriptor is hung up,
    // and no other device can have its name meanwhile).
    if (!still_served(known.fd.get())) {
        // The path may now name another device, so both the facts and the decoding state start
        // afresh.
        auto facts = facts_of(fd.get(), profile);
        if (!facts) return std::nullopt;
        return classify(known.path, std::move(fd), std::move(*facts), kind, profile, nullptr);
    }
    return classify(known.path, std::move(fd), known.facts, kind, profile, &known);
}

// The descriptor open_touch_node() found closes on return; only the path is handed out.
std::optional<std::string> touch_node_path() {
    auto node = open_touch_node();
    if (!node) return std::nullopt;
    return std::move(node->path);
}

// Returns the first node that reports multitouch positions, already open and non-blocking; the
// caller owns the descriptor. Paths are sorted as text, so event10 is tried before event2.
std::optional<TouchNode> open_touch_node() {
    DIR* dir = ::opendir(kInputDir);
    if (!dir) return std::nullopt;
    std::vector<std::string> paths;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n.starts_with("event")) paths.push_back(std::string(kInputDir) + "/" + std::string(n));
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        UniqueFd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd) continue;
        // Eight bytes hold axes 0 to 63, enough for ABS_MT_POSITION_X: 53 is bit 5 of byte 6.
        unsigned char abs[8] = {};
        if (::ioctl(fd.get(), EVIOCGBIT(EV_ABS, sizeof abs), abs) >= 0 && has_bit(abs, sizeof abs, ABS_MT_POSITION_X))
            return TouchNode{p, std::move(fd)};
    }
    return std::nullopt;
}

orvell_platform::Result<Input> Input::open_watching(InputKind kind) {
    return open_watching_with(kind, orvell_platform::current());
}

orvell_platform::Result<Input> Input::open_watching_with(InputKind kind, const DeviceProfile* profile) {
    return open_listed(kind, profile, nullptr);
}

// Opens a fresh Input of the same kind and profile. Devices that before still holds open are
// recognised by path and keep their facts and touch state, so before must stay alive during the
// call.
orvell_platform::Result<Input> Input::open_again(const Input& before) {
    return open_listed(before.kind_, before.profile_, &before);
}

// The common path of the opening functions. Only a folder that cannot be listed is an error; nodes
// that do not open, a missing touchscreen and a failed watch leave an Input that works with what
// it has.
orvell_platform::Result<Input> Input::open_listed(InputKind kind, const DeviceProfile* profile, const Input* before) {
    Input in(kind, profile);
    DIR* dir = ::opendir(kInputDir);
    if (!dir) return orvell_platform::fail_errno(errno, std::string("cannot list ") + kInputDir);
    std::vector<std::string> paths;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n.size() >= 5 && n.starts_with("event") && orvell_platform::text::is_valid_utf8(n)) {
            paths.push_back(std::string(kInputDir) + "/" + std::string(n));
        }
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        const Device* known = nullptr;
        if (before)
            for (const Device& d : before->devices_)
                if (d.path == p && d.fd) known = &d;
        if (auto d = known ? open_known_node(*known, kind, profile) : open_node(p, kind, profile))
            in.devices_.push_back(std::move(*d));
    }
    if (std::none_of(in.devices_.begin(), in.devices_.end(), [](const Device& d) { return d.touchscreen; })) {
        log::say(orvell_platform_linux::log::prefix() +
                 "no node under /dev/input advertises ABS_MT_POSITION_X (53). Expected one "
                 "touchscreen; found none. The page keys are the only way in.");
    }
    // Lets poll() pick up devices that connect later. If it fails, the nodes already open are
    // still read.
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch) {
        log::say(orvell_platform_linux::log::prefix() +
                 "input: inotify_init1 failed: " + orvell_platform::os_error_text(errno) +
                 ". A device that connects from now on will not be read until this program is restarted.");
    } else if (::inotify_add_watch(watch.get(), kInputDir, IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
        log::say(std::string(orvell_platform_linux::log::prefix() + "input: cannot watch ") + kInputDir + ": " +
                 orvell_platform::os_error_text(errno) +
                 ". A device that connects from now on will not be read until this program is restarted.");
        // An empty watch_ makes poll() and wait_marked() leave it out.
        watch.reset();
    }
    in.watch_ = std::move(watch);
    // The pen decoder is handed these limits, so they must be known before the first record.
    in.read_abs_ranges();
    return in;
}

// Starts with no devices and no watch; add_device() can fill it.
Input Input::detached(InputKind kind, const DeviceProfile* profile) { return Input(kind, profile); }

void Input::keep_only(bool (*keep)(const Device&, const DeviceProfile*)) {
    std::erase_if(devices_, [&](const Device& d) { return !keep(d, profile_); });
}

orvell_platform::Result<Input> Input::open_touchscreen() {
    auto in = open_watching_with(InputKind::Basic, orvell_platform::current());
    if (!in) return in;
    in->keep_only([](const Device& d, const DeviceProfile*) { return d.touchscreen; });
    // The filter has run once. With the watch left open, apply() would add later arrivals that
    // never passed it.
    in->watch_.reset();
    if (in->devices_.empty()) {
        return orvell_platform::fail(orvell_platform::ErrorKind::NotFound,
                                     "no node under /dev/input advertises a touchscreen");
    }
    return in;
}

orvell_platform::Result<Input> Input::open_buttons() { return open_buttons_with(orvell_platform::current()); }

orvell_platform::Result<Input> Input::open_buttons_with(const DeviceProfile* profile) {
    auto in = open_watching_with(InputKind::PowerKey, profile);
    if (!in) return in;
    // On a board with a home key, one node must carry both keys; elsewhere the power key suffices.
    in->keep_only([](const Device& d, const DeviceProfile* p) {
        return d.power_key && (!orvell_platform::capabilities_of(p).home_key || d.home_key);
    });
    // Dropped for the same reason as in open_touchscreen(): a later arrival would get past the
    // filter.
    in->watch_.reset();
    if (in->devices_.empty()) {
        const bool home = orvell_platform::capabilities_of(profile).home_key;
        return orvell_platform::fail(orvell_platform::ErrorKind::NotFound,
                                     home ? "No built-in Home/power keys" : "No built-in power key");
    }
    return in;
}

void Input::add_device(Device device) {
    const bool touch = device.touchscreen;
    devices_.push_back(std::move(device));
    // Only a touchscreen can change the limits, so other devices skip the ioctls.
    if (touch) read_abs_ranges();
}

// Takes the limits of the first touchscreen with a real range on both axes. If none has one, the
// earlier limits stay.
void Input::read_abs_ranges() {
    for (const auto& d : devices_) {
        if (!d.touchscreen) continue;
        // A refused ioctl becomes 0..0, which the check below turns down as no range.
        auto x = abs_info(d.fd.get(), ABS_MT_POSITION_X).value_or(input_absinfo{});
        auto y = abs_info(d.fd.get(), ABS_MT_POSITION_Y).value_or(input_absinfo{});
        if (x.minimum < x.maximum && y.minimum < y.maximum) {
            x_min = x.minimum;
            x_max = x.maximum;
            y_min = y.minimum;
            y_max = y.maximum;
            return;
        }
        log::say(orvell_platform_linux::log::prefix() + "touch " + d.path + ": EVIOCGABS gave x " +
                 std::to_string(x.minimum) + ".." + std::to_string(x.maximum) + " y " + std::to_string(y.minimum) +
                 ".." + std::to_string(y.maximum) +
                 ", which is no range at all. Expected the panel's own axis limits.");
    }
}

void Input::apply(const NodeChange& change) {
    if (change.kind == NodeChange::Kind::Removed) {
        for (const auto& d : devices_) {
            // Queued before the device is erased, so the reader of keyboard events learns that
            // held keys will see no release.
            if (d.keyboard && d.path == change.path) keyboard_events_.push_back(KeyboardEvent::lost(change.path));
        }
        const auto removed = std::erase_if(devices_, [&](const Device& d) { return d.path == change.path; });
        if (removed > 0)
            log::say(orvell_platform_linux::log::prefix() + "input " + change.path +
                     " has gone, and is no longer read");
        return;
    }
    // A new node often raises a create and then an attribute event; the second finds the path open
    // and stops here.
    for (const auto& d : devices_) {
        if (d.path == change.path) return;
    }
    // A failed open is silent, as a new node may not be readable yet; a later attribute event
    // tries again.
    if (auto d = open_node(change.path, kind_, profile_)) add_device(std::move(*d));
}

// Collects the changes from the watch first and applies them in the order they came, so a removal
// followed by a creation under the same name opens the new device.
void Input::read_watch() {
    alignas(inotify_event) char buf[kWatchBuffer];
    std::vector<NodeChange> changes;
    for (;;) {
        const ssize_t n = ::read(watch_.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                log::say(std::string(orvell_platform_linux::log::prefix() + "input: the watch on ") + kInputDir +
                         " failed: " + orvell_platform::os_error_text(errno) +
                         ". A device that connects from now on will not be read until this program is restarted.");
                watch_.reset();
            }
            break;
        }
        for (std::size_t off = 0; off + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            // Records vary in length: a fixed header, then len bytes of name padded with NULs,
            // which strnlen() cuts off below.
            off += sizeof(inotify_event) + ev->len;
            const std::string_view name(ev->name, ::strnlen(ev->name, ev->len));
            if (!name.starts_with("event")) continue;
            const std::string path = std::string(kInputDir) + "/" + std::string(name);
            // IN_ATTRIB counts as an arrival because access rights are often set only after the
            // node is created, and the first open may have failed.
            if (ev->mask & (IN_CREATE | IN_ATTRIB))
                changes.push_back({NodeChange::Kind::Added, path});
            else if (ev->mask & IN_DELETE)
                changes.push_back({NodeChange::Kind::Removed, path});
        }
        // A read that leaves room ends the loop; whatever is still queued keeps the watch readable
        // for the next poll().
        if (static_cast<std::size_t>(n) < sizeof buf) break;
    }
    for (const auto& c : changes) apply(c);
}

void Input::read_device(std::size_t index, std::vector<Event>& out) {
    Device& d = devices_[index];
    if (d.pump) {
        // The pump's thread has already read and timed these records, so each goes on with its own
        // time.
        for (const auto& r : d.pump->drain()) feed(index, r.record, r.at, out);
        return;
    }
    input_event buf[kReadRecords];
    for (;;) {
        const ssize_t n = ::read(devices_[index].fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            Device& dev = devices_[index];
            // A failing node may fail on every pass, so this is logged once. A keyboard is also
            // reported lost here, and poll() then drops it; other devices stay until their node is
            // removed.
            if (!dev.read_failed_said) {
                dev.read_failed_said = true;
                if (dev.keyboard) keyboard_events_.push_back(KeyboardEvent::lost(dev.path));
                log::say(orvell_platform_linux::log::prefix() + "input " + dev.path +
                         ": read failed: " + orvell_platform::os_error_text(errno) + ". Said once for this node.");
            }
            return;
        }
        // One read time for the whole batch, passed along with each record's own stamp.
        const auto read = std::chrono::steady_clock::now();
        const std::size_t count = static_cast<std::size_t>(n) / sizeof(input_event);
        for (std::size_t i = 0; i < count; ++i)
            take(index, buf[i].input_event_sec, buf[i].input_event_usec, {buf[i].type, buf[i].code, buf[i].value},
                 read, out);
        // A batch that is not full ends the loop and saves the extra read that would only return
        // EAGAIN.
        if (static_cast<std::size_t>(n) < sizeof buf) return;
    }
}

std::vector<Event> Input::poll() {
    std::vector<Event> out;
    // Comes first because it can add or drop devices, and the list built below must match devices_
    // index for index.
    if (watch_) read_watch();
    // One look at every node, then reads only where records wait: a read
    // that finds nothing is a system call per node on every pass of the
    // caller's loop (and a round trip to the emulated device on a testbed).
    std::vector<pollfd> ready;
    ready.reserve(devices_.size());
    // poll() skips negative descriptors, so a pen node keeps its place in the list without being
    // looked at.
    for (const Device& d : devices_) ready.push_back({d.pump ? -1 : d.fd.get(), POLLIN, 0});
    const bool looked = !ready.empty() && ::poll(ready.data(), ready.size(), 0) >= 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        // Pump devices are always drained, and if the look itself failed every node is read;
        // non-blocking descriptors make that harmless.
        if (looked && !devices_[i].pump && ready[i].revents == 0) continue;
        read_device(i, out);
    }
    // Done after the loop, since erasing inside it would shift the indices shared with ready.
    std::erase_if(devices_, [](const Device& d) { return d.keyboard && d.read_failed_said; });
    // Buttons held still need not send anything, so the chord has to be checked by the clock even
    // when no record came.
    check_chord(std::chrono::steady_clock::now(), out);
    return out;
}

void Input::feed(std::size_t index, const RawRecord& r, Instant now, std::vector<Event>& out) {
    Device& d = devices_[index];
    // A keyboard's records go only to its own queue, so its Enter or Space never turns a page.
    if (d.keyboard) {
        if (r.type == EV_SYN) {
            // The kernel's queue overflowed and keys were missed. The keyboard is reported lost,
            // and its keys are ignored until the next SYN_REPORT ends the incomplete batch.
            if (r.code == SYN_DROPPED) {
                d.keyboard_dropped = true;
                keyboard_events_.push_back(KeyboardEvent::lost(d.path));
            } else if (r.code == SYN_REPORT) {
                d.keyboard_dropped = false;
            }
        } else if (r.type == EV_KEY && r.value >= 0 && r.value <= 2 && !d.keyboard_dropped) {
            // The value is 0 for release, 1 for press and 2 for auto-repeat.
            keyboard_events_.push_back(KeyboardEvent::key(d.path, r.code, r.value));
        }
        return;
    }
    if (d.touchscreen || d.pen) {
        std::vector<Event> events;
        if (d.pen) {
            // Remembered so that the very record that takes the pen out of range still starts the
            // grace period.
            const bool before = d.pen->in_range();
            d.pen->feed(r.type, r.code, r.value, events, pen::Target{x_min, x_max, y_min, y_max});
            // Touches are refused while the pen hovers or writes, and for a
            // moment after it leaves, so a resting palm does not count.
            if (before || d.pen->in_range()) pen_until_ = now + kPenGrace;
        } else {
            // Runs before the decoder, so it sees whether a touch was in flight before this record
            // changes that.
            if (d.silence_armed) d.silence.check(d.path, d.touch.in_flight(), now);
            d.touch.feed(r.type, r.code, r.value, events);
        }
        arbitrate(index, events, now, out);
        return;
    }
    // Key devices: anything but keys means nothing here.
    if (r.type != EV_KEY) return;
    feed_keys(d, r, now, out);
}

void Input::feed_keys(Device& d, const RawRecord& r, Instant now, std::vector<Event>& out) {
    if (r.code == KEY_F23 || r.code == KEY_F24) {
        const bool back = r.code == KEY_F23;
        auto& pressed_at = back ? back_pressed_at_ : forward_pressed_at_;
        auto& chord_used = back ? back_chord_used_ : forward_chord_used_;
        if (r.value == 1) {
            // Nothing is reported on the press: only the release tells a short press, a long one
            // and a chord apart.
            pressed_at = now;
            chord_used = false;
        } else if (r.value == 0) {
            // Must run before the press time is cleared. If the second passed since the last
            // poll(), this release still completes the screenshot.
            check_chord(now, out);
            const auto at = std::exchange(pressed_at, std::nullopt);
            // The press went into a screenshot, so its release turns no page.
            if (std::exchange(chord_used, false)) return;
            // A release with no recorded press counts as short.
            const bool long_press = at && now - *at >= kLongPress;
            out.push_back((back ? Event::page_back(long_press) : Event::page_forward(long_press)).stamped(now));
        }
        return;
    }
    if (r.code == KEY_HOME && d.home_key) {
        if (r.value == 1) {
            // A release reports home only after a press seen on this same device.
            d.home_pressed = true;
        } else if (r.value == 0 && std::exchange(d.home_pressed, false)) {
            out.push_back(Event::home().stamped(now));
        }
        return;
    }
    if (r.code == KEY_POWER) {
        if (r.value == 1) {
            d.power_pressed = true;
        } else if (r.value == 0) {
            const bool seen = std::exchange(d.power_pressed, false);
            // The reMarkable 1's gpio-keys node reports a release at start-up
            // that no press preceded.
            if (d.power_key && !(d.home_key && !seen)) out.push_back(Event::power().stamped(now));
        }
        return;
    }
    // Dropped here, or a page turner that sends it would have it logged as a stray key.
    if (r.code == KEY_POWER2) return;
    // Remotes act on the press; releases and auto-repeat are ignored, so a held key turns one
    // page.
    if (!d.page_turner || r.value != 1) return;
    if (kind_ == InputKind::PowerKeyMedia) {
        if (auto m = media_key(r.code)) {
            media_keys_.push_back(*m);
            return;
        }
    }
    if (const TurnerKey* k = turner_key(r.code)) {
        out.push_back((k->forward ? Event::page_forward(false) : Event::page_back(false)).stamped(now));
        // Set on the first use, so each device explains its key once and not on every page.
        if (!std::exchange(d.turner_key_said, true)) {
            log::say(orvell_platform_linux::log::prefix() + "page turner " + d.path + ": " + k->name +
                     " turns the page " + (k->forward ? "forward" : "back") + ". Said once for this device.");
        }
    } else if (!std::exchange(d.stray_key_said, true)) {
        log::say(orvell_platform_linux::log::prefix() + "page turner " + d.path + ": key code " +
                 std::to_string(r.code) +
                 " is not one this reads, and is ignored. KOReader's set is the volume pair, the arrows, page up "
                 "and down, space and enter. Said once for this device.");
    }
}

// Lets one device at a time own the contact. active marks a device whose TouchDown was passed on;
// moves, pinches and the lift follow only then, so a refused contact stays silent to its end, even
// if the reason for refusing it passes meanwhile.
void Input::arbitrate(std::size_t index, const std::vector<Event>& events, Instant now, std::vector<Event>& out) {
    for (const Event& decoded : events) {
        const Event e = decoded.stamped(now);
        Device& d = devices_[index];
        switch (e.kind) {
            case EventKind::TouchUp:
                if (d.active) {
                    d.active = false;
                    out.push_back(e);
                }
                break;
            case EventKind::TouchMove:
            case EventKind::Pinch:
                if (d.active) out.push_back(e);
                break;
            case EventKind::TouchDown: {
                bool other_active = false;
                bool pen_in_range = false;
                for (std::size_t i = 0; i < devices_.size(); ++i) {
                    if (i != index && devices_[i].active) other_active = true;
                    if (is_pen_in_range(devices_[i])) pen_in_range = true;
                }
                bool pass;
                // A pen is held back only by a contact already active on another device. A touch
                // must also find its own device free, no pen in range and the grace period over:
                // with the pen last seen at 2.0 s, a touch at 2.4 s is refused and one at 2.5 s
                // passes.
                if (d.pen)
                    pass = !other_active;
                else
                    pass = !other_active && !d.active && !(pen_until_ && *pen_until_ > now) && !pen_in_range;
                if (pass) {
                    d.active = true;
                    out.push_back(e);
                }
                break;
            }
            default:
                out.push_back(e);
                break;
        }
    }
}

// Milliseconds until the chord is due, 0 once it is, none when no chord is possible. With back
// pressed at 0 ms and forward at 300 ms, the gap fits the window; at 1100 ms they have been held
// together for 800 ms, which leaves 200. A gap of 450 ms gives none.
std::optional<std::int64_t> Input::chord_left(Instant now) const {
    if (!back_pressed_at_ || !forward_pressed_at_ || back_chord_used_ || forward_chord_used_) return std::nullopt;
    const auto a = *back_pressed_at_, b = *forward_pressed_at_;
    if ((a > b ? a - b : b - a) > kChordWindow) return std::nullopt;
    // Rounded down, so the time left is rounded up and a wait of that length does not end short of
    // the mark.
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(now - std::max(a, b)).count();
    return std::max<std::int64_t>(0, kChordHoldMs - held);
}

void Input::check_chord(Instant now, std::vector<Event>& out) {
    auto left = chord_left(now);
    if (!left || *left != 0) return;
    // With both marked, chord_left() gives none, so one hold makes one screenshot. A mark clears
    // only on a new press or on release, so the next chord needs both buttons pressed anew.
    back_chord_used_ = true;
    forward_chord_used_ = true;
    log::say(orvell_platform_linux::log::prefix() + "both page buttons held for " + std::to_string(kChordHoldMs) +
             " ms: a screenshot, and neither press turns anything");
    out.push_back(Event::screenshot().stamped(now));
}

// Hands over the queued keys and empties the queue, so each press is delivered once.
std::vector<MediaKey> Input::take_media_keys() {
    std::vector<MediaKey> out(media_keys_.begin(), media_keys_.end());
    media_keys_.clear();
    return out;
}

bool Input::keyboard_attached() const {
    return std::any_of(devices_.begin(), devices_.end(), [](const Device& d) { return d.keyboard; });
}

// Hands over the queued events in the order they arose, lost notices included, and empties the
// queue.
std::vector<KeyboardEvent> Input::take_keyboard_events() {
    std::vector<KeyboardEvent> out(std::make_move_iterator(keyboard_events_.begin()),
                                   std::make_move_iterator(keyboard_events_.end()));
    keyboard_events_.clear();
    return out;
}

// Lists what to wait on, one descriptor per device. Nodes read directly are marked as wake
// sources.
std::vector<std::pair<int, wakelock::Mark>> Input::marks() const {
    std::vector<std::pair<int, wakelock::Mark>> m;
    for (const auto& d : devices_) {
        // The pen pump's thread waits on the pen node itself; the main loop
        // only needs its wake-up.
        if (d.pump)
            m.emplace_back(d.pump->wake_fd(), wakelock::Mark::Plain);
        else
            m.emplace_back(d.fd.get(), wakelock::Mark::WakeSource);
    }
    return m;
}

// The caller's own descriptors are plain ones; use wait_marked() to give them another mark.
std::vector<int> Input::wait(std::span<const int> extra, int timeout_ms) {
    std::vector<std::pair<int, wakelock::Mark>> marks;
    for (int fd : extra) marks.emplace_back(fd, wakelock::Mark::Plain);
    return wait_marked(marks, timeout_ms);
}

std::vector<int> Input::wait_marked(wakelock::Marks extra, int timeout_ms) {
    // A chord may come due with no record to end the wait, so the timeout is cut to the time left:
    // with 200 ms to go, a wait of 5000 ms or without limit becomes 200 ms.
    if (auto left = chord_left(std::chrono::steady_clock::now())) {
        const int cap = static_cast<int>(std::min<std::int64_t>(*left, INT_MAX));
        if (timeout_ms < 0 || timeout_ms > cap) timeout_ms = cap;
    }
    // With nothing to wait on, this simply sleeps for the timeout. A negative one counts as 0
    // here, since nothing could ever end an endless sleep.
    if (devices_.empty() && extra.empty() && !watch_) {
        timespec until{};
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        const long ms = timeout_ms < 0 ? 0 : timeout_ms;
        until.tv_sec += ms / 1000;
        until.tv_nsec += (ms % 1000) * 1000000L;
        // tv_nsec must stay below one second: 700 ms plus 500 ms carries over to one second and
        // 200 ms.
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        // An absolute deadline resumes with the time left after a signal.
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        return {};
    }
    auto all = marks();
    all.insert(all.end(), extra.begin(), extra.end());
    if (watch_) all.emplace_back(watch_.get(), wakelock::Mark::Plain);
    return wakelock::wait(all, timeout_ms);
}

// Sets the end of the period, 800 ms from now, and logs it. A second call moves the end on from
// its own now and does not add to what was left.
void Inhibit::arm(Instant now) {
    until = now + std::chrono::milliseconds(800);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until->time_since_epoch()).count();
    std::string fraction = std::to_string(ns % 1'000'000'000);
    // Pads the fraction to nine digits: 5000000 ns must read .005000000, while unpadded it would
    // read as half a second.
    fraction.insert(0, 9 - fraction.size(), '0');
    log::say("velmar-input: touches are dropped until " + std::to_string(ns / 1'000'000'000) + "." + fraction +
             " on the monotonic clock");
}

}  // namespace orvell_platform_linux::input
