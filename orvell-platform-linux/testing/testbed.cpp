#include "orvell_testbed/testbed.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <umockdev.h>

#include "orvell_platform/profile_testing.h"
#include "orvell_testing/threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace orvell_testbed {
namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

std::string read_file(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

UMockdevTestbed* tb(void* p) { return static_cast<UMockdevTestbed*>(p); }

std::string take_error(GError* err) {
    std::string m = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    return m;
}

// The frames of an evemu file (records up to a SYN_REPORT), each with the
// time of its first record; none when the file cannot be read.
struct Frame {
    double at = 0;
    std::vector<input_event> records;
};

std::vector<Frame> frames_of(const std::string& path) {
    std::vector<Frame> out;
    std::ifstream in(path);
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        if (!line.starts_with("E: ")) continue;
        std::istringstream fields(line.substr(3));
        std::string stamp, type, code;
        long value = 0;
        if (!(fields >> stamp >> type >> code >> value)) continue;
        const auto dot = stamp.find('.');
        input_event e{};
        e.input_event_sec = std::stol(stamp.substr(0, dot));
        e.input_event_usec = dot == std::string::npos ? 0 : std::stol((stamp.substr(dot + 1) + "000000").substr(0, 6));
        e.type = static_cast<__u16>(std::stoul(type, nullptr, 16));
        e.code = static_cast<__u16>(std::stoul(code, nullptr, 16));
        e.value = static_cast<__s32>(value);
        if (!open) out.push_back({static_cast<double>(e.input_event_sec) + e.input_event_usec / 1e6, {}});
        out.back().records.push_back(e);
        open = !(e.type == EV_SYN && e.code == SYN_REPORT);
    }
    return out;
}

// Writes the frames onto the node's master side at their times, each
// record stamped with its frame's time on the monotonic clock, as a
// device's kernel stamps it when the finger does it: a program that reads
// late still sees how long a finger stayed down.
void replay(int fd, std::vector<Frame> frames, std::shared_ptr<std::atomic<bool>> stop) {
    const auto start = std::chrono::steady_clock::now();
    const double first = frames.empty() ? 0 : frames.front().at;
    for (const Frame& f : frames) {
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(f.at - first));
        while (std::chrono::steady_clock::now() < due) {
            if (stop->load()) return;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
        }
        if (stop->load()) return;
        std::vector<input_event> records = f.records;
        const auto since_boot = std::chrono::duration_cast<std::chrono::microseconds>(due.time_since_epoch()).count();
        for (input_event& e : records) {
            e.input_event_sec = static_cast<decltype(e.input_event_sec)>(since_boot / 1000000);
            e.input_event_usec = static_cast<decltype(e.input_event_usec)>(since_boot % 1000000);
        }
        const auto* bytes = reinterpret_cast<const char*>(records.data());
        std::size_t left = records.size() * sizeof(input_event);
        while (left > 0) {
            const ssize_t n = ::write(fd, bytes, left);
            if (n <= 0) return;
            bytes += n;
            left -= static_cast<std::size_t>(n);
        }
    }
}

}  // namespace

template <typename F>
auto Testbed::tracking(F&& umockdev_call) {
    const auto before = orvell_testing::thread_ids();
    auto result = umockdev_call();
    for (long id : orvell_testing::thread_ids())
        if (!std::binary_search(before.begin(), before.end(), id) && !orvell_testing::is_glib_worker(id)) umockdev_threads_.push_back(id);
    return result;
}

bool preload_active() {
    const char* p = ::getenv("LD_PRELOAD");
    return p && std::strstr(p, "libumockdev-preload") != nullptr;
}

void ensure_preload(char** argv) {
    if (preload_active()) return;
    std::string v = kPreload;
    if (const char* old = ::getenv("LD_PRELOAD"); old && *old) v += std::string(":") + old;
    ::setenv("LD_PRELOAD", v.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    // No restart: the tests see the preload missing and skip.
    ::unsetenv("LD_PRELOAD");
}

std::string devices_dir() {
    if (const char* d = ::getenv("ORVELL_TESTDATA"); d && *d) return std::string(d) + "/devices";
    return std::string(ORVELL_TESTDATA) + "/devices";
}

Testbed::Testbed(std::string_view device) : device_dir_(devices_dir() + "/" + std::string(device)) {
    if (!preload_active()) {
        error_ = "umockdev's preload library is not loaded in this process";
        return;
    }
    const std::string model = read_file(device_dir_ + "/model");
    if (model.empty()) {
        error_ = "no device testbed at " + device_dir_;
        return;
    }
    // umockdev sets UMOCKDEV_DIR once its helper thread runs, and that
    // thread reads the environment as it starts: a variable new to the
    // environment grows the array of variables, which may move under the
    // reader (now and then a segmentation fault at start-up). One
    // already there is replaced in place.
    if (!::getenv("UMOCKDEV_DIR")) ::setenv("UMOCKDEV_DIR", "", 0);
    testbed_ = tracking([] { return umockdev_testbed_new(); });
    GError* err = nullptr;
    if (!umockdev_testbed_add_from_file(tb(testbed_), (device_dir_ + "/device.umockdev").c_str(), &err)) {
        error_ = take_error(err);
        return;
    }
    std::istringstream roles(read_file(device_dir_ + "/nodes"));
    std::string role, name;
    while (roles >> role >> name) {
        if (!load_node(role, name, device_dir_ + "/" + name + ".ioctl")) return;
    }
    // The device tree keeps the model string with its terminating NUL.
    const std::string dt = root() + "/proc/device-tree";
    (void)::mkdir((root() + "/proc").c_str(), 0755);
    (void)::mkdir(dt.c_str(), 0755);
    std::ofstream(dt + "/model", std::ios::binary) << model.substr(0, model.find('\n')) << '\0';
    // The process is on another machine now: an earlier testbed's model
    // (or this machine's own) read by the platform is not this one's.
    orvell_platform::testing::forget_current();
}

Testbed::~Testbed() {
    stop_->store(true);
    for (auto& t : replays_)
        if (t.joinable()) t.join();
    if (!testbed_) return;
    g_object_unref(tb(testbed_));
    orvell_platform::testing::forget_current();
    // Its threads end once it has gone; the wait is bounded, for a thread
    // that a later umockdev keeps.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto now = orvell_testing::thread_ids();
        const bool left = std::any_of(umockdev_threads_.begin(), umockdev_threads_.end(),
                                      [&](long id) { return std::binary_search(now.begin(), now.end(), id); });
        if (!left || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool Testbed::load_node(const std::string& role, const std::string& name, const std::string& ioctl_file) {
    GError* err = nullptr;
    const std::string dev = "/dev/input/" + name;
    if (!tracking([&] { return umockdev_testbed_load_ioctl(tb(testbed_), dev.c_str(), ioctl_file.c_str(), &err); })) {
        error_ = dev + ": " + take_error(err);
        return false;
    }
    const std::string parent = "/sys/devices/platform/orvell-testbed/input/input" + name.substr(5);
    Node n;
    n.role = role;
    n.name = name;
    n.sysfs = parent + "/" + name;
    n.parent = parent;
    nodes_.push_back(std::move(n));
    return true;
}

const Testbed::Node* Testbed::find(std::string_view role) const {
    for (const auto& n : nodes_)
        if (n.role == role) return &n;
    return nullptr;
}

Testbed::Node* Testbed::find(std::string_view role) {
    for (auto& n : nodes_)
        if (n.role == role) return &n;
    return nullptr;
}

std::string Testbed::node(std::string_view role) const {
    const Node* n = find(role);
    return n ? "/dev/input/" + n->name : std::string();
}

std::string Testbed::root() const { return testbed_ ? umockdev_testbed_get_root_dir(tb(testbed_)) : std::string(); }

bool Testbed::play(std::string_view role, std::string_view events) {
    Node* n = find(role);
    if (!n) {
        error_ = "no node for " + std::string(role);
        return false;
    }
    if (n->played) {
        error_ = "umockdev replays one event file per node; " + std::string(role) + " has played already";
        return false;
    }
    n->played = true;
    // A path of the test's own (a recording written at run time) or a name
    // of the shared recordings.
    const std::string file = events.find('/') != std::string_view::npos
                                 ? std::string(events)
                                 : devices_dir() + "/events/" + std::string(events) + ".events";
    auto frames = frames_of(file);
    if (frames.empty()) {
        error_ = "no records in " + file;
        return false;
    }
    const int fd = umockdev_testbed_get_dev_fd(tb(testbed_), ("/dev/input/" + n->name).c_str());
    if (fd < 0) {
        error_ = "/dev/input/" + n->name + " is no stream node";
        return false;
    }
    // Every byte as it is: no line discipline may take a record's 3 or 19
    // for a signal or a pause.
    termios raw{};
    if (::tcgetattr(fd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    n->replay = replays_.size();
    replays_.emplace_back(replay, fd, std::move(frames), stop_);
    return true;
}

bool Testbed::send(std::string_view role, std::string_view events) {
    Node* n = find(role);
    if (!n) {
        error_ = "no node for " + std::string(role);
        return false;
    }
    const std::string file = events.find('/') != std::string_view::npos
                                 ? std::string(events)
                                 : devices_dir() + "/events/" + std::string(events) + ".events";
    auto frames = frames_of(file);
    if (frames.empty()) {
        error_ = "no records in " + file;
        return false;
    }
    const int fd = umockdev_testbed_get_dev_fd(tb(testbed_), ("/dev/input/" + n->name).c_str());
    if (fd < 0) {
        error_ = "/dev/input/" + n->name + " is no stream node";
        return false;
    }
    // As play: every byte as it is, no line discipline between.
    termios raw{};
    if (::tcgetattr(fd, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    // After what play put on the node: its last stroke may still be going.
    if (n->replay < replays_.size() && replays_[n->replay].joinable()) replays_[n->replay].join();
    // Here and now, in the caller's time: only the spacing of the frames is
    // kept.
    replay(fd, std::move(frames), stop_);
    return true;
}

bool Testbed::wait_read(std::string_view role, std::chrono::milliseconds timeout) {
    const Node* n = find(role);
    if (!n) {
        error_ = "no node for " + std::string(role);
        return false;
    }
    const int master = umockdev_testbed_get_dev_fd(tb(testbed_), ("/dev/input/" + n->name).c_str());
    const char* slave_name = master >= 0 ? ::ptsname(master) : nullptr;
    if (!slave_name) {
        error_ = "/dev/input/" + n->name + " is no stream node";
        return false;
    }
    // The program's side of the node, opened only to ask how much is unread.
    // Opened and closed past the preload, as the ioctl below is: the look is
    // the testbed's and has nothing to emulate, and every open and close the
    // preload sees goes through its table of emulated descriptors, shared
    // with the threads of the program under test. A busy run once aborted in
    // that table ("fd_map_remove(): did not find fd"), and a test's waits
    // can look a thousand times where the program opens its nodes once.
    const int slave =
        static_cast<int>(::syscall(SYS_openat, AT_FDCWD, slave_name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (slave < 0) {
        error_ = std::string("cannot look at ") + slave_name + ": " + std::strerror(errno);
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool read = false;
    int queued = 0;
    for (;;) {
        queued = 0;
        // What the test wrote waits in the terminal's buffer until a kernel
        // worker hands it on, and only what was handed on is counted: a
        // look right after the write can find nothing queued though the
        // program has seen none of it. A poll on the node hands it on now,
        // as the program's own poll does.
        pollfd p{.fd = slave, .events = POLLIN, .revents = 0};
        (void)::poll(&p, 1, 0);
        // Past the preload, which takes ioctls on the node's terminal for
        // the device's own.
        if (::syscall(SYS_ioctl, slave, FIONREAD, &queued) == 0 && queued == 0) {
            read = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    (void)::syscall(SYS_close, slave);
    if (!read)
        error_ =
            "/dev/input/" + n->name + " still holds " + std::to_string(queued) + " byte(s) the program has not read";
    return read;
}

bool Testbed::plug(std::string_view accessory) {
    const std::string base = devices_dir() + "/accessories/" + std::string(accessory);
    const std::string description = read_file(base + ".umockdev");
    const auto at = description.find("N: input/");
    if (at == std::string::npos) {
        error_ = "no accessory named " + std::string(accessory);
        return false;
    }
    const std::string name = description.substr(at + 9, description.find('\n', at) - at - 9);
    GError* err = nullptr;
    if (!umockdev_testbed_add_from_string(tb(testbed_), description.c_str(), &err)) {
        error_ = take_error(err);
        return false;
    }
    return load_node(std::string(accessory), name, base + ".ioctl");
}

bool Testbed::unplug(std::string_view role) {
    Node* n = find(role);
    if (!n || !n->pulled_target.empty()) {
        error_ = "no plugged node for " + std::string(role);
        return false;
    }
    // umockdev keeps a node's bookkeeping for the testbed's life and cannot
    // create the same node twice, so the node itself is taken away and put
    // back later.
    const std::string link = root() + "/dev/input/" + n->name;
    char target[4096];
    const ssize_t len = ::readlink(link.c_str(), target, sizeof target - 1);
    if (len <= 0 || ::unlink(link.c_str()) != 0) {
        error_ = "cannot pull " + link;
        return false;
    }
    n->pulled_target.assign(target, static_cast<std::size_t>(len));
    return true;
}

bool Testbed::replug(std::string_view role) {
    Node* n = find(role);
    if (!n || n->pulled_target.empty()) {
        error_ = "no unplugged node for " + std::string(role);
        return false;
    }
    const std::string link = root() + "/dev/input/" + n->name;
    if (::symlink(n->pulled_target.c_str(), link.c_str()) != 0) {
        error_ = "cannot put back " + link;
        return false;
    }
    n->pulled_target.clear();
    return true;
}

}  // namespace orvell_testbed
