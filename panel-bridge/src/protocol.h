// The line protocol on descriptor 0, as the bridge reads it.
//
// The session sends one line at a time and waits for its "OK" before the
// next: "QUIT", or "SYNC", "UPDATE", "FAST" or "FULL" with a marker (a
// decimal unsigned 32-bit number, at least 1). Lines end with a newline and
// carry at most 128 bytes with it. Anything else is a session that does not
// speak this protocol, and the bridge ends (status 4) rather than guess.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace panel_bridge {

inline constexpr std::size_t kMaxLineBytes = 128;
inline constexpr std::string_view kReady = "READY 4";

enum class Word { Quit, Sync, Update, Fast, Full };

struct Command {
    Word word = Word::Quit;
    std::uint32_t marker = 0;  // 0 only for Quit
    bool operator==(const Command&) const = default;
};

// One trimmed line (without its newline), or none when it is malformed.
std::optional<Command> parse_command(std::string_view line);

// The bytes received so far on descriptor 0.
class LineBuffer {
public:
    enum class Step { More, Line, Fault };
    struct Result {
        Step step = Step::More;
        Command command{};  // when step is Line
    };
    // Appends one receive's bytes. A line is complete only when the newline
    // is the last byte received: two lines in one receive mean the session
    // did not wait for an answer.
    Result push(std::string_view bytes);
    std::size_t size() const noexcept { return buffer_.size(); }

private:
    std::string buffer_;
};

// "OK n" / "DONE n" with the newline.
std::string answer(std::string_view word, std::uint32_t marker);

}  // namespace panel_bridge
