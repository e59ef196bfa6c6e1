// The sharing page ("share"): Wi-Fi book sharing and the calibre connection,
// each a switch backed by a helper program under the install root
// ("bin/slate-share", "bin/slate-calibre"). A switch's helper is run with
// one verb on a worker thread; the loop's poll takes its output, hands it
// to the switch, and keeps asking for the status about every 2 seconds
// while the page is shown or the helper runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machinery/channel.h"
#include "machinery/runner.h"
#include "modules/view.h"
#include "orvell_platform/error.h"
#include "velmar_launcher/share_switch.h"

namespace velmar_launcher::modules::sharing {

// The sharing page's members of the main window.
struct SharingView : velmar_launcher::SharingWindow {
    bool calibre_running = false;
};

inline constexpr std::chrono::seconds kHelperLimit{20};
inline constexpr std::chrono::seconds kStatusInterval{2};

class Sharing {
public:
    using Clock = std::chrono::steady_clock;

    // Both switches new, no run in flight, both reply times now.
    static std::shared_ptr<Sharing> wire(const std::filesystem::path& root, SteadyNow now = steady_now);

    // One pass of the session's loop; the status is asked every two seconds
    // while the page is shown or a helper runs, and paused holds those runs
    // back (the core's flag).
    void poll(bool page_shown, SharingView& view, bool paused);
    // Puts both switches on the page.
    void show(SharingView& view) const;

    // Start one helper run; nothing while the switch's run (or, for Wi-Fi
    // sharing, any run) is in flight.
    void start_share(HelperRequest request);
    void start_calibre(HelperRequest request);

    // The run in flight of each switch, and when its helper last replied.
    std::optional<machinery::Receiver<machinery::HelperOutput>> calibre_job;
    Clock::time_point calibre_replied_at;
    CalibreSwitch calibre;
    std::filesystem::path calibre_helper;
    std::optional<machinery::Receiver<machinery::HelperOutput>> share_job;
    Clock::time_point share_replied_at;
    std::filesystem::path share_helper;
    ShareSwitch share;
    // Each run's time limit (a test shortens it).
    std::chrono::milliseconds helper_limit = kHelperLimit;

private:
    SteadyNow now_;
};

// Runs the helper with the request's verb ("status", "start", "stop") as
// its only argument, on the calling thread.
orvell_platform::Result<machinery::HelperOutput> spawn_helper(const std::filesystem::path& path, HelperRequest request,
                                                              std::chrono::milliseconds limit);

// Asks slate-share, slate-calibre and slate-usb-share (those installed in
// the root's "bin") to stop, all three whatever happens; the first failure.
orvell_platform::Status stop_all(const std::filesystem::path& root);

// The page's callbacks (each works on the state for its whole run). The
// feature shows the page that share_opened fills.
void share_opened(Sharing& sharing, SharingView& view);
void share_switch_toggled(Sharing& sharing, SharingView& view);
void calibre_switch_toggled(Sharing& sharing, SharingView& view);

}  // namespace velmar_launcher::modules::sharing
