#include "touch.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "lines.h"
#include "orvell_platform_linux/child.h"

namespace velmar_launcher::slate_session {

namespace input = orvell_platform_linux::input;
namespace child = orvell_platform_linux::child;

orvell_platform::Result<input::Input> reopen_touch(std::string_view moment, const input::Input* replacing) {
    auto opened = replacing && replacing->kind() == input::InputKind::PowerKey
                      ? input::Input::open_again(*replacing)
                      : input::Input::open_watching(input::InputKind::PowerKey);
    if (!opened) return opened;
    say_out("slate-session: touch: the node was opened at " + std::to_string(input::monotonic_ms()) + " ms (" +
            std::string(moment) + ")");
    return opened;
}

std::optional<HeldNode> hold_touch_node() {
    // The descriptor the node was found through is the one held, so the
    // controller is not left to sleep between the search and the hold.
    auto node = input::open_touch_node();
    if (!node) {
        say_err(
            "slate-session: touch: no touch node could be held open, so the controller may sleep between opens and "
            "a tap that lands on a wake is lost");
        return std::nullopt;
    }
    say_err("slate-session: touch: " + node->path +
            " is held open for the life of the session, so the controller never sleeps between this session's own "
            "opens");
    return HeldNode{std::move(node->path), std::move(node->fd)};
}

std::optional<BootCapture> start_touch_capture(const std::filesystem::path& root, const std::filesystem::path& output) {
    const std::filesystem::path tool = root / "bin/touch-trace";
    struct stat st {};
    if (::stat(tool.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        say_err("slate-session: " + tool.string() +
                " is not in this payload, so the boot capture of the touch node was not taken");
        return std::nullopt;
    }
    const auto node = input::touch_node_path();
    if (!node) {
        say_err(
            "slate-session: no node under /dev/input advertises ABS_MT_POSITION_X, so there is no touch node to "
            "capture");
        return std::nullopt;
    }
    child::Command plan;
    plan.argv = {tool.string(), *node, output.string()};
    plan.out = child::Stream::Inherit;
    plan.err = child::Stream::Inherit;
    // The capture ends by its own bounds and outlives a session that stops
    // first.
    plan.die_with_parent = false;
    auto started = child::start(plan);
    if (!started) {
        say_err("slate-session: " + tool.string() + " would not start: " + started.error().text() +
                ". The boot has no touch capture; everything else is unaffected.");
        return std::nullopt;
    }
    say_out("slate-session: the boot capture of " + *node + " started at " + std::to_string(input::monotonic_ms()) +
            " ms, writing " + output.string());
    return BootCapture{started->release(), *node, false};
}

bool capture_ended(BootCapture& capture) {
    if (capture.pid <= 0) return true;
    int status = 0;
    const pid_t got = ::waitpid(capture.pid, &status, WNOHANG);
    if (got == capture.pid) {
        capture.pid = -1;
        return true;
    }
    if (got < 0 && errno != EINTR && !capture.reap_failure_said) {
        capture.reap_failure_said = true;
        say_err("slate-session: the boot capture could not be reaped (" + orvell_platform::os_error_text(errno) +
                "); the handle is kept and it will be asked again");
    }
    return false;
}

void end_capture_for_gate(BootCapture& capture, const std::filesystem::path& output) {
    if (capture.pid <= 0 || capture_ended(capture)) return;
    // touch-trace writes each batch as it reads it: what it holds up to
    // here stays in the file.
    ::kill(capture.pid, SIGTERM);
    for (int i = 0; i < 200 && !capture_ended(capture); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (capture.pid > 0) {
        ::kill(capture.pid, SIGKILL);
        int status = 0;
        while (::waitpid(capture.pid, &status, 0) < 0 && errno == EINTR) {
        }
        capture.pid = -1;
    }
    say_out("slate-session: the boot capture was ended before the PIN gate, so no digit typed there is in " +
            output.string());
}

}  // namespace velmar_launcher::slate_session
