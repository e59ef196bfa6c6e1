// Every program's reader of the kernel's evdev nodes.
//
// Input finds the nodes under "/dev/input", classifies each (touchscreen,
// pen digitiser, keyboard, page turner, page-key pad, Home key, power key),
// reads them without blocking, follows nodes that come and go, and turns
// their records into a few events: page turns (with a long-press flag),
// Home, Power, touch down/move/up, pinch and the screenshot chord.
// Keyboards and media keys go to separate queues. It also offers the wait
// through which a main loop sleeps on the input nodes and its own
// descriptors while the kernel wake lock keeps the device awake only as long
// as input needs it.
//
// Records are read in the machine's own input_event size. An Input belongs
// to the thread that opened it; only the pen pumps run elsewhere.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/input/event.h"
#include "orvell_platform_linux/input/pen.h"
#include "orvell_platform_linux/input/pen_pump.h"
#include "orvell_platform_linux/input/stamp.h"
#include "orvell_platform_linux/input/touch.h"
#include "orvell_platform_linux/wakelock.h"

namespace orvell_platform_linux::input {

inline constexpr const char* kInputDir = "/dev/input";

// A keyboard's key (value 0 release, 1 press, 2 repeat), or Lost: the
// keyboard's state can no longer be trusted (events were dropped, the node
// failed or went away).
struct KeyboardEvent {
    enum class Kind : std::uint8_t { Key, Lost };
    Kind kind = Kind::Key;
    std::string path;
    std::uint16_t code = 0;
    std::int32_t value = 0;

    static KeyboardEvent key(std::string path, std::uint16_t code, std::int32_t value) {
        return {Kind::Key, std::move(path), code, value};
    }
    static KeyboardEvent lost(std::string path) { return {Kind::Lost, std::move(path), 0, 0}; }
    friend bool operator==(const KeyboardEvent&, const KeyboardEvent&) = default;
};

enum class MediaKey : std::uint8_t {
    PlayPause = 0,
    Play = 1,
    Pause = 2,
    Stop = 3,
    Next = 4,
    Previous = 5,
    VolumeUp = 6,
    VolumeDown = 7,
    Mute = 8,
};

// A change seen by the directory watch.
struct NodeChange {
    enum class Kind : std::uint8_t { Added, Removed };
    Kind kind = Kind::Added;
    std::string path;
};

// What a program reads, chosen when it opens the input layer.
enum class InputKind : std::uint8_t {
    Basic = 0,          // touch, pen and buttons only
    Keyboards = 1,      // also keyboards (the notes app)
    PowerKey = 2,       // also the power key (session, DozuvUrez, the reader holding the daemon's hook)
    PowerKeyMedia = 3,  // also the power key, with a page turner's media keys as MediaKey
};

// What a node says of itself when it is opened: its key and axis bitmaps,
// its name and, for a pen, its two axes. They stay what they are for as
// long as the kernel's device does.
struct NodeFacts {
    std::array<unsigned char, 96> keys{};
    std::array<unsigned char, 8> abs{};
    std::string name;
    std::optional<pen::AxisInfo> pen_x, pen_y;
};

// One opened node.
struct Device {
    std::string path;
    NodeFacts facts;
    orvell_platform::UniqueFd fd;  // read-only, non-blocking
    bool touchscreen = false;
    bool home_key = false;
    bool power_key = false;
    bool page_turner = false;
    bool keyboard = false;
    bool page_keys = false;
    Touch touch;
    std::optional<pen::Pen> pen;
    Silence silence;
    bool silence_armed = false;  // the reMarkable 2's touchscreen
    bool active = false;         // reported TouchDown and not yet TouchUp
    bool home_pressed = false;
    bool power_pressed = false;
    bool keyboard_dropped = false;
    bool read_failed_said = false;
    bool turner_key_said = false;
    bool stray_key_said = false;
    std::optional<Instant> last_stamp;  // of the node's last record read directly
    // Last, so that it stops before the node's descriptor closes.
    std::unique_ptr<pen_pump::Pump> pump;
};

// The first record read directly from a node: when, and what.
struct FirstEvent {
    std::uint64_t monotonic_ms = 0;
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::int32_t value = 0;
};

class Input {
public:
    // Opens every node under /dev/input and watches the folder. Fails only
    // when the folder cannot be listed.
    static orvell_platform::Result<Input> open_watching(InputKind kind);
    // The same with a given profile (nullptr for none).
    static orvell_platform::Result<Input> open_watching_with(InputKind kind,
                                                             const orvell_platform::DeviceProfile* profile);
    // Opens every node under /dev/input afresh, as open_watching does with
    // `before`'s kind and profile, while `before` is still open: a node
    // `before` holds that is still the kernel's same device (its descriptor
    // has not been hung up) is not asked again what it is, nor where its
    // fingers are (they carry over from `before`, see take_over); a node
    // that is new or was replaced is opened as open_watching opens it. The
    // touch axis ranges are read again.
    static orvell_platform::Result<Input> open_again(const Input& before);

    // The session's touch node only (no hot-plug); NotFound "no node under
    // /dev/input advertises a touchscreen" when there is none.
    static orvell_platform::Result<Input> open_touchscreen();
    // The session's built-in keys only (no hot-plug); NotFound "No built-in
    // Home/power keys" (or "No built-in power key") when there are none.
    static orvell_platform::Result<Input> open_buttons();
    static orvell_platform::Result<Input> open_buttons_with(const orvell_platform::DeviceProfile* profile);

    // An input with no devices and no watch; devices are added by hand.
    static Input detached(InputKind kind, const orvell_platform::DeviceProfile* profile);

    Input(Input&&) noexcept = default;
    Input& operator=(Input&&) noexcept = default;
    ~Input() = default;

    // Everything that happened since the last poll; never blocks.
    std::vector<Event> poll();

    // Sleeps until an input node, the watch or one of the extra descriptors
    // (marked Plain) is readable, or the time-out (ms, negative for none).
    // The screenshot chord shortens the time-out so it fires on time.
    std::vector<int> wait(std::span<const int> extra, int timeout_ms);
    std::vector<int> wait_marked(wakelock::Marks extra, int timeout_ms);

    // Milliseconds until the screenshot chord fires; none while it is not
    // being held.
    std::optional<std::int64_t> chord_left(Instant now) const;

    // The queues; taking empties them.
    std::vector<MediaKey> take_media_keys();
    std::vector<KeyboardEvent> take_keyboard_events();

    // Re-reads the touch axis ranges from the first touchscreen that has a
    // real range.
    void read_abs_ranges();

    // Takes over from `old`, the input this one replaces (opened before
    // it, and not yet closed), so that nothing the person did while the two
    // were open is lost or counted twice. Each node's descriptor gets every
    // record from its open on: what waits in old's descriptor and not at
    // the head of this one's came before this one was open, and is decoded
    // there, in order; each node's decoding state (a finger down, a key
    // held) then carries on here, so a touch begun before and ended after
    // is one touch. Where old's records went to no other descriptor (an
    // emulated node that is one stream for all its readers), all of old's
    // are old's own. Returns old's events followed by what this one has
    // read; old's queued keyboard and media keys come ahead of this one's.
    // The pen's node, read on its own thread, starts afresh.
    std::vector<Event> take_over(Input& old);

    // The session's own wait list: each device's descriptor with its mark.
    std::vector<std::pair<int, wakelock::Mark>> marks() const;
    std::size_t device_count() const { return devices_.size(); }
    // Whether one of the open devices is a text keyboard; follows devices
    // as they come and go.
    bool keyboard_attached() const;
    const std::vector<Device>& devices() const { return devices_; }
    bool watching() const { return watch_.valid(); }
    const std::optional<FirstEvent>& first_event() const { return first_event_; }
    InputKind kind() const { return kind_; }

    // What poll does with one record of the device at index, stamped `now`
    // (when the device reported it: the events it completes carry it).
    void feed(std::size_t index, const RawRecord& record, Instant now, std::vector<Event>& out);
    // Fires the screenshot chord when its time has come.
    void check_chord(Instant now, std::vector<Event>& out);
    // Applies one change of the directory watch.
    void apply(const NodeChange& change);
    void add_device(Device device);

    // Touch axis ranges; all 0 until a touchscreen reports a real range.
    std::int32_t x_min = 0;
    std::int32_t x_max = 0;
    std::int32_t y_min = 0;
    std::int32_t y_max = 0;

private:
    Input(InputKind kind, const orvell_platform::DeviceProfile* profile) : kind_(kind), profile_(profile) {}
    static orvell_platform::Result<Input> open_listed(InputKind kind, const orvell_platform::DeviceProfile* profile,
                                                      const Input* before);
    void read_watch();
    void read_device(std::size_t index, std::vector<Event>& out);
    // One record read from the node at index at `read`, stamped by the
    // kernel `seconds`.`microseconds`.
    void take(std::size_t index, std::int64_t seconds, std::int64_t microseconds, const RawRecord& record,
              Instant read, std::vector<Event>& out);
    void feed_keys(Device& d, const RawRecord& r, Instant now, std::vector<Event>& out);
    void arbitrate(std::size_t index, const std::vector<Event>& events, Instant now, std::vector<Event>& out);
    void keep_only(bool (*keep)(const Device&, const orvell_platform::DeviceProfile*));

    InputKind kind_ = InputKind::Basic;
    const orvell_platform::DeviceProfile* profile_ = nullptr;
    std::optional<FirstEvent> first_event_;
    std::optional<Instant> pen_until_;
    std::optional<Instant> back_pressed_at_;
    std::optional<Instant> forward_pressed_at_;
    std::deque<MediaKey> media_keys_;
    std::deque<KeyboardEvent> keyboard_events_;
    std::vector<Device> devices_;
    orvell_platform::UniqueFd watch_;
    bool back_chord_used_ = false;
    bool forward_chord_used_ = false;
};

// The node's name: at most 128 bytes as text, trailing NULs removed and
// blanks trimmed; "unnamed" when the kernel gives none.
std::string name_of(int fd);

// Opens and classifies one node; none when it cannot be opened or queried,
// or is nothing this layer reads. Prints what it found.
std::optional<Device> open_node(const std::string& path, InputKind kind, const orvell_platform::DeviceProfile* profile);
// The same for a node whose facts are known from an earlier open of the
// same device (`known`, with its decoding state): nothing is asked of the
// node but its stamps' clock.
std::optional<Device> open_known_node(const Device& known, InputKind kind,
                                      const orvell_platform::DeviceProfile* profile);

// CLOCK_MONOTONIC in milliseconds; 0 when the clock cannot be read.
std::uint64_t monotonic_ms();

// The first event node under /dev/input (in name order) that advertises
// ABS_MT_POSITION_X: the touchscreen's, or none.
std::optional<std::string> touch_node_path();

// The same node with the descriptor it was asked through (read-only,
// non-blocking), for a caller that keeps it open: a touch controller that
// sleeps once its last descriptor closes is then not woken a second time.
struct TouchNode {
    std::string path;
    orvell_platform::UniqueFd fd;
};
std::optional<TouchNode> open_touch_node();

// A window after start-up or taking the panel back in which touches are
// dropped, so a finger still on the glass does not act.
struct Inhibit {
    std::optional<Instant> until;

    // Opens the window, and says where it ends ("velmar-input: touches are
    // dropped until 1234.000000567 on the monotonic clock"): what touches
    // after a start or a wake do is known only from that moment, so a test
    // that must wait for it reads the line instead of sleeping.
    void arm(Instant now);
    bool accepts(Instant now) const { return !until || now >= *until; }
};

}  // namespace orvell_platform_linux::input
