// A device tree, a simulated clock and fake input nodes around the power
// daemon's modules, which share one process-wide record.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "powerd.h"

namespace powerd_test {

// The clocks the daemon reads, moved by the test. Boot runs ahead of the
// monotonic clock by the time the system spent suspended.
struct SimClock {
    static int64_t mono;
    static int64_t boot_gap;  // boot - mono
    static bool boot_broken;
    // A file a stand-in program writes a number of milliseconds to: the
    // next boot-clock reading takes it as time spent suspended.
    static std::string jump_file;
    static void install();
    static void advance(int64_t ms) { mono += ms; }
    static void suspend(int64_t ms) { boot_gap += ms; }
};

// One input_event record in this machine's layout, time fields zero.
std::string event(uint16_t type, uint16_t code, int32_t value);

// A FIFO standing in for an input node: the daemon opens the path; the test
// holds it open read-write so it never reads end of file, and writes events.
class FakeNode {
public:
    explicit FakeNode(const std::filesystem::path& path);
    ~FakeNode();
    void send(const std::string& bytes) const;
    std::filesystem::path path;

private:
    int fd_ = -1;
};

// A copied device tree under a temporary root with the power daemon's
// record pointed at it, its log in the tree and echo off.
class Tree {
public:
    Tree();
    ~Tree();
    std::filesystem::path root() const { return dir.path; }
    std::filesystem::path at(const std::string& abs) const { return dir.path / abs.substr(1); }
    void put(const std::string& abs, const std::string& text) const;
    std::string read(const std::string& abs) const;
    bool exists(const std::string& abs) const;
    // A power supply node with its attributes ("type", "capacity", ...).
    void supply(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attrs) const;
    void battery(int capacity, const std::string& status = "Discharging", int voltage = 3900000) const;
    // The lines of the power log so far, each without its local time stamp.
    std::vector<std::string> log() const;
    bool logged(const std::string& needle) const;
    int count(const std::string& needle) const;
    // The process `pid` in the tree's /proc: its entry there is the real
    // one, and a scan of the tree's /proc sees it and no other. A test looks
    // for its own processes only: another suite on the machine (a second CI
    // run, a developer's) runs processes of the same names in the real one.
    void own_process(pid_t pid) const;
    // A stand-in program at abs in the tree: a shell script with body.
    std::string script(const std::string& name, const std::string& body) const;
    orvell_testing::TempDir dir;
    std::string root_text;
    std::string log_path;
};

// Starts the daemon's state as powerd_start() would leave it, with the
// given input nodes, without forking, signals or the wall clock.
void start_daemon(Tree& tree, const std::vector<std::string>& inputs);

}  // namespace powerd_test
