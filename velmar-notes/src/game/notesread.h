// The read view: a note's Markdown cut into one block per source line, the
// inline marks of each block, the blocks laid out into positioned runs and
// marks with our own advance table (so the layout needs no font files at run
// time and pages the same on every device), the pages, and the task box
// written back into the note's text. Nothing here fails: what the grammar
// does not know is plain text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_notes::notesread {

enum class SpanStyle : std::uint8_t { Plain = 0, Emphasis = 1, Strong = 2, Code = 3, Link = 4 };

struct Span {
    std::string text;
    SpanStyle style = SpanStyle::Plain;
    friend bool operator==(const Span&, const Span&) = default;
};

enum class BlockKind : std::uint8_t {
    Heading1 = 0,
    Heading2 = 1,
    Heading3 = 2,
    Paragraph = 3,
    Bullet = 4,
    Ordered = 5,
    Task = 6,
    Quote = 7,
    Code = 8,
    Rule = 9,
};

struct Block {
    std::vector<Span> spans;
    BlockKind kind = BlockKind::Paragraph;
    std::uint32_t line = 0;
    std::string marker;   // Ordered: such as "3."
    bool ticked = false;  // Task
    friend bool operator==(const Block&, const Block&) = default;
};

// One positioned text run, all in one font style.
struct ReadLine {
    std::string text;
    float x = 0, y = 0, width = 0, height = 0;
    bool rule = false;  // a link: underlined
    int style = 0;      // 0 regular 40, 1 italic 40, 2 bold 40, 3 bold 48, 4 bold 60
    friend bool operator==(const ReadLine&, const ReadLine&) = default;
};

// One positioned mark: 0 bullet, 1 open task box, 2 ticked task box, 3 rule.
struct ReadMark {
    float x = 0, y = 0, width = 0, height = 0;
    std::int32_t line = -1;  // a task box's source line, else -1
    int style = 0;
    friend bool operator==(const ReadMark&, const ReadMark&) = default;
};

struct LayoutLine {
    std::vector<ReadLine> runs;
    std::vector<ReadMark> marks;
    float y = 0, height = 0;
};

struct Layout {
    std::vector<LayoutLine> lines;
    float height = 0;
};

struct PageItems {
    std::vector<ReadLine> runs;
    std::vector<ReadMark> marks;
};

// Every page's rows start at this y, the window's text top.
inline constexpr float kPageTop = 247;
inline constexpr float kLeftMargin = 64;

// The advance table: 202 code points, each with one advance per font style,
// sorted by code point. Made at build time from the read page's typefaces.
struct Advance {
    char32_t code;
    std::uint8_t widths[5];
};
extern const Advance kAdvances[202];
// Where the table was made from, for the record.
extern const char* const kAdvancesSource;

std::vector<Block> parse_blocks(std::string_view text);
std::vector<Span> parse_inline(std::string_view text);
float text_width(std::string_view text, int style);
Layout layout(std::string_view text, float width);
std::vector<std::size_t> paginate(const Layout& layout, float page_height);
PageItems page_items(const Layout& layout, const std::vector<std::size_t>& starts, std::size_t page);
std::string page_label(std::size_t page, std::size_t count);
std::optional<std::string> toggle_task(std::string_view text, std::size_t line);

}  // namespace velmar_notes::notesread
