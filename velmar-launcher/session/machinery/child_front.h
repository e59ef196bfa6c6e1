// A child program in front of the session: the reader with a book, an app,
// KOReader. While it runs the session's own loop does not turn; run_child
// takes over until the child has ended. It keeps serving what must not stop
// (the display owner the child draws through, the power requests, the
// hardware keys), carries out the child's requests to sleep, tells a woken
// child how it woke, and stops the child when the user, a power request or
// a fault asks for it.
//
// The hand-shake, all in R/"run":
//   child-panel  written by the child (a temporary, then renamed): "sleep"
//                asks for a sleep, any other word for the child's end;
//   child-open   written by the session for a child with an open path: the
//                wake context "open={path}\nopen-from=home\nwake={deep|}\n";
//   child-ready  written by the child once it is up.
// The child signals SIGUSR1 after writing its panel word; the session asks
// for a hand-over with SIGUSR1 and resumes the child with SIGUSR2.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "machinery/child_launch.h"
#include "machinery/request_socket.h"
#include "machinery/steady_clock.h"
#include "machinery/wake_alarm.h"
#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/child.h"
#include "orvell_platform_linux/input.h"

namespace velmar_ui::display {
class Server;
}

namespace velmar_launcher::machinery {

// How a child ended.
struct ChildExit {
    int status = -1;       // its exit code; -1 when a signal ended it
    int signal = 0;        // the signal that ended it, else 0
    bool stopped = false;  // the session ended it (the Home key, a power-off, a fault, a stop)
    // "exited with status 1", "killed by signal 9", "stopped by the session (...)".
    std::string describe() const;
    friend bool operator==(const ChildExit&, const ChildExit&) = default;
};

// One sleep for the child's hand-over: the pending request's seconds and
// its power-off-after flag in, what the sleep came to out.
using Suspender = std::function<orvell_platform::Result<Woke>(std::optional<std::uint32_t>, bool)>;
// Run after every sleep before the child gets the panel back (the PIN gate).
using AfterWake = std::function<orvell_platform::Status(PowerRequests&)>;

// What run_child serves besides the child.
struct RunArgs {
    Suspender suspend;
    PowerRequests* requests = nullptr;
    AfterWake after_wake;
    velmar_ui::display::Server* owner = nullptr;
    // The profile's panel kind: on a panel without EPDC the session drives
    // the panel, and a child must never outlive it.
    orvell_platform::PanelKind panel_kind = orvell_platform::PanelKind::KoboEpdc;
    // Readable once the session was asked to stop (its stop signal's pipe).
    int stop_fd = -1;
    // The clock of a stop's 5 seconds.
    SteadyNow now = steady_now;
};

// How long a child has after SIGTERM before SIGKILL.
inline constexpr std::chrono::seconds kStopGrace{5};

// Starts the record in front of the session and serves it until it ends.
// An error of the set-up starts nothing; an error after the start never
// leaves the child running.
orvell_platform::Result<ChildExit> run_child(const std::filesystem::path& root, const ChildApp& record,
                                             const std::optional<std::filesystem::path>& open_path, RunArgs& args);

// SIGTERM, 5 seconds (the display owner still served, so the child can
// draw while it saves), then SIGKILL.
orvell_platform::Result<ChildExit> stop_child(orvell_platform_linux::child::Child& child,
                                              velmar_ui::display::Server* owner, const SteadyNow& now = steady_now);

// An app by its name ("app:{id}" or a program of R/bin), from a page.
orvell_platform::Result<ChildExit> open_app(const std::filesystem::path& root, std::string_view name,
                                            std::string_view origin_word, RunArgs& args);
// A book in the program that opens its format.
orvell_platform::Result<ChildExit> run_book_program(const std::filesystem::path& root,
                                                    const std::filesystem::path& book, std::string_view origin_word,
                                                    RunArgs& args);

// The window's members the way back touches.
struct PageNotices {
    std::string current_page;
    std::string home_notice;
    std::string library_notice;
    friend bool operator==(const PageNotices&, const PageNotices&) = default;
};
// Back to a page after a child: with a notice, the page word if it is
// "home", "library" or "apps", else "home"; without one, the page word. The
// notice goes to that page (the library's or Home's), the other one is
// cleared. Returns the page.
std::string return_home(PageNotices& window, std::string_view page_word, std::string_view notice);

// SIGUSR1 and SIGCHLD while a child runs: one byte to the wake pair.
void wake_on_signal(int);

// The two handlers in place for the life of a run, the previous ones put
// back after it; with the wake pair whose read end the run waits on.
class ChildSignals {
public:
    static orvell_platform::Result<ChildSignals> install();
    ChildSignals(ChildSignals&& o) noexcept;
    ChildSignals& operator=(ChildSignals&&) = delete;
    ~ChildSignals();
    int wake_fd() const { return read_; }
    // Reads what the handlers wrote.
    void drain() const;

private:
    ChildSignals() = default;
    int read_ = -1;
    int write_ = -1;
    struct sigaction old_usr1_ {};
    struct sigaction old_chld_ {};
    bool installed_ = false;
};

// The touch screen while a child draws through the display owner (a touch
// gets the owner's clock up before the child's frame); none, said once,
// when it will not open.
std::optional<orvell_platform_linux::input::Input> open_touch_beside_child();

}  // namespace velmar_launcher::machinery
