// The reader's entry: the reading mode with no arguments, else the mode
// named by the first argument.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "modes/app.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/broken_pipe.h"
#include "orvell_platform_linux/heap.h"
#include "orvell_platform_linux/log.h"
#include "say.h"

namespace velmar_reader {

namespace {

// A reader whose parent is gone has no one left to take its page or its
// picture: it ends with it, in every mode. The session's and the tree's
// runner already ask for that, with a signal of their own, which is kept;
// a reader started otherwise (a launcher outside this system, a shell, a
// script) asks for a stop signal, which the reading mode answers as a stop
// (its place saved) and which ends the other modes.
void end_with_parent() {
    int chosen = 0;
    if (::prctl(PR_GET_PDEATHSIG, &chosen) == 0 && chosen != 0) return;
    (void)::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

}  // namespace

void main(int argc, char** argv) {
    orvell_platform_linux::broken_pipe::ignore();
    end_with_parent();
    orvell_platform_linux::heap::return_big_blocks();
    // What a reader killed mid-save left is swept by the next one, in every
    // mode, as it first writes in each folder; and said.
    orvell_platform_linux::log::report_sweeps("velmar-reader");
    Args args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    app::main(args);
}

namespace app {

namespace {

struct Mode {
    std::string_view word;
    int (*run)(const Args&);
};

int export_all(const Args& rest) { return export_all_notes(rest.size()); }

constexpr Mode kModes[] = {
    {"--preview", &preview},
    {"--thumb", &thumb},
    {"--fit", &fit_image_cli},
    {"--words", &words},
    {"--relayout", &relayout},
    {"--export-notes", &export_notes_cli},
    {"--export-all-notes", &export_all},
};

int not_built(std::string_view what) {
    say(std::string(what) +
        " needs the reader's window, which is not in this build yet, so nothing was opened. The modes without a "
        "window are --thumb, --fit, --words, --relayout, --export-notes and --export-all-notes.");
    return 1;
}

}  // namespace

std::string unknown_argument(std::string_view arg) {
    return orvell_platform::text::quoted(arg) +
           " is not an argument this reader takes. The book to open arrives in VELMAR_OPEN; the available modes "
           "include\n"
           "  velmar-reader --preview BOOK POSITION OUT.png\n"
           "  velmar-reader --thumb BOOK OUT.pgm [WIDTH HEIGHT]\n"
           "  velmar-reader --words BOOK DIR\n"
           "  velmar-reader --fit IMAGE OUT.pgm\n"
           "  velmar-reader --relayout BOOK [TURNS] [--two] [--image PAGE DIR] [--tap]";
}

int dispatch(const Args& args) {
    if (args.empty()) return run();
    for (const Mode& m : kModes) {
        if (args.front() == m.word) return m.run(Args(args.begin() + 1, args.end()));
    }
    say(unknown_argument(args.front()));
    return 1;
}

void main(const Args& args) {
    const int status = dispatch(args);
    if (args.empty()) {
        // The reading mode has saved and closed everything by its end. The
        // toolkit's static teardown that exit() would run next can spin for
        // a minute with a window that had cards up, past the few seconds a
        // stop allows: the process ends here, its output flushed.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    std::exit(status);
}

namespace {
WindowModes g_window_modes;
}  // namespace

void install_window_modes(const WindowModes& modes) { g_window_modes = modes; }

int run() { return g_window_modes.run ? g_window_modes.run() : not_built("The reading mode"); }

int preview(const Args& args) { return g_window_modes.preview ? g_window_modes.preview(args) : not_built("--preview"); }

}  // namespace app
}  // namespace velmar_reader
