// The second layout's bookkeeping: whether one may be made or laid out
// again, and the self-check of a panel turn's steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmar_reader::turn {

using Size = std::pair<std::uint32_t, std::uint32_t>;

// A second layout may be opened only for a book file of at most this many
// bytes: opening one cannot be interrupted, and a tap must never wait longer
// than kTapBoundMs.
inline constexpr std::uint64_t kSecondLayoutLimit = 100000;
inline constexpr std::uint64_t kTapBoundMs = 500;

// The second layout of the open book, one per book.
struct Second {
    enum Kind : std::uint8_t { None = 0, Owes = 1, LaidOut = 2, Refused = 3, GivenUp = 4 };
    Kind kind = None;
    Size size{0, 0};  // Owes: the size it must be laid out at; LaidOut: its size

    static Second none() { return {}; }
    static Second owes(Size s) { return {Owes, s}; }
    static Second laid_out(Size s) { return {LaidOut, s}; }
    static Second refused() { return {Refused, {0, 0}}; }
    static Second given_up() { return {GivenUp, {0, 0}}; }
    bool operator==(const Second&) const = default;
};

// The answer of ask.
struct Ask {
    enum Kind : std::uint8_t { Open, LayOutAgain, Drop, Refuse, Nothing };
    Kind kind = Nothing;
    Size size{0, 0};     // Open, LayOutAgain
    std::string reason;  // Drop, Refuse

    bool operator==(const Ask&) const = default;
    // "Open((1680, 1264))", "Refuse(\"...\")", "Nothing".
    std::string debug() const;
};

// Why a book of this size gets no second layout; none when it may.
std::optional<std::string> too_big(std::uint64_t book_bytes);

// What the idle slot should do about the second layout.
Ask ask(const Second& state, Size wanted, std::uint64_t book_bytes);

// The steps one pass of a panel turn took.
enum class Step : std::uint8_t { Position = 0, Panel, Frame, Layout, Back, Page, Again };

const char* word(Step step);

struct Order {
    std::vector<Step> steps;

    void did(Step step) { steps.push_back(step); }
    // None when the order is sound, else the problem in words.
    std::optional<std::string> kept_the_position() const;
    std::string as_words() const;
};

}  // namespace velmar_reader::turn
