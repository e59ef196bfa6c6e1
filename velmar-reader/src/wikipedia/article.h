// The encyclopedia's answers as text, and the look-up card that shows them:
// the summary (JSON) and the whole article (HTML) parsed into plain
// paragraphs, wrapped with the window's own text measure, and paged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmar_reader::wikipedia {

// The largest answer the reader takes.
inline constexpr std::size_t kMaxAnswer = 2097152;

struct Request {
    std::string phrase;  // white space collapsed
    bool whole = false;  // the whole article rather than the summary
    bool operator==(const Request&) const = default;
};

struct Answer {
    std::string title, text;
    bool whole = false;
    bool operator==(const Answer&) const = default;
};

// A text shown on the card in place of an article.
struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
};

std::variant<Answer, Message> parse(const Request& request, std::string_view bytes);

// Paragraphs of single-spaced words separated by one blank line.
std::string article_text(std::string_view html);

// The width of a candidate line in pixels.
using Measure = std::function<double(std::string_view)>;
std::vector<std::string> wrap(std::string_view text, const Measure& measure, double width);

std::uint32_t lines_per_card_page(std::uint32_t window_height, bool whole);

struct Page {
    std::string title, text;
    std::vector<std::string> lines;
    std::uint32_t page = 0;
    std::uint32_t wrapped_width = 0, wrapped_height = 0;
    bool whole = false;
    bool loaded = false;

    static Page loading(std::string title, bool whole);
    void finish(const std::variant<Answer, Message>& outcome);
    // Moves by d card pages within the card; whether the page changed.
    bool step(std::int32_t d);
    std::uint32_t page_count() const;
    // Wraps for a window of w x h when that differs from what the lines
    // were wrapped for; the page is kept as far as it still exists.
    void rewrap(std::uint32_t w, std::uint32_t h, const Measure& measure);
};

}  // namespace velmar_reader::wikipedia
