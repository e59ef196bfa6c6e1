// The engine as a child process on two pipes: one command line at a time
// in, its answer lines out, polled without ever blocking the app's loop.
//
// The child is started through the device layer's runner: in a process
// group of its own and with SIGKILL when the app dies, so an engine never
// outlives the app, even one stopped for a sleep when the app is killed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform_linux/child.h"

namespace velmar_chess::chesspipe {

using orvell_platform::Result;
using orvell_platform::Status;

// The engine's output cut into lines, read by read: each read decoded as
// UTF-8 on its own (ill-formed parts become U+FFFD), whole lines handed out
// without their line ends, blank ones dropped, the rest kept for the next
// read.
class LineBuffer {
public:
    // Bytes of one line kept while waiting for its end; an engine that says
    // more without a newline has that line dropped.
    static constexpr std::size_t kLineLimit = 64 * 1024;

    void feed(std::string_view chunk, std::vector<std::string>& lines);

private:
    std::string pending_;
    bool skipping_ = false;  // inside a line that ran over kLineLimit
};

class Pipe {
public:
    Pipe() = default;
    Pipe(Pipe&&) noexcept = default;
    Pipe& operator=(Pipe&& other) noexcept;
    ~Pipe();

    // Starts `program --xboard` in `dir`, with the app's environment.
    // "{program} would not start: {reason}" when it cannot.
    static Result<Pipe> spawn(const std::string& program, const std::string& dir);

    // One command; the line end is added here.
    Status send(std::string_view text);
    // Bytes as they are, no line end added: the filler an engine is kept
    // going with. Fails as `send` does.
    Status write_raw(std::string_view bytes);
    // Every complete line the engine has written so far, without line ends,
    // blank lines dropped. Never waits.
    Result<std::vector<std::string>> read_lines();
    bool running();
    // The bytes written that the engine has not read yet; none when that
    // cannot be told (the input closed, or the pipe would not say).
    std::optional<std::size_t> unread() const;
    // What the engine's input holds at most; none when that cannot be told.
    std::optional<std::size_t> capacity() const;
    // Closes the engine's input, kills it and reaps it; once only.
    void close();
    pid_t pid() const noexcept { return pid_; }

private:
    orvell_platform_linux::child::Child child_;
    orvell_platform::UniqueFd in_;
    orvell_platform::UniqueFd out_;
    pid_t pid_ = -1;
    LineBuffer buffer_;
    std::vector<std::string> ready_;  // whole lines held back by a failed read
    bool closed_ = false;
};

}  // namespace velmar_chess::chesspipe
