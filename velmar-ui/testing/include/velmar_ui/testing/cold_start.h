// What the apps' benchmarks share: children read line by line, medians,
// and the cold start to the first frame on the test display owner measured
// beside the toolkit's floor for the same program.
//
// The floor is the program's window (its root QML with its initial
// properties) loaded by the toolkit host and drawn into a frame of its own,
// with no engine, no saved state and no services: the benchmark itself
// started again with --alone, which calls the app's own floor and then
// say_rendered(). The app's cold start runs from the fork to the owner's
// first update (the first whole frame sent, blitted and acknowledged).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmar_ui/testing/app_e2e.h"
#include "velmar_ui/toolkit/app_platform.h"
#include "velmar_ui/toolkit/host.h"

namespace orvell_testbed {
class Testbed;
}

namespace velmar_ui::display {
class TestOwner;
}

namespace velmar_ui::e2e::bench {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d);
double median(std::vector<double> v);
// Says why on standard error, after the program's name, and exits 1.
[[noreturn]] void fail(const std::string& why);
// Waits for a file to be there; false past the limit.
bool wait_for(const fs::path& p, std::chrono::milliseconds limit);

// A child whose standard output is read line by line; its standard error
// goes to err, or nowhere. Its environment is this process's with env on
// top. Killed when it goes.
class Piped {
public:
    explicit Piped(const std::vector<std::string>& argv, const Env& env = {}, const fs::path& err = {});
    ~Piped();
    Piped(const Piped&) = delete;
    Piped& operator=(const Piped&) = delete;

    // The next line starting with word; false when none comes in time.
    bool line_starting(const char* word, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Drops what has come so far.
    void drain();
    // SIGTERM, then SIGKILL after a second; reaped.
    void stop();
    // Waits for the child to end by itself: its peak resident memory in
    // MiB as the kernel reports it at the end, or a negative number when it
    // did not end in time or ended in failure.
    double end_peak_mb(std::chrono::milliseconds limit = std::chrono::seconds(30));
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The line the --alone peer prints once its frame is drawn. With
// kHoldAfterFrame set to "1" the peer then waits, at rest, until a signal
// ends it.
inline constexpr const char* kHoldAfterFrame = "VELMAR_FLOOR_HOLD";
void say_rendered();

// A floor's toolkit host: width x height, drawing into a frame of its own
// (no panel, no display owner). Fails the program when the host will not
// start.
struct FloorHost {
    velmar_ui::frame::Pixels frame;
    std::unique_ptr<velmar_ui::toolkit::Host> host;
    FloorHost(int width, int height, const std::string& log_tag);
    // The first frame: what the window holds processed and rendered, then
    // say_rendered(); the program's exit status.
    int first_frame();
};

// The peak resident memory (VmHWM) of a live process, in MiB; 0 when its
// status cannot be read.
double peak_mb(pid_t pid);
// The CPU time a live process has used, every thread, user and system, with
// that of the children it has waited for, in milliseconds; negative once it
// is gone.
double cpu_ms(pid_t pid);
// Waits until the process is at rest: no more than slack of CPU used over
// a whole span of quiet by it and, with children, by the children it runs
// (helpers whose work it waits for). False when it ended or was not at rest
// by limit.
bool wait_for_rest(pid_t pid, bool children = true, std::chrono::milliseconds quiet = std::chrono::milliseconds(1000),
                   std::chrono::milliseconds limit = std::chrono::seconds(60),
                   std::chrono::milliseconds slack = std::chrono::milliseconds(20));

struct ColdStartRun {
    std::vector<std::string> app{};  // the program and its arguments
    Env env{};                       // beyond the owner's socket
    std::string size{};              // the owner's surface, "WxH" (empty: the reMarkable 2's)
    // The floor's program; empty: this program with --alone.
    std::vector<std::string> floor{};
    // Run after each start of the app, timed on its own (files read cold).
    std::function<void()> between{};
    // Also the peak resident memory: the app's once it is at rest after its
    // first frame (wait_for_rest), the floor's once it has said its frame
    // is drawn (held there by kHoldAfterFrame).
    bool peaks = false;
    // Whether its children's work belongs to its rest: false for a program
    // whose child runs beside it all its life and thinks on its own (a
    // chess engine).
    bool rest_with_children = true;
    // Whether an app not at rest by wait_for_rest's limit is left without
    // its peak rather than ending the run: under a tool that slows every
    // timer's work past the slack (callgrind), a game that ticks after its
    // first frame never rests, and its count to that frame is what is asked.
    bool rest_may_fail = false;
};

struct ColdStart {
    std::vector<double> app, floor, between;
    std::vector<double> app_peak, floor_peak;  // MiB, with ColdStartRun::peaks
    double app_ms() const { return median(app); }
    double floor_ms() const { return median(floor); }
    double between_ms() const { return median(between); }
    double ratio() const { return floor_ms() > 0 ? app_ms() / floor_ms() : 0.0; }
    double app_peak_mb() const { return median(app_peak); }
    double floor_peak_mb() const { return median(floor_peak); }
    double peak_ratio() const { return floor_peak_mb() > 0 ? app_peak_mb() / floor_peak_mb() : 0.0; }
};

// Runs pairs of the app on a fresh owner and its floor, in turn, in a
// scratch folder dir.
ColdStart cold_start(const fs::path& dir, int runs, const ColdStartRun& run);

// The three lines of a cold start: the app, its floor and the ratio.
void print_cold_start(const ColdStart& c, const char* app = "app on the test owner",
                      const char* floor = "window rendered alone");

// The opening of every app's benchmark: started as "PROGRAM --alone [ARG]"
// it draws the floor (`alone` with ARG, empty when none) and ends the
// program with its status; else it runs again under umockdev's preload on
// the reMarkable 2 testbed, with RUNS from its first argument (else
// `runs`) and a scratch folder /tmp/NAME-bench-XXXXXX that goes with it.
// A benchmark with no floor gives no `alone`.
class Opening {
public:
    Opening(int argc, char** argv, const std::string& name, const std::function<int(const std::string& arg)>& alone,
            int runs = 15);
    ~Opening();
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;

    int runs() const noexcept { return runs_; }
    const fs::path& dir() const noexcept { return dir_; }
    // The testbed, for a benchmark that sends it recorded touches.
    orvell_testbed::Testbed& testbed() noexcept { return *testbed_; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    std::unique_ptr<orvell_testbed::Testbed> testbed_;
    int runs_ = 15;
    fs::path dir_;
};

// The app's platform in the benchmark's own process, on a test display
// owner of its own: what a benchmark times its passes on. Fails the program
// when either will not start.
class OwnedPlatform {
public:
    OwnedPlatform(const fs::path& socket, const std::string& log_tag);
    ~OwnedPlatform();
    OwnedPlatform(const OwnedPlatform&) = delete;
    OwnedPlatform& operator=(const OwnedPlatform&) = delete;

    velmar_ui::toolkit::AppPlatform& platform() { return *platform_; }
    velmar_ui::toolkit::Host& host() { return platform_->host(); }
    display::TestOwner& owner() { return *owner_; }
    // Draws what changed (or the whole frame) and waits until the owner has
    // shown it; fails the program when nothing went out.
    void sent(bool full);
    // Waits until the owner has shown one update more than the last time.
    void acknowledged();
    // The height of the owner's last update.
    double last_rows() const;

private:
    std::unique_ptr<display::TestOwner> owner_;
    std::unique_ptr<velmar_ui::toolkit::AppPlatform> platform_;
    std::size_t updates_ = 0;
};

}  // namespace velmar_ui::e2e::bench
