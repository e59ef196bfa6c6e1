/*
 * Session lines go to an installed writer when there is one, otherwise to the process's own
 * streams. In that second case say_out and answer write the bytes themselves, while say_err hands
 * its text to the platform log.
 */
#include "lines.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "orvell_platform_linux/log.h"

namespace velmar_launcher::slate_session {

namespace {

LineWriter& writer() {
    static LineWriter w;
    return w;
}

void write_plain(Stream stream, std::string_view text) {
    std::string line(text);
    // The line feed joins the text first, so one write call can carry the whole line; the loop
    // below only finishes partial writes.
    line += '\n';
    const int fd = stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void say_out(std::string_view text) {
    if (writer()) return writer()(Stream::Out, text);
    write_plain(Stream::Out, text);
}

void say_err(std::string_view text) {
    if (writer()) return writer()(Stream::Err, text);
    orvell_platform_linux::log::say(text);
}

void answer(Stream stream, std::string_view text) {
    if (writer()) return writer()(stream, text);
    write_plain(stream, text);
}

void set_line_writer(LineWriter w) { writer() = std::move(w); }

}  // namespace velmar_launcher::slate_session
