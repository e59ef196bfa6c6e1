// What a supervisor (the reMarkable session or the Kobo launcher) tells a
// child program through its environment: where its hand-over files are and
// where run-time files belong; and the power-key inhibit marker, a file that
// holds the process number of the program that keeps the power daemon's
// short push for itself.
//
// Variables are read when a record is built; nothing is cached for the
// process. Paths are taken byte for byte.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "orvell_platform/error.h"

namespace orvell_platform {

// The hand-over file paths the supervisor passed, each none when unset (an
// empty value is an empty path, not none).
struct LifecyclePaths {
    std::optional<std::filesystem::path> panel;    // VELMAR_PANEL_FILE
    std::optional<std::filesystem::path> open;     // VELMAR_OPEN_FILE
    std::optional<std::filesystem::path> ready;    // VELMAR_APP_READY_FILE
    std::optional<std::filesystem::path> inhibit;  // VELMAR_POWER_INHIBIT_FILE

    static LifecyclePaths from_env();

    std::filesystem::path panel_file(const std::filesystem::path& state_dir) const;  // else state_dir/"panel"
    std::filesystem::path open_file(const std::filesystem::path& state_dir) const;   // else state_dir/"open"
    std::filesystem::path inhibit_file(const std::filesystem::path& run_dir) const;  // else run_dir/"velmar-nosuspend"

    // Tells the supervisor that this program holds the panel: writes "ready\n"
    // to the ready file. Without a ready file nothing is written and this
    // succeeds; with one, the program's lifecycle signal handlers must be
    // installed first ("Lifecycle signal handlers are not ready").
    Status acknowledge_ready(bool handlers_installed) const;
};

struct RuntimePaths {
    // VELMAR_RUN_DIR when set (even empty), else "/run" when it is a
    // directory, else "/var/run".
    std::filesystem::path run_dir;
    // VELMAR_SYNC_RUN_DIR when set and not empty, else the base run
    // directory (not VELMAR_RUN_DIR) joined with "velmar-sync".
    std::filesystem::path sync_run_dir;

    static RuntimePaths from_env();
};

// The power-key inhibit marker. One per process, on one thread.
class Inhibitor {
public:
    explicit Inhibitor(std::filesystem::path path, bool transparent_idle = false);
    ~Inhibitor();  // releases, ignoring errors
    Inhibitor(Inhibitor&& other) noexcept;
    Inhibitor& operator=(Inhibitor&&) = delete;
    Inhibitor(const Inhibitor&) = delete;
    Inhibitor& operator=(const Inhibitor&) = delete;

    // On the inhibit file of LifecyclePaths with the run directory of
    // RuntimePaths; not taken, not transparent.
    static Inhibitor from_env();

    const std::filesystem::path& path() const { return path_; }
    bool taken() const { return taken_; }
    bool transparent_idle() const { return transparent_idle_; }
    // The marker line then carries "transparent-idle", which the power
    // daemon reads for its idle suspend.
    void set_transparent_idle(bool on) { transparent_idle_ = on; }

    // True when this process holds the marker afterwards, false when a live
    // process holds it (or won the race to create it); an error only for
    // file-system failures.
    Result<bool> take();
    // Removes the marker when this process took it and it still names this
    // process; a marker rewritten by another process is left alone.
    Status release();

    // The process number a marker file names: the first white-space word,
    // an unsigned decimal with an optional "+". None for a missing or
    // unreadable file, invalid text or anything else.
    static std::optional<std::uint32_t> holder(const std::filesystem::path& path);
    // A marker naming a process that /proc does not know. A marker without
    // a readable number is never stale.
    static bool is_stale(const std::filesystem::path& path);
    // Removes the marker when it names pid (the session's clean-up after a
    // child exits). True when removed.
    static Result<bool> clear_stale(const std::filesystem::path& path, std::uint32_t pid);

private:
    std::filesystem::path path_;
    bool taken_ = false;
    bool transparent_idle_ = false;
};

}  // namespace orvell_platform
