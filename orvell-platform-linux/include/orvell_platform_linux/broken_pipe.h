// The signal a program of the system sets aside before anything else.
//
// Every program is started (by the session's child runner, by the Kobo's
// launcher, by systemd) with SIGPIPE at its default, which ends a process
// that writes to a pipe or a stream socket whose reader has gone: an engine
// that died, a client that hung up, a log whose reader went away. Each
// program therefore ignores it first thing, and answers the write's EPIPE
// as its own failure. The runner (child.h) puts every signal back to its
// default in the children it starts, so outside programs never inherit it.
#pragma once

// (Not a namespace named signals: Qt defines that word.)
namespace orvell_platform_linux::broken_pipe {

// SIGPIPE ignored for the whole process, all its threads included.
void ignore() noexcept;

}  // namespace orvell_platform_linux::broken_pipe
