#include <signal.h>

#include "devtools.h"

int main(int argc, char** argv) {
    /* A write to a reader that went away fails rather than ending the
     * capture (the session's other programs do the same first thing). */
    signal(SIGPIPE, SIG_IGN);
    return touch_trace_run(argc, argv);
}
