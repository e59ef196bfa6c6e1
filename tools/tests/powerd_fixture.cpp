/*
 * Builds the surroundings in which the power daemon's modules run inside a test process: a
 * temporary root, clocks moved by hand and FIFOs in place of input nodes. A Tree comes first, as
 * its constructor installs the clock, resets the shared record and points it at the root and the
 * log; start_daemon() then fills in the input devices and the policy state. Events written through
 * a FakeNode wait in its FIFO until they are read. The clock and the record are process-wide, so
 * two Trees cannot be in use at once.
 */
#include "powerd_fixture.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace powerd_test {

int64_t SimClock::mono = 1000000;
int64_t SimClock::boot_gap = 0;
bool SimClock::boot_broken = false;
std::string SimClock::jump_file;

// With mono at 1000000 and a gap of 2500, the boot clock reads 1002500 ms: 1002 s and 500000000
// ns. Clocks other than these two go to the real call.
static int sim_gettime(clockid_t id, struct timespec* ts) {
    int64_t ms = SimClock::mono;
    if (id == CLOCK_BOOTTIME) {
        if (SimClock::boot_broken) {
            errno = EINVAL;
            return -1;
        }
        if (!SimClock::jump_file.empty()) {
            std::string jump = orvell_testing::slurp(SimClock::jump_file);
            // An empty file is left in place, as its writer may not have finished. Removing it
            // after the reading keeps one jump from being added twice.
            if (!jump.empty()) {
                SimClock::boot_gap += std::stoll(jump);
                std::filesystem::remove(SimClock::jump_file);
            }
        }
        ms += SimClock::boot_gap;
    } else if (id != CLOCK_MONOTONIC) {
        return clock_gettime(id, ts);
    }
    ts->tv_sec = ms / 1000;
    ts->tv_nsec = (ms % 1000) * 1000000;
    return 0;
}

void SimClock::install() {
    mono = 1000000;
    boot_gap = 0;
    boot_broken = false;
    jump_file.clear();
    powerd_seam.clock_gettime = sim_gettime;
    powerd_seam.enter_sleep = write_whole_file;
}

std::string event(uint16_t type, uint16_t code, int32_t value) {
    input_event ev{};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return std::string(reinterpret_cast<const char*>(&ev), sizeof ev);
}

FakeNode::FakeNode(const std::filesystem::path& p) : path(p) {
    std::filesystem::create_directories(p.parent_path());
    if (::mkfifo(p.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + p.string());
    // On Linux, opening a FIFO read-write does not wait for the other end, while opening it
    // write-only would block here until a reader came.
    fd_ = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
}

FakeNode::~FakeNode() {
    if (fd_ >= 0) ::close(fd_);
}

void FakeNode::send(const std::string& bytes) const {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

Tree::Tree() {
    SimClock::install();
    log_reset_for_tests();
    powerd_reset();
    root_text = dir.path.string();
    // The record is given pointers into root_text and log_path, so both are members that live as
    // long as the Tree.
    powerd.paths.p[PP_ROOT] = root_text.c_str();
    log_path = (dir.path / "power.log").string();
    powerd.opt.log_path = log_path.c_str();
    powerd.opt.low_path = "";
    powerd.opt.gauge_path = "";
    powerd.opt.launcher = "";
    std::filesystem::create_directories(dir.path / "proc");
    std::filesystem::create_directories(dir.path / "run");
    std::filesystem::create_directories(dir.path / "sys/class/power_supply");
    log_set_echo(0);
    log_open(log_path.c_str());
}

// The body runs before the members are destroyed, so the resets happen while the strings the
// record points into still exist.
Tree::~Tree() {
    log_reset_for_tests();
    powerd_reset();
}

void Tree::put(const std::string& abs, const std::string& text) const { orvell_testing::put(at(abs), text); }

std::string Tree::read(const std::string& abs) const { return orvell_testing::slurp(at(abs)); }

bool Tree::exists(const std::string& abs) const { return std::filesystem::exists(at(abs)); }

void Tree::supply(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attrs) const {
    for (auto& [k, v] : attrs) put("/sys/class/power_supply/" + name + "/" + k, v + "\n");
}

void Tree::battery(int capacity, const std::string& status, int voltage) const {
    supply("bd71827_bat", {{"type", "Battery"},
                           {"capacity", std::to_string(capacity)},
                           {"status", status},
                           {"voltage_now", std::to_string(voltage)},
                           {"current_now", "-182000"},
                           {"charge_full", "1500000"}});
}

std::vector<std::string> Tree::log() const {
    log_flush();
    std::vector<std::string> lines;
    std::istringstream in(orvell_testing::slurp(log_path));
    std::string line;
    while (std::getline(in, line)) {
        auto sp = line.find(' ');
        lines.push_back(sp == std::string::npos ? line : line.substr(sp + 1));
    }
    return lines;
}

bool Tree::logged(const std::string& needle) const { return count(needle) > 0; }

int Tree::count(const std::string& needle) const {
    int n = 0;
    for (auto& l : log())
        if (l.find(needle) != std::string::npos) n++;
    return n;
}

std::string Tree::script(const std::string& name, const std::string& body) const {
    auto p = dir.path / "bin" / name;
    orvell_testing::put(p, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p.string();
}

// create_symlink throws if the entry exists, so a pid can be added once per Tree.
void Tree::own_process(pid_t pid) const {
    const auto entry = dir.path / "proc" / std::to_string(pid);
    std::filesystem::create_directories(entry.parent_path());
    std::filesystem::create_symlink("/proc/" + std::to_string(pid), entry);
}

void start_daemon(Tree& tree, const std::vector<std::string>& inputs) {
    (void)tree;
    powerd.devs = static_cast<key_device*>(calloc(inputs.size(), sizeof(key_device)));
    powerd.ndev = inputs.size();
    for (size_t i = 0; i < inputs.size(); i++) {
        powerd_add_input(inputs[i].c_str());
        powerd.devs[i].path = powerd.opt.inputs[i];
        // calloc leaves 0 here, which is a valid descriptor; -1 marks the device as not open.
        powerd.devs[i].fd = -1;
    }
    powerd_open_devices();
    policy_init(&powerd.pol, &powerd.cfg, now_ms());
    // This follows policy_init, which sets up the state and could otherwise overwrite it.
    powerd.pol.keys_owned = powerd.opt.keys_owned;
}

}  // namespace powerd_test
