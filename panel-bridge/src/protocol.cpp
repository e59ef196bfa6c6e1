/*
 * Parses the session's command lines and builds the answers. Bytes collect in the line buffer
 * until a newline ends them; the line is then trimmed, split at spaces and matched against the
 * known words, and whatever does not fit becomes a fault for the caller to end on.
 */
#include "protocol.h"

#include <vector>

namespace panel_bridge {

namespace {

bool is_outer_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_outer_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_outer_space(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::uint32_t> marker_of(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the input is:
        // 4294967295 passes, 4294967296 does not.
        if (v > UINT32_MAX) return std::nullopt;
    }
    if (v == 0) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<Command> parse_command(std::string_view line) {
    line = trim(line);
    std::vector<std::string_view> words;
    for (;;) {
        const auto space = line.find(' ');
        // Each single space splits, so "SYNC  5" with two spaces gives three words, one of them
        // empty, and is refused.
        words.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    if (words.size() == 1) {
        if (words[0] == "QUIT") return Command{Word::Quit, 0};
        return std::nullopt;
    }
    if (words.size() != 2) return std::nullopt;
    const auto marker = marker_of(words[1]);
    if (!marker) return std::nullopt;
    const std::string_view w = words[0];
    if (w == "SYNC") return Command{Word::Sync, *marker};
    if (w == "UPDATE") return Command{Word::Update, *marker};
    if (w == "FAST") return Command{Word::Fast, *marker};
    if (w == "FULL") return Command{Word::Full, *marker};
    return std::nullopt;
}

LineBuffer::Result LineBuffer::push(std::string_view bytes) {
    buffer_.append(bytes);
    // The limit counts the newline: 127 characters and a newline pass, while 128 bytes without one
    // wait for more and fault on the next byte.
    if (buffer_.size() > kMaxLineBytes) return {Step::Fault, {}};
    const auto newline = buffer_.find('\n');
    if (newline == std::string::npos) return {Step::More, {}};
    if (newline + 1 != buffer_.size()) return {Step::Fault, {}};
    std::string line;
    // The swap leaves the buffer empty for the next line, even when this one does not parse.
    line.swap(buffer_);
    line.pop_back();
    auto command = parse_command(line);
    if (!command) return {Step::Fault, {}};
    return {Step::Line, *command};
}

std::string answer(std::string_view word, std::uint32_t marker) {
    return std::string(word) + " " + std::to_string(marker) + "\n";
}

}  // namespace panel_bridge
