// The child's side of handing the panel back to its supervisor.
//
// A program in front of the user (the reader, an app) was started by a
// supervisor (the reMarkable session or the Kobo home launcher). Before the
// device sleeps, or when the user goes back to Home, the program gives the
// panel back: it writes a word into its panel file and signals the
// supervisor, which later wakes it and may say through the open file what to
// show. This module is that exchange, the power-key hook the program holds
// while it is in front, and the small records a parking keeps.
//
// Everything here runs on the program's main thread; nothing is called from
// a signal handler. Failures are logged and never fatal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/lifecycle.h"
#include "orvell_platform_linux/input/touch.h"

namespace velmar_ui::hold {

using Instant = orvell_platform_linux::input::Instant;

// The power-key hook: the inhibit marker written with "transparent-idle",
// which tells the power daemon that the program in front owns the power key
// but the device may still suspend behind the screen while all is quiet.
class Hook {
public:
    // On the inhibit file the environment names (Hook::new).
    Hook();
    // On a given marker path.
    explicit Hook(std::filesystem::path path);
    Hook(Hook&&) noexcept = default;
    ~Hook();  // releases like release()

    void take();
    void release();

    bool taken() const { return inhibitor_.taken(); }
    const std::filesystem::path& path() const { return inhibitor_.path(); }

private:
    orvell_platform::Inhibitor inhibitor_;
};

// One saving step of a parking.
enum class Step : std::uint8_t {
    Position = 0,  // "position": the reading position was stored
    Panel = 1,     // "panel": the panel was handed back
    Face = 2,      // "face": the sleep face was written
    OffFace = 3,   // "off-face": the powered-off face was prepared
    Session = 4,   // "session": the sitting was appended to the sessions log
    Conf = 5,      // "conf": the configuration was saved
    Push = 6,      // "push": the position was pushed to progress sync
};

std::string_view name(Step step);

// The steps of one parking in the order they were done.
struct Order {
    std::vector<Step> steps;

    void did(Step step) { steps.push_back(step); }
    // The names joined by ", ".
    std::string line() const;
    // The supervisor takes the panel from the moment it goes back and at a
    // sleep draws the face at once: the position, the sitting and the face
    // (the face's record and Home's, which need the other two) come first,
    // and nothing else does; an error sentence otherwise.
    orvell_platform::Status panel_in_order() const;
};

// The last wake: a press of the power key within a second of a deep wake is
// the press that woke the device, arriving a second time.
struct Woke {
    std::optional<std::uint64_t> slept_ms;
    std::optional<Instant> at;

    std::uint64_t left_ms(Instant now) const;
    bool swallows(Instant now) const;
};

// What the supervisor asks of a woken child (the open file).
struct Request {
    std::string open;
    std::string open_from;
    std::string open_to;
    std::string open_kind;
    bool deep = false;
    friend bool operator==(const Request&, const Request&) = default;
};

// LifecyclePaths read afresh: the environment's path, else state/"panel"
// (state/"open").
std::filesystem::path panel_file(const std::filesystem::path& state_dir);
std::filesystem::path open_file(const std::filesystem::path& state_dir);

// The supervisor's process id when the parent is one ("velmar-launcher2",
// or the profile's supervisor with ORVELL_SLATE_SESSION=1); none otherwise.
std::optional<pid_t> launcher_pid();

// Puts the word into the panel file through "{file}.new" and a rename, so the
// supervisor never reads half a word. Failures are logged.
void release_panel(const std::filesystem::path& panel_file, std::string_view word);

// SIGUSR1 to the supervisor; false when there is none or the signal failed.
bool tell_launcher();

// Milliseconds the system spent suspended since boot (boot time minus
// monotonic time); none when a clock cannot be read.
std::optional<std::uint64_t> slept_since_boot_ms();

// Reads the open file; none (the book already open comes back) when it is
// missing, unreadable or names nothing.
std::optional<Request> requested(const std::filesystem::path& open_file);

// For tests and callers that know their parent: the same choice as
// launcher_pid on given facts.
std::optional<pid_t> launcher_pid_of(pid_t parent, const std::filesystem::path& proc_root, std::string_view supervisor);

}  // namespace velmar_ui::hold
