#include "lines.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace velmar_launcher::slate_session {

namespace {

LineWriter& writer() {
    static LineWriter w;
    return w;
}

void write_line(Stream stream, std::string_view text) {
    if (writer()) {
        writer()(stream, text);
        return;
    }
    std::string line(text);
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

void say_out(std::string_view text) { write_line(Stream::Out, text); }
void say_err(std::string_view text) { write_line(Stream::Err, text); }
void set_line_writer(LineWriter w) { writer() = std::move(w); }

}  // namespace velmar_launcher::slate_session
