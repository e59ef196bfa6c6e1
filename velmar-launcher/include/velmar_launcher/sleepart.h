// Sleep pictures prepared in the background: each picture of the session's
// "sleep" folder is fitted to the panel by the reader's fit mode, one at a
// time in a child at the lowest priority, with a 30-second limit, at most
// one start every 30 seconds and a 10-second quiet time after each stop.
// Which picture comes next and how a finished one is put in place belong to
// velmar_ui::sleepimages.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "velmar_launcher/clock.h"
#include "velmar_ui/services/sleepimages_pictures.h"

namespace velmar_launcher::child {
class Child;
}

namespace velmar_launcher::sleepart {

inline constexpr std::chrono::seconds kQuiet{10};
inline constexpr std::chrono::seconds kBetweenStarts{30};
inline constexpr std::chrono::seconds kTimeLimit{30};

class SleepArt {
public:
    explicit SleepArt(std::filesystem::path reader, Clock clock = steady_clock());
    ~SleepArt();
    SleepArt(SleepArt&&) noexcept;
    SleepArt& operator=(SleepArt&&) noexcept;

    // True when a prepared picture has just been put in place.
    bool poll(const std::filesystem::path& pictures, bool uses_pictures);
    void stop();

    bool is_running() const noexcept;
    const std::set<std::string>& failed() const noexcept { return failed_; }

private:
    void end_running();

    std::filesystem::path reader_;
    std::set<std::string> failed_;
    std::chrono::steady_clock::time_point quiet_since_;
    std::optional<std::chrono::steady_clock::time_point> last_start_;
    std::unique_ptr<child::Child> running_;
    std::optional<velmar_ui::sleepimages::Job> job_;
    std::chrono::steady_clock::time_point started_;
    Clock clock_;
};

}  // namespace velmar_launcher::sleepart
