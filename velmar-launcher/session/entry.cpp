/*
 * Runs one of two modes and turns its outcome into lines and an exit status. The result of a mode
 * goes to shot_ending() or session_ending(), which only build an Ending, and finish() then writes
 * the lines and hands back the status. The screenshot mode returns that status from main(), while
 * a session leaves through _Exit().
 */
#include "entry.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "lines.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/broken_pipe.h"
#include "orvell_platform_linux/log.h"
#include "startup.h"
#include "velmar_ui/panel/display_server.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_launcher::slate_session {

namespace display = velmar_ui::display;

bool wants_shot(int argc, const char* const* argv) {
    // The order of the tests matters: argv[1] is read only once argc says it is there, and a null
    // is caught before string_view would measure it.
    return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--shot";
}

Ending shot_ending(const orvell_platform::Result<display::Reply>& reply, const std::filesystem::path& shot_path) {
    Ending e;
    if (!reply) {
        e.err.push_back("slate-session: --shot: " + reply.error().text());
        e.status = 1;
        return e;
    }
    switch (reply->kind) {
        case display::ReplyKind::Shot:
            e.out.push_back("slate-session: " + std::to_string(reply->value) + " bytes written to " +
                            shot_path.string());
            // A nonzero flag adds a second line but leaves the status at 0, since the bytes were
            // still written.
            if (reply->flag != 0) {
                e.out.push_back(
                    "slate-session: taken outside the quiet window: a claim is held and this frame could be torn");
            }
            return e;
        case display::ReplyKind::NotNow:
            e.err.push_back(
                "slate-session: the panel is quiesced, so there is nothing on the glass to take a picture of. Wake the "
                "tablet and ask again.");
            e.status = 1;
            return e;
        default:
            e.err.push_back("slate-session: the display owner answered Some(" +
                            std::string(display::name(reply->kind)) + ") rather than a shot");
            e.status = 1;
            return e;
    }
}

// Without a panel fault, a good run gives no lines and status 0, and a failed one gives one line
// and status 1. With a fault, a good run still gives one line and status 70, and a failed run puts
// its own error ahead of that line.
Ending session_ending(const orvell_platform::Status& ran, bool panel_fault) {
    Ending e;
    if (!panel_fault) {
        if (!ran) {
            e.err.push_back("Error: " + orvell_platform::text::quoted(ran.error().text()));
            e.status = 1;
        }
        return e;
    }
    if (!ran) e.err.push_back("slate-session: the panel failed: " + ran.error().text());
    e.err.push_back(
        "slate-session: this board drives its own panel and the drive failed; ending the session so stock can come "
        "back (exit " +
        std::to_string(kPanelFailed) + ")");
    e.status = kPanelFailed;
    return e;
}

int finish(const Ending& ending) {
    for (const auto& line : ending.out) answer(Stream::Out, line);
    for (const auto& line : ending.err) answer(Stream::Err, line);
    return ending.status;
}

int main(int argc, char** argv) {
    orvell_platform_linux::broken_pipe::ignore();
    if (wants_shot(argc, argv)) return finish(shot_ending(display::take_shot(display::kSessionSocket)));
    RunOptions options;
    options.process_ends = true;
    const orvell_platform::Status ran = run(options);
    // The fault flag is read after run() has returned, so a fault during the session counts. The
    // lines are written here, ahead of the flush below, because _Exit() does not flush them
    // itself.
    const int status = finish(session_ending(ran, velmar_ui::fb::panel_fault_seen()));
    // The session has ended its children and saved what it keeps; the
    // toolkit it left standing ends with the process, without the static
    // teardown exit() would run (slow on one core, and for a host still
    // alive), the log's counted lines and the output flushed first.
    orvell_platform_linux::log::flush_repeats(true);
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace velmar_launcher::slate_session
