// The session's own log lines: progress on standard output, problems on
// standard error (through orvell_platform_linux::log::say, stamped), one
// whole line per write, so that lines from the session and from the
// children that share its streams never interleave mid-line. Tests swap the
// writer to read what the session said.
#pragma once

#include <functional>
#include <string_view>

namespace velmar_launcher::slate_session {

enum class Stream { Out, Err };

// Writes text and a line feed to the stream.
void say_out(std::string_view text);
void say_err(std::string_view text);
// A mode's last words for whoever ran it at a shell (a --shot's answer, the
// run's closing error): the text as it is, without a stamp.
void answer(Stream stream, std::string_view text);

// Where lines go from now on (none: the process's own streams again).
using LineWriter = std::function<void(Stream, std::string_view line)>;
void set_line_writer(LineWriter writer);

}  // namespace velmar_launcher::slate_session
