/*
 * Turns a note's Markdown into blocks, sets them as rows of positioned runs and marks, cuts the
 * rows into pages, and flips a task box in the source text. layout runs parse_blocks and feeds the
 * blocks to one Builder, which carries the vertical position from block to block. paginate then
 * picks the rows that open pages, and page_items copies one page's rows out, moved to the page
 * top. Both parse_blocks and toggle_task number lines by split_lines, so the line kept in a task's
 * mark can be handed to toggle_task for the same text.
 */
#include "game/notesread.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "game/notestore.h"

namespace velmar_notes::notesread {
namespace {

// The advance, per font style, of a code point without a row in the table: the full font size, so
// an unknown character still takes up room in its line.
constexpr float kStyleSize[5] = {40, 40, 40, 48, 60};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}
std::string_view trim_start(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    return s;
}

// The text's lines: split at LF, a CR before the LF dropped, no further
// empty line after a final LF.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into text, which must outlive them. "a\r\n\nb\n" gives "a", "" and "b"; a CR
    // at the very end, with no LF after it, stays in its line.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Character boundaries: a character is a byte that does not continue a
// UTF-8 sequence, with the continuation bytes after it.
std::vector<std::size_t> char_starts(std::string_view s) {
    // Holds one entry more than there are characters: the last is s.size(), so character k is
    // always [out[k], out[k + 1]). An empty text gives just {0}.
    std::vector<std::size_t> out;
    out.reserve(s.size() + 1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // A stray continuation byte opens a character when it comes first or when the current one
        // already has four bytes, so no character is longer than four bytes.
        if ((b & 0xC0) != 0x80 || out.empty() || i - out.back() >= 4) out.push_back(i);
    }
    out.push_back(s.size());
    return out;
}

// The code point of one character as cut by char_starts; U+FFFD for a
// sequence that is not UTF-8 (it has no row and advances by the size).
char32_t code_of(std::string_view c) {
    // Reads the first byte unchecked, so c must not be empty.
    const auto b0 = static_cast<unsigned char>(c[0]);
    if (b0 < 0x80) return c.size() == 1 ? b0 : 0xFFFD;
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || c.size() != len) return 0xFFFD;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9.
    char32_t v = b0 & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) v = (v << 6) | (static_cast<unsigned char>(c[i]) & 0x3F);
    return v;
}

float advance(char32_t code, int style) {
    const int s = std::clamp(style, 0, 4);
    // The table opens with the printable ASCII and Latin-1 rows in order.
    if (code >= 0x20 && code <= 0x7E) return kAdvances[code - 0x20].widths[s];
    // 95 is the number of rows for 0x20 to 0x7E, so 0xA0 sits at index 95 and 0xE9 at 95 + 73 =
    // 168. Both direct lookups break if a row is added or removed in these ranges.
    if (code >= 0xA0 && code <= 0xFF) return kAdvances[95 + (code - 0xA0)].widths[s];
    const auto* end = kAdvances + 202;
    // A binary search, which needs the table sorted by code point.
    const auto* it = std::lower_bound(kAdvances, end, code, [](const Advance& a, char32_t c) { return a.code < c; });
    if (it != end && it->code == code) return it->widths[s];
    return kStyleSize[s];
}

// The inline grammar over one line, read by characters.
class Inline {
public:
    // Builds the lookup tables that parse uses. From here on positions count characters, not
    // bytes, and n_ doubles as "not found" in the tables.
    explicit Inline(std::string_view text) : text_(text), starts_(char_starts(text)) {
        n_ = starts_.size() - 1;
        // Next position (at or after k) of each mark, of a doubled mark, of
        // ']' and ')', so that a line full of unmatched marks stays linear.
        next_.assign(kKinds, std::vector<std::size_t>(n_ + 1, n_));
        // Filled from the right: each position first takes over its right neighbour's answers,
        // then puts itself in where it carries the mark. For "a**b*" the single star table reads 1
        // 1 2 4 4 5 and the pair table 1 1 5 5 5 5, 5 being n_.
        for (std::size_t k = n_; k-- > 0;) {
            for (int m = 0; m < kKinds; ++m) next_[m][k] = next_[m][k + 1];
            const char c = ch(k);
            const char c2 = k + 1 < n_ ? ch(k + 1) : 0;
            if (c == '*') next_[kStar][k] = k, next_[kStar2][k] = c2 == '*' ? k : next_[kStar2][k];
            if (c == '_') next_[kUnder][k] = k, next_[kUnder2][k] = c2 == '_' ? k : next_[kUnder2][k];
            if (c == '`') next_[kTick][k] = k;
            if (c == ']') next_[kClose][k] = k;
            if (c == ')') next_[kParen][k] = k;
        }
    }

    std::vector<Span> run() {
        std::vector<Span> out;
        parse(0, n_, out);
        return out;
    }

private:
    enum { kStar, kStar2, kUnder, kUnder2, kTick, kClose, kParen, kKinds };

    // The character's byte when it is one ASCII byte, else 0.
    char ch(std::size_t k) const { return starts_[k + 1] - starts_[k] == 1 ? text_[starts_[k]] : 0; }
    std::string_view chars(std::size_t a, std::size_t b) const {
        return text_.substr(starts_[a], starts_[b] - starts_[a]);
    }

    // The closing run of mark m, count n, for an opening run at a inside
    // [a, end): the inner end, or none.
    std::optional<std::size_t> find_closing(std::size_t a, std::size_t end, char m, std::size_t n) const {
        const std::size_t len = end - a;
        // Opening and closing run together must leave at least one character between them. The
        // test also keeps a + k and a + n below end in what follows.
        if (2 * n >= len) return std::nullopt;
        for (std::size_t k = 0; k < n; ++k)
            if (ch(a + k) != m) return std::nullopt;
        int table = m == '*' ? (n == 2 ? kStar2 : kStar) : m == '_' ? (n == 2 ? kUnder2 : kUnder) : kTick;
        // The tables cover the whole line, not just [a, end), so a mark past the end of a nested
        // range is found here and turned down by the next test. For "**a**", j is 3 and 3 + 2 fits
        // the end at 5.
        const std::size_t j = next_[table][a + n];
        if (j + n > end) return std::nullopt;
        if (j == a + n) return std::nullopt;  // nothing inside
        return j;
    }

    static void flush(std::string& buffer, std::vector<Span>& out) {
        if (!buffer.empty()) out.push_back({std::move(buffer), SpanStyle::Plain});
        // A moved-from string has unspecified contents, so it is emptied before it collects text
        // again.
        buffer.clear();
    }

    // Nesting stays shallow by the grammar itself: a single mark's inside
    // holds no such mark and a double mark's no such pair, so at most two
    // levels of each mark and a code span nest.
    void parse(std::size_t a, std::size_t end, std::vector<Span>& out) const {
        std::string buffer;
        std::size_t i = a;
        while (i < end) {
            const char c = ch(i);
            if (c == '\\') {
                // The escaped character stands for itself; a lone backslash
                // at the end stays.
                if (i + 1 < end) {
                    buffer += chars(i + 1, i + 2);
                    i += 2;
                } else {
                    buffer += '\\';
                    ++i;
                }
                continue;
            }
            if (c == '[') {
                // i + 1 can equal n_, which is why the tables have n_ + 1 entries.
                const std::size_t close = next_[kClose][i + 1];
                // The link text must not be empty, and the '(' must follow the ']' directly;
                // otherwise the '[' is plain text.
                if (close < end && close > i + 1 && close + 1 < end && ch(close + 1) == '(') {
                    const std::size_t paren = next_[kParen][close + 2];
                    if (paren < end) {
                        flush(buffer, out);
                        // The link text is taken as it stands, with no marks read inside it, and
                        // what is between the parentheses is dropped. For "[a](b)c", close is 2,
                        // paren is 5 and reading goes on at 6.
                        out.push_back({std::string(chars(i + 1, close)), SpanStyle::Link});
                        i = paren + 1;
                        continue;
                    }
                }
            } else if (c == '*' || c == '_') {
                // When a doubled mark finds no partner, only its first character becomes plain
                // text and the second is tried again as an opening mark: "**a*" gives a plain "*"
                // and an emphasised "a".
                const std::size_t n = i + 1 < end && ch(i + 1) == c ? 2 : 1;
                if (auto j = find_closing(i, end, c, n)) {
                    flush(buffer, out);
                    std::vector<Span> inner;
                    parse(i + n, *j, inner);
                    for (auto& s : inner) {
                        // Only plain inner spans take the outer style, so the innermost style
                        // wins: "**a *b* c**" gives a strong "a ", an emphasised "b" and a strong
                        // " c".
                        if (s.style == SpanStyle::Plain) s.style = n == 2 ? SpanStyle::Strong : SpanStyle::Emphasis;
                        out.push_back(std::move(s));
                    }
                    i = *j + n;
                    continue;
                }
            } else if (c == '`') {
                if (auto j = find_closing(i, end, '`', 1)) {
                    flush(buffer, out);
                    // Code is copied verbatim: neither backslashes nor other marks count inside
                    // it.
                    out.push_back({std::string(chars(i + 1, *j)), SpanStyle::Code});
                    i = *j + 1;
                    continue;
                }
            }
            // Ordinary characters end up here, and so do marks that found no partner, which is how
            // unmatched marks stay in the text.
            buffer += chars(i, i + 1);
            ++i;
        }
        flush(buffer, out);
    }

    // Not owned: the text must outlive the parser. The spans that run returns hold their own
    // copies.
    std::string_view text_;
    std::vector<std::size_t> starts_;
    std::size_t n_ = 0;
    std::vector<std::vector<std::size_t>> next_;
};

struct KindInfo {
    float space_above;
    float indent;
    int block_style;  // -1: by span
    float line_height;
};

// Indexed by the numeric value of BlockKind, so the rows must keep the order of that enum. A
// block_style of 0 or more overrides the spans: strong text inside a heading keeps the heading's
// font.
constexpr KindInfo kKind[10] = {
    {48, 0, 4, 96},  {40, 0, 3, 77},  {32, 0, 2, 64},  {20, 0, -1, 64},  {6, 76, -1, 64},
    {6, 76, -1, 64}, {6, 76, -1, 64}, {20, 76, 1, 64}, {20, 76, -1, 64}, {32, 0, -1, 64},
};

int span_font(SpanStyle s) {
    switch (s) {
        case SpanStyle::Emphasis:
            return 1;
        case SpanStyle::Strong:
            return 2;
        // Code and links use the regular font as well; a link is told apart by the rule flag on
        // its run.
        default:
            return 0;
    }
}

// A task box at the start of rest: the ticked flag and the text after the
// box (and its optional space).
std::optional<std::pair<bool, std::string_view>> task_box(std::string_view rest) {
    // "[x] milk" gives true and "milk", and "[ ]milk" gives false and "milk". Only one space after
    // the box is taken off; further ones stay in the text.
    if (rest.size() < 3 || rest[0] != '[' || rest[2] != ']') return std::nullopt;
    if (rest[1] != ' ' && rest[1] != 'x' && rest[1] != 'X') return std::nullopt;
    std::string_view after = rest.substr(3);
    if (!after.empty() && after.front() == ' ') after.remove_prefix(1);
    return std::pair{rest[1] != ' ', after};
}

bool list_mark(std::string_view s) {
    // The space is required, so "-5" and "**bold**" are not list items.
    return s.size() >= 2 && (s[0] == '-' || s[0] == '*' || s[0] == '+') && s[1] == ' ';
}

bool is_rule(std::string_view s) {
    if (s.size() < 3 || (s[0] != '*' && s[0] != '_' && s[0] != '-')) return false;
    // Spaces may stand between the marks, so "* * *" is a rule as much as "---". Mixed marks such
    // as "-*-" are not.
    return std::all_of(s.begin(), s.end(), [&](char c) { return c == s[0] || c == ' '; });
}

class Builder {
public:
    // right_ is an absolute x, not a width, so it can be compared with x_ directly.
    Builder(Layout& out, float width) : out_(out), right_(kLeftMargin + width) {}

    // Appends one block's rows below the previous block. y_ enters as the bottom of that block and
    // leaves as the bottom of this one; the space above is skipped for the first block so that the
    // layout starts at 0.
    void block(const Block& b, bool first) {
        const KindInfo& k = kKind[static_cast<int>(b.kind)];
        if (!first) y_ += k.space_above;
        top_ = y_;
        h_ = k.line_height;
        first_line_ = out_.lines.size();
        if (b.kind == BlockKind::Rule) {
            LayoutLine line{{}, {}, top_, h_};
            // A rule is a row without runs, holding a mark one unit high at its middle, from the
            // left margin to the right edge.
            line.marks.push_back({kLeftMargin, top_ + h_ / 2, right_ - kLeftMargin, 1, -1, 3});
            out_.lines.push_back(std::move(line));
            y_ = top_ + h_;
            return;
        }
        x0_ = kLeftMargin + k.indent;
        x_ = x0_;
        // Opens a row before any text is placed, so a block without spans, such as a bare "- [ ]",
        // still has a row to hold its mark.
        new_line();
        for (const Span& span : b.spans) {
            const int f = k.block_style >= 0 ? k.block_style : span_font(span.style);
            place(span.text, f, span.style == SpanStyle::Link);
        }
        // Taken only after all text is placed: new_line appends to the same vector and could leave
        // an earlier reference dangling.
        LayoutLine& first_line = out_.lines[first_line_];
        // Marks are centred on the first row, however many rows the text wraps to. With a row at
        // 100 and a height of 64, c is 132 and a bullet spans 126 to 138.
        const float c = first_line.y + h_ / 2;
        if (b.kind == BlockKind::Bullet) first_line.marks.push_back({96, c - 6, 12, 12, -1, 0});
        if (b.kind == BlockKind::Task)
            first_line.marks.push_back({84, c - 18, 36, 36, static_cast<std::int32_t>(b.line), b.ticked ? 2 : 1});
        if (b.kind == BlockKind::Ordered) {
            // The marker is set right-aligned to 120, so "9." and "10." end at the same x, 20
            // before the text at 64 + 76 = 140. It goes in front of the text runs to keep them in
            // reading order.
            const float w = text_width(b.marker, 0);
            first_line.runs.insert(first_line.runs.begin(), ReadLine{b.marker, 120 - w, first_line.y, w, h_, false, 0});
        }
        y_ = out_.lines.back().y + h_;
    }

    float y() const { return y_; }

private:
    void new_line() {
        // Rows already in this block give the offset: with top_ at 100 and a height of 64, the
        // second row starts at 164.
        const auto count = static_cast<float>(out_.lines.size() - first_line_);
        out_.lines.push_back({{}, {}, top_ + h_ * count, h_});
        x_ = x0_;
    }

    // Adds text at x_ without moving x_; the caller advances it or starts a new row.
    void push_run(std::string_view text, float pw, int f, bool link) {
        LayoutLine& line = out_.lines.back();
        if (!line.runs.empty()) {
            ReadLine& last = line.runs.back();
            // Text that carries on where the last run ended, in the same font and link state,
            // joins that run, so words and spaces of one style make a single run. The tolerance
            // absorbs rounding in the summed widths.
            if (last.style == f && last.rule == link && std::fabs(last.x + last.width - x_) <= 0.01f) {
                last.text += text;
                last.width += pw;
                return;
            }
        }
        line.runs.push_back({std::string(text), x_, line.y, pw, h_, link, f});
    }

    void place(std::string_view text, int f, bool link) {
        std::size_t i = 0;
        while (i < text.size()) {
            // Cuts the text into stretches of blanks and of non-blanks, so that rows can break
            // between words.
            const bool white = text[i] == ' ' || text[i] == '\t';
            std::size_t j = i;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t') == white) ++j;
            if (white) {
                // Tabs read as spaces; spaces that would start a line go.
                if (x_ > x0_) piece(std::string(j - i, ' '), f, link, false);
            } else {
                piece(text.substr(i, j - i), f, link, true);
            }
            i = j;
        }
    }

    void piece(std::string_view piece, int f, bool link, bool is_word) {
        float pw = text_width(piece, f);
        // A word that does not fit moves to a fresh row whole, unless the row is still empty,
        // where moving would gain nothing. A blank is not moved.
        if (is_word && x_ > x0_ && x_ + pw > right_) new_line();
        std::vector<std::size_t> starts;
        if (x_ + pw > right_) starts = char_starts(piece);
        const std::size_t count = starts.empty() ? 0 : starts.size() - 1;
        std::size_t first = 0;  // the rest starts at this character
        // Breaks up a piece too wide for its row. The last single character is placed even if it
        // sticks out, so the loop ends at any width. Five characters of 30 each in a row of 70
        // come out as 2, 2 and 1.
        while (x_ + pw > right_ && count - first > 1) {
            // The longest head whose every character still ends inside, at
            // least one character.
            std::size_t k = first;
            float w = 0;
            // Stops one short of the last character, so something is left for the push after the
            // loop.
            while (k + 1 < count) {
                const float a = advance(code_of(piece.substr(starts[k], starts[k + 1] - starts[k])), f);
                if (x_ + w + a > right_) break;
                w += a;
                ++k;
            }
            // Not even one character fits. One is taken all the same, or first would never move
            // on.
            if (k == first) {
                w = advance(code_of(piece.substr(starts[k], starts[k + 1] - starts[k])), f);
                ++k;
            }
            push_run(piece.substr(starts[first], starts[k] - starts[first]), w, f, link);
            new_line();
            first = k;
            // The remaining width is found by subtraction. This works because text_width is a
            // plain sum of character advances.
            pw -= w;
        }
        if (first > 0) piece.remove_prefix(starts[first]);
        push_run(piece, pw, f, link);
        x_ += pw;
    }

    Layout& out_;
    float right_;
    // y_ is the bottom of what is laid out so far, top_ the current block's top, h_ its row
    // height, x0_ the left edge of its text and x_ where the next text goes.
    float y_ = 0, top_ = 0, h_ = 0, x0_ = 0, x_ = 0;
    std::size_t first_line_ = 0;
};

}  // namespace

std::vector<Span> parse_inline(std::string_view text) {
    // Most lines carry no marks at all.
    if (text.find_first_of("\\[*_`") == std::string_view::npos) {
        if (text.empty()) return {};
        return {{std::string(text), SpanStyle::Plain}};
    }
    return Inline(text).run();
}

namespace {
Block make(std::vector<Span> spans, BlockKind kind, std::uint32_t line) {
    Block b;
    b.spans = std::move(spans);
    b.kind = kind;
    b.line = line;
    return b;
}
}  // namespace

// Takes the first rule that fits a line, so the order of the tests is part of the grammar. No
// state but the fence passes from one line to the next, and each paragraph line becomes its own
// block.
std::vector<Block> parse_blocks(std::string_view text) {
    std::vector<Block> blocks;
    bool fence = false;
    std::uint32_t number = 0;
    for (std::string_view line : split_lines(text)) {
        // Counted before any line is skipped, so blank lines, comments and fences keep their
        // numbers and n stays the index in split_lines.
        const std::uint32_t n = number++;
        const std::string_view t = trim_end(line);
        const std::string_view s = trim_start(t);
        if (s.starts_with("```") || s.starts_with("~~~")) {
            // The fence line itself gives no block. A fence that is never closed makes all that
            // follows code.
            fence = !fence;
            continue;
        }
        if (fence) {
            // Comes before the blank and comment test, so both are kept inside a fence; an empty
            // line becomes a code block with an empty span.
            blocks.push_back(make({{std::string(t), SpanStyle::Code}}, BlockKind::Code, n));
            continue;
        }
        if (t.empty() || notestore::is_blank_or_comment(t)) continue;
        if (t.starts_with("    ") || t.starts_with('\t')) {
            // Just one level of indent is removed: a single tab or four spaces.
            blocks.push_back(
                make({{std::string(t.substr(t[0] == '\t' ? 1 : 4)), SpanStyle::Code}}, BlockKind::Code, n));
            continue;
        }
        // Must come before the list test, which would read "* * *" as a bullet.
        if (is_rule(s)) {
            blocks.push_back(make({}, BlockKind::Rule, n));
            continue;
        }
        std::size_t hashes = 0;
        while (hashes < s.size() && s[hashes] == '#') ++hashes;
        // One to three hashes and a space make a heading, and the cast relies on the heading kinds
        // being 0 to 2. "#tag" and "#### x" fall through to a paragraph with their hashes kept.
        if (hashes >= 1 && hashes <= 3 && hashes < s.size() && s[hashes] == ' ') {
            blocks.push_back(
                make(parse_inline(trim_start(s.substr(hashes + 1))), static_cast<BlockKind>(hashes - 1), n));
            continue;
        }
        if (s.starts_with('>')) {
            blocks.push_back(make(parse_inline(trim_start(s.substr(1))), BlockKind::Quote, n));
            continue;
        }
        if (list_mark(s)) {
            const std::string_view rest = s.substr(2);
            if (auto box = task_box(rest)) {
                Block b = make(parse_inline(box->second), BlockKind::Task, n);
                b.ticked = box->first;
                blocks.push_back(std::move(b));
            } else {
                blocks.push_back(make(parse_inline(rest), BlockKind::Bullet, n));
            }
            continue;
        }
        std::size_t digits = 0;
        while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
        // "3) x" and "3. x" both count, and both get the marker "3."; "1.5" does not, for want of
        // the space.
        if (digits >= 1 && digits <= 9 && digits + 1 < s.size() && (s[digits] == '.' || s[digits] == ')') &&
            s[digits + 1] == ' ') {
            Block b = make(parse_inline(s.substr(digits + 2)), BlockKind::Ordered, n);
            b.marker = fmt::format("{}.", s.substr(0, digits));
            blocks.push_back(std::move(b));
            continue;
        }
        blocks.push_back(make(parse_inline(s), BlockKind::Paragraph, n));
    }
    return blocks;
}

float text_width(std::string_view text, int style) {
    float w = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // The same characters char_starts cuts.
        std::size_t j = i + 1;
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80 && j - i < 4) ++j;
        // Must cut and measure as Builder::piece does, or a piece's width and the sum of its parts
        // would drift apart.
        w += advance(code_of(text.substr(i, j - i)), style);
        i = j;
    }
    return w;
}

Layout layout(std::string_view text, float width) {
    Layout out;
    Builder b(out, width);
    bool first = true;
    for (const Block& block : parse_blocks(text)) {
        b.block(block, first);
        first = false;
    }
    out.height = b.y();
    return out;
}

// Returns the index of each page's first row. There is at least one entry, even for an empty
// layout.
std::vector<std::size_t> paginate(const Layout& layout, float page_height) {
    std::vector<std::size_t> starts{0};
    if (layout.lines.empty()) return starts;
    float top = layout.lines[0].y;
    for (std::size_t i = 1; i < layout.lines.size(); ++i) {
        const LayoutLine& l = layout.lines[i];
        // Measured from the top of the page's first row, so space above that row takes no room.
        // Rows of 64 at 0, 64 and 128 on a page of 150 give {0, 2}, since 192 is over 150. A row
        // taller than the page gets a page to itself.
        if (l.y + l.height - top > page_height) {
            starts.push_back(i);
            top = l.y;
        }
    }
    return starts;
}

PageItems page_items(const Layout& layout, const std::vector<std::size_t>& starts, std::size_t page) {
    PageItems items;
    // An empty layout still has the start 0, so the row index is checked too.
    if (page >= starts.size() || starts[page] >= layout.lines.size()) return items;
    const std::size_t s = starts[page];
    const std::size_t e = page + 1 < starts.size() ? starts[page + 1] : layout.lines.size();
    // Moves the page's first row to kPageTop: if it lies at 128, the shift is 247 - 128 = 119. The
    // runs and marks are copied, so the layout stays as it is for other pages.
    const float shift = kPageTop - layout.lines[s].y;
    for (std::size_t i = s; i < e; ++i) {
        for (ReadLine r : layout.lines[i].runs) {
            r.y += shift;
            items.runs.push_back(std::move(r));
        }
        for (ReadMark m : layout.lines[i].marks) {
            m.y += shift;
            items.marks.push_back(m);
        }
    }
    return items;
}

std::string page_label(std::size_t page, std::size_t count) {
    // page counts from 0, the label from 1. A single page needs no label.
    if (count < 2) return {};
    return fmt::format("Page {} of {}", page + 1, count);
}

// Returns the whole text with one task box flipped, or none when the line is out of range or holds
// no task.
std::optional<std::string> toggle_task(std::string_view text, std::size_t line) {
    auto lines = split_lines(text);
    if (line >= lines.size()) return std::nullopt;
    const std::string_view l = lines[line];
    std::size_t indent = 0;
    // The same whitespace the block grammar trims, so every line it reads
    // as a task can be ticked.
    while (indent < l.size() && is_space(l[indent])) ++indent;
    const std::string_view after = l.substr(indent);
    if (!list_mark(after)) return std::nullopt;
    auto box = task_box(after.substr(2));
    if (!box) return std::nullopt;
    // Writes exactly one space after the box whether there was one or not: "- [x]milk" becomes "-
    // [ ] milk". A box ticked with "X" is ticked again with "x".
    const std::string changed =
        fmt::format("{}{}{}{}", l.substr(0, indent), after.substr(0, 2), box->first ? "[ ] " : "[x] ", box->second);
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += i == line ? std::string_view(changed) : lines[i];
    }
    // split_lines gives no empty line after a final LF, so that LF has to be put back.
    if (text.ends_with('\n')) out += '\n';
    return out;
}

}  // namespace velmar_notes::notesread
