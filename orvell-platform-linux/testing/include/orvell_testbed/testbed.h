// A mocked device around a test, in the test's own process: the device's
// model string under /proc/device-tree/model, its input nodes under
// /dev/input answering the evdev queries, its power supplies and lights
// under /sys/class, all from the testbeds in testdata/devices.
//
// It needs umockdev's preload library in the process: call
// ensure_preload() first thing in main(); without it every Testbed reports
// that it is not available and the test should skip.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvell_testbed {

// Whether umockdev's preload library is loaded in this process.
bool preload_active();

// Restarts the program with the preload library when it is missing.
// Returns only when it is active, or when the restart is impossible.
void ensure_preload(char** argv);

// The folder of the shared testbeds (testdata/devices).
std::string devices_dir();

class Testbed {
public:
    // device: a folder of testdata/devices ("kobo-libra2", "remarkable1",
    // "remarkable2", "paper-pure", "unsupported-board").
    explicit Testbed(std::string_view device);
    ~Testbed();
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    // False (with the reason in error()) when the testbed could not be built.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The node of a role of the device's "nodes" file ("touch", "pen",
    // "keys", "power", "accelerometer") or of a plugged accessory.
    std::string node(std::string_view role) const;

    // Replays events/NAME.events on the role's node, timed as written; the
    // replay starts now, its first record at once. A name with a "/" in it
    // is the path of an event file of the test's own (generate.py
    // --session-touches writes them). One file per node in a testbed's
    // life: a second play on the same node fails (use a new Testbed). The
    // records are written onto the node here, each frame in one write and
    // stamped with its time on the monotonic clock (as a device's kernel
    // stamps them), so a program that reads late still sees how long a
    // finger stayed down;
    // umockdev's own replay delivers a record stamped at second 32 one byte
    // short.
    bool play(std::string_view role, std::string_view events);

    // Writes the records of an event file (the same forms as play's) into
    // the role's node at once, keeping only the spacing between them: unlike
    // play, as often as the test likes and when it likes, so a walk can
    // wait for what one tap brought before it makes the next. A replay
    // still going on the node ends first: one finger's strokes come in
    // order, and frames of two writers would interleave into one stroke.
    bool send(std::string_view role, std::string_view events);
    // Waits until the program has read every byte sent to the role's node
    // (nothing is left queued on the node), or the time-out; whether it
    // has. Input on two nodes is read in one pass when both are queued, in
    // the order of the program's devices, not of the sends: a walk that
    // needs the keys handled before a touch waits for them to be read.
    bool wait_read(std::string_view role, std::chrono::milliseconds timeout);
    // Plugs an accessory ("usb-keyboard", "page-turner") in at its node.
    bool plug(std::string_view accessory);
    // Pulls a role's or an accessory's node out of /dev/input, as when the
    // device goes away mid-use; replug puts the same node back.
    bool unplug(std::string_view role);
    bool replug(std::string_view role);

    // The testbed's root folder (what /sys, /dev and /proc are redirected to).
    std::string root() const;

private:
    struct Node {
        std::string role;
        std::string name;    // "event2"
        std::string sysfs;   // the node's sysfs path
        std::string parent;  // its input device's sysfs path
        bool played = false;
        std::size_t replay = static_cast<std::size_t>(-1);  // its play's thread in replays_
        std::string pulled_target;                          // where the node pointed while it is unplugged
    };
    const Node* find(std::string_view role) const;
    Node* find(std::string_view role);
    bool load_node(const std::string& role, const std::string& name, const std::string& ioctl_file);

    // Asks the replays to end; they are joined before the testbed goes.
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::thread> replays_;
    void* testbed_ = nullptr;  // UMockdevTestbed*
    // The threads umockdev started for this testbed, which end after it
    // goes: waited for, so that the next testbed of the process does not put
    // UMOCKDEV_DIR back into the environment beside them.
    std::vector<long> umockdev_threads_;
    template <typename F>
    auto tracking(F&& umockdev_call);
    std::string device_dir_;
    std::vector<Node> nodes_;
    std::string error_;
};

}  // namespace orvell_testbed
